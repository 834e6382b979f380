// Virtual-device archives, opened as an application opens one: a VirtualProfiler over the
// archive's file, whose recorded description, user set and batch are then read as an
// application reads them. The load takes a path, so each input is written to a file in a private
// temporary folder first.
//
// The first byte of an input says what the rest is:
// - even: the archive file itself, so the ZIP layer and the extraction's checks are fuzzed;
// - odd: the archive's member files (VirtualArchiveMembers.h), packed into an archive without a
//   password before the load. A changed byte inside a member would otherwise fail the entry's
//   checksum, so only this way do the documents and images reach the load's own checks.

#include <fstream>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "FuzzSupport.h"
#include "VirtualArchiveMembers.h"
#include "orbisk/VirtualProfiler.h"
#include "profiler/TemporaryFolder.h"
#include "profiler/ZipArchive.h"

using namespace vantrel::orbisk;

namespace {

bool writeFile(const std::string& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

bool packMembers(std::string_view text, const std::string& path) {
  const TemporaryFolder members;
  if (!members.created()) return false;
  const std::vector<std::string_view> contents = orbisk_fuzz::splitArchiveMembers(text);
  for (size_t i = 0; i < contents.size(); ++i) {
    if (!writeFile(members.file(orbisk_fuzz::kArchiveMemberNames[i]), contents[i])) return false;
  }
  return packFolderArchive(path, members.path(), "");
}

// The value and limits of a number-like parameter, its limits of type Limit.
template <typename Typed, typename Value, typename Limit>
void readNumber(Parameter& parameter) {
  const auto& typed = static_cast<const Typed&>(parameter);
  Value value{};
  Limit limit{};
  std::string unit;
  typed.getValue(value);
  typed.getMin(limit);
  typed.getMax(limit);
  typed.getStep(limit);
  typed.getUnit(unit);
}

// Every getter of the parameter's class.
void readParameter(Parameter& parameter) {
  parameter.name();
  parameter.description();
  parameter.isReadable();
  parameter.isWritable();
  switch (parameter.type()) {
    case Parameter::Type::Int:
      readNumber<IntParameter, int, int>(parameter);
      break;
    case Parameter::Type::Float:
      readNumber<FloatParameter, double, double>(parameter);
      break;
    case Parameter::Type::Range:
      readNumber<RangeParameter, Range<int>, int>(parameter);
      break;
    case Parameter::Type::FloatArray: {
      readNumber<FloatArrayParameter, std::vector<double>, double>(parameter);
      int maxSize = 0;
      static_cast<const FloatArrayParameter&>(parameter).getMaxArraySize(maxSize);
      break;
    }
    case Parameter::Type::Bool: {
      bool value = false;
      static_cast<const BoolParameter&>(parameter).getValue(value);
      break;
    }
    case Parameter::Type::Enum: {
      const auto& typed = static_cast<const EnumParameter&>(parameter);
      int value = 0;
      std::string valueName;
      std::map<std::string, int> values;
      typed.getValue(value);
      typed.getValue(valueName);
      typed.getValues(values);
      break;
    }
    case Parameter::Type::Roi: {
      const auto& typed = static_cast<const RoiParameter&>(parameter);
      ROI roi;
      Size size;
      typed.getValue(roi);
      typed.getMaxRoiSize(size);
      break;
    }
    case Parameter::Type::RoiArray: {
      std::vector<ROI> rois;
      static_cast<const RoiArrayParameter&>(parameter).getValue(rois);
      break;
    }
    case Parameter::Type::ProfileRoi: {
      const auto& typed = static_cast<const ProfileRoiParameter&>(parameter);
      ProfileROI roi;
      SizeF size;
      typed.getValue(roi);
      typed.getMaxRoiSize(size);
      typed.getMinRoiSize(size);
      break;
    }
  }
}

void readWhatAnApplicationReads(VirtualProfiler& profiler) {
  ProfilerInfo info;
  profiler.getProfilerInfo(info);
  VirtualUserSet& userSet = profiler.currentUserSet();
  std::string name;
  userSet.getName(name);
  for (Parameter* parameter : userSet.getAvailableParameters()) readParameter(*parameter);
  ProfileROI roi;
  userSet.getProfileRoiValue("ROI", roi);
  int points = 0;
  userSet.getIntValue("DataPointsPerProfile", points);

  // The recorded batch, retrieved into a batch as wide as the recorded settings say (as an
  // application sizes it; a recorded batch of another width is refused).
  profiler.startAcquisition();
  ProfileBatch batch(points > 0 && points <= 4096 ? static_cast<size_t>(points) : 1);
  if (profiler.retrieveBatchData(batch).code != ErrorStatus::STATUS_SUCCESS) return;
  orbisk_fuzz::readEveryPoint(batch);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  // One folder for the whole run, removed when the process ends.
  static const TemporaryFolder folder;
  if (!folder.created()) return 0;
  const std::string path = folder.file("input.kraw");
  const std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
  const bool written = (data[0] & 1) != 0 ? packMembers(rest, path) : writeFile(path, rest);
  if (!written) return 0;
  try {
    VirtualProfiler profiler(path);
    readWhatAnApplicationReads(profiler);
  } catch (const ErrorStatus&) {
    // The load's documented refusal; any other exception escapes and is a finding.
  }
  return 0;
}
