#pragma once

// Shared pieces of the archive and virtual-profiler tests: a private temporary directory that
// the library's own temporary folders land in (so a test sees every folder left behind), a
// recorded batch with every kind of value, a device record, and a way to run Info-ZIP's unzip.

#include <gtest/gtest.h>
#include <json/json.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "FileSizeLimit.h"
#include "link/ModelTable.h"
#include "orbisk/ProfileBatch.h"
#include "profiler/ProfileBatchImpl.h"
#include "profiler/VirtualDeviceArchive.h"

namespace archivetest {

namespace fs = std::filesystem;
using vantrel::orbisk::ErrorStatus;
using vantrel::orbisk::ProfileBatch;
using vantrel::orbisk::ProfileBatchAccess;
using vantrel::orbisk::ProfilerInfo;
using vantrel::orbisk::VirtualDeviceRecord;

constexpr char kTestPassword[] = "Kv7#qRz2!Lm9@Tx4";

// A fresh directory set as TMPDIR for the test's life: the library's temporary folders are made
// inside it, so after an operation it must be empty again. Archives go to work/ beside it.
class ScratchSpace {
 public:
  ScratchSpace() {
    std::string pattern = (fs::temp_directory_path() / "orbisk-test-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
      ADD_FAILURE() << "no scratch directory";
      return;
    }
    root_ = pattern;
    fs::create_directory(temporary());
    fs::create_directory(work());
    const char* previous = getenv("TMPDIR");
    hadPrevious_ = previous != nullptr;
    if (hadPrevious_) previous_ = previous;
    setenv("TMPDIR", temporary().c_str(), 1);
  }
  ~ScratchSpace() {
    if (hadPrevious_) {
      setenv("TMPDIR", previous_.c_str(), 1);
    } else {
      unsetenv("TMPDIR");
    }
    std::error_code ignored;
    if (!root_.empty()) fs::remove_all(root_, ignored);
  }
  ScratchSpace(const ScratchSpace&) = delete;
  ScratchSpace& operator=(const ScratchSpace&) = delete;

  std::string temporary() const { return root_ + "/tmp"; }
  std::string work() const { return root_ + "/work"; }
  std::string path(const std::string& name) const { return work() + "/" + name; }
  // Names left in the temporary directory.
  std::vector<std::string> leftovers() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(temporary())) {
      names.push_back(entry.path().filename().string());
    }
    return names;
  }

 private:
  std::string root_;
  std::string previous_;
  bool hadPrevious_ = false;
};

// rows x width with NaN holes, negative zero, infinities, tiny and huge depths, every intensity
// byte, and index/encoder values that use all four bytes.
inline ProfileBatch sampleBatch(std::size_t width, std::size_t rows) {
  ProfileBatch batch(width);
  auto& impl = *ProfileBatchAccess::impl(batch);
  impl.resize(rows);
  uint32_t state = 12345;
  auto next = [&state] {
    state = state * 1664525u + 1013904223u;
    return state;
  };
  for (std::size_t r = 0; r < rows; ++r) {
    impl.profileIndices.data()[r] = 0x01020304u * static_cast<uint32_t>(r + 1);
    impl.encoderValues.data()[r] = next();
    for (std::size_t c = 0; c < width; ++c) {
      const std::size_t i = r * width + c;
      impl.intensity.data()[i] = static_cast<unsigned char>(next() >> 24);
      float depth = static_cast<float>(next() % 100000) / 7.0f - 5000.0f;
      switch ((r * 31 + c) % 97) {
        case 0:
          depth = std::numeric_limits<float>::quiet_NaN();
          break;
        case 1:
          depth = -0.0f;
          break;
        case 2:
          depth = std::numeric_limits<float>::infinity();
          break;
        case 3:
          depth = std::numeric_limits<float>::denorm_min();
          break;
        case 4:
          depth = std::numeric_limits<float>::max();
          break;
        default:
          break;
      }
      impl.depth.data()[i] = depth;
    }
  }
  return batch;
}

inline bool sameBytes(const void* a, const void* b, std::size_t bytes) {
  return std::memcmp(a, b, bytes) == 0;
}

// Whether two batches hold the same rows, bit for bit (NaN payloads included).
inline void expectSameRows(const ProfileBatch& expected, const ProfileBatch& actual) {
  ASSERT_EQ(actual.width(), expected.width());
  ASSERT_EQ(actual.height(), expected.height());
  const std::size_t rows = expected.height();
  const std::size_t points = rows * expected.width();
  EXPECT_TRUE(sameBytes(expected.getDepthMap().data(), actual.getDepthMap().data(),
                        points * sizeof(float)));
  EXPECT_TRUE(
      sameBytes(expected.getIntensityImage().data(), actual.getIntensityImage().data(), points));
  EXPECT_TRUE(sameBytes(expected.getEncoderArray().data(), actual.getEncoderArray().data(),
                        rows * sizeof(unsigned)));
  EXPECT_TRUE(sameBytes(expected.getProfileIndexArray().data(),
                        actual.getProfileIndexArray().data(), rows * sizeof(unsigned)));
}

inline ProfilerInfo sampleInfo() {
  ProfilerInfo info;
  info.model = vantrel::orbisk::modelNameFromCode(16);
  info.serialNumber = "ABC123";
  info.controllerSerialNumber = "CTRL-9";
  info.hardwareVersion = {1, 2, 3};
  info.firmwareVersion = {2, 4, 1};
  info.ipAddress = "127.0.0.1";
  info.subnetMask = "255.255.0.0";
  info.ipStatusType = 1;
  info.port = 5577;
  return info;
}

inline Json::Value parseJson(const std::string& text) {
  Json::Value value;
  std::string errors;
  Json::CharReaderBuilder builder;
  std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  EXPECT_TRUE(reader->parse(text.data(), text.data() + text.size(), &value, &errors)) << errors;
  return value;
}

inline VirtualDeviceRecord sampleRecord(int pointsPerProfile = 4096) {
  VirtualDeviceRecord record;
  record.info = sampleInfo();
  record.parametersInfo = parseJson(R"({
    "DataPointsPerProfile": {"Type": "Int", "AccessMode": "RO", "Value": 0},
    "ExposureTime": {"Type": "Int", "AccessMode": "RW", "Min": 10, "Max": 500, "Value": 120},
    "XAxisWidth": {"Type": "Float", "AccessMode": "RW", "Value": 40.0}
  })");
  record.parametersInfo["DataPointsPerProfile"]["Value"] = pointsPerProfile;
  record.cameraConfig = parseJson(
      R"({"configs": [{"objectName": "Default"}, {"objectName": "Scan line"}], "current_idx": 1})");
  record.intrinsics = parseJson(R"({"fx": 1.5, "channel": "A"})");
  return record;
}

// A record source that hands out `record` and counts its calls.
inline vantrel::orbisk::VirtualDeviceRecordSource recordSource(const VirtualDeviceRecord& record,
                                                               int* calls = nullptr) {
  return [record, calls](VirtualDeviceRecord& out) {
    if (calls != nullptr) ++*calls;
    out = record;
    return ErrorStatus();
  };
}

inline std::string readFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// Runs a shell command; its standard output, and its exit code in *exitCode.
inline std::string runCommand(const std::string& command, int* exitCode) {
  std::string output;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) {
    *exitCode = -1;
    return output;
  }
  char buffer[4096];
  std::size_t got = 0;
  while ((got = fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, got);
  const int status = pclose(pipe);
  *exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return output;
}

inline std::string quoted(const std::string& text) {
  std::string out = "'";
  for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// Info-ZIP's unzip, installed by scripts/install-deps.sh.
inline bool haveUnzip() {
  int code = 0;
  runCommand("command -v unzip >/dev/null 2>&1", &code);
  return code == 0;
}

using filetest::FileSizeLimit;

}  // namespace archivetest
