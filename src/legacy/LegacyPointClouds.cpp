/*
 * Turns depth pixels into 3D points by the pinhole model and colours them from a second camera.
 * The two decoders take a raw depth block: canBackProject refuses unusable input before the output
 * is resized, then BackProjection computes each point. The texture-mask overloads start from a
 * depth frame and share cloudFromTextureMaskImpl, which writes only the points the mask marks.
 * Where both cameras coincide, mask and colour are read at the depth pixel's own place; otherwise
 * the point is moved by the extrinsics and projected into the texture image.
 */
#include "legacy/LegacyPointClouds.h"

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <string>

#include "camera/BilinearSampling.h"
#include "camera/LensComparison.h"
#include "camera/OrthogonalResampling.h"
#include "legacy/LegacyImageDecoding.h"
#include "legacy/ParallelLoops.h"
#include "orbisk/CameraIntrinsics.h"

namespace vantrel {
namespace api {
namespace {

// The tolerance is absolute, about 2.2e-16, so a value such as 1e-10 still counts as non-zero.
bool isZero(double value) { return std::fabs(value) <= DBL_EPSILON; }

bool isIdentityExtrinsic(const DeviceIntri& intri) {
  orbisk::Transformation pose;
  for (int row = 0; row < 3; ++row) {
    for (int col = 0; col < 3; ++col) pose.rotation[row][col] = intri.rotation[row][col];
    pose.translation[row] = intri.translation[row];
  }
  return orbisk::isIdentityExtrinsic(pose);
}

// fx, fy and cols are divisors in BackProjection::pointAt, so none may be zero. Zero rows are
// accepted and give an empty frame.
bool canBackProject(const ImageBlockHeader& header, const CameraIntri& depthCamera) {
  return !isZero(depthCamera.fx) && !isZero(depthCamera.fy) && isUsableDepthScale(header.scale) &&
         header.cols > 0 && header.rows >= 0;
}

// The point of pixel i of the block: its depth is stored first, as a float, and x and y are
// computed in double from that float.
struct BackProjection {
  // References and a view, not copies: header, data and lens must outlive the projection, which
  // the decoders use only within their own call.
  const ImageBlockHeader& header;
  std::string_view data;
  const CameraIntri& lens;
  int64_t filled;

  void pointAt(int64_t i, float& x, float& y, float& z) const {
    if (i >= filled) {
      x = y = z = 0.0f;
      return;
    }
    z = legacyDepthOfRaw(rawDepthAt(data, static_cast<size_t>(i)), header.scale);
    // Pixels are stored row by row: with 640 columns, pixel 1283 is column 3 of row 2.
    const int64_t col = i % header.cols;
    const int64_t row = i / header.cols;
    x = static_cast<float>((static_cast<double>(col) - lens.cx) * z / lens.fx);
    y = static_cast<float>((static_cast<double>(row) - lens.cy) * z / lens.fy);
  }
};

// The mask tests use this brightness only to tell black from non-black: the darkest non-black
// pixel, blue 1 alone, gives 0.114, well above FLT_EPSILON.
float greyOf(const ElementColor& colour) {
  return static_cast<float>(0.299 * colour.r + 0.587 * colour.g + 0.114 * colour.b);
}

// The cloud's point type picks the overload, so one template fills both kinds. This one ignores
// the colour pointer, which may be null.
void writePoint(Frame<ElementPointXYZ>& cloud, uint32_t row, uint32_t col, float x, float y,
                float z, const ElementColor*) {
  cloud.data()[static_cast<size_t>(row) * cloud.width() + col] = ElementPointXYZ{x, y, z};
}

// The colour is dereferenced unchecked; cloudFromTextureMaskImpl passes a non-null pointer
// whenever the cloud is coloured.
void writePoint(Frame<ElementPointXYZBGR>& cloud, uint32_t row, uint32_t col, float x, float y,
                float z, const ElementColor* colour) {
  cloud.data()[static_cast<size_t>(row) * cloud.width() + col] =
      ElementPointXYZBGR{x, y, z, colour->b, colour->g, colour->r};
}

std::string sizeText(uint32_t width, uint32_t height) {
  return std::to_string(width) + " x " + std::to_string(height);
}

// A null colour goes with a plain cloud and skips the coverage check and the colour sampling.
// Every refusal comes before the resize, so an error leaves the cloud as it was.
template <typename Point>
ErrorStatus cloudFromTextureMaskImpl(const Frame<ElementDepth>& depth,
                                     const Frame<ElementColor>& mask,
                                     const Frame<ElementColor>* colour, const DeviceIntri& intri,
                                     Frame<Point>& cloud) {
  if (depth.data() == nullptr || mask.data() == nullptr) {
    return ErrorStatus(ErrorStatus::STATUS_EMPTY_DATA,
                       "The input depth map or the texture mask is empty.");
  }
  const CameraIntri& lens = intri.depthCamera;
  const CameraIntri& texture = intri.textureCamera;
  // The negated form also refuses NaN, for which every comparison is false. Negative focal lengths
  // fail here, although canBackProject accepts them.
  if (!(texture.fx > 0 && texture.fy > 0 && lens.fx > 0 && lens.fy > 0)) {
    return ErrorStatus(ErrorStatus::STATUS_INVALID_INTRINSICS,
                       "The intrinsics parameters is invalid.");
  }
  const bool same = isSameCamera(intri, mask, depth);
  // With one camera for both lenses the colour is read at each depth pixel's own place, so it
  // must cover the depth map; checked before the cloud is touched.
  if (same && colour != nullptr &&
      (colour->width() < depth.width() || colour->height() < depth.height())) {
    return ErrorStatus(ErrorStatus::STATUS_EMPTY_DATA,
                       "The colour image (" + sizeText(colour->width(), colour->height()) +
                           ") is smaller than the depth map (" +
                           sizeText(depth.width(), depth.height()) + ").");
  }
  cloud.resize(depth.width(), depth.height());
  const double(&r)[3][3] = intri.rotation;
  const double(&t)[3] = intri.translation;
  for (uint32_t i = 0; i < depth.height(); ++i) {
    for (uint32_t j = 0; j < depth.width(); ++j) {
      const float z = depth.at(i, j).depth;
      if (isZero(z)) continue;
      // With cx 320, fx 500 and depth 1000, column 420 gives x = (420 - 320) * 1000 / 500 = 200.
      const auto x = static_cast<float>((j - lens.cx) * z / lens.fx);
      const auto y = static_cast<float>((i - lens.cy) * z / lens.fy);
      // isSameCamera has established equal sizes, so (i, j) is valid in the mask. A pixel that is
      // black here still goes on to the projected test below.
      if (same && std::fabs(greyOf(mask.at(i, j))) > FLT_EPSILON) {
        const ElementColor* pixel = colour != nullptr ? &colour->at(i, j) : nullptr;
        writePoint(cloud, i, j, x, y, z, pixel);
        continue;
      }
      // Depth of the point along the texture camera's axis; it divides the projection, so a zero
      // must be skipped first.
      const auto w = static_cast<float>(r[2][0] * x + r[2][1] * y + r[2][2] * z + t[2]);
      if (isZero(w)) continue;
      const auto px = static_cast<float>(r[0][0] * x + r[0][1] * y + r[0][2] * z + t[0]);
      const auto py = static_cast<float>(r[1][0] * x + r[1][1] * y + r[1][2] * z + t[1]);
      const auto u = static_cast<float>(px * texture.fx / w + texture.cx);
      const auto v = static_cast<float>(py * texture.fy / w + texture.cy);
      if (greyOf(sampleBilinearBgr(mask, u, v)) > FLT_EPSILON) {
        // The mask position is reused for the colour, so both images must share the texture
        // camera's pixel grid. A position outside the colour image gives a black point, which is
        // still written.
        ElementColor sampled;
        if (colour != nullptr) sampled = sampleBilinearBgr(*colour, u, v);
        writePoint(cloud, i, j, x, y, z, &sampled);
      }
    }
  }
  return ErrorStatus();
}

}  // namespace

bool decodePointXYZFrame(const ImageBlockHeader& header, std::string_view data,
                         const CameraIntri& depthCamera, Frame<ElementPointXYZ>& out) {
  if (!canBackProject(header, depthCamera)) return false;
  out.resize(static_cast<uint32_t>(header.cols), static_cast<uint32_t>(header.rows));
  const BackProjection projection{header, data, depthCamera,
                                  static_cast<int64_t>(availableDepthPixels(header, data))};
  // Multiplied in 64 bits so that a large frame cannot overflow the count. Each iteration of the
  // parallel loop writes only points[i], which is why it needs no locking.
  const int64_t pixels = static_cast<int64_t>(out.width()) * out.height();
  ElementPointXYZ* points = out.data();
#pragma omp parallel for schedule(static) if (pixels >= kParallelMinimumElements)
  for (int64_t i = 0; i < pixels; ++i) {
    ElementPointXYZ& p = points[i];
    projection.pointAt(i, p.x, p.y, p.z);
  }
  return true;
}

bool decodePointXYZBGRFrame(const Frame<ElementColor>& colour, const ImageBlockHeader& header,
                            std::string_view data, const DeviceIntri& intri,
                            Frame<ElementPointXYZBGR>& out) {
  if (!canBackProject(header, intri.depthCamera)) return false;
  out.resize(static_cast<uint32_t>(header.cols), static_cast<uint32_t>(header.rows));
  // Compares extrinsics and sizes but not the lenses, unlike isSameCamera. Equal sizes are what
  // make index i valid in the colour array.
  const bool sameIndex = isIdentityExtrinsic(intri) && colour.width() == out.width() &&
                         colour.height() == out.height() && colour.data() != nullptr;
  const BackProjection projection{header, data, intri.depthCamera,
                                  static_cast<int64_t>(availableDepthPixels(header, data))};
  const int64_t pixels = static_cast<int64_t>(out.width()) * out.height();
  const ElementColor* pixelsOfColour = colour.data();
  const CameraIntri& texture = intri.textureCamera;
  const double(&r)[3][3] = intri.rotation;
  const double(&t)[3] = intri.translation;
  ElementPointXYZBGR* points = out.data();
#pragma omp parallel for schedule(static) if (pixels >= kParallelMinimumElements)
  for (int64_t i = 0; i < pixels; ++i) {
    ElementPointXYZBGR& p = points[i];
    projection.pointAt(i, p.x, p.y, p.z);
    ElementColor c;
    if (sameIndex) {
      c = pixelsOfColour[i];
    } else {
      // A pixel without depth sits at the origin and projects from t alone: black when t[2] is
      // zero, otherwise whatever the sample at that position gives.
      const double x = p.x, y = p.y, z = p.z;
      const double w = r[2][0] * x + r[2][1] * y + r[2][2] * z + t[2];
      // A point in the texture camera's image plane does not project; it stays black.
      if (!isZero(w)) {
        const double px = r[0][0] * x + r[0][1] * y + r[0][2] * z + t[0];
        const double py = r[1][0] * x + r[1][1] * y + r[1][2] * z + t[1];
        c = sampleBilinearBgr(colour, static_cast<float>(px * texture.fx / w + texture.cx),
                              static_cast<float>(py * texture.fy / w + texture.cy));
      }
    }
    p.b = c.b;
    p.g = c.g;
    p.r = c.r;
  }
  return true;
}

ElementColor sampleBilinearBgr(const Frame<ElementColor>& image, float u, float v) {
  return orbisk::sampleBilinearColour(image, u, v);
}

bool buildOrthogonalDepthMap(const Frame<ElementPointXYZ>& cloud, const CameraIntri& depthCamera,
                             Frame<ElementDepth>& out, double& xScale, double& yScale,
                             double& xOffset, double& yOffset) {
  // Passed as a callback so that the resampler decides when the output is sized, and gets the
  // array pointer only after the resize.
  auto sizeOutput = [&]() {
    out.resize(cloud.width(), cloud.height());
    return out.data();
  };
  // Grid positions are compared with the grid's size as floats.
  return orbisk::resampleOrthogonally<float, ElementDepth, &ElementDepth::depth>(
      depthCamera, cloud.data(), cloud.width(), cloud.height(), 0.0f, sizeOutput, xScale, yScale,
      xOffset, yOffset);
}

bool isSameCamera(const DeviceIntri& intri, const Frame<ElementColor>& mask,
                  const Frame<ElementDepth>& depth) {
  return isIdentityExtrinsic(intri) && orbisk::isSameLens(intri.depthCamera, intri.textureCamera) &&
         mask.width() == depth.width() && mask.height() == depth.height();
}

ErrorStatus cloudFromTextureMask(const Frame<ElementDepth>& depth, const Frame<ElementColor>& mask,
                                 const Frame<ElementColor>& colour, const DeviceIntri& intri,
                                 Frame<ElementPointXYZBGR>& cloud) {
  return cloudFromTextureMaskImpl(depth, mask, &colour, intri, cloud);
}

ErrorStatus cloudFromTextureMask(const Frame<ElementDepth>& depth, const Frame<ElementColor>& mask,
                                 const DeviceIntri& intri, Frame<ElementPointXYZ>& cloud) {
  return cloudFromTextureMaskImpl(depth, mask, nullptr, intri, cloud);
}

}  // namespace api
}  // namespace vantrel
