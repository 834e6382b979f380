/*
 * Emulates hand-eye calibration as a small state machine: mounting mode, board model, the poses
 * received and a preset result text. Setting the mode or the board starts the poses anew, each
 * added pose raises poseCount, and the pattern image and the calibration depend on that count. No
 * pose is evaluated; calibration answers with the text from setExtrinsicsText() or its default.
 * The handlers and the public accessors share this state under one mutex, while the private
 * helpers rely on their caller holding it.
 */
#include "emulator/HandEyeDevice.h"

#include <json/json.h>

#include <utility>

#include "emulator/CaptureReplyBuilder.h"
#include "link/ProtocolVocabulary.h"

namespace orbisk_emulator {
namespace vocab = vantrel::orbisk::vocab;
namespace {

constexpr int32_t kPixelTypeBgr8 = 16;

// The mounting modes a device knows: eye in hand (0) and eye to hand (1).
constexpr int kLastMountingMode = 1;
// The board model a device refuses as unknown, like the legacy host check does.
constexpr int kUnknownBoardModel = 10;

// Writes value just on success, so the handler can pass the stored field directly and a refusal
// keeps the old mode. A missing property reads as null and fails the isInt() test, which must come
// before asInt().
bool readMountingMode(const Json::Value& request, int& value) {
  const Json::Value& property = request[vocab::kPropertyValue];
  if (!property.isInt() || property.asInt() < 0 || property.asInt() > kLastMountingMode) {
    return false;
  }
  value = property.asInt();
  return true;
}

bool readBoardModel(const Json::Value& request, int& value) {
  const Json::Value& property = request[vocab::kPropertyValue];
  // Unlike the mounting mode this has no upper limit: 9 and 11 pass, 10 and -1 are refused.
  if (!property.isInt() || property.asInt() == kUnknownBoardModel || property.asInt() < 0) {
    return false;
  }
  value = property.asInt();
  return true;
}

}  // namespace

HandEyeDevice::HandEyeDevice(DeviceEmulator& device, int patternWidth, int patternHeight)
    : width(patternWidth), height(patternHeight) {
  install(device);
}

std::string HandEyeDevice::patternPixels(int width, int height, size_t poses) {
  std::string pixels;
  pixels.reserve(static_cast<size_t>(width) * static_cast<size_t>(height) * 3);
  for (int row = 0; row < height; ++row) {
    for (int col = 0; col < width; ++col) {
      // A checkerboard with squares of one pixel, white where row + col is even. In an 8-wide
      // image after 3 poses, row 1, col 2 is dark (sum 3) with blue 0, green 30 and red 10.
      const bool white = ((row + col) % 2) == 0;
      pixels += static_cast<char>(white ? 255 : 0);                    // blue
      // The count shows in the dark pixels and wraps at 256: 26 poses give 260, stored as 4. A
      // multiple of 10 stays even after wrapping, so it cannot be mistaken for the 255 of a white
      // pixel.
      pixels += static_cast<char>(white ? 255 : (poses * 10) & 0xFF);  // green: the pose count
      pixels += static_cast<char>((row * width + col) & 0xFF);         // red: the pixel index
    }
  }
  return pixels;
}

std::string HandEyeDevice::patternImageReply(const Json::Value& json, int32_t rows, int32_t cols,
                                             const std::string& pixels,
                                             std::optional<int32_t> jsonLength,
                                             std::optional<int32_t> dataSize) {
  const std::string text = Json::writeString(Json::StreamWriterBuilder(), json);
  std::string reply;
  // An override changes the announced number alone; the whole JSON text still follows.
  appendInt32BigEndian(reply, jsonLength.value_or(static_cast<int32_t>(text.size())));
  reply += text;
  ImageBlockContent block;
  block.rows = rows;
  block.cols = cols;
  block.type = kPixelTypeBgr8;
  block.data = pixels;
  block.dataSize = dataSize;
  reply += encodeImageBlock(block);
  return reply;
}

int HandEyeDevice::mountingMode() const {
  std::lock_guard<std::mutex> lock(mutex);
  return mounting;
}

int HandEyeDevice::boardModel() const {
  std::lock_guard<std::mutex> lock(mutex);
  return board;
}

std::vector<std::string> HandEyeDevice::poses() const {
  std::lock_guard<std::mutex> lock(mutex);
  return std::vector<std::string>(received.records().begin(), received.records().end());
}

void HandEyeDevice::setExtrinsicsText(const std::string& text) {
  std::lock_guard<std::mutex> lock(mutex);
  result = text;
}

Reply HandEyeDevice::patternReply() {
  // The count is read at this moment, so a pose added just before already shows in the image.
  return Reply::raw(patternImageReply(healthyReplyJson(), height, width,
                                      patternPixels(width, height, poseCount)));
}

void HandEyeDevice::addPose(std::string text) {
  // Counts every pose, while the record list drops old texts beyond its bounds: after 150 poses
  // poses() returns at most 100, but the image and the calibration still go by 150.
  ++poseCount;
  // The size is taken before the move, which may leave the text empty.
  const size_t bytes = text.size();
  received.add(std::move(text), bytes);
}

void HandEyeDevice::forgetPoses() {
  // Count and texts are kept separately and have to be reset together.
  poseCount = 0;
  received.clear();
}

void HandEyeDevice::install(DeviceEmulator& device) {
  device.setHandler(vocab::kCmdSetCalibrateType,
                    [this](const Json::Value& request, const std::string&) {
                      std::lock_guard<std::mutex> lock(mutex);
                      if (!readMountingMode(request, mounting)) {
                        return Reply::error("Unknown camera mounting method.", 1);
                      }
                      // Reached for accepted values only, even when the mode is the same as
                      // before; a refused request keeps the poses.
                      forgetPoses();
                      return Reply::ok();
                    });
  device.setHandler(vocab::kCmdSetBoardType,
                    [this](const Json::Value& request, const std::string&) {
                      std::lock_guard<std::mutex> lock(mutex);
                      if (!readBoardModel(request, board)) {
                        return Reply::error("Unknown calibration board model.", 1);
                      }
                      forgetPoses();
                      return Reply::ok();
                    });
  device.setHandler(vocab::kCmdAddPoseAndGetPatternImg,
                    [this](const Json::Value& request, const std::string&) {
                      std::lock_guard<std::mutex> lock(mutex);
                      const Json::Value& pose = request[vocab::kPropertyValue];
                      if (!pose.isString()) {
                        // This command's reply is a pattern-image message even on failure, so the
                        // error travels as its JSON part, followed by an empty 0 x 0 image block.
                        Json::Value json(Json::objectValue);
                        json[vocab::kErrCode] = 1;
                        json[vocab::kErrMsg] = "The robot pose is missing.";
                        return Reply::raw(patternImageReply(json, 0, 0, std::string()));
                      }
                      addPose(pose.asString());
                      return patternReply();
                    });
  // The older interface adds a pose on its own and fetches the pattern image later.
  device.setHandler(vocab::kCmdAddPoseAndDetect,
                    [this](const Json::Value& request, const std::string&) {
                      const Json::Value& pose = request[vocab::kPropertyValue];
                      // Looks at the request alone, so it can run before the lock is taken.
                      if (!pose.isString()) return Reply::error("The robot pose is missing.", 1);
                      std::lock_guard<std::mutex> lock(mutex);
                      addPose(pose.asString());
                      return Reply::ok();
                    });
  device.setHandler(vocab::kCmdGetCurrenPatternImg, [this](const Json::Value&, const std::string&) {
    // Works before the first pose too: the dark pixels then have green 0.
    std::lock_guard<std::mutex> lock(mutex);
    return patternReply();
  });
  device.setHandler(vocab::kCmdCalibrateHandEye, [this](const Json::Value&, const std::string&) {
    std::lock_guard<std::mutex> lock(mutex);
    // Two poses are refused, three are enough. A successful calibration keeps the poses, so the
    // command can be repeated or more poses added.
    if (poseCount < kMinimumPoses) {
      return Reply::error("Not enough poses for hand-eye calibration.", 1);
    }
    Json::Value members(Json::objectValue);
    members[vocab::kPropertyValue] = result;
    return Reply::ok(members);
  });
}

}  // namespace orbisk_emulator
