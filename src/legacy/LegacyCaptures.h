#pragma once

// The data path of the legacy device classes: captures of colour images, depth maps, point
// clouds and orthogonal depth maps by a camera, its hand-eye pattern image, and a laser
// profiler's 2D image and line batches. Each sends one binary request through the device's
// client (the socket's own receive time-out applies) and converts the reply.
//
// Thread safety: as OrbiskDeviceImpl. The point captures read, and on ZUL models refresh, the
// cached intrinsics without a lock, so they must not overlap with connect or getDeviceIntri.

#include <functional>
#include <string>
#include <string_view>

#include "legacy/LegacyCaptureReply.h"
#include "legacy/OrbiskDeviceImpl.h"
#include "orbisk/legacy/ErrorStatus.h"
#include "orbisk/legacy/Frame.h"
#include "orbisk/legacy/LineBatch.h"

namespace vantrel {
namespace api {

// Connection check (-1), the capture request of imageType and readLegacyCaptureReply of its
// reply, which reply keeps and data points into.
ErrorStatus captureImage(OrbiskDeviceImpl& device, int imageType, std::string& reply,
                         ImageBlockHeader& header, std::string_view& data,
                         const std::function<void()>& afterJsonRead = nullptr);

// A failed capture releases the frame and returns its status. A reply that cannot be read
// counts as a capture of nothing: 0, and the frame as the conversion of an all-zero header
// leaves it (a 0 x 0 colour frame, an unchanged depth or point frame). Conversions that refuse
// (zero scale or focal length) leave the frame as it was and are not reported.
ErrorStatus captureColorMap(OrbiskDeviceImpl& device, Frame<ElementColor>& frame);
ErrorStatus captureDepthMap(OrbiskDeviceImpl& device, Frame<ElementDepth>& frame);
ErrorStatus capturePointXYZMap(OrbiskDeviceImpl& device, Frame<ElementPointXYZ>& frame);
ErrorStatus capturePointXYZBGRMap(OrbiskDeviceImpl& device, Frame<ElementPointXYZBGR>& frame);
// As the others, except that a failed capture leaves the frame as it was.
ErrorStatus captureOrthogonalDepthMap(OrbiskDeviceImpl& device, Frame<ElementDepth>& frame,
                                      double& xScale, double& yScale, double& xOffset,
                                      double& yOffset);

// The hand-eye pattern image: -1, -2 (empty reply) and -10 (device refusal or a malformed
// reply) release the image.
ErrorStatus capturePatternImage(OrbiskDeviceImpl& device, Frame<ElementColor>& image);

// A profiler's 2D image, with its light indicator on while the image is taken: it is switched
// on before the request and off once the reply's JSON has been read.
ErrorStatus captureProfiler2DImage(OrbiskDeviceImpl& device, Frame<ElementColor>& frame);

// A batch of profile lines. Failures leave the batch (or the caller's arrays and count) as they
// were: -1, -2 for an empty reply, -6 for the device's error text or impossible sizes; a reply
// that cannot be read gives 0 and no batch.
ErrorStatus fetchLineBatch(OrbiskDeviceImpl& device, LineBatch& batch);
// Into the caller's arrays: at most the profile count's lines (knownProfileLineCount, read
// before the batch is requested) of kProfilerDataWidth points, else -6 and nothing written.
ErrorStatus fetchLineBatch(OrbiskDeviceImpl& device, float* depth, unsigned char* intensity,
                           unsigned int* encoder, long long* frameId, int& count);

}  // namespace api
}  // namespace vantrel
