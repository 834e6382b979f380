#pragma once

// One reply frame as the transport received it. Large binary replies (captures, profile
// batches, pattern images) are decoded where they arrived instead of being copied into a
// string first; the blocks that refer to the bytes share the message and keep it alive.
//
// Thread safety: the message is written only by the one receive that fills it; after that it
// may be read, shared and released on any thread.

#include <zmq.h>

#include <cstddef>
#include <string>
#include <string_view>

namespace vantrel {

class ReceivedMessage {
 public:
  // An empty message, ready to receive into.
  ReceivedMessage();
  // A message of bytes that are already in memory (replies built by tests and benchmarks).
  explicit ReceivedMessage(std::string bytes);
  ~ReceivedMessage();
  ReceivedMessage(const ReceivedMessage&) = delete;
  ReceivedMessage& operator=(const ReceivedMessage&) = delete;

  std::string_view bytes() const;
  std::size_t size() const { return bytes().size(); }
  bool empty() const { return bytes().empty(); }

  // The transport's message object, for the one receive that fills it.
  zmq_msg_t* frame() { return &frame_; }
  // Drops the bytes, leaving an empty message.
  void clear();

 private:
  // zmq_msg_data takes a non-const message even to read it.
  mutable zmq_msg_t frame_;
  std::string text_;
  bool holdsText_ = false;
};

}  // namespace vantrel
