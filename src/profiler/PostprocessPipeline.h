#pragma once

// Host-side post-processing of profile batches: a fixed chain of steps, each switched on and
// tuned by parameters of the profiler's current user set, edits the batch's depth map (and,
// for alignment, its intensity image) in place:
//   1. noise removal ("EnableNoiseRemoval", "NoiseRemovalSigmaCutOff");
//   2. Z- then X-axis alignment ("EnableZAxisAlignment", "EnableXAxisAlignment",
//      "ZAxisAlignROIList", "XAxisAlignROIList" and the tuning parameters of each axis);
//   3. blind-spot filtering ("EnableBlindSpotFiltering" and its tuning parameters).
// Every batch re-reads every parameter (each read is a device request). A read that fails, for
// whatever reason, leaves that setting's default in place without a report; an "Enable..."
// read that fails means the step is off.
//
// The first step that fails ends the chain: its status is the result, and the batch keeps what
// the steps before it wrote. Noise removal fails with -16 "An error occurred during the noise
// removal process" when it refuses its parameters; alignment fails with -16 and the texts of
// the failed axes when an area could not be aligned; an exception inside a step (from OpenCV or
// an allocation) fails it with -16 and the exception's text. Blind-spot filtering has no
// failure of its own.
//
// Thread safety: a pipeline is private to one call of postprocessProfileBatch; the steps use
// OpenMP and OpenCV parallel loops inside. Noise removal sets the OpenMP thread count of the
// calling thread to 4, which stays in force on that thread afterwards.

#include <memory>
#include <opencv2/core.hpp>

#include "orbisk/Common.h"
#include "orbisk/ProfileBatch.h"
#include "orbisk/UserSet.h"

namespace vantrel {
namespace orbisk {

// What getOutput can return: the matrices the steps last produced.
enum PostprocessOutputType {
  kAlignedDepth = 2,
  kAlignedIntensity = 3,
  kBlindSpotFilteredDepth = 4,
  kNoiseRemovedDepth = 5,
};

class PostprocessPipeline {
 public:
  virtual ~PostprocessPipeline() = default;
  // Runs the steps on the batch given to setInput and copies each step's results into it.
  virtual ErrorStatus run() = 0;
  // Wraps the batch's depth and intensity storage (nothing is copied). The batch must outlive
  // the pipeline's use of it and must not be resized meanwhile.
  virtual void setInput(ProfileBatch& batch) = 0;
  // The matrix of that type that its step last produced; empty when there is none.
  virtual cv::Mat getOutput(int type) const = 0;
  // The current depth and intensity that the next step would receive (shared headers).
  virtual void getInputs(cv::Mat& depth, cv::Mat& intensity) const = 0;
  virtual void clearInputs() = 0;
  virtual UserSet* userSet() const = 0;
};

// A pipeline with empty inputs whose steps read their parameters through userSet (which may be
// null: every step is then off).
std::unique_ptr<PostprocessPipeline> createPostprocessPipeline(UserSet* userSet);

// The entry of post-processing: the acquisition callback thread calls it once per retrieval
// cycle for a non-empty batch retrieved with status 0, passing the profiler's current user set,
// and stores `result` as the batch's error status (ProfileBatchImpl::setErrorStatus) before the
// application's callback sees the batch. Runs the whole chain on the batch in place, on the
// calling thread and its OpenMP threads; never throws. The batch must not be touched by any
// other thread meanwhile.
void postprocessProfileBatch(ErrorStatus& result, ProfileBatch& batch, UserSet* userSet);

}  // namespace orbisk
}  // namespace vantrel
