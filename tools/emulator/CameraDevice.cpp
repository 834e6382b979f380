/*
 * Answers the camera commands of a DeviceEmulator from a profile and a rendered scene. The
 * constructor registers one handler per command and the destructor takes them out again; in
 * between, requests read or change the profile's parameters, and captures turn the scene into
 * image blocks. The profile, the frame counter and the cached images are shared between handlers
 * and the setters, and one mutex guards them. That mutex is not recursive, so a handler either
 * locks it or calls a method that does, not both.
 */
#include "emulator/CameraDevice.h"

#include <utility>
#include <vector>

#include "emulator/CaptureReplyBuilder.h"
#include "emulator/ParameterStore.h"
#include "link/ProtocolVocabulary.h"

namespace orbisk_emulator {
namespace {

namespace vocab = vantrel::orbisk::vocab;

constexpr int kImageTypeDepth = 8193;
constexpr int kImageType2D = 8194;
constexpr int kImageTypeDepthSource2D = 8196;
constexpr int kImageTypeDepthAndNormals = 8224;
constexpr int kImageTypeStereoUnrectified = 1402;
constexpr int kImageTypeStereoRectified = 1403;
constexpr int kPixelTypeGray8 = 0;
constexpr int kPixelTypeBgr8 = 16;

// A member of a request, null when the request is not an object.
const Json::Value& field(const Json::Value& request, const char* name) {
  // Static because the function returns a reference, which a local value would leave dangling. On
  // a const object a missing member also reads as null and is not inserted.
  static const Json::Value null;
  return request.isObject() ? request[name] : null;
}

// The profile keeps bare values without a type, so the reported type is derived from the JSON kind
// of the value held at the moment.
std::string parameterType(const Json::Value& value) {
  if (value.isBool()) return "Bool";
  if (value.isInt()) return "Enum";
  if (value.isArray()) return "FloatArray";
  return "Float";
}

}  // namespace

// The JSON kind of each default matters as well as its value: a later set request is compared with
// the held value by isSameKind().
std::map<std::string, Json::Value> CameraProfile::defaultParameters() {
  std::map<std::string, Json::Value> values;
  values["Scan2DExposureMode"] = 0;
  values["Scan2DFlashAcquisitionMode"] = 1;
  values["Scan2DPatternRoleExposureMode"] = 0;
  for (const char* key :
       {"GenicamScan3dTransformValueRotationX", "GenicamScan3dTransformValueRotationY",
        "GenicamScan3dTransformValueRotationZ", "GenicamScan3dTransformValueTranslationX",
        "GenicamScan3dTransformValueTranslationY", "GenicamScan3dTransformValueTranslationZ"}) {
    values[key] = 0.0;
  }
  return values;
}

CameraDevice::CameraDevice(DeviceEmulator& emulator, CameraProfile cameraProfile)
    : device(emulator), profile(std::move(cameraProfile)) {
  // Comes last, when all members are initialised, because the handlers use them through this.
  install();
}

// The handlers capture this, so they must be gone before the object is, and the emulator must
// outlive it. The list has to name each command that install() registers; one left out would keep
// a handler pointing at a destroyed device. A handler that a test put in place of one of these is
// overwritten too.
CameraDevice::~CameraDevice() {
  for (const char* cmd :
       {vocab::kCmdGetCameraInfo, vocab::kCmdGetGroupIntri, vocab::kCmdGetCamera3dInfo,
        vocab::kCmdGetCPUTemperature, vocab::kCmdGetLaserTemperature, vocab::kCmdGetDLPTemperature,
        vocab::kCmdGetImageFormat, vocab::kCmdGetCameraParamsInfo, vocab::kCmdGetCameraParams,
        vocab::kCmdSetCameraParams, vocab::kCmdToggleMessageChannel, vocab::kCmdCaptureImage}) {
    device.setHandler(cmd, nullptr);
  }
}

// Unlike the set command, this does not compare kinds: it adds an unknown key and replaces a known
// one whatever it held.
void CameraDevice::setParameter(const std::string& key, const Json::Value& value) {
  std::lock_guard<std::mutex> lock(mutex);
  profile.parameters[key] = value;
}

// After 100, the next two single-image captures carry 100 and 101.
void CameraDevice::setNextFrameId(uint64_t id) {
  std::lock_guard<std::mutex> lock(mutex);
  nextFrameId = id;
}

// Takes the lock, so it must not be called with the lock held; scene(), which runs under it, calls
// sceneCameraOfSize() directly.
SceneCamera CameraDevice::sceneCamera() const {
  std::lock_guard<std::mutex> lock(mutex);
  return sceneCameraOfSize(profile.width, profile.height);
}

Json::Value CameraDevice::cameraInfo() const {
  // Members not overwritten below keep the emulator's defaults.
  Json::Value info = DeviceEmulator::defaultCameraInfo(device.address());
  std::lock_guard<std::mutex> lock(mutex);
  info[vocab::kModel] = profile.modelCode;
  info[vocab::kModelName] = profile.modelName;
  info[vocab::kVersion] = profile.firmware;
  info[vocab::kCamVersion] = profile.hardware;
  info[vocab::kServerPlatform] = profile.serverPlatform;
  return info;
}

Json::Value CameraDevice::intrinsics() const {
  // No lock is needed here: sceneCamera() takes it and returns a copy.
  Json::Value groups = sceneIntrinsics(sceneCamera());
  // The pose of the 3D camera in the main one is the identity as well.
  groups[vocab::kIntrinsicCam3dPoseInMain] = groups[vocab::kIntrinsicCam3dInCam2d];
  return groups;
}

// The caller must hold the mutex. Images are rendered on first use and kept; an empty xyz marks a
// rendering without point maps. A 2D capture followed by one with normals therefore renders twice,
// and later captures of either kind reuse the second result. Rendering again destroys the old
// images, so a reference from an earlier call must not be used after a call that asks for point
// maps.
const SceneImages& CameraDevice::scene(bool withPointMaps) {
  if (!images || (withPointMaps && images->xyz.empty())) {
    images = std::make_unique<SceneImages>(
        renderScene(sceneCameraOfSize(profile.width, profile.height), withPointMaps));
  }
  return *images;
}

Reply CameraDevice::capture(const Json::Value& request) {
  const Json::Value& typeValue = field(request, vocab::kImageType);
  // A missing or non-integer type becomes 0, which matches no case and ends in the error reply.
  const int imageType = typeValue.isInt() ? typeValue.asInt() : 0;
  std::lock_guard<std::mutex> lock(mutex);
  const int rows = profile.height;
  const int cols = profile.width;

  auto block2D = [&](bool colour) {
    const SceneImages& s = scene(false);
    ImageBlockContent content;
    content.rows = rows;
    content.cols = cols;
    content.type = colour ? kPixelTypeBgr8 : kPixelTypeGray8;
    content.data = colour ? s.colour : s.grey;
    return encodeImageBlock(content);
  };
  // Unlike block2D this sets a scale and leaves the pixel type at its default.
  auto mapBlock = [&](const std::string& data, double scale) {
    ImageBlockContent content;
    content.scale = scale;
    content.rows = rows;
    content.cols = cols;
    content.data = data;
    return encodeImageBlock(content);
  };

  CaptureReplyParts parts;
  // Replies with two blocks clear this; they carry no frame id and do not use one up.
  bool singleImage = true;
  switch (imageType) {
    case kImageType2D:
      parts.blocks.push_back(block2D(profile.colour2D));
      break;
    case kImageTypeDepthSource2D:
      // Grey even when the profile's 2D images are in colour.
      parts.blocks.push_back(block2D(false));
      break;
    case kImageTypeDepth:
      parts.blocks.push_back(mapBlock(scene(false).depth, kSceneDepthScale));
      break;
    case kImageTypeDepthAndNormals: {
      const SceneImages& s = scene(true);
      parts.blocks.push_back(mapBlock(s.xyz, kSceneDepthScale));
      parts.blocks.push_back(mapBlock(s.normals, kSceneNormalScale));
      singleImage = false;
      break;
    }
    case kImageTypeStereoUnrectified:
    case kImageTypeStereoRectified:
      // Both stereo types get the same grey image twice, so left and right do not differ.
      parts.blocks.push_back(block2D(false));
      parts.blocks.push_back(block2D(false));
      singleImage = false;
      break;
    default:
      // Returns before the counter is touched, so a refused request leaves no gap in the frame
      // ids.
      return Reply::raw(errorCaptureReply("Unsupported image type."));
  }
  std::optional<uint64_t> frameId;
  // Sends the current number and then advances it; the lock held since the start keeps two
  // captures from getting the same one.
  if (singleImage) frameId = nextFrameId++;
  parts.json = captureReplyJson(profile.deviceSeconds, frameId);
  return Reply::raw(buildCaptureReply(parts));
}

// Handlers that read the profile directly take the lock themselves; those for camera info,
// intrinsics and capture leave it to the method they call.
void CameraDevice::install() {
  device.setHandler(vocab::kCmdGetCameraInfo, [this](const Json::Value&, const std::string&) {
    Json::Value members(Json::objectValue);
    members[vocab::kCameraInfo] = cameraInfo();
    return Reply::ok(members);
  });
  device.setHandler(vocab::kCmdGetGroupIntri, [this](const Json::Value&, const std::string&) {
    Json::Value members(Json::objectValue);
    members[vocab::kCameraIntri] = intrinsics();
    return Reply::ok(members);
  });
  device.setHandler(vocab::kCmdGetCamera3dInfo, [this](const Json::Value&, const std::string&) {
    std::lock_guard<std::mutex> lock(mutex);
    Json::Value members(Json::objectValue);
    members[vocab::kCamera3dInfo][vocab::kCam3dType] = profile.cam3dType;
    return Reply::ok(members);
  });
  device.setHandler(vocab::kCmdGetCPUTemperature, [this](const Json::Value&, const std::string&) {
    std::lock_guard<std::mutex> lock(mutex);
    Json::Value members(Json::objectValue);
    members[vocab::kCpuTemperature] = profile.cpuTemperature;
    return Reply::ok(members);
  });
  device.setHandler(vocab::kCmdGetLaserTemperature, [this](const Json::Value&, const std::string&) {
    std::lock_guard<std::mutex> lock(mutex);
    Json::Value members(Json::objectValue);
    // Nested one level deeper than the CPU and DLP temperatures, which are plain members.
    members[vocab::kLaserTemperature][vocab::kCurTemp] = profile.laserTemperature;
    return Reply::ok(members);
  });
  device.setHandler(vocab::kCmdGetDLPTemperature, [this](const Json::Value&, const std::string&) {
    std::lock_guard<std::mutex> lock(mutex);
    Json::Value members(Json::objectValue);
    members[vocab::kDlpTemperature] = profile.dlpTemperature;
    return Reply::ok(members);
  });
  device.setHandler(vocab::kCmdGetImageFormat, [this](const Json::Value&, const std::string&) {
    std::lock_guard<std::mutex> lock(mutex);
    // Width comes first here, while image blocks state rows and then columns. The 2D image and the
    // depth map share one size.
    Json::Value size(Json::arrayValue);
    size.append(profile.width);
    size.append(profile.height);
    Json::Value members(Json::objectValue);
    members[vocab::kImageFormat][vocab::kImageSize2D] = size;
    members[vocab::kImageFormat][vocab::kImageSize3D] = size;
    return Reply::ok(members);
  });
  device.setHandler(vocab::kCmdGetCameraParamsInfo, [this](const Json::Value&, const std::string&) {
    std::lock_guard<std::mutex> lock(mutex);
    Json::Value info(Json::objectValue);
    for (const auto& entry : profile.parameters) {
      info[entry.first]["Type"] = parameterType(entry.second);
      info[entry.first]["AccessMode"] = "RW";
    }
    // The composite coordinate transformation is listed under its own name.
    info["CoordinateTransformation"]["Type"] = "FloatArray";
    info["CoordinateTransformation"]["AccessMode"] = "RW";
    Json::Value members(Json::objectValue);
    members[vocab::kPropertyInfo] = info;
    return Reply::ok(members);
  });
  device.setHandler(vocab::kCmdGetCameraParams,
                    [this](const Json::Value& request, const std::string&) {
                      std::lock_guard<std::mutex> lock(mutex);
                      const Json::Value& name = field(request, vocab::kPropertyName);
                      // A missing or non-string name is looked up as the empty key and so gets the
                      // same not-found error, unless such a key has been set.
                      const std::string key = name.isString() ? name.asString() : std::string();
                      auto it = profile.parameters.find(key);
                      if (it == profile.parameters.end())
                        return Reply::error("Property not found: " + key, 1);
                      Json::Value members(Json::objectValue);
                      members[vocab::kPropertyValue] = it->second;
                      return Reply::ok(members);
                    });
  device.setHandler(vocab::kCmdSetCameraParams,
                    [this](const Json::Value& request, const std::string&) {
                      std::lock_guard<std::mutex> lock(mutex);
                      const Json::Value& name = field(request, vocab::kPropertyName);
                      if (!name.isString()) return Reply::error("Property not found.", 1);
                      const Json::Value& value = field(request, vocab::kPropertyValue);
                      auto held = profile.parameters.find(name.asString());
                      // Only a key already held has a kind to compare with. An unknown name passes
                      // and is created below, after which the parameter list shows it too.
                      if (held != profile.parameters.end() && !isSameKind(held->second, value)) {
                        return Reply::error("Value of the wrong type: " + name.asString(), 1);
                      }
                      profile.parameters[name.asString()] = value;
                      return Reply::ok();
                    });
  // Accepts the event channel without connecting to it (tests that need events install an
  // EventChannelPeer's handler instead).
  device.setHandler(vocab::kCmdToggleMessageChannel,
                    [this](const Json::Value&, const std::string&) {
                      // Reads nothing the mutex guards, so it takes no lock.
                      Json::Value members(Json::objectValue);
                      members[vocab::kIp] = device.address();
                      return Reply::ok(members);
                    });
  device.setHandler(
      vocab::kCmdCaptureImage,
      [this](const Json::Value& request, const std::string&) { return capture(request); });
}

}  // namespace orbisk_emulator
