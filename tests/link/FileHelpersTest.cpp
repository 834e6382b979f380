/*
 * Checks the helpers that write a JSON document or key=value lines to a file, read JSON back
 * leniently or strictly, and compare name endings without regard to case. Each fixture test works
 * in a scratch directory of its own, where it writes raw input or lets a helper write, then
 * compares whole texts or parsed values. The lenient reader reports whether the file could be
 * read, even if nothing in it parsed; the strict one accepts a single whole document only. Output
 * values mostly start at 5, so a null afterwards proves that the helper cleared them.
 */
#include <gtest/gtest.h>
#include <json/json.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "link/FileHelpers.h"

namespace vantrel::orbisk {
namespace {

namespace fs = std::filesystem;

class FileHelpers : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test runs going on at once apart, the test name keeps the tests of one
    // process apart.
    dir_ = fs::temp_directory_path() /
           ("orbisk-files-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Process ids are reused, and a leftover file could otherwise stand where a test expects none.
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::string path(const std::string& name) const { return (dir_ / name).string(); }

  // Returns the exact bytes, so tabs and a missing final newline count in comparisons. A file that
  // cannot be opened gives an empty string, just as an empty file does.
  static std::string contents(const std::string& file) {
    std::ifstream stream(file, std::ios::binary);
    std::stringstream buffer;
    buffer << stream.rdbuf();
    return buffer.str();
  }

  static void write(const std::string& file, const std::string& text) {
    // The temporary stream closes at the end of the statement, so the text is in the file before a
    // helper reads it. Opening truncates, which lets one name serve many cases.
    std::ofstream(file, std::ios::binary) << text;
  }

  fs::path dir_;
};

TEST_F(FileHelpers, WritesJsonWithSortedMembersAndTabs) {
  Json::Value value;
  // Added before "a", so the expected text shows sorting and not insertion order.
  value["b"] = 1;
  value["a"]["inner"] = "x";
  ASSERT_TRUE(writeJsonFile(value, path("out.json")));
  EXPECT_EQ(contents(path("out.json")),
            "{\n\t\"a\" : \n\t{\n\t\t\"inner\" : \"x\"\n\t},\n\t\"b\" : 1\n}");

  Json::Value back;
  ASSERT_TRUE(readJsonFile(back, path("out.json")));
  EXPECT_EQ(back, value);
}

TEST_F(FileHelpers, ReadJsonFileOutcomes) {
  Json::Value value = 5;
  EXPECT_FALSE(readJsonFile(value, path("missing.json")));
  EXPECT_TRUE(value.isNull());

  write(path("empty.json"), "");
  value = 5;
  // An empty file was read successfully, so the result is true although there is no value.
  EXPECT_TRUE(readJsonFile(value, path("empty.json")));
  EXPECT_TRUE(value.isNull());

  write(path("unfinished.json"), "{\"configs\": [1, 2");
  EXPECT_TRUE(readJsonFile(value, path("unfinished.json")));
  // The text breaks off inside the array. Only the absence of a member it never had is asserted,
  // not what the partial value holds.
  EXPECT_FALSE(value.isMember("current_idx"));

  write(path("comment.json"), "// a comment\n{\"a\": 1} trailing text");
  EXPECT_TRUE(readJsonFile(value, path("comment.json")));
  EXPECT_EQ(value["a"].asInt(), 1);

  // The parser refuses more than 1000 levels by throwing: nothing of such a file is usable.
  write(path("deep.json"), std::string(5000, '[') + std::string(5000, ']'));
  // The previous read left an object here; the reset makes the null below the work of this call.
  value = 5;
  EXPECT_TRUE(readJsonFile(value, path("deep.json")));
  EXPECT_TRUE(value.isNull());

  // A directory opens on Linux but cannot be read.
  EXPECT_FALSE(readJsonFile(value, dir_.string()));
}

// Only a document that parses completely, with nothing after it, is the file's content; what
// the reader built before an error, or the first of two documents, never is.
TEST_F(FileHelpers, ReadCompleteJsonFileRefusesWhatDoesNotParseWhole) {
  struct Case {
    const char* label;
    std::string text;
    bool complete;
  };
  // The NUL cases give their length, since a plain literal would end at the NUL: 8 characters of
  // object, the NUL and "{}" make 11.
  const Case cases[] = {
      {"object", R"({"a": [1, 2]})", true},
      {"comment before", "// c\n{\"a\": 1}", true},
      {"white space after", "{\"a\": 1} \n\t\r\n\n", true},
      // Comments are part of the reader's JSON, before the document and after it alike.
      {"comment after", "{\"a\": 1}\n// saved by hand\n/* done */\n", true},
      {"words after", "{\"a\": 1}\n this is not json", false},
      {"a second document", R"({"current_idx":0,"configs":[{}]} {})", false},
      {"a second document without a space", R"({"a": 1}{"a": 2})", false},
      {"a closing brace too many", R"({"a": 1}})", false},
      {"text after a comment after", "{\"a\": 1} // c\n x", false},
      {"a number after a number", "1 2", false},
      {"a NUL byte and a document after", std::string("{\"a\": 1}\0{}", 11), false},
      {"a NUL byte at the end", std::string("{\"a\": 1}\0", 9), false},
      {"cut inside an array", R"({"configs": [1, 2)", false},
      {"cut before the last brace", R"({"a": {"b": 1})", false},
      {"broken literal", R"({"a": tru})", false},
      {"empty", "", false},
      {"nested too deeply", std::string(5000, '[') + std::string(5000, ']'), false},
  };
  for (const Case& c : cases) {
    write(path("doc.json"), c.text);
    Json::Value value = 5;
    EXPECT_EQ(readCompleteJsonFile(value, path("doc.json")), c.complete) << c.label;
    if (!c.complete) {
      EXPECT_TRUE(value.isNull()) << c.label;
    }
    Json::Value parsed = 5;
    // The same text must get the same verdict without a file in between.
    EXPECT_EQ(parseJsonFileText(c.text, parsed), c.complete) << c.label;
  }
  Json::Value value = 5;
  EXPECT_FALSE(readCompleteJsonFile(value, path("missing.json")));
  EXPECT_TRUE(value.isNull());
}

TEST_F(FileHelpers, WritesFailWhereTheFileCannotBeOpened) {
  EXPECT_FALSE(writeJsonFile(Json::Value(1), path("no-such-dir/out.json")));
  EXPECT_FALSE(writeKeyValueFile(Json::Value(Json::objectValue), path("no-such-dir/out.ini")));
}

TEST_F(FileHelpers, WriteErrorsAfterOpeningAreReported) {
  // This device opens normally but fails writes for lack of space, so a false result must come
  // from checking the stream after the opening.
  if (!fs::exists("/dev/full")) GTEST_SKIP() << "/dev/full is not available";
  Json::Value big(Json::objectValue);
  big["text"] = std::string(1 << 16, 'x');
  EXPECT_FALSE(writeJsonFile(big, "/dev/full"));
  EXPECT_FALSE(writeKeyValueFile(big, "/dev/full"));
}

TEST_F(FileHelpers, KeyValueLinesInMemberOrder) {
  // Strings come out without quotes and a "=" inside one is not escaped; null leaves nothing after
  // the "=".
  Json::Value object;
  object["b"] = "text with = sign";
  object["a"] = 42;
  object["c"] = true;
  object["d"] = Json::Value();
  object["e"] = -7;
  object["f"] = 0.5;
  ASSERT_TRUE(writeKeyValueFile(object, path("camera.ini")));
  EXPECT_EQ(contents(path("camera.ini")), "a=42\nb=text with = sign\nc=true\nd=\ne=-7\nf=0.5\n");
}

TEST(EndsWithIgnoreCase, Cases) {
  struct Case {
    const char* text;
    const char* suffix;
    bool expected;
  };
  // Covers a text one character shorter than its suffix, the empty suffix, which matches even an
  // empty text, and non-ASCII bytes ahead of the ending.
  const Case cases[] = {
      {"cloud.PLY", ".ply", true},    {"ply", ".ply", false},
      {"anything", "", true},         {"", "", true},
      {"a.Json", ".JSON", true},      {"a.jsonx", ".json", false},
      {"\xC3\xA9.ply", ".PLY", true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(endsWithIgnoreCase(c.text, c.suffix), c.expected) << c.text << " / " << c.suffix;
  }
}

}  // namespace
}  // namespace vantrel::orbisk
