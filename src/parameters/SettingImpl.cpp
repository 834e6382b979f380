/*
 * Builds the parameter set of a connected device and carries out the operations on its user set. A
 * load asks for the parameter information and then the device model, completes the document with
 * composed entries for a profiler or a camera, and creates parameters from the names it ends up
 * with. Those parameters share the document through a shared pointer, so it must be complete
 * before they are created. The remaining operations check the connection first and then send one
 * command each.
 */
#include "parameters/SettingImpl.h"

#include <exception>
#include <mutex>
#include <utility>

#include "link/CommandPath.h"
#include "link/DeviceConstants.h"
#include "link/ModelTable.h"
#include "link/ProtocolVocabulary.h"
#include "link/StatusMessages.h"
#include "link/ZmqClientImpl.h"
#include "orbisk/CameraParameters.h"
#include "orbisk/ProfilerParameters.h"
#include "parameters/ParameterRegistry.h"
#include "parameters/UserSetName.h"
#include "parameters/UserSetReplies.h"

namespace vantrel {
namespace orbisk {
namespace {

// The one camera model whose anti-flicker setting is not offered, whatever the device lists.
constexpr int kModelWithoutAntiFlicker = 3;
// The longest exposure sequence of the 2D HDR capture.
constexpr int kMaxHdrExposures = 5;

// The type member is essential: addListedParameters skips an entry without one, so a composed
// parameter would silently be missing.
Json::Value entryOfType(const char* type) {
  Json::Value entry(Json::objectValue);
  entry[vocab::kType] = type;
  entry[vocab::kAccessMode] = "RW";
  return entry;
}

// An image-region entry whose largest size is the device's image size.
Json::Value imageRoiEntry(const Json::Value& imageSize) {
  Json::Value entry = entryOfType(vocab::kTypeNameRoi);
  entry[vocab::kMax] = imageSize;
  entry[vocab::kUnit] = "";
  return entry;
}

// A float-array entry whose elements have the limits of the device key `elementKey`.
Json::Value exposureSequenceEntry(const Json::Value& info, const char* elementKey,
                                  const Json::Value& maxSize) {
  const Json::Value& element = memberOf(info, elementKey);
  Json::Value entry = entryOfType(vocab::kTypeNameFloatArray);
  // Copies the limits of a single exposure, so a key with Min 1 and Max 100 gives an array entry
  // with the same Min and Max for its elements.
  for (const char* member : {vocab::kMin, vocab::kMax, vocab::kInc, vocab::kUnit}) {
    entry[member] = memberOf(element, member);
  }
  // The length limit is separate from the element limits: the 3D sequence takes it from the Max of
  // the exposure count key, the 2D HDR sequence from kMaxHdrExposures.
  entry[vocab::kMaxSize] = maxSize;
  return entry;
}

// The entries a camera's parameter information lacks for the parameters the library composes.
void addCameraEntries(Json::Value& info, const Json::Value& imageFormat) {
  // Written unconditionally, replacing whatever the device listed under the name. When the image
  // format could not be fetched, the entry still has its type, so the parameter is offered without
  // a size limit.
  info[scanning2d_setting::AutoExposureROI::name] =
      imageRoiEntry(memberOf(imageFormat, vocab::kImageSize2D));
  info[scanning3d_setting::ROI::name] = imageRoiEntry(memberOf(imageFormat, vocab::kImageSize3D));
  info[scanning3d_setting::ExposureSequence::name] =
      exposureSequenceEntry(info, keys::kScan3DExposureTime,
                            memberOf(memberOf(info, keys::kScan3DExposureCount), vocab::kMax));
  info[transformation_setting::CoordinateTransformation::name] =
      entryOfType(vocab::kTypeNameFloatArray);
  // isMember tests without inserting. A plain info[name] would create the key and so make the HDR
  // sequence appear on cameras that do not list it.
  if (info.isMember(scanning2d_setting::HDRExposureSequence::name)) {
    info[scanning2d_setting::HDRExposureSequence::name] =
        exposureSequenceEntry(info, keys::kScan2DExposureTime, Json::Value(kMaxHdrExposures));
  }
  // Offered only if the device lists the amplitude key. With an amplitude Min of 25 the entry
  // reads Min 0, Max 100, Inc 1 and MinRange 25.
  if (info.isMember(keys::kLaserFrameAmplitude)) {
    Json::Value range = entryOfType(vocab::kTypeNameRange);
    range[vocab::kMin] = 0;
    range[vocab::kMax] = 100;
    range[vocab::kUnit] = "";
    range[vocab::kInc] = 1;
    range[vocab::kMinRange] = memberOf(memberOf(info, keys::kLaserFrameAmplitude), vocab::kMin);
    info[laser_setting::FrameRange::name] = range;
  }
  // Joins two scalar keys into one range. A lower limit of 100 to 900 and an upper limit of 200 to
  // 1000 give Min 100 and Max 1000; step and unit are taken from the lower limit alone.
  const Json::Value& lower = memberOf(info, keys::kDepthLowerLimit);
  Json::Value depth = entryOfType(vocab::kTypeNameRange);
  depth[vocab::kMin] = memberOf(lower, vocab::kMin);
  depth[vocab::kMax] = memberOf(memberOf(info, keys::kDepthUpperLimit), vocab::kMax);
  depth[vocab::kInc] = memberOf(lower, vocab::kInc);
  depth[vocab::kUnit] = memberOf(lower, vocab::kUnit);
  depth[vocab::kMinRange] = 1;
  info[scanning3d_setting::DepthRange::name] = depth;
}

// The entry of a profiler's measuring region, bounded by the device's measure sizes.
Json::Value profileRoiEntry(const Json::Value& sizes) {
  Json::Value entry = entryOfType(vocab::kTypeNameProfilerRoi);
  // The chained operator[] creates the nested Max and Min objects on first write.
  entry[vocab::kMax][vocab::kMaxWidth] = memberOf(sizes, vocab::kMaxWidth);
  entry[vocab::kMax][vocab::kMaxHeight] = memberOf(sizes, vocab::kMaxHeight);
  entry[vocab::kMin][vocab::kMinWidth] = memberOf(sizes, vocab::kMinWidth);
  entry[vocab::kMin][vocab::kMinHeight] = memberOf(sizes, vocab::kMinHeight);
  entry[vocab::kUnit] = "";
  return entry;
}

// The reply member `member` of `command`, or null when the request fails (its status is not
// needed: the entries built from it then carry no limits).
Json::Value optionalReplyMember(const std::shared_ptr<ZmqClientImpl>& client, const char* command,
                                const char* member) {
  Json::Value reply;
  if (executeCommand(client, commandRequest(command), reply, "").code !=
      ErrorStatus::STATUS_SUCCESS) {
    return Json::Value();
  }
  return memberOf(reply, member);
}

// These two are the predicates handed to addListedParameters, which evaluates them once for each
// parameter it creates.
bool isDynamicLimitName(const std::string& name) { return dynamicLimitNames().count(name) > 0; }
bool noDynamicLimits(const std::string&) { return false; }

}  // namespace

// In the body, `client` means the moved-from argument; loadParameters uses the member. The status
// is dropped, so a caller learns of a failed load only by loading again.
SettingImpl::SettingImpl(std::shared_ptr<ZmqClientImpl> client) : client(std::move(client)) {
  loadParameters();
}

ErrorStatus SettingImpl::loadParameters() {
  // Clearing comes before the requests, so Parameter pointers handed out earlier dangle from here
  // on, even if the load then fails.
  parameters.clear();
  return guardReplyHandling([this]() { return loadParametersOrThrow(); });
}

ErrorStatus SettingImpl::loadParametersOrThrow() {
  Json::Value reply;
  ErrorStatus status =
      executeCommand(client, commandRequest(vocab::kCmdGetCameraParamsInfo), reply, "");
  if (status.code != ErrorStatus::STATUS_SUCCESS) return status;
  const Json::Value& listed = memberOf(reply, vocab::kPropertyInfo);
  // A missing list is accepted and treated as an empty object, to which the composed entries are
  // still added; any other non-object is rejected before it is indexed by name.
  if (!listed.isNull() && !listed.isObject()) {
    return malformedReply(std::string(vocab::kPropertyInfo) + " is not an object.");
  }
  // Each load gets a document of its own: parameters kept from an earlier load keep theirs.
  auto info =
      std::make_shared<Json::Value>(listed.isObject() ? listed : Json::Value(Json::objectValue));

  // The model has to be known before entries are composed, because it selects the profiler or the
  // camera branch.
  Json::Value infoReply;
  status = executeCommand(client, commandRequest(vocab::kCmdGetCameraInfo), infoReply, "");
  if (status.code != ErrorStatus::STATUS_SUCCESS) return status;
  const int model = integerOrZero(memberOf(memberOf(infoReply, vocab::kCameraInfo), vocab::kModel));

  // Filled locally and moved into place at the end, so an exception halfway leaves the set empty
  // and not partly filled.
  ParameterMap loaded;
  if (isProfilerModel(model)) {
    (*info)[transformation_setting::CoordinateTransformation::name] =
        entryOfType(vocab::kTypeNameFloatArray);
    // The region is offered only when the device lists it; its entry is always rewritten.
    const std::vector<std::string> names = memberNames(*info);
    (*info)[roi::ROI::name] = profileRoiEntry(
        optionalReplyMember(client, vocab::kCmdGetProfileMeasureSize, vocab::kProfileMeasureSize));
    // Uses the names taken before the region was written. Listing *info again here would offer the
    // region on profilers that do not report it.
    addListedParameters(loaded, names, client, info, isDynamicLimitName, false);
  } else {
    addCameraEntries(*info,
                     optionalReplyMember(client, vocab::kCmdGetImageFormat, vocab::kImageFormat));
    if (model == kModelWithoutAntiFlicker) info->removeMember(keys::kAntiFlickerMode);
    // Names are read last, so the composed entries are included and the anti-flicker key removed
    // above is not.
    addListedParameters(loaded, memberNames(*info), client, info, noDynamicLimits, false);
  }
  parameters = std::move(loaded);
  return ErrorStatus();
}

ErrorStatus SettingImpl::checkConnected() const {
  // Reflects the state at this moment only; a request sent afterwards can still fail and reports
  // its own status.
  if (!client->isConnected()) {
    return ErrorStatus(ErrorStatus::STATUS_INVALID_DEVICE, invalidDeviceMessage(kDeviceKindDevice));
  }
  return ErrorStatus();
}

ErrorStatus SettingImpl::getName(std::string& name) const {
  ErrorStatus status = checkConnected();
  if (status.code != ErrorStatus::STATUS_SUCCESS) return status;
  return guardReplyHandling([&]() {
    Json::Value reply;
    ErrorStatus sent =
        executeCommand(client, commandRequest(vocab::kCmdGetCameraConfig), reply, "");
    if (sent.code != ErrorStatus::STATUS_SUCCESS) return sent;
    // `name` is left untouched when the connection check or the request fails.
    return currentGroupName(memberOf(reply, vocab::kCameraConfig), name);
  });
}

ErrorStatus SettingImpl::rename(const std::string& name) const {
  ErrorStatus status = checkConnected();
  if (status.code != ErrorStatus::STATUS_SUCCESS) return status;
  std::string normalized;
  // The device is sent the normalised form, not the caller's text. An invalid name is rejected
  // before any request is built.
  status = validateUserSetName(name, normalized);
  if (status.code != ErrorStatus::STATUS_SUCCESS) return status;
  Json::Value request = commandRequest(vocab::kCmdRenameConfigGroup);
  request[vocab::kConfigName] = normalized;
  return executeCommand(client, request, "");
}

ErrorStatus SettingImpl::resetAllParametersToDefaultValues() const {
  ErrorStatus status = checkConnected();
  if (status.code != ErrorStatus::STATUS_SUCCESS) return status;
  return executeCommand(client, commandRequest(vocab::kCmdResetCurrentConfig), "");
}

ErrorStatus SettingImpl::saveAllParametersToDevice() const {
  ErrorStatus status = checkConnected();
  if (status.code != ErrorStatus::STATUS_SUCCESS) return status;
  Json::Value request = commandRequest(vocab::kCmdSetCameraConfig);
  // The configuration is sent as null with the persistent flag set, so no parameter values travel
  // with this request.
  request[vocab::kCameraConfig] = Json::Value();
  request[vocab::kPersistent] = true;
  return executeCommand(client, request, "");
}

}  // namespace orbisk
}  // namespace vantrel
