// Host-side post-processing of the batches a profiler sends: the acquisition callback decodes
// each batch reply and hands the batch to noise removal, Z- and X-axis alignment and blind-spot
// filtering before the application sees it. Every depth those steps read comes from the reply.
// Here each step runs on the decoded batch over the whole depth map, as its job in the pipeline
// runs it (an exception is the step's reported failure), with settings chosen by the input's
// first byte, which the reply's reader skips. The inputs are the batch replies of
// profile_batch_reply.

#include <omp.h>

#include <exception>
#include <opencv2/core.hpp>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "profiler/BlindSpotFilter.h"
#include "profiler/NoiseRemoval.h"
#include "profiler/ProfileAlignment.h"
#include "profiler/ProfileBatchDecoder.h"
#include "profiler/ProfileBatchReply.h"

using namespace vantrel::orbisk;

namespace {

// A step as the pipeline runs it: an exception is the step's failure, which it reports.
template <typename Step>
void runStep(Step step) {
  try {
    step();
  } catch (const std::exception&) {
  }
}

// Each step on the decoded batch, over the whole depth map (the pipeline chains them; here each
// gets the decoded values, which is what a device controls).
void postprocess(ProfileBatchImpl& batch, uint8_t choice) {
  const int rows = static_cast<int>(batch.height());
  const int columns = static_cast<int>(batch.width());
  if (rows == 0 || columns == 0) return;
  const cv::Mat depth(rows, columns, CV_32F, batch.depth.data());
  const cv::Mat intensity(rows, columns, CV_8U, batch.intensity.data());
  ROI whole;
  whole.width = static_cast<uint64_t>(columns);
  whole.height = static_cast<uint64_t>(rows);
  const std::vector<ROI> areas = {whole};

  // The filter weighs 81 neighbours of every point, the most costly step under coverage
  // instrumentation: it runs for half of the inputs.
  if ((choice & 64) != 0) {
    runStep([&] { DepthBilateralFilter(0.2f, static_cast<float>(columns) / 4096).apply(depth); });
    // The filter sets this thread's OpenMP team to four threads; the other steps run on one.
    omp_set_num_threads(1);
  }
  runStep([&] {
    ZAxisAlignSettings settings;
    settings.feature = choice % 3;
    settings.rotate = (choice & 4) != 0;
    std::vector<int> flags;
    ZAxisAligner(areas, settings).apply(depth, flags);
  });
  runStep([&] {
    cv::Mat alignedDepth;
    cv::Mat alignedIntensity;
    std::vector<int> flags;
    XAxisAligner(areas, XAxisAlignSettings())
        .apply(depth, intensity, alignedDepth, alignedIntensity, flags);
  });
  runStep([&] {
    BlindSpotFilterSettings settings;
    settings.level = (choice >> 3) % 4;
    settings.moveDirection = (choice & 32) != 0;
    BlindSpotFilter(settings).apply(depth);
  });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  std::string reply = orbisk_fuzz::inputBytes(data, size);
  // A batch as wide as the block says, when a batch can be that wide.
  const LineBatchHeader header = readLineBatchHeader(reply);
  if (header.width <= 0 || header.width > 4096) return 0;
  if (judgeBatchReply(reply).status.code != ErrorStatus::STATUS_SUCCESS) return 0;
  ProfileBatchImpl batch(static_cast<size_t>(header.width));
  decodeProfileBatch(reply, batch);
  postprocess(batch, data[0]);
  return 0;
}
