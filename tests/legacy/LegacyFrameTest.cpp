/*
 * Checks the storage rules of the older interface's image and line-batch containers. A frame's
 * copies share one array, which lives until the last of them lets go, and a resize to another
 * shape gives a frame a new, zeroed array of its own. LineBatch keeps its depth, intensity,
 * encoder and frame number arrays by the same rules, with one row per line. Element access takes
 * the row first and is checked against both dimensions.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>
#include <string>

#include "orbisk/legacy/Frame.h"
#include "orbisk/legacy/LineBatch.h"

namespace vantrel {
namespace api {
namespace {

TEST(LegacyFrameTest, ResizeToTheSameSizeKeepsTheArrayAndANewSizeZeroesAFreshOne) {
  Frame<ElementDepth> frame;
  EXPECT_EQ(frame.data(), nullptr);
  frame.resize(3, 2);
  ASSERT_NE(frame.data(), nullptr);
  EXPECT_EQ(frame.width(), 3u);
  EXPECT_EQ(frame.height(), 2u);
  frame.at(1, 2).depth = 7.5f;
  const ElementDepth* array = frame.data();

  frame.resize(3, 2);
  EXPECT_EQ(frame.data(), array);
  EXPECT_EQ(frame.at(1, 2).depth, 7.5f);

  Frame<ElementDepth> copy = frame;
  // Six elements as before, but another shape, so a fresh array is due. The pointers can be
  // compared because the copy still holds the old array and its address cannot be reused.
  frame.resize(2, 3);
  EXPECT_NE(frame.data(), array);
  for (uint32_t r = 0; r < 3; ++r) {
    for (uint32_t c = 0; c < 2; ++c) EXPECT_EQ(frame.at(r, c).depth, 0.0f);
  }
  // The copy kept the old array and its contents.
  EXPECT_EQ(copy.data(), array);
  EXPECT_EQ(copy.at(1, 2).depth, 7.5f);
}

TEST(LegacyFrameTest, CopiesShareElementsAndReleaseDropsOnlyItsOwnShare) {
  Frame<ElementColor> a;
  a.resize(2, 2);
  Frame<ElementColor> b = a;
  b.at(0, 1) = ElementColor{1, 2, 3};
  EXPECT_EQ(a.at(0, 1).g, 2);
  a.release();
  EXPECT_EQ(a.width(), 0u);
  EXPECT_EQ(a.height(), 0u);
  EXPECT_EQ(a.data(), nullptr);
  EXPECT_EQ(b.at(0, 1).r, 3);
}

TEST(LegacyFrameTest, AccessOutsideTheFrameThrowsInvalidSubscript) {
  Frame<ElementPointXYZ> frame;
  frame.resize(4, 3);
  struct Case {
    uint32_t row;
    uint32_t col;
  };
  // Column 4 of row 0 would be flat index 4 of 12, inside the array, so a check of the index alone
  // would miss it.
  for (const Case& c : {Case{3, 0}, Case{0, 4}, Case{UINT32_MAX, UINT32_MAX}}) {
    try {
      frame.at(c.row, c.col);
      ADD_FAILURE() << c.row << "," << c.col << " did not throw";
    } catch (const std::out_of_range& error) {
      EXPECT_STREQ(error.what(), "invalid subscript");
    }
  }
  Frame<ElementPointXYZ> empty;
  EXPECT_THROW(empty.at(0, 0), std::out_of_range);
  EXPECT_NO_THROW(frame.at(2, 3));
}

TEST(LegacyFrameTest, ElementRecordsHaveTheWireOrderOfTheirFields) {
  const ElementColor colour{1, 2, 3};
  EXPECT_EQ(sizeof(colour), 3u);
  EXPECT_EQ(reinterpret_cast<const uint8_t*>(&colour)[0], 1);  // blue first
  const ElementPointXYZBGR point{1, 2, 3, 4, 5, 6};
  EXPECT_EQ(point.z, 3.0f);
  EXPECT_EQ(point.b, 4);
  EXPECT_EQ(point.r, 6);
}

TEST(LegacyLineBatchTest, ArraysGrowZeroedAndKeepTheirStorageWhileTheShapeStays) {
  LineBatch batch;
  batch.resize(4, 3);
  EXPECT_EQ(batch.width(), 4);
  EXPECT_EQ(batch.lineCount(), 3);
  EXPECT_EQ(batch.depth().width(), 4u);
  EXPECT_EQ(batch.intensity().height(), 3u);
  EXPECT_EQ(batch.encoder().width(), 1u);
  EXPECT_EQ(batch.frameId().height(), 3u);
  for (uint32_t n = 0; n < 3; ++n) {
    EXPECT_EQ(batch.encoder().at(n, 0), 0u);
    EXPECT_EQ(batch.frameId().at(n, 0), 0);
    for (uint32_t j = 0; j < 4; ++j) {
      EXPECT_EQ(batch.depth().at(n, j), 0.0f);
      EXPECT_EQ(batch.intensity().at(n, j), 0);
    }
  }
  const float* depth = batch.depth().data();
  batch.depth().at(0, 0) = 1.5f;
  batch.resize(4, 3);
  EXPECT_EQ(batch.depth().data(), depth);
  EXPECT_EQ(batch.depth().at(0, 0), 1.5f);

  // Negative sizes count as zero; converted to unsigned they would ask for billions of elements.
  batch.resize(-5, -1);
  EXPECT_EQ(batch.width(), 0);
  EXPECT_EQ(batch.lineCount(), 0);
}

}  // namespace
}  // namespace api
}  // namespace vantrel
