// Batch arrays take their storage from the huge-page allocation once they are large, like the
// camera's arrays: a 4096-point batch of 2000 profiles holds 32 MiB of depth values.

#include <gtest/gtest.h>

#include <cstdint>

#include "link/LargeAllocation.h"
#include "orbisk/ProfileBatch.h"

namespace vantrel {
namespace orbisk {
namespace {

bool onHugePageBoundary(const void* data) {
  return data != nullptr && reinterpret_cast<std::uintptr_t>(data) % kHugePageBytes == 0;
}

TEST(BatchStorage, LargeBatchArraysStartOnAHugePage) {
  ProfileBatch batch(4096);
  batch.reserve(2000);
  EXPECT_TRUE(onHugePageBoundary(batch.getDepthMap().data()));        // 32 MiB
  EXPECT_TRUE(onHugePageBoundary(batch.getIntensityImage().data()));  // 8 MiB
  EXPECT_NE(nullptr, batch.getProfileIndexArray().data());            // 8 KB from the heap
  // Growing moves the batch into new storage, large again.
  batch.reserve(3000);
  EXPECT_TRUE(onHugePageBoundary(batch.getDepthMap().data()));
  EXPECT_EQ(3000u, batch.getDepthMap().capacity());
}

}  // namespace
}  // namespace orbisk
}  // namespace vantrel
