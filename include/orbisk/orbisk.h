#pragma once

// The whole current interface of the Orbisk client library.

#include "orbisk/ApiVersion.h"
#include "orbisk/Common.h"
#include "orbisk/DeviceInfo.h"
