/*
 * Answers the capture requests of an emulated device with synthetic pictures and profile lines,
 * sized by a profile that stays constant. Image requests share one scene, rendered at the first
 * need, while each line request moves on the line and encoder counters that nextBatch() reads for
 * its preview. One lock guards the scene and both counters; the profile needs none.
 */
#include "emulator/LegacyCaptureDevice.h"

#include "emulator/CaptureReplyBuilder.h"
#include "emulator/HandEyeDevice.h"
#include "emulator/LegacyConfiguration.h"
#include "link/ProtocolVocabulary.h"

namespace orbisk_emulator {
namespace {

namespace vocab = vantrel::orbisk::vocab;

constexpr int kImageTypeDepth = 8193;
constexpr int kImageTypeColour = 8194;
constexpr int kImageTypeProfiler2D = 1308;
constexpr int kImageTypeLineBatch = 1304;
constexpr int32_t kPixelTypeGrey = 0;
constexpr int32_t kPixelTypeBgr = 16;

std::string singleBlockReply(const ImageBlockContent& block, const Json::Value& json) {
  CaptureReplyParts parts;
  parts.blocks.push_back(encodeImageBlock(block));
  parts.json = json;
  return buildCaptureReply(parts);
}

}  // namespace

LegacyCaptureDevice::LegacyCaptureDevice(DeviceEmulator& device, LegacyCaptureProfile profile,
                                         const LegacyDevice* configuration)
    : profile(profile), configuration(configuration) {
  device.setHandler(
      vocab::kCmdCaptureImage,
      [this](const Json::Value& request, const std::string&) { return capture(request); });
  device.setHandler(vocab::kCmdGetCurrenPatternImg, [this](const Json::Value&, const std::string&) {
    // The constructor's parameter hides the member of the same name, so the lambda, which captures
    // only this, reaches the member explicitly.
    const LegacyCaptureProfile& p = this->profile;
    return Reply::raw(HandEyeDevice::patternImageReply(
        healthyReplyJson(), p.patternHeight, p.patternWidth,
        HandEyeDevice::patternPixels(p.patternWidth, p.patternHeight, 1)));
  });
}

SceneCamera LegacyCaptureDevice::sceneCamera() const {
  return sceneCameraOfSize(profile.width, profile.height);
}

Json::Value LegacyCaptureDevice::intrinsics() const { return sceneIntrinsics(sceneCamera()); }

LineBatchContent LegacyCaptureDevice::nextBatch() const {
  // The counters are read but not moved, so asking for the next batch does not use it up.
  const int32_t lines = linesPerBatch();
  std::lock_guard<std::mutex> lock(mutex);
  return syntheticLineBatch(profile.lineWidth, lines, profile.depthFormat, nextLine, nextEncoder);
}

// Takes the configuration's lock, so it is called before this object's lock is taken.
int32_t LegacyCaptureDevice::linesPerBatch() const {
  if (!configuration) return profile.linesPerBatch;
  // A key the group lacks comes back as null and fails isInt(). That test also has to precede
  // asInt(), which throws on a text.
  const Json::Value lines = configuration->value("DepthLineNum");
  // The device refuses other counts; one set past it (by a test) falls back.
  if (!lines.isInt() || lines.asInt() < 1 || lines.asInt() > kLegacyMaxLinesPerBatch) {
    return profile.linesPerBatch;
  }
  return lines.asInt();
}

// Expects the lock to be held, since the first call fills the cached images.
const SceneImages& LegacyCaptureDevice::scene() {
  if (!images) {
    images = std::make_unique<SceneImages>(renderScene(sceneCamera(), false));
  }
  return *images;
}

Reply LegacyCaptureDevice::capture(const Json::Value& request) {
  const Json::Value& type = request.isObject() ? request[vocab::kImageType] : Json::Value();
  const int imageType = type.isInt() ? type.asInt() : 0;
  // Only a line request reads the configuration; a missing or non-integer type has become 0 and
  // ends in the default case.
  const int32_t lines = imageType == kImageTypeLineBatch ? linesPerBatch() : 0;
  std::lock_guard<std::mutex> lock(mutex);
  ImageBlockContent block;
  block.rows = profile.height;
  block.cols = profile.width;
  switch (imageType) {
    case kImageTypeDepth:
      block.scale = kSceneDepthScale;
      block.data = scene().depth;
      break;
    case kImageTypeColour:
      block.type = profile.colour2D ? kPixelTypeBgr : kPixelTypeGrey;
      block.data = profile.colour2D ? scene().colour : scene().grey;
      break;
    case kImageTypeProfiler2D:
      block.type = kPixelTypeGrey;
      block.data = scene().grey;
      break;
    case kImageTypeLineBatch: {
      const LineBatchContent batch =
          syntheticLineBatch(profile.lineWidth, lines, profile.depthFormat, nextLine, nextEncoder);
      // The line number wraps at 16 bits: 65530 plus 16 lines is 65546, stored as 10. The encoder
      // gains 10 per line, so a first batch of 16 takes it from 1000 to 1160.
      nextLine = static_cast<uint16_t>(nextLine + lines);
      nextEncoder += 10u * static_cast<uint32_t>(lines);
      return Reply::raw(buildLineBatchReply(batch));
    }
    default:
      return Reply::raw(errorCaptureReply("Unsupported image type."));
  }
  return Reply::raw(singleBlockReply(block, healthyReplyJson()));
}

}  // namespace orbisk_emulator
