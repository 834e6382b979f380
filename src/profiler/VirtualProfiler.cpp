#include "orbisk/VirtualProfiler.h"

#include <exception>

#include "link/ProtocolVocabulary.h"
#include "parameters/UserSetFactory.h"
#include "profiler/VirtualDeviceArchive.h"
#include "profiler/VirtualProfilerImpl.h"

namespace vantrel {
namespace orbisk {
namespace {

constexpr char kNotAcquiringMessage[] =
    "Data cannot be retrieved when the device is not in the data acquisition status.";
constexpr char kBatchWidthMismatchMessage[] =
    "Input batch width does not match with profiler's data points per profile.";

}  // namespace

VirtualProfilerImpl::VirtualProfilerImpl(const std::string& path)
    : userSet(UserSetFactory::createVirtualUserSet()) {
  loadVirtualDevice(path, vocab::archivePassword(), info, userSet, recordedBatch);
}

VirtualProfilerImpl::~VirtualProfilerImpl() { acquiring = false; }

ErrorStatus VirtualProfilerImpl::startAcquisition() {
  acquiring = true;
  return ErrorStatus();
}

ErrorStatus VirtualProfilerImpl::stopAcquisition() {
  acquiring = false;
  return ErrorStatus();
}

ErrorStatus VirtualProfilerImpl::retrieveBatchData(ProfileBatch& batch) const {
  if (!acquiring) {
    return ErrorStatus(ErrorStatus::STATUS_ACQUISITION_STATE_ERROR, kNotAcquiringMessage);
  }
  if (batch.width() != recordedBatch.width()) {
    return ErrorStatus(ErrorStatus::STATUS_INVALID_ARGUMENT, kBatchWidthMismatchMessage);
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
