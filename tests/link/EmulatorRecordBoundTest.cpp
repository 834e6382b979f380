// What the emulated devices record of the requests they serve (robot poses, GPIO writes, light
// indicator updates, replies waiting for their delay, lines queued by software triggers) is held
// within a bound, the newest kept, so that an emulator that serves for days does not grow with
// every request.

#include <gtest/gtest.h>
#include <json/json.h>
#include <zmq.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "emulator/DeviceEmulator.h"
#include "emulator/HandEyeDevice.h"
#include "emulator/LegacyDevice.h"
#include "emulator/ProfilerDevice.h"
#include "link/LinkTestSupport.h"
#include "profiler/ProfileBatchReply.h"

namespace {

using orbisk_emulator::DeviceEmulator;
using orbisk_emulator::HandEyeDevice;
using orbisk_emulator::LegacyDevice;
using orbisk_emulator::ProfilerDevice;
using orbisk_emulator::Reply;

std::string text(const Json::Value& document) {
  Json::StreamWriterBuilder builder;
  builder["indentation"] = "";
  return Json::writeString(builder, document);
}

std::vector<std::string> pairTexts(const std::vector<std::pair<int, int>>& pairs) {
  std::vector<std::string> texts;
  for (const auto& pair : pairs) {
    texts.push_back(std::to_string(pair.first) + "," + std::to_string(pair.second));
  }
  return texts;
}

// A device that keeps records of the requests it serves, and the records it holds, as texts.
struct Recorder {
  std::shared_ptr<void> device;
  std::function<std::vector<std::string>()> held;
};

// One kind of record: the device that keeps it, the i-th request, the record that request
// leaves, the bound and the requests sent.
struct Case {
  const char* name;
  std::function<Recorder(DeviceEmulator&)> install;
  std::function<Json::Value(int)> request;
  std::function<std::string(int)> record;
  size_t bound;
  int sent;
};

std::string poseOf(int i, size_t size) {
  std::string pose = std::to_string(i) + ".000000,";
  return pose + std::string(size - pose.size(), '0');
}

Recorder handEye(DeviceEmulator& emulator) {
  auto device = std::make_shared<HandEyeDevice>(emulator);
  return {device, [device]() { return device->poses(); }};
}

Json::Value poseRequest(const char* cmd, int i, size_t size) {
  Json::Value request(Json::objectValue);
  request["cmd"] = cmd;
  request["property_value"] = poseOf(i, size);
  return request;
}

TEST(EmulatorRecordBound, DevicesHoldTheNewestRecordsWithinTheirBound) {
  constexpr size_t kPoseBytes = 64;
  constexpr size_t kLargePoseBytes = 64 * 1024;
  const size_t largePosesHeld = HandEyeDevice::kHeldPoseBytes / kLargePoseBytes;
  const Case cases[] = {
      {"robot poses", handEye,
       [](int i) { return poseRequest("AddPoseAndGetPatternImg", i, kPoseBytes); },
       [](int i) { return poseOf(i, kPoseBytes); }, HandEyeDevice::kHeldPoses,
       static_cast<int>(HandEyeDevice::kHeldPoses) + 10},
      {"robot poses of the older interface", handEye,
       [](int i) { return poseRequest("AddPoseAndDetect", i, kPoseBytes); },
       [](int i) { return poseOf(i, kPoseBytes); }, HandEyeDevice::kHeldPoses,
       static_cast<int>(HandEyeDevice::kHeldPoses) + 10},
      {"robot poses of 64 KiB", handEye,
       [](int i) { return poseRequest("AddPoseAndDetect", i, kLargePoseBytes); },
       [](int i) { return poseOf(i, kLargePoseBytes); }, largePosesHeld,
       static_cast<int>(largePosesHeld) + 4},
      {"GPIO writes",
       [](DeviceEmulator& emulator) {
         auto device = std::make_shared<ProfilerDevice>(emulator);
         return Recorder{device, [device]() { return pairTexts(device->gpoWrites()); }};
       },
       [](int i) {
         Json::Value request(Json::objectValue);
         request["cmd"] = "SetControllerGPO";
         request["gpo_line_num"] = i;
         request["gpo_value"] = i % 2;
         return request;
       },
       [](int i) { return std::to_string(i) + "," + std::to_string(i % 2); },
       ProfilerDevice::kHeldGpoWrites, static_cast<int>(ProfilerDevice::kHeldGpoWrites) + 10},
      {"light indicator updates",
       [](DeviceEmulator& emulator) {
         auto device = std::make_shared<LegacyDevice>(
             emulator, orbisk_emulator::LegacyDeviceProfile::profiler());
         return Recorder{device, [device]() { return pairTexts(device->lightIndicatorUpdates()); }};
       },
       [](int i) {
         Json::Value request(Json::objectValue);
         request["cmd"] = "UpdateLightIndicator";
         request["light_indicator_status"] = i;
         request["light_indicator_type"] = 1;
         return request;
       },
       [](int i) { return std::to_string(i) + ",1"; }, LegacyDevice::kHeldIndicatorUpdates,
       static_cast<int>(LegacyDevice::kHeldIndicatorUpdates) + 10},
  };
  for (const Case& c : cases) {
    auto emulator = linktest::startDevice();
    ASSERT_TRUE(emulator) << "no free loopback address";
    // The emulator's own log is not what this test is about.
    emulator->setRequestLogBound(0, 0);
    const Recorder recorder = c.install(*emulator);
    auto client = linktest::connectedClient(emulator->address());
    ASSERT_TRUE(client) << c.name;
    for (int i = 0; i < c.sent; ++i) {
      ASSERT_FALSE(client->requestReplyString(text(c.request(i)), false, 1000).empty())
          << c.name << ": request " << i;
    }
    const std::vector<std::string> held = recorder.held();
    ASSERT_EQ(held.size(), c.bound) << c.name;
    const int firstHeld = c.sent - static_cast<int>(c.bound);
    for (size_t i = 0; i < held.size(); ++i) {
      ASSERT_EQ(held[i], c.record(firstHeld + static_cast<int>(i))) << c.name << ": record " << i;
    }
    // The device stops serving before it goes.
    emulator->stop();
  }
}

// The poses that are no longer held still count: the calibration and the pattern image go by
// every pose received since the board or mounting mode was set.
TEST(EmulatorRecordBound, DroppedPosesStillCount) {
  auto emulator = linktest::startDevice();
  ASSERT_TRUE(emulator) << "no free loopback address";
  HandEyeDevice device(*emulator);
  auto client = linktest::connectedClient(emulator->address());
  ASSERT_TRUE(client);
  const int sent = static_cast<int>(HandEyeDevice::kHeldPoses) + 7;
  std::string pattern;
  for (int i = 0; i < sent; ++i) {
    pattern = client->requestReplyString(text(poseRequest("AddPoseAndGetPatternImg", i, 64)), false,
                                         1000);
  }
  // The pattern image, at the reply's end, counts the poses in its black squares' green.
  const std::string expected = HandEyeDevice::patternPixels(8, 6, static_cast<size_t>(sent));
  ASSERT_GE(pattern.size(), expected.size());
  EXPECT_EQ(pattern.substr(pattern.size() - expected.size()), expected);
  EXPECT_EQ(device.poses().size(), HandEyeDevice::kHeldPoses);
  emulator->stop();
}

// A client of a device's command port that sends without reading: a ZeroMQ DEALER socket, each
// request behind the empty delimiter that a REQ socket adds.
class RawClient {
 public:
  explicit RawClient(const std::string& address)
      : context(zmq_ctx_new()), socket(zmq_socket(context, ZMQ_DEALER)) {
    const int linger = 0;
    zmq_setsockopt(socket, ZMQ_LINGER, &linger, sizeof(linger));
    zmq_connect(socket, ("tcp://" + address + ":5577").c_str());
  }
  ~RawClient() {
    zmq_close(socket);
    zmq_ctx_term(context);
  }
  RawClient(const RawClient&) = delete;
  RawClient& operator=(const RawClient&) = delete;

  bool send(const Json::Value& request) {
    const std::string body = text(request);
    return zmq_send(socket, "", 0, ZMQ_SNDMORE) == 0 &&
           zmq_send(socket, body.data(), body.size(), 0) == static_cast<int>(body.size());
  }
  // The next reply's body, or nothing within `timeoutMs`.
  std::optional<std::string> receive(int timeoutMs) {
    zmq_setsockopt(socket, ZMQ_RCVTIMEO, &timeoutMs, sizeof(timeoutMs));
    std::vector<std::string> frames;
    int more = 1;
    while (more) {
      zmq_msg_t message;
      zmq_msg_init(&message);
      if (zmq_msg_recv(&message, socket, 0) < 0) {
        zmq_msg_close(&message);
        return std::nullopt;
      }
      frames.emplace_back(static_cast<const char*>(zmq_msg_data(&message)), zmq_msg_size(&message));
      more = zmq_msg_more(&message);
      zmq_msg_close(&message);
    }
    return frames.back();
  }

 private:
  void* context;
  void* socket;
};

// The replies waiting for their delay, per connection: the newest within the count and the byte
// bound, the newest alone however large; a reply sent twice is held once. Each connection has a
// bound of its own. The large replies wait longer than the test runs (their requests take a
// while to serve under the sanitizers); the short ones come within seconds, to show which are
// held.
TEST(EmulatorRecordBound, AConnectionHoldsItsNewestDelayedRepliesWithinTheBound) {
  constexpr size_t kCount = DeviceEmulator::kPendingRepliesPerConnection;
  constexpr size_t kBytes = DeviceEmulator::kPendingReplyBytesPerConnection;
  constexpr int kComingMs = 2000;
  constexpr int kNeverMs = 600000;
  struct PendingCase {
    const char* name;
    size_t replyBytes;
    int copies;
    int sent;
    int held;
    int delayMs;
  };
  const PendingCase cases[] = {
      {"replies of a quarter of the byte bound", kBytes / 4, 1, 6, 4, kNeverMs},
      {"a reply larger than the byte bound", kBytes + 1, 1, 3, 1, kNeverMs},
      {"short replies", 16, 1, static_cast<int>(kCount) + 40, static_cast<int>(kCount), kComingMs},
      {"replies sent twice", 16, 2, static_cast<int>(kCount) + 10, static_cast<int>(kCount),
       kComingMs},
  };
  auto emulator = linktest::startDevice();
  ASSERT_TRUE(emulator) << "no free loopback address";
  emulator->setRequestLogBound(0, 0);
  emulator->setHandler("Echo", [](const Json::Value& request, const std::string&) {
    std::string body = std::to_string(request["id"].asInt()) + ",";
    body.resize(std::max<size_t>(body.size(), request["bytes"].asUInt64()), '.');
    return Reply::raw(std::move(body))
        .delayedBy(request["delay"].asInt())
        .sentTimes(request["copies"].asInt());
  });
  // One connection a case, each case's requests all served before the next case's are sent.
  std::vector<std::unique_ptr<RawClient>> clients;
  size_t sent = 0;
  size_t held = 0;
  for (const PendingCase& c : cases) {
    clients.push_back(std::make_unique<RawClient>(emulator->address()));
    for (int i = 0; i < c.sent; ++i) {
      Json::Value request(Json::objectValue);
      request["cmd"] = "Echo";
      request["id"] = i;
      request["bytes"] = Json::UInt64(c.replyBytes);
      request["copies"] = c.copies;
      request["delay"] = c.delayMs;
      ASSERT_TRUE(clients.back()->send(request)) << c.name;
    }
    sent += static_cast<size_t>(c.sent);
    held += static_cast<size_t>(c.held);
    // Without a bound the replies held would be at least every request sent but the last.
    ASSERT_TRUE(testsupport::waitUntil(
        [&]() {
          return emulator->countRequests("Echo") == sent && emulator->pendingReplies() == held;
        },
        linktest::kGenerous))
        << c.name << ": " << emulator->countRequests("Echo") << " requests, "
        << emulator->pendingReplies() << " replies held";
  }
  // The replies held come when due, in order, each as often as it was to be sent; none of the
  // dropped ones ever comes. (ZeroMQ passes on only a few replies at once to a connection, so
  // of replies that fall due together some may not reach the client.)
  for (size_t k = 0; k < clients.size(); ++k) {
    const PendingCase& c = cases[k];
    if (c.delayMs == kNeverMs) continue;
    std::vector<int> ids;
    int timeoutMs = c.delayMs + 10000;
    while (const std::optional<std::string> reply = clients[k]->receive(timeoutMs)) {
      timeoutMs = 300;
      ids.push_back(std::stoi(reply->substr(0, reply->find(','))));
      ASSERT_EQ(reply->size(), std::max(c.replyBytes, std::to_string(ids.back()).size() + 1))
          << c.name;
    }
    ASSERT_FALSE(ids.empty()) << c.name;
    EXPECT_GE(ids.front(), c.sent - c.held) << c.name << ": a dropped reply came";
    for (size_t i = 1; i < ids.size(); ++i) {
      EXPECT_GE(ids[i], ids[i - 1]) << c.name;
      EXPECT_LE(std::count(ids.begin(), ids.end(), ids[i]), c.copies) << c.name;
    }
  }
  // The large replies still wait; stopping drops them.
  EXPECT_EQ(emulator->pendingReplies(), static_cast<size_t>(cases[0].held + cases[1].held));
  emulator->stop();
}

// An emulated profiler with its request log off, and a client connected to it.
struct ServedProfiler {
  explicit ServedProfiler(const orbisk_emulator::ProfilerProfile& profile)
      : emulator(linktest::startDevice()) {
    if (!emulator) return;
    emulator->setRequestLogBound(0, 0);
    device = std::make_unique<ProfilerDevice>(*emulator, profile);
    client = linktest::connectedClient(emulator->address());
  }
  // The device stops serving before it goes.
  ~ServedProfiler() {
    if (emulator) emulator->stop();
  }
  ServedProfiler(const ServedProfiler&) = delete;
  ServedProfiler& operator=(const ServedProfiler&) = delete;

  // The document of the reply to a command, behind its 4-byte prefix.
  Json::Value command(const std::string& cmd) {
    const std::string reply = client->requestReplyString("{\"cmd\": \"" + cmd + "\"}", false, 1000);
    Json::Value document;
    std::unique_ptr<Json::CharReader> reader(Json::CharReaderBuilder().newCharReader());
    if (reply.size() > 4) {
      reader->parse(reply.data() + 4, reply.data() + reply.size(), &document, nullptr);
    }
    return document;
  }

  std::unique_ptr<DeviceEmulator> emulator;
  std::unique_ptr<ProfilerDevice> device;
  std::shared_ptr<vantrel::ZmqClientImpl> client;
};

// A client that sends batch requests and never reads, while the device waits the longest
// "BatchRetrievalTimeout" for lines that no trigger asked for: the device holds the bound of
// replies for it, not one a request.
TEST(EmulatorRecordBound, BatchRequestsThatNobodyReadsHoldTheBoundOfReplies) {
  orbisk_emulator::ProfilerProfile profile;
  profile.batchRetrievalTimeoutMs = 600000;
  ServedProfiler profiler(profile);
  ASSERT_TRUE(profiler.emulator) << "no free loopback address";
  ASSERT_TRUE(profiler.client);
  ASSERT_EQ(profiler.command("AcquisitionStart")["err_code"].asInt(), 0);
  DeviceEmulator* emulator = profiler.emulator.get();
  RawClient reader(emulator->address());
  const int sent = static_cast<int>(DeviceEmulator::kPendingRepliesPerConnection) * 4;
  Json::Value request(Json::objectValue);
  request["cmd"] = "CaptureImage";
  request["image_type"] = orbisk_emulator::kProfileBatchImageType;
  request["protocol_version"] = 1;
  for (int i = 0; i < sent; ++i) ASSERT_TRUE(reader.send(request)) << i;
  ASSERT_TRUE(testsupport::waitUntil(
      [&]() {
        return emulator->countRequests("CaptureImage") == static_cast<size_t>(sent) &&
               emulator->pendingReplies() == DeviceEmulator::kPendingRepliesPerConnection;
      },
      linktest::kGenerous))
      << emulator->pendingReplies() << " replies held";
}

// The line buffer of software triggers: a trigger whose lines do not fit is refused as the device
// refuses a command and queues nothing; the lines queued before still come, one after the other.
// At the slowest line rate and the longest batches (where the times of the queued lines once ran
// past what a signed 64-bit count of nanoseconds holds).
TEST(EmulatorRecordBound, TriggersBeyondTheLineBufferAreRefused) {
  orbisk_emulator::ProfilerProfile profile;
  profile.dataPointsPerProfile = 8;
  profile.scanLineCount = 100000;
  profile.lineRateHz = 10;
  profile.batchRetrievalTimeoutMs = 350;
  ServedProfiler profiler(profile);
  ASSERT_TRUE(profiler.emulator) << "no free loopback address";
  ASSERT_TRUE(profiler.client);
  const ProfilerDevice& device = *profiler.device;
  ASSERT_EQ(profiler.command("AcquisitionStart")["err_code"].asInt(), 0);
  const auto fitting = static_cast<int>(ProfilerDevice::kLineBufferLines / 100000);
  for (int i = 0; i < fitting + 50; ++i) {
    const Json::Value reply = profiler.command("FrameStart");
    if (i < fitting) {
      ASSERT_TRUE(reply["frame_start"]["err_status"].asBool()) << "trigger " << i;
      continue;
    }
    ASSERT_FALSE(reply["frame_start"]["err_status"].asBool()) << "trigger " << i;
    ASSERT_EQ(reply["err_code"].asInt(), 1) << "trigger " << i;
    ASSERT_EQ(reply["err_msg"].asString(), "The line buffer is full.") << "trigger " << i;
  }
  EXPECT_EQ(device.bufferedLines(), static_cast<uint64_t>(fitting) * 100000);

  // The first lines measured come (line indices from 1 on), and leave the buffer.
  const std::string batch = profiler.client->requestReplyString(
      "{\"cmd\": \"CaptureImage\", \"image_type\": 1304, \"protocol_version\": 1}", false, 5000);
  ASSERT_GT(batch.size(), 60u);
  EXPECT_EQ(vantrel::orbisk::judgeBatchReply(batch).replyCode, 2);
  // The block's line count (big-endian, at 28) and its first line index (little-endian, at 56).
  uint64_t lines = 0;
  for (int i = 28; i < 32; ++i) lines = lines << 8 | static_cast<unsigned char>(batch[i]);
  EXPECT_GE(lines, 1u);
  EXPECT_EQ(static_cast<unsigned char>(batch[56]), 1) << "the first line";
  EXPECT_EQ(device.bufferedLines(), static_cast<uint64_t>(fitting) * 100000 - lines);
  EXPECT_FALSE(profiler.command("FrameStart")["frame_start"]["err_status"].asBool());
}

}  // namespace
