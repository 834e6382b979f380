/*
 * Saves batches with a prepared device description as password-protected archives and loads them
 * back, checking the round trip, the format of the members and the reason returned for each way of
 * failing that is tried. Saving returns an ErrorStatus and takes the description from a callback;
 * loading fills three outputs and throws an ErrorStatus on failure, which loadFailure turns into a
 * value. Most failure cases change an unpacked valid archive and pack it again, or rebuild it
 * entry by entry where an ordinary packer would not write what is needed. Many tests also check
 * that no temporary folder is left.
 */
#include <gtest/gtest.h>
#include <json/json.h>
#include <sys/stat.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <functional>
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <string>
#include <vector>

#include "link/DeviceDescriptions.h"
#include "link/FileHelpers.h"
#include "link/ProtocolVocabulary.h"
#include "link/StatusMessages.h"
#include "orbisk/VirtualUserSet.h"
#include "parameters/UserSetFactory.h"
#include "profiler/ArchiveTestSupport.h"
#include "profiler/HandmadeZip.h"
#include "profiler/TemporaryFolder.h"
#include "profiler/VirtualDeviceArchive.h"
#include "profiler/ZipArchive.h"

namespace vantrel {
namespace orbisk {
namespace {

namespace fs = std::filesystem;
using archivetest::expectSameRows;
using archivetest::kTestPassword;
using archivetest::quoted;
using archivetest::readFile;
using archivetest::recordSource;
using archivetest::runCommand;
using archivetest::sampleBatch;
using archivetest::sampleRecord;
using archivetest::ScratchSpace;

// Kept in sorted order, because the archive's listing is sorted before it is compared with this
// list. handmadeArchive also takes the names of the members it copies from here.
const std::vector<std::string> kMemberNames = {"camera.ini",
                                               "camera_config.json",
                                               "camera_info.json",
                                               "depth_map.tiff",
                                               "dual_channel_profiler_intrinsic_parameters.json",
                                               "encoder_values.png",
                                               "index_values.png",
                                               "intensity_image.png",
                                               "parameters_info.json"};

// Holds the three outputs of loadVirtualDevice. The batch is given a width of 1 only because one
// is needed to construct it; a load replaces it with the recorded width.
struct Loaded {
  ProfilerInfo info;
  VirtualUserSet userSet = UserSetFactory::createVirtualUserSet();
  ProfileBatch batch{1};
};

// Lets the ErrorStatus thrown by a failing load pass through, so a test that calls this directly
// fails with an exception. Tests that expect a failure go through loadFailure.
Loaded load(const std::string& path, const std::string& password = kTestPassword) {
  Loaded loaded;
  loadVirtualDevice(path, password, loaded.info, loaded.userSet, loaded.batch);
  return loaded;
}

// The ErrorStatus a load throws; code 0 when it loads.
ErrorStatus loadFailure(const std::string& path, const std::string& password = kTestPassword) {
  try {
    // Only an ErrorStatus becomes a return value. An exception of another type goes on to gtest
    // and fails the test, so a load cannot leak a library's exception unnoticed.
    load(path, password);
  } catch (const ErrorStatus& status) {
    return status;
  }
  // Its code is 0 and its message empty, which is why the tables below can use an empty expected
  // text for a case that loads.
  return ErrorStatus();
}

// Counts only lines that end with a newline; text after the last one is dropped. Sorting makes the
// comparison independent of the order in which the entries were packed.
std::vector<std::string> sortedLines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
    lines.push_back(text.substr(start, end - start));
  }
  std::sort(lines.begin(), lines.end());
  return lines;
}

// Reads one member with the external unzip, whose -p option writes the content alone to standard
// output. The archive is thus checked by a reader independent of the library that wrote it.
std::string memberText(const std::string& archive, const std::string& member) {
  int code = 0;
  const std::string text = runCommand(
      "unzip -P " + quoted(kTestPassword) + " -p " + quoted(archive) + " " + quoted(member), &code);
  EXPECT_EQ(code, 0) << member;
  return text;
}

// Each byte passes through uint8_t first, because char may be signed and a byte such as 0xFF would
// otherwise fill the higher bits with ones. The bytes 0, 0, 1, 2 give 258.
uint32_t bigEndian32(const std::string& bytes, std::size_t at) {
  return (uint32_t(uint8_t(bytes[at])) << 24) | (uint32_t(uint8_t(bytes[at + 1])) << 16) |
         (uint32_t(uint8_t(bytes[at + 2])) << 8) | uint32_t(uint8_t(bytes[at + 3]));
}

// The RGBA samples of a PNG one pixel wide, 8 bits per sample, decoded here rather than with
// OpenCV so that the sample order in the file itself is checked.
std::vector<std::array<uint8_t, 4>> pngColumnSamples(const std::string& png) {
  std::vector<std::array<uint8_t, 4>> samples;
  std::string compressed;
  uint32_t width = 0;
  uint32_t height = 0;
  // Starts after the 8-byte PNG signature. A chunk is a 4-byte length, a 4-byte type, the data and
  // a 4-byte checksum, so the data begins at at + 8 and the next chunk lies 12 + length further
  // on.
  for (std::size_t at = 8; at + 8 <= png.size();) {
    const uint32_t length = bigEndian32(png, at);
    const std::string type = png.substr(at + 4, 4);
    if (type == "IHDR") {
      // Offsets within the IHDR data: width at 0, height at 4, bit depth at 8, colour type at 9
      // and interlacing at 12, each counted from at + 8.
      width = bigEndian32(png, at + 8);
      height = bigEndian32(png, at + 12);
      EXPECT_EQ(png[at + 16], 8) << "bit depth";
      EXPECT_EQ(png[at + 17], 6) << "colour type RGBA";
      EXPECT_EQ(png[at + 20], 0) << "not interlaced";
    } else if (type == "IDAT") {
      // An encoder may split the image over several IDAT chunks. Together they form one zlib
      // stream, so they are joined before anything is decompressed.
      compressed += png.substr(at + 8, length);
    }
    at += 12 + length;
  }
  EXPECT_EQ(width, 1u);
  // A row is one filter byte and four samples, so an image of 9 rows unpacks to 45 bytes. A wider
  // image would not fit and uncompress would report it.
  std::string raw(height * 5, '\0');
  uLongf rawSize = raw.size();
  EXPECT_EQ(uncompress(reinterpret_cast<Bytef*>(raw.data()), &rawSize,
                       reinterpret_cast<const Bytef*>(compressed.data()), compressed.size()),
            Z_OK);
  // PNG takes the row above the first one as zeros, so the first pixel needs no case of its own.
  std::array<uint8_t, 4> up{};
  for (uint32_t r = 0; r < height; ++r) {
    const uint8_t filter = uint8_t(raw[r * 5]);
    std::array<uint8_t, 4> pixel{};
    for (int i = 0; i < 4; ++i) {
      const uint8_t x = uint8_t(raw[r * 5 + 1 + i]);
      // One pixel per row: the left and upper-left neighbours are 0.
      switch (filter) {
        // No filter and the left-neighbour filter give the same result here, since the left
        // neighbour is 0.
        case 0:
        case 1:
          pixel[i] = x;
          break;
        case 2:
        // The Paeth filter chooses among left, up and upper-left; with two of them 0 its choice
        // always equals up, so it joins the up filter. Sums wrap modulo 256: 250 stored with 10
        // above it gives 4.
        case 4:
          pixel[i] = uint8_t(x + up[i]);
          break;
        case 3:
          // The average filter uses the rounded-down half of left plus up, which is up / 2 when
          // left is 0.
          pixel[i] = uint8_t(x + up[i] / 2);
          break;
        default:
          ADD_FAILURE() << "filter " << int(filter);
      }
    }
    samples.push_back(pixel);
    // Filters refer to the decoded row above, not to its stored bytes, so the finished pixel is
    // carried over.
    up = pixel;
  }
  return samples;
}

// ---- Round trip ---------------------------------------------------------------------------

TEST(VirtualDeviceArchive, ALargeBatchComesBackBitForBitWithTheRecordedDevice) {
  ScratchSpace space;
  ProfileBatch saved = sampleBatch(4096, 2000);
  // What a retrieval left in the batch is not recorded.
  auto& savedImpl = *ProfileBatchAccess::impl(saved);
  savedImpl.setFlag(ProfileBatch::BATCH_FLAG_INCOMPLETE, true);
  savedImpl.setValidHeight(1999);
  savedImpl.setErrorStatus(ErrorStatus(-9, "late"));
  const VirtualDeviceRecord record = sampleRecord();
  // The description comes from a callback that fills a VirtualDeviceRecord. A prepared record
  // takes the place of a device here, and the same record serves as the expected value below.
  ASSERT_EQ(saveVirtualDevice(saved, space.path("scan"), recordSource(record), kTestPassword).code,
            0);

  const Loaded loaded = load(space.path("scan"));
  EXPECT_EQ(loaded.batch.width(), 4096u);
  // All 2000 rows come back although the saved batch declared only 1999 valid: the save goes by
  // the height, not by the valid height.
  EXPECT_EQ(loaded.batch.height(), 2000u);
  expectSameRows(saved, loaded.batch);
  // These are the values of a batch no retrieval has touched. The 1999, the incomplete flag and
  // the -9 set on the saved batch must not reappear.
  EXPECT_EQ(loaded.batch.validHeight(), 0u);
  EXPECT_EQ(loaded.batch.getFlag(), 0);
  EXPECT_EQ(loaded.batch.getErrorStatus().code, 0);
  EXPECT_EQ(loaded.batch.getErrorStatus().message, "");

  const ProfilerInfo& info = loaded.info;
  EXPECT_EQ(info.model, record.info.model);
  EXPECT_EQ(info.serialNumber, "ABC123");
  EXPECT_EQ(info.controllerSerialNumber, "CTRL-9");
  EXPECT_EQ(versionText(info.hardwareVersion), "1.2.3");
  EXPECT_EQ(versionText(info.firmwareVersion), "2.4.1");
  EXPECT_EQ(info.ipAddress, "127.0.0.1");
  EXPECT_EQ(info.subnetMask, "255.255.0.0");
  EXPECT_EQ(info.ipStatusType, 1);
  EXPECT_EQ(info.port, 5577);

  std::string name;
  EXPECT_EQ(loaded.userSet.getName(name).code, 0);
  EXPECT_EQ(name, "Scan line");
  int exposure = 0;
  EXPECT_EQ(loaded.userSet.getIntValue("ExposureTime", exposure).code, 0);
  EXPECT_EQ(exposure, 120);
  int points = 0;
  EXPECT_EQ(loaded.userSet.getIntValue("DataPointsPerProfile", points).code, 0);
  EXPECT_EQ(points, 4096);
  EXPECT_TRUE(space.leftovers().empty());
}

// ---- The archive's members, read with Info-ZIP ---------------------------------------------

TEST(VirtualDeviceArchive, HoldsTheNineMembersInTheirFormats) {
  // The checks below depend on the external tool, so its absence ends the test with an instruction
  // instead of a series of puzzling failures.
  ASSERT_TRUE(archivetest::haveUnzip()) << "unzip is missing: run scripts/install-deps.sh";
  ScratchSpace space;
  const ProfileBatch saved = sampleBatch(16, 9);
  const VirtualDeviceRecord record = sampleRecord();
  ASSERT_EQ(
      saveVirtualDevice(saved, space.path("members"), recordSource(record), kTestPassword).code, 0);
  const std::string archive = space.path("members.kraw");
  int code = 0;
  // The -Z1 option prints bare names, one to a line. Comparing the whole list catches an extra
  // member as well as a missing one.
  EXPECT_EQ(sortedLines(runCommand("unzip -Z1 " + quoted(archive), &code)), kMemberNames);
  const std::string details = runCommand("unzip -Zv " + quoted(archive), &code);
  std::size_t deflated = 0;
  std::size_t encrypted = 0;
  for (const std::string& line : sortedLines(details)) {
    if (line.find("compression method:") != std::string::npos &&
        line.find("deflated") != std::string::npos) {
      ++deflated;
    }
    if (line.find("file security status:") != std::string::npos &&
        line.find(" encrypted") != std::string::npos) {
      ++encrypted;
    }
  }
  EXPECT_EQ(deflated, 9u) << details;
  EXPECT_EQ(encrypted, 9u) << details;

  EXPECT_EQ(memberText(archive, "camera.ini"),
            "CameraFirmwareVersion=2.4.1\nCameraID=ABC123\nCameraModel=16\nCameraVersion=1.2.3\n");
  // The JSON members are compared as parsed values, so indentation and the order of keys are free;
  // camera.ini above is compared byte for byte.
  EXPECT_EQ(archivetest::parseJson(memberText(archive, "camera_info.json")),
            profilerInfoToJson(record.info));
  EXPECT_EQ(archivetest::parseJson(memberText(archive, "parameters_info.json")),
            record.parametersInfo);
  EXPECT_EQ(archivetest::parseJson(memberText(archive, "camera_config.json")), record.cameraConfig);
  EXPECT_EQ(archivetest::parseJson(
                memberText(archive, "dual_channel_profiler_intrinsic_parameters.json")),
            record.intrinsics);

  // A value image pixel holds, as PNG samples red, green, blue and alpha, the bytes 2, 1, 0
  // and 3 of the value.
  const struct {
    const char* member;
    BatchArray<unsigned int> values;
  } valueImages[] = {{"encoder_values.png", saved.getEncoderArray()},
                     {"index_values.png", saved.getProfileIndexArray()}};
  for (const auto& image : valueImages) {
    const auto samples = pngColumnSamples(memberText(archive, image.member));
    ASSERT_EQ(samples.size(), 9u) << image.member;
    for (std::size_t r = 0; r < samples.size(); ++r) {
      // For v = 0x01020304 the samples are 2, 3, 4 and 1. This is what OpenCV writes when the
      // bytes of a little-endian value are taken as a blue, green, red, alpha pixel, since PNG
      // stores red first.
      const uint32_t v = image.values.data()[r];
      const std::array<uint8_t, 4> expected = {uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v),
                                               uint8_t(v >> 24)};
      EXPECT_EQ(samples[r], expected) << image.member << " row " << r;
    }
  }

  // The point images as OpenCV reads them back unchanged.
  ASSERT_TRUE(extractArchive(archive, space.path("out"), kTestPassword));
  // Without IMREAD_UNCHANGED OpenCV converts to 8-bit colour, and the check of the stored type
  // would be meaningless.
  const cv::Mat depth = cv::imread(space.path("out/depth_map.tiff"), cv::IMREAD_UNCHANGED);
  EXPECT_EQ(depth.type(), CV_32FC1);
  EXPECT_EQ(depth.cols, 16);
  EXPECT_EQ(depth.rows, 9);
  const cv::Mat intensity = cv::imread(space.path("out/intensity_image.png"), cv::IMREAD_UNCHANGED);
  EXPECT_EQ(intensity.type(), CV_8UC1);
  EXPECT_EQ(intensity.size(), depth.size());
}

TEST(VirtualDeviceArchive, TheSuffixIsAddedUnlessThePathEndsWithItInAnyCase) {
  struct Case {
    const char* given;
    const char* written;
  };
  // Only a path already ending in the suffix stays as it is, in its own spelling. Another
  // extension is kept and extended, as scan.zip becomes scan.zip.kraw, and a name made of nothing
  // but the suffix counts as having it.
  const Case cases[] = {{"scan", "scan.kraw"},
                        {"scan.KRAW", "scan.KRAW"},
                        {"scan.Kraw", "scan.Kraw"},
                        {"scan.zip", "scan.zip.kraw"},
                        {".kraw", ".kraw"}};
  for (const Case& c : cases) {
    EXPECT_EQ(withArchiveSuffix(c.given), c.written) << c.given;
    // A fresh space for each case, so that the folder can be required to hold exactly one entry:
    // the archive under its expected name.
    ScratchSpace space;
    ASSERT_EQ(saveVirtualDevice(sampleBatch(4, 2), space.path(c.given),
                                recordSource(sampleRecord()), kTestPassword)
                  .code,
              0)
        << c.given;
    EXPECT_TRUE(fs::is_regular_file(space.path(c.written))) << c.given;
    EXPECT_EQ(std::distance(fs::directory_iterator(space.work()), fs::directory_iterator()), 1)
        << c.given;
    // Loading applies the same rule.
    EXPECT_EQ(load(space.path(c.given)).batch.height(), 2u) << c.given;
  }
}

// ---- Saving failures ----------------------------------------------------------------------

TEST(VirtualDeviceArchive, AnEmptyBatchIsRefusedBeforeTheDeviceIsAsked) {
  ScratchSpace space;
  int calls = 0;
  // The batch has a width of 4096 but no rows. The callback counts its calls, and the count must
  // stay at 0: the refusal comes before the device is queried.
  const ErrorStatus status = saveVirtualDevice(ProfileBatch(4096), space.path("empty"),
                                               recordSource(sampleRecord(), &calls), kTestPassword);
  EXPECT_EQ(status.code, -6);
  EXPECT_EQ(status.message, "Input ProfileBatch is empty. Failed to save virtual data!");
  EXPECT_EQ(calls, 0);
  EXPECT_TRUE(fs::is_empty(space.work()));
  EXPECT_TRUE(space.leftovers().empty());
}

TEST(VirtualDeviceArchive, AFailedSaveKeepsTheExistingArchiveAndLeavesNoFolder) {
  const std::string before = "an archive saved earlier";
  struct Case {
    const char* label;
    std::function<ErrorStatus(const std::string& target)> save;
    ErrorStatus expected;
  };
  const ErrorStatus deviceFailure(-11, "Failed to execute GetOrbiskIntri. refused");
  const Case cases[] = {
      {"device query fails",
       [&](const std::string& target) {
         return saveVirtualDevice(
             sampleBatch(64, 8), target,
             [&](VirtualDeviceRecord& record) {
               // The record is filled completely and the callback still reports a failure. The
               // returned status alone must stop the save, and it has to reach the caller
               // unchanged, with its code -11 and its own message.
               record = sampleRecord();
               return deviceFailure;
             },
             kTestPassword);
       },
       deviceFailure},
      {"members cannot be written",
       [](const std::string& target) {
         // The depth image of this batch is larger than any file may grow.
         archivetest::FileSizeLimit limit(256 << 10);
         // The limit of 256 << 10 is 256 KiB, while 1024 x 256 depth values of four bytes each
         // take 1 MiB before packing, so writing the members fails before there is anything to
         // pack.
         return saveVirtualDevice(sampleBatch(1024, 256), target, recordSource(sampleRecord()),
                                  kTestPassword);
       },
       ErrorStatus(-8, "Failed to save the virtual data.")},
      {"archive cannot be written",
       [](const std::string& target) {
         // A limit between the largest member and the packed archive, measured on a first save.
         const std::string probe = target + ".probe";
         const std::string members = target + ".members";
         // The probe uses the same batch size, record and password as the real save, so its sizes
         // predict those of the save under the limit. Its name does not end in .kraw, so the
         // suffix is added to it.
         if (saveVirtualDevice(sampleBatch(1024, 512), probe, recordSource(sampleRecord()),
                               kTestPassword)
                     .code != 0 ||
             !extractArchive(probe + ".kraw", members, kTestPassword)) {
           // Code 1 is expected by no case, so a failed probe shows up as a wrong code instead of
           // passing for the intended failure.
           return ErrorStatus(1, "probe failed");
         }
         uintmax_t largest = 0;
         for (const auto& entry : fs::directory_iterator(members)) {
           largest = std::max(largest, entry.file_size());
         }
         const uintmax_t archive = fs::file_size(probe + ".kraw");
         // The probe's files have to go, because the loop below requires the target to be the only
         // entry in the folder.
         fs::remove_all(members);
         fs::remove(probe + ".kraw");
         // Leaves room for a limit clearly between the two sizes. If the largest member had
         // 1,000,000 bytes and the archive 1,600,000, the limit would be 1,300,000: every member
         // can be written and the archive cannot.
         EXPECT_LT(largest + 4096, archive);
         archivetest::FileSizeLimit limit((largest + archive) / 2);
         return saveVirtualDevice(sampleBatch(1024, 512), target, recordSource(sampleRecord()),
                                  kTestPassword);
       },
       ErrorStatus(-8, "Failed to save the virtual data.")},
  };
  for (const Case& c : cases) {
    ScratchSpace space;
    const std::string target = space.path("kept.kraw");
    ASSERT_TRUE(ziptest::writeBytes(target, before));
    const ErrorStatus status = c.save(target);
    EXPECT_EQ(status.code, c.expected.code) << c.label;
    EXPECT_EQ(status.message, c.expected.message) << c.label;
    // The earlier file must be byte for byte what it was, and the next check shows that no partly
    // written archive lies beside it.
    EXPECT_TRUE(readFile(target) == before) << c.label;
    EXPECT_EQ(std::distance(fs::directory_iterator(space.work()), fs::directory_iterator()), 1)
        << c.label;
    EXPECT_TRUE(space.leftovers().empty()) << c.label;
  }

  // A target in a folder that does not exist.
  ScratchSpace space;
  // The save does not create missing folders on the way to its target; it fails with -8 and still
  // removes its temporary folder.
  const ErrorStatus status = saveVirtualDevice(sampleBatch(4, 2), space.path("no/such/scan"),
                                               recordSource(sampleRecord()), kTestPassword);
  EXPECT_EQ(status.code, -8);
  EXPECT_TRUE(space.leftovers().empty());
}

TEST(VirtualDeviceArchive, WithoutATemporaryDirectoryNeitherDirectionStarts) {
  ScratchSpace space;
  ASSERT_EQ(saveVirtualDevice(sampleBatch(4, 2), space.path("scan"), recordSource(sampleRecord()),
                              kTestPassword)
                .code,
            0);
  // Done only after the first save, which needs a working temporary directory to produce the
  // archive that is loaded below.
  setenv("TMPDIR", space.path("missing").c_str(), 1);
  int calls = 0;
  const ErrorStatus saved = saveVirtualDevice(sampleBatch(4, 2), space.path("other"),
                                              recordSource(sampleRecord(), &calls), kTestPassword);
  EXPECT_EQ(saved.code, -8);
  EXPECT_EQ(saved.message, "Failed to save the virtual data.");
  // The temporary folder is created before the callback runs, so a save that cannot get one puts
  // no query to the device.
  EXPECT_EQ(calls, 0);
  const ErrorStatus loaded = loadFailure(space.path("scan"));
  EXPECT_EQ(loaded.code, -8);
  EXPECT_EQ(loaded.message, "Failed to load the virtual data. Failed to create folder.");
}

// ---- Loading failures ---------------------------------------------------------------------

// A valid archive of a small batch, unpacked into a folder that a case changes and packs again.
class Repacked {
 public:
  // Saves, unpacks and deletes the original, which leaves a folder of valid members. The checks
  // are EXPECT, as gtest's ASSERT macros cannot be used in a constructor; if one fails, the folder
  // is incomplete and the case using it will fail too.
  explicit Repacked(const ScratchSpace& space) : space_(space), folder_(space.path("members")) {
    const std::string original = space.path("original");
    EXPECT_EQ(
        saveVirtualDevice(sampleBatch(8, 5), original, recordSource(sampleRecord()), kTestPassword)
            .code,
        0);
    EXPECT_TRUE(extractArchive(original + ".kraw", folder_, kTestPassword));
    fs::remove(original + ".kraw");
  }
  std::string member(const std::string& name) const { return folder_ + "/" + name; }
  // This and the writing methods are const because they change files on disk and not the object,
  // so a case can work through a const reference.
  void remove(const std::string& name) const { fs::remove(member(name)); }
  void write(const std::string& name, const std::string& bytes) const {
    ziptest::writeBytes(member(name), bytes);
  }
  void writeImage(const std::string& name, const cv::Mat& image) const {
    // OpenCV picks the format from the extension of the member's name, so a replaced image keeps
    // the member's file format and differs only in its size or pixel type.
    EXPECT_TRUE(cv::imwrite(member(name), image));
  }
  // Packs whatever the folder holds at that moment: a removed member is simply absent and an added
  // file becomes a further entry.
  std::string pack() const {
    const std::string archive = space_.path("case.kraw");
    EXPECT_TRUE(packFolderArchive(archive, folder_, kTestPassword));
    return archive;
  }

 private:
  // Held by reference, so the ScratchSpace must outlive this object; declaring the space first in
  // the same scope ensures it.
  const ScratchSpace& space_;
  std::string folder_;
};

TEST(VirtualDeviceArchive, ArchivesThatCannotBeLoadedThrowTheirReason) {
  // The three reasons match three stages of a load: the archive cannot be unpacked, its JSON
  // members cannot be used, or its images have the wrong type or size.
  const std::string information =
      "Failed to load the virtual data. Failed to read device "
      "information and parameters.";
  const std::string mismatch =
      "Failed to load the virtual data. The data inside the virtual device file is not complete "
      "or does not match.";
  const std::string uncompress =
      "Failed to load the virtual data. Failed to uncompress the virtual device file.";
  struct Case {
    const char* label;
    std::function<void(const Repacked&)> change;
    std::string expected;  // empty: it loads
  };
  // The archive holds a batch 8 wide and 5 high. Its value images are therefore 5 rows by 1 column
  // with four 8-bit channels; this image has the right type and is one row short.
  const cv::Mat fourRows(4, 1, CV_8UC4, cv::Scalar(1, 2, 3, 4));
  // Intrinsics and camera.ini may be absent and an unknown member may be present, so these cases
  // load. The other documents and the images are needed, and each of those cases spoils one of
  // them.
  const Case cases[] = {
      {"no camera_config.json", [](const Repacked& r) { r.remove("camera_config.json"); },
       information},
      {"no camera_info.json", [](const Repacked& r) { r.remove("camera_info.json"); }, information},
      {"no parameters_info.json", [](const Repacked& r) { r.remove("parameters_info.json"); },
       information},
      {"no intrinsics",
       [](const Repacked& r) { r.remove("dual_channel_profiler_intrinsic_parameters.json"); }, ""},
      {"no camera.ini", [](const Repacked& r) { r.remove("camera.ini"); }, ""},
      {"index values one row short",
       [&](const Repacked& r) { r.writeImage("index_values.png", fourRows); }, mismatch},
      {"encoder values two columns wide",
       [](const Repacked& r) {
         // The row count and the type are right and only the width is wrong, so a check of the
         // height alone would let it through.
         r.writeImage("encoder_values.png", cv::Mat(5, 2, CV_8UC4, cv::Scalar::all(0)));
       },
       mismatch},
      {"encoder values with three channels",
       [](const Repacked& r) {
         // Three channels of 8 bits cannot hold a 32-bit value, even though the image has the
         // right 5 x 1 size.
         r.writeImage("encoder_values.png", cv::Mat(5, 1, CV_8UC3, cv::Scalar::all(0)));
       },
       mismatch},
      {"depth of 8-bit values",
       [](const Repacked& r) {
         r.writeImage("depth_map.tiff", cv::Mat(5, 8, CV_8UC1, cv::Scalar::all(0)));
       },
       mismatch},
      {"intensity narrower than depth",
       [](const Repacked& r) {
         // One column short of the 8 of the depth map, so the two point images no longer describe
         // the same points.
         r.writeImage("intensity_image.png", cv::Mat(5, 7, CV_8UC1, cv::Scalar::all(0)));
       },
       mismatch},
      {"intensity of 16-bit values",
       [](const Repacked& r) {
         r.writeImage("intensity_image.png", cv::Mat(5, 8, CV_16UC1, cv::Scalar::all(0)));
       },
       mismatch},
      {"no depth map", [](const Repacked& r) { r.remove("depth_map.tiff"); }, mismatch},
      {"intensity not an image",
       [](const Repacked& r) { r.write("intensity_image.png", "not a picture"); }, mismatch},
      {"configs not an array",
       [](const Repacked& r) {
         r.write("camera_config.json", R"({"configs": {"a": 1}, "current_idx": 0})");
       },
       information},
      {"current_idx past the end",
       [](const Repacked& r) {
         // With one entry in configs the only usable index is 0, so 1 is the first value past the
         // end.
         r.write("camera_config.json", R"({"configs": [{"objectName": "A"}], "current_idx": 1})");
       },
       information},
      {"current_idx negative",
       [](const Repacked& r) {
         r.write("camera_config.json", R"({"configs": [{"objectName": "A"}], "current_idx": -1})");
       },
       information},
      {"current_idx a text",
       [](const Repacked& r) {
         r.write("camera_config.json", R"({"configs": [{"objectName": "A"}], "current_idx": "0"})");
       },
       information},
      {"objectName a number",
       [](const Repacked& r) {
         r.write("camera_config.json", R"({"configs": [{"objectName": 7}], "current_idx": 0})");
       },
       information},
      {"camera_config an array", [](const Repacked& r) { r.write("camera_config.json", "[1, 2]"); },
       information},
      {"a member more", [](const Repacked& r) { r.write("notes.txt", "extra"); }, ""},
  };
  for (const Case& c : cases) {
    ScratchSpace space;
    const Repacked repacked(space);
    c.change(repacked);
    // Packing has to follow the change, since the archive is made from the files as they are in
    // the folder.
    const std::string archive = repacked.pack();
    const ErrorStatus status = loadFailure(archive);
    EXPECT_EQ(status.code, c.expected.empty() ? 0 : -8) << c.label;
    EXPECT_EQ(status.message, c.expected) << c.label;
    EXPECT_TRUE(space.leftovers().empty()) << c.label;
  }

  // Archives that do not open.
  ScratchSpace space;
  // Saved under another password so that loading it with the usual one fails. The last check opens
  // the same file with the right password, which shows that the password was the cause and not a
  // damaged file.
  ASSERT_EQ(saveVirtualDevice(sampleBatch(8, 5), space.path("good"), recordSource(sampleRecord()),
                              "another password!")
                .code,
            0);
  ziptest::writeBytes(space.path("text.kraw"), "plain words, no archive");
  // Besides an ordinary member this archive has an entry whose name leads out of the folder it is
  // unpacked into. The load must refuse it, and the checks after the loop make sure nothing was
  // written one level up.
  ziptest::writeBytes(space.path("climbing.kraw"),
                      ziptest::handmadeZip({{"camera_info.json", "{}"}, {"../escaped", "x"}}));
  const std::string bytes = readFile(space.path("good.kraw"));
  // A ZIP archive keeps its directory at the end, so the first half of the file has valid entries
  // but no directory to find them by.
  ziptest::writeBytes(space.path("cut.kraw"), bytes.substr(0, bytes.size() / 2));
  // No file is written for "missing": an absent archive gives the same reason as one that cannot
  // be unpacked.
  for (const char* name : {"good", "text", "climbing", "cut", "missing"}) {
    const ErrorStatus status = loadFailure(space.path(name));
    EXPECT_EQ(status.code, -8) << name;
    EXPECT_EQ(status.message, uncompress) << name;
  }
  EXPECT_FALSE(fs::exists(space.work() + "/../escaped"));
  EXPECT_FALSE(fs::exists(space.temporary() + "/../escaped"));
  EXPECT_TRUE(space.leftovers().empty());
  // The password of the archive opens it.
  EXPECT_EQ(loadFailure(space.path("good"), "another password!").code, 0);
}

// The nine members of a valid archive as unencrypted entries of a handmade archive, with the
// entries of `changes` put in place of the member of the same name (or added), and those named
// in `removed` left out.
std::string handmadeArchive(const ScratchSpace& space, const Repacked& members,
                            const std::vector<ziptest::HandmadeEntry>& changes) {
  std::vector<ziptest::HandmadeEntry> entries;
  for (const std::string& name : kMemberNames) {
    // The test goes by name, so a change replaces the member instead of adding a second entry of
    // the same name.
    const bool replaced =
        std::any_of(changes.begin(), changes.end(),
                    [&name](const ziptest::HandmadeEntry& e) { return e.name == name; });
    if (!replaced) entries.push_back({name, readFile(members.member(name))});
  }
  // The changes go in after the untouched members, so an entry with an unknown name, such as
  // notes.txt, becomes an additional one.
  entries.insert(entries.end(), changes.begin(), changes.end());
  const std::string archive = space.path("handmade.kraw");
  EXPECT_TRUE(ziptest::writeBytes(archive, ziptest::handmadeZip(entries)));
  return archive;
}

std::string describedAs(const Repacked& members, const char* member, const Json::Value& value) {
  Json::Value description;
  // Starts from the valid description and changes one member, so a refusal can only come from that
  // member. The value may have another JSON type than the original.
  EXPECT_TRUE(readJsonFile(description, members.member("camera_info.json")));
  description[member] = value;
  return Json::writeString(Json::StreamWriterBuilder(), description);
}

// Members that a load must refuse as unreadable information, members it must leave unread, and
// the size bound of the JSON members on both sides.
TEST(VirtualDeviceArchive, HostileMembersFailAsInformationOrAreLeftUnread) {
  const std::string information =
      "Failed to load the virtual data. Failed to read device information and parameters.";
  using ziptest::HandmadeEntry;
  struct Case {
    const char* label;
    std::function<std::vector<HandmadeEntry>(const Repacked&)> entries;
    std::string expected;  // empty: it loads
  };
  // 16 MiB, or 16,777,216 bytes. The cases below use a document of exactly this size, which loads,
  // and one a byte longer, which does not.
  constexpr int64_t kBound = int64_t(16) << 20;
  auto padded = [](const std::string& document, int64_t size) {
    // JSON ignores spaces after a document, so only the size changes and not the content. The size
    // must not be below the document's own length, or the unsigned difference would wrap to a huge
    // count.
    return document + std::string(static_cast<size_t>(size) - document.size(), ' ');
  };
  auto member = [](const char* name, const std::string& text) {
    return std::vector<HandmadeEntry>{{name, text}};
  };
  auto zeros = [](int count) {
    // Writes at least one zero; a count of 3 gives [0,0,0].
    std::string text = "[0";
    for (int i = 1; i < count; ++i) text += ",0";
    return text + "]";
  };
  auto cut = [](const Repacked& r, const char* name) {
    const std::string text = readFile(r.member(name));
    // Two characters are dropped so that the closing brace goes even when the text ends with a
    // newline.
    return std::vector<HandmadeEntry>{{name, text.substr(0, text.size() - 2)}};
  };
  const Case cases[] = {
      {"unchanged", [](const Repacked&) { return std::vector<HandmadeEntry>{}; }, ""},
      {"camera_info model as text",
       [&](const Repacked& r) {
         return std::vector<HandmadeEntry>{{"camera_info.json", describedAs(r, "model", "LP-1")}};
       },
       information},
      {"camera_info of a camera",
       [&](const Repacked& r) {
         // The right type is not enough: 8 is a number like a valid model and is still refused.
         return std::vector<HandmadeEntry>{{"camera_info.json", describedAs(r, "model", 8)}};
       },
       information},
      {"camera_info of a virtual device",
       [&](const Repacked& r) {
         // Everything else in the description stays valid, so the flag alone makes the load fail.
         return std::vector<HandmadeEntry>{{"camera_info.json", describedAs(r, "isVirtual", true)}};
       },
       information},
      {"camera_info an empty object",
       [](const Repacked&) {
         return std::vector<HandmadeEntry>{{"camera_info.json", "{}"}};
       },
       information},
      {"camera_info cut short", [&](const Repacked& r) { return cut(r, "camera_info.json"); },
       information},
      // Each document of its own type: the description and the parameter information objects
      // (every parameter's entry an object), the user-set document with named groups.
      {"camera_info a text", [&](const Repacked&) { return member("camera_info.json", "\"LP\""); },
       information},
      {"camera_info an array", [&](const Repacked&) { return member("camera_info.json", "[{}]"); },
       information},
      {"parameters_info a text",
       [&](const Repacked&) { return member("parameters_info.json", "\"ExposureTime\""); },
       information},
      {"parameters_info an array of 1000 zeros",
       [&](const Repacked&) { return member("parameters_info.json", zeros(1000)); }, information},
      {"parameters_info a number",
       [&](const Repacked&) { return member("parameters_info.json", "7"); }, information},
      {"parameters_info null",
       [&](const Repacked&) { return member("parameters_info.json", "null"); }, information},
      {"parameters_info with an entry that is a number",
       [&](const Repacked&) {
         // The first entry is well formed and the second is a bare number: one bad entry is enough
         // to refuse the whole document.
         return member("parameters_info.json",
                       R"({"ExposureTime": {"Type": "Int", "AccessMode": "RW"}, "Gain": 5})");
       },
       information},
      {"parameters_info an empty object",
       [&](const Repacked&) { return member("parameters_info.json", "{}"); }, ""},
      {"camera_config a text",
       [&](const Repacked&) { return member("camera_config.json", "\"Default\""); }, information},
      {"camera_config with configs of numbers",
       [&](const Repacked&) {
         return member("camera_config.json", R"({"configs": [1, 2, 3], "current_idx": 0})");
       },
       information},
      {"parameters_info cut short",
       [&](const Repacked& r) { return cut(r, "parameters_info.json"); }, information},
      {"camera_config cut short", [&](const Repacked& r) { return cut(r, "camera_config.json"); },
       information},
      {"parameters_info of exactly 16 MiB",
       [&](const Repacked& r) {
         return std::vector<HandmadeEntry>{
             {"parameters_info.json", padded(readFile(r.member("parameters_info.json")), kBound)}};
       },
       ""},
      {"parameters_info one byte above 16 MiB",
       [&](const Repacked& r) {
         return std::vector<HandmadeEntry>{
             {"parameters_info.json",
              padded(readFile(r.member("parameters_info.json")), kBound + 1)}};
       },
       information},
      {"camera_config stating 4 GiB in the directory",
       [&](const Repacked& r) {
         // The third value is the size the entry states for itself, here 16 bytes below 4 GiB,
         // while its real content is small and valid. The load has to fail on the stated size.
         return std::vector<HandmadeEntry>{
             {"camera_config.json", readFile(r.member("camera_config.json")), 0xFFFFFFF0}};
       },
       information},
      {"another member stating 4 GiB",
       [](const Repacked&) {
         // The same stated size in a member the load has no use for does no harm, because the
         // bound applies to the JSON members that are read.
         return std::vector<HandmadeEntry>{{"huge.bin", "never read", 0xFFFFFFF0}};
       },
       ""},
      {"another member lying about its size",
       [](const Repacked&) {
         // Three bytes of content stated as ten: the mismatch would matter only if this member
         // were unpacked.
         return std::vector<HandmadeEntry>{{"notes.txt", "abc", 10}};
       },
       ""},
      {"a folder entry",
       [](const Repacked&) {
         // A name ending in a slash is how a ZIP archive records a folder.
         return std::vector<HandmadeEntry>{{"extra/", ""}};
       },
       ""},
  };
  for (const Case& c : cases) {
    ScratchSpace space;
    const Repacked members(space);
    // The case reads the unpacked members to build its entries, so the space and the members must
    // exist before it is called.
    const std::string archive = handmadeArchive(space, members, c.entries(members));
    const ErrorStatus status = loadFailure(archive);
    EXPECT_EQ(status.code, c.expected.empty() ? 0 : -8) << c.label;
    EXPECT_EQ(status.message, c.expected) << c.label;
    EXPECT_TRUE(space.leftovers().empty()) << c.label;
  }
}

// Each JSON member is one document and nothing else: text after it fails the load as unreadable
// information, white space after it does not.
TEST(VirtualDeviceArchive, TextAfterAJsonMembersDocumentFailsAsInformation) {
  const std::string information =
      "Failed to load the virtual data. Failed to read device information and parameters.";
  struct Tail {
    const char* label;
    std::string text;
    bool loads;
  };
  // The NUL byte is built with a string constructor, since a plain literal would end there and add
  // nothing. Text after it must still be noticed, which a parser working on C strings would miss.
  const Tail tails[] = {
      {"words", "\n this is not json", false},
      {"a second document", " {}", false},
      {"a closing brace too many", "}", false},
      {"a NUL byte and a document", std::string(1, '\0') + "{}", false},
      {"white space", "\n\t \r\n", true},
  };
  // Three members with five tails each give fifteen loads, each from a fresh space. Only the tail
  // differs from a valid archive, so it alone decides the result.
  for (const char* name : {"camera_info.json", "parameters_info.json", "camera_config.json"}) {
    for (const Tail& tail : tails) {
      ScratchSpace space;
      const Repacked members(space);
      const std::string archive =
          handmadeArchive(space, members, {{name, readFile(members.member(name)) + tail.text}});
      const ErrorStatus status = loadFailure(archive);
      EXPECT_EQ(status.code, tail.loads ? 0 : -8) << name << ", " << tail.label;
      EXPECT_EQ(status.message, tail.loads ? "" : information) << name << ", " << tail.label;
      EXPECT_TRUE(space.leftovers().empty()) << name << ", " << tail.label;
    }
  }
}

// ---- Temporary folders --------------------------------------------------------------------

TEST(TemporaryFolder, IsPrivateFreshAndGoneWithEverythingInside) {
  ScratchSpace space;
  // Declared outside the block because the path is needed after the folder object is gone.
  std::string first;
  {
    // Two folders exist at the same time, so equal names would show up as a collision.
    const TemporaryFolder a;
    const TemporaryFolder b;
    ASSERT_TRUE(a.created());
    ASSERT_TRUE(b.created());
    EXPECT_NE(a.path(), b.path());
    EXPECT_EQ(fs::path(a.path()).parent_path(), fs::path(space.temporary()));
    struct stat info {};
    ASSERT_EQ(stat(a.path().c_str(), &info), 0);
    // The mask 07777 also covers the set-user, set-group and sticky bits, so the mode has to be
    // exactly 0700: access for the owner and nobody else.
    EXPECT_EQ(info.st_mode & 07777, 0700u);
    EXPECT_EQ(a.file("x.json"), a.path() + "/x.json");
    // A nested folder with a file in it can be removed only by a recursive deletion.
    fs::create_directories(a.path() + "/deep/deeper");
    ziptest::writeBytes(a.path() + "/deep/deeper/file", "x");
    // A link inside is removed, not followed.
    ziptest::writeBytes(space.path("outside"), "kept");
    // The link points to the work folder that holds "outside". A deletion that followed it would
    // take that file along, which the last check would reveal.
    fs::create_symlink(space.work(), a.path() + "/link");
    first = a.path();
  }
  EXPECT_FALSE(fs::exists(first));
  EXPECT_TRUE(space.leftovers().empty());
  EXPECT_EQ(readFile(space.path("outside")), "kept");
}

}  // namespace
}  // namespace orbisk
}  // namespace vantrel
