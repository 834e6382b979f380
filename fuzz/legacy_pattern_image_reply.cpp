// Hand-eye pattern-image replies of the older interface, read and turned into the colour frame
// the application receives, as captureCalibrationFeatureImage does.

#include <string_view>

#include "FuzzSupport.h"
#include "legacy/LegacyImageDecoding.h"
#include "legacy/LegacyPatternImageReply.h"

using namespace vantrel::api;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string reply = orbisk_fuzz::inputBytes(data, size);
  ImageBlockHeader header;
  std::string_view pixels;
  if (readLegacyPatternImageReply(reply, header, pixels).code != ErrorStatus::STATUS_SUCCESS) {
    return 0;
  }
  Frame<ElementColor> image;
  decodeColorFrame(header, pixels, image);
  return 0;
}
