/*
 * Keeps a batch of profiles as four parallel arrays in which row i describes one profile, and
 * gives handles shared access to them. Growing storage and changing the row count are separate
 * steps. Code that fills rows in place, such as the batch decoder, reserves first, writes behind
 * the current height and then resizes so that the new rows count. The handle methods forward to
 * one implementation object held by shared pointer.
 */
#include "profiler/ProfileBatchImpl.h"

#include <cstring>
#include <limits>
#include <stdexcept>

#include "camera/UninitializedArray.h"

namespace vantrel {
namespace orbisk {

// Capacity becomes exactly the requested row count, with no spare room: adding 10 rows to a full
// array of 100 allocates 110 and copies 100. Reserving the final size up front avoids repeating
// that copy for each small append. Element pointers taken before a growth still refer to the old
// storage.
template <typename T>
void BatchArrayEditor::reserve(BatchArray<T>& array, std::size_t rows) {
  if (rows <= array.capacity_) return;
  std::shared_ptr<T[]> storage = allocateUninitialized<T>(array.width_, rows);
  if (storage && array.data_ && array.height_ > 0) {
    std::memcpy(storage.get(), array.data_.get(), array.height_ * array.width_ * sizeof(T));
  }
  // Replaced last, because the copy above reads the old storage and a throwing allocation must not
  // disturb it.
  array.data_ = std::move(storage);
  array.capacity_ = rows;
}

// The template body is visible only in this source file, so an element type used elsewhere needs
// its own instantiation here to link.
template void BatchArrayEditor::reserve(BatchArray<unsigned int>&, std::size_t);
template void BatchArrayEditor::reserve(BatchArray<unsigned char>&, std::size_t);
template void BatchArrayEditor::reserve(BatchArray<float>&, std::size_t);

namespace {

// Here count is a zero-based element index, not a row number, and must lie strictly below the
// elements in use.
template <typename T>
bool elementsInUse(const BatchArray<T>& array, std::size_t count) {
  return array.data() != nullptr && count < array.height() * array.width();
}

// Appends a copy of `other`'s rows; false (and nothing changed) when the widths differ.
template <typename T>
bool appendRows(BatchArray<T>& array, const BatchArray<T>& other) {
  if (array.width() != other.width()) return false;
  const std::size_t added = other.height();
  if (added == 0) return true;
  if (array.height() > std::numeric_limits<std::size_t>::max() - added) {
    throw std::length_error("ProfileBatch size is too large");
  }
  // Comparing the free rows avoids a sum, but relies on height never exceeding capacity; otherwise
  // the unsigned difference would wrap.
  if (array.capacity() - array.height() < added) {
    BatchArrayEditor::reserve(array, array.height() + added);
  }
  const std::size_t count = added * array.width();
  if (count > 0 && other.data() != nullptr) {
    std::memcpy(array.data() + array.height() * array.width(), other.data(), count * sizeof(T));
  }
  BatchArrayEditor::setHeight(array, array.height() + added);
  return true;
}

// Storage and capacity stay for reuse. The zeroing must precede the height change, since it takes
// its length from the height.
template <typename T>
void clearRows(BatchArray<T>& array) {
  if (array.data() != nullptr) {
    std::memset(static_cast<void*>(array.data()), 0, array.height() * array.width() * sizeof(T));
  }
  BatchArrayEditor::setHeight(array, 0);
}

}  // namespace

// Indices and encoder values have width 1, so their element index equals the row number.
ProfileBatchImpl::ProfileBatchImpl(std::size_t width)
    : profileIndices(BatchArrayEditor::make<unsigned int>(1)),
      encoderValues(BatchArrayEditor::make<unsigned int>(1)),
      intensity(BatchArrayEditor::make<unsigned char>(width)),
      depth(BatchArrayEditor::make<float>(width)) {}

void ProfileBatchImpl::reserve(std::size_t rows) {
  BatchArrayEditor::reserve(profileIndices, rows);
  BatchArrayEditor::reserve(encoderValues, rows);
  BatchArrayEditor::reserve(intensity, rows);
  BatchArrayEditor::reserve(depth, rows);
}

// All four reservations finish before any height changes, so a failed allocation leaves the row
// counts as they were.
void ProfileBatchImpl::resize(std::size_t rows) {
  reserve(rows);
  BatchArrayEditor::setHeight(profileIndices, rows);
  BatchArrayEditor::setHeight(encoderValues, rows);
  BatchArrayEditor::setHeight(intensity, rows);
  BatchArrayEditor::setHeight(depth, rows);
}

void ProfileBatchImpl::setFlag(int32_t bits, bool on) {
  if (bits == 0) {
    flags = 0;
  } else if (on) {
    flags |= bits;
  } else {
    flags &= ~bits;
  }
}

bool ProfileBatchImpl::append(const ProfileBatchImpl& other) {
  // Copies first: appending a batch to itself must read the rows it had before.
  const BatchArray<unsigned int> otherIndices = other.profileIndices;
  const BatchArray<unsigned int> otherEncoders = other.encoderValues;
  const BatchArray<unsigned char> otherIntensity = other.intensity;
  const BatchArray<float> otherDepth = other.depth;
  const int32_t otherFlags = other.flags;
  const uint64_t otherValidRows = other.validRows;
  const ErrorStatus otherStatus = other.status;

  if (!appendRows(profileIndices, otherIndices)) return false;
  if (!appendRows(encoderValues, otherEncoders)) return false;
  if (!appendRows(intensity, otherIntensity)) return false;
  if (!appendRows(depth, otherDepth)) return false;
  // Flags accumulate from both batches, while the status changes only if the other batch carries
  // an error; appending a successful batch keeps an earlier error.
  flags |= otherFlags;
  validRows += otherValidRows;
  if (otherStatus.code != ErrorStatus::STATUS_SUCCESS) status = otherStatus;
  return true;
}

void ProfileBatchImpl::clear() {
  flags = 0;
  status = ErrorStatus();
  validRows = 0;
  clearRows(profileIndices);
  clearRows(encoderValues);
  clearRows(intensity);
  clearRows(depth);
}

Profile ProfileBatchImpl::getProfile(std::size_t index) const {
  const std::size_t w = depth.width();
  // The division guards index * w against wrapping to a small, seemingly valid offset. With w = 4
  // and 3 rows, index 2 gives 8 < 12 and passes, while index 3 gives 12 and throws. A width of 0
  // always throws.
  const bool inside = elementsInUse(profileIndices, index) && elementsInUse(encoderValues, index) &&
                      (w == 0 || index <= std::numeric_limits<std::size_t>::max() / w) &&
                      elementsInUse(intensity, index * w) && elementsInUse(depth, index * w);
  if (!inside) throw std::out_of_range("invalid subscript");
  Profile profile;
  profile.profileIndex = profileIndices.data()[index];
  profile.encoder = encoderValues.data()[index];
  profile.intensity = intensity.data() + index * w;
  profile.depth = depth.data() + index * w;
  return profile;
}

// The handle.

ProfileBatch::ProfileBatch(std::size_t width) : impl(std::make_shared<ProfileBatchImpl>(width)) {}
// Copying a handle copies the shared pointer, so both handles see each other's changes.
ProfileBatch::ProfileBatch(const ProfileBatch& other) = default;
ProfileBatch& ProfileBatch::operator=(const ProfileBatch& other) = default;
ProfileBatch::~ProfileBatch() = default;

bool ProfileBatch::append(const ProfileBatch& other) { return impl->append(*other.impl); }

// Flag 0 asks whether no flag is set; for a value with several bits, one match is enough.
bool ProfileBatch::checkFlag(BatchFlag flag) const {
  if (flag == 0) return impl->flags == 0;
  return (impl->flags & flag) != 0;
}

void ProfileBatch::clear() { impl->clear(); }
BatchArray<float> ProfileBatch::getDepthMap() const { return impl->depth; }
BatchArray<unsigned char> ProfileBatch::getIntensityImage() const { return impl->intensity; }
BatchArray<unsigned int> ProfileBatch::getProfileIndexArray() const { return impl->profileIndices; }
BatchArray<unsigned int> ProfileBatch::getEncoderArray() const { return impl->encoderValues; }
ErrorStatus ProfileBatch::getErrorStatus() const { return impl->status; }
int ProfileBatch::getFlag() const { return impl->flags; }
Profile ProfileBatch::getProfile(std::size_t index) const { return impl->getProfile(index); }
std::size_t ProfileBatch::height() const { return impl->height(); }
bool ProfileBatch::isEmpty() const { return impl->height() == 0; }
void ProfileBatch::reserve(std::size_t rows) { impl->reserve(rows); }
std::size_t ProfileBatch::validHeight() const { return static_cast<std::size_t>(impl->validRows); }
std::size_t ProfileBatch::width() const { return impl->width(); }

}  // namespace orbisk
}  // namespace vantrel
