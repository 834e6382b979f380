/*
 * Checks the profiler's small status and control calls against an emulated device: temperatures,
 * output lines, heartbeat interval, user name, event callbacks and the frame transformation. Each
 * test starts connected, makes a call through the handle, then compares the returned code and
 * message with what the device recorded or what the output variable holds. Failures are provoked
 * by injecting a reply for a named command just before the call that sends it. Several tests
 * preset an output to a marker value, so that a failed call can be seen to leave it alone.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <string>
#include <vector>

#include "ProfilerTestSupport.h"
#include "WaitUntil.h"
#include "orbisk/InternalInterfaces.h"
#include "orbisk/ProfilerEvent.h"

namespace vantrel {
namespace orbisk {
namespace {

using orbisk_emulator::Reply;
using profilertest::Bench;

class ProfilerStatusTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(bench.started());
    ASSERT_EQ(bench.connect().code, 0);
    // Connecting may send requests of its own; dropping them lets the tests compare the whole list
    // of received commands, or its size, exactly.
    bench.device->clearRequests();
  }
  // GoogleTest builds a new fixture for each test, so no registered callback, changed parameter or
  // stopped device carries over. The destructor disconnects if still connected, then stops the
  // device.
  Bench bench;
};

TEST_F(ProfilerStatusTest, TemperaturesComeFromTheControllerAndChannelAElementOne) {
  ProfilerStatus status;
  ASSERT_EQ(bench.profiler.getProfilerStatus(status).code, 0);
  EXPECT_FLOAT_EQ(status.controllerCpuTemperature, 47.5f);
  EXPECT_FLOAT_EQ(status.detectorTemperature, 39.25f);
  // The order matters: the controller is asked first, which is why a failed detector query can
  // still leave a fresh controller value.
  EXPECT_EQ(bench.commands(),
            (std::vector<std::string>{"GetControllerCpuTemperature", "GetDetectorTemperature"}));
}

TEST_F(ProfilerStatusTest, AFailedDetectorQueryKeepsTheControllerValue) {
  bench.device->injectNext("GetDetectorTemperature", Reply::error("sensor offline", 1));
  ProfilerStatus status;
  // No real reading here is -1, so finding it afterwards shows that the failed query wrote nothing
  // to this field.
  status.detectorTemperature = -1;
  const ErrorStatus result = bench.profiler.getProfilerStatus(status);
  EXPECT_EQ(result.code, -11);
  EXPECT_EQ(result.message, "sensor offline");
  EXPECT_FLOAT_EQ(status.controllerCpuTemperature, 47.5f);
  EXPECT_FLOAT_EQ(status.detectorTemperature, -1.0f);

  // A failed first query leaves the output as it was.
  bench.device->injectNext("GetControllerCpuTemperature", Reply::none());
  ProfilerStatus untouched;
  untouched.controllerCpuTemperature = 7;
  EXPECT_EQ(bench.profiler.getProfilerStatus(untouched).code, -9);
  EXPECT_FLOAT_EQ(untouched.controllerCpuTemperature, 7.0f);
}

TEST_F(ProfilerStatusTest, GpioOutputSendsLineAndLevelAndReportsARefusal) {
  ASSERT_EQ(bench.profiler.setOutputForGPIO(OUTPUT_LINE_2, OUTPUT_LEVEL_HIGH).code, 0);
  ASSERT_EQ(bench.device->requests().size(), 1u);
  EXPECT_EQ(
      bench.device->requests()[0].bytes,
      "{\n\t\"cmd\" : \"SetControllerGPO\",\n\t\"gpo_line_num\" : 2,\n\t\"gpo_value\" : 1\n}");
  EXPECT_EQ(bench.profilerDevice->gpoWrites(), (std::vector<std::pair<int, int>>{{2, 1}}));

  // This refusal carries no error text, only err_status false; the expected message names the
  // reply's key instead.
  Json::Value document(Json::objectValue);
  document["set_controller_gpo"]["err_status"] = false;
  bench.device->injectNext("SetControllerGPO", Reply::json(document));
  const ErrorStatus refused = bench.profiler.setOutputForGPIO(OUTPUT_LINE_1, OUTPUT_LEVEL_LOW);
  EXPECT_EQ(refused.code, -11);
  EXPECT_EQ(refused.message, "Failed to execute set_controller_gpo.");
}

TEST_F(ProfilerStatusTest, HeartbeatIntervalAcceptsItsRangeInclusive) {
  const std::string message = "Invalid input. The valid range is from 1000 to 3600000.";
  struct Case {
    unsigned ms;
    int code;
  };
  // Both limits and their nearest neighbours: 999 and 3600001 give -4, while 1000 and 3600000 give
  // 0 with an empty message.
  for (const Case& c : {Case{999, -4}, Case{1000, 0}, Case{3600000, 0}, Case{3600001, -4}}) {
    const ErrorStatus status = bench.profiler.setHeartbeatInterval(c.ms);
    EXPECT_EQ(status.code, c.code) << c.ms;
    EXPECT_EQ(status.message, c.code == 0 ? std::string() : message) << c.ms;
  }
}

TEST_F(ProfilerStatusTest, UserNameIsReadFromTheDescriptionAndKeptOnFailure) {
  std::string name;
  ASSERT_EQ(InternalInterfaces::getProfilerUserName(bench.profiler, name).code, 0);
  EXPECT_EQ(name, "emulated-profiler");
  bench.device->injectNext("GetCameraInfo", Reply::error("busy", 1));
  name = "before";
  EXPECT_EQ(InternalInterfaces::getProfilerUserName(bench.profiler, name).code, -11);
  EXPECT_EQ(name, "before");
}

TEST_F(ProfilerStatusTest, EventRegistrationChecksTheCallbackAndRegistersEventOneOnce) {
  const auto noop = [](ProfilerEvent::Event, void*) {};
  const ErrorStatus empty = ProfilerEvent::registerProfilerEventCallback(
      bench.profiler, ProfilerEvent::EventCallback(), nullptr, 1);
  EXPECT_EQ(empty.code, -14);
  EXPECT_EQ(empty.message,
            "Failed to register the callback function for the following event: 1.\nThe callback "
            "function to be registered for this event is empty.\nPlease check the definition of "
            "the callback function.");

  // A mask without the lost connection registers nothing.
  EXPECT_EQ(ProfilerEvent::registerProfilerEventCallback(bench.profiler, noop, nullptr, 2).code, 0);

  std::atomic<int> seenEvent{0};
  std::atomic<void*> seenUser{nullptr};
  int user = 0;
  const auto record = [&](ProfilerEvent::Event event, void* data) {
    // The user pointer is stored before the event because the wait below watches only the event:
    // once that is non-zero, the pointer is already there to compare.
    seenUser = data;
    seenEvent = event;
  };
  ASSERT_EQ(ProfilerEvent::registerProfilerEventCallback(bench.profiler, record, &user, 1).code, 0);
  // Mask 3 is 1 | 2, so it contains the event registered just above and is refused with -18. The
  // message shows the whole mask, 3, not the clashing bit.
  const ErrorStatus again =
      ProfilerEvent::registerProfilerEventCallback(bench.profiler, noop, nullptr, 3);
  EXPECT_EQ(again.code, -18);
  EXPECT_EQ(again.message,
            "Failed to register the callback function for the following event: 3.\nA callback "
            "function for this event has already been registered.\nPlease check your client "
            "program.");

  // The callback hears of the lost connection, with the registered user pointer.
  bench.device->stop();
  testsupport::waitUntil([&]() { return seenEvent != 0; });
  EXPECT_EQ(seenEvent, ProfilerEvent::PROFILER_EVENT_DISCONNECTED);
  EXPECT_EQ(seenUser, &user);
}

TEST_F(ProfilerStatusTest, TransformationParamsComeFromTheCurrentUserSet) {
  auto store = bench.profilerDevice->parameters();
  store.setValue("GenicamScan3dTransformValueRotationZ", 90.0);
  store.setValue("GenicamScan3dTransformValueTranslationX", 12.5);
  const FrameTransformation transformation = getTransformationParams(bench.profiler);
  // A quarter turn about Z maps X onto Y.
  EXPECT_NEAR(transformation.rotation[0][0], 0.0, 1e-12);
  // The first column is where X lands: (cos 90°, sin 90°) = (0, 1). In doubles the cosine of a
  // quarter turn comes out near 6e-17 rather than 0, hence a tolerance instead of an exact
  // comparison.
  EXPECT_NEAR(transformation.rotation[1][0], 1.0, 1e-12);
  EXPECT_DOUBLE_EQ(transformation.translation[0], 12.5);

  // Without a connection the read fails: the reason is printed and the identity returned.
  Profiler unconnected;
  // Must exist before the call, since it swaps the buffer of std::cout; the old buffer returns
  // when the test's scope ends.
  profilertest::StdoutCapture output;
  const FrameTransformation identity = getTransformationParams(unconnected);
  EXPECT_EQ(output.text(),
            "Error Code : -1, Error Description: Invalid device. Please use connect() to connect "
            "to a device.\n");
  EXPECT_DOUBLE_EQ(identity.rotation[0][0], 1.0);
  EXPECT_DOUBLE_EQ(identity.translation[0], 0.0);
}

}  // namespace
}  // namespace orbisk
}  // namespace vantrel
