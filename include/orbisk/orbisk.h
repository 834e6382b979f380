#pragma once

// The whole current interface of the Orbisk client library.

#include "orbisk/ApiVersion.h"
#include "orbisk/Array2D.h"
#include "orbisk/Camera.h"
#include "orbisk/CameraEvent.h"
#include "orbisk/CameraIntrinsics.h"
#include "orbisk/CameraParameters.h"
#include "orbisk/Common.h"
#include "orbisk/DeviceInfo.h"
#include "orbisk/Frame.h"
#include "orbisk/HandEyeCalibration.h"
#include "orbisk/InternalInterfaces.h"
#include "orbisk/Parameter.h"
#include "orbisk/PointCloud.h"
#include "orbisk/PointCloudTransformation.h"
#include "orbisk/PointTypes.h"
#include "orbisk/ProfileBatch.h"
#include "orbisk/ProfilerParameters.h"
#include "orbisk/UserSet.h"
#include "orbisk/UserSetManager.h"
#include "orbisk/VirtualUserSet.h"
