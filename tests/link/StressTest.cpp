// Several threads and the heartbeat share one client while the device injects faults at
// random: every result must be the one expected for its request, and no reply may reach the
// wrong caller.

#include <gtest/gtest.h>
#include <json/json.h>

#include <condition_variable>
#include <mutex>
#include <random>
#include <thread>

#include "emulator/DeviceEmulator.h"
#include "link/CommandPath.h"
#include "link/LinkTestSupport.h"

using orbisk_emulator::DeviceEmulator;
using orbisk_emulator::Reply;
using vantrel::orbisk::ErrorStatus;
using vantrel::orbisk::executeCommand;

namespace {

// kFaults stays last because it serves as the number of faults, 8; a new fault goes before it,
// with a case in both switches below unless it behaves like a healthy reply.
enum Fault { kHealthy, kSilent, kLate, kEmpty, kDeviceError, kFailed, kTwice, kGarbage, kFaults };

// The fault follows from the id alone, so the device's handler and the checking thread agree on it
// without sharing any state: id 12 gives 12 % 8 = 4, kDeviceError.
Fault faultOf(int id) { return static_cast<Fault>(id % kFaults); }

constexpr int kReceiveTimeoutMs = 400;

Reply replyFor(int id) {
  Json::Value echo(Json::objectValue);
  echo["id"] = id;
  switch (faultOf(id)) {
    case kSilent:
      return Reply::none();
    case kLate:  // arrives while a later request waits
      // Sent after 400 + 150 = 550 ms, when its own request has already timed out.
      return Reply::ok(echo).delayedBy(kReceiveTimeoutMs + 150);
    case kEmpty:
      return Reply::raw("");
    case kDeviceError:
      // The id in the text lets the caller check that the error belongs to its own request. Code
      // 4098 is expected to come back as a device error, code 3 below as a failed command.
      return Reply::error("device " + std::to_string(id), 4098);
    case kFailed:
      return Reply::error("failed " + std::to_string(id), 3);
    case kTwice:
      return Reply::ok(echo).sentTwice();
    case kGarbage:
      return Reply::raw("\x01\x02\x03\x04not json");
    default:
      return Reply::ok(echo);
  }
}

// The mirror of replyFor. A reply sent twice falls under the default: the first copy answers the
// request, and the second must not be taken for the answer to a later one.
int expectedCode(int id) {
  switch (faultOf(id)) {
    case kSilent:
    case kLate:
      return ErrorStatus::STATUS_TIMEOUT;
    case kEmpty:
    case kGarbage:
      return ErrorStatus::STATUS_MESSAGE_PARSE_ERROR;
    case kDeviceError:
      return ErrorStatus::STATUS_DEVICE_ERROR;
    case kFailed:
      return ErrorStatus::STATUS_COMMAND_FAILED;
    default:
      return ErrorStatus::STATUS_SUCCESS;
  }
}

TEST(LinkStress, ConcurrentRequestsWithRandomFaultsGetTheirOwnResults) {
  auto deviceHolder = linktest::startDevice();
  ASSERT_TRUE(deviceHolder) << "no free loopback address";
  DeviceEmulator& device = *deviceHolder;
  device.setHandler("Echo", [](const Json::Value& request, const std::string&) {
    return replyFor(request["id"].asInt());
  });
  auto client = linktest::connectedClient(device.address(), 1000);
  ASSERT_TRUE(client);
  ASSERT_TRUE(client->setReceiveTimeout(kReceiveTimeoutMs));

  constexpr int kThreads = 4;
  constexpr int kPerThread = 50;
  // Each thread appends only to its own list and the lists are read after the join, so they need
  // no lock.
  std::vector<std::vector<std::string>> failures(kThreads);
  // Half-way the threads fall quiet until a heartbeat has gone out; that beat's reply comes
  // late, while the threads are busy again, and must reach none of them.
  device.injectNext("GetCameraInfo", Reply::ok().delayedBy(700));
  std::mutex quietMutex;
  std::condition_variable quietChanged;
  int quietThreads = 0;
  bool resume = false;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t]() {
      // A fixed seed per thread repeats the ids from run to run; how the threads interleave still
      // varies.
      std::mt19937 random(1234 + t);
      std::uniform_int_distribution<int> pick(0, 1 << 20);
      for (int i = 0; i < kPerThread; ++i) {
        if (i == kPerThread / 2) {
          std::unique_lock<std::mutex> lock(quietMutex);
          ++quietThreads;
          quietChanged.notify_all();
          // Waiting releases the mutex, which lets the other threads count themselves in. The
          // predicate guards against spurious wake-ups.
          quietChanged.wait(lock, [&]() { return resume; });
        }
        // The remainder by 4 is the thread's number, so no two threads ever use the same id. As
        // there are 8 faults, thread t meets faults t and t + 4, and the four threads together
        // cover all of them. The largest id, 4194307, fits an int.
        const int id = pick(random) * kThreads + t;
        Json::Value request(Json::objectValue);
        request["cmd"] = "Echo";
        request["id"] = id;
        Json::Value reply;
        const ErrorStatus status = executeCommand(client, request, reply, "");
        const std::string where = "request " + std::to_string(id);
        if (status.code != expectedCode(id)) {
          failures[t].push_back(where + ": code " + std::to_string(status.code) + " " +
                                status.message);
        } else if (status.code == 0 && reply["id"].asInt() != id) {
          failures[t].push_back(where + ": got the reply of " + reply["id"].toStyledString());
        } else if (faultOf(id) == kDeviceError &&
                   status.message != "device " + std::to_string(id)) {
          failures[t].push_back(where + ": message " + status.message);
        }
      }
    });
  }
  {
    std::unique_lock<std::mutex> lock(quietMutex);
    quietChanged.wait(lock, [&]() { return quietThreads == kThreads; });
  }
  // Kept for later instead of asserted here: leaving the test now would destroy threads that are
  // still joinable, which ends the program.
  const bool beat = device.waitForRequests(1, std::chrono::seconds(10), "GetCameraInfo");
  {
    std::lock_guard<std::mutex> lock(quietMutex);
    resume = true;
    quietChanged.notify_all();
  }
  for (auto& thread : threads) thread.join();
  EXPECT_TRUE(beat) << "the heartbeat went out while the threads were quiet";
  for (int t = 0; t < kThreads; ++t) {
    for (const auto& failure : failures[t]) ADD_FAILURE() << failure;
  }
  // 4 * 50 = 200 requests, each seen once by the device: a request repeated after a time-out would
  // raise the count, a lost one would lower it.
  EXPECT_EQ(device.countRequests("Echo"), static_cast<size_t>(kThreads * kPerThread));
}

}  // namespace
