#include "profiler/VirtualDeviceArchive.h"

#include <climits>
#include <cstring>
#include <exception>
#include <memory>
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <optional>
#include <vector>

#include "link/DeviceDescriptions.h"
#include "link/FileHelpers.h"
#include "link/ModelTable.h"
#include "link/ProtocolVocabulary.h"
#include "parameters/UserSetFactory.h"
#include "parameters/UserSetFile.h"
#include "parameters/VirtualUserSetImpl.h"
#include "profiler/ProfileBatchImpl.h"
#include "profiler/TemporaryFolder.h"
#include "profiler/ZipArchive.h"

namespace vantrel {
namespace orbisk {
namespace {

// The value images hold each 32-bit value as its four bytes in memory order, which the archive
// fixes as least significant first.
static_assert(sizeof(unsigned int) == 4, "value images hold 32-bit values");
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__,
              "value images assume a little-endian host");

bool fitsInImage(std::size_t extent) { return extent <= static_cast<std::size_t>(INT_MAX); }

// ---- Saving -------------------------------------------------------------------------------

Json::Value keyValueSummary(const ProfilerInfo& info, const Json::Value& description) {
  Json::Value summary(Json::objectValue);
  summary[vocab::kIniCameraFirmwareVersion] = description[vocab::kVersion];
  summary[vocab::kIniCameraId] = info.serialNumber;
  summary[vocab::kIniCameraModel] = description[vocab::kModel];
  summary[vocab::kIniCameraVersion] = description[vocab::kCamVersion];
  return summary;
}

}  // namespace

// The matrices are laid over the batch's own arrays: nothing is copied before encoding.
bool writeBatchImages(const ProfileBatchImpl& batch, const TemporaryFolder& folder) {
  const std::size_t rows = batch.height();
  const std::size_t cols = batch.width();
  // An append that failed half-way leaves the one-wide arrays longer, never shorter.
  if (!fitsInImage(rows) || !fitsInImage(cols) || batch.intensity.height() < rows ||
      batch.encoderValues.height() < rows || batch.profileIndices.height() < rows) {
    return false;
  }
  const int height = static_cast<int>(rows);
  const int width = static_cast<int>(cols);
  auto over = [](const auto* data) { return const_cast<void*>(static_cast<const void*>(data)); };
  const cv::Mat depth(height, width, CV_32FC1, over(batch.depth.data()));
  const cv::Mat intensity(height, width, CV_8UC1, over(batch.intensity.data()));
  const cv::Mat encoders(height, 1, CV_8UC4, over(batch.encoderValues.data()));
  const cv::Mat indices(height, 1, CV_8UC4, over(batch.profileIndices.data()));
  return cv::imwrite(folder.file(vocab::kArchiveDepthMap), depth) &&
         cv::imwrite(folder.file(vocab::kArchiveIntensityImage), intensity) &&
         cv::imwrite(folder.file(vocab::kArchiveEncoderValues), encoders) &&
         cv::imwrite(folder.file(vocab::kArchiveIndexValues), indices);
}

namespace {

bool writeMemberFiles(const VirtualDeviceRecord& record, const ProfileBatchImpl& batch,
                      const TemporaryFolder& folder) {
  const Json::Value description = profilerInfoToJson(record.info);
  try {
    return writeJsonFile(description, folder.file(vocab::kArchiveCameraInfo)) &&
           writeJsonFile(record.parametersInfo, folder.file(vocab::kArchiveParametersInfo)) &&
           writeJsonFile(record.cameraConfig, folder.file(vocab::kArchiveCameraConfig)) &&
           writeJsonFile(record.intrinsics, folder.file(vocab::kArchiveIntrinsics)) &&
           writeKeyValueFile(keyValueSummary(record.info, description),
                             folder.file(vocab::kArchiveCameraIni)) &&
           writeBatchImages(batch, folder);
  } catch (const std::exception&) {
    // An encoder that throws (cv::Exception) or memory that runs out is a file not written.
    return false;
  }
}

// ---- Loading ------------------------------------------------------------------------------

[[noreturn]] void failLoad(const char* reason) {
  throw ErrorStatus(ErrorStatus::STATUS_FILE_ERROR, std::string(kLoadVirtualDataFailed) + reason);
}

struct BatchImages {
  cv::Mat depth;
  cv::Mat intensity;
  cv::Mat encoders;
  cv::Mat indices;
};

bool readBatchImages(const TemporaryFolder& folder, BatchImages& images) {
  try {
    images.depth = cv::imread(folder.file(vocab::kArchiveDepthMap), cv::IMREAD_UNCHANGED);
    images.intensity = cv::imread(folder.file(vocab::kArchiveIntensityImage), cv::IMREAD_UNCHANGED);
    images.encoders = cv::imread(folder.file(vocab::kArchiveEncoderValues), cv::IMREAD_UNCHANGED);
    images.indices = cv::imread(folder.file(vocab::kArchiveIndexValues), cv::IMREAD_UNCHANGED);
  } catch (const std::exception&) {
    return false;
  }
  const auto oneValuePerRow = [&images](const cv::Mat& values) {
    return values.type() == CV_8UC4 && values.cols == 1 && values.rows == images.depth.rows;
  };
  return !images.depth.empty() && !images.intensity.empty() && !images.encoders.empty() &&
         !images.indices.empty() && images.depth.size() == images.intensity.size() &&
         images.depth.type() == CV_32FC1 && images.intensity.type() == CV_8UC1 &&
         oneValuePerRow(images.encoders) && oneValuePerRow(images.indices);
}

// The nine member files, each no larger than a load reads.
std::vector<ArchiveMember> archiveMembers() {
  std::vector<ArchiveMember> members;
  for (const char* json : {vocab::kArchiveCameraInfo, vocab::kArchiveParametersInfo,
                           vocab::kArchiveCameraConfig, vocab::kArchiveIntrinsics}) {
    members.push_back({json, kMaxArchiveJsonBytes});
  }
  for (const char* other :
       {vocab::kArchiveCameraIni, vocab::kArchiveDepthMap, vocab::kArchiveIntensityImage,
        vocab::kArchiveEncoderValues, vocab::kArchiveIndexValues}) {
    members.push_back({other, kMaxExtractedBytes});
  }
  return members;
}

bool isParameterDocument(const Json::Value& parametersInfo) {
  if (!parametersInfo.isObject()) return false;
  for (const Json::Value& entry : parametersInfo) {
    if (!entry.isObject()) return false;
  }
  return true;
}

// The name of the selected user set: configs[current_idx].objectName. False when the document
// does not have that shape.
bool selectedUserSetName(const Json::Value& config, std::string& name) {
  if (!isUserSetDocument(config)) return false;
  const Json::Value& entry =
      config[vocab::kConfigs][static_cast<Json::ArrayIndex>(config[vocab::kCurrentIdx].asInt())];
  if (!entry.isObject() || !entry[vocab::kObjectName].isString()) return false;
  name = entry[vocab::kObjectName].asString();
  return true;
}

void copyPlane(const cv::Mat& image, void* target) {
  const cv::Mat continuous = image.isContinuous() ? image : image.clone();
  std::memcpy(target, continuous.data, continuous.total() * continuous.elemSize());
}

ProfileBatch batchFromImages(const BatchImages& images) {
  ProfileBatch batch(static_cast<std::size_t>(images.depth.cols));
  ProfileBatchImpl& impl = *ProfileBatchAccess::impl(batch);
  const auto rows = static_cast<std::size_t>(images.depth.rows);
  impl.reserve(rows);
  copyPlane(images.depth, impl.depth.data());
  copyPlane(images.intensity, impl.intensity.data());
  copyPlane(images.encoders, impl.encoderValues.data());
  copyPlane(images.indices, impl.profileIndices.data());
  impl.resize(rows);
  return batch;
}

}  // namespace

std::string withArchiveSuffix(const std::string& path) { return withSuffix(path, kArchiveSuffix); }

ErrorStatus saveVirtualDevice(const ProfileBatch& batch, const std::string& path,
                              const VirtualDeviceRecordSource& fetchRecord,
                              const std::string& password) {
  if (batch.isEmpty()) return ErrorStatus(ErrorStatus::STATUS_DATA_ERROR, kEmptyBatchNotSaved);
  const TemporaryFolder folder;
  if (!folder.created()) return ErrorStatus(ErrorStatus::STATUS_FILE_ERROR, kSaveVirtualDataFailed);
  VirtualDeviceRecord record;
  const ErrorStatus fetched = fetchRecord(record);
  if (fetched.code != ErrorStatus::STATUS_SUCCESS) return fetched;
  // The archive is built beside the target and replaces it only when complete.
  if (!writeMemberFiles(record, *ProfileBatchAccess::impl(batch), folder) ||
      !packFolderArchive(withArchiveSuffix(path), folder.path(), password)) {
    return ErrorStatus(ErrorStatus::STATUS_FILE_ERROR, kSaveVirtualDataFailed);
  }
  return ErrorStatus();
}

void loadVirtualDevice(const std::string& path, const std::string& password, ProfilerInfo& info,
                       VirtualUserSet& userSet, ProfileBatch& batch) {
  // Anything unexpected (a JSON document nested too deeply, memory that runs out) fails the
  // load with the reason of the step it happened in.
  const char* reason = kLoadFolderFailed;
  try {
    const TemporaryFolder folder;
    if (!folder.created()) failLoad(reason);
    reason = kLoadUncompressFailed;
    if (!extractArchive(withArchiveSuffix(path), folder.path(), password, archiveMembers())) {
      failLoad(reason);
    }

    reason = kLoadInformationFailed;
    Json::Value description;
    auto parametersInfo = std::make_shared<Json::Value>();
    Json::Value config;
    // A member left out for its size is missing here; one cut short is not its document.
    if (!readCompleteJsonFile(description, folder.file(vocab::kArchiveCameraInfo)) ||
        !readCompleteJsonFile(*parametersInfo, folder.file(vocab::kArchiveParametersInfo)) ||
        !readCompleteJsonFile(config, folder.file(vocab::kArchiveCameraConfig))) {
      failLoad(reason);
    }
    // The description and the parameter information are objects, each parameter's entry an
    // object too: a document of another type would load as a device without parameters, and an
    // entry of another type would fail only when the application reads it.
    if (!description.isObject() || !isParameterDocument(*parametersInfo)) failLoad(reason);
    reason = kLoadDataMismatch;
    BatchImages images;
    if (!readBatchImages(folder, images)) failLoad(reason);

    reason = kLoadInformationFailed;
    // A description that cannot be converted, or describes no profiler, is no device to
    // replay.
    const std::optional<ProfilerInfo> converted = convertProfilerInfo(description);
    if (!converted || converted->model.empty()) failLoad(reason);
    const ProfilerInfo& loadedInfo = *converted;
    VirtualUserSet loadedSet = UserSetFactory::createVirtualUserSet();
    VirtualUserSetImpl& setImpl = UserSetFactory::implOf(loadedSet);
    // Documents of another shape fail the load rather than leaving it with a JSON error.
    if (!selectedUserSetName(config, setImpl.name)) failLoad(reason);
    setImpl.loadParameters(modelCodeFromName(loadedInfo.model), parametersInfo);

    reason = kLoadDataMismatch;
    const ProfileBatch loadedBatch = batchFromImages(images);
    info = loadedInfo;
    userSet = loadedSet;
    batch = loadedBatch;
  } catch (const ErrorStatus&) {
    throw;
  } catch (const std::exception&) {
    failLoad(reason);
  }
}

}  // namespace orbisk
}  // namespace vantrel
