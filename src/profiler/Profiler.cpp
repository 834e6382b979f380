/*
 * Forwards the public profiler calls to a ProfilerImpl that all copies of a handle share, so
 * connecting one copy connects the others. Most calls run inside guardedOperation() and report
 * through ErrorStatus; the user set accessors instead return references into the shared object,
 * valid only while some handle keeps it alive. With a callback, the order is connect, register,
 * start; without one, retrieveBatchData() fetches each batch.
 */
#include "orbisk/Profiler.h"

#include <exception>
#include <utility>
#include <variant>

#include "camera/TransformationParams.h"
#include "link/DeviceDiscovery.h"
#include "link/GuardedOperation.h"
#include "profiler/ProfilerImpl.h"

namespace vantrel {
namespace orbisk {

Profiler::Profiler() : impl(std::make_shared<ProfilerImpl>()) {}
Profiler::Profiler(const Profiler& other) = default;
// If this was the last handle to its old ProfilerImpl, assignment destroys that object, which
// disconnects it and shuts down its callback thread.
Profiler& Profiler::operator=(const Profiler& other) = default;
Profiler::~Profiler() = default;

// An empty list can mean a failed discovery as well as no devices.
std::vector<ProfilerInfo> Profiler::discoverProfilers() {
  try {
    DeviceList list = DeviceDiscovery::instance().getDevices(kDeviceKindProfilers);
    if (auto* profilers = std::get_if<std::vector<ProfilerInfo>>(&list)) {
      return std::move(*profilers);
    }
  } catch (const std::exception&) {
    // Discovery problems mean no profilers were found.
  }
  return {};
}

ErrorStatus Profiler::connect(const std::string& ipAddress, unsigned int timeoutMs) {
  return guardedOperation([&]() { return impl->connect(ipAddress, timeoutMs); });
}

// Only the address is used; the device's description is read afresh while connecting.
ErrorStatus Profiler::connect(const ProfilerInfo& info, unsigned int timeoutMs) {
  return connect(info.ipAddress, timeoutMs);
}

// If the device refuses to stop acquiring, its error is returned and the connection stays open.
ErrorStatus Profiler::disconnect() {
  return guardedOperation([&]() { return impl->disconnect(); });
}

// A failed query resets info to an empty description.
ErrorStatus Profiler::getProfilerInfo(ProfilerInfo& info) const {
  return guardedOperation([&]() { return impl->getProfilerInfo(info); });
}

// Two queries fill status in turn, so if the second fails, the controller temperature is already
// new.
ErrorStatus Profiler::getProfilerStatus(ProfilerStatus& status) const {
  return guardedOperation([&]() { return impl->getProfilerStatus(status); });
}

ErrorStatus Profiler::setOutputForGPIO(OutputLineGPIO line, OutputLevel level) {
  return guardedOperation(
      [&]() { return impl->setOutputForGPIO(static_cast<int>(line), static_cast<int>(level)); });
}

ErrorStatus Profiler::setHeartbeatInterval(unsigned int timeMs) {
  return guardedOperation([&]() { return impl->setHeartbeatInterval(timeMs); });
}

UserSetManager& Profiler::userSetManager() { return impl->userSetManager; }

UserSet& Profiler::currentUserSet() { return impl->userSetManager.currentUserSet(); }

ErrorStatus Profiler::getAcquisitionStatus(AcquisitionStatus& status) {
  return guardedOperation([&]() { return impl->getAcquisitionStatus(status); });
}

ErrorStatus Profiler::startAcquisition() {
  return guardedOperation([&]() { return impl->startAcquisition(); });
}

ErrorStatus Profiler::stopAcquisition() {
  return guardedOperation([&]() { return impl->stopAcquisition(); });
}

ErrorStatus Profiler::triggerSoftware() {
  return guardedOperation([&]() { return impl->triggerSoftware(); });
}

// The batch's width must equal the device's data points per profile. Its old rows are cleared
// before the request, so they are gone even if that fails.
ErrorStatus Profiler::retrieveBatchData(ProfileBatch& batch, int timeoutMs) const {
  return guardedOperation(
      [&]() { return impl->retrieveBatchData(*ProfileBatchAccess::impl(batch), timeoutMs); });
}

// Refused unless acquisition is stopped. Registering again replaces the callback but keeps the
// existing thread.
ErrorStatus Profiler::registerAcquisitionCallback(const AcquisitionCallback& callback,
                                                  void* userData) {
  return guardedOperation([&]() { return impl->registerAcquisitionCallback(callback, userData); });
}

ErrorStatus Profiler::saveVirtualDeviceFile(const ProfileBatch& batch, const std::string& path) {
  return guardedOperation([&]() { return impl->saveVirtualDeviceFile(batch, path); });
}

FrameTransformation getTransformationParams(Profiler& profiler) {
  return transformationOfUserSet(profiler.currentUserSet());
}

}  // namespace orbisk
}  // namespace vantrel
