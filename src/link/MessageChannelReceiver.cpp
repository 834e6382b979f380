#include "link/MessageChannelReceiver.h"

#include <json/value.h>
#include <json/writer.h>

#include <iostream>
#include <stdexcept>

#include "link/JsonDocument.h"
#include "link/ProtocolVocabulary.h"
#include "link/StatusMessages.h"
#include "link/ThreadStarter.h"

namespace vantrel {
namespace orbisk {
namespace {

constexpr int32_t kAcknowledgeFlag = 1;

struct EventMessage {
  int32_t eventFlags = 0;
  int64_t requestId = 0;
  EventData data;
};

// Throws with the reason when the text is not an object whose members have their types.
EventMessage parseEventMessage(const std::string& text) {
  Json::Value document;
  std::string reason;
  if (!parseJsonDocument(text, document, &reason)) throw std::runtime_error(reason);
  // A null document would pass the member reads below as an event of id 0.
  if (!document.isObject()) throw std::runtime_error("the event message is not a JSON object");
  // Reading a member of anything but an object or null throws Json::LogicError, as does a
  // member that cannot be read as its integer type; a missing member reads as 0.
  EventMessage message;
  message.eventFlags = document[vocab::kEventFlags].asInt();
  message.requestId = document[vocab::kRequestId].asInt64();
  message.data.eventId = document[vocab::kEventId].asInt();
  message.data.timestamp = document[vocab::kTimestamp].asInt64();
  message.data.frameId = document[vocab::kFrameId].asInt64();
  return message;
}

}  // namespace

std::string eventAcknowledgementText(int64_t requestId, int32_t eventId) {
  Json::Value ack;
  ack[vocab::kEventAck] = Json::Int64(requestId);
  ack[vocab::kEventId] = eventId;
  return Json::writeString(Json::StreamWriterBuilder(), ack);
}

MessageChannelReceiver::MessageChannelReceiver() = default;

MessageChannelReceiver::~MessageChannelReceiver() {
  running_ = false;
  std::lock_guard<std::mutex> lock(threadMutex_);
  if (!thread_.joinable()) return;
  if (thread_.get_id() == std::this_thread::get_id()) {
    thread_.detach();  // destroyed from its own callback, which the header forbids
  } else {
    thread_.join();
  }
}

ErrorStatus MessageChannelReceiver::addCallback(int32_t eventId, Callback callback) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (callbacks_.count(eventId) != 0) {
    return ErrorStatus(ErrorStatus::STATUS_CALLBACK_EXISTS,
                       "A callback function for this event has already been registered.\nPlease "
                       "check your client program.");
  }
  callbacks_.emplace(eventId, std::move(callback));
  return ErrorStatus();
}

void MessageChannelReceiver::removeCallback(int32_t eventId) {
  std::lock_guard<std::mutex> lock(mutex_);
  callbacks_.erase(eventId);
}

size_t MessageChannelReceiver::callbackCount() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return callbacks_.size();
}

bool MessageChannelReceiver::bind(uint16_t port) {
  // A thread that stopped itself from a callback may still send that event's acknowledgement:
  // the socket is not thread-safe, so it must be gone before the socket is bound anew.
  std::thread previous;
  {
    std::lock_guard<std::mutex> lock(threadMutex_);
    if (!running_ && thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) {
      previous = std::move(thread_);
    }
  }
  if (previous.joinable()) previous.join();
  socket_.bind(port);
  return socket_.status() == kChannelSocketOk;
}

bool MessageChannelReceiver::start(const std::string& peerAddress) {
  std::thread previous;
  {
    std::lock_guard<std::mutex> lock(threadMutex_);
    // A thread that stopped itself from a callback is still on its way out; it cannot be
    // replaced from inside that very callback.
    if (thread_.joinable() && thread_.get_id() == std::this_thread::get_id()) return false;
    previous = std::move(thread_);
  }
  if (previous.joinable()) previous.join();

  std::lock_guard<std::mutex> lock(threadMutex_);
  peerAddress_ = peerAddress;
  running_ = true;
  try {
    thread_ = startBackgroundThread(BackgroundThread::kEventReceiver, [this]() { run(); });
  } catch (const ThreadStartFailure&) {
    running_ = false;
    throw;
  }
  return true;
}

bool MessageChannelReceiver::stop() {
  running_ = false;
  std::thread finished;
  {
    std::lock_guard<std::mutex> lock(threadMutex_);
    // On the receiver thread itself (a callback unregistering or disconnecting) the thread
    // cannot be joined: it ends when the callback returns, and the next start() or the
    // destructor joins it.
    if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) {
      finished = std::move(thread_);
    }
  }
  if (finished.joinable()) finished.join();
  socket_.unbind();
  if (socket_.status() != kChannelSocketOk) return false;
  std::lock_guard<std::mutex> lock(mutex_);
  callbacks_.clear();
  return true;
}

std::string MessageChannelReceiver::dispatchEventMessage(const std::string& text) {
  EventMessage message;
  try {
    message = parseEventMessage(text);
  } catch (const std::exception& error) {
    std::cerr << kMessageParseErrorPrefix << error.what() << "\nPlease contact Technical Support."
              << std::endl;
    return std::string();
  }

  Callback callback;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    const auto found = callbacks_.find(message.data.eventId);
    if (found != callbacks_.end()) callback = found->second;
  }
  // Called without the lock, so that the callback may unregister events or disconnect.
  if (callback) callback(&message.data, nullptr);

  if (message.data.eventId == kEventDeviceMessage && (message.eventFlags & kAcknowledgeFlag)) {
    return eventAcknowledgementText(message.requestId, message.data.eventId);
  }
  return std::string();
}

void MessageChannelReceiver::run() {
  while (running_) {
    const ChannelMessage message = socket_.receiveMultipart();
    if (message.frames.empty()) continue;
    // The channel listens on every interface: only the device itself may deliver events.
    if (message.peerAddress != peerAddress_) continue;
    const std::string& payload = message.frames.back();
    if (payload.empty()) continue;
    const std::string ack = dispatchEventMessage(payload);
    if (!ack.empty()) socket_.sendAck(message.frames, ack);
  }
}

}  // namespace orbisk
}  // namespace vantrel
