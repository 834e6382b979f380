#pragma once

// How the catalogue headers declare a parameter: a class that is never instantiated and carries
// three constants, the device key (`name`), the end-user help text (`description`) and the kind
// (`type`).

#include "orbisk/Parameter.h"

#define ORBISK_PARAMETER(ClassName, deviceKey, kind, helpText)     \
  class ClassName {                                                \
   public:                                                         \
    ClassName() = delete;                                          \
    static constexpr const char* name = deviceKey;                 \
    static constexpr const char* description = helpText;           \
    static constexpr Parameter::Type type = Parameter::Type::kind; \
  };
