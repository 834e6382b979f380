#pragma once

// HandEyeCalibration: drives the hand-eye calibration that a connected camera computes itself.
// The application chooses how the camera is mounted and which calibration board it shows, adds
// one robot pose at a time (the camera detects the board and sends back its image with the
// detection drawn on it) and finally asks for the camera's extrinsic parameters. The camera
// keeps the calibration state; this class holds none.
//
// Thread safety: members run on the caller's thread. Each member changes the receive time-out of
// the camera's connection while it runs and restores 1000 ms when it returns, so other requests
// on the same camera meanwhile wait with that time-out; do not run two members on one camera at
// once.

#include "orbisk/Array2D.h"
#include "orbisk/Common.h"
#include "orbisk/Export.h"
#include "orbisk/PointTypes.h"

namespace vantrel {
namespace orbisk {

class Camera;

class ORBISK_API HandEyeCalibration {
 public:
  // A robot pose, or the resulting extrinsics: translation x, y, z, then the quaternion
  // q0, q1, q2, q3, in the device's units.
  struct ORBISK_API Transformation {
    double x = 0;
    double y = 0;
    double z = 0;
    double q0 = 0;
    double q1 = 0;
    double q2 = 0;
    double q3 = 0;
  };

  // How the camera is mounted; sent to the device as its integer value. The device decides which
  // values it accepts, so any int may be passed.
  enum CameraMountingMode : int {
    EYE_IN_HAND = 0,
    EYE_TO_HAND = 1,
  };

  // The calibration board; sent to the device as its integer value. The device's board catalogue
  // gives each number its meaning, so any int may be passed.
  enum CalibrationBoardModel : int {
    BOARD_MODEL_0 = 0,
    BOARD_MODEL_1 = 1,
    BOARD_MODEL_2 = 2,
    BOARD_MODEL_3 = 3,
    BOARD_MODEL_4 = 4,
    BOARD_MODEL_5 = 5,
    BOARD_MODEL_6 = 6,
    BOARD_MODEL_7 = 7,
    BOARD_MODEL_8 = 8,
    BOARD_MODEL_9 = 9,
  };

  // Sets the mounting mode and the board on the device (both are sent, whatever the first one
  // gave). Either failing gives -5 with both steps' messages.
  static ErrorStatus initializeCalibration(Camera& camera, CameraMountingMode mountingMode,
                                           CalibrationBoardModel boardModel);
  // Sends the robot pose; the camera detects the board and returns its image with the detection
  // drawn on it. The pose's quaternion must have a length within 0.1 of 1 (-5 otherwise, and
  // nothing is sent). patternImage changes only on success. timeoutMs bounds the wait.
  static ErrorStatus addPoseAndDetect(Camera& camera, const Transformation& pose,
                                      Array2D<ColorBGR>& patternImage, unsigned int timeoutMs);
  // The camera's current image of the board with the detection drawn on it, without adding a
  // pose.
  static ErrorStatus testRecognition(Camera& camera, Array2D<ColorBGR>& patternImage,
                                     unsigned int timeoutMs);
  // Asks the camera to compute the extrinsics from the poses added so far (this may take up to
  // 100 s). result changes only on success.
  static ErrorStatus calculateExtrinsics(Camera& camera, Transformation& result);
};

}  // namespace orbisk
}  // namespace vantrel
