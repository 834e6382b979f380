/*
 * Holds the fixed strings that requests, replies, events and archives are built from and read
 * with, so that writer and reader share one spelling. A mistyped constant stops the build, whereas
 * a mistyped literal key would merely look like an absent JSON member. The constants are inline
 * arrays, one object across the whole program, and need no initialisation at run time. Comparing
 * two of them with == compares addresses, so one side has to be a std::string or the like. The
 * archive password is the exception: it comes from a function, which keeps its text out of this
 * header.
 */
#pragma once

// The words of the device protocol: command names, JSON member names and the names inside a
// virtual-device archive. Defined once here; every device-facing file uses these constants.

namespace vantrel {
namespace orbisk {
namespace vocab {

// Command names.
inline constexpr char kCmdAcquisitionStart[] = "AcquisitionStart";
// Command names are written in capitalised words, while the status members further down use lower
// case with underscores: "AcquisitionStop" here and "acquisition_stop" there are different strings
// and cannot stand in for each other.
inline constexpr char kCmdAcquisitionStop[] = "AcquisitionStop";
inline constexpr char kCmdAddConfigGroup[] = "AddConfigGroup";
inline constexpr char kCmdAddPoseAndDetect[] = "AddPoseAndDetect";
inline constexpr char kCmdAddPoseAndGetPatternImg[] = "AddPoseAndGetPatternImg";
inline constexpr char kCmdCalibrateHandEye[] = "CalibrateHandEye";
// Three commands share this ending: "CaptureImage", "StartCaptureImage" and "StopCaptureImage".
// Compare whole names, since a search for this one would also hit the other two.
inline constexpr char kCmdCaptureImage[] = "CaptureImage";
inline constexpr char kCmdDeleteConfigGroup[] = "DeleteConfigGroup";
inline constexpr char kCmdFrameStart[] = "FrameStart";
inline constexpr char kCmdGetAcquisitionStatus[] = "GetAcquisitionStatus";
// Written with "CPU" in capitals, unlike "GetControllerCpuTemperature" below; the case is part of
// the name.
inline constexpr char kCmdGetCPUTemperature[] = "GetCPUTemperature";
inline constexpr char kCmdGetCamera3dInfo[] = "GetCamera3dInfo";
inline constexpr char kCmdGetCameraConfig[] = "GetCameraConfig";
inline constexpr char kCmdGetCameraInfo[] = "GetCameraInfo";
// Easily confused with the next two: "GetCameraParamInfo", "GetCameraParams" and
// "GetCameraParamsInfo" are three separate commands, the first and last differing by a single
// letter.
inline constexpr char kCmdGetCameraParamInfo[] = "GetCameraParamInfo";
inline constexpr char kCmdGetCameraParams[] = "GetCameraParams";
inline constexpr char kCmdGetCameraParamsInfo[] = "GetCameraParamsInfo";
inline constexpr char kCmdGetConfigGroup[] = "GetConfigGroup";
inline constexpr char kCmdGetControllerCpuTemperature[] = "GetControllerCpuTemperature";
// The string is the command letter for letter. Changing even one letter makes it a different
// command name, so the constant and its text are not to be tidied.
inline constexpr char kCmdGetCurrenPatternImg[] = "GetCurrenPatternImg";
inline constexpr char kCmdGetDLPTemperature[] = "GetDLPTemperature";
inline constexpr char kCmdGetDetectorTemperature[] = "GetDetectorTemperature";
inline constexpr char kCmdGetOrbiskIntri[] = "GetOrbiskIntri";
inline constexpr char kCmdGetGroupIntri[] = "GetGroupIntri";
inline constexpr char kCmdGetImageFormat[] = "GetImageFormat";
inline constexpr char kCmdGetLaserTemperature[] = "GetLaserTemperature";
inline constexpr char kCmdGetProfileMeasureSize[] = "GetProfileMeasureSize";
inline constexpr char kCmdRenameConfigGroup[] = "RenameConfigGroup";
inline constexpr char kCmdResetCurrentConfig[] = "ResetCurrentConfig";
inline constexpr char kCmdSetBoardType[] = "SetBoardType";
inline constexpr char kCmdSetCalibrateType[] = "SetCalibrateType";
inline constexpr char kCmdSetCameraConfig[] = "SetCameraConfig";
inline constexpr char kCmdSetCameraParams[] = "SetCameraParams";
inline constexpr char kCmdSetConfigGroup[] = "SetConfigGroup";
// "GPO" is in capitals in the command, while the members "gpo_line_num", "gpo_value" and
// "set_controller_gpo" are in lower case.
inline constexpr char kCmdSetControllerGPO[] = "SetControllerGPO";
inline constexpr char kCmdStartCaptureImage[] = "StartCaptureImage";
inline constexpr char kCmdStopCaptureImage[] = "StopCaptureImage";
inline constexpr char kCmdToggleMessageChannel[] = "ToggleMessageChannel";
inline constexpr char kCmdUpdateLightIndicator[] = "UpdateLightIndicator";

// Request members.
inline constexpr char kCmd[] = "cmd";
inline constexpr char kImageType[] = "image_type";
inline constexpr char kProtocolVersion[] = "protocol_version";
// Names one property by its text; the capitalised "Value" and "Type" further down belong to the
// property's description, not to the request.
inline constexpr char kPropertyName[] = "property_name";
inline constexpr char kPropertyValue[] = "property_value";
inline constexpr char kConfigName[] = "config_name";
inline constexpr char kCameraConfig[] = "camera_config";
inline constexpr char kPersistent[] = "persistent";
inline constexpr char kDlpIndex[] = "dlp_index";
inline constexpr char kGpoLineNum[] = "gpo_line_num";
inline constexpr char kGpoValue[] = "gpo_value";
inline constexpr char kLightIndicatorStatus[] = "light_indicator_status";
inline constexpr char kLightIndicatorType[] = "light_indicator_type";
inline constexpr char kEnable[] = "enable";
// Shared by requests and device information, so a change made for one of them also changes the
// other.
inline constexpr char kPort[] = "port";

// Reply status members.
inline constexpr char kErrStatus[] = "err_status";
inline constexpr char kErrMsg[] = "err_msg";
inline constexpr char kErrCode[] = "err_code";
inline constexpr char kReplyCode[] = "reply_code";
inline constexpr char kAcquisitionStart[] = "acquisition_start";
inline constexpr char kAcquisitionStop[] = "acquisition_stop";
inline constexpr char kFrameStart[] = "frame_start";
inline constexpr char kSetControllerGpo[] = "set_controller_gpo";

// Reply data members.
inline constexpr char kCameraInfo[] = "camera_info";
// Reply members mix two styles, "userName" beside "camera_info". JSON names are case-sensitive, so
// copy the style of each entry and do not unify them.
inline constexpr char kUserName[] = "userName";
inline constexpr char kTemperature[] = "temperature";
inline constexpr char kCameraIntri[] = "camera_intri";
inline constexpr char kIntrinsic2dCamera[] = "intrinsic_2d_camera";
inline constexpr char kIntrinsic3dCamera[] = "intrinsic_3d_camera";
inline constexpr char kIntrinsicCam3dInCam2d[] = "intrinsic_cam3d_in_cam2d";
inline constexpr char kIntrinsicCam3dPoseInMain[] = "intrinsic_cam3d_pose_in_main";
// This text is also the beginning of the four longer "intrinsic_" keys above. Look it up as a
// whole member name; a prefix test would take those for it.
inline constexpr char kIntrinsic[] = "intrinsic";
inline constexpr char kDistCoefficients[] = "dist_coefficients";
inline constexpr char kOrbiskIntri[] = "orbisk_intri";
inline constexpr char kCamera3dInfo[] = "camera_3d_info";
inline constexpr char kCam3dType[] = "cam3dType";
inline constexpr char kImageFormat[] = "image_format";
inline constexpr char kImageSize2D[] = "imageSize2D";
inline constexpr char kImageSize3D[] = "imageSize3D";
inline constexpr char kCpuTemperature[] = "cpu_temperature";
inline constexpr char kLaserTemperature[] = "laser_temperature";
inline constexpr char kCurTemp[] = "cur_temp";
inline constexpr char kDlpTemperature[] = "dlp_temperature";
inline constexpr char kControllerCpuTemperature[] = "controller_cpu_temperature";
inline constexpr char kDetectorTemperature[] = "detector_temperature";
// The one reply key here in capitals throughout, with an underscore that the constant's own name
// lacks.
inline constexpr char kCHANNELA[] = "CHANNEL_A";
inline constexpr char kAcquisitionStatus[] = "acquisition_status";
inline constexpr char kAvailableConfigNames[] = "available_config_names";
inline constexpr char kCurrentConfig[] = "current_config";
inline constexpr char kConfigs[] = "configs";
inline constexpr char kCurrentIdx[] = "current_idx";
inline constexpr char kObjectName[] = "objectName";
inline constexpr char kPropertyInfo[] = "property_info";
inline constexpr char kProfileMeasureSize[] = "profile_measure_size";
// These four limits begin with a small letter; "Min", "Max" and "MinRange" in the property
// information begin with a capital and are other keys.
inline constexpr char kMinWidth[] = "minWidth";
inline constexpr char kMaxWidth[] = "maxWidth";
inline constexpr char kMinHeight[] = "minHeight";
inline constexpr char kMaxHeight[] = "maxHeight";
// Differs from kTimestamp below only in the case of one letter, in the constant and in the text:
// "timeStamp" here, "timestamp" in the event channel. Picking the wrong one compiles and then
// finds no member.
inline constexpr char kTimeStamp[] = "timeStamp";
inline constexpr char kBeginFrameId[] = "begin_frame_id";

// Device-information members.
inline constexpr char kModel[] = "model";
inline constexpr char kModelName[] = "modelName";
inline constexpr char kOrbiskId[] = "orbiskId";
// Distinct from "version" on the next line and from the request's "protocol_version".
inline constexpr char kCamVersion[] = "camVersion";
inline constexpr char kVersion[] = "version";
// The event channel uses the shorter "ip" instead.
inline constexpr char kIpAddress[] = "ipAddress";
inline constexpr char kNetmask[] = "netmask";
inline constexpr char kIpStatusType[] = "ipStatusType";
// port: see kPort above.
inline constexpr char kIsVirtual[] = "isVirtual";
inline constexpr char kCameraServiceStatus[] = "cameraServiceStatus";
inline constexpr char kServerPlatform[] = "serverPlatform";
inline constexpr char kIsLinux[] = "isLinux";
inline constexpr char kIsUbuntu18[] = "isUbuntu18";
inline constexpr char kCamA[] = "camA";
inline constexpr char kDetectorSn[] = "detectorSn";

// Property-information members.
inline constexpr char kType[] = "Type";
inline constexpr char kAccessMode[] = "AccessMode";
inline constexpr char kMin[] = "Min";
inline constexpr char kMax[] = "Max";
inline constexpr char kInc[] = "Inc";
inline constexpr char kUnit[] = "Unit";
inline constexpr char kMaxSize[] = "MaxSize";
// Not the same as "Min": the two are separate members that can stand side by side in one entry.
inline constexpr char kMinRange[] = "MinRange";
inline constexpr char kIsAvailable[] = "IsAvailable";
inline constexpr char kEnumValueList[] = "EnumValueList";
inline constexpr char kDescription[] = "Description";
inline constexpr char kValue[] = "Value";

// Region members.
inline constexpr char kX[] = "X";
inline constexpr char kY[] = "Y";
inline constexpr char kWidth[] = "Width";
inline constexpr char kHeight[] = "Height";
inline constexpr char kXAxisCenterPosition[] = "XAxisCenterPosition";
// Ends in "Width" but is a key of its own beside the plain "Width" above.
inline constexpr char kXAxisWidth[] = "XAxisWidth";
inline constexpr char kZAxisHeight[] = "ZAxisHeight";

// Event-channel members.
inline constexpr char kEventFlags[] = "event_flags";
inline constexpr char kRequestId[] = "request_id";
// This and the next two correspond by name to the eventId, timestamp and frameId fields of
// Monitor::EventData.
inline constexpr char kEventId[] = "event_id";
inline constexpr char kTimestamp[] = "timestamp";
inline constexpr char kFrameId[] = "frame_id";
inline constexpr char kEventAck[] = "event_ack";
inline constexpr char kIp[] = "ip";

// Type names the library itself writes into the parameter entries it adds.
inline constexpr char kTypeNameRoi[] = "ROI";
// Contains "ROI", the whole of the previous type name, so tell the two apart by equality and not
// by a substring search.
inline constexpr char kTypeNameProfilerRoi[] = "ProfilerROI";
inline constexpr char kTypeNameFloatArray[] = "FloatArray";
inline constexpr char kTypeNameRange[] = "Range";

// Platform words looked for in a camera's serverPlatform text.
inline constexpr char kPlatformArm[] = "arm";
inline constexpr char kPlatformRk3399[] = "RK3399";
inline constexpr char kPlatformRk3588[] = "RK3588";
inline constexpr char kPlatformXavier[] = "Xavier";

// Member files of a virtual-device archive.
inline constexpr char kArchiveCameraConfig[] = "camera_config.json";
inline constexpr char kArchiveCameraInfo[] = "camera_info.json";
// The only member with key=value lines; its keys are the kIni constants below.
inline constexpr char kArchiveCameraIni[] = "camera.ini";
inline constexpr char kArchiveParametersInfo[] = "parameters_info.json";
inline constexpr char kArchiveIntrinsics[] = "dual_channel_profiler_intrinsic_parameters.json";
inline constexpr char kArchiveDepthMap[] = "depth_map.tiff";
inline constexpr char kArchiveIntensityImage[] = "intensity_image.png";
// PNG compresses without loss, so numbers stored as pixels come back exactly; a lossy image format
// would alter them.
inline constexpr char kArchiveEncoderValues[] = "encoder_values.png";
inline constexpr char kArchiveIndexValues[] = "index_values.png";

// Keys of the archive's key=value file.
inline constexpr char kIniCameraId[] = "CameraID";
inline constexpr char kIniCameraModel[] = "CameraModel";
inline constexpr char kIniCameraVersion[] = "CameraVersion";
inline constexpr char kIniCameraFirmwareVersion[] = "CameraFirmwareVersion";

// The password of virtual-device archives, the same for writing and reading. Set at build
// time; never print or log it.
const char* archivePassword();

}  // namespace vocab
}  // namespace orbisk
}  // namespace vantrel
