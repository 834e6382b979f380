#include "parameters/VirtualUserSetImpl.h"

#include "link/ModelTable.h"
#include "link/ZmqClientImpl.h"
#include "orbisk/ProfilerParameters.h"
#include "parameters/ParameterRegistry.h"

namespace vantrel {
namespace orbisk {

void VirtualUserSetImpl::loadParameters(int modelCode, const std::shared_ptr<Json::Value>& info) {
  parameters.clear();
  if (!info) return;
  // One client for the whole set, never connected: the parameters read only the document.
  auto client = std::make_shared<ZmqClientImpl>();
  const bool profiler = isProfilerModel(modelCode);
  addListedParameters(
      parameters, memberNames(*info), client, info,
      [profiler](const std::string& key) { return profiler && dynamicLimitNames().count(key) > 0; },
      true);
}

ErrorStatus VirtualUserSetImpl::getProfileRoiValue(const std::string& parameterName,
                                                   ProfileROI& roi) const {
  // The region is composed from its three recorded parts; the "ROI" entry itself is not read.
  if (parameterName != roi::ROI::name) {
    return ErrorStatus(ErrorStatus::STATUS_PARAMETER_ERROR, parameterNotFoundMessage());
  }
  auto readFloat = [this](const char* key, double& value) {
    return withParameter<FloatParameter>(key, [&](FloatParameter& p) { return p.getValue(value); });
  };
  double width = 0;
  double center = 0;
  double height = 0;
  ErrorStatus status = readFloat(roi::XAxisWidth::name, width);
  if (status.code != ErrorStatus::STATUS_SUCCESS) return status;
  status = readFloat(roi::XAxisCenterPosition::name, center);
  if (status.code != ErrorStatus::STATUS_SUCCESS) return status;
  status = readFloat(roi::ZAxisHeight::name, height);
  if (status.code != ErrorStatus::STATUS_SUCCESS) return status;
  roi = ProfileROI(center, width, height);
  return status;
}

}  // namespace orbisk
}  // namespace vantrel
