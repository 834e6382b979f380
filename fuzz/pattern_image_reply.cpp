// Pattern-image replies of hand-eye calibration, read and copied into the image the
// application receives, as HandEyeCalibration does.

#include <string_view>

#include "FuzzSupport.h"
#include "camera/PatternImageReply.h"

using namespace vantrel::orbisk;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string reply = orbisk_fuzz::inputBytes(data, size);
  ImageBlockHeader header;
  std::string_view pixels;
  const ErrorStatus status = parsePatternImageReply(reply, header, pixels);
  if (status.code == ErrorStatus::STATUS_SUCCESS) {
    Array2D<ColorBGR> image;
    copyPatternImage(header, pixels, image);
  }
  return 0;
}
