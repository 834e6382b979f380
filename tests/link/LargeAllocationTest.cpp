#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <limits>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "link/LargeAllocation.h"

namespace vantrel {
namespace {

constexpr std::size_t kMiB = std::size_t{1} << 20;

// The VmFlags line of the mapping in /proc/self/smaps that holds address; empty when none does.
std::string mappingFlags(const void* address) {
  const auto target = reinterpret_cast<std::uintptr_t>(address);
  std::ifstream smaps("/proc/self/smaps");
  std::string line;
  bool inside = false;
  while (std::getline(smaps, line)) {
    std::uintptr_t begin = 0, end = 0;
    char dash = 0;
    std::istringstream header(line);
    if (header >> std::hex >> begin >> dash >> end && dash == '-') {
      inside = begin <= target && target < end;
      continue;
    }
    if (inside && line.rfind("VmFlags:", 0) == 0) return line;
  }
  return std::string();
}

bool hasFlag(const std::string& flags, const std::string& flag) {
  std::istringstream words(flags);
  std::string word;
  while (words >> word) {
    if (word == flag) return true;
  }
  return false;
}

// True while some part of [data, data + bytes) is mapped.
bool isMapped(void* data, std::size_t bytes) {
  return ::msync(data, bytes, MS_ASYNC) == 0 || errno != ENOMEM;
}

TEST(LargeAllocation, BlocksFromTheThresholdAreWholeAlignedHugePages) {
  struct Case {
    std::size_t bytes;
    std::size_t mappedBytes;
  } cases[] = {
      {kLargeAllocationThreshold - 1, 0},
      {kLargeAllocationThreshold, kLargeAllocationThreshold},
      {kLargeAllocationThreshold + 1, kLargeAllocationThreshold + kHugePageBytes},
      {5 * kMiB + 3, 6 * kMiB},
      {60 * kMiB, 60 * kMiB},
  };
  for (const Case& c : cases) {
    const LargeBlock block = allocateLargeBlock(c.bytes);
    ASSERT_NE(nullptr, block.data) << c.bytes;
    EXPECT_EQ(c.mappedBytes, block.mappedBytes) << c.bytes;
    if (block.mappedBytes != 0) {
      EXPECT_EQ(0u, reinterpret_cast<std::uintptr_t>(block.data) % kHugePageBytes) << c.bytes;
    }
    // Every byte asked for is writable (and, for the mapped ones, the whole rounded length).
    std::memset(block.data, 0x5a, block.mappedBytes != 0 ? block.mappedBytes : c.bytes);
    releaseLargeBlock(block);
  }
}

TEST(LargeAllocation, MappedBlocksAreAdvisedAsHugePagesAndUnmappedOnRelease) {
  const LargeBlock block = allocateLargeBlock(16 * kMiB);
  ASSERT_NE(0u, block.mappedBytes);
  const std::string flags = mappingFlags(block.data);
  ASSERT_FALSE(flags.empty()) << "no mapping holds the block";
  // Kernels without transparent huge pages refuse the advice, and the plain mapping serves.
  if (std::ifstream("/sys/kernel/mm/transparent_hugepage/enabled").good()) {
    EXPECT_TRUE(hasFlag(flags, "hg")) << flags;
  }
  // The unaligned head and tail of the reservation were given back: the block is its own
  // mapping, so releasing it leaves nothing of it mapped.
  EXPECT_TRUE(isMapped(block.data, block.mappedBytes));
  releaseLargeBlock(block);
  releaseKeptLargeBlocks();
  EXPECT_FALSE(isMapped(block.data, block.mappedBytes));
}

TEST(LargeAllocation, AGivenBackBlockServesTheNextBlockOfTheSameLength) {
  releaseKeptLargeBlocks();
  const LargeBlock first = allocateLargeBlock(20 * kMiB);
  ASSERT_NE(0u, first.mappedBytes);
  releaseLargeBlock(first);
  EXPECT_EQ(first.mappedBytes, keptLargeBlockBytes());
  // Another length maps a block of its own and leaves the kept one alone.
  const LargeBlock other = allocateLargeBlock(30 * kMiB);
  EXPECT_NE(first.data, other.data);
  EXPECT_EQ(first.mappedBytes, keptLargeBlockBytes());
  // Any size that rounds to the same whole huge pages takes the kept block, which is whole
  // and writable.
  const LargeBlock again = allocateLargeBlock(20 * kMiB - 5);
  EXPECT_EQ(first.data, again.data);
  EXPECT_EQ(first.mappedBytes, again.mappedBytes);
  EXPECT_EQ(0u, keptLargeBlockBytes());
  std::memset(again.data, 0x3c, again.mappedBytes);
  releaseLargeBlock(again);
  releaseLargeBlock(other);
  releaseKeptLargeBlocks();
  EXPECT_EQ(0u, keptLargeBlockBytes());
  EXPECT_FALSE(isMapped(first.data, first.mappedBytes));
  EXPECT_FALSE(isMapped(other.data, other.mappedBytes));
}

TEST(LargeAllocation, KeptBlocksAreBoundedOldestGivenBackFirst) {
  releaseKeptLargeBlocks();
  // More blocks than are kept: the oldest ones are unmapped.
  std::vector<LargeBlock> blocks;
  for (std::size_t i = 0; i < kLargeBlocksKept + 3; ++i) {
    blocks.push_back(allocateLargeBlock(kLargeAllocationThreshold));
  }
  for (const LargeBlock& block : blocks) releaseLargeBlock(block);
  EXPECT_EQ(kLargeBlocksKept * kLargeAllocationThreshold, keptLargeBlockBytes());
  for (std::size_t i = 0; i < blocks.size(); ++i) {
    EXPECT_EQ(i >= 3, isMapped(blocks[i].data, blocks[i].mappedBytes)) << i;
  }
  releaseKeptLargeBlocks();

  // More bytes than are kept: the newest block stays, older ones go until the rest fits.
  const std::size_t big = kLargeBlocksKeptBytes / 2 + kHugePageBytes;
  const LargeBlock older = allocateLargeBlock(big);
  const LargeBlock newer = allocateLargeBlock(big);
  releaseLargeBlock(older);
  releaseLargeBlock(newer);
  EXPECT_FALSE(isMapped(older.data, older.mappedBytes));
  EXPECT_TRUE(isMapped(newer.data, newer.mappedBytes));
  EXPECT_EQ(newer.mappedBytes, keptLargeBlockBytes());
  releaseKeptLargeBlocks();

  // A block larger than all that is kept is unmapped at once.
  const LargeBlock huge = allocateLargeBlock(kLargeBlocksKeptBytes + kHugePageBytes);
  releaseLargeBlock(huge);
  EXPECT_FALSE(isMapped(huge.data, huge.mappedBytes));
  EXPECT_EQ(0u, keptLargeBlockBytes());
}

TEST(LargeAllocation, ThreadsTakeAndGiveBackBlocksWithoutSharingOne) {
  releaseKeptLargeBlocks();
  // Each thread writes its own mark over its whole block and checks it before giving the block
  // back: a block handed to two threads at once shows up as a foreign mark.
  std::atomic<int> foreign{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 6; ++t) {
    threads.emplace_back([t, &foreign] {
      for (int round = 0; round < 40; ++round) {
        const std::size_t bytes = (round % 2 == 0 ? 4 : 6) * kMiB;
        const LargeBlock block = allocateLargeBlock(bytes);
        auto* words = static_cast<uint32_t*>(block.data);
        const std::size_t count = bytes / sizeof(uint32_t);
        const uint32_t mark = static_cast<uint32_t>(t * 1000 + round);
        for (std::size_t i = 0; i < count; i += 1024) words[i] = mark;
        std::this_thread::yield();
        for (std::size_t i = 0; i < count; i += 1024) {
          if (words[i] != mark) {
            ++foreign;
            break;
          }
        }
        releaseLargeBlock(block);
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(0, foreign.load());
  EXPECT_LE(keptLargeBlockBytes(), kLargeBlocksKeptBytes);
  releaseKeptLargeBlocks();
}

// The size of this process's address space, from /proc/self/status; 0 when unknown.
std::size_t addressSpaceBytes() {
  std::ifstream status("/proc/self/status");
  std::string key;
  std::size_t kib = 0;
  while (status >> key) {
    if (key == "VmSize:" && status >> kib) return kib * 1024;
  }
  return 0;
}

TEST(LargeAllocation, BlockComesFromTheHeapWhereTheMappingCannotBeMade) {
  // In a child whose address space has room for the block itself but not for the aligned
  // mapping's reservation (one huge page more), the block must still be handed out.
  const pid_t child = ::fork();
  ASSERT_NE(-1, child);
  if (child == 0) {
    const std::size_t bytes = 6 * kMiB;
    releaseKeptLargeBlocks();  // none of the parent's kept blocks may serve the child
    const std::size_t now = addressSpaceBytes();
    if (now == 0) ::_exit(2);
    const rlimit limit{now + bytes + kMiB, now + bytes + kMiB};
    if (::setrlimit(RLIMIT_AS, &limit) != 0) ::_exit(2);
    try {
      const LargeBlock block = allocateLargeBlock(bytes);
      std::memset(block.data, 1, bytes);
      const bool fromHeap = block.mappedBytes == 0;
      releaseLargeBlock(block);
      ::_exit(fromHeap ? 0 : 1);
    } catch (...) {
      ::_exit(3);
    }
  }
  int status = 0;
  ASSERT_EQ(child, ::waitpid(child, &status, 0));
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == 2) GTEST_SKIP() << "the address space cannot be limited here";
  EXPECT_EQ(0, WEXITSTATUS(status)) << "1: the block was mapped anyway, 3: no block at all";
}

TEST(LargeAllocation, ArraysOfNothingOrTooManyElements) {
  EXPECT_EQ(nullptr, allocateLargeArray<float>(0));
  EXPECT_THROW(allocateLargeArray<double>(std::numeric_limits<uint64_t>::max() / 4),
               std::length_error);
  releaseLargeBlock(LargeBlock{});  // a null block is ignored
}

TEST(LargeAllocation, ArrayStorageLivesAsLongAsItsLastShare) {
  std::shared_ptr<float[]> first = allocateLargeArray<float>(kLargeAllocationThreshold);
  ASSERT_NE(nullptr, first);
  float* data = first.get();
  const std::size_t bytes = kLargeAllocationThreshold * sizeof(float);
  std::shared_ptr<float[]> second = first;
  first.reset();
  data[0] = 1;  // still mapped through the second share
  EXPECT_TRUE(isMapped(data, bytes));
  second.reset();
  releaseKeptLargeBlocks();
  EXPECT_FALSE(isMapped(data, bytes));
}

}  // namespace
}  // namespace vantrel
