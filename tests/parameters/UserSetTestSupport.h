#pragma once

// An emulated device with parameters and user sets, and a connected client, for the user-set
// tests. Each test uses its own address in 127.0.3.100-199 (the command port is always 5577):
//   .100-.129 loader, .130-.159 user set, .160-.189 manager, .190-.199 spare.

#include <gtest/gtest.h>
#include <json/json.h>

#include <memory>
#include <string>
#include <vector>

#include "emulator/DeviceEmulator.h"
#include "emulator/ParameterStore.h"
#include "emulator/UserSetStore.h"
#include "link/LinkTestSupport.h"
#include "link/ZmqClientImpl.h"
#include "orbisk/UserSetManager.h"
#include "parameters/UserSetFactory.h"
#include "parameters/UserSetManagerImpl.h"

namespace usersettest {

inline const std::string kNotFound = "Parameter not found, please check the input parameter name.";
inline const std::string kInvalidDevice =
    "Invalid device. Please use connect() to connect to a device.";

// The refusal of a typed operation whose parameter is of another class.
inline std::string typeMismatch(const std::string& name) {
  return "The called method cannot be used with the parameter " + name +
         ". Please check if the called method and the data type of the parameter match.";
}

inline Json::Value parse(const std::string& text) {
  Json::Value value;
  std::string errors;
  std::unique_ptr<Json::CharReader> reader(Json::CharReaderBuilder().newCharReader());
  reader->parse(text.data(), text.data() + text.size(), &value, &errors);
  return value;
}

// The commands the device received, in order.
inline std::vector<std::string> commands(const orbisk_emulator::DeviceEmulator& device) {
  std::vector<std::string> names;
  for (const auto& request : device.requests()) names.push_back(request.cmd);
  return names;
}

class DeviceFixture : public ::testing::Test {
 protected:
  // Starts the device with the sample parameters and `sets` on the first free address of
  // 127.0.3.x (reserved across processes while the device lives); connects unless told
  // otherwise.
  void startDevice(bool connect = true) {
    device = orbisk_emulator::DeviceEmulator::startOnFreeAddress("127.0.3.");
    ASSERT_TRUE(device) << "no free loopback address";
    address = device->address();
    parameterStore.install(*device);
    userSets.install(*device);
    if (connect) connectClient();
  }
  void connectClient() {
    client = linktest::connectedClient(address);
    ASSERT_TRUE(client);
  }
  void disconnect() {
    client->disconnect();
  }
  // A manager (and so a user set loaded at once) on the client.
  vantrel::orbisk::UserSetManager createManager() {
    if (!client) client = std::make_shared<vantrel::ZmqClientImpl>();
    return vantrel::orbisk::UserSetFactory::createManager(client);
  }

  orbisk_emulator::ParameterStore parameterStore = orbisk_emulator::ParameterStore::sampleDevice();
  orbisk_emulator::UserSetStore userSets;
  std::string address;
  std::unique_ptr<orbisk_emulator::DeviceEmulator> device;
  std::shared_ptr<vantrel::ZmqClientImpl> client;
};

}  // namespace usersettest
