// The capture members of the legacy laser-profiler class.

#include "legacy/LegacyCaptures.h"
#include "legacy/LegacyGuard.h"
#include "orbisk/legacy/ZervDevice.h"

namespace vantrel {
namespace api {
namespace zervapi {

// The lambda captures frame by reference, so guardRead must finish running it before this method
// returns; the status it hands back is the method's result.
ErrorStatus OrbiskDevice::captureZerv2DImage(Frame<ElementColor>& frame) const {
  return guardRead([&]() { return captureProfiler2DImage(*impl, frame); });
}

ErrorStatus OrbiskDevice::getZervBatchRollData(LineBatch& batch) const {
  return guardRead([&]() { return fetchLineBatch(*impl, batch); });
}

// The raw-array overload passes the caller's pointers and the count reference straight on to
// fetchLineBatch; this method neither allocates nor copies the arrays.
ErrorStatus OrbiskDevice::getZervBatchRollData(float* depth, unsigned char* intensity,
                                               unsigned int* encoder, long long* frameId,
                                               int& count) const {
  return guardRead(
      [&]() { return fetchLineBatch(*impl, depth, intensity, encoder, frameId, count); });
}

}  // namespace zervapi
}  // namespace api
}  // namespace vantrel
