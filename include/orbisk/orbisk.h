#pragma once

// The whole current interface of the Orbisk client library.

#include "orbisk/ApiVersion.h"
#include "orbisk/Common.h"
#include "orbisk/DeviceInfo.h"
#include "orbisk/Parameter.h"
#include "orbisk/ProfilerParameters.h"
#include "orbisk/CameraParameters.h"
