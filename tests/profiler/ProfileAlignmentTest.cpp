/*
 * Tests the alignment of depth images along Z and X on small synthetic scenes whose corrected
 * values can be worked out by hand. The helper steps are checked first: clipping areas to the
 * image, finding an edge in a row, shifting a row and moving rows onto a line. The two aligners
 * are then run as a whole. Each aligner takes a list of areas and settings and reports one flag
 * per area, 0 for success; buildAlignmentStatus turns the Z and X flags into one code and message.
 * Tests that fit a line or plane create a RansacSeedOverride before calling an aligner.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

#include "profiler/ProfileAlignment.h"
#include "profiler/RansacFit.h"

namespace vantrel {
namespace orbisk {
namespace {

const float kNan = std::numeric_limits<float>::quiet_NaN();

const std::string kXText =
    "\nX-axis alignment failed.\n"
    "Check the correction area(s) in Orbisk Viewer, and decrease the value of \"Edge height\" if "
    "necessary. Then, acquire data again.\n"
    "Each correction area should: \n"
    "* Contain valid points.\n"
    "* Not overlap with others.\n"
    "* Contain only one edge (i.e., the edge to be corrected) on the target object. Meanwhile, "
    "the edge should:\n"
    "** Be a straight line.\n"
    "** Consist of points that have pronounced height difference with the neighboring point on "
    "the X-axis.\n"
    "If it still fails, please contact Technical Support.\n";
const std::string kZText =
    "\nZ-axis alignment failed.\n"
    "Check the correction area(s) in Orbisk Viewer, and make sure that the vibration range "
    "contains valid points. Then, acquire data again.\n"
    "Each correction area should:\n"
    "* Contain valid points.\n"
    "* Not overlap with others.\n"
    "* Contain a surface of the target object that is not curved.\n"
    "If it still fails, please contact Technical Support.\n";

// A device's negative number as the ROI parameter hands it on.
uint32_t wrapped32(int value) { return static_cast<uint32_t>(value); }
// -5 becomes 2^64 - 5, so a check that compares extents as unsigned numbers would take it for an
// enormous width instead of a negative one.
uint64_t wrapped64(int64_t value) { return static_cast<uint64_t>(value); }

// An area that lies partly inside is cut at the right or bottom border. One that cannot fit comes
// back unchanged, and areaFitsImage then refuses it. Clipping therefore drops no entry, and a flag
// can still be matched to its area by position.
TEST(ProfileAlignmentTest, AreasAreClippedAndCheckedInSigned64Bits) {
  const cv::Mat image(10, 20, CV_32F, cv::Scalar(0));
  struct Case {
    const char* name;
    ROI in;
    ROI clipped;
    bool fits;
  };
  // This is 2^62 - 1, large enough to overflow 32 bits, yet adding a small x or y still stays
  // below 2^63. The area at (3, 4) must shrink to 20 - 3 = 17 columns and 10 - 4 = 6 rows.
  const uint64_t huge = std::numeric_limits<uint64_t>::max() / 4;
  const Case cases[] = {
      {"inside", ROI{2, 3, 5, 4}, ROI{2, 3, 5, 4}, true},
      {"whole image", ROI{0, 0, 20, 10}, ROI{0, 0, 20, 10}, true},
      {"past the right edge", ROI{15, 0, 10, 5}, ROI{15, 0, 5, 5}, true},
      {"past the bottom", ROI{0, 8, 20, 5}, ROI{0, 8, 20, 2}, true},
      {"huge extents", ROI{3, 4, huge, huge}, ROI{3, 4, 17, 6}, true},
      {"right of the image", ROI{20, 0, 5, 5}, ROI{20, 0, 5, 5}, false},
      {"below the image", ROI{0, 10, 5, 5}, ROI{0, 10, 5, 5}, false},
      {"width 0", ROI{1, 1, 0, 5}, ROI{1, 1, 0, 5}, false},
      {"height 0", ROI{1, 1, 5, 0}, ROI{1, 1, 5, 0}, false},
      {"negative x", ROI{wrapped32(-2), 0, 10, 5}, ROI{wrapped32(-2), 0, 10, 5}, false},
      {"negative y", ROI{0, wrapped32(-1), 10, 5}, ROI{0, wrapped32(-1), 10, 5}, false},
      {"negative width", ROI{1, 1, wrapped64(-5), 5}, ROI{1, 1, wrapped64(-5), 5}, false},
      {"negative height", ROI{1, 1, 5, wrapped64(-1)}, ROI{1, 1, 5, wrapped64(-1)}, false},
      {"width above 2^63", ROI{1, 1, uint64_t(1) << 63, 5}, ROI{1, 1, uint64_t(1) << 63, 5}, false},
      {"largest x", ROI{0xFFFFFFFFu, 0, 0xFFFFFFFFull, 5}, ROI{0xFFFFFFFFu, 0, 0xFFFFFFFFull, 5},
       false},
  };
  std::vector<ROI> areas;
  for (const Case& c : cases) areas.push_back(c.in);
  // The loop below pairs results with cases by index, so the sizes are asserted first; a shorter
  // result would otherwise be read past its end.
  const std::vector<ROI> clipped = clipRoisToImage(image, areas);
  ASSERT_EQ(clipped.size(), areas.size());
  for (size_t i = 0; i < clipped.size(); ++i) {
    const Case& c = cases[i];
    EXPECT_EQ(clipped[i].x, c.clipped.x) << c.name;
    EXPECT_EQ(clipped[i].y, c.clipped.y) << c.name;
    EXPECT_EQ(clipped[i].width, c.clipped.width) << c.name;
    EXPECT_EQ(clipped[i].height, c.clipped.height) << c.name;
    EXPECT_EQ(areaFitsImage(clipped[i], image), c.fits) << c.name;
  }
}

TEST(ProfileAlignmentTest, StatusNamesTheFailedAxes) {
  struct Case {
    std::vector<int> z, x;
    int code;
    std::string message;
  };
  // One nonzero flag among several is enough for code -16, whatever its value. When both axes
  // fail, the X text comes before the Z text, although the Z flags are the first argument.
  const Case cases[] = {
      {{}, {}, 0, ""},
      {{0, 0}, {0}, 0, ""},
      {{0, 2}, {}, -16, kZText},
      {{}, {0, 3}, -16, kXText},
      {{1}, {1}, -16, kXText + kZText},
      {{4}, {0}, -16, kZText},
  };
  for (const Case& c : cases) {
    const ErrorStatus status = buildAlignmentStatus(c.z, c.x);
    EXPECT_EQ(status.code, c.code) << c.message;
    EXPECT_EQ(status.message, c.message);
  }
  // The lines as they stand, letter for letter.
  EXPECT_EQ(kXText.size(), 519u);
  EXPECT_EQ(kZText.size(), 355u);
}

// The result is the column of the last valid value before the largest step, or -1 if no step
// reaches the level. A step equal to the level counts. NaN values are bridged: in 5, 5, NaN, NaN,
// NaN, 9 the step is 9 - 5 = 4 and the edge is column 1. A row of only two values gives -1 even
// with a step of 10.
TEST(ProfileAlignmentTest, EdgeColumnIsTheLargestStep) {
  struct Case {
    const char* name;
    std::vector<float> row;
    double level;
    int edge;
  };
  const Case cases[] = {
      {"step", {0, 0, 0, 10, 10, 10}, 4, 2},
      {"step below the level", {0, 0, 0, 10, 10, 10}, 11, -1},
      {"step at the level", {0, 0, 0, 10, 10, 10}, 10, 2},
      {"larger of two steps", {0, 3, 3, 3, 9, 9, 9}, 2, 3},
      {"step across a gap", {0, 0, kNan, kNan, 10, 10}, 4, 1},
      {"gap before the row's last value", {5, 5, kNan, kNan, kNan, 9}, 4, 1},
      {"gap step too small", {5, 5, kNan, kNan, kNan, 8}, 4, -1},
      {"no valid value", {kNan, kNan, kNan, kNan}, 4, -1},
      {"flat row", {2, 2, 2, 2}, 4, -1},
      {"two values", {0, 10}, 1, -1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(findEdgeColumn(c.row.data(), static_cast<int>(c.row.size()), c.level), c.edge)
        << c.name;
  }
}

// A positive shift moves the row left: column i takes the old value of column i + shift. Where
// that source lies outside the row, the old value stays, so shift 2 turns 1 2 3 4 5 6 into 3 4 5 6
// 5 6. With a shift of the full width or more no column has a source and the row is unchanged.
TEST(ProfileAlignmentTest, RowShiftKeepsTheValuesWithoutASource) {
  struct Case {
    int shift;
    std::vector<float> expected;
  };
  const Case cases[] = {
      {2, {3, 4, 5, 6, 5, 6}}, {-2, {1, 2, 1, 2, 3, 4}}, {1, {2, 3, 4, 5, 6, 6}},
      {0, {1, 2, 3, 4, 5, 6}}, {6, {1, 2, 3, 4, 5, 6}},  {-6, {1, 2, 3, 4, 5, 6}},
      {5, {6, 2, 3, 4, 5, 6}}, {-5, {1, 2, 3, 4, 5, 1}},
  };
  for (const Case& c : cases) {
    cv::Mat depth = (cv::Mat_<float>(2, 6) << 1, 2, 3, 4, 5, 6, 1, 2, 3, 4, 5, 6);
    cv::Mat intensity = (cv::Mat_<uint8_t>(2, 6) << 1, 2, 3, 4, 5, 6, 1, 2, 3, 4, 5, 6);
    // Depth and intensity have different element sizes, so both are shifted to show that the move
    // counts in pixels, not bytes.
    shiftImageRow(depth, 1, c.shift);
    shiftImageRow(intensity, 1, c.shift);
    for (int i = 0; i < 6; ++i) {
      EXPECT_EQ(depth.at<float>(1, i), c.expected[i]) << c.shift << " @" << i;
      EXPECT_EQ(intensity.at<uint8_t>(1, i), c.expected[i]) << c.shift << " @" << i;
      EXPECT_EQ(depth.at<float>(0, i), i + 1) << "other rows stay";
    }
  }
}

// Rows 0..19 of a flat surface at 10, with two rows placed symmetrically about the middle row
// lifted by 1 across the whole width (so the line through the features is level).
cv::Mat vibratingSurface() {
  cv::Mat depth(20, 40, CV_32F, cv::Scalar(10.0f));
  // Rows 5 and 14 lie 4.5 rows either side of the middle, 9.5, so their lift raises the fitted
  // line without tilting it.
  depth.row(5).setTo(11.0f);
  depth.row(14).setTo(11.0f);
  return depth;
}

// Compares every valid pixel with the one at (0, 0), which must itself be valid, since a NaN
// reference fails the first comparison. ASSERT_NEAR leaves only this function; the calling test
// goes on.
void expectRowsEqual(const cv::Mat& depth, float tolerance) {
  const float reference = depth.at<float>(0, 0);
  for (int y = 0; y < depth.rows; ++y) {
    for (int x = 0; x < depth.cols; ++x) {
      if (std::isnan(depth.at<float>(y, x))) continue;
      ASSERT_NEAR(depth.at<float>(y, x), reference, tolerance) << y << "," << x;
    }
  }
}

TEST(ProfileAlignmentTest, ZTranslationMovesWholeRowsOntoTheFeatureLine) {
  // A named local lives until the end of the test; as a temporary it would be destroyed before the
  // aligner runs.
  RansacSeedOverride seed(1);
  for (int feature : {0, 1, 2}) {
    const cv::Mat depth = vibratingSurface();
    // Copying a cv::Mat shares its pixels, and const does not protect them. Only a deep clone can
    // show whether apply wrote to its input.
    const cv::Mat before = depth.clone();
    ZAxisAlignSettings settings;
    settings.feature = feature;
    // The area covers columns 10..19 only; the rest of each row moves with it.
    std::vector<int> flags;
    const cv::Mat aligned = ZAxisAligner({ROI{10, 0, 10, 20}}, settings).apply(depth, flags);
    EXPECT_EQ(flags, std::vector<int>{0}) << feature;
    EXPECT_EQ(cv::norm(depth, before, cv::NORM_INF), 0) << "the input is not modified";
    expectRowsEqual(aligned, 1e-4f);
    // The L2 line through all rows sits at their mean.
    EXPECT_NEAR(aligned.at<float>(0, 0), 10.1f, 1e-4) << feature;
  }
}

// The default limits are -200 and 200, so row 4 at 250 has no say in the line but is still moved
// onto it, by -150. Had it been fitted, the mean would be (11 x 100 + 250) / 12 = 112.5 and the
// rows would not end at 100.
TEST(ProfileAlignmentTest, ZFeatureOutsideTheLimitsIsCorrectedButNotFitted) {
  RansacSeedOverride seed(1);
  cv::Mat depth(12, 30, CV_32F, cv::Scalar(100.0f));
  depth.row(4).setTo(250.0f);
  std::vector<int> flags;
  const cv::Mat aligned =
      ZAxisAligner({ROI{0, 0, 30, 12}}, ZAxisAlignSettings()).apply(depth, flags);
  EXPECT_EQ(flags, std::vector<int>{0});
  for (int y = 0; y < depth.rows; ++y) EXPECT_NEAR(aligned.at<float>(y, 7), 100.0f, 1e-3) << y;
}

// Flag 1 stands for an area without any feature, which includes areas outside the image or empty;
// flag 2 for features that all lie outside the limits. A failed area does not stop the later ones:
// the last area, cut to rows 6 to 11, still gets 0.
TEST(ProfileAlignmentTest, ZFlagsTellWhyAnAreaFailed) {
  RansacSeedOverride seed(1);
  cv::Mat depth(12, 30, CV_32F, cv::Scalar(300.0f));
  depth.rowRange(0, 6).colRange(0, 10).setTo(kNan);
  depth.rowRange(6, 12).colRange(0, 10).setTo(20.0f);
  const std::vector<ROI> areas{
      ROI{0, 0, 10, 6},    // only NaN: no feature
      ROI{10, 0, 20, 12},  // every feature at 300, above the upper limit
      ROI{40, 0, 5, 5},    // outside
      ROI{0, 2, 0, 5},     // empty
      ROI{0, 6, 10, 100},  // partly outside: clipped and aligned
  };
  std::vector<int> flags;
  const cv::Mat aligned = ZAxisAligner(areas, ZAxisAlignSettings()).apply(depth, flags);
  EXPECT_EQ(flags, (std::vector<int>{1, 2, 1, 1, 0}));
  const ErrorStatus status = buildAlignmentStatus(flags, {});
  EXPECT_EQ(status.code, -16);
  EXPECT_EQ(status.message, kZText);
}

TEST(ProfileAlignmentTest, ZRowWithoutAFeatureValueKeepsItsData) {
  cv::Mat depth(3, 4, CV_32F, cv::Scalar(5.0f));
  // The line is level at 5, and each row moves by line minus feature: row 0 by 5 - 6 = -1, row 2
  // by 5 - 4 = +1. Row 1 has no feature, and adding a NaN difference would wipe out its data, so
  // it must be left alone.
  translateRowsOntoLine(depth, {{0, 6.0f}, {1, kNan}, {2, 4.0f}}, 0.0f, 5.0f);
  for (int x = 0; x < 4; ++x) {
    EXPECT_FLOAT_EQ(depth.at<float>(0, x), 4.0f);
    EXPECT_FLOAT_EQ(depth.at<float>(1, x), 5.0f);
    EXPECT_FLOAT_EQ(depth.at<float>(2, x), 6.0f);
  }
}

// Rows tilted alternately by +-0.002 about column 100 against a surface of slope 0.01.
cv::Mat tiltedRows(int rows) {
  cv::Mat depth(rows, 200, CV_32F);
  for (int y = 0; y < rows; ++y) {
    // The tilt turns about column 100, where every row has the height 51. Even rows get slope
    // 0.012 and odd rows 0.008, which average to the surface slope 0.01.
    const float tilt = y % 2 == 0 ? 0.002f : -0.002f;
    for (int j = 0; j < depth.cols; ++j) {
      depth.at<float>(y, j) = 50.0f + 0.01f * j + tilt * (j - 100);
    }
  }
  return depth;
}

// Uses just two points, columns 20 and 180, so a NaN at either one makes the slope NaN.
float rowSlope(const cv::Mat& depth, int y) {
  return (depth.at<float>(y, 180) - depth.at<float>(y, 20)) / 160.0f;
}

TEST(ProfileAlignmentTest, ZRotationTurnsRowsIntoTheAreaPlane) {
  RansacSeedOverride seed(2);
  const cv::Mat depth = tiltedRows(30);
  ZAxisAlignSettings settings;
  settings.rotate = true;
  std::vector<int> flags;
  const cv::Mat aligned = ZAxisAligner({ROI{0, 0, 200, 30}}, settings).apply(depth, flags);
  EXPECT_EQ(flags, std::vector<int>{0});
  for (int y = 0; y < depth.rows; ++y) {
    // The input slopes are checked as well, to show that the tilt was there to correct and that
    // apply left the input alone. The 2e-4 tolerance below is a tenth of the 0.002 tilt, so an
    // uncorrected row cannot pass.
    EXPECT_NEAR(rowSlope(depth, y), y % 2 == 0 ? 0.012 : 0.008, 1e-5) << y;
    EXPECT_NEAR(rowSlope(aligned, y), 0.01, 2e-4) << y;
  }
}

TEST(ProfileAlignmentTest, ZRotationSkipsRowsNearARowWithoutPoints) {
  RansacSeedOverride seed(2);
  cv::Mat depth = tiltedRows(40);
  depth.row(20).colRange(0, 200).setTo(kNan);
  ZAxisAlignSettings settings;
  settings.rotate = true;
  std::vector<int> flags;
  const cv::Mat aligned = ZAxisAligner({ROI{0, 0, 200, 40}}, settings).apply(depth, flags);
  EXPECT_EQ(flags, std::vector<int>{0});
  for (int y = 0; y < depth.rows; ++y) {
    if (y == 20) continue;
    // Rows up to five away from the empty row 20 are expected to keep their original tilt, while
    // the area as a whole still reports success. Row 20 itself is skipped because its slope is
    // NaN.
    const bool near = y >= 15 && y <= 25;
    const double expected = near ? (y % 2 == 0 ? 0.012 : 0.008) : 0.01;
    EXPECT_NEAR(rowSlope(aligned, y), expected, 2e-4) << y;
  }
}

// A step edge at column 50; rows 7 and 12 arrived shifted right by 3 and left by 2 columns.
struct EdgeScene {
  cv::Mat depth = cv::Mat(20, 80, CV_32F);
  cv::Mat intensity = cv::Mat(20, 80, CV_8U);
  EdgeScene() {
    for (int y = 0; y < depth.rows; ++y) {
      // The first high column is 50 in most rows, 53 in row 7 and 48 in row 12.
      const int shift = y == 7 ? 3 : (y == 12 ? -2 : 0);
      for (int x = 0; x < depth.cols; ++x) {
        depth.at<float>(y, x) = x < 50 + shift ? 0.0f : 10.0f;
        // Each column has its own value, at most 179, so a shifted pixel reveals which column it
        // came from.
        intensity.at<uint8_t>(y, x) = static_cast<uint8_t>(x + 100);
      }
    }
  }
};

TEST(ProfileAlignmentTest, XAlignmentShiftsRowsOntoTheEdgeLine) {
  RansacSeedOverride seed(5);
  const EdgeScene scene;
  cv::Mat depth, intensity;
  std::vector<int> flags;
  // The area spans columns 30 to 69 and so contains the edge of every row, the shifted ones
  // included. The line has to follow the 18 unshifted rows for all edges to land between columns
  // 49 and 50.
  XAxisAligner({ROI{30, 0, 40, 20}}, XAxisAlignSettings())
      .apply(scene.depth, scene.intensity, depth, intensity, flags);
  EXPECT_EQ(flags, std::vector<int>{0});
  for (int y = 0; y < depth.rows; ++y) {
    EXPECT_EQ(depth.at<float>(y, 49), 0.0f) << y;
    EXPECT_EQ(depth.at<float>(y, 50), 10.0f) << y;
  }
  // Row 7 moved left by 3: its last three values stay; row 12 moved right by 2: its first two.
  for (int x = 0; x < 77; ++x) EXPECT_EQ(intensity.at<uint8_t>(7, x), x + 103) << x;
  for (int x = 77; x < 80; ++x) EXPECT_EQ(intensity.at<uint8_t>(7, x), x + 100) << x;
  for (int x = 2; x < 80; ++x) EXPECT_EQ(intensity.at<uint8_t>(12, x), x + 98) << x;
  for (int x = 0; x < 2; ++x) EXPECT_EQ(intensity.at<uint8_t>(12, x), x + 100) << x;
  EXPECT_EQ(intensity.at<uint8_t>(3, 10), 110) << "rows on the line stay";
}

TEST(ProfileAlignmentTest, XFlagsTellWhyAnAreaFailed) {
  RansacSeedOverride seed(5);
  const EdgeScene scene;
  XAxisAlignSettings high;
  // The scene's only step is 10, so no row has an edge and the first area gets flag 3. The other
  // two, outside and empty, get 1 as on the Z axis. The output depth must still be filled, equal
  // to the input.
  high.edgeLevel = 10.5;  // above every step of the scene
  cv::Mat depth, intensity;
  std::vector<int> flags;
  XAxisAligner({ROI{30, 0, 40, 20}, ROI{100, 0, 5, 5}, ROI{0, 0, 5, 0}}, high)
      .apply(scene.depth, scene.intensity, depth, intensity, flags);
  EXPECT_EQ(flags, (std::vector<int>{3, 1, 1}));
  EXPECT_EQ(cv::norm(depth, scene.depth, cv::NORM_INF), 0);
  EXPECT_EQ(buildAlignmentStatus({}, flags).message, kXText);
}

// The tests above lean on these defaults: the limits decide which Z features are fitted, and the
// edge level of 4 accepts the step of 10 in the X scene.
TEST(ProfileAlignmentTest, SettingsWithoutAUserSetAreTheDefaults) {
  const ZAxisAlignSettings z = readZAxisAlignSettings(nullptr);
  EXPECT_EQ(z.lowerLimit, -200.0);
  EXPECT_EQ(z.upperLimit, 200.0);
  EXPECT_FALSE(z.rotate);
  EXPECT_EQ(z.feature, 0);
  const XAxisAlignSettings x = readXAxisAlignSettings(nullptr);
  EXPECT_EQ(x.edgeLevel, 4.0);
  EXPECT_EQ(x.edgeRange, 0.1);
}

}  // namespace
}  // namespace orbisk
}  // namespace vantrel
