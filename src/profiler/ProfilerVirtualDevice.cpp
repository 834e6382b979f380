// Recording a virtual-device archive from a connected profiler: the device queries that fill
// the archive's record. The archive itself is VirtualDeviceArchive.cpp.

#include <json/value.h>

#include "link/CommandPath.h"
#include "link/ProtocolVocabulary.h"
#include "profiler/ProfilerImpl.h"
#include "profiler/VirtualDeviceArchive.h"

namespace vantrel {
namespace orbisk {
namespace {

// Sends the command and takes the member of its reply that holds the result (null when the
// reply has none).
ErrorStatus queryMember(const std::shared_ptr<ZmqClientImpl>& client, const char* commandName,
                        const char* memberName, Json::Value& out) {
  Json::Value reply;
  const ErrorStatus status = runCommand(client, commandName, reply);
  if (status.code != ErrorStatus::STATUS_SUCCESS) return status;
  out = memberOf(reply, memberName);
  return status;
}

}  // namespace

ErrorStatus ProfilerImpl::saveVirtualDeviceFile(const ProfileBatch& batch,
                                                const std::string& path) {
  const auto fetchRecord = [this](VirtualDeviceRecord& record) {
    // The description query also refreshes the cached description.
    ErrorStatus status = getProfilerInfo(record.info);
    if (status.code != ErrorStatus::STATUS_SUCCESS) return status;
    status = queryMember(client, vocab::kCmdGetCameraParamsInfo, vocab::kPropertyInfo,
                         record.parametersInfo);
    if (status.code != ErrorStatus::STATUS_SUCCESS) return status;
    status =
        queryMember(client, vocab::kCmdGetCameraConfig, vocab::kCameraConfig, record.cameraConfig);
    if (status.code != ErrorStatus::STATUS_SUCCESS) return status;
    return queryMember(client, vocab::kCmdGetOrbiskIntri, vocab::kOrbiskIntri, record.intrinsics);
  };
  return saveVirtualDevice(batch, path, fetchRecord, vocab::archivePassword());
}

}  // namespace orbisk
}  // namespace vantrel
