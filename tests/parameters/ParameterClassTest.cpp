/*
 * Checks the parameter classes that applications hold: how the factory picks a class from a key,
 * and what copying and moving such an object means. A parameter is a handle on a device setting,
 * so copies, moved-from objects and their sources all read and write the same setting. The device
 * tests call startDevice() first, then make the parameters and compare what different handles see.
 */
#include <gtest/gtest.h>
#include <json/json.h>

#include <memory>
#include <string>
#include <thread>
#include <type_traits>
#include <typeinfo>
#include <utility>
#include <vector>

#include "orbisk/CameraParameters.h"
#include "orbisk/ProfilerParameters.h"
#include "parameters/ParameterTestSupport.h"

namespace vantrel {
namespace orbisk {
namespace {

using paramtest::DeviceTest;

TEST(ParameterFactory, CreatesTheClassOfTheRegisteredKind) {
  struct Case {
    const char* name;
    Parameter::Type type;
    const std::type_info& cls;
  };
  // The key decides the class, not the C++ class name: the two ExposureTime classes have different
  // keys and produce an IntParameter and a FloatParameter.
  const Case cases[] = {
      {brightness_settings::ExposureTime::name, Parameter::Type::Int, typeid(IntParameter)},
      {scanning2d_setting::ExposureTime::name, Parameter::Type::Float, typeid(FloatParameter)},
      {filters::EnableNoiseRemoval::name, Parameter::Type::Bool, typeid(BoolParameter)},
      {projector_setting::PowerLevel::name, Parameter::Type::Enum, typeid(EnumParameter)},
      {scanning3d_setting::ROI::name, Parameter::Type::Roi, typeid(RoiParameter)},
      {laser_setting::FrameRange::name, Parameter::Type::Range, typeid(RangeParameter)},
      {scanning3d_setting::ExposureSequence::name, Parameter::Type::FloatArray,
       typeid(FloatArrayParameter)},
      {profile_alignment::XAxisAlignROIList::name, Parameter::Type::RoiArray,
       typeid(RoiArrayParameter)},
      {roi::ROI::name, Parameter::Type::ProfileRoi, typeid(ProfileRoiParameter)},
  };
  const auto client = std::make_shared<ZmqClientImpl>();
  const auto info = std::make_shared<Json::Value>();
  for (const Case& c : cases) {
    const auto parameter = ParameterFactory::create(c.name, client, info, false, false);
    ASSERT_NE(parameter, nullptr) << c.name;
    // typeid on this reference gives the dynamic class of the object; typeid of the pointer itself
    // would only name the pointer type.
    const auto& object = *parameter;
    EXPECT_EQ(typeid(object), c.cls) << c.name;
    EXPECT_EQ(parameter->type(), c.type) << c.name;
    EXPECT_EQ(parameter->name(), c.name);
  }
  // Device keys behind a composite and keys in the wrong case are unknown to the factory, which
  // answers with a null pointer.
  for (const char* unknown : {"", "LaserFrameAmplitude", "exposuretime"}) {
    EXPECT_EQ(ParameterFactory::create(unknown, client, info, false, false), nullptr) << unknown;
  }
}

TEST(ParameterHandles, ApplicationsCannotConstructThem) {
  // The extra parentheses keep the commas of the template arguments from splitting the macro
  // argument.
  EXPECT_FALSE((std::is_constructible_v<IntParameter, const std::string&,
                                        const std::shared_ptr<ZmqClientImpl>&,
                                        const std::shared_ptr<Json::Value>&, bool, bool>));
  EXPECT_FALSE(std::is_default_constructible_v<Parameter>);
  EXPECT_TRUE(std::is_copy_constructible_v<RangeParameter>);
  EXPECT_TRUE(std::is_move_assignable_v<RangeParameter>);
}

class ParameterCopies : public DeviceTest {};

TEST_F(ParameterCopies, CopiesShareTheSettingAndOutliveEachOther) {
  startDevice();
  auto original = make<IntParameter>("ExposureTime");
  IntParameter copy(*original);
  ASSERT_EQ(copy.setValue(150).code, 0);
  int value = 0;
  ASSERT_EQ(original->getValue(value).code, 0);
  EXPECT_EQ(value, 150);
  // From here the copy is the only handle left, so a copy that merely referred to the original
  // would fail in the calls below.
  original.reset();  // the copy keeps its client and information alive
  ASSERT_EQ(copy.setValue(160).code, 0);
  ASSERT_EQ(copy.getValue(value).code, 0);
  EXPECT_EQ(value, 160);
  int max = 0;
  ASSERT_EQ(copy.getMax(max).code, 0);
  EXPECT_EQ(max, 1000);
}

TEST_F(ParameterCopies, MovedFromParametersStillWork) {
  startDevice();
  auto range = make<RangeParameter>("DepthRange");
  // Moving must leave the source with its client and information, because it is used again below
  // to read 300 to 400 and to write 310 to 410.
  RangeParameter moved(std::move(*range));
  ASSERT_EQ(moved.setValue({300, 400}).code, 0);
  Range<int> value;
  ASSERT_EQ(range->getValue(value).code, 0);  // the source still reads its setting
  EXPECT_EQ(value.min, 300);
  EXPECT_EQ(value.max, 400);
  ASSERT_EQ(range->setValue({310, 410}).code, 0);

  auto other = make<EnumParameter>("PointCloudSurfaceSmoothing");
  EnumParameter assigned(*other);
  assigned = std::move(*other);
  ASSERT_EQ(other->setValue(std::string("Strong")).code, 0);
  int option = 0;
  ASSERT_EQ(assigned.getValue(option).code, 0);
  EXPECT_EQ(option, 3);
  // The write through the moved-from range reached the device: its min of 310 is stored under the
  // first device key of "DepthRange".
  EXPECT_EQ(store.value("DepthLowerLimit"), 310);
}

TEST_F(ParameterCopies, CopiesUsedFromSeveralThreadsAtOnce) {
  startDevice();
  const auto original = make<IntParameter>("ExposureTime");
  // Each thread writes only its own element, so the counters need no lock, and they are read after
  // the joins.
  std::vector<int> failures(4, 0);
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    // t is captured by value because the loop goes on changing it. The copy is made on the main
    // thread while earlier threads may already be using theirs, so copying is part of what is
    // tested.
    threads.emplace_back([&, t, copy = IntParameter(*original)]() mutable {
      for (int i = 0; i < 25; ++i) {
        int value = 0;
        // Another thread may write between this set and get, so a value from 100 to 103 is
        // accepted, not just 100 + t.
        if (copy.setValue(100 + t).code != 0 || copy.getValue(value).code != 0 || value < 100 ||
            value > 103) {
          ++failures[t];
        }
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(failures, std::vector<int>(4, 0));
  // 4 threads with 25 writes each make 100 requests; fewer would mean that a write was lost or
  // merged.
  EXPECT_EQ(device->countRequests("SetCameraParams"), 100u);
}

}  // namespace
}  // namespace orbisk
}  // namespace vantrel
