// Seeds of virtual_device_archive: archives saved by the library itself from a batch of the
// emulated profiler's scene and the emulated camera's parameters, in both forms of the target's
// input (the archive file, and its member files), and the hostile archives and members the
// archive tests use.

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>

#include "SeedProfiles.h"
#include "SeedRegistry.h"
#include "VirtualArchiveMembers.h"
#include "emulator/ParameterStore.h"
#include "link/FileHelpers.h"
#include "link/ModelTable.h"
#include "link/ProtocolVocabulary.h"
#include "profiler/HandmadeZip.h"
#include "profiler/ProfileBatchDecoder.h"
#include "profiler/TemporaryFolder.h"
#include "profiler/VirtualDeviceArchive.h"
#include "profiler/ZipArchive.h"

using namespace vantrel::orbisk;

namespace {

using orbisk_fuzz::kSeedProfileLines;
using orbisk_fuzz::kSeedProfileWidth;

std::string readFile(const std::string& path) {
  std::string bytes;
  readFileText(path, bytes);
  return bytes;
}

// What the emulated profiler would have answered: its description, every kind of parameter with
// its value, two user sets and a lens.
VirtualDeviceRecord emulatedRecord() {
  VirtualDeviceRecord record;
  record.info.model = modelNameFromCode(16);
  record.info.serialNumber = "EMUP000001";
  record.info.ipAddress = "127.0.0.1";
  record.info.port = 5577;
  const orbisk_emulator::ParameterStore store = orbisk_emulator::ParameterStore::sampleDevice();
  record.parametersInfo = store.infoDocument();
  // getMemberNames() returns its own list of names, so writing kValue into the entries while
  // looping does not disturb the iteration. Each description entry ends up holding its value
  // beside its type and limits, the shape the record stores.
  for (const std::string& key : record.parametersInfo.getMemberNames()) {
    record.parametersInfo[key][vocab::kValue] = store.value(key);
  }
  // The width entry is added by hand, after the loop over the store's keys. It has to equal the
  // width of the batch from sceneBatch(), so both take kSeedProfileWidth.
  Json::Value points = orbisk_emulator::parameterEntry("Int", "RO");
  points[vocab::kValue] = kSeedProfileWidth;
  record.parametersInfo["DataPointsPerProfile"] = points;
  record.cameraConfig[vocab::kConfigs][0][vocab::kObjectName] = "Default";
  record.cameraConfig[vocab::kConfigs][1][vocab::kObjectName] = "Scan line";
  // Selects the second of the two sets above, "Scan line". The valid indexes here are 0 and 1.
  record.cameraConfig[vocab::kCurrentIdx] = 1;
  record.intrinsics["fx"] = 1.5;
  return record;
}

// The recorded batch: the scene's lines, decoded from the emulated profiler's batch reply.
ProfileBatch sceneBatch() {
  // The batch, the scene block and therefore the decoded reply share one width; change it in one
  // place only and they no longer agree.
  ProfileBatch batch(kSeedProfileWidth);
  const std::string reply = orbisk_emulator::buildProfileBatchReply(
      orbisk_fuzz::sceneProfileBlock(kSeedProfileWidth, kSeedProfileLines, 16),
      orbisk_emulator::profileReplyJson(2));
  decodeProfileBatch(reply, *ProfileBatchAccess::impl(batch));
  return batch;
}

// The extension picks OpenCV's encoder. Both formats used below, TIFF and PNG, are lossless, so a
// seed's pixel values and dimensions survive encoding.
std::string encoded(const char* extension, const cv::Mat& image) {
  std::vector<uchar> bytes;
  cv::imencode(extension, image, bytes);
  return std::string(bytes.begin(), bytes.end());
}

// A leading zero byte marks the archive form of the input. It is built with the count constructor
// because a "\0" literal would convert to an empty string and drop the marker.
orbisk_fuzz::Seed archiveSeed(std::string name, const std::string& archive) {
  return {std::move(name), std::string(1, '\0') + archive};
}

// A leading byte of 1 marks the member form; the rest is the members joined in the order given.
orbisk_fuzz::Seed membersSeed(std::string name, const std::vector<std::string>& members) {
  return {std::move(name), std::string(1, '\1') + orbisk_fuzz::joinArchiveMembers(members)};
}

}  // namespace

ORBISK_FUZZ_SEEDS(virtual_device_archive) {
  const TemporaryFolder folder;
  const ProfileBatch batch = sceneBatch();
  const VirtualDeviceRecord record = emulatedRecord();
  // Every call writes to the same path, so the file left on disk belongs to the latest call, while
  // earlier results live on only in the returned strings.
  auto saved = [&](const std::string& password) {
    const std::string path = folder.file("seed.kraw");
    // The callback stands in for querying a device: it hands over the prepared record and reports
    // success with a default ErrorStatus.
    saveVirtualDevice(
        batch, path,
        [&record](VirtualDeviceRecord& out) {
          out = record;
          return ErrorStatus();
        },
        password);
    return readFile(path);
  };
  const std::string otherPassword = saved("not the password");
  const std::string archive = saved(vocab::archivePassword());
  // Saved last: its members are read back below.
  const std::string plain = saved("");

  // The first three differ only in the password. Cutting at half the length loses the ZIP end
  // record, which sits at the tail; "directory-end-only" is the reverse, keeping just the bytes
  // from the last "PK\5\6" signature onwards.
  std::vector<orbisk_fuzz::Seed> seeds = {
      archiveSeed("archive", archive),
      archiveSeed("archive-without-password", plain),
      archiveSeed("other-password", otherPassword),
      archiveSeed("cut-short", archive.substr(0, archive.size() / 2)),
      archiveSeed("directory-end-only", plain.substr(plain.rfind("PK\5\6"))),
      archiveSeed("not-an-archive", "camera_info.json"),
  };
  // Each handmade archive starts with a well-named description, "{}", so the second entry is the
  // unusual one. That entry always stores the four bytes of "data".
  auto handmade = [&](const char* name, const std::string& entryName, int64_t statedSize) {
    seeds.push_back(archiveSeed(name, ziptest::handmadeZip({{vocab::kArchiveCameraInfo, "{}"},
                                                            {entryName, "data", statedSize}})));
  };
  // Joined to an extraction folder, this name resolves to the folder's parent.
  handmade("name-climbing-out", "../escaped.json", -1);
  handmade("absolute-name", "/tmp/escaped.json", -1);
  handmade("inner-folder", "folder/inner.json", -1);
  handmade("folder-entry", "folder/", -1);
  // 4294967295 is the largest value a 32-bit size field holds. The 64-bit type keeps it positive,
  // distinct from the -1 passed above.
  handmade("stated-size-too-large", "camera_config.json", int64_t(0xFFFFFFFF));
  // States 100 bytes for four stored ones; the next seed states 2 for the same four.
  handmade("entry-shorter-than-stated", "camera_config.json", 100);
  handmade("entry-longer-than-stated", "camera_config.json", 2);

  // The member files of the plain archive, in the target's order.
  std::vector<std::string> members;
  const std::string extracted = folder.file("members");
  extractArchive(folder.file("seed.kraw"), extracted, "");
  for (const char* name : orbisk_fuzz::kArchiveMemberNames) {
    // Position i in members matches position i in kArchiveMemberNames, which changed() relies on
    // to find a member by name.
    members.push_back(readFile(extracted + "/" + name));
  }
  seeds.push_back(membersSeed("members", members));
  // Keeps the first five members, so the name list must put its non-image members first;
  // reordering it changes what this seed leaves out.
  seeds.push_back(membersSeed("members-without-images",
                              std::vector<std::string>(members.begin(), members.begin() + 5)));

  // Works on a copy, so each seed departs from the saved archive in one member and the changes do
  // not add up. A name that matches nothing yields an unaltered copy.
  auto changed = [&](const char* name, const char* member, std::string content) {
    std::vector<std::string> copy = members;
    for (size_t i = 0; i < copy.size(); ++i) {
      if (std::string(orbisk_fuzz::kArchiveMemberNames[i]) == member) copy[i] = std::move(content);
    }
    seeds.push_back(membersSeed(name, copy));
  };
  // With one set listed, only index 0 exists; 1 is the first index past the end.
  changed("selected-set-out-of-range", vocab::kArchiveCameraConfig,
          R"({"configs": [{"objectName": "Default"}], "current_idx": 1})");
  changed("description-not-an-object", vocab::kArchiveCameraInfo, "[]");
  changed("parameters-nested-too-deeply", vocab::kArchiveParametersInfo,
          orbisk_fuzz::deeplyNestedJson());
  // The text is well-formed JSON, so parsing succeeds and the mismatch shows only when values are
  // read: a string for an Int, an array and an object as limits, a number for a ROI and a negative
  // Enum.
  changed("parameters-of-the-wrong-kinds", vocab::kArchiveParametersInfo,
          R"({"ExposureTime": {"Type": "Int", "Value": "fast", "Min": [], "Max": {}},
              "ROI": {"Type": "ProfilerROI", "Value": 3}, "Mode": {"Type": "Enum", "Value": -1}})");
  // cv::Mat takes rows before columns: lines, then width. The dimensions fit the batch, leaving
  // the pixel type as the only difference.
  changed("depth-of-eight-bits", vocab::kArchiveDepthMap,
          encoded(".tiff", cv::Mat(kSeedProfileLines, kSeedProfileWidth, CV_8UC1, cv::Scalar(7))));
  // One row more than the batch has lines, with the width unchanged.
  changed(
      "intensity-of-another-size", vocab::kArchiveIntensityImage,
      encoded(".png", cv::Mat(kSeedProfileLines + 1, kSeedProfileWidth, CV_8UC1, cv::Scalar(7))));
  // One row too few, in the single column of four-byte pixels; the next seed has the right number
  // of rows but a second column.
  changed("fewer-encoder-rows", vocab::kArchiveEncoderValues,
          encoded(".png", cv::Mat(kSeedProfileLines - 1, 1, CV_8UC4, cv::Scalar(1, 2, 3, 4))));
  changed("two-index-columns", vocab::kArchiveIndexValues,
          encoded(".png", cv::Mat(kSeedProfileLines, 2, CV_8UC4, cv::Scalar(1, 2, 3, 4))));
  return seeds;
}
