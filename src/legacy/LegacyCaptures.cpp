/*
 * Sends capture requests to a device and converts the binary replies into the caller's frames or
 * line arrays. Image captures go through captureImage, which checks the connection, stores the raw
 * reply in the caller's string and yields a block header and a view into that string; a decoder
 * then fills the frame, so the string has to outlive the decoding. The pattern image and the line
 * batches have their own reply readers but keep the same order of check, request and read. Point
 * conversions also depend on device.intrinsics, which on ZUL models is refreshed between the depth
 * capture and the conversion.
 */
#include "legacy/LegacyCaptures.h"

#include <cstdint>

#include "camera/CaptureReply.h"
#include "legacy/LegacyImageDecoding.h"
#include "legacy/LegacyPatternImageReply.h"
#include "legacy/LegacyPointClouds.h"
#include "legacy/LegacyProfilerSettings.h"
#include "legacy/LegacyReplyReading.h"
#include "legacy/LineBatchReply.h"
#include "link/ModelTable.h"
#include "link/ProtocolVocabulary.h"

namespace vantrel {
namespace api {
namespace {

namespace vocab = orbisk::vocab;

// ZUL cameras may recalibrate between captures; their intrinsics are read again before a point
// cloud is computed. The read's outcome is not the capture's.
void refreshIntrinsicsOfZulModels(OrbiskDeviceImpl& device) {
  if (!orbisk::isZulModel(device.deviceInfo.model)) return;
  // The captures read device.intrinsics after this call; the local copy only serves as the output
  // argument.
  DeviceIntri fresh;
  device.fetchDeviceIntri(fresh);
}

// Hands status back unchanged, so that a caller can clean up and return in one statement; on
// success the frame is left alone.
template <typename Element>
ErrorStatus releasedOnFailure(const ErrorStatus& status, Frame<Element>& frame) {
  if (!succeeded(status)) frame.release();
  return status;
}

// Captures imageType and hands the block to convert; a failed capture releases frame.
template <typename Element, typename Convert>
ErrorStatus captureInto(OrbiskDeviceImpl& device, int imageType, Frame<Element>& frame,
                        Convert convert) {
  std::string reply;
  ImageBlockHeader header;
  std::string_view data;
  // Success also covers a reply whose JSON could not be read; convert then gets the header as
  // constructed above and an empty view.
  const ErrorStatus status = captureImage(device, imageType, reply, header, data);
  if (!succeeded(status)) return releasedOnFailure(status, frame);
  // data points into reply, so the conversion has to finish before this function returns and reply
  // is destroyed.
  convert(header, data);
  return status;
}

// Shared by both fetchLineBatch overloads. hasBatch separates the two meanings of a 0 status: a
// batch that layout describes, or an unreadable reply with nothing to convert.
ErrorStatus requestLineBatch(OrbiskDeviceImpl& device, std::string& reply, LineBatchLayout& layout,
                             bool& hasBatch) {
  // Cleared first, so that the early return on a lost connection also reports no batch.
  hasBatch = false;
  const ErrorStatus connection = device.checkConnection();
  if (!succeeded(connection)) return connection;
  reply = device.requestRaw(orbisk::captureRequest(kLegacyImageTypeLineBatch));
  return readLineBatchReply(reply, layout, hasBatch);
}

}  // namespace

// reply is replaced once the connection check passes, but header and data change only when a
// plausible block was read. A caller that reuses them for a second capture must reset them itself.
ErrorStatus captureImage(OrbiskDeviceImpl& device, int imageType, std::string& reply,
                         ImageBlockHeader& header, std::string_view& data,
                         const std::function<void()>& afterJsonRead) {
  const ErrorStatus connection = device.checkConnection();
  if (!succeeded(connection)) return connection;
  reply = device.requestRaw(orbisk::captureRequest(imageType));
  return readLegacyCaptureReply(reply, header, data, afterJsonRead);
}

ErrorStatus captureColorMap(OrbiskDeviceImpl& device, Frame<ElementColor>& frame) {
  return captureInto(device, orbisk::kImageType2D, frame,
                     [&](const ImageBlockHeader& header, std::string_view data) {
                       decodeColorFrame(header, data, frame);
                     });
}

ErrorStatus captureDepthMap(OrbiskDeviceImpl& device, Frame<ElementDepth>& frame) {
  return captureInto(device, orbisk::kImageTypeDepth, frame,
                     [&](const ImageBlockHeader& header, std::string_view data) {
                       decodeDepthFrame(header, data, frame);
                     });
}

ErrorStatus capturePointXYZMap(OrbiskDeviceImpl& device, Frame<ElementPointXYZ>& frame) {
  return captureInto(device, orbisk::kImageTypeDepth, frame,
                     [&](const ImageBlockHeader& header, std::string_view data) {
                       // The conversion below reads the cached depth lens, so the refresh has to
                       // come before it.
                       refreshIntrinsicsOfZulModels(device);
                       decodePointXYZFrame(header, data, device.intrinsics.depthCamera, frame);
                     });
}

ErrorStatus capturePointXYZBGRMap(OrbiskDeviceImpl& device, Frame<ElementPointXYZBGR>& frame) {
  std::string reply;
  ImageBlockHeader header;
  std::string_view data;
  ErrorStatus status = captureImage(device, orbisk::kImageType2D, reply, header, data);
  if (!succeeded(status)) return releasedOnFailure(status, frame);
  // The colours need their own storage before the next capture: it overwrites reply, into which
  // data points.
  Frame<ElementColor> colour;
  decodeColorFrame(header, data, colour);

  // An unreadable depth reply returns 0 without touching these two. Left as they were, the colour
  // block's header and a view of replaced bytes would be decoded as depth.
  header = ImageBlockHeader();
  data = std::string_view();
  status = captureImage(device, orbisk::kImageTypeDepth, reply, header, data);
  if (!succeeded(status)) return releasedOnFailure(status, frame);
  refreshIntrinsicsOfZulModels(device);
  decodePointXYZBGRFrame(colour, header, data, device.intrinsics, frame);
  return status;
}

ErrorStatus captureOrthogonalDepthMap(OrbiskDeviceImpl& device, Frame<ElementDepth>& frame,
                                      double& xScale, double& yScale, double& xOffset,
                                      double& yOffset) {
  std::string reply;
  ImageBlockHeader header;
  std::string_view data;
  const ErrorStatus status = captureImage(device, orbisk::kImageTypeDepth, reply, header, data);
  if (!succeeded(status)) return status;
  refreshIntrinsicsOfZulModels(device);
  // One copy, taken after the refresh, gives the point cloud and the orthogonal map the same lens
  // values.
  const CameraIntri lens = device.intrinsics.depthCamera;
  Frame<ElementPointXYZ> cloud;
  // When the conversion refuses, the frame, scales and offsets keep the caller's values, and the
  // status is still the capture's 0.
  if (decodePointXYZFrame(header, data, lens, cloud)) {
    buildOrthogonalDepthMap(cloud, lens, frame, xScale, yScale, xOffset, yOffset);
  }
  return status;
}

ErrorStatus capturePatternImage(OrbiskDeviceImpl& device, Frame<ElementColor>& image) {
  // This command does not go through captureImage, so the connection is checked here.
  const ErrorStatus connection = device.checkConnection();
  if (!succeeded(connection)) return releasedOnFailure(connection, image);
  const std::string reply = device.requestRaw(legacyCommand(vocab::kCmdGetCurrenPatternImg));
  ImageBlockHeader header;
  std::string_view data;
  const ErrorStatus status = readLegacyPatternImageReply(reply, header, data);
  if (!succeeded(status)) return releasedOnFailure(status, image);
  decodeColorFrame(header, data, image);
  return status;
}

ErrorStatus captureProfiler2DImage(OrbiskDeviceImpl& device, Frame<ElementColor>& frame) {
  // Checked ahead of captureImage's own check, so that no indicator command is sent without a
  // connection.
  const ErrorStatus connection = device.checkConnection();
  if (!succeeded(connection)) return releasedOnFailure(connection, frame);
  device.updateLightIndicator(kIndicatorOn, kScanningIndicator);
  std::string reply;
  ImageBlockHeader header;
  std::string_view data;
  // The callback runs before the device's error text is looked at, so a reply that reports a
  // device error switches the indicator off too.
  const ErrorStatus status =
      captureImage(device, kLegacyImageTypeProfiler2D, reply, header, data,
                   [&device]() { device.updateLightIndicator(kIndicatorOff, kScanningIndicator); });
  if (!succeeded(status)) return releasedOnFailure(status, frame);
  decodeColorFrame(header, data, frame);
  return status;
}

ErrorStatus fetchLineBatch(OrbiskDeviceImpl& device, LineBatch& batch) {
  std::string reply;
  LineBatchLayout layout;
  bool hasBatch = false;
  const ErrorStatus status = requestLineBatch(device, reply, layout, hasBatch);
  if (hasBatch) fillLineBatch(layout, batch);
  return status;
}

ErrorStatus fetchLineBatch(OrbiskDeviceImpl& device, float* depth, unsigned char* intensity,
                           unsigned int* encoder, long long* frameId, int& count) {
  // requestLineBatch checks again, but the line count below is needed first, and a lost connection
  // should be reported as such.
  const ErrorStatus connection = device.checkConnection();
  if (!succeeded(connection)) return connection;
  // The bound is known before the request, so a failed read costs no lines of the device's.
  int maxLines = 0;
  const ErrorStatus known = knownProfileLineCount(device, maxLines);
  if (!succeeded(known)) return known;
  std::string reply;
  LineBatchLayout layout;
  bool hasBatch = false;
  const ErrorStatus status = requestLineBatch(device, reply, layout, hasBatch);
  // Either a failure or an unreadable reply with status 0; in both cases the arrays and count stay
  // untouched.
  if (!hasBatch) return status;
  return copyLineBatch(layout, maxLines, depth, intensity, encoder, frameId, count);
}

}  // namespace api
}  // namespace vantrel
