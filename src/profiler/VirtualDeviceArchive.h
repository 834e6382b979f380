#pragma once

// The virtual-device archive (".kraw"): one profile batch with everything needed to replay it
// without the profiler: its description, parameter information with the values at recording
// time, user-set document and intrinsic parameters, a key=value summary, and the batch as four
// images. Nine files at the top level of a ZIP archive, each deflated and encrypted under the
// archive password (the build setting ORBISK_ARCHIVE_PASSWORD). The encryption only keeps the
// content from being read casually: the password ships inside every build of the library, so
// it protects nothing.
//
// Both directions stage the member files in a private temporary folder that is removed on
// every path; a failed save leaves an existing archive at the target untouched.
//
// Thread safety: stateless; saves and loads on different threads use folders of their own.

#include <json/value.h>

#include <cstdint>
#include <functional>
#include <string>

#include "orbisk/Common.h"
#include "orbisk/DeviceInfo.h"
#include "orbisk/ProfileBatch.h"
#include "orbisk/VirtualUserSet.h"

namespace vantrel {
namespace orbisk {

inline constexpr char kArchiveSuffix[] = ".kraw";
inline constexpr char kSaveVirtualDataFailed[] = "Failed to save the virtual data.";
inline constexpr char kLoadVirtualDataFailed[] = "Failed to load the virtual data.";
inline constexpr char kEmptyBatchNotSaved[] =
    "Input ProfileBatch is empty. Failed to save virtual data!";
// Reasons appended to kLoadVirtualDataFailed.
inline constexpr char kLoadFolderFailed[] = " Failed to create folder.";
inline constexpr char kLoadUncompressFailed[] = " Failed to uncompress the virtual device file.";
inline constexpr char kLoadInformationFailed[] =
    " Failed to read device information and parameters.";
inline constexpr char kLoadDataMismatch[] =
    " The data inside the virtual device file is not complete or does not match.";

// The largest JSON member a load reads, as the archive's directory states it: real documents
// are a few hundred kilobytes, and a small archive can inflate into a document that takes
// minutes and gigabytes to parse. A larger member fails the load as unreadable information.
inline constexpr uint64_t kMaxArchiveJsonBytes = uint64_t(16) << 20;

// What a save asks the device for, besides the batch.
struct VirtualDeviceRecord {
  ProfilerInfo info;           // the description
  Json::Value parametersInfo;  // parameter descriptions with their values
  Json::Value cameraConfig;    // the user-set document
  Json::Value intrinsics;      // the intrinsic parameters
};

// Fills the record from the device; a failure is returned by the save unchanged.
using VirtualDeviceRecordSource = std::function<ErrorStatus(VirtualDeviceRecord&)>;

class ProfileBatchImpl;
class TemporaryFolder;

// Internal (shared with the archive benchmark): writes the batch's four images into the folder
// with OpenCV, laid over the batch's own arrays. False when the batch does not fit in images or
// an image cannot be written; an encoder may throw cv::Exception.
bool writeBatchImages(const ProfileBatchImpl& batch, const TemporaryFolder& folder);

// path, with ".kraw" appended unless it already ends so (in any letter case).
std::string withArchiveSuffix(const std::string& path);

// Saves batch and the fetched record as an archive at withArchiveSuffix(path). An empty batch
// gives -6 before anything is fetched; a folder, file or archive that cannot be written -8.
ErrorStatus saveVirtualDevice(const ProfileBatch& batch, const std::string& path,
                              const VirtualDeviceRecordSource& fetchRecord,
                              const std::string& password);

// Loads the archive at withArchiveSuffix(path) into the three outputs, which are left as they
// were on failure. Only the nine member files are extracted; any other entry stays unread.
// Throws ErrorStatus -8 with kLoadVirtualDataFailed and one of the reasons above; never
// anything else. A JSON member that is missing, larger than kMaxArchiveJsonBytes, does not
// parse completely or is not of its type (the description and the parameter information
// objects, each parameter's entry an object, the user-set document one whose current_idx selects
// a group with a name), and a description that cannot be converted or describes no profiler,
// fail with kLoadInformationFailed. The loaded batch has status {0, ""}, no flags and no valid
// rows.
void loadVirtualDevice(const std::string& path, const std::string& password, ProfilerInfo& info,
                       VirtualUserSet& userSet, ProfileBatch& batch);

}  // namespace orbisk
}  // namespace vantrel
