#pragma once

// The implementation behind a ProfileBatch, and the internal operations through which the batch
// decoder, the retrieval paths, the post-processing and the archive fill a batch in place.
//
// Thread safety: none; see ProfileBatch.

#include <cstddef>
#include <cstdint>
#include <memory>

#include "orbisk/Common.h"
#include "orbisk/ProfileBatch.h"

namespace vantrel {
namespace orbisk {

// The library's write access to a BatchArray.
struct BatchArrayEditor {
  template <typename T>
  static BatchArray<T> make(std::size_t width) {
    BatchArray<T> array;
    array.width_ = width;
    return array;
  }
  // Makes room for `rows` rows: new uninitialised storage holding a copy of the rows in use.
  // Never shrinks. Throws std::bad_alloc / std::length_error leaving the array unchanged.
  template <typename T>
  static void reserve(BatchArray<T>& array, std::size_t rows);
  template <typename T>
  static void setHeight(BatchArray<T>& array, std::size_t rows) {
    array.height_ = rows;
  }
};

class ProfileBatchImpl {
 public:
  explicit ProfileBatchImpl(std::size_t width);

  std::size_t width() const { return depth.width(); }
  std::size_t height() const { return depth.height(); }

  // Every array gets at least `rows` rows of storage and exactly `rows` rows in use. Rows that
  // become visible again or newly are not initialised here: the caller fills them.
  void resize(std::size_t rows);
  void reserve(std::size_t rows);
  // Sets (on) or clears the bits; bits 0 clears every flag.
  void setFlag(int32_t bits, bool on);
  void setErrorStatus(const ErrorStatus& newStatus) { status = newStatus; }
  void setValidHeight(uint64_t rows) { validRows = rows; }

  bool append(const ProfileBatchImpl& other);
  void clear();
  Profile getProfile(std::size_t index) const;

  ErrorStatus status;
  BatchArray<unsigned int> profileIndices;
  BatchArray<unsigned int> encoderValues;
  BatchArray<unsigned char> intensity;
  BatchArray<float> depth;
  int32_t flags = 0;
  uint64_t validRows = 0;
};

// The library's door to a handle's implementation.
class ProfileBatchAccess {
 public:
  static const std::shared_ptr<ProfileBatchImpl>& impl(const ProfileBatch& batch) {
    return batch.impl;
  }
};

}  // namespace orbisk
}  // namespace vantrel
