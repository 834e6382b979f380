#pragma once

// The implementation shared by both device classes of the older interface: the request client
// of one device, the cached description and intrinsics of the connected device, the request
// core (connection check, request and reply, the primitive reads and writes of device values)
// and the connection itself.
//
// Thread safety: no lock of its own. The connection state is read under the client's state
// lock and the client lets one exchange at a time travel, so two threads may call one object;
// the caches are written without a lock, so connect, getDeviceInfo, getDeviceIntri and anything
// that refreshes the intrinsics must not overlap with each other or with captures.

#include <json/value.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "link/ZmqClientImpl.h"
#include "orbisk/legacy/DeviceInfo.h"
#include "orbisk/legacy/ErrorStatus.h"

namespace vantrel {
namespace api {

inline constexpr char kInvalidDeviceMessage[] =
    "Invalid device. Please use connect() to connect to a Orbisk device.";
// The arguments of updateLightIndicator around a profiler scan.
inline constexpr uint8_t kIndicatorOff = 0;
inline constexpr uint8_t kIndicatorOn = 1;
inline constexpr uint8_t kScanningIndicator = 2;
// The receive time-out that a camera keeps after it has connected.
inline constexpr int kCameraReceiveTimeoutMs = 10000;

class OrbiskDeviceImpl {
 public:
  OrbiskDeviceImpl();
  OrbiskDeviceImpl(const OrbiskDeviceImpl&) = delete;
  OrbiskDeviceImpl& operator=(const OrbiskDeviceImpl&) = delete;

  // --- Request core ---

  bool isConnected() const;
  // {0, ""} while connected, else -1 with the invalid-device text.
  ErrorStatus checkConnection() const;
  // Sends request and reads the reply (readLegacyReply). The caller passes text empty.
  bool sendRequest(const Json::Value& request, Json::Value& reply, std::string& text);
  // The usual exchange: the connection check, then sendRequest; a failed request gives
  // failureCode with the request core's text. reply holds the parsed reply.
  ErrorStatus exchange(const Json::Value& request, int failureCode, Json::Value& reply);
  ErrorStatus exchange(const Json::Value& request, int failureCode);
  // Sends request and returns the reply frame as it came (empty after a failure), for the
  // readers of binary replies.
  std::string requestRaw(const Json::Value& request);

  // GetCameraParams: value = property_value (null when absent). Failure -2.
  ErrorStatus getCameraParam(const std::string& name, Json::Value& value);
  // SetCameraParams with value as it is typed (integer, real, string, object, boolean).
  // Failure -4.
  ErrorStatus setCameraParam(const std::string& name, const Json::Value& value);
  // GetCameraConfig: the whole reply. Failure -2.
  ErrorStatus getCameraConfig(Json::Value& reply);
  // SetCameraConfig: config merged into the current configuration by the device. Failure -4.
  ErrorStatus setCameraConfig(const Json::Value& config, bool persistent);
  // value = member key of the current element of camera_config.configs; null when there is no
  // such element or member. A reply of the wrong shape fails as a read (-2, empty text).
  static ErrorStatus readCurrentConfigValue(const Json::Value& reply, const std::string& key,
                                            Json::Value& value);
  // UpdateLightIndicator. Failure -2 (no connection check: not connected is an empty reply).
  ErrorStatus updateLightIndicator(uint8_t status, uint8_t type);

  // --- Connection ---

  ErrorStatus connectCamera(const std::string& ipAddress, int port, int timeoutMs);
  ErrorStatus connectProfiler(const std::string& ipAddress, int port, int timeoutMs);
  // Checks the firmware the description gives before connecting.
  ErrorStatus connectProfiler(const OrbiskDeviceInfo& info, int timeoutMs);
  // Disconnects under the client's state lock.
  void disconnect();
  ErrorStatus fetchDeviceInfo(OrbiskDeviceInfo& info);
  ErrorStatus fetchDeviceIntri(DeviceIntri& intri);

  const std::shared_ptr<ZmqClientImpl>& client() const { return client_; }

  // The caches: the intrinsics and the description of the last successful reads.
  DeviceIntri intrinsics = DeviceIntri();
  OrbiskDeviceInfo deviceInfo;

  // The profile count ("DepthLineNum") as this object last wrote or read it, which bounds the
  // lines a batch may write into the application's arrays; kUnknownProfileLineCount after a
  // connect, a user-set change or a failed write, until it is read again. Atomic because a
  // setter on one thread and a batch on another may meet here.
  static constexpr int kUnknownProfileLineCount = -1;
  std::atomic<int> knownProfileLineCount{kUnknownProfileLineCount};

 private:
  // Sets the connection up; a failure is -1 with `opening` and its reason, nothing left open.
  ErrorStatus connectClient(const std::string& ipAddress, int port, int timeoutMs,
                            const char* opening);
  // connectClient, then the description into info; a failure leaves nothing open.
  ErrorStatus connectProfilerClient(const std::string& ipAddress, int port, int timeoutMs,
                                    OrbiskDeviceInfo& info);

  const std::shared_ptr<ZmqClientImpl> client_;
};

inline bool succeeded(const ErrorStatus& status) {
  return status.code == ErrorStatus::STATUS_SUCCESS;
}

// A failure of a read whose reply could not be converted (the reason was printed): -2, empty.
ErrorStatus readFailed(const std::string& text = std::string());
ErrorStatus writeFailed(const std::string& text);

}  // namespace api
}  // namespace vantrel
