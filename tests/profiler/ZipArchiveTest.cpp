#include <gtest/gtest.h>
#include <zip.h>
#include <zlib.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "profiler/ArchiveTestSupport.h"
#include "profiler/HandmadeZip.h"
#include "profiler/ZipArchive.h"

namespace vantrel {
namespace orbisk {
namespace {

namespace fs = std::filesystem;
using archivetest::kTestPassword;
using archivetest::quoted;
using archivetest::readFile;
using archivetest::runCommand;
using archivetest::ScratchSpace;
using ziptest::HandmadeEntry;
using ziptest::handmadeZip;
using ziptest::writeBytes;

// Words from a small vocabulary: text whose deflated size depends on the compression level.
std::string wordyText(std::size_t bytes) {
  static const char* const kWords[] = {"profile", "encoder", "depth", "laser", "batch",
                                       "index",   "row",     "point", "scan",  "value"};
  std::string text;
  uint32_t state = 7;
  while (text.size() < bytes) {
    state = state * 1103515245u + 12345u;
    text += kWords[(state >> 16) % 10];
    text += (state >> 8) % 7 == 0 ? "\n" : " ";
  }
  return text;
}

std::string randomBytes(std::size_t bytes) {
  std::string data(bytes, '\0');
  uint32_t state = 99;
  for (char& c : data) {
    state = state * 1664525u + 1013904223u;
    c = static_cast<char>(state >> 24);
  }
  return data;
}

// The size of data deflated raw at a level, with the settings libzip uses for an entry (no
// header, the largest window and memory level).
uLong deflatedSize(const std::string& data, int level) {
  z_stream stream{};
  deflateInit2(&stream, level, Z_DEFLATED, -MAX_WBITS, MAX_MEM_LEVEL, Z_DEFAULT_STRATEGY);
  std::vector<Bytef> out(deflateBound(&stream, data.size()));
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  stream.avail_in = static_cast<uInt>(data.size());
  stream.next_out = out.data();
  stream.avail_out = static_cast<uInt>(out.size());
  deflate(&stream, Z_FINISH);
  const uLong size = stream.total_out;
  deflateEnd(&stream);
  return size;
}

struct PackedFolder {
  std::string folder;
  std::string archive;
  std::string text;
};

PackedFolder packTwoFiles(const ScratchSpace& space) {
  PackedFolder packed{space.path("members"), space.path("packed.zip"), wordyText(200000)};
  fs::create_directory(packed.folder);
  writeBytes(packed.folder + "/notes.txt", packed.text);
  writeBytes(packed.folder + "/camera.ini", "CameraID=ABC123\n");
  fs::create_directory(packed.folder + "/nested");  // not entered
  writeBytes(packed.folder + "/nested/inner.txt", "inside");
  EXPECT_TRUE(packFolderArchive(packed.archive, packed.folder, kTestPassword));
  return packed;
}

TEST(ZipArchive, PackedEntriesReadBackWithInfoZipUnderThePasswordOnly) {
  ASSERT_TRUE(archivetest::haveUnzip()) << "unzip is missing: run scripts/install-deps.sh";
  ScratchSpace space;
  const PackedFolder packed = packTwoFiles(space);
  int code = 0;

  // Names at the top level, nothing of the subfolder; every entry deflated and encrypted.
  const std::string names = runCommand("unzip -Z1 " + quoted(packed.archive), &code);
  ASSERT_EQ(code, 0);
  std::vector<std::string> listed;
  std::size_t start = 0;
  for (std::size_t end; (end = names.find('\n', start)) != std::string::npos; start = end + 1) {
    listed.push_back(names.substr(start, end - start));
  }
  std::sort(listed.begin(), listed.end());
  EXPECT_EQ(listed, (std::vector<std::string>{"camera.ini", "notes.txt"}));
  const std::string details = runCommand("unzip -Zv " + quoted(packed.archive), &code);
  ASSERT_EQ(code, 0);
  auto occurrences = [&details](const std::string& needle) {
    std::size_t count = 0;
    for (std::size_t at = details.find(needle); at != std::string::npos;
         at = details.find(needle, at + 1)) {
      ++count;
    }
    return count;
  };
  EXPECT_EQ(occurrences("compression method:                             deflated"), 2u) << details;
  EXPECT_EQ(occurrences("file security status:                           encrypted"), 2u)
      << details;

  // The content with the password; nothing without it or with another one.
  EXPECT_EQ(runCommand("unzip -P " + quoted(kTestPassword) + " -p " + quoted(packed.archive) +
                           " notes.txt",
                       &code),
            packed.text);
  EXPECT_EQ(code, 0);
  runCommand("unzip -qq -P " + quoted("Kv7#qRz2!Lm9@Tx5") + " -t " + quoted(packed.archive) +
                 " >/dev/null 2>&1",
             &code);
  EXPECT_NE(code, 0);
  runCommand("unzip -qq -P '' -t " + quoted(packed.archive) + " >/dev/null 2>&1 </dev/null", &code);
  EXPECT_NE(code, 0);
}

TEST(ZipArchive, EntriesAreDeflatedAtLevelFour) {
  ScratchSpace space;
  const PackedFolder packed = packTwoFiles(space);
  // The text is chosen so that neighbouring levels give different sizes.
  const uLong atFour = deflatedSize(packed.text, 4);
  ASSERT_NE(atFour, deflatedSize(packed.text, 3));
  ASSERT_NE(atFour, deflatedSize(packed.text, 6));
  int error = 0;
  zip_t* archive = zip_open(packed.archive.c_str(), ZIP_RDONLY, &error);
  ASSERT_NE(archive, nullptr);
  zip_stat_t stat;
  ASSERT_EQ(zip_stat(archive, "notes.txt", 0, &stat), 0);
  EXPECT_EQ(stat.comp_method, ZIP_CM_DEFLATE);
  EXPECT_EQ(stat.encryption_method, ZIP_EM_TRAD_PKWARE);
  // The stored size holds the 12-byte header of the traditional encryption.
  EXPECT_EQ(stat.comp_size, atFour + 12);
  zip_discard(archive);
}

TEST(ZipArchive, ExtractionRestoresEveryEntryAndRefusesAWrongPassword) {
  ScratchSpace space;
  const PackedFolder packed = packTwoFiles(space);
  const std::string out = space.path("out/deeper");  // parents are created
  ASSERT_TRUE(extractArchive(packed.archive, out, kTestPassword));
  EXPECT_EQ(readFile(out + "/notes.txt"), packed.text);
  EXPECT_EQ(readFile(out + "/camera.ini"), "CameraID=ABC123\n");

  EXPECT_FALSE(extractArchive(packed.archive, space.path("wrong"), "Kv7#qRz2!Lm9@Tx5"));
  EXPECT_FALSE(extractArchive(packed.archive, space.path("none"), ""));
  EXPECT_FALSE(extractArchive(space.path("missing.zip"), space.path("missing"), kTestPassword));
  writeBytes(space.path("text.zip"), "this is no zip archive at all, just words");
  EXPECT_FALSE(extractArchive(space.path("text.zip"), space.path("text"), kTestPassword));
}

TEST(ZipArchive, NamesThatDoNotLandDirectlyInsideTheFolderAreRefusedBeforeAnythingIsWritten) {
  struct Case {
    const char* label;
    std::string name;
  };
  const Case cases[] = {
      {"parent", "../escaped"},
      {"deeper parent", "a/../../escaped"},
      {"parent alone", ".."},
      {"dot", "."},
      {"absolute", "/tmp/escaped"},
      {"empty", ""},
      {"backslash", "..\\escaped"},
      {"plain backslash", "a\\b"},
      {"nul", std::string("ok\0/../escaped", 14)},
      {"nul inside a plain name", std::string("ab\0c", 4)},
      {"subfolder", "sub/file"},
      {"nested folder", "sub/deeper/"},
      {"parent folder", "../"},
  };
  for (const Case& c : cases) {
    ScratchSpace space;
    const std::string archive = space.path("hostile.zip");
    // A harmless entry first: it must not be written either.
    ASSERT_TRUE(writeBytes(archive, handmadeZip({{"first.txt", "one"}, {c.name, "bad"}})));
    const std::string out = space.path("out");
    EXPECT_FALSE(extractArchive(archive, out, kTestPassword)) << c.label;
    EXPECT_TRUE(fs::is_empty(out)) << c.label;
    EXPECT_FALSE(fs::exists(space.path("escaped"))) << c.label;
    EXPECT_FALSE(fs::exists(space.work() + "/../escaped")) << c.label;
  }
}

TEST(ZipArchive, AFolderEntryOfOneComponentIsCreatedInside) {
  ScratchSpace space;
  const std::string archive = space.path("folder.zip");
  ASSERT_TRUE(writeBytes(archive, handmadeZip({{"sub/", ""}, {"file", "data"}})));
  const std::string out = space.path("out");
  ASSERT_TRUE(extractArchive(archive, out, kTestPassword));
  EXPECT_TRUE(fs::is_directory(out + "/sub"));
  EXPECT_EQ(readFile(out + "/file"), "data");
}

TEST(ZipArchive, AnEntryWhoseDataDisagreesWithItsHeaderFails) {
  struct Case {
    const char* label;
    HandmadeEntry entry;
  };
  const Case cases[] = {
      {"ends before its stated size", {"short", "abc", 10}},
      {"holds more than its stated size", {"long", "abcdefgh", 3}},
      {"stated size zero with data", {"zero", "abc", 0}},
  };
  for (const Case& c : cases) {
    ScratchSpace space;
    const std::string archive = space.path("lying.zip");
    ASSERT_TRUE(writeBytes(archive, handmadeZip({c.entry})));
    EXPECT_FALSE(extractArchive(archive, space.path("out"), kTestPassword)) << c.label;
  }
}

// Entries that no archive of ours holds: refused before they are opened, without leaking the
// reader that opening them would set up (the sanitizer build checks for leaks at exit).
TEST(ZipArchive, EntriesOfAnUnknownEncryptionOrCompressionAreRefused) {
  struct Case {
    const char* label;
    uint32_t flags;
    uint32_t method;
  };
  const Case cases[] = {
      {"strong encryption", 0x41, 0},
      {"strong encryption, unknown compression", 0x6d61, 0x5f61},
      {"unknown compression", 0, 0x5f61},
      {"AES marker without its extra field", 0x01, 99},
  };
  for (const Case& c : cases) {
    ScratchSpace space;
    const std::string archive = space.path("foreign.zip");
    HandmadeEntry foreign{"foreign", "{}"};
    foreign.flags = c.flags;
    foreign.method = c.method;
    ASSERT_TRUE(writeBytes(archive, handmadeZip({{"plain", "data"}, foreign})));
    EXPECT_FALSE(extractArchive(archive, space.path("out"), kTestPassword)) << c.label;
  }
  // The same archive with a plain second entry extracts: the refusal is about the entry only.
  ScratchSpace space;
  const std::string archive = space.path("plain.zip");
  ASSERT_TRUE(writeBytes(archive, handmadeZip({{"plain", "data"}, {"second", "{}"}})));
  EXPECT_TRUE(extractArchive(archive, space.path("out"), kTestPassword));
}

TEST(ZipArchive, DamagedOrCutArchivesFailToExtract) {
  ScratchSpace space;
  const PackedFolder packed = packTwoFiles(space);
  const std::string bytes = readFile(packed.archive);
  // A flipped byte inside the compressed text: the checksum or the inflater notices.
  std::string damaged = bytes;
  const std::size_t middle = bytes.find("notes.txt") + 9 + 2000;
  damaged[middle] = static_cast<char>(damaged[middle] ^ 0x5A);
  writeBytes(space.path("damaged.zip"), damaged);
  EXPECT_FALSE(extractArchive(space.path("damaged.zip"), space.path("d"), kTestPassword));
  // Cut anywhere: the directory at the end is gone or points beyond the file.
  for (std::size_t keep : {bytes.size() / 2, bytes.size() - 30, std::size_t(100)}) {
    writeBytes(space.path("cut.zip"), bytes.substr(0, keep));
    EXPECT_FALSE(extractArchive(space.path("cut.zip"), space.path("c"), kTestPassword)) << keep;
  }
}

TEST(ZipArchive, TheTotalStatedSizeIsBounded) {
  ScratchSpace space;
  // A highly compressible entry: a few kilobytes that inflate to 1 MiB.
  const std::string folder = space.path("bomb");
  fs::create_directory(folder);
  writeBytes(folder + "/zeros", std::string(1 << 20, '\0'));
  writeBytes(folder + "/small", "x");
  const std::string archive = space.path("bomb.zip");
  ASSERT_TRUE(packFolderArchive(archive, folder, kTestPassword));
  ASSERT_LT(fs::file_size(archive), 10000u);

  const uint64_t total = (1 << 20) + 1;
  EXPECT_FALSE(extractArchive(archive, space.path("refused"), kTestPassword, total - 1));
  EXPECT_TRUE(fs::is_empty(space.path("refused")));
  EXPECT_TRUE(extractArchive(archive, space.path("allowed"), kTestPassword, total));
  EXPECT_EQ(fs::file_size(space.path("allowed/zeros")), 1u << 20);
}

// Entries not asked for are never read: one that lies about its size, or states more than any
// bound allows, does not stop the named members; a named member above its bound is left out
// from its stated size alone, before a byte of it is read.
TEST(ZipArchive, OnlyTheNamedMembersWithinTheirBoundsAreExtracted) {
  ScratchSpace space;
  const std::string archive = space.path("members.zip");
  ASSERT_TRUE(writeBytes(archive, handmadeZip({{"wanted", "data"},
                                               {"other", "never read"},
                                               {"liar", "abc", 0xFFFFFFF0},
                                               {"folder/", ""},
                                               {"bounded", "12345"},
                                               {"oversized", "abc", 1000}})));
  const std::vector<ArchiveMember> members = {
      {"wanted"}, {"bounded", 5}, {"oversized", 999}, {"absent"}};
  const std::string out = space.path("out");
  ASSERT_TRUE(extractArchive(archive, out, kTestPassword, members, 100));
  std::vector<std::string> written;
  for (const auto& entry : fs::directory_iterator(out)) {
    written.push_back(entry.path().filename().string());
  }
  std::sort(written.begin(), written.end());
  EXPECT_EQ(written, (std::vector<std::string>{"bounded", "wanted"}));
  EXPECT_EQ(readFile(out + "/wanted"), "data");
  EXPECT_EQ(readFile(out + "/bounded"), "12345");

  // Names are still checked in every entry, and a named member must still be whole.
  for (const HandmadeEntry& bad :
       {HandmadeEntry{"../escaped", "x"}, HandmadeEntry{"wanted", "abc", 10}}) {
    ScratchSpace other;
    const std::string refused = other.path("refused.zip");
    ASSERT_TRUE(writeBytes(refused, handmadeZip({{"bounded", "12345"}, bad})));
    EXPECT_FALSE(extractArchive(refused, other.path("out"), kTestPassword, members)) << bad.name;
  }
}

TEST(ZipArchive, AFailedPackingLeavesTheExistingTargetAsItWas) {
  ScratchSpace space;
  const std::string target = space.path("target.zip");
  ASSERT_TRUE(writeBytes(target, "the archive that was there before"));
  const std::string folder = space.path("members");
  fs::create_directory(folder);
  ASSERT_TRUE(writeBytes(folder + "/noise", randomBytes(1 << 20)));

  {
    // The new archive cannot grow past 64 KiB, so writing it fails half-way.
    archivetest::FileSizeLimit limit(64 << 10);
    EXPECT_FALSE(packFolderArchive(target, folder, kTestPassword));
  }
  EXPECT_EQ(readFile(target), "the archive that was there before");
  // Nothing half-written is left beside the target.
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(space.work())) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"members", "target.zip"}));

  // An empty folder packs nothing and keeps the target as well.
  fs::create_directory(space.path("empty"));
  EXPECT_FALSE(packFolderArchive(target, space.path("empty"), kTestPassword));
  EXPECT_EQ(readFile(target), "the archive that was there before");
  EXPECT_FALSE(packFolderArchive(target, space.path("no folder"), kTestPassword));
  EXPECT_EQ(readFile(target), "the archive that was there before");
}

TEST(ZipArchive, WithoutAPasswordEntriesAreNotEncrypted) {
  ScratchSpace space;
  const std::string folder = space.path("members");
  fs::create_directory(folder);
  writeBytes(folder + "/a.txt", "plain");
  const std::string archive = space.path("plain.zip");
  ASSERT_TRUE(packFolderArchive(archive, folder, ""));
  int error = 0;
  zip_t* opened = zip_open(archive.c_str(), ZIP_RDONLY, &error);
  ASSERT_NE(opened, nullptr);
  zip_stat_t stat;
  ASSERT_EQ(zip_stat(opened, "a.txt", 0, &stat), 0);
  EXPECT_EQ(stat.encryption_method, ZIP_EM_NONE);
  zip_discard(opened);
  ASSERT_TRUE(extractArchive(archive, space.path("out"), ""));
  EXPECT_EQ(readFile(space.path("out/a.txt")), "plain");
}

}  // namespace
}  // namespace orbisk
}  // namespace vantrel
