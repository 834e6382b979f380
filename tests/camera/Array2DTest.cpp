/*
 * Pins how Array2D treats its storage: what fresh elements hold, when a resize keeps or replaces
 * them, how copies share them, and which accesses and sizes are refused. Sizes are passed as
 * (width, height) but at() takes (row, col), so the last element of a 3 x 2 array is at(1, 2),
 * linear index 5. Each test builds its own arrays and depends on no other.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <memory>
#include <stdexcept>

#include "orbisk/Array2D.h"
#include "orbisk/PointTypes.h"

namespace vantrel {
namespace orbisk {
namespace {

// Passes only for std::out_of_range with exactly this text. Another exception type is not caught
// here and fails the calling test, without the label in `what`.
template <typename Call>
void expectInvalidSubscript(Call call, const char* what) {
  try {
    call();
    ADD_FAILURE() << what << ": no exception";
  } catch (const std::out_of_range& error) {
    EXPECT_STREQ("invalid subscript", error.what()) << what;
  }
}

TEST(Array2D, FreshElementsHaveTheirTypesDefaults) {
  Array2D<PointXYZBGRWithNormals> coloured(3, 2);
  ASSERT_FALSE(coloured.isEmpty());
  for (uint64_t i = 0; i < coloured.size(); ++i) {
    const auto& p = coloured[i];
    EXPECT_EQ(0.0f, p.x);
    EXPECT_EQ(0.0f, p.nz);
    EXPECT_EQ(0.0f, p.curvature);
    EXPECT_EQ(0, p.b + p.g + p.r);
    EXPECT_EQ(255, p.alpha) << "index " << i;
  }
  Array2D<PointXYZBGR> plain;
  plain.resize(2, 2);
  EXPECT_EQ(255, plain.at(1, 1).alpha);
}

TEST(Array2D, ResizeKeepsSameSizeAndEmptiesOnZero) {
  Array2D<PointZ> depth(4, 3);
  depth.at(2, 3).z = 7;
  // The address tells a resize that keeps the storage from one that reallocates and copies the
  // values.
  const PointZ* elements = depth.data();
  depth.resize(4, 3);
  EXPECT_EQ(elements, depth.data());
  EXPECT_EQ(7.0f, depth.at(2, 3).z);

  depth.resize(3, 4);  // same count, new shape: fresh defaults
  // Row 3, col 2 at width 3 is linear index 3 * 3 + 2 = 11, the same slot as (2, 3) at width 4, so
  // a leftover 7 would show here.
  EXPECT_EQ(0.0f, depth.at(3, 2).z);

  depth.resize(0, 5);
  EXPECT_TRUE(depth.isEmpty());
  EXPECT_EQ(0u, depth.width());
  EXPECT_EQ(0u, depth.height());
}

TEST(Array2D, CopiesShareElementsUntilResized) {
  Array2D<Gray> source(2, 2);
  Array2D<Gray> copy = source;
  source.at(0, 1).gray = 9;
  EXPECT_EQ(9, copy.at(0, 1).gray);

  // The resize gives `source` new storage, while the copy keeps its old shape and elements.
  source.resize(3, 3);
  source.at(0, 1).gray = 1;
  EXPECT_EQ(2u, copy.width());
  EXPECT_EQ(9, copy.at(0, 1).gray);

  copy.release();
  EXPECT_TRUE(copy.isEmpty());
  EXPECT_EQ(1, source.at(0, 1).gray);
}

TEST(Array2D, CheckedAccessThrowsOutsideTheArray) {
  Array2D<PointXYZ> cloud(3, 2);
  const Array2D<PointXYZ>& constCloud = cloud;
  expectInvalidSubscript([&] { cloud.at(2, 0); }, "row == height");
  expectInvalidSubscript([&] { cloud.at(0, 3); }, "col == width");
  expectInvalidSubscript([&] { constCloud.at(5, 5); }, "const at");
  expectInvalidSubscript([&] { cloud[6]; }, "index == width * height");
  expectInvalidSubscript([&] { constCloud[100]; }, "const index");
  Array2D<PointXYZ> empty;
  expectInvalidSubscript([&] { empty.at(0, 0); }, "empty at");
  expectInvalidSubscript([&] { empty[0]; }, "empty index");
  EXPECT_NO_THROW(cloud.at(1, 2));
  EXPECT_NO_THROW(cloud[5]);
}

TEST(Array2D, AdoptsConstructedElements) {
  std::shared_ptr<PointZ[]> elements(new PointZ[6]);
  elements[5].z = 4;
  Array2D<PointZ> adopted(3, 2, elements);
  EXPECT_EQ(3u, adopted.width());
  EXPECT_EQ(4.0f, adopted.at(1, 2).z);
  EXPECT_EQ(elements.get(), adopted.data());

  struct Case {
    const char* name;
    uint64_t width, height;
    bool withElements;
  };
  const Case emptyCases[] = {
      {"no elements", 3, 2, false}, {"zero width", 0, 2, true}, {"zero height", 3, 0, true}};
  for (const Case& c : emptyCases) {
    Array2D<PointZ> array(c.width, c.height, c.withElements ? elements : nullptr);
    EXPECT_TRUE(array.isEmpty()) << c.name;
    EXPECT_EQ(0u, array.width()) << c.name;
    EXPECT_EQ(0u, array.height()) << c.name;
  }
}

TEST(Array2D, ResizeRefusesSizesThatOverflow) {
  Array2D<PointXYZ> cloud(2, 2);
  cloud.at(1, 1).z = 3;
  const uint64_t huge = std::numeric_limits<uint64_t>::max() / 2 + 1;
  EXPECT_THROW(cloud.resize(huge, 2), std::length_error);  // wraps to 0 elements
  // 2^32 * 2^32 is 2^64, which also wraps to 0, here with neither factor near the limit.
  EXPECT_THROW(cloud.resize(uint64_t{1} << 32, uint64_t{1} << 32), std::length_error);
  // The refusal must come before anything is changed: shape and elements survive.
  EXPECT_EQ(2u, cloud.width());
  EXPECT_EQ(3.0f, cloud.at(1, 1).z);
}

}  // namespace
}  // namespace orbisk
}  // namespace vantrel
