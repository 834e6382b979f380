#pragma once

// The member-files form of a virtual_device_archive input: the member files of an archive in the
// order of kArchiveMemberNames, each followed by kArchiveMemberSeparator. The pieces between
// separators are the members; what follows a ninth separator is ignored, and the members that
// the text does not reach are absent from the archive.
//
// Thread safety: pure functions.

#include <algorithm>
#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "link/ProtocolVocabulary.h"

namespace orbisk_fuzz {

namespace vocab = vantrel::orbisk::vocab;

inline constexpr std::array<const char*, 9> kArchiveMemberNames = {
    vocab::kArchiveCameraInfo,     vocab::kArchiveParametersInfo, vocab::kArchiveCameraConfig,
    vocab::kArchiveIntrinsics,     vocab::kArchiveCameraIni,      vocab::kArchiveDepthMap,
    vocab::kArchiveIntensityImage, vocab::kArchiveEncoderValues,  vocab::kArchiveIndexValues,
};

inline constexpr std::string_view kArchiveMemberSeparator = "\n@@orbisk-member@@\n";

// The member contents of text, in the order of the names (at most one per name).
inline std::vector<std::string_view> splitArchiveMembers(std::string_view text) {
  std::vector<std::string_view> members;
  size_t start = 0;
  while (members.size() < kArchiveMemberNames.size()) {
    const size_t end = text.find(kArchiveMemberSeparator, start);
    if (end == std::string_view::npos) {
      members.push_back(text.substr(std::min(start, text.size())));
      break;
    }
    members.push_back(text.substr(start, end - start));
    start = end + kArchiveMemberSeparator.size();
  }
  return members;
}

// The inverse: the member contents joined into one text.
inline std::string joinArchiveMembers(const std::vector<std::string>& members) {
  std::string text;
  for (const std::string& member : members) {
    text += member;
    text += kArchiveMemberSeparator;
  }
  return text;
}

}  // namespace orbisk_fuzz
