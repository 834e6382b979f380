/*
 * Checks the naming, saving and loading of user set files directly on the local file system, with
 * no device involved. Tests of the fixture get a fresh temporary directory each and list it
 * afterwards, so a leftover temporary file shows up as an extra name. Saves are compared with
 * exact texts, and a failing save must leave the earlier file as it was. Loads run through a table
 * of file texts with the message each should give, and a refused load must not touch the caller's
 * document. One test lowers a process-wide limit and has to put it back before it checks anything.
 */
#include <gtest/gtest.h>
#include <json/json.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "parameters/UserSetFile.h"
#include "parameters/UserSetTestSupport.h"

namespace fs = std::filesystem;
using usersettest::parse;
using vantrel::orbisk::ErrorStatus;
using vantrel::orbisk::kMaxUserSetFileBytes;
using vantrel::orbisk::loadUserSetFile;
using vantrel::orbisk::saveUserSetFile;
using vantrel::orbisk::userSetFileName;

namespace {

// Binary mode and stream buffer iterators keep white space and line ends, so the result can be
// compared byte for byte. A file that cannot be opened reads as an empty text, not as an error.
std::string readAll(const fs::path& path) {
  std::ifstream stream(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>());
}

// The stream is flushed and closed when the function returns, so the next statement of a test
// already sees the complete file.
void writeAll(const fs::path& path, const std::string& text) {
  std::ofstream stream(path, std::ios::binary | std::ios::trunc);
  stream << text;
}

// A document as a device sends it: two groups, the second selected, and a member of its own.
Json::Value sampleConfig() {
  return parse(
      R"({"current_idx": 1, "configs": [{"objectName": "Default", "values": {"Gain": 1.5}},
          {"objectName": "Bright"}], "vendor": "kept"})");
}

// Gives each test a directory of its own, so tests can run side by side and entries() sees only
// the files of one test.
class UserSetFile : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the six X characters in place, which is why the pattern is a modifiable
    // string and becomes the directory's path afterwards.
    std::string pattern = (fs::temp_directory_path() / "orbisk-usersetfile-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir = pattern;
  }
  void TearDown() override {
    // The overload with an error code does not throw for file system errors, so trouble while
    // cleaning up does not turn into a test failure.
    std::error_code ignored;
    fs::remove_all(dir, ignored);
  }
  // Names of the files in the directory, sorted.
  std::vector<std::string> entries() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir)) {
      names.push_back(entry.path().filename().string());
    }
    // A directory iterator gives its entries in no specified order; sorting makes the list
    // comparable with a literal one.
    std::sort(names.begin(), names.end());
    return names;
  }

  fs::path dir;
};

TEST(UserSetFileName, AppendsJsonUnlessThePathEndsWithItInAnyCase) {
  struct Case {
    std::string path;
    std::string written;
  };
  // Only the end of the whole path counts: "sets.json.bak" and "dir.json/sets" both contain the
  // suffix and still get one appended. An existing suffix keeps its letter case, and an empty path
  // becomes just ".json".
  const Case cases[] = {
      {"sets", "sets.json"},
      {"sets.json", "sets.json"},
      {"sets.JSON", "sets.JSON"},
      {"sets.Json", "sets.Json"},
      {"sets.json.bak", "sets.json.bak.json"},
      {"sets.jsn", "sets.jsn.json"},
      {"dir.json/sets", "dir.json/sets.json"},
      {"", ".json"},
  };
  for (const Case& c : cases) EXPECT_EQ(userSetFileName(c.path), c.written) << c.path;
}

TEST_F(UserSetFile, SaveWritesTheDocumentWithTheDefaultStreamWriterAndNothingElse) {
  ASSERT_EQ(saveUserSetFile(sampleConfig(), (dir / "sets").string()).code, 0);
  // Members come out sorted by name because Json::Value keeps an object's members in order, so
  // "configs" precedes "current_idx" although sampleConfig() lists them the other way round. The
  // text ends at the brace, without a line end.
  EXPECT_EQ(readAll(dir / "sets.json"),
            "{\n"
            "\t\"configs\" : \n"
            "\t[\n"
            "\t\t{\n"
            "\t\t\t\"objectName\" : \"Default\",\n"
            "\t\t\t\"values\" : \n"
            "\t\t\t{\n"
            "\t\t\t\t\"Gain\" : 1.5\n"
            "\t\t\t}\n"
            "\t\t},\n"
            "\t\t{\n"
            "\t\t\t\"objectName\" : \"Bright\"\n"
            "\t\t}\n"
            "\t],\n"
            "\t\"current_idx\" : 1,\n"
            "\t\"vendor\" : \"kept\"\n"
            "}");
  // The temporary file is gone.
  EXPECT_EQ(entries(), std::vector<std::string>{"sets.json"});

  // An upper-case suffix is kept, and an existing file is replaced.
  writeAll(dir / "OLD.JSON", "old contents that are much longer than the new document text...");
  // The new text is 22 bytes, shorter than the old contents, so a save that overwrote without
  // cutting the file would leave old text behind the brace.
  Json::Value small(Json::objectValue);
  small["current_idx"] = 0;
  ASSERT_EQ(saveUserSetFile(small, (dir / "OLD.JSON").string()).code, 0);
  EXPECT_EQ(readAll(dir / "OLD.JSON"), "{\n\t\"current_idx\" : 0\n}");
  EXPECT_EQ(entries(), (std::vector<std::string>{"OLD.JSON", "sets.json"}));
}

TEST_F(UserSetFile, ReplacedFileKeepsItsPermissionsAndALinkStaysALink) {
  writeAll(dir / "shared.json", "old");
  // The mode is set explicitly because a newly created file gets one that depends on the umask. A
  // save that puts a new file in place of the old one has to carry this mode over.
  fs::permissions(dir / "shared.json", fs::perms::owner_read | fs::perms::owner_write |
                                           fs::perms::group_read | fs::perms::others_read);
  // The link's target is relative and so is resolved from the link's own directory, not from the
  // working directory of the test.
  fs::create_symlink("shared.json", dir / "link.json");
  ASSERT_EQ(saveUserSetFile(sampleConfig(), (dir / "link.json").string()).code, 0);
  // Renaming a finished file onto the path itself would replace the link with a regular file. The
  // save has to reach the file behind it, which the next lines check through both names.
  EXPECT_TRUE(fs::is_symlink(dir / "link.json"));
  EXPECT_EQ(readAll(dir / "shared.json"), readAll(dir / "link.json"));
  EXPECT_NE(readAll(dir / "shared.json"), "old");
  EXPECT_EQ(fs::status(dir / "shared.json").permissions(),
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                fs::perms::others_read);
  EXPECT_EQ(entries(), (std::vector<std::string>{"link.json", "shared.json"}));
}

TEST_F(UserSetFile, FailedSaveKeepsThePreviousFileAndLeavesNoTemporaryFile) {
  const std::string previous = "{\"current_idx\": 0, \"configs\": [{}]}";
  writeAll(dir / "sets.json", previous);

  // Writes beyond 64 bytes fail (EFBIG instead of the default SIGXFSZ); the document is larger.
  struct rlimit saved {};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
  const auto oldHandler = ::signal(SIGXFSZ, SIG_IGN);
  struct rlimit tight = saved;
  // Only the soft limit is lowered. The hard limit stays as it was, so the process may raise the
  // soft one again without privileges.
  tight.rlim_cur = 64;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &tight), 0);
  Json::Value big = sampleConfig();
  big["padding"] = std::string(4096, 'p');
  // The limit and the signal handler belong to the whole process. They are restored right after
  // this call and before the checks, since test output redirected to a file would run into the
  // limit too.
  const ErrorStatus status = saveUserSetFile(big, (dir / "sets.json").string());
  ::setrlimit(RLIMIT_FSIZE, &saved);
  ::signal(SIGXFSZ, oldHandler);

  EXPECT_EQ(status.code, -8);
  EXPECT_EQ(status.message, "Failed to save user set file.");
  EXPECT_EQ(readAll(dir / "sets.json"), previous);
  EXPECT_EQ(entries(), std::vector<std::string>{"sets.json"});
}

TEST_F(UserSetFile, SaveIntoAMissingDirectoryOrOverADirectoryFails) {
  for (const fs::path& target : {dir / "missing" / "sets.json", dir / "taken.json"}) {
    // The directory is made only when its round comes, after the save into the missing one. It
    // occupies the exact name the save wants to write.
    if (target.filename() == "taken.json") fs::create_directory(target);
    const ErrorStatus status = saveUserSetFile(sampleConfig(), target.string());
    EXPECT_EQ(status.code, -8) << target;
    EXPECT_EQ(status.message, "Failed to save user set file.") << target;
  }
  EXPECT_TRUE(fs::is_directory(dir / "taken.json"));
  // The list also shows that the failed save did not create "missing" and that neither round left
  // a temporary file.
  EXPECT_EQ(entries(), std::vector<std::string>{"taken.json"});
}

TEST_F(UserSetFile, LoadChecksSuffixFileAndTheMembersTheDeviceNeeds) {
  struct Case {
    const char* label;
    std::string fileName;
    std::string text;     // written unless empty
    std::string message;  // "" when the load succeeds
  };
  const std::string wrongName = "Wrong file name passed.";
  const std::string openFailed = "Failed to open file.";
  const std::string formatError = "File format error.";
  const std::string threeGroups = R"([{"objectName": "a"}, {"objectName": "b"}, {}])";
  // The indexes lie at the edges: with three groups 2 is the last valid one and 3 the first
  // refused. 2.0 passes as a whole number while 1.5 does not. 4294967296 is 2^32 and would become
  // 0, a valid index, if it were cut to 32 bits. The rows with a wrong suffix hold good documents,
  // so only the name can be the reason.
  const Case cases[] = {
      {"index 2 of three groups", "a.json", R"({"current_idx": 2, "configs": )" + threeGroups + "}",
       ""},
      {"upper-case suffix", "b.JSON", R"({"current_idx": 0, "configs": [{}]})", ""},
      {"index written as 2.0", "c.json", R"({"current_idx": 2.0, "configs": )" + threeGroups + "}",
       ""},
      {"suffix .txt", "d.txt", R"({"current_idx": 0, "configs": [{}]})", wrongName},
      {"no suffix", "e", R"({"current_idx": 0, "configs": [{}]})", wrongName},
      {"missing file", "missing.json", "", openFailed},
      {"index 3 of three groups", "f.json", R"({"current_idx": 3, "configs": )" + threeGroups + "}",
       formatError},
      {"index -1", "g.json", R"({"current_idx": -1, "configs": )" + threeGroups + "}", formatError},
      {"index as text", "h.json", R"({"current_idx": "1", "configs": )" + threeGroups + "}",
       formatError},
      {"index 1.5", "i.json", R"({"current_idx": 1.5, "configs": )" + threeGroups + "}",
       formatError},
      {"index beyond 32 bits", "j.json", R"({"current_idx": 4294967296, "configs": [{}]})",
       formatError},
      {"index true", "k.json", R"({"current_idx": true, "configs": [{}]})", formatError},
      {"configs an object", "l.json", R"({"current_idx": 0, "configs": {"0": {}}})", formatError},
      {"no configs", "m.json", R"({"current_idx": 0})", formatError},
      {"no index", "n.json", R"({"configs": [{}]})", formatError},
      {"empty configs", "o.json", R"({"current_idx": 0, "configs": []})", formatError},
      {"an array", "p.json", R"([{"current_idx": 0, "configs": [{}]}])", formatError},
      {"not JSON", "q.json", "current_idx = 0", formatError},
      // Cut short: the parser keeps what it built before the cut, which can look complete.
      {"cut inside the last name", "u.json",
       R"({"current_idx": 0, "configs": [{"objectName": "a"}, {"objectName": "b"}, {"objectNa)",
       formatError},
      {"cut after the last group", "v.json",
       R"({"current_idx": 1, "configs": [{"objectName": "a"}, {"objectName": "b"}])", formatError},
      {"cut before the last brace", "w.json",
       R"({"current_idx": 0, "configs": [{"objectName": "a"}])", formatError},
      {"broken inside", "x.json", R"({"current_idx": 0, "configs": [{}], "x": tru})", formatError},
      // The first of two documents, or a document and stray words, is not the file's content.
      {"text after the document", "y.json", R"({"current_idx": 0, "configs": [{}]} trailing)",
       formatError},
      {"a second document", "z.json", R"({"current_idx": 0, "configs": [{}]} {})", formatError},
      {"white space after the document", "za.json",
       "{\"current_idx\": 0, \"configs\": [{}]}\n\t \r\n", ""},
      {"empty file", "r.json", " ", formatError},
      // The JSON parser refuses more than 1000 levels by throwing.
      {"nested too deeply", "s.json", std::string(5000, '[') + std::string(5000, ']'), formatError},
      {"group nested too deeply", "t.json",
       R"({"current_idx": 0, "configs": [)" + std::string(1001, '[') + std::string(1001, ']') +
           "]}",
       formatError},
  };
  for (const Case& c : cases) {
    // An empty text means that no file is written, which the missing file row uses. That is why
    // the row for an empty file holds one space instead.
    if (!c.text.empty()) writeAll(dir / c.fileName, c.text);
    // Starts as a text that no row contains, so a refused load that assigned a partly parsed
    // document would be noticed below.
    Json::Value document("untouched");
    const ErrorStatus status = loadUserSetFile((dir / c.fileName).string(), document);
    if (c.message.empty()) {
      EXPECT_EQ(status.code, 0) << c.label << ": " << status.message;
      EXPECT_EQ(document, parse(c.text)) << c.label;
    } else {
      EXPECT_EQ(status.code, -8) << c.label;
      EXPECT_EQ(status.message, c.message) << c.label;
      EXPECT_EQ(document, Json::Value("untouched")) << c.label;
    }
  }
}

TEST_F(UserSetFile, LoadRefusesWhatIsNotARegularFileOfSaneSizeWithoutReadingIt) {
  // This text is padded with spaces to the wanted size. White space after a document is accepted,
  // so the padded file stays valid and its size alone decides.
  const std::string valid = R"({"current_idx": 0, "configs": [{}]})";
  // Exactly at the bound: accepted.
  writeAll(dir / "limit.json", valid + std::string(kMaxUserSetFileBytes - valid.size(), ' '));
  // One byte more: refused, also when most of it is a hole that would read as zero bytes.
  writeAll(dir / "over.json", valid + std::string(kMaxUserSetFileBytes - valid.size() + 1, ' '));
  writeAll(dir / "sparse.json", valid);
  fs::resize_file(dir / "sparse.json", 1024ull * 1024 * 1024);
  fs::create_directory(dir / "folder.json");
  // Without a writer, an ordinary blocking open of a pipe for reading already waits, so a load
  // that opened it that way would hang the test rather than fail it.
  ASSERT_EQ(::mkfifo((dir / "pipe.json").c_str(), 0600), 0);  // reading it would block

  Json::Value document;
  EXPECT_EQ(loadUserSetFile((dir / "limit.json").string(), document).code, 0);
  for (const char* name : {"over.json", "sparse.json", "folder.json", "pipe.json"}) {
    const ErrorStatus status = loadUserSetFile((dir / name).string(), document);
    EXPECT_EQ(status.code, -8) << name;
    EXPECT_EQ(status.message, "Failed to open file.") << name;
  }
}

}  // namespace
