/*
 * Checks a batch of profile rows from two sides: rows and state go in through the internal object
 * that ProfileBatchAccess::impl returns, and results are mostly read back through the public
 * ProfileBatch handle. addRows writes values that follow from row and column, so an expected
 * number can be worked out by hand. The tests cover the state that copied handles share, how
 * storage grows, shrinks and is cleared, and how append combines rows, valid counts, flags and
 * error status. Rows have to exist through resize before values are written, and a point sits at
 * row * width + column.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>

#include "orbisk/ProfileBatch.h"
#include "profiler/ProfileBatchImpl.h"

namespace vantrel {
namespace orbisk {
namespace {

// Fills `rows` rows behind the batch's current rows: profile index base+r, encoder 1000+base+r,
// intensity (base+r+c) & 0xFF, depth base+r + c/10.
void addRows(ProfileBatch& batch, std::size_t rows, unsigned base, uint64_t validRows) {
  auto& impl = *ProfileBatchAccess::impl(batch);
  // Read before the resize, since the old height is where the new rows begin.
  const std::size_t first = impl.height();
  impl.resize(first + rows);
  const std::size_t w = impl.width();
  for (std::size_t r = 0; r < rows; ++r) {
    const std::size_t row = first + r;
    impl.profileIndices.data()[row] = static_cast<unsigned>(base + r);
    impl.encoderValues.data()[row] = static_cast<unsigned>(1000 + base + r);
    for (std::size_t c = 0; c < w; ++c) {
      impl.intensity.data()[row * w + c] = static_cast<unsigned char>((base + r + c) & 0xFF);
      impl.depth.data()[row * w + c] = static_cast<float>(base + r) + static_cast<float>(c) / 10;
    }
  }
  // The argument is added to the batch's own count, so repeated calls accumulate, and it may be
  // smaller than `rows`: ten rows of which seven are valid is a legal batch.
  impl.setValidHeight(impl.validRows + validRows);
}

// Catches std::out_of_range alone; an exception of another type leaves the helper and fails the
// calling test.
void expectThrowsInvalidSubscript(const ProfileBatch& batch, std::size_t index) {
  try {
    batch.getProfile(index);
    ADD_FAILURE() << "getProfile(" << index << ") did not throw";
  } catch (const std::out_of_range& e) {
    EXPECT_STREQ(e.what(), "invalid subscript");
  }
}

TEST(ProfileBatch, NewBatchIsEmptyWithNoFlags) {
  ProfileBatch batch(640);
  EXPECT_EQ(batch.width(), 640u);
  EXPECT_EQ(batch.height(), 0u);
  EXPECT_TRUE(batch.isEmpty());
  EXPECT_EQ(batch.validHeight(), 0u);
  EXPECT_EQ(batch.getFlag(), 0);
  // A mask of 0 counts as set even on a batch without flags, while a real bit does not.
  EXPECT_TRUE(batch.checkFlag(static_cast<ProfileBatch::BatchFlag>(0)));
  EXPECT_FALSE(batch.checkFlag(ProfileBatch::BATCH_FLAG_INCOMPLETE));
  EXPECT_EQ(batch.getErrorStatus().code, 0);
  EXPECT_EQ(batch.getErrorStatus().message, "");
  // The index and encoder arrays hold one value per row, so their width stays 1 whatever the batch
  // width is.
  EXPECT_EQ(batch.getProfileIndexArray().width(), 1u);
  EXPECT_EQ(batch.getEncoderArray().width(), 1u);
  EXPECT_EQ(batch.getIntensityImage().width(), 640u);
  EXPECT_EQ(batch.getDepthMap().capacity(), 0u);
  EXPECT_EQ(batch.getDepthMap().data(), nullptr);
}

TEST(ProfileBatch, GetProfilePointsIntoTheRow) {
  ProfileBatch batch(4);
  addRows(batch, 3, 10, 3);
  const Profile p = batch.getProfile(2);
  // Row 2 on base 10 gives index 12 and encoder 1000 + 12.
  EXPECT_EQ(p.profileIndex, 12u);
  EXPECT_EQ(p.encoder, 1012u);
  // Row 2 of a batch four points wide starts at element 2 * 4 = 8. Comparing addresses shows that
  // the profile refers to the batch's storage and holds no copy.
  EXPECT_EQ(p.intensity, batch.getIntensityImage().data() + 8);
  EXPECT_EQ(p.depth, batch.getDepthMap().data() + 8);
  // Depth is 12 + 3/10, and intensity is 10 + 2 + 3 = 15.
  EXPECT_FLOAT_EQ(p.depth[3], 12.3f);
  EXPECT_EQ(p.intensity[3], 15);
}

TEST(ProfileBatch, GetProfileOutsideTheBatchThrows) {
  ProfileBatch empty(4);
  expectThrowsInvalidSubscript(empty, 0);

  ProfileBatch batch(4);
  addRows(batch, 3, 0, 3);
  expectThrowsInvalidSubscript(batch, 3);
  // Multiplying this index by the width wraps round, so the bound check has to hold without
  // relying on that product.
  expectThrowsInvalidSubscript(batch, std::numeric_limits<std::size_t>::max());

  // A batch zero points wide has rows of indices but no point of any row.
  ProfileBatch narrow(0);
  addRows(narrow, 2, 0, 2);
  EXPECT_EQ(narrow.height(), 2u);
  expectThrowsInvalidSubscript(narrow, 0);
}

TEST(ProfileBatch, CopiesShareTheBatch) {
  ProfileBatch a(8);
  addRows(a, 5, 0, 5);
  // Starts with another width, so the 8 read after the assignment can only come from `a`.
  ProfileBatch b(3);
  b = a;
  EXPECT_EQ(b.width(), 8u);
  a.clear();
  EXPECT_EQ(b.height(), 0u);
  ProfileBatch c(a);
  addRows(c, 1, 0, 1);
  EXPECT_EQ(a.height(), 1u);
  ProfileBatch& same = b;
  b = same;  // self-assignment keeps the batch
  EXPECT_EQ(b.height(), 1u);
}

TEST(ProfileBatch, ClearZeroesRowsAndKeepsStorage) {
  ProfileBatch batch(16);
  addRows(batch, 10, 1, 7);
  auto& impl = *ProfileBatchAccess::impl(batch);
  impl.setFlag(ProfileBatch::BATCH_FLAG_INCOMPLETE, true);
  impl.setErrorStatus(ErrorStatus(-9, "late"));
  // Kept to prove below that neither the clear nor the small reserve replaced the storage.
  const float* storage = batch.getDepthMap().data();

  batch.clear();
  EXPECT_EQ(batch.height(), 0u);
  EXPECT_EQ(batch.validHeight(), 0u);
  EXPECT_EQ(batch.getFlag(), 0);
  EXPECT_EQ(batch.getErrorStatus().code, 0);
  // Capacity counts rows, not points: 10 here, although the depth map holds 160 values.
  EXPECT_EQ(batch.getDepthMap().capacity(), 10u);

  batch.reserve(10);  // not above the capacity: no new storage
  EXPECT_EQ(batch.getDepthMap().data(), storage);
  // The storage is the same as before, so without the zeroing the old depths, starting with 1.0 in
  // the first row, would show up again.
  impl.resize(10);  // the cleared rows read back as zeros
  for (std::size_t i = 0; i < 160; ++i) ASSERT_EQ(batch.getDepthMap().data()[i], 0.0f) << i;
  EXPECT_EQ(batch.getProfileIndexArray().data()[9], 0u);
}

TEST(ProfileBatch, ReserveMovesRowsAndOldCopiesKeepOldValues) {
  ProfileBatch batch(4);
  addRows(batch, 2, 0, 2);
  // This copy keeps the old storage alive after reserve has moved the batch to a new one.
  const BatchArray<float> before = batch.getDepthMap();
  batch.reserve(100);
  EXPECT_EQ(batch.getDepthMap().capacity(), 100u);
  EXPECT_EQ(batch.height(), 2u);
  EXPECT_NE(batch.getDepthMap().data(), before.data());
  EXPECT_FLOAT_EQ(batch.getDepthMap().at(1, 2), 1.2f);

  // Written after the move, so it lands in the new storage alone and `before` still reads 0.
  ProfileBatchAccess::impl(batch)->depth.data()[0] = 99.0f;
  EXPECT_FLOAT_EQ(before.at(0, 0), 0.0f);
  EXPECT_EQ(before.height(), 2u);
  batch.reserve(5);  // never shrinks
  EXPECT_EQ(batch.getDepthMap().capacity(), 100u);
}

TEST(ProfileBatch, AppendCopiesRowsFlagsValidRowsAndFailureStatus) {
  ProfileBatch a(4);
  addRows(a, 2, 0, 2);
  ProfileBatch b(4);
  // Three rows with one valid: the valid counts add up to 2 + 1 = 3 while the heights add up to 5.
  addRows(b, 3, 50, 1);
  ProfileBatchAccess::impl(b)->setFlag(ProfileBatch::BATCH_FLAG_INCOMPLETE, true);
  ProfileBatchAccess::impl(b)->setErrorStatus(ErrorStatus(-9, "time-out"));

  ASSERT_TRUE(a.append(b));
  EXPECT_EQ(a.height(), 5u);
  EXPECT_EQ(a.getDepthMap().capacity(), 5u);  // grown to exactly the rows needed
  EXPECT_EQ(a.validHeight(), 3u);
  EXPECT_TRUE(a.checkFlag(ProfileBatch::BATCH_FLAG_INCOMPLETE));
  EXPECT_EQ(a.getErrorStatus().code, -9);
  EXPECT_EQ(a.getErrorStatus().message, "time-out");
  EXPECT_EQ(a.getProfile(1).profileIndex, 1u);
  // Row 4 of the result is the third row of `b`, so its index is 50 + 2.
  EXPECT_EQ(a.getProfile(4).profileIndex, 52u);
  EXPECT_EQ(a.getProfile(4).encoder, 1052u);
  EXPECT_FLOAT_EQ(a.getProfile(2).depth[1], 50.1f);
  EXPECT_EQ(b.height(), 3u);  // the source is unchanged

  // A successful batch appended afterwards leaves the failure status in place.
  ProfileBatch ok(4);
  addRows(ok, 1, 7, 1);
  ASSERT_TRUE(a.append(ok));
  EXPECT_EQ(a.getErrorStatus().code, -9);
}

TEST(ProfileBatch, AppendOfAnEmptyBatchChangesNothing) {
  ProfileBatch a(4);
  addRows(a, 2, 0, 2);
  const float* storage = a.getDepthMap().data();
  ASSERT_TRUE(a.append(ProfileBatch(4)));
  EXPECT_EQ(a.height(), 2u);
  EXPECT_EQ(a.validHeight(), 2u);
  EXPECT_EQ(a.getDepthMap().data(), storage);
}

TEST(ProfileBatch, AppendToItselfDoublesRows) {
  ProfileBatch a(3);
  addRows(a, 4, 20, 3);
  // Source and target are one object, so the number of rows to copy must be fixed before the
  // target grows.
  ASSERT_TRUE(a.append(a));
  EXPECT_EQ(a.height(), 8u);
  EXPECT_EQ(a.validHeight(), 6u);
  for (std::size_t r = 0; r < 8; ++r) {
    // Rows 4 to 7 repeat rows 0 to 3, hence r % 4; row 6 reads 22 again.
    EXPECT_EQ(a.getProfile(r).profileIndex, 20u + r % 4) << r;
    EXPECT_FLOAT_EQ(a.getProfile(r).depth[2], 20.0f + r % 4 + 0.2f) << r;
  }
  // Again with room to spare, so the rows are copied within one storage.
  a.reserve(100);
  ASSERT_TRUE(a.append(a));
  EXPECT_EQ(a.height(), 16u);
  EXPECT_EQ(a.getProfile(15).profileIndex, 23u);
}

TEST(ProfileBatch, AppendOfAnotherWidthFailsAfterTheOneWideArrays) {
  ProfileBatch a(4);
  addRows(a, 2, 0, 2);
  ProfileBatchAccess::impl(a)->setErrorStatus(ErrorStatus(-6, "kept"));
  ProfileBatch b(5);
  addRows(b, 3, 0, 3);
  ProfileBatchAccess::impl(b)->setFlag(ProfileBatch::BATCH_FLAG_INCOMPLETE, true);
  ProfileBatchAccess::impl(b)->setErrorStatus(ErrorStatus(-9, "other"));

  // The one-wide arrays match and grow to five rows before the intensity image refuses the width.
  // After a false result their height may therefore differ from height(), while valid rows, flags
  // and status are untouched.
  EXPECT_FALSE(a.append(b));
  EXPECT_EQ(a.getProfileIndexArray().height(), 5u);
  EXPECT_EQ(a.getEncoderArray().height(), 5u);
  EXPECT_EQ(a.getIntensityImage().height(), 2u);
  EXPECT_EQ(a.height(), 2u);
  EXPECT_EQ(a.validHeight(), 2u);
  EXPECT_EQ(a.getFlag(), 0);
  EXPECT_EQ(a.getErrorStatus().message, "kept");
}

TEST(ProfileBatch, SetFlagSetsClearsAndZeroClearsAll) {
  ProfileBatch batch(1);
  auto& impl = *ProfileBatchAccess::impl(batch);
  impl.setFlag(1 | 4, true);
  EXPECT_EQ(batch.getFlag(), 5);
  impl.setFlag(4, false);
  EXPECT_EQ(batch.getFlag(), 1);
  // Bits 2 and 4 join the remaining 1, so the flags stand at 7 before the next call.
  impl.setFlag(6, true);
  // A zero mask wipes every flag even though the second argument is true.
  impl.setFlag(0, true);
  EXPECT_EQ(batch.getFlag(), 0);
}

TEST(ProfileBatch, ResizeGrowsWithinCapacityAndKeepsRowsWhenShrinking) {
  ProfileBatch batch(2);
  addRows(batch, 6, 0, 6);
  auto& impl = *ProfileBatchAccess::impl(batch);
  // Shrinking lowers the row count only; unlike clear, it leaves the values behind the new end as
  // they were.
  impl.resize(3);
  EXPECT_EQ(batch.height(), 3u);
  EXPECT_EQ(batch.getEncoderArray().height(), 3u);
  impl.resize(6);  // the storage kept its rows
  EXPECT_EQ(batch.getProfile(5).profileIndex, 5u);
  EXPECT_FLOAT_EQ(batch.getDepthMap().at(5, 1), 5.1f);
}

TEST(ProfileBatch, NaNDepthSurvivesAppend) {
  ProfileBatch a(2);
  addRows(a, 1, 0, 1);
  ProfileBatchAccess::impl(a)->depth.data()[1] = std::numeric_limits<float>::quiet_NaN();
  ProfileBatch b(2);
  ASSERT_TRUE(b.append(a));
  // NaN differs from itself, so an equality check could not confirm the copy.
  EXPECT_TRUE(std::isnan(b.getProfile(0).depth[1]));
}

}  // namespace
}  // namespace orbisk
}  // namespace vantrel
