#pragma once

// The hand-eye calibration side of an emulated camera, for both interfaces: it registers on a
// DeviceEmulator the commands that set the mounting mode and the board (refusing the values a
// device does not know, and starting the poses anew), add a robot pose and return the image of
// the detected pattern (or, as the older interface asks, only add it), return that image without
// adding a pose, and compute the extrinsics. The mounting modes it knows are 0 (eye in hand) and
// 1 (eye to hand); every board model but 10. Each refusal carries err_code 1 and changes nothing.
//
//   orbisk_emulator::DeviceEmulator device("127.0.4.200");
//   orbisk_emulator::CameraDevice camera(device);
//   orbisk_emulator::HandEyeDevice handEye(device);
//
// A pattern-image reply is the big-endian 32-bit length of the JSON text, the JSON text and one
// image block (24-byte big-endian header, then rows x cols BGR pixels).
//
// Thread safety: every member may be called from any thread while the device serves; handlers
// run on the emulator's thread and take this object's lock. The HandEyeDevice must outlive the
// emulator's serving (stop the emulator, or destroy it, first).

#include <json/value.h>

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "emulator/DeviceEmulator.h"
#include "emulator/RecentRecords.h"

namespace orbisk_emulator {

class HandEyeDevice {
 public:
  // Poses needed before CalibrateHandEye gives a result.
  static constexpr size_t kMinimumPoses = 3;
  // The pose texts held for poses(): the newest, at most this many and this many bytes.
  static constexpr size_t kHeldPoses = 100;
  static constexpr size_t kHeldPoseBytes = size_t{1} << 20;

  explicit HandEyeDevice(DeviceEmulator& device, int patternWidth = 8, int patternHeight = 6);
  HandEyeDevice(const HandEyeDevice&) = delete;
  HandEyeDevice& operator=(const HandEyeDevice&) = delete;

  // The pixels of the pattern image after `poses` poses (BGR, row-major).
  static std::string patternPixels(int width, int height, size_t poses);
  // A pattern-image reply with the given JSON and a BGR block; jsonLength overrides the length
  // field and dataSize the block's data size (to build malformed replies).
  static std::string patternImageReply(const Json::Value& json, int32_t rows, int32_t cols,
                                       const std::string& pixels,
                                       std::optional<int32_t> jsonLength = std::nullopt,
                                       std::optional<int32_t> dataSize = std::nullopt);

  int mountingMode() const;
  int boardModel() const;
  // The pose texts received since the mounting mode or the board was last set, in order: the
  // newest of them within the bound above.
  std::vector<std::string> poses() const;
  // The text CalibrateHandEye answers with once it has enough poses.
  void setExtrinsicsText(const std::string& text);

 private:
  void install(DeviceEmulator& device);
  // The following expect the lock to be held.
  Reply patternReply();
  void addPose(std::string text);
  void forgetPoses();

  const int width;
  const int height;
  mutable std::mutex mutex;
  int mounting = -1;
  int board = -1;
  size_t poseCount = 0;  // poses received: what the pattern image and the calibration count
  RecentRecords<std::string> received{kHeldPoses, kHeldPoseBytes};
  std::string result = "10.000000,20.000000,30.000000,1.000000,0.000000,0.000000,0.000000";
};

}  // namespace orbisk_emulator
