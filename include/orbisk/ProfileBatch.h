#pragma once

// A batch of laser profiles as a profiler delivers them: one row per profile, and in each row the
// profile index, the encoder value at which the profile was taken, and per point an intensity byte
// and a depth value (NaN where the point has no measurement).
//
// Units: depths are millimetres (NaN where nothing was measured). The points of a profile lie the
// profiler's "XAxisResolution" apart and consecutive profiles its "YResolution" apart (both mm,
// parameters of its current user set), so the point in column c of row r lies at
// x = c x XAxisResolution, y = r x YResolution:
//   double xStep = 0; profiler.currentUserSet().getFloatValue("XAxisResolution", xStep);
//   double x = c * xStep;  float z = batch.getProfile(r).depth[c];  // mm; NaN: not measured
//
// Thread safety: a batch has no lock. Copies of a ProfileBatch share one batch; it must not be read
// on one thread while another writes it. The library writes a polled batch only inside the
// retrieval call the application makes, and a callback batch only on the callback thread.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>

#include "orbisk/Common.h"
#include "orbisk/Export.h"

namespace vantrel {
namespace orbisk {

class ProfileBatchImpl;
class ProfileBatchAccess;
struct BatchArrayEditor;

// Rows of `width` elements each. The elements are shared between copies: a copy carries its own
// width, height and capacity, so after the batch grows into new storage a copy taken before
// keeps showing the old elements.
template <typename T>
class BatchArray {
 public:
  BatchArray() = default;

  // Elements per row.
  std::size_t width() const { return width_; }
  // Rows in use.
  std::size_t height() const { return height_; }
  // Rows for which storage is allocated.
  std::size_t capacity() const { return capacity_; }
  // True when no row is in use.
  bool isEmpty() const { return height_ == 0; }

  // The row-major elements (nullptr while nothing was allocated); row r starts at r x width.
  T* data() { return data_.get(); }
  const T* data() const { return data_.get(); }

  // Checked access; throws std::out_of_range "invalid subscript" outside the rows in use.
  T& at(std::size_t row, std::size_t col) {
    checkIndex(row, col);
    return data_[row * width_ + col];
  }
  const T& at(std::size_t row, std::size_t col) const {
    checkIndex(row, col);
    return data_[row * width_ + col];
  }

 private:
  friend struct BatchArrayEditor;

  void checkIndex(std::size_t row, std::size_t col) const {
    if (!data_ || row >= height_ || col >= width_) throw std::out_of_range("invalid subscript");
  }

  std::size_t width_ = 0;
  std::size_t height_ = 0;
  std::size_t capacity_ = 0;
  std::shared_ptr<T[]> data_;
};

// One row of a batch. The pointers point into the batch's own arrays: they stay valid until the
// batch grows into new storage or its last holder releases it.
//
// profileIndex is the device's line number less 1. The device counts its lines from 1 in 16
// bits: its 65,536th line comes as 0 and reads 4294967295, and the count then starts over at 0.
// Take profileIndex % 65536 to follow the sequence across that wrap. A row without a valid line
// (an invalid line, a callback batch's padding) reads profileIndex 0 and encoder 0, exactly
// like a real line 0 (the device's first line, and every 65,536th after it), so the index does
// not tell them apart: such a row has intensity 0 and every depth NaN. An incomplete callback
// batch (BATCH_FLAG_INCOMPLETE) is padded at its end up to "ScanLineCount" rows, and
// validHeight() counts the rows that hold a valid line: when no line was invalid, the rows from
// validHeight() on are the padding.
struct ORBISK_API Profile {
  uint32_t profileIndex = 0;
  uint32_t encoder = 0;
  const unsigned char* intensity = nullptr;  // width() intensity bytes
  const float* depth = nullptr;              // width() depth values, NaN without a measurement
};

// A handle: copies share one batch (only append copies profile data).
class ORBISK_API ProfileBatch {
 public:
  // Bits of getFlag(); 0 means no flag.
  enum BatchFlag {
    // Some profiles of the batch are missing: a block held invalid profile lines, or a callback
    // batch holds fewer rows than the profiler's "ScanLineCount".
    BATCH_FLAG_INCOMPLETE = 1,
  };

  // An empty batch whose profiles hold `width` points: status {0, ""}, no flags, no rows.
  explicit ProfileBatch(std::size_t width);
  ProfileBatch(const ProfileBatch& other);
  ProfileBatch& operator=(const ProfileBatch& other);
  ~ProfileBatch();

  // Appends a copy of other's rows (other may be this batch). Returns false when the widths
  // differ; the profile-index and encoder arrays (always one wide) have then already been
  // extended, while the points, the flags, the valid-row count and the status stay as they were.
  // On success other's flags are added, its valid rows counted, and its status adopted when its
  // code is not 0. Throws std::bad_alloc when the rows cannot be allocated.
  bool append(const ProfileBatch& other);

  // For flag 0: true when no flag is set; otherwise true when that bit is set.
  bool checkFlag(BatchFlag flag) const;

  // Empties the batch (rows zeroed, flags, status and valid rows reset) keeping its storage, so a
  // refill allocates nothing.
  void clear();

  // Copies of the arrays that share their elements (no pixel is copied).
  BatchArray<float> getDepthMap() const;
  BatchArray<unsigned char> getIntensityImage() const;
  // One column: the rows' profile indices (see Profile) and encoder values.
  BatchArray<unsigned int> getProfileIndexArray() const;
  BatchArray<unsigned int> getEncoderArray() const;

  // The outcome of the retrieval that filled the batch.
  ErrorStatus getErrorStatus() const;
  int getFlag() const;

  // The row `index`. Throws std::out_of_range "invalid subscript" when the row is outside the
  // batch or the batch is zero points wide.
  Profile getProfile(std::size_t index) const;

  std::size_t height() const;
  bool isEmpty() const;
  // Makes room for `rows` rows in every array (never shrinks). Throws std::bad_alloc when the
  // storage cannot be allocated; the batch then keeps its old storage.
  void reserve(std::size_t rows);
  // Rows decoded from valid profile lines. A batch replayed by a VirtualProfiler reports 0: the
  // archive keeps no valid-row count.
  std::size_t validHeight() const;
  std::size_t width() const;

 private:
  friend class ProfileBatchAccess;
  std::shared_ptr<ProfileBatchImpl> impl;
};

// An application's acquisition callback: called on the library's callback thread with the batch of
// one cycle and the userData given at registration. The batch belongs to the library: it is reset
// and refilled by the next cycle, so copy what you keep (append it to a batch of your own).
using AcquisitionCallback = std::function<void(const ProfileBatch& batch, void* userData)>;

}  // namespace orbisk
}  // namespace vantrel
