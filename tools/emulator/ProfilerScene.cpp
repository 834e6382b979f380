#include "emulator/ProfilerScene.h"

#include <algorithm>
#include <cmath>

#include "emulator/ProfileBatchReplyBuilder.h"

namespace orbisk_emulator {
namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kScenePeriod = 160.0;  // mm of travel after which the scene repeats
constexpr double kBeltHeight = -10.0;   // mm
constexpr double kBeltHalfWidth = 46.0;
constexpr double kRailHeight = -30.0;  // the frame beside the belt
// The belt's edge is bevelled down to the frame over this width, mm: a profile point on the
// bevel marks the edge unambiguously.
constexpr double kBevelWidth = 0.08;
// The box: x from -30 to -5 mm, y from 15 to 65 mm, top at +8 mm.
constexpr double kBoxLeft = -30.0;
constexpr double kBoxRight = -5.0;
constexpr double kBoxFront = 15.0;
constexpr double kBoxBack = 65.0;
constexpr double kBoxTop = 8.0;
// The laser comes in at an angle: the belt behind the box's right edge lies in its shadow.
constexpr double kShadowWidth = 2.5;
// Behind the box's back edge the sensor's view of the belt is blocked: false points there.
constexpr double kBlindSpotDepth = 5.0;
constexpr int kBlindSpotBlobPoints = 8;
// The cylinder lies along the direction of travel: axis at x = 24 mm, on the belt.
constexpr double kCylinderX = 24.0;
constexpr double kCylinderRadius = 12.0;
constexpr double kCylinderFront = 80.0;
constexpr double kCylinderBack = 150.0;
// Speckle: the largest depth error of a measured point, mm.
constexpr double kSpeckle = 0.07;
// The belt's roll: amplitude in degrees and period in lines.
constexpr double kRollDegrees = 0.15;
constexpr double kRollPeriodLines = 250.0;
// The free lane of belt between the belt's left edge and the box, and the area around that
// edge, used for the suggested alignment areas (scene x, mm).
constexpr double kLaneLeft = -41.5;
constexpr double kLaneRight = -32.5;
constexpr double kEdgeAreaLeft = -50.0;
constexpr double kEdgeAreaRight = -42.0;

// A deterministic hash of two numbers, for everything that looks random in the scene.
uint32_t hashOf(uint64_t a, uint64_t b) {
  uint64_t h = a * 0x9E3779B97F4A7C15ULL ^ (b + 0x632BE59BD9B4E019ULL);
  h ^= h >> 31;
  h *= 0xBF58476D1CE4E5B9ULL;
  h ^= h >> 29;
  return static_cast<uint32_t>(h);
}

// A hash as a number in [0, 1).
double unitOf(uint32_t h) { return h / 4294967296.0; }

// Salts that keep the hashes of one line apart.
enum Salt : uint64_t {
  kSaltJoltZ = 1ULL << 40,
  kSaltJoltZSize,
  kSaltJoltX,
  kSaltJoltXSize,
  kSaltBlindSpot,
  kSaltSpeckle,
  kSaltTexture,
};

// How the belt sits under the laser at one line.
struct BeltMotion {
  double dz = 0;     // mm, up
  int shift = 0;     // whole points to the right
  double slope = 0;  // mm of height per mm of x (the roll)
};

BeltMotion motionOf(uint64_t line) {
  BeltMotion motion;
  if (hashOf(line, kSaltJoltZ) % 5 == 0) {
    const uint32_t size = hashOf(line, kSaltJoltZSize);
    motion.dz = (size & 1 ? 1.0 : -1.0) * (0.15 + 0.35 * unitOf(size));
  }
  if (hashOf(line, kSaltJoltX) % 6 == 0) {
    const uint32_t size = hashOf(line, kSaltJoltXSize);
    motion.shift = (size & 1 ? 1 : -1) * static_cast<int>(1 + (size >> 1) % 4);
  }
  const double roll = kRollDegrees * kPi / 180.0 *
                      std::sin(2.0 * kPi * static_cast<double>(line) / kRollPeriodLines);
  motion.slope = std::tan(roll);
  return motion;
}

// The column of scene x at a line without sideways jolt.
double columnOf(const ProfilerSceneSettings& settings, double x) {
  return x / settings.xResolution + (settings.width - 1) / 2.0;
}

// [first, last] columns of an x range as an area of `lines` rows; nothing when it does not fit.
std::vector<vantrel::orbisk::ROI> areaOf(const ProfilerSceneSettings& settings, double left,
                                         double right, int lines) {
  if (settings.xResolution <= 0 || lines <= 0) return {};
  const double first = std::ceil(columnOf(settings, left));
  const double last = std::floor(columnOf(settings, right));
  if (first < 0 || last >= settings.width || last < first) return {};
  vantrel::orbisk::ROI area;
  area.x = static_cast<uint32_t>(first);
  area.y = 0;
  area.width = static_cast<uint64_t>(last - first + 1);
  area.height = static_cast<uint64_t>(lines);
  return {area};
}

}  // namespace

double depthUnitsPerMillimetre(int depthFormat) {
  switch (depthFormat) {
    case 16:
    case 20:
      return 512.0;
    case 17:
    case 19:
      return 2048.0;
    case 18:
    case 21:
    case 24:
      return 128.0;
    case 25:
      return 8192.0;
    default:
      return 1.0;
  }
}

void renderProfileLine(const ProfilerSceneSettings& settings, uint64_t line, int16_t* depth,
                       uint8_t* intensity) {
  const double units = depthUnitsPerMillimetre(settings.depthFormat);
  const double y = std::fmod(static_cast<double>(line) * settings.yStep, kScenePeriod);
  const bool onBox = y >= kBoxFront && y <= kBoxBack;
  const bool behindBox = y > kBoxBack && y <= kBoxBack + kBlindSpotDepth;
  const bool onCylinder = y >= kCylinderFront && y <= kCylinderBack;
  const BeltMotion motion = motionOf(line);
  for (int i = 0; i < settings.width; ++i) {
    const double xSensor = (i - (settings.width - 1) / 2.0) * settings.xResolution;
    // The point of the scene under this point of the sensor.
    const int column = i - motion.shift;
    const double x = xSensor - motion.shift * settings.xResolution;
    double z = kBeltHeight;
    // The belt has a fine woven texture; the frame is dark.
    double brightness =
        60.0 + static_cast<double>(
                   hashOf(line / 4, static_cast<uint64_t>(column / 4) + kSaltTexture) % 24);
    bool measured = true;
    if (std::abs(x) >= kBeltHalfWidth + kBevelWidth) {
      z = kRailHeight;
      brightness = 35.0;
    } else if (std::abs(x) > kBeltHalfWidth) {
      z = kBeltHeight + (kRailHeight - kBeltHeight) * (std::abs(x) - kBeltHalfWidth) / kBevelWidth;
    } else if (onBox && x >= kBoxLeft && x <= kBoxRight) {
      z = kBoxTop;
      brightness = 170.0;
    } else if (onBox && x > kBoxRight && x <= kBoxRight + kShadowWidth) {
      measured = false;
    } else if (behindBox && x >= kBoxLeft && x <= kBoxRight) {
      // Two blobs in five are false points between the belt and the box's top.
      const auto blob =
          static_cast<uint64_t>((x - kBoxLeft) / (kBlindSpotBlobPoints * settings.xResolution));
      const uint32_t h = hashOf(line, blob + kSaltBlindSpot);
      if (h % 5 < 2) {
        z = kBeltHeight +
            (kBoxTop - kBeltHeight) * (0.25 + 0.6 * unitOf(hashOf(h, kSaltBlindSpot)));
        brightness = 110.0;
      }
    } else if (onCylinder && std::abs(x - kCylinderX) < kCylinderRadius) {
      const double dx = x - kCylinderX;
      const double h = std::sqrt(kCylinderRadius * kCylinderRadius - dx * dx);
      z = kBeltHeight + h;
      // Brightest where the surface faces the sensor.
      brightness = 40.0 + 180.0 * (h / kCylinderRadius);
    }
    // About one point in 500 returns no laser light.
    if (hashOf(line, static_cast<uint64_t>(i)) % 500 == 0) measured = false;
    if (measured) {
      const double speckle =
          kSpeckle * (2.0 * unitOf(hashOf(line, static_cast<uint64_t>(i) + kSaltSpeckle)) - 1.0);
      const double measuredZ = z + motion.dz + xSensor * motion.slope + speckle;
      const double raw = std::clamp(std::round(measuredZ * units), -32767.0, 32767.0);
      depth[i] = static_cast<int16_t>(raw);
      intensity[i] = static_cast<uint8_t>(std::clamp(brightness, 0.0, 255.0));
    } else {
      depth[i] = kNoDepth;
      intensity[i] = 0;
    }
  }
}

SceneAlignmentAreas sceneAlignmentAreas(const ProfilerSceneSettings& settings, int lines) {
  SceneAlignmentAreas areas;
  areas.zAxis = areaOf(settings, kLaneLeft, kLaneRight, lines);
  areas.xAxis = areaOf(settings, kEdgeAreaLeft, kEdgeAreaRight, lines);
  return areas;
}

}  // namespace orbisk_emulator
