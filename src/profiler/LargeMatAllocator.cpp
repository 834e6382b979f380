/*
 * Supplies cv::Mat buffers from large blocks and returns them when OpenCV drops the last
 * reference. newLargeMat attaches the allocator to an empty matrix, whose create then calls
 * allocate; deallocate later finds the block through userdata.
 */
#include "profiler/LargeMatAllocator.h"

#include <cstring>
#include <memory>

#include "link/LargeAllocation.h"

namespace vantrel {
namespace orbisk {

namespace {

// Keeps each buffer's LargeBlock in the UMatData's userdata, so that deallocate can give the
// block back the way it came.
class LargeBlockMatAllocator : public cv::MatAllocator {
 public:
  cv::UMatData* allocate(int dims, const int* sizes, int type, void* data, size_t* step,
                         cv::AccessFlag, cv::UMatUsageFlags) const override {
    size_t total = CV_ELEM_SIZE(type);
    // Works from the innermost dimension outwards. For 100 x 640 CV_32F, step[1] = 4, step[0] =
    // 2560 and the total is 256000 bytes. With caller's data, a given wider step is kept and
    // counted instead.
    for (int i = dims - 1; i >= 0; --i) {
      if (step) {
        if (data && step[i] != cv::Mat::AUTO_STEP) {
          CV_Assert(total <= step[i]);
          total = step[i];
        } else {
          step[i] = total;
        }
      }
      total *= sizes[i];
    }
    auto u = std::make_unique<cv::UMatData>(this);
    if (data) {
      u->data = u->origdata = static_cast<uchar*>(data);
      u->flags |= cv::UMatData::USER_ALLOCATED;
    } else {
      auto block = std::make_unique<LargeBlock>();
      *block = allocateLargeBlock(total);
      u->data = u->origdata = static_cast<uchar*>(block->data);
      // Ownership of the descriptor passes to userdata; until here the unique_ptrs free it and the
      // header if an allocation throws.
      u->userdata = block.release();
    }
    u->size = total;
    return u.release();
  }

  bool allocate(cv::UMatData* u, cv::AccessFlag, cv::UMatUsageFlags) const override {
    return u != nullptr;
  }

  void deallocate(cv::UMatData* u) const override {
    if (!u) return;
    CV_Assert(u->urefcount == 0 && u->refcount == 0);
    // Memory supplied by the caller stays the caller's; only the header is deleted then.
    if (!(u->flags & cv::UMatData::USER_ALLOCATED)) {
      LargeBlock* block = static_cast<LargeBlock*>(u->userdata);
      if (block) releaseLargeBlock(*block);
      delete block;
      u->userdata = nullptr;
      u->origdata = nullptr;
    }
    delete u;
  }
};

}  // namespace

cv::MatAllocator* largeMatAllocator() {
  // Never destroyed: matrices held by static objects may be released after every destructor.
  static cv::MatAllocator* const allocator = new LargeBlockMatAllocator;
  return allocator;
}

cv::Mat newLargeMat(int rows, int cols, int type) {
  cv::Mat m;
  // Must precede create, which would otherwise take OpenCV's default allocator.
  m.allocator = largeMatAllocator();
  m.create(rows, cols, type);
  return m;
}

cv::Mat largeClone(const cv::Mat& source) {
  cv::Mat copy = newLargeMat(source.rows, source.cols, source.type());
  // Counts only the pixels, not the row padding, so a source that is a view into a wider matrix is
  // copied correctly row by row.
  const size_t rowBytes = static_cast<size_t>(source.cols) * source.elemSize();
  const int rows = source.rows;
#pragma omp parallel for schedule(static)
  for (int r = 0; r < rows; ++r) std::memcpy(copy.ptr(r), source.ptr(r), rowBytes);
  return copy;
}

}  // namespace orbisk
}  // namespace vantrel
