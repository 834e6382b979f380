/*
 * Holds a reply's bytes in the transport's frame or in a string, with holdsText_ deciding which of
 * the two bytes() views.
 */
#include "link/ReceivedMessage.h"

#include <utility>

namespace vantrel {

ReceivedMessage::ReceivedMessage() { zmq_msg_init(&frame_); }

ReceivedMessage::ReceivedMessage(std::string bytes) : text_(std::move(bytes)), holdsText_(true) {
  zmq_msg_init(&frame_);
}

ReceivedMessage::~ReceivedMessage() { zmq_msg_close(&frame_); }

std::string_view ReceivedMessage::bytes() const {
  if (holdsText_) return text_;
  return std::string_view(static_cast<const char*>(zmq_msg_data(&frame_)), zmq_msg_size(&frame_));
}

void ReceivedMessage::clear() {
  zmq_msg_close(&frame_);
  // Initialised again after the close, because the destructor closes the frame in every case.
  zmq_msg_init(&frame_);
  text_.clear();
  holdsText_ = false;
}

}  // namespace vantrel
