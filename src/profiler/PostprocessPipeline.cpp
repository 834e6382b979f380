/*
 * Runs a fixed chain of jobs over matrix headers that at first point at the batch's own memory. A
 * job takes the current depth and intensity from the shared JobInputs, keeps its result for
 * getOutput and hands it on through the same JobInputs. setInput must come before each run,
 * because run takes the headers it finds there as its destination and leaves the jobs' results in
 * their place. The batch is written once the chain has ended, and exceptions of a job become an
 * ErrorStatus.
 */
#include "profiler/PostprocessPipeline.h"

#include <array>
#include <cstring>
#include <exception>
#include <set>
#include <tuple>

#include "orbisk/ProfilerParameters.h"
#include "profiler/BlindSpotFilter.h"
#include "profiler/NoiseRemoval.h"
#include "profiler/ParameterReads.h"
#include "profiler/ProfileAlignment.h"
#include "profiler/ProfileBatchImpl.h"

namespace vantrel {
namespace orbisk {

namespace {

const char kNoiseRemovalFailed[] = "An error occurred during the noise removal process";
const char kUnknownStepFailure[] = "An unknown error occurred during post-processing.";

// What the pipeline hands to each job: the current depth (CV_32F) and intensity (CV_8U) of the
// batch, as left by the jobs before.
struct JobInputs {
  cv::Mat depth;
  cv::Mat intensity;
  PostprocessPipeline* pipeline = nullptr;  // not owned

  // Null is a valid answer: the read helpers then give their fallbacks, which switch the steps
  // off.
  UserSet* userSet() const { return pipeline ? pipeline->userSet() : nullptr; }
};

// One step of the chain. run may replace the matrices in JobInputs; output gives the matrix kept
// by the last run for a type listed in outputTypes, and an empty one for other types.
struct PostprocessJob {
  virtual ~PostprocessJob() = default;
  virtual std::set<int> outputTypes() const = 0;
  virtual ErrorStatus run(JobInputs& inputs) = 0;
  virtual cv::Mat output(int type) const = 0;
};

class BilateralFilterJob : public PostprocessJob {
 public:
  std::set<int> outputTypes() const override { return {kNoiseRemovedDepth}; }

  ErrorStatus run(JobInputs& inputs) override {
    // Kept before the switch is read, so that output gives the unfiltered depth when the step is
    // off.
    depth = inputs.depth;
    UserSet* userSet = inputs.userSet();
    if (!readBoolOr(userSet, filters::EnableNoiseRemoval::name, false)) return ErrorStatus();
    const double sigma = readFloatOr(userSet, filters::NoiseRemovalSigmaCutOff::name, 0.2);
    // A map of 2048 columns gives a scale of 2048 / 4096 = 0.5, so the smoothing reaches half as
    // many columns as on a map of 4096.
    const DepthBilateralFilter filter(static_cast<float>(sigma),
                                      static_cast<float>(depth.cols) * (1.0f / 4096));
    const cv::Mat result = filter.apply(depth);
    if (result.empty()) {
      return ErrorStatus(ErrorStatus::STATUS_POSTPROCESSING_ERROR, kNoiseRemovalFailed);
    }
    depth = result;
    inputs.depth = result;
    return ErrorStatus();
  }

  cv::Mat output(int type) const override { return type == kNoiseRemovedDepth ? depth : cv::Mat(); }

 private:
  cv::Mat depth;
};

class AlignJob : public PostprocessJob {
 public:
  std::set<int> outputTypes() const override { return {kAlignedDepth, kAlignedIntensity}; }

  ErrorStatus run(JobInputs& inputs) override {
    depth = inputs.depth;
    intensity = inputs.intensity;
    UserSet* userSet = inputs.userSet();
    const bool alignZ = readBoolOr(userSet, profile_alignment::EnableZAxisAlignment::name, false);
    const bool alignX = readBoolOr(userSet, profile_alignment::EnableXAxisAlignment::name, false);
    const std::vector<ROI> zAreas =
        readRoiListOr(userSet, profile_alignment::ZAxisAlignROIList::name, {});
    const std::vector<ROI> xAreas =
        readRoiListOr(userSet, profile_alignment::XAxisAlignROIList::name, {});
    std::vector<int> zFlags, xFlags;
    // An enabled axis without areas is skipped; its flag list stays empty, which
    // buildAlignmentStatus counts as success.
    if (alignZ && !zAreas.empty()) {
      depth = ZAxisAligner(zAreas, readZAxisAlignSettings(userSet)).apply(depth, zFlags);
    }
    if (alignX && !xAreas.empty()) {
      // X alignment looks for its edges in the depth that Z alignment has already corrected, so
      // the two blocks cannot be swapped without changing the result.
      cv::Mat alignedDepth, alignedIntensity;
      XAxisAligner(xAreas, readXAxisAlignSettings(userSet))
          .apply(depth, intensity, alignedDepth, alignedIntensity, xFlags);
      depth = alignedDepth;
      intensity = alignedIntensity;
    }
    // Handed on even when an area failed: run then leaves them out of the batch, but getInputs and
    // getOutput still show them.
    inputs.intensity = intensity;
    inputs.depth = depth;
    return buildAlignmentStatus(zFlags, xFlags);
  }

  cv::Mat output(int type) const override {
    if (type == kAlignedDepth) return depth;
    if (type == kAlignedIntensity) return intensity;
    return cv::Mat();
  }

 private:
  cv::Mat depth;
  cv::Mat intensity;
};

class BlindSpotFilterJob : public PostprocessJob {
 public:
  std::set<int> outputTypes() const override { return {kBlindSpotFilteredDepth}; }

  ErrorStatus run(JobInputs& inputs) override {
    depth = inputs.depth;
    UserSet* userSet = inputs.userSet();
    if (!readBoolOr(userSet, filters::EnableBlindSpotFiltering::name, false)) return ErrorStatus();
    depth = BlindSpotFilter(readBlindSpotFilterSettings(userSet)).apply(depth);
    inputs.depth = depth;
    return ErrorStatus();
  }

  cv::Mat output(int type) const override {
    return type == kBlindSpotFilteredDepth ? depth : cv::Mat();
  }

 private:
  cv::Mat depth;
};

// A step's run with its exceptions turned into its failure.
ErrorStatus runGuarded(PostprocessJob& job, JobInputs& inputs) {
  try {
    return job.run(inputs);
  } catch (const std::exception& error) {
    return ErrorStatus(ErrorStatus::STATUS_POSTPROCESSING_ERROR, error.what());
  } catch (...) {
    return ErrorStatus(ErrorStatus::STATUS_POSTPROCESSING_ERROR, kUnknownStepFailure);
  }
}

// Writes the current matrix into the batch view, element (r, c) to element (r, c), rows in
// parallel. A matrix that is the view itself (no step changed it) needs no copy.
void copyIntoView(cv::Mat& view, const cv::Mat& current) {
  // The row copies below rely on equal size and type; a step that changed either is stopped here,
  // before memory is read or written out of range.
  CV_Assert(view.size() == current.size() && view.type() == current.type());
  if (view.empty() || (view.data == current.data && view.step == current.step)) return;
  // Rows are copied one by one because the source may be a view into a padded matrix, whose step
  // is larger than its row.
  const size_t rowBytes = view.cols * view.elemSize();
  cv::parallel_for_(cv::Range(0, view.rows), [&](const cv::Range& rows) {
    for (int r = rows.start; r < rows.end; ++r) std::memcpy(view.ptr(r), current.ptr(r), rowBytes);
  });
}

template <typename... Jobs>
class PostprocessPipelineImpl : public PostprocessPipeline {
 public:
  // The jobs reach the user set through the pointer to this object, so it must stay at its address
  // while they run.
  explicit PostprocessPipelineImpl(UserSet* userSet)
      : jobs(std::make_unique<Jobs>()...), userSet_(userSet) {
    inputs.pipeline = this;
  }

  // The batch receives the results of every job up to the first that fails. Jobs read their
  // input from JobInputs, never from the batch, so the results of the last successful job are
  // written into the batch once, when the chain ends: the same content as copying after every
  // job, for a third of the copying.
  ErrorStatus run() override {
    // The views over the batch, as setInput left them.
    cv::Mat depthView = inputs.depth;
    cv::Mat intensityView = inputs.intensity;
    // These headers share the pixels. A job must therefore put a new matrix into inputs and not
    // edit the one it gets, which may be the batch itself: such an edit would stay in the batch
    // even if the job failed.
    cv::Mat committedDepth = inputs.depth, committedIntensity = inputs.intensity;
    ErrorStatus result;
    for (PostprocessJob* job : jobList()) {
      // If noise removal succeeds and alignment fails, the batch gets the filtered depth with its
      // original intensity, and blind-spot filtering does not run.
      result = runGuarded(*job, inputs);
      // A failed job ends the chain; its results do not reach the batch.
      if (result.code != ErrorStatus::STATUS_SUCCESS) break;
      committedDepth = inputs.depth;
      committedIntensity = inputs.intensity;
    }
    try {
      copyIntoView(intensityView, committedIntensity);
      copyIntoView(depthView, committedDepth);
    } catch (const std::exception& error) {
      return ErrorStatus(ErrorStatus::STATUS_POSTPROCESSING_ERROR, error.what());
    }
    return result;
  }

  void setInput(ProfileBatch& batch) override {
    ProfileBatchImpl& impl = *ProfileBatchAccess::impl(batch);
    const int rows = static_cast<int>(impl.height());
    const int columns = static_cast<int>(impl.width());
    // Comparing the int sizes with the originals catches a size too large for int. Both images
    // must match because their headers are built from the same rows and columns.
    CV_Assert(impl.height() == static_cast<size_t>(rows) &&
              impl.width() == static_cast<size_t>(columns) &&
              impl.intensity.width() == impl.width() && impl.intensity.height() == impl.height());
    if (rows == 0 || columns == 0) {
      inputs.depth = cv::Mat(rows, columns, CV_32F);
      inputs.intensity = cv::Mat(rows, columns, CV_8U);
      return;
    }
    inputs.depth = cv::Mat(rows, columns, CV_32F, impl.depth.data(), columns * sizeof(float));
    inputs.intensity = cv::Mat(rows, columns, CV_8U, impl.intensity.data(), columns);
  }

  cv::Mat getOutput(int type) const override {
    const auto list = jobList();
    // Searched from the end of the chain, so that the later job would win if two produced the same
    // type.
    for (auto job = list.rbegin(); job != list.rend(); ++job) {
      if (!(*job)->outputTypes().count(type)) continue;
      const cv::Mat output = (*job)->output(type);
      return output.total() > 0 ? output : cv::Mat();
    }
    return cv::Mat();
  }

  void getInputs(cv::Mat& depth, cv::Mat& intensity) const override {
    depth = inputs.depth;
    intensity = inputs.intensity;
  }

  void clearInputs() override {
    // The jobs keep their own matrices, so getOutput still answers afterwards, and for a step that
    // was off its matrix may still point into the batch.
    inputs.depth = cv::Mat();
    inputs.intensity = cv::Mat();
  }

  UserSet* userSet() const override { return userSet_; }

 private:
  // The jobs in chain order.
  std::array<PostprocessJob*, sizeof...(Jobs)> jobList() const {
    return std::apply(
        [](const auto&... job) {
          return std::array<PostprocessJob*, sizeof...(Jobs)>{job.get()...};
        },
        jobs);
  }

  JobInputs inputs;
  std::tuple<std::unique_ptr<Jobs>...> jobs;
  UserSet* userSet_;
};

}  // namespace

std::unique_ptr<PostprocessPipeline> createPostprocessPipeline(UserSet* userSet) {
  // The order of the template arguments is the order of the chain, since jobList expands the tuple
  // in that order.
  return std::make_unique<
      PostprocessPipelineImpl<BilateralFilterJob, AlignJob, BlindSpotFilterJob>>(userSet);
}

void postprocessProfileBatch(ErrorStatus& result, ProfileBatch& batch, UserSet* userSet) {
  // Creating the pipeline and the checks in setInput happen outside runGuarded, so their
  // exceptions are caught here.
  try {
    std::unique_ptr<PostprocessPipeline> pipeline = createPostprocessPipeline(userSet);
    pipeline->setInput(batch);
    result = pipeline->run();
  } catch (const std::exception& error) {
    result = ErrorStatus(ErrorStatus::STATUS_POSTPROCESSING_ERROR, error.what());
  } catch (...) {
    result = ErrorStatus(ErrorStatus::STATUS_POSTPROCESSING_ERROR, kUnknownStepFailure);
  }
}

}  // namespace orbisk
}  // namespace vantrel
