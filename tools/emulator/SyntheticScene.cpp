/*
 * Renders the scene by casting one ray per pixel: the nearer hit with the sphere wins, and a ray
 * that misses it takes the plane. That one hit gives the depth, colour, grey, XYZ and normal
 * values of the pixel, so all the images line up. sceneCameraOfSize supplies the pinhole numbers
 * used for the rays, and sceneIntrinsics reports the same numbers, so a client can turn depth back
 * into the rendered points.
 */
#include "emulator/SyntheticScene.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "link/ProtocolVocabulary.h"

namespace orbisk_emulator {
namespace {

namespace vocab = vantrel::orbisk::vocab;

Json::Value lensDocument(const SceneCamera& camera) {
  Json::Value lens(Json::objectValue);
  for (double v : {camera.fx, camera.fy, camera.cx, camera.cy}) lens[vocab::kIntrinsic].append(v);
  for (int i = 0; i < 5; ++i) lens[vocab::kDistCoefficients].append(0.0);
  return lens;
}

constexpr double kPlaneDistance = 1000.0;  // mm at the optical axis
constexpr double kPlaneTilt = 0.1;         // z grows by this per mm of y
constexpr double kSphereX = 0.0;
constexpr double kSphereY = 0.0;
constexpr double kSphereZ = 850.0;
constexpr double kSphereRadius = 120.0;
constexpr double kCheckerMm = 50.0;
constexpr int kBorder = 2;

// Zero is stored as 32768 so that negative values fit: 730 mm at scale 20 gives 14600 + 32768 =
// 47368. Values beyond the 16-bit range stick at its ends instead of wrapping.
uint16_t rawOf(double value, double scale) {
  const double raw = std::round(value * scale) + 32768.0;
  return static_cast<uint16_t>(std::clamp(raw, 0.0, 65535.0));
}

void putRaw(std::string& out, size_t offset, uint16_t raw) {
  out[offset] = static_cast<char>(raw & 0xFF);
  out[offset + 1] = static_cast<char>(raw >> 8);
}

}  // namespace

SceneCamera sceneCameraOfSize(int width, int height) {
  SceneCamera camera;
  camera.width = width;
  camera.height = height;
  camera.fx = camera.fy = 1.2 * width;
  camera.cx = (width - 1) / 2.0;
  camera.cy = (height - 1) / 2.0;
  return camera;
}

SceneImages renderScene(const SceneCamera& camera, bool withPointMaps) {
  const auto pixels = static_cast<size_t>(camera.width) * static_cast<size_t>(camera.height);
  SceneImages images;
  images.depth.assign(pixels * 2, '\0');
  images.colour.assign(pixels * 3, '\0');
  images.grey.assign(pixels, '\0');
  if (withPointMaps) {
    images.xyz.assign(pixels * 6, '\0');
    images.normals.assign(pixels * 6, '\0');
  }
  const double planeNormalLength = std::sqrt(1 + kPlaneTilt * kPlaneTilt);

#pragma omp parallel for schedule(static)
  // Rows can run in parallel because the buffers have their full size beforehand and each pixel
  // writes only its own bytes.
  for (int row = 0; row < camera.height; ++row) {
    for (int col = 0; col < camera.width; ++col) {
      const size_t i = static_cast<size_t>(row) * camera.width + col;
      const bool border = row < kBorder || col < kBorder || row >= camera.height - kBorder ||
                          col >= camera.width - kBorder;
      // The ray through the pixel, with z = 1.
      const double u = (col - camera.cx) / camera.fx;
      const double v = (row - camera.cy) / camera.fy;
      const double dd = u * u + v * v + 1;
      const double dc = u * kSphereX + v * kSphereY + kSphereZ;
      const double cc = kSphereX * kSphereX + kSphereY * kSphereY + kSphereZ * kSphereZ;
      // Putting the point z * (u, v, 1) into the sphere's equation gives dd * z^2 - 2 * dc * z +
      // cc - r^2 = 0. On the axis dd is 1 and dc 850, so disc is 14400 and the smaller root, the
      // front side, is 850 - 120 = 730 mm.
      const double disc = dc * dc - dd * (cc - kSphereRadius * kSphereRadius);

      double z, nx, ny, nz;
      uint8_t b, g, r;
      if (disc >= 0) {
        z = (dc - std::sqrt(disc)) / dd;
        nx = (u * z - kSphereX) / kSphereRadius;
        ny = (v * z - kSphereY) / kSphereRadius;
        nz = (z - kSphereZ) / kSphereRadius;
        const double light = std::clamp(-nz * 0.8 + 0.2, 0.0, 1.0);
        b = static_cast<uint8_t>(40 * light);
        g = static_cast<uint8_t>(60 * light);
        r = static_cast<uint8_t>(220 * light);
      } else {
        // Solves z = 1000 + 0.1 * y with y = v * z. The normal below has a negative z, so it
        // points towards the camera.
        z = kPlaneDistance / (1 - kPlaneTilt * v);
        nx = 0;
        ny = kPlaneTilt / planeNormalLength;
        nz = -1 / planeNormalLength;
        // std::floor keeps the cells equally wide across zero; truncation would merge the cells on
        // both sides of it into one of double width.
        const auto cellX = static_cast<int64_t>(std::floor(u * z / kCheckerMm));
        const auto cellY = static_cast<int64_t>(std::floor(v * z / kCheckerMm));
        const bool light = ((cellX + cellY) & 1) == 0;
        b = light ? 200 : 120;
        g = light ? 200 : 60;
        r = light ? 200 : 30;
      }
      putRaw(images.depth, 2 * i, border ? 0x8000 : rawOf(z, kSceneDepthScale));
      images.colour[3 * i] = static_cast<char>(b);
      images.colour[3 * i + 1] = static_cast<char>(g);
      images.colour[3 * i + 2] = static_cast<char>(r);
      images.grey[i] = static_cast<char>(static_cast<uint8_t>(g * 0.587 + r * 0.299 + b * 0.114));
      if (withPointMaps) {
        putRaw(images.xyz, 6 * i, rawOf(u * z, kSceneDepthScale));
        putRaw(images.xyz, 6 * i + 2, rawOf(v * z, kSceneDepthScale));
        // On the border only Z becomes 0x8000; X and Y keep their computed values, as do colour
        // and normals.
        putRaw(images.xyz, 6 * i + 4, border ? 0x8000 : rawOf(z, kSceneDepthScale));
        putRaw(images.normals, 6 * i, rawOf(nx, kSceneNormalScale));
        putRaw(images.normals, 6 * i + 2, rawOf(ny, kSceneNormalScale));
        putRaw(images.normals, 6 * i + 4, rawOf(nz, kSceneNormalScale));
      }
    }
  }
  return images;
}

Json::Value sceneIntrinsics(const SceneCamera& camera) {
  Json::Value groups(Json::objectValue);
  // Both cameras get the same lens because colour and depth come from the same rays.
  groups[vocab::kIntrinsic3dCamera] = lensDocument(camera);
  groups[vocab::kIntrinsic2dCamera] = lensDocument(camera);
  for (double v : {0.0, 0.0, 0.0, 1.0, 0.0, 0.0, 0.0}) {
    groups[vocab::kIntrinsicCam3dInCam2d].append(v);
  }
  return groups;
}

}  // namespace orbisk_emulator
