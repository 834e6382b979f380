#pragma once

// Matrices of the profile post-processing whose storage comes from the large-block pool of
// link/LargeAllocation.h. Every step of the chain makes full-size copies of a batch's depth map
// (a padded copy, an output, the aligners' copies); from the ordinary heap each of them is
// mapped afresh and faulted in 4 KiB at a time on every batch, which costs more than the step's
// arithmetic. Matrices from here are faulted in 2 MiB at a time and, once given back, are kept
// for the next batch's matrices of the same size, already mapped.
//
// The matrices behave as any cv::Mat: copies share the buffer, the last one gives it back, and
// OpenCV functions that write into them keep their storage when size and type fit. Contents of
// a new matrix are unspecified.
//
// Thread safety: matrices may be created and released on any thread.

#include <opencv2/core.hpp>

namespace vantrel {
namespace orbisk {

// The allocator behind the matrices below (lives for the whole process).
cv::MatAllocator* largeMatAllocator();

// A new rows x cols matrix of the given type from the pool; contents unspecified.
cv::Mat newLargeMat(int rows, int cols, int type);

// A continuous copy of source (same size and type) in a matrix from the pool, its rows copied
// on the OpenMP threads of the calling thread.
cv::Mat largeClone(const cv::Mat& source);

}  // namespace orbisk
}  // namespace vantrel
