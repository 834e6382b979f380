/*
 * Runs batches through the post-processing chain while an emulated device serves the parameters,
 * and checks the resulting maps, the status and the reads the device received. A test changes
 * values in the store, copies the synthetic scene into a batch and processes it; the user set then
 * fetches the values over the client's connection. Expected maps come from calling the filter and
 * aligner classes directly and are compared bit by bit. The request log shows which steps were
 * reached and in which order, so it has to be emptied before the part a test wants to observe.
 */
#include <gtest/gtest.h>
#include <json/json.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "emulator/DeviceEmulator.h"
#include "emulator/ParameterStore.h"
#include "link/LinkTestSupport.h"
#include "link/ProtocolVocabulary.h"
#include "orbisk/UserSet.h"
#include "parameters/UserSetFactory.h"
#include "profiler/BlindSpotFilter.h"
#include "profiler/MatTestSupport.h"
#include "profiler/NoiseRemoval.h"
#include "profiler/PostprocessPipeline.h"
#include "profiler/ProfileAlignment.h"
#include "profiler/ProfileBatchImpl.h"
#include "profiler/RansacFit.h"

namespace vantrel {
namespace orbisk {
namespace {

using orbisk_emulator::Reply;
using orbisk_emulator::roiListValue;
using orbisk_emulator::valueParameterEntry;
namespace vocab = vantrel::orbisk::vocab;

// Marks a hole in a depth map. NaN never equals itself, so maps holding it are compared through
// bitIdentical and not by value.
const float kNan = std::numeric_limits<float>::quiet_NaN();
// Compared with the whole status message, so the pipeline's text has to match it to the letter.
const char kNoiseRemovalFailed[] = "An error occurred during the noise removal process";

// The reads that every batch makes, in chain order, with every step off.
const std::vector<std::string> kEnableReads{"EnableNoiseRemoval",   "EnableZAxisAlignment",
                                            "EnableXAxisAlignment", "ZAxisAlignROIList",
                                            "XAxisAlignROIList",    "EnableBlindSpotFiltering"};

// An Enum entry offering Option0, Option1 and so on with the numbers from 0: enumEntry(3, 2)
// offers 0, 1 and 2 and has 2 selected. Nothing here checks that value is below options.
Json::Value enumEntry(int options, int value) {
  Json::Value e = valueParameterEntry("Enum", value);
  for (int i = 0; i < options; ++i) e[vocab::kEnumValueList]["Option" + std::to_string(i)] = i;
  return e;
}

// A batch holding copies of depth (CV_32F) and intensity (CV_8U).
ProfileBatch makeBatch(const cv::Mat& depth, const cv::Mat& intensity) {
  // The width is given at construction and the height by resize, which has to come before the
  // copies because they write straight into the batch's arrays.
  ProfileBatch batch(depth.cols);
  ProfileBatchImpl& impl = *ProfileBatchAccess::impl(batch);
  impl.resize(depth.rows);
  // Copied row by row because a cv::Mat may have gaps between its rows, while the batch packs
  // them: with 400 columns, row 2 starts at element 800. Intensity must be as large as depth,
  // since depth's size drives both copies.
  for (int r = 0; r < depth.rows; ++r) {
    std::memcpy(impl.depth.data() + r * depth.cols, depth.ptr(r), depth.cols * sizeof(float));
    std::memcpy(impl.intensity.data() + r * depth.cols, intensity.ptr(r), depth.cols);
  }
  return batch;
}

cv::Mat depthOf(const ProfileBatch& batch) {
  BatchArray<float> array = batch.getDepthMap();
  // The cv::Mat built on array.data() only borrows the batch's memory; the clone keeps the result
  // independent of later changes to the batch.
  return cv::Mat(static_cast<int>(array.height()), static_cast<int>(array.width()), CV_32F,
                 array.data())
      .clone();
}

cv::Mat intensityOf(const ProfileBatch& batch) {
  BatchArray<unsigned char> array = batch.getIntensityImage();
  return cv::Mat(static_cast<int>(array.height()), static_cast<int>(array.width()), CV_8U,
                 array.data())
      .clone();
}

// A scan whose rows vibrate in height, whose object edge wanders sideways in two rows, with
// noise, a few holes and a falling top that casts a blind spot.
struct Scene {
  cv::Mat depth = cv::Mat(60, 400, CV_32F);
  cv::Mat intensity = cv::Mat(60, 400, CV_8U);
  Scene() {
    for (int y = 0; y < depth.rows; ++y) {
      // The object's edge lies at column 200, except at 203 in row 17 and at 198 in row 41.
      const int shift = y == 17 ? 3 : (y == 41 ? -2 : 0);
      // Lifts rows 4, 13, 22 and so on up to 58. With range sigma 0.2 the noise filter ignores
      // differences from 0.6 up, so these rows keep their offset for the Z alignment; with sigma
      // 0.5 the cut-off is 1.5 and they blend with their neighbours.
      const float lift = y % 9 == 4 ? 0.8f : 0.0f;
      for (int x = 0; x < depth.cols; ++x) {
        // The noise is a fixed pattern from 0 to 0.04, not random: x = 1, y = 0 gives 7 % 5 = 2,
        // so 0.02. Every Scene is therefore the same.
        float z = 20.0f + lift + 0.01f * static_cast<float>((x * 7 + y * 3) % 5);
        // The top drops from about 30 to about 25 between rows 29 and 30, which gives the
        // blind-spot filter something to remove.
        if (x >= 200 + shift) z += y < 30 ? 10.0f : 5.0f;
        // 97 is prime, so each row has one hole in every 97 columns, at a place that varies from
        // row to row. Row 0 has them at 0, 97, 194, 291 and 388.
        depth.at<float>(y, x) = (x * 13 + y * 7) % 97 == 0 ? kNan : z;
        // Neighbouring columns always differ, so a row moved sideways shows up in the bytes.
        intensity.at<uint8_t>(y, x) = static_cast<uint8_t>((x + 3 * y) % 251);
      }
    }
  }
};

class PostprocessPipelineTest : public ::testing::Test {
 protected:
  // The device gets its camera info and the complete store before the client connects, because the
  // user set is created through that connection.
  void SetUp() override {
    device = orbisk_emulator::DeviceEmulator::startOnFreeAddress("127.0.14.");
    ASSERT_TRUE(device);
    // Answers with the default camera info and changes only the model.
    device->setHandler(vocab::kCmdGetCameraInfo, [this](const Json::Value&, const std::string&) {
      Json::Value members(Json::objectValue);
      members[vocab::kCameraInfo] =
          orbisk_emulator::DeviceEmulator::defaultCameraInfo(device->address());
      members[vocab::kCameraInfo][vocab::kModel] = 16;  // a laser profiler
      return Reply::ok(members);
    });
    // Every switch starts off, so a test runs just the steps it enables.
    for (const char* name : {"EnableNoiseRemoval", "EnableZAxisAlignment", "EnableXAxisAlignment",
                             "EnableBlindSpotFiltering", "EnableZAxisRotateAlignment"}) {
      store.setInfo(name, valueParameterEntry("Bool", false));
    }
    // Several tests repeat these values in their expected results, such as sigma 0.2 and the
    // blind-spot settings 2, 0, 30 and 120. Change them together.
    store.setInfo("NoiseRemovalSigmaCutOff", valueParameterEntry("Float", 0.2));
    store.setInfo("ZAxisAlignmentLowerLimit", valueParameterEntry("Float", -200.0));
    store.setInfo("ZAxisAlignmentUpperLimit", valueParameterEntry("Float", 200.0));
    store.setInfo("XAxisAlignEdgeLevel", valueParameterEntry("Float", 4.0));
    store.setInfo("XAxisAlignEdgeRange", valueParameterEntry("Float", 0.1));
    store.setInfo("BlindSpotFilteringInterval", valueParameterEntry("Float", 120.0));
    store.setInfo("BlindSpotFilteringMeasureAngleDegree", valueParameterEntry("Float", 30.0));
    store.setInfo("ZAxisAlignmentFeature", enumEntry(3, 0));
    store.setInfo("BlindSpotFilteringLevel", enumEntry(3, 2));
    store.setInfo("BlindSpotFilteringMoveDirection", enumEntry(2, 0));
    store.setInfo("ZAxisAlignROIList",
                  valueParameterEntry("ROIArray", Json::Value(Json::arrayValue)));
    store.setInfo("XAxisAlignROIList",
                  valueParameterEntry("ROIArray", Json::Value(Json::arrayValue)));
    store.install(*device);
    client = linktest::connectedClient(device->address());
    ASSERT_TRUE(client);
    userSet = std::make_unique<UserSet>(UserSetFactory::createUserSet(client));
    // The first and the last entry stored above: a user set created without them fails here and
    // not as a puzzling result in a test.
    ASSERT_NE(userSet->getParameter("EnableNoiseRemoval"), nullptr);
    ASSERT_NE(userSet->getParameter("XAxisAlignROIList"), nullptr);
    // Drops whatever connecting and creating the user set sent, so that takeReads starts with the
    // test's own requests.
    device->clearRequests();
  }

  // Changes the value on the device side only; the next process call picks it up by reading it.
  void enable(const char* name) { store.setValue(name, true); }

  // Post-processes a batch of the scene; returns the status.
  ErrorStatus process(ProfileBatch& batch) {
    // A status no successful run returns, so expecting code 0 and an empty message also proves
    // that the call wrote both.
    ErrorStatus status(-99, "not run");
    postprocessProfileBatch(status, batch, userSet.get());
    return status;
  }

  // Reads of these parameters fail on the device; the others are served from the store.
  void failReadsOf(const std::set<std::string>& names) {
    // The names are captured by copy because the handler outlives this call. Other values are
    // looked up at each request, so a later setValue still takes effect.
    device->setHandler(vocab::kCmdGetCameraParams,
                       [this, names](const Json::Value& request, const std::string&) {
                         const std::string key = request[vocab::kPropertyName].asString();
                         if (names.count(key)) return Reply::error("Reading " + key + " failed", 5);
                         Json::Value members(Json::objectValue);
                         members[vocab::kPropertyValue] = store.value(key);
                         return Reply::ok(members);
                       });
  }

  // The parameters read since the last call, in order.
  std::vector<std::string> takeReads() {
    std::vector<std::string> names;
    for (const auto& request : device->requests()) {
      // Post-processing may send nothing but parameter reads. Reads that the device answers with
      // an error are in the log too.
      EXPECT_EQ(request.cmd, vocab::kCmdGetCameraParams);
      names.push_back(request.json[vocab::kPropertyName].asString());
    }
    device->clearRequests();
    return names;
  }

  // Members are destroyed in reverse order, so the user set and the client go before the device,
  // and the store outlives the device whose handlers look values up in it.
  orbisk_emulator::ParameterStore store;
  std::unique_ptr<orbisk_emulator::DeviceEmulator> device;
  std::shared_ptr<ZmqClientImpl> client;
  std::unique_ptr<UserSet> userSet;
  // Batches hold copies of it, so it stays available as the unprocessed original.
  const Scene scene;
};

TEST_F(PostprocessPipelineTest, AllStepsOffLeaveTheBatchUnchanged) {
  ProfileBatch batch = makeBatch(scene.depth, scene.intensity);
  // Taken before the run, since equal bytes alone would not show whether the batch had moved to
  // new memory.
  const float* storage = batch.getDepthMap().data();
  const ErrorStatus status = process(batch);
  EXPECT_EQ(status.code, 0);
  EXPECT_EQ(status.message, "");
  EXPECT_TRUE(bitIdentical(depthOf(batch), scene.depth));
  EXPECT_TRUE(bitIdentical(intensityOf(batch), scene.intensity));
  EXPECT_EQ(batch.getDepthMap().data(), storage) << "the batch keeps its storage";
  EXPECT_EQ(takeReads(), kEnableReads);
}

// Alignment enabled with empty area lists does nothing and does not fail.
TEST_F(PostprocessPipelineTest, AlignmentWithoutAreasDoesNothing) {
  enable("EnableZAxisAlignment");
  enable("EnableXAxisAlignment");
  ProfileBatch batch = makeBatch(scene.depth, scene.intensity);
  EXPECT_EQ(process(batch).code, 0);
  EXPECT_TRUE(bitIdentical(depthOf(batch), scene.depth));
  EXPECT_EQ(takeReads(), kEnableReads) << "no tuning reads without areas";
}

TEST_F(PostprocessPipelineTest, NoiseRemovalWritesTheFilteredMapIntoTheBatch) {
  enable("EnableNoiseRemoval");
  // Differs from the 0.2 of SetUp, so the expected map only matches if the value read from the
  // device is used.
  store.setValue("NoiseRemovalSigmaCutOff", 0.5);
  ProfileBatch batch = makeBatch(scene.depth, scene.intensity);
  EXPECT_EQ(process(batch).code, 0);
  // The space sigma is 4 * 400 / 4096, about 0.39, and its cut-off three times that, about 1.17:
  // only the centre and its four direct neighbours carry weight.
  const cv::Mat expected = DepthBilateralFilter(0.5f, 400.0f / 4096).apply(scene.depth);
  EXPECT_TRUE(bitIdentical(depthOf(batch), expected));
  EXPECT_TRUE(bitIdentical(intensityOf(batch), scene.intensity));
  std::vector<std::string> reads = kEnableReads;
  reads.insert(reads.begin() + 1, "NoiseRemovalSigmaCutOff");
  EXPECT_EQ(takeReads(), reads);
}

// The chain runs noise removal, Z alignment, X alignment and blind-spot filtering in this order,
// each on the result of the one before, and the batch receives the final maps.
TEST_F(PostprocessPipelineTest, StepsRunInChainOrderOnEachOthersResults) {
  // The alignment fits draw random numbers. The chain and the expected steps below are both seeded
  // with 21, as the bitwise comparison needs the same draws.
  RansacSeedOverride seed(21);
  for (const char* name : {"EnableNoiseRemoval", "EnableZAxisAlignment", "EnableXAxisAlignment",
                           "EnableBlindSpotFiltering"}) {
    enable(name);
  }
  store.setValue("ZAxisAlignROIList", roiListValue({ROI{20, 0, 150, 60}}));
  store.setValue("XAxisAlignROIList", roiListValue({ROI{150, 0, 100, 60}}));
  ProfileBatch batch = makeBatch(scene.depth, scene.intensity);
  const ErrorStatus status = process(batch);
  ASSERT_EQ(status.code, 0) << status.message;

  RansacSeedOverride sameSeed(21);
  const cv::Mat denoised = DepthBilateralFilter(0.2f, 400.0f / 4096).apply(scene.depth);
  std::vector<int> zFlags, xFlags;
  // The default settings used here have to give the same result as the alignment values stored in
  // SetUp, which the chain reads from the device.
  const cv::Mat zAligned =
      ZAxisAligner({ROI{20, 0, 150, 60}}, ZAxisAlignSettings()).apply(denoised, zFlags);
  cv::Mat xDepth, xIntensity;
  XAxisAligner({ROI{150, 0, 100, 60}}, XAxisAlignSettings())
      .apply(zAligned, scene.intensity, xDepth, xIntensity, xFlags);
  const cv::Mat filtered =
      BlindSpotFilter(blindSpotFilterSettingsFrom(2, 0, 30, 120)).apply(xDepth);
  EXPECT_EQ(zFlags, std::vector<int>{0});
  EXPECT_EQ(xFlags, std::vector<int>{0});
  EXPECT_TRUE(bitIdentical(depthOf(batch), filtered));
  EXPECT_TRUE(bitIdentical(intensityOf(batch), xIntensity));
  EXPECT_FALSE(bitIdentical(xIntensity, scene.intensity)) << "rows 17 and 41 moved";
  // Noise removal and blind-spot filtering read their tuning right after their switch. For
  // alignment, both switches and both area lists come before any tuning.
  EXPECT_EQ(
      takeReads(),
      (std::vector<std::string>{
          "EnableNoiseRemoval", "NoiseRemovalSigmaCutOff", "EnableZAxisAlignment",
          "EnableXAxisAlignment", "ZAxisAlignROIList", "XAxisAlignROIList",
          "EnableZAxisRotateAlignment", "ZAxisAlignmentFeature", "ZAxisAlignmentUpperLimit",
          "ZAxisAlignmentLowerLimit", "XAxisAlignEdgeLevel", "XAxisAlignEdgeRange",
          "EnableBlindSpotFiltering", "BlindSpotFilteringLevel", "BlindSpotFilteringMoveDirection",
          "BlindSpotFilteringMeasureAngleDegree", "BlindSpotFilteringInterval"}));
}

// A failing alignment ends the chain: the batch holds the noise-removed map and its own
// intensity, blind-spot filtering is not even read, and the status names both failed axes.
TEST_F(PostprocessPipelineTest, FirstFailureStopsTheChainAndKeepsEarlierResults) {
  for (const char* name : {"EnableNoiseRemoval", "EnableZAxisAlignment", "EnableXAxisAlignment",
                           "EnableBlindSpotFiltering"}) {
    enable(name);
  }
  // Neither area can be used: 500 lies beyond the scene's 400 columns, and the X-axis area has a
  // zero extent.
  store.setValue("ZAxisAlignROIList", roiListValue({ROI{500, 0, 10, 10}}));
  store.setValue("XAxisAlignROIList", roiListValue({ROI{0, 0, 10, 0}}));
  ProfileBatch batch = makeBatch(scene.depth, scene.intensity);
  const ErrorStatus status = process(batch);
  EXPECT_EQ(status.code, -16);
  // rfind with position 0 tests for a prefix: the X-axis text comes first although Z alignment
  // runs first.
  EXPECT_EQ(status.message.rfind("\nX-axis alignment failed.\n", 0), 0u) << status.message;
  EXPECT_NE(status.message.find("\nZ-axis alignment failed.\n"), std::string::npos);
  EXPECT_TRUE(
      bitIdentical(depthOf(batch), DepthBilateralFilter(0.2f, 400.0f / 4096).apply(scene.depth)));
  EXPECT_TRUE(bitIdentical(intensityOf(batch), scene.intensity));
  const std::vector<std::string> reads = takeReads();
  EXPECT_EQ(std::count(reads.begin(), reads.end(), "EnableBlindSpotFiltering"), 0);
}

// Sigma 12 puts the range cut-off at 36, and the table index could reach 36 * 36 / 32 = 40.5, past
// the last of 32 entries. The filter then returns an empty map, which the pipeline reports as a
// failure, and the chain ends before the blind-spot switch is read.
TEST_F(PostprocessPipelineTest, RefusedNoiseRemovalFailsTheBatchUntouched) {
  enable("EnableNoiseRemoval");
  enable("EnableBlindSpotFiltering");
  store.setValue("NoiseRemovalSigmaCutOff", 12.0);
  ProfileBatch batch = makeBatch(scene.depth, scene.intensity);
  const ErrorStatus status = process(batch);
  EXPECT_EQ(status.code, -16);
  EXPECT_EQ(status.message, kNoiseRemovalFailed);
  EXPECT_TRUE(bitIdentical(depthOf(batch), scene.depth));
  EXPECT_EQ(takeReads(),
            (std::vector<std::string>{"EnableNoiseRemoval", "NoiseRemovalSigmaCutOff"}));
}

// A step that throws fails the batch with -16 and the exception's text: blind-spot filtering at
// level 0 on a batch two points wide, whose downscaled map would have no column.
TEST_F(PostprocessPipelineTest, StepThatThrowsFailsTheBatchWithItsText) {
  enable("EnableNoiseRemoval");
  enable("EnableBlindSpotFiltering");
  store.setValue("BlindSpotFilteringLevel", 0);
  // Cloned to get a map of its own, two columns wide, that spans the first columns of the raised
  // part.
  const cv::Mat depth = scene.depth.colRange(200, 202).clone();
  const cv::Mat intensity = scene.intensity.colRange(200, 202).clone();
  ProfileBatch batch = makeBatch(depth, intensity);
  const ErrorStatus status = process(batch);
  EXPECT_EQ(status.code, -16);
  EXPECT_FALSE(status.message.empty());
  // Ties the failure to the downscaling, as other failures share the code -16.
  EXPECT_NE(status.message.find("resize"), std::string::npos) << status.message;
  EXPECT_TRUE(bitIdentical(depthOf(batch), DepthBilateralFilter(0.2f, 2.0f / 4096).apply(depth)))
      << "the noise removal before it stays";
}

// A failed read leaves the default: a failed "Enable..." read switches the step off, failed
// tuning reads give the defaults (blind-spot level 0, direction forward, 30 degrees, 0.12).
TEST_F(PostprocessPipelineTest, FailedReadsFallBackToTheDefaults) {
  enable("EnableNoiseRemoval");
  enable("EnableBlindSpotFiltering");
  // None of the stored values is the default, so a value that slipped through despite its failed
  // read would change the result.
  store.setValue("BlindSpotFilteringLevel", 2);
  store.setValue("BlindSpotFilteringMoveDirection", 1);
  store.setValue("BlindSpotFilteringMeasureAngleDegree", 45.0);
  store.setValue("BlindSpotFilteringInterval", 300.0);
  failReadsOf({"EnableNoiseRemoval", "BlindSpotFilteringLevel", "BlindSpotFilteringMoveDirection",
               "BlindSpotFilteringMeasureAngleDegree", "BlindSpotFilteringInterval"});
  ProfileBatch batch = makeBatch(scene.depth, scene.intensity);
  const ErrorStatus status = process(batch);
  EXPECT_EQ(status.code, 0) << status.message;
  // Zero for the angle and the interval stands for their defaults, just as after a failed read.
  const cv::Mat expected =
      BlindSpotFilter(blindSpotFilterSettingsFrom(0, 0, 0, 0)).apply(scene.depth);
  EXPECT_TRUE(bitIdentical(depthOf(batch), expected)) << "no noise removal, level 0 defaults";
  const std::vector<std::string> reads = takeReads();
  EXPECT_EQ(std::count(reads.begin(), reads.end(), "NoiseRemovalSigmaCutOff"), 0);
  // The failed reads count as well: the six of every batch plus four for blind-spot tuning. The
  // sigma is missing because its switch could not be read.
  EXPECT_EQ(reads.size(), kEnableReads.size() + 4);
}

// Both batches use the same user set and the switch changes between them, so settings kept from
// the first batch would leave the second unfiltered.
TEST_F(PostprocessPipelineTest, ParametersAreReadAgainForEveryBatch) {
  ProfileBatch first = makeBatch(scene.depth, scene.intensity);
  EXPECT_EQ(process(first).code, 0);
  EXPECT_EQ(takeReads(), kEnableReads);
  enable("EnableBlindSpotFiltering");
  ProfileBatch second = makeBatch(scene.depth, scene.intensity);
  EXPECT_EQ(process(second).code, 0);
  EXPECT_EQ(takeReads().size(), kEnableReads.size() + 4);
  EXPECT_TRUE(
      bitIdentical(depthOf(second),
                   BlindSpotFilter(blindSpotFilterSettingsFrom(2, 0, 30, 120)).apply(scene.depth)));
  EXPECT_FALSE(bitIdentical(depthOf(second), scene.depth)) << "the scene has a blind spot";
}

// Needs no device or client, hence a plain TEST: without a user set there is nothing to read, and
// the batch passes through with status 0.
TEST(PostprocessPipelineWithoutDeviceTest, NoUserSetMeansEveryStepOff) {
  const Scene scene;
  ProfileBatch batch = makeBatch(scene.depth, scene.intensity);
  ErrorStatus status(-99, "not run");
  postprocessProfileBatch(status, batch, nullptr);
  EXPECT_EQ(status.code, 0);
  EXPECT_EQ(status.message, "");
  EXPECT_TRUE(bitIdentical(depthOf(batch), scene.depth));
}

TEST_F(PostprocessPipelineTest, OutputsAndInputsOfAPipeline) {
  enable("EnableNoiseRemoval");
  ProfileBatch batch = makeBatch(scene.depth, scene.intensity);
  std::unique_ptr<PostprocessPipeline> pipeline = createPostprocessPipeline(userSet.get());
  EXPECT_EQ(pipeline->userSet(), userSet.get());
  EXPECT_TRUE(pipeline->getOutput(kNoiseRemovedDepth).empty()) << "nothing before a run";
  pipeline->setInput(batch);
  cv::Mat depth, intensity;
  pipeline->getInputs(depth, intensity);
  EXPECT_EQ(depth.ptr<float>(), batch.getDepthMap().data()) << "a view, not a copy";
  EXPECT_EQ(intensity.ptr<unsigned char>(), batch.getIntensityImage().data());
  EXPECT_EQ(depth.size(), scene.depth.size());
  ASSERT_EQ(pipeline->run().code, 0);
  const cv::Mat denoised = pipeline->getOutput(kNoiseRemovedDepth);
  EXPECT_TRUE(bitIdentical(denoised, depthOf(batch)));
  // Alignment and blind-spot filtering are off here; a step that is off still has an output,
  // namely the map it was handed.
  EXPECT_TRUE(bitIdentical(pipeline->getOutput(kAlignedIntensity), scene.intensity));
  EXPECT_TRUE(bitIdentical(pipeline->getOutput(kBlindSpotFilteredDepth), denoised));
  // A number that belongs to no output gives an empty map, not an error.
  EXPECT_TRUE(pipeline->getOutput(7).empty());
  // The inputs are views of the batch's memory and must not be used once the batch is gone;
  // clearing them leaves empty maps behind.
  pipeline->clearInputs();
  pipeline->getInputs(depth, intensity);
  EXPECT_TRUE(depth.empty());
  EXPECT_TRUE(intensity.empty());
}

}  // namespace
}  // namespace orbisk
}  // namespace vantrel
