#pragma once

// A fixture for device-facing parameter tests: an emulated device with the sample parameter
// store on its own loopback address in 127.0.3.x (.10-.99 parameter tests), a connected client,
// the information document the device lists, and parameters built on them by the factory.

#include <gtest/gtest.h>
#include <json/json.h>

#include <memory>
#include <string>
#include <vector>

#include "emulator/DeviceEmulator.h"
#include "emulator/ParameterStore.h"
#include "link/ZmqClientImpl.h"
#include "parameters/ParameterFactory.h"

namespace paramtest {

// The parameter of `name`, as its registered class T (fails the test when it is another class).
template <typename T>
std::unique_ptr<T> makeParameter(const std::string& name,
                                 const std::shared_ptr<vantrel::ZmqClientImpl>& client,
                                 const std::shared_ptr<Json::Value>& info,
                                 bool dynamicLimits = false, bool isVirtual = false) {
  std::unique_ptr<vantrel::orbisk::Parameter> parameter =
      vantrel::orbisk::ParameterFactory::create(name, client, info, dynamicLimits, isVirtual);
  T* typed = dynamic_cast<T*>(parameter.get());
  EXPECT_NE(typed, nullptr) << name;
  if (!typed) return nullptr;
  parameter.release();
  return std::unique_ptr<T>(typed);
}

inline std::string compact(const Json::Value& value) {
  Json::StreamWriterBuilder builder;
  builder["indentation"] = "";
  return Json::writeString(builder, value);
}

class DeviceTest : public ::testing::Test {
 protected:
  // Starts the sample device on the first free address of 127.0.3.x (reserved across processes
  // while the device lives) and connects a client to it.
  void startDevice() {
    store = orbisk_emulator::ParameterStore::sampleDevice();
    device = orbisk_emulator::DeviceEmulator::startOnFreeAddress("127.0.3.");
    ASSERT_TRUE(device) << "no free loopback address";
    const std::string address = device->address();
    store.install(*device);
    client = std::make_shared<vantrel::ZmqClientImpl>();
    client->setHostAddressLookup([]() { return std::string(); });
    std::string error;
    ASSERT_TRUE(client->connect(address, 1000, error, 5577)) << error;
    info = std::make_shared<Json::Value>(store.infoDocument());
  }

  template <typename T>
  std::unique_ptr<T> make(const std::string& name, bool dynamicLimits = false) {
    return makeParameter<T>(name, client, info, dynamicLimits, false);
  }

  // The requests since the last call, each as "cmd name" or "cmd name value" (compact JSON).
  std::vector<std::string> takeRequests() {
    std::vector<std::string> lines;
    for (const auto& request : device->requests()) {
      std::string line = request.cmd;
      if (request.json.isMember("property_name")) {
        line += " " + request.json["property_name"].asString();
      }
      if (request.json.isMember("property_value")) {
        line += " " + compact(request.json["property_value"]);
      }
      lines.push_back(line);
    }
    device->clearRequests();
    return lines;
  }

  orbisk_emulator::ParameterStore store;
  std::unique_ptr<orbisk_emulator::DeviceEmulator> device;
  std::shared_ptr<vantrel::ZmqClientImpl> client;
  std::shared_ptr<Json::Value> info;
};

}  // namespace paramtest
