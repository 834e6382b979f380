/*
 * Turns the bytes of image blocks into typed pixel arrays. Each decoder first refuses a block
 * whose rows and columns need more bytes than it carries, then sizes its output without
 * initialising it, then fills it in a parallel loop. That order matters, because the loops index
 * the data without checks of their own. Eight-bit images are copied as bytes, while 16-bit maps
 * pass through one converter that holds scale and unit. The check functions apply the same
 * geometry test to blocks ahead of decoding and return its status.
 */
#include "camera/ImageDecoders.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <new>

#include "camera/UninitializedArray.h"

namespace vantrel {
namespace orbisk {
namespace {

// Has to be tested on the raw value: the formula would turn it into an ordinary 0, as 32768 -
// 32768 = 0.
constexpr uint16_t kInvalidRaw = 0x8000;
constexpr double kRawOffset = 32768.0;

// Puts the low byte first whatever the host's byte order, and needs no alignment: bytes 0x10 0x80
// give 0x8010 = 32784, which stands for 16 / scale.
uint16_t readRaw16(const uint8_t* bytes) {
  return static_cast<uint16_t>(bytes[0] | (bytes[1] << 8));
}

// The header's pixels fit in the block's data, so that arrays are never sized from a header the
// data does not back.
bool fitsItsData(const ImageBlock& block, int bytesPerPixel) {
  return checkBlockGeometry(block, bytesPerPixel).code == ErrorStatus::STATUS_SUCCESS;
}

// The raw formula yields millimetres, so metres need the factor: 1500 becomes 1.5.
float unitFactor(CoordinateUnit unit) { return unit == CoordinateUnit::Meter ? 0.001f : 1.0f; }

// Raw 16-bit values as floats, (r - 32768) / scale x factor. A map with more values than there
// are raw values looks each one up in a table of all 65536 results, computed once per map by the
// same expression, which spares it a double division per value.
class RawValues {
 public:
  RawValues(double scale, float factor, int64_t values) : scale_(scale), factor_(factor) {
    // 2^18 = 262144 values, four times the table's size. Below that table_ stays null and
    // operator() computes each value directly.
    constexpr int64_t kTableFrom = int64_t{1} << 18;
    if (values < kTableFrom) return;
    // Filled completely in the constructor and only read afterwards, so the threads of a pixel
    // loop can share it.
    table_.reset(new float[65536]);
    for (uint32_t r = 0; r < 65536; ++r) table_[r] = compute(static_cast<uint16_t>(r));
  }
  float operator()(uint16_t r) const { return table_ ? table_[r] : compute(r); }

 private:
  float compute(uint16_t r) const {
    // The quotient is rounded to float before the float factor is applied. Table and direct path
    // share this expression, so a map's size never changes its values. With scale 10 and factor
    // 0.001, raw 33768 gives 100 and then 0.1.
    return static_cast<float>((r - kRawOffset) / scale_) * factor_;
  }

  double scale_;
  float factor_;
  std::unique_ptr<float[]> table_;
};

// Pixels whose bytes lie completely inside the block's data.
int64_t wholePixels(const ImageBlock& block, int bytesPerPixel) {
  // Negative counts become 0, and the 64-bit product of two int32 values cannot overflow.
  const uint64_t pixels = static_cast<uint64_t>(std::max(block.rows, 0)) *
                          static_cast<uint64_t>(std::max(block.cols, 0));
  // The division drops a trailing partial pixel: 7 bytes at 2 bytes per pixel hold 3 pixels.
  return static_cast<int64_t>(std::min<uint64_t>(pixels, block.data.size() / bytesPerPixel));
}

// Packed byte pixels straight from the block's data; the copy is shared out over the threads,
// which also share the first touch of a new image's pages.
template <typename Pixel>
void copyPixels(const ImageBlock& block, Array2D<Pixel>& image) {
  resizeUninitialized(image, static_cast<uint64_t>(std::max(block.cols, 0)),
                      static_cast<uint64_t>(std::max(block.rows, 0)));
  if (image.isEmpty()) return;
  const size_t imageBytes =
      std::min(static_cast<size_t>(image.size()) * sizeof(Pixel), block.data.size());
  constexpr size_t kChunkBytes = size_t{1} << 18;
  // Rounded up so that the remainder gets a chunk of its own: 600000 bytes make 3 chunks, the last
  // one copying 600000 - 524288 = 75712 bytes.
  const auto chunks = static_cast<int64_t>((imageBytes + kChunkBytes - 1) / kChunkBytes);
  auto* target = reinterpret_cast<char*>(image.data());
  const char* source = block.data.data();
#pragma omp parallel for schedule(static)
  for (int64_t i = 0; i < chunks; ++i) {
    const size_t begin = static_cast<size_t>(i) * kChunkBytes;
    std::memcpy(target + begin, source + begin, std::min(kChunkBytes, imageBytes - begin));
  }
}

}  // namespace

int bytesPerPixelOf2DType(int32_t type) {
  if (type == kPixelTypeBgr8) return 3;
  if (type == kPixelTypeGray8) return 1;
  return 0;
}

// Stops at the first block that fails and returns its status; an empty list gives the default
// status.
ErrorStatus checkBlocksGeometry(const std::vector<ImageBlock>& blocks, int bytesPerPixel) {
  for (const ImageBlock& block : blocks) {
    const ErrorStatus status = checkBlockGeometry(block, bytesPerPixel);
    if (status.code != ErrorStatus::STATUS_SUCCESS) return status;
  }
  return ErrorStatus();
}

ErrorStatus check2DBlockGeometry(const ImageBlock& block) {
  const int bytesPerPixel = bytesPerPixelOf2DType(block.type);
  // An undecoded type passes whatever its rows and columns say, because decode2DImage returns
  // before using them.
  if (bytesPerPixel == 0) return ErrorStatus();
  return checkBlockGeometry(block, bytesPerPixel);
}

ErrorStatus check2DBlocksGeometry(const std::vector<ImageBlock>& blocks) {
  for (const ImageBlock& block : blocks) {
    const ErrorStatus status = check2DBlockGeometry(block);
    if (status.code != ErrorStatus::STATUS_SUCCESS) return status;
  }
  return ErrorStatus();
}

void decode2DImage(const ImageBlock& block, Array2D<ColorBGR>& colour, Array2D<Gray>& grey) {
  // copyPixels writes raw bytes over the pixel objects, so any padding in them would shift the
  // image.
  static_assert(sizeof(ColorBGR) == 3 && sizeof(Gray) == 1, "pixels are packed bytes");
  const int bytesPerPixel = bytesPerPixelOf2DType(block.type);
  if (bytesPerPixel == 0 || !fitsItsData(block, bytesPerPixel)) return;
  if (block.type == kPixelTypeBgr8) {
    copyPixels(block, colour);
  } else if (block.type == kPixelTypeGray8) {
    copyPixels(block, grey);
  }
}

bool decodeDepthImage(const ImageBlock& block, Array2D<PointZ>& depth, CoordinateUnit unit) {
  // The scale is the divisor of every raw value, so one within epsilon of zero is refused before
  // depth is resized.
  if (std::fabs(block.scale) <= DBL_EPSILON || !fitsItsData(block, 2)) return false;
  resizeUninitialized(depth, static_cast<uint64_t>(std::max(block.cols, 0)),
                      static_cast<uint64_t>(std::max(block.rows, 0)));
  // A block without rows or columns counts as decoded, not as a failure.
  if (depth.isEmpty()) return true;
  const auto* raw = reinterpret_cast<const uint8_t*>(block.data.data());
  PointZ* out = depth.data();
  const int64_t count = wholePixels(block, 2);
  const RawValues values(block.scale, unitFactor(unit), count);
#pragma omp parallel for schedule(static)
  for (int64_t i = 0; i < count; ++i) {
    const uint16_t r = readRaw16(raw + 2 * i);
    // Constructs each pixel in place, since the resize left the storage uninitialised. The
    // geometry check has passed, so count covers the whole map and no element stays unwritten.
    new (out + i) PointZ{r == kInvalidRaw ? std::numeric_limits<float>::quiet_NaN() : values(r)};
  }
  return true;
}

bool decodeDepthAndNormalImages(const ImageBlock& xyz, const ImageBlock& normal,
                                Array2D<PointXYZWithNormals>& cloud, CoordinateUnit unit) {
  // One index walks both blocks, but only xyz is checked against its geometry; the equal
  // dimensions and data sizes carry that check over to normal.
  if (std::fabs(xyz.scale) <= DBL_EPSILON || std::fabs(normal.scale) <= DBL_EPSILON ||
      xyz.cols != normal.cols || xyz.rows != normal.rows || xyz.dataSize != normal.dataSize ||
      xyz.data.size() != normal.data.size() ||
      xyz.data.size() != static_cast<size_t>(std::max(xyz.dataSize, 0)) || !fitsItsData(xyz, 6)) {
    return false;
  }
  resizeUninitialized(cloud, static_cast<uint64_t>(std::max(xyz.cols, 0)),
                      static_cast<uint64_t>(std::max(xyz.rows, 0)));
  if (cloud.isEmpty()) return true;
  const auto* xyzRaw = reinterpret_cast<const uint8_t*>(xyz.data.data());
  const auto* normalRaw = reinterpret_cast<const uint8_t*>(normal.data.data());
  PointXYZWithNormals* out = cloud.data();
  const int64_t count = wholePixels(xyz, 6);
  // Each pixel converts three values per map, so the lookup table already pays from 87382 pixels
  // on.
  const RawValues position(xyz.scale, unitFactor(unit), 3 * count);
  // Normals are directions without a unit, so their factor stays 1 even for a cloud in metres.
  const RawValues direction(normal.scale, 1.0f, 3 * count);
  constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
#pragma omp parallel for schedule(static)
  for (int64_t i = 0; i < count; ++i) {
    const uint8_t* p = xyzRaw + 6 * i;
    const uint8_t* n = normalRaw + 6 * i;
    // Only the raw z decides validity, and an invalid one blanks all six values. A raw x or y of
    // 0x8000 beside a valid z decodes to 0.
    if (readRaw16(p + 4) == kInvalidRaw) {
      new (out + i) PointXYZWithNormals{kNaN, kNaN, kNaN, kNaN, kNaN, kNaN};
      continue;
    }
    new (out + i) PointXYZWithNormals{position(readRaw16(p)),      position(readRaw16(p + 2)),
                                      position(readRaw16(p + 4)),  direction(readRaw16(n)),
                                      direction(readRaw16(n + 2)), direction(readRaw16(n + 4))};
  }
  return true;
}

}  // namespace orbisk
}  // namespace vantrel
