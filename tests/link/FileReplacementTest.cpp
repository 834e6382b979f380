// Replacing a file beside the target: what a failed write leaves, and what is never replaced.

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include "link/FileReplacement.h"

namespace vantrel {
namespace orbisk {
namespace {

namespace fs = std::filesystem;

// Gives each test a fresh directory, so that its listing shows anything a replacement leaves
// beside the target.
class FileReplacement : public testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp overwrites the six X's in place, so it needs a writable buffer, which then holds the
    // real name.
    std::string pattern = (fs::temp_directory_path() / "orbisk-replace-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir = pattern;
  }
  void TearDown() override {
    // With an error code the removal reports failure instead of throwing out of the teardown.
    std::error_code ignored;
    fs::remove_all(dir, ignored);
  }
  std::string path(const std::string& name) const { return (dir / name).string(); }
  // The listing has no defined order, so compare it directly only where a single entry is
  // expected.
  std::vector<std::string> entries() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir)) {
      names.push_back(entry.path().filename().string());
    }
    return names;
  }
  fs::path dir;
};

bool writeText(const std::string& path, const std::string& text) {
  std::ofstream stream(path, std::ios::binary | std::ios::trunc);
  stream << text;
  // Closing first flushes the buffer, so a write error that shows up only then still counts in the
  // result.
  stream.close();
  return !stream.fail();
}

std::string readText(const std::string& path) {
  std::ifstream stream(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>());
}

TEST_F(FileReplacement, AWriterThatFailsOrThrowsLeavesTheTargetAndNothingBeside) {
  ASSERT_TRUE(writeText(path("kept.txt"), "old"));
  struct Case {
    const char* label;
    std::function<bool(const std::string&)> write;
  };
  // The first writer puts down the whole new text and then reports failure; the second throws
  // before writing anything.
  const Case cases[] = {
      {"fails after writing", [](const std::string& p) { return writeText(p, "new") && false; }},
      {"throws", [](const std::string&) -> bool { throw std::runtime_error("no"); }},
  };
  for (const Case& c : cases) {
    // For the throwing writer this also shows that the exception becomes a false result and does
    // not reach the caller.
    EXPECT_FALSE(replaceFile(path("kept.txt"), c.write)) << c.label;
    EXPECT_EQ(readText(path("kept.txt")), "old") << c.label;
    EXPECT_EQ(entries(), std::vector<std::string>{"kept.txt"}) << c.label;
  }
  // The same target can still be replaced after both failures.
  EXPECT_TRUE(
      replaceFile(path("kept.txt"), [](const std::string& p) { return writeText(p, "new"); }));
  EXPECT_EQ(readText(path("kept.txt")), "new");
  EXPECT_EQ(entries(), std::vector<std::string>{"kept.txt"});
}

// A rename would put a regular file in place of a device (which root could do): such a target
// is written in place, through a link as well.
TEST_F(FileReplacement, ADeviceIsWrittenInPlaceNotReplaced) {
  std::error_code error;
  fs::create_symlink("/dev/null", path("null.txt"), error);
  if (error || !fs::is_character_file("/dev/null")) GTEST_SKIP() << "no /dev/null to write to";
  // Keeps the path the writer was given, the only direct evidence of where the text went.
  std::string handed;
  EXPECT_TRUE(replaceFile(path("null.txt"), [&handed](const std::string& p) {
    handed = p;
    return writeText(p, "discarded");
  }));
  // The link is resolved to the device itself; a temporary name here would mean that a rename was
  // to follow.
  EXPECT_EQ(handed, "/dev/null");
  EXPECT_TRUE(fs::is_character_file("/dev/null"));
  // The link must survive too, not give way to a regular file of the same name.
  EXPECT_TRUE(fs::is_symlink(path("null.txt")));
  EXPECT_EQ(entries(), std::vector<std::string>{"null.txt"});
}

}  // namespace
}  // namespace orbisk
}  // namespace vantrel
