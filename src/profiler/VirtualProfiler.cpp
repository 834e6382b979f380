#include "orbisk/VirtualProfiler.h"

#include <chrono>
#include <exception>
#include <thread>
#include <utility>

#include "link/ProtocolVocabulary.h"
#include "orbisk/ProfilerParameters.h"
#include "parameters/UserSetFactory.h"
#include "profiler/AcquisitionMessages.h"
#include "profiler/CallbackBlock.h"
#include "profiler/VirtualDeviceArchive.h"
#include "profiler/VirtualProfilerImpl.h"

namespace vantrel {
namespace orbisk {
namespace {

// A replay cycle waits this long before and after it hands the recorded batch over.
constexpr std::chrono::milliseconds kReplayHalfPeriod(100);

// One replay cycle on the replay thread: the recorded batch, whole, in the block's batch, handed
// to the callback, then emptied again.
void replayRecordedBatch(CallbackBlock& block, const ProfileBatch& recorded) {
  std::this_thread::sleep_for(kReplayHalfPeriod);
  ProfileBatch batch = block.cycleInputs().batch;
  try {
    batch.clear();
    // A batch of another width keeps no points (the append stops at the first point array).
    batch.append(recorded);
  } catch (const std::exception&) {
    // No memory for the copy: the callback gets what was appended.
  }
  block.deliver(batch);
  batch.clear();
}

}  // namespace

VirtualProfilerImpl::VirtualProfilerImpl(const std::string& path)
    : userSet(UserSetFactory::createVirtualUserSet()) {
  loadVirtualDevice(path, vocab::archivePassword(), info, userSet, recordedBatch);
}

VirtualProfilerImpl::~VirtualProfilerImpl() {
  acquiring = false;
  std::shared_ptr<CallbackBlock> block;
  {
    std::lock_guard<std::mutex> lock(blockMutex);
    block = std::move(callbackBlock);
  }
  if (!block) return;
  // As a stop would, then end the replay thread (detached instead when this runs on it).
  block->pause();
  block->shutdown();
}

ErrorStatus VirtualProfilerImpl::startAcquisition() {
  std::lock_guard<std::mutex> lock(blockMutex);
  acquiring = true;
  if (callbackBlock) {
    callbackBlock->resumeWith(replayBatch, static_cast<int32_t>(recordedBatch.height()),
                              std::nullopt);
  }
  return ErrorStatus();
}

ErrorStatus VirtualProfilerImpl::stopAcquisition() {
  std::shared_ptr<CallbackBlock> block;
  uint64_t pausedStart = 0;
  {
    // The flag and the block change together, so a start on another thread cannot fall between
    // them.
    std::lock_guard<std::mutex> lock(blockMutex);
    acquiring = false;
    block = callbackBlock;
    if (block) pausedStart = block->requestPause();
  }
  // Waits until the replay thread has paused or a later start has superseded this stop.
  if (block) block->waitUntilPaused(pausedStart);
  return ErrorStatus();
}

int VirtualProfilerImpl::callbackState() const {
  std::lock_guard<std::mutex> lock(blockMutex);
  return callbackBlock ? callbackBlock->state() : CallbackBlock::kPaused;
}

ErrorStatus VirtualProfilerImpl::registerAcquisitionCallback(AcquisitionCallback callback,
                                                             void* userData) {
  if (!callback) return ErrorStatus(ErrorStatus::STATUS_EMPTY_CALLBACK, kEmptyCallbackMessage);
  if (acquiring || callbackState() != CallbackBlock::kPaused) {
    return ErrorStatus(ErrorStatus::STATUS_ACQUISITION_RUNNING, kRegistrationWhileAcquiringMessage);
  }
  std::lock_guard<std::mutex> lock(blockMutex);
  if (callbackBlock) {
    callbackBlock->setCallback(std::move(callback), userData);
    return ErrorStatus();
  }
  int points = 0;
  const ErrorStatus status = userSet.getIntValue(scan_settings::DataPointsPerProfile::name, points);
  if (status.code != ErrorStatus::STATUS_SUCCESS) return status;
  auto created = std::make_shared<CallbackBlock>();
  created->setCallback(std::move(callback), userData);
  replayBatch = ProfileBatch(static_cast<std::size_t>(points));
  // The cycle holds the recorded batch itself; the block outlives its thread's cycles.
  CallbackBlock* block = created.get();
  created->startThread(
      [block, recorded = recordedBatch]() { replayRecordedBatch(*block, recorded); },
      kReplayHalfPeriod);
  callbackBlock = std::move(created);
  return ErrorStatus();
}

ErrorStatus VirtualProfilerImpl::retrieveBatchData(ProfileBatch& batch) const {
  if (!acquiring) {
    return ErrorStatus(ErrorStatus::STATUS_ACQUISITION_STATE_ERROR, kNotAcquiringMessage);
  }
  if (batch.width() != recordedBatch.width()) {
    return ErrorStatus(ErrorStatus::STATUS_INVALID_ARGUMENT, kWidthMismatchMessage);
  }
  batch.clear();
  batch.append(recordedBatch);
  return ErrorStatus();
}

VirtualProfiler::VirtualProfiler(const std::string& path)
    : impl(std::make_shared<VirtualProfilerImpl>(path)) {}
VirtualProfiler::VirtualProfiler(const VirtualProfiler& other) = default;
VirtualProfiler& VirtualProfiler::operator=(const VirtualProfiler& other) = default;
VirtualProfiler::~VirtualProfiler() = default;

VirtualUserSet& VirtualProfiler::currentUserSet() { return impl->userSet; }

ErrorStatus VirtualProfiler::getProfilerInfo(ProfilerInfo& info) const {
  info = impl->info;
  return ErrorStatus();
}

ErrorStatus VirtualProfiler::startAcquisition() { return impl->startAcquisition(); }

ErrorStatus VirtualProfiler::stopAcquisition() { return impl->stopAcquisition(); }

ErrorStatus VirtualProfiler::registerAcquisitionCallback(const AcquisitionCallback& callback,
                                                         void* userData) {
  try {
    return impl->registerAcquisitionCallback(callback, userData);
  } catch (const std::exception& error) {
    // No thread could be started, or no memory for the block.
    return ErrorStatus(ErrorStatus::STATUS_DATA_ERROR, error.what());
  }
}

ErrorStatus VirtualProfiler::retrieveBatchData(ProfileBatch& batch) const {
  try {
    return impl->retrieveBatchData(batch);
  } catch (const std::exception& error) {
    // No memory for the copy: the batch keeps what it had after clearing.
    return ErrorStatus(ErrorStatus::STATUS_DATA_ERROR, error.what());
  }
}

}  // namespace orbisk
}  // namespace vantrel
