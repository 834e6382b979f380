#pragma once

// The building blocks of the older interface's per-setting getters and setters: typed reads
// and writes of one device property, the range message the setters share, and the model gates.
//
// Thread safety: as OrbiskDeviceImpl.

#include <string>

#include "legacy/OrbiskDeviceImpl.h"
#include "orbisk/legacy/ErrorStatus.h"

namespace vantrel {
namespace api {

// "The valid <name> parameter range is from <min> to <max>.Please check the input value.", the
// bounds as decimal integers, or printed as "%f" in the real form.
std::string formatRangeError(const std::string& name, int minimum, int maximum);
std::string formatRangeError(const std::string& name, double minimum, double maximum);
// -4 with the range message.
ErrorStatus rangeRefusal(const std::string& name, int minimum, int maximum);
ErrorStatus rangeRefusal(const std::string& name, double minimum, double maximum);

// Reads of property `key`: value = the property converted, or 0 (0.0, false) when the read
// fails; the read's status. A value the JSON library cannot convert fails the read (-2, empty
// message, the reason printed).
ErrorStatus readIntProperty(OrbiskDeviceImpl& device, const std::string& key, int& value);
ErrorStatus readDoubleProperty(OrbiskDeviceImpl& device, const std::string& key, double& value);
ErrorStatus readBoolProperty(OrbiskDeviceImpl& device, const std::string& key, bool& value);
ErrorStatus readStringProperty(OrbiskDeviceImpl& device, const std::string& key,
                               std::string& value);

template <typename Enum>
ErrorStatus readEnumProperty(OrbiskDeviceImpl& device, const std::string& key, Enum& value) {
  int read = 0;
  const ErrorStatus status = readIntProperty(device, key, read);
  value = static_cast<Enum>(read);
  return status;
}

// Writes with a host check first: outside [minimum, maximum] (inclusive; a NaN is outside) -4
// with the range message named `key`, nothing sent.
ErrorStatus writeIntInRange(OrbiskDeviceImpl& device, const std::string& key, int value,
                            int minimum, int maximum);
ErrorStatus writeDoubleInRange(OrbiskDeviceImpl& device, const std::string& key, double value,
                               double minimum, double maximum);

// A model family and the text with which its getters (-5) and setters (-4) refuse other models.
struct ModelGate {
  bool (*accepts)(const std::string& modelName);
  const char* refusal;
};

extern const ModelGate kKrantelFamilyGate;
extern const ModelGate kNimraMardoGate;
extern const ModelGate kNimraMardoXsGate;
extern const ModelGate kNimraVeltMardoGate;
extern const ModelGate kZulGate;

// {0, ""} when the cached model passes the gate, else the refusal with the getter's code.
ErrorStatus checkGetterGate(const OrbiskDeviceImpl& device, const ModelGate& gate);
// The same with the setter's code.
ErrorStatus checkSetterGate(const OrbiskDeviceImpl& device, const ModelGate& gate);

}  // namespace api
}  // namespace vantrel
