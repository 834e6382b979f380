#pragma once

// The whole older per-setting interface of the Orbisk client library (namespace vantrel::api).

#include "orbisk/legacy/CameraSettings.h"
#include "orbisk/legacy/DeviceInfo.h"
#include "orbisk/legacy/ErrorStatus.h"
#include "orbisk/legacy/Frame.h"
#include "orbisk/legacy/LineBatch.h"
#include "orbisk/legacy/ProfilerSettings.h"
#include "orbisk/legacy/OrbiskDevice.h"
#include "orbisk/legacy/ZervDevice.h"
