#include "emulator/ProfilerScene.h"

#include <algorithm>
#include <cmath>

#include "emulator/ProfileBatchReplyBuilder.h"

namespace orbisk_emulator {
namespace {

constexpr double kScenePeriod = 160.0;  // mm of travel after which the scene repeats
constexpr double kBeltHeight = -10.0;   // mm
// The box: x from -35 to -5 mm, y from 15 to 65 mm, top at +8 mm.
constexpr double kBoxLeft = -35.0;
constexpr double kBoxRight = -5.0;
constexpr double kBoxFront = 15.0;
constexpr double kBoxBack = 65.0;
constexpr double kBoxTop = 8.0;
// The laser comes in at an angle: the belt behind the box's right edge lies in its shadow.
constexpr double kShadowWidth = 2.5;
// The cylinder lies along the direction of travel: axis at x = 25 mm, on the belt.
constexpr double kCylinderX = 25.0;
constexpr double kCylinderRadius = 15.0;
constexpr double kCylinderFront = 80.0;
constexpr double kCylinderBack = 150.0;

// A deterministic hash of a point, for the scattered points without a measurement and the belt's
// texture.
uint32_t hashOf(uint64_t line, int point) {
  uint64_t h =
      line * 0x9E3779B97F4A7C15ULL ^ (static_cast<uint64_t>(point) + 0x632BE59BD9B4E019ULL);
  h ^= h >> 31;
  h *= 0xBF58476D1CE4E5B9ULL;
  h ^= h >> 29;
  return static_cast<uint32_t>(h);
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
  const bool onCylinder = y >= kCylinderFront && y <= kCylinderBack;
  for (int i = 0; i < settings.width; ++i) {
    const double x = (i - (settings.width - 1) / 2.0) * settings.xResolution;
    double z = kBeltHeight;
    // The belt has a fine woven texture.
    double brightness = 60.0 + static_cast<double>(hashOf(line / 4, i / 4) % 24);
    bool measured = true;
    if (onBox && x >= kBoxLeft && x <= kBoxRight) {
      z = kBoxTop;
      brightness = 170.0;
    } else if (onBox && x > kBoxRight && x <= kBoxRight + kShadowWidth) {
      measured = false;
    } else if (onCylinder && std::abs(x - kCylinderX) < kCylinderRadius) {
      const double dx = x - kCylinderX;
      const double h = std::sqrt(kCylinderRadius * kCylinderRadius - dx * dx);
      z = kBeltHeight + h;
      // Brightest where the surface faces the sensor.
      brightness = 40.0 + 180.0 * (h / kCylinderRadius);
    }
    // About one point in 500 returns no laser light.
    if (hashOf(line, i) % 500 == 0) measured = false;
    if (measured) {
      const double raw = std::clamp(std::round(z * units), -32767.0, 32767.0);
      depth[i] = static_cast<int16_t>(raw);
      intensity[i] = static_cast<uint8_t>(std::clamp(brightness, 0.0, 255.0));
    } else {
      depth[i] = kNoDepth;
      intensity[i] = 0;
    }
  }
}

}  // namespace orbisk_emulator
