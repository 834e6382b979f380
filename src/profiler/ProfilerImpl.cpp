#include "profiler/ProfilerImpl.h"

#include <json/value.h>
#include <json/writer.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <iostream>
#include <limits>
#include <optional>
#include <thread>
#include <utility>

#include "camera/ImageBlock.h"
#include "link/BackgroundTask.h"
#include "link/CommandPath.h"
#include "link/DeviceDescriptions.h"
#include "link/DeviceQueries.h"
#include "link/ModelTable.h"
#include "link/ProtocolVocabulary.h"
#include "link/ReceiveTimeoutScope.h"
#include "link/StatusMessages.h"
#include "link/ThreadStarter.h"
#include "orbisk/ProfilerParameters.h"
#include "orbisk/UserSet.h"
#include "parameters/UserSetFactory.h"
#include "parameters/UserSetManagerImpl.h"
#include "profiler/AcquisitionMessages.h"
#include "profiler/CallbackBlock.h"
#include "profiler/ParameterReads.h"
#include "profiler/PostprocessPipeline.h"
#include "profiler/ProfileBatchDecoder.h"

namespace vantrel {
namespace orbisk {
namespace {

constexpr Version kMinimumFirmware{2, 2, 0};
// Models that this library refuses to drive as laser profilers.
constexpr int kRefusedModelCodes[] = {15, 22};
constexpr int kAcquisitionStartTimeoutMs = 2000;
constexpr int kProfileOutputFormatForTrigger = 1;

constexpr char kStatusTimedOutMessage[] = "Getting acquisition status from profiler timed out.";
constexpr char kStatusUnsupportedMessage[] = "The acquisition status got is not supported.";
constexpr char kTimeoutArgumentMessage[] =
    "The argument \"timeoutMs\" should be either a positive number or -1 for infinite timeout.";
constexpr char kCallbackBudgetMessage[] =
    "Data retrieval has timed out. Please increase the value of the "
    "\"CallbackRetrievalTimeout\" parameter.";
// The pause after each cycle of the callback thread and after each request of a retrieval.
constexpr std::chrono::milliseconds kCallbackCyclePause(5);
constexpr std::chrono::milliseconds kRetrievalPassPause(5);

bool succeeded(const ErrorStatus& status) { return status.code == ErrorStatus::STATUS_SUCCESS; }

double doubleOf(const Json::Value& value) { return value.isNumeric() ? value.asDouble() : 0.0; }

ErrorStatus notConnectedStatus() {
  return ErrorStatus(ErrorStatus::STATUS_INVALID_DEVICE, invalidDeviceMessage(kDeviceKindProfiler));
}

// The post-processing switches that only the acquisition callback applies, in the order of
// their warnings, with the names the warnings give them.
struct PostprocessingSwitch {
  const char* parameter;
  const char* feature;
};
constexpr PostprocessingSwitch kPostprocessingSwitches[] = {
    {filters::EnableBlindSpotFiltering::name, "Blind spot filtering"},
    {filters::EnableNoiseRemoval::name, "Noise removal"},
    {profile_alignment::EnableXAxisAlignment::name, "X-axis alignment"},
    {profile_alignment::EnableZAxisAlignment::name, "Z-axis alignment"},
};

}  // namespace

ProfilerImpl::ProfilerImpl()
    : client(std::make_shared<ZmqClientImpl>()),
      userSetManager(UserSetFactory::createManager(client)) {}

ProfilerImpl::~ProfilerImpl() {
  try {
    if (isConnected()) disconnect();
  } catch (const std::exception&) {
    // A destructor reports nothing; the client closes what is still open.
  }
  // Joins the callback thread; released inside the callback, the thread is left to end by
  // itself after the callback returns (the cycle touches nothing of this object afterwards).
  if (const std::shared_ptr<CallbackBlock> existing = block()) existing->shutdown();
}

bool ProfilerImpl::isConnected() { return client->isConnected(); }

ErrorStatus ProfilerImpl::checkConnected() {
  return isConnected() ? ErrorStatus() : notConnectedStatus();
}

ErrorStatus ProfilerImpl::connect(const std::string& ipAddress, unsigned int timeoutMs) {
  if (!isValidIPv4(ipAddress)) {
    return ErrorStatus(ErrorStatus::STATUS_INVALID_ARGUMENT, invalidIpMessage(kDeviceKindProfiler));
  }
  // The reload below replaces the parameters a running post-processing step reads.
  pauseCallbackThread();
  // Every refusal after the socket was set up closes the connection again; when the device
  // refuses even the stop that precedes it, the connection stays open.
  auto refuse = [this](int code, const std::string& message) {
    disconnect();
    return ErrorStatus(code, message);
  };

  ErrorStatus status = connectCommandPort(*client, ipAddress, timeoutMs);
  if (succeeded(status)) status = UserSetFactory::implOf(userSetManager).reloadCurrentUserSet();
  if (!succeeded(status)) {
    return refuse(status.code, connectFailedMessage(kDeviceKindProfiler, status.message));
  }

  ProfilerInfo description;
  status = getProfilerInfo(description);
  if (!succeeded(status)) {
    return refuse(status.code, connectFailedMessage(kDeviceKindProfiler, status.message));
  }
  std::string sdkVersion;
  if (findMaxSdkVersion(description.model, versionText(description.hardwareVersion), sdkVersion)) {
    return refuse(ErrorStatus::STATUS_INVALID_DEVICE, unsupportedModelMessage(sdkVersion));
  }
  const int code = modelCodeFromName(description.model);
  bool refusedModel = false;
  for (int refusedCode : kRefusedModelCodes) refusedModel = refusedModel || code == refusedCode;
  if (description.serialNumber.empty() || refusedModel) {
    return refuse(ErrorStatus::STATUS_NOT_SUPPORTED,
                  "Failed to connect to the device. Please check the device model of IP address "
                  "\"" +
                      ipAddress + "\".");
  }
  if (versionBelow(description.firmwareVersion, kMinimumFirmware)) {
    return refuse(ErrorStatus::STATUS_NOT_SUPPORTED, firmwareTooOldMessage(kMinimumFirmware));
  }
  return ErrorStatus();
}

ErrorStatus ProfilerImpl::disconnect() {
  if (client->monitor.isDisconnected()) {
    client->disconnect();
    pauseCallbackThread();
    return ErrorStatus();
  }
  // The pause comes first: until the callback thread has it, it sends request after request,
  // and this call would wait behind each of them for the socket (to set its time-out).
  pauseCallbackThread();
  client->setReceiveTimeout(ZmqClientImpl::kDefaultTimeoutMs);
  if (!isConnected()) return notConnectedStatus();
  // The connection closes together with the stop, so that no start on another thread can fall
  // between the two and leave the device acquiring.
  return stopAndPause(true);
}

ErrorStatus ProfilerImpl::getProfilerInfo(ProfilerInfo& out) {
  Json::Value reply;
  const ErrorStatus status = runCommand(client, vocab::kCmdGetCameraInfo, reply);
  if (!succeeded(status)) {
    out = ProfilerInfo();
    return status;
  }
  ProfilerInfo description = parseProfilerInfo(memberOf(reply, vocab::kCameraInfo));
  if (description.ipAddress.empty()) description.ipAddress = client->currentEndpoint();
  out = description;
  std::lock_guard<std::mutex> lock(infoMutex);
  info = std::move(description);
  return ErrorStatus();
}

ProfilerInfo ProfilerImpl::cachedInfo() const {
  std::lock_guard<std::mutex> lock(infoMutex);
  return info;
}

ErrorStatus ProfilerImpl::getProfilerStatus(ProfilerStatus& status) {
  Json::Value reply;
  ErrorStatus result = runCommand(client, vocab::kCmdGetControllerCpuTemperature, reply);
  if (!succeeded(result)) return result;
  status.controllerCpuTemperature =
      static_cast<float>(doubleOf(memberOf(reply, vocab::kControllerCpuTemperature)));

  result = runCommand(client, vocab::kCmdGetDetectorTemperature, reply);
  if (!succeeded(result)) return result;
  const Json::Value& channel =
      memberOf(memberOf(reply, vocab::kDetectorTemperature), vocab::kCHANNELA);
  // Element 1 is the detector's temperature; a channel without it reads as 0.
  const Json::Value& value = channel.isArray() && channel.size() > 1 ? channel[1] : Json::Value();
  status.detectorTemperature = static_cast<float>(doubleOf(value));
  return ErrorStatus();
}

ErrorStatus ProfilerImpl::setOutputForGPIO(int line, int level) {
  if (!isConnected()) return notConnectedStatus();
  Json::Value request = commandRequest(vocab::kCmdSetControllerGPO);
  request[vocab::kGpoLineNum] = line;
  request[vocab::kGpoValue] = level;
  return executeCommand(client, request, vocab::kSetControllerGpo);
}

ErrorStatus ProfilerImpl::setHeartbeatInterval(unsigned int ms) {
  if (!isConnected()) return notConnectedStatus();
  return setCheckedHeartbeatInterval(*client, ms);
}

ErrorStatus ProfilerImpl::getUserName(std::string& userName) {
  return queryDeviceUserName(client, userName);
}

ErrorStatus ProfilerImpl::getAcquisitionStatus(AcquisitionStatus& status) {
  Json::Value reply;
  const ErrorStatus result = runCommand(client, vocab::kCmdGetAcquisitionStatus, reply);
  if (!succeeded(result)) return result;
  const Json::Value& value = memberOf(reply, vocab::kAcquisitionStatus);
  // A status that is not a number is outside every known status.
  int64_t code = ACQUISITION_PROCESSING + 1;
  if (value.isInt64()) {
    code = value.asInt64();
  } else if (value.isNumeric()) {
    code = value.asDouble() < 0 ? -1 : ACQUISITION_PROCESSING + 1;
  }
  if (code < 0) return ErrorStatus(ErrorStatus::STATUS_TIMEOUT, kStatusTimedOutMessage);
  if (code > ACQUISITION_PROCESSING) {
    return ErrorStatus(ErrorStatus::STATUS_NOT_SUPPORTED, kStatusUnsupportedMessage);
  }
  status = static_cast<AcquisitionStatus>(code);
  return ErrorStatus();
}

ErrorStatus ProfilerImpl::startAcquisition() {
  if (!isConnected()) return notConnectedStatus();
  std::lock_guard<std::mutex> order(acquisitionMutex);
  const std::shared_ptr<CallbackBlock> existing = block();
  PreparedStart prepared;
  {
    const ReceiveTimeoutScope timeout(client, kAcquisitionStartTimeoutMs);
    const ErrorStatus status = executeCommand(client, commandRequest(vocab::kCmdAcquisitionStart),
                                              vocab::kAcquisitionStart);
    if (!succeeded(status)) return status;
    if (!existing) return ErrorStatus();
    const ErrorStatus prepare = prepareCallbackBlock(prepared);
    if (!succeeded(prepare)) return prepare;
  }
  // Resumed once the socket's time-out is back: restoring it waits for the socket, which the
  // callback thread's first batch request would otherwise hold for as long as it waits.
  existing->resumeWith(std::move(prepared.batch), prepared.lines, prepared.budgetMs);
  return ErrorStatus();
}

ErrorStatus ProfilerImpl::stopAcquisition() {
  if (!isConnected()) return notConnectedStatus();
  return stopAndPause(false);
}

ErrorStatus ProfilerImpl::stopAndPause(bool thenDisconnect) {
  const std::shared_ptr<CallbackBlock> existing = block();
  uint64_t pausedStart = 0;
  {
    // The pause is requested before another start or the callback thread's restart can speak
    // to the device, so neither can follow this stop unnoticed.
    std::lock_guard<std::mutex> order(acquisitionMutex);
    // A disconnect looks at the connection again here, after its wait for the callback thread:
    // a connection lost meanwhile (or while the stop waits for its reply) is closed without
    // asking the device, as one lost before the disconnect began.
    const bool lostBefore = thenDisconnect && client->monitor.isDisconnected();
    if (!lostBefore) {
      const ErrorStatus status = executeCommand(client, commandRequest(vocab::kCmdAcquisitionStop),
                                                vocab::kAcquisitionStop);
      const bool lostDuring = thenDisconnect && client->monitor.isDisconnected();
      if (!succeeded(status) && !lostDuring) return status;
    }
    if (existing) pausedStart = existing->requestPause();
    if (thenDisconnect) client->disconnect();
  }
  // Not under the lock: the cycle under way may still need it for its end.
  if (existing) existing->waitUntilPaused(pausedStart);
  return ErrorStatus();
}

ErrorStatus ProfilerImpl::triggerSoftware() {
  if (!isConnected()) return notConnectedStatus();
  Json::Value format = commandRequest(vocab::kCmdSetCameraParams);
  format[vocab::kPropertyName] = "ProfileOutputFormat";
  format[vocab::kPropertyValue] = kProfileOutputFormatForTrigger;
  // The device answers the trigger whatever became of the output format.
  executeCommand(client, format, "");
  return executeCommand(client, commandRequest(vocab::kCmdFrameStart), vocab::kFrameStart);
}

ErrorStatus ProfilerImpl::readBoundedInt(const char* name, int maximum, int& value) {
  int read = 0;
  const ErrorStatus status = userSetManager.currentUserSet().getIntValue(name, read);
  if (!succeeded(status)) return status;
  if (read < 1 || read > maximum) {
    return ErrorStatus(ErrorStatus::STATUS_DATA_ERROR,
                       "The profiler reported " + std::to_string(read) + " for \"" + name +
                           "\", outside the valid range from 1 to " + std::to_string(maximum) +
                           ".");
  }
  value = read;
  return ErrorStatus();
}

ErrorStatus ProfilerImpl::readDataPointsPerProfile(int& points) {
  return readBoundedInt(scan_settings::DataPointsPerProfile::name, kMaxDataPointsPerProfile,
                        points);
}

ErrorStatus ProfilerImpl::readScanLineCount(int& lines) {
  return readBoundedInt(scan_settings::ScanLineCount::name, kMaxScanLineCount, lines);
}

BatchReply ProfilerImpl::requestBatch(const std::string& request,
                                      std::shared_ptr<const ReceivedMessage>& reply,
                                      int timeoutMs) {
  BatchReply result;
  if (!isConnected()) {
    result.status = notConnectedStatus();
    return result;
  }
  RequestOutcome outcome;
  std::shared_ptr<const ReceivedMessage> message =
      client->requestReplyMessage(request, true, timeoutMs, outcome);
  reply.reset();
  if (message->empty()) {
    // No frame: the exchange failed, or the device sent an empty one.
    const ErrorStatus transport = connectionErrorStatus(outcome.errorKind);
    result.status =
        succeeded(transport) ? ErrorStatus(ErrorStatus::STATUS_DATA_ERROR, "") : transport;
    result.receiveTimedOut = outcome.errorKind == RequestOutcome::kTimeout;
    return result;
  }
  result = judgeBatchReply(message->bytes());
  if (result.decodeBlock) reply = std::move(message);
  return result;
}

void ProfilerImpl::warnPostprocessingNeedsCallback(const ProfileBatchImpl& batch) {
  if (batch.height() == 0 || batch.profileIndices.data()[0] != 0) return;
  const UserSet& userSet = userSetManager.currentUserSet();
  for (const PostprocessingSwitch& entry : kPostprocessingSwitches) {
    if (!readBoolOr(&userSet, entry.parameter, false)) continue;
    std::cout << entry.feature
              << " is not available if data is not retrieved with a callback function. Please "
                 "register a callback function or disable the above process by changing the "
                 "value of the \""
              << entry.parameter << "\" parameter to \"False\"." << std::endl;
  }
}

ErrorStatus ProfilerImpl::retrieveBatchData(ProfileBatchImpl& batch, int timeoutMs) {
  if (!isConnected()) return notConnectedStatus();
  if (timeoutMs == 0 || timeoutMs < -1) {
    return ErrorStatus(ErrorStatus::STATUS_INVALID_ARGUMENT, kTimeoutArgumentMessage);
  }
  int points = 0;
  ErrorStatus status = readDataPointsPerProfile(points);
  if (!succeeded(status)) return status;
  if (batch.width() != static_cast<std::size_t>(points)) {
    return ErrorStatus(ErrorStatus::STATUS_INVALID_ARGUMENT, kWidthMismatchMessage);
  }
  batch.clear();
  std::shared_ptr<const ReceivedMessage> reply;
  const BatchReply result = requestBatch(buildProfileBatchRequest(), reply, timeoutMs);
  if (reply) decodeProfileBatch(reply->bytes(), batch);
  warnPostprocessingNeedsCallback(batch);
  return result.status;
}

std::shared_ptr<CallbackBlock> ProfilerImpl::block() const {
  std::lock_guard<std::mutex> lock(blockMutex);
  return callbackBlock;
}

void ProfilerImpl::pauseCallbackThread() {
  if (const std::shared_ptr<CallbackBlock> existing = block()) existing->pause();
}

int ProfilerImpl::getCallbackState() {
  const std::shared_ptr<CallbackBlock> existing = block();
  return existing ? existing->state() : CallbackBlock::kPaused;
}

ErrorStatus ProfilerImpl::readCallbackRetrievalTimeout(int& ms) {
  Json::Value request = commandRequest(vocab::kCmdGetCameraParams);
  request[vocab::kPropertyName] = scan_settings::CallbackRetrievalTimeout::name;
  Json::Value reply;
  const ErrorStatus status = executeCommand(client, request, reply, "");
  if (!succeeded(status)) return status;
  const Json::Value& value = memberOf(reply, vocab::kPropertyValue);
  if (!value.isInt()) {
    return ErrorStatus(ErrorStatus::STATUS_DATA_ERROR,
                       std::string("The profiler reported no integer \"") +
                           scan_settings::CallbackRetrievalTimeout::name + "\".");
  }
  ms = value.asInt();
  return ErrorStatus();
}

ErrorStatus ProfilerImpl::prepareCallbackBlock(PreparedStart& prepared) {
  int lines = 0;
  ErrorStatus status = readScanLineCount(lines);
  if (!succeeded(status)) return status;
  int points = 0;
  status = readDataPointsPerProfile(points);
  if (!succeeded(status)) return status;
  prepared.batch = ProfileBatch(static_cast<std::size_t>(points));
  prepared.batch.reserve(static_cast<std::size_t>(lines));
  prepared.lines = lines;
  int budget = 0;
  if (succeeded(readCallbackRetrievalTimeout(budget))) prepared.budgetMs = budget;
  return ErrorStatus();
}

ErrorStatus ProfilerImpl::registerAcquisitionCallback(AcquisitionCallback callback,
                                                      void* userData) {
  if (!isConnected()) return notConnectedStatus();
  if (!callback) return ErrorStatus(ErrorStatus::STATUS_EMPTY_CALLBACK, kEmptyCallbackMessage);
  // Decided under the lock that start and stop share: a start on another thread comes wholly
  // before the status query (and the registration is refused) or wholly after the block exists
  // (and resumes its thread).
  std::lock_guard<std::mutex> order(acquisitionMutex);
  AcquisitionStatus acquisition = ACQUISITION_STOPPED;
  const ErrorStatus status = getAcquisitionStatus(acquisition);
  if (!succeeded(status)) return status;
  if (acquisition != ACQUISITION_STOPPED || getCallbackState() != CallbackBlock::kPaused) {
    return ErrorStatus(ErrorStatus::STATUS_ACQUISITION_RUNNING, kRegistrationWhileAcquiringMessage);
  }
  std::lock_guard<std::mutex> lock(blockMutex);
  if (callbackBlock) {
    callbackBlock->setCallback(std::move(callback), userData);
    return ErrorStatus();
  }
  auto created = std::make_shared<CallbackBlock>();
  created->setCallback(std::move(callback), userData);
  try {
    created->startThread([this]() { fetchAndDispatchBatch(); }, kCallbackCyclePause);
  } catch (const ThreadStartFailure&) {
    // No block is kept: the next registration tries again.
    return threadStartFailedStatus();
  }
  callbackBlock = std::move(created);
  return ErrorStatus();
}

namespace {

template <typename T>
void fillRows(BatchArray<T>& array, std::size_t rows, T value) {
  if (array.data() == nullptr) return;
  std::fill_n(array.data(), std::min(rows, array.capacity()) * array.width(), value);
}

}  // namespace

void ProfilerImpl::resetCallbackBatch(ProfileBatchImpl& batch, uint64_t generation) {
  if (generation != resetGeneration) {
    resetGeneration = generation;
    wholeStorageDirty = true;
  }
  const std::size_t rows = wholeStorageDirty ? batch.depth.capacity() : dirtyRows;
  batch.setErrorStatus(ErrorStatus());
  batch.resize(0);
  batch.setValidHeight(0);
  batch.setFlag(0, false);
  fillRows(batch.depth, rows, std::numeric_limits<float>::quiet_NaN());
  fillRows(batch.profileIndices, rows, 0u);
  fillRows(batch.encoderValues, rows, 0u);
  fillRows(batch.intensity, rows, static_cast<unsigned char>(0));
  wholeStorageDirty = false;
  dirtyRows = 0;
}

void ProfilerImpl::fetchAndDispatchBatch() {
  const std::shared_ptr<CallbackBlock> existing = block();
  if (!existing) return;
  const CallbackBlock::CycleInputs inputs = existing->cycleInputs();
  ProfileBatch batch = inputs.batch;
  ProfileBatchImpl& impl = *ProfileBatchAccess::impl(batch);
  const std::size_t lines = static_cast<std::size_t>(std::max(0, inputs.scanLineCount));

  resetCallbackBatch(impl, inputs.batchGeneration);
  const std::size_t capacityBefore = impl.depth.capacity();
  ErrorStatus status;
  try {
    status = retrieveCallbackBatch(impl, inputs.start);
  } catch (const std::exception&) {
    // A reply whose rows cannot be allocated.
    status = unexpectedResponseStatus();
  }
  impl.setErrorStatus(status);
  const bool connectionLost = status.code == ErrorStatus::STATUS_DEVICE_ERROR;
  if (status.code == ErrorStatus::STATUS_ACQUISITION_STATE_ERROR || connectionLost) {
    existing->pauseAfterCycle(inputs.start);
  }

  const bool deliver =
      impl.height() > 0 || status.code == ErrorStatus::STATUS_TIMEOUT || connectionLost;
  // Rows the decoder or the padding may write this cycle, for the next reset.
  dirtyRows = std::max(impl.height(), deliver ? lines : 0);
  wholeStorageDirty = impl.depth.capacity() != capacityBefore;
  if (!deliver) return;
  if (succeeded(status)) {
    ErrorStatus result;
    postprocessProfileBatch(result, batch, &userSetManager.currentUserSet());
    impl.setErrorStatus(result);
  }
  if (lines > impl.height()) impl.setFlag(ProfileBatch::BATCH_FLAG_INCOMPLETE, true);
  try {
    impl.resize(lines);
  } catch (const std::exception&) {
    impl.setErrorStatus(unexpectedResponseStatus());
  }
  // Nothing of this profiler is touched after the callback: it may release the last handle.
  existing->deliver(batch);
}

void ProfilerImpl::restartAcquisition(ZmqClientImpl::Turn turn) {
  std::vector<std::string> texts;
  try {
    const Json::StreamWriterBuilder writer;
    texts.push_back(Json::writeString(writer, commandRequest(vocab::kCmdAcquisitionStop)));
    texts.push_back(Json::writeString(writer, commandRequest(vocab::kCmdAcquisitionStart)));
  } catch (const std::exception&) {
    // Without memory for two short texts there is no restart; the retrieval reports its -9 (and
    // the turn, dropped, lets the next request go).
    return;
  }
  // One step for every other call on this client: a status query cannot fall between the stop
  // and the start and find the device stopped for the moment of a restart. The replies are not
  // judged: the next retrieval shows whether the device acquires.
  std::vector<RequestOutcome> outcomes;
  client->requestSeries(std::move(turn), texts, outcomes);
}

ErrorStatus ProfilerImpl::retrieveCallbackBatch(ProfileBatchImpl& batch, uint64_t start) {
  if (!isConnected()) return notConnectedStatus();
  const std::shared_ptr<CallbackBlock> existing = block();
  if (!existing)
    return ErrorStatus(ErrorStatus::STATUS_ACQUISITION_STATE_ERROR, kNotAcquiringMessage);
  const int budget = existing->retrievalTimeoutMs();
  const bool unlimited = budget <= 0;
  int remaining = budget;
  const std::string request = buildProfileBatchRequest();
  // Each reply is decoded while the next is fetched; without a thread for that, it is decoded
  // here before the next request, so no line is lost for want of a thread.
  BackgroundTask decode;
  while (unlimited || remaining > 0) {
    const auto t0 = std::chrono::steady_clock::now();
    decode.wait();
    if (!existing->runningFor(start)) {
      return ErrorStatus(ErrorStatus::STATUS_ACQUISITION_STATE_ERROR, kNotAcquiringMessage);
    }
    // Each pass has its own message, which its decode task keeps alive; the decode still ends
    // before the next pass, which appends to the same batch.
    std::shared_ptr<const ReceivedMessage> reply;
    const BatchReply result =
        requestBatch(request, reply, unlimited ? kUnlimitedBudgetRequestTimeoutMs : remaining);
    if (reply) {
      decode.start(BackgroundThread::kBatchDecode,
                   [reply, &batch]() { decodeProfileBatch(reply->bytes(), batch); });
    }
    // A request that waited out the rest of the budget has exhausted it like a charged pass.
    if (!unlimited && result.receiveTimedOut) break;
    if (!succeeded(result.status)) {
      decode.wait();
      return result.status;
    }
    // No data yet, more lines waiting and a busy device make the retrieval ask again.
    const int32_t code = result.replyCode;
    if (code != kReplyCodeNoDataYet && code != kReplyCodeBatch && code != kReplyCodeBusy) {
      decode.wait();
      return result.status;
    }
    std::this_thread::sleep_for(kRetrievalPassPause);
    if (!unlimited && code != kReplyCodeNoDataYet) {
      const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(
          std::chrono::steady_clock::now() - t0);
      remaining -= static_cast<int>(std::min<int64_t>(elapsed.count(), INT_MAX));
    }
  }
  decode.wait();
  std::optional<ZmqClientImpl::Turn> restart;
  {
    // Restarting acquisition lets the device begin a fresh batch, but only for the start this
    // retrieval ran for: after the application's stop (or its next start) the restart would
    // leave the device in a state that nobody asked for. Its place on the connection is taken
    // with that decision, so an acquisition command that comes after the decision goes out
    // after the restart; the restart itself waits without the lock, so such a command (a stop
    // waiting for the lock meanwhile) takes its place on the connection before the next cycle's
    // request.
    std::lock_guard<std::mutex> order(acquisitionMutex);
    if (!existing->runningFor(start)) {
      return ErrorStatus(ErrorStatus::STATUS_ACQUISITION_STATE_ERROR, kNotAcquiringMessage);
    }
    restart.emplace(client->reserveTurn());
  }
  restartAcquisition(std::move(*restart));
  return ErrorStatus(ErrorStatus::STATUS_TIMEOUT, kCallbackBudgetMessage);
}

}  // namespace orbisk
}  // namespace vantrel
