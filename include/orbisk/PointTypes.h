#pragma once

// Element types of images, depth maps and point clouds. A point is invalid when its z is NaN.
// curvature is never computed and stays 0; alpha is 255 unless the application changes it.
//
// Thread safety: plain values.

#include <cstdint>

namespace vantrel {
namespace orbisk {

struct Gray {
  uint8_t gray = 0;
};

struct ColorBGR {
  uint8_t b = 0;
  uint8_t g = 0;
  uint8_t r = 0;
};

struct PointZ {
  float z = 0;
};

struct PointXYZ {
  float x = 0;
  float y = 0;
  float z = 0;
};

struct PointXYZBGR {
  float x = 0;
  float y = 0;
  float z = 0;
  uint8_t b = 0;
  uint8_t g = 0;
  uint8_t r = 0;
  uint8_t alpha = 255;
};

struct PointXYZWithNormals {
  float x = 0;
  float y = 0;
  float z = 0;
  float nx = 0;
  float ny = 0;
  float nz = 0;
  float curvature = 0;
};

struct PointXYZBGRWithNormals {
  float x = 0;
  float y = 0;
  float z = 0;
  uint8_t b = 0;
  uint8_t g = 0;
  uint8_t r = 0;
  uint8_t alpha = 255;
  float nx = 0;
  float ny = 0;
  float nz = 0;
  float curvature = 0;
};

}  // namespace orbisk
}  // namespace vantrel
