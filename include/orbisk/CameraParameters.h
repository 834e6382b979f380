#pragma once

// The settings of 3D cameras, by group, and the coordinate transformation shared by cameras and
// laser profilers. Each class names the device key of one parameter, its help text and its kind;
// pass `Group::Class::name` to a user set to reach the parameter.

#include "orbisk/ParameterDefinition.h"

namespace vantrel {
namespace orbisk {

namespace laser_setting {
ORBISK_PARAMETER(PowerLevel, "LaserPowerLevel", Int,
                 "Set the output power of the laser, in percent. A higher power suits dark or "
                 "absorbent surfaces.")
ORBISK_PARAMETER(FringeCodingMode, "LaserFringeCodingMode", Enum,
                 "Select the pattern coding of the laser:\n* \"Fast\": fewer patterns, faster "
                 "capture.\n* \"Accurate\": more patterns, higher accuracy.")
ORBISK_PARAMETER(FrameRange, "LaserFrameRange", Range, "Modify the Laser's scan range.")
ORBISK_PARAMETER(FramePartitionCount, "LaserFramePartitionCount", Int,
                 "The number of partitions into which the laser scan is split.")
ORBISK_PARAMETER(ProcessingMode, "LaserProcessingMode", Enum,
                 "Select how the laser images are processed into depth data.")
}  // namespace laser_setting

namespace pointcloud_processing_setting {
ORBISK_PARAMETER(SurfaceSmoothing, "PointCloudSurfaceSmoothing", Enum,
                 "Smooth the surface of the point cloud:\n* \"Off\", \"Weak\", \"Normal\", "
                 "\"Strong\": from no smoothing to the strongest.")
ORBISK_PARAMETER(NoiseRemoval, "PointCloudNoiseRemoval", Enum,
                 "Remove noise from the point cloud:\n* \"Off\", \"Weak\", \"Normal\", "
                 "\"Strong\": from no removal to the strongest.")
ORBISK_PARAMETER(OutlierRemoval, "PointCloudOutlierRemoval", Enum,
                 "Remove outliers, points far from their neighbours, from the point cloud.")
ORBISK_PARAMETER(GapFilling, "PointCloudGapFilling", Enum, "Fill small gaps in the point cloud.")
ORBISK_PARAMETER(EnableDistortionCorrection, "EnableDistortionCorrection", Bool,
                 "Correct the distortion of the point cloud caused by the fringe pattern.")
ORBISK_PARAMETER(DistortionCorrection, "DistortionCorrection", Int,
                 "The strength of the distortion correction, when \"EnableDistortionCorrection\" "
                 "is on.")
ORBISK_PARAMETER(EdgePreservation, "PointCloudEdgePreservation", Enum,
                 "How the edges of objects are kept while the point cloud is processed.")
ORBISK_PARAMETER(FringeContrastThreshold, "FringeContrastThreshold", Int,
                 "Points whose fringe contrast is below this threshold are removed.")
ORBISK_PARAMETER(FringeMinThreshold, "FringeMinThreshold", Int,
                 "Points whose fringe intensity is below this threshold are removed.")
}  // namespace pointcloud_processing_setting

namespace projector_setting {
ORBISK_PARAMETER(PowerLevel, "ProjectorPowerLevel", Enum,
                 "Set the brightness level of the projector.")
ORBISK_PARAMETER(FringeCodingMode, "ProjectorFringeCodingMode", Enum,
                 "Select the pattern coding of the projector:\n* \"Fast\": fewer patterns, "
                 "faster capture.\n* \"Accurate\": more patterns, higher accuracy.")
ORBISK_PARAMETER(AntiFlickerMode, "AntiFlickerMode", Enum,
                 "Reduce the flicker that artificial lighting at 50 Hz or 60 Hz causes in the "
                 "images.")
}  // namespace projector_setting

namespace scanning2d_setting {
ORBISK_PARAMETER(ExposureMode, "Scan2DExposureMode", Enum,
                 "Select the exposure mode of the 2D image:\n* \"Timed\": one exposure of "
                 "\"ExposureTime\".\n* \"Auto\": the exposure is adjusted automatically.\n* "
                 "\"HDR\": several exposures of \"HDRExposureSequence\" are merged.\n* "
                 "\"Flash\": the projector lights the scene.")
ORBISK_PARAMETER(ExposureTime, "Scan2DExposureTime", Float,
                 "The exposure time of the 2D image, in milliseconds.")
ORBISK_PARAMETER(ToneMappingEnable, "Scan2DToneMappingEnable", Bool,
                 "Apply tone mapping to the 2D image captured in HDR mode.")
ORBISK_PARAMETER(AutoExposureROI, "Scan2DROI", Roi,
                 "The region of the 2D image that the automatic exposure evaluates.")
ORBISK_PARAMETER(HDRExposureSequence, "Scan2DHDRExposureSequence", FloatArray,
                 "The exposure times of the 2D image in HDR mode, in milliseconds.")
ORBISK_PARAMETER(SharpenFactor, "Scan2DSharpenFactor", Float,
                 "The strength of the sharpening applied to the 2D image.")
ORBISK_PARAMETER(ExpectedGrayValue, "Scan2DExpectedGrayValue", Int,
                 "The grayscale value that the automatic exposure aims at.")
ORBISK_PARAMETER(DepthSourceExposureMode, "Scan2DPatternRoleExposureMode", Enum,
                 "Select the exposure mode of the 2D image that serves as the depth source.")
ORBISK_PARAMETER(DepthSourceExposureTime, "Scan2DPatternRoleExposureTime", Float,
                 "The exposure time of the 2D image that serves as the depth source, in "
                 "milliseconds.")
ORBISK_PARAMETER(FlashAcquisitionMode, "Scan2DFlashAcquisitionMode", Enum,
                 "Select how the 2D image is acquired in flash mode.")
ORBISK_PARAMETER(FlashExposureTime, "Scan2DFlashExposureTime", Float,
                 "The exposure time of the 2D image in flash mode, in milliseconds.")
}  // namespace scanning2d_setting

namespace scanning3d_setting {
ORBISK_PARAMETER(ExposureSequence, "Scan3DExposureSequence", FloatArray,
                 "The exposure times of the 3D capture, in milliseconds: one to three values; "
                 "several exposures are merged into one depth map.")
ORBISK_PARAMETER(Gain, "Scan3DGain", Float,
                 "The gain of the 3D capture: a higher gain brightens the pattern images and "
                 "adds noise.")
ORBISK_PARAMETER(ROI, "Scan3DROI", Roi,
                 "The region of the depth map that is computed; points outside it are removed.")
ORBISK_PARAMETER(DepthRange, "DepthRange", Range,
                 "The range of depth values that are kept, in millimetres; points outside it are "
                 "removed.")
}  // namespace scanning3d_setting

namespace zul_setting {
ORBISK_PARAMETER(CaptureMode, "ZulCaptureMode", Enum, "Select the capture mode of the camera.")
}  // namespace zul_setting

namespace transformation_setting {
// A float array of six values, in this order: the rotations about X, Y and Z in degrees, then
// the translations along X, Y and Z (in the unit of the point clouds it is applied to). It is
// readable (UserSet::getFloatArrayValue, getTransformationParams). A write through a user set
// is refused, because the device reports no array size for it: every setFloatArrayValue
// returns -4 "The valid array size of the parameter is from 1 to 0. Please check the size of
// the input array.".
ORBISK_PARAMETER(CoordinateTransformation, "CoordinateTransformation", FloatArray,
                 "The CoordinateTransformation, which represents the transformation matrix from "
                 "the camera coordinate system to a custom coordinate system. It can change the "
                 "xyz values of the point cloud.")
}  // namespace transformation_setting

}  // namespace orbisk
}  // namespace vantrel
