/*
 * Assembles binary capture replies in memory. encodeImageBlock turns one image into a header and
 * its data, buildCaptureReply joins encoded blocks and a JSON document, and the byte-order helpers
 * append numbers to the growing string. A size set by the caller replaces the computed one while
 * the bytes stay as given, so a reply can contradict itself. The functions share no state.
 */
#include "emulator/CaptureReplyBuilder.h"

#include <json/writer.h>

#include <cstring>

#include "link/ProtocolVocabulary.h"

namespace orbisk_emulator {

namespace vocab = vantrel::orbisk::vocab;

void appendInt32BigEndian(std::string& out, int32_t value) {
  // Shifting an unsigned copy keeps negative values well defined: -2 becomes FF FF FF FE.
  const auto bits = static_cast<uint32_t>(value);
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<char>(bits >> shift));
}

void appendDoubleBigEndian(std::string& out, double value) {
  uint64_t bits = 0;
  // memcpy reads the bit pattern without breaking the aliasing rules; 1.0 gives 3F F0 and six zero
  // bytes.
  std::memcpy(&bits, &value, sizeof(bits));
  for (int shift = 56; shift >= 0; shift -= 8) out.push_back(static_cast<char>(bits >> shift));
}

void appendUint16LittleEndian(std::string& out, uint16_t value) {
  out.push_back(static_cast<char>(value & 0xFF));
  out.push_back(static_cast<char>(value >> 8));
}

void appendUint32LittleEndian(std::string& out, uint32_t value) {
  for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<char>(value >> shift));
}

std::string encodeImageBlock(const ImageBlockContent& block) {
  std::string out;
  // 24 is the header: an 8-byte scale and four 4-byte integers.
  out.reserve(24 + block.data.size());
  appendDoubleBigEndian(out, block.scale);
  appendInt32BigEndian(out, block.rows);
  appendInt32BigEndian(out, block.cols);
  appendInt32BigEndian(out, block.type);
  appendInt32BigEndian(out,
                       block.dataSize ? *block.dataSize : static_cast<int32_t>(block.data.size()));
  out += block.data;
  return out;
}

std::string buildCaptureReply(const CaptureReplyParts& parts) {
  Json::StreamWriterBuilder writer;
  const std::string json = Json::writeString(writer, parts.json);
  size_t sectionBytes = 0;
  for (const std::string& block : parts.blocks) sectionBytes += block.size();

  std::string out;
  // 32 covers the fixed parts: 20 leading bytes, two 4-byte sizes and the 4 bytes before the JSON.
  out.reserve(32 + sectionBytes + json.size());
  out.append(20, '\x11');
  appendInt32BigEndian(out,
                       parts.sectionSize ? *parts.sectionSize : static_cast<int32_t>(sectionBytes));
  for (const std::string& block : parts.blocks) out += block;
  appendInt32BigEndian(out,
                       parts.jsonLength ? *parts.jsonLength : static_cast<int32_t>(json.size()));
  out.append(4, '\x22');
  out += json;
  return out;
}

Json::Value captureReplyJson(double deviceSeconds, std::optional<uint64_t> frameId) {
  Json::Value json(Json::objectValue);
  json[vocab::kErrCode] = 0;
  json[vocab::kErrMsg] = "";
  json[vocab::kTimeStamp] = deviceSeconds;
  // Without a frame id the member is absent, not 0.
  if (frameId) json[vocab::kBeginFrameId] = Json::UInt64(*frameId);
  return json;
}

Json::Value healthyReplyJson() {
  Json::Value json(Json::objectValue);
  json[vocab::kErrCode] = 0;
  json[vocab::kErrMsg] = "";
  return json;
}

std::string errorCaptureReply(const std::string& message) {
  // The blocks stay empty, so the section size is 0 and the JSON length follows it directly.
  CaptureReplyParts parts;
  parts.json[vocab::kErrCode] = 1;
  parts.json[vocab::kErrMsg] = message;
  return buildCaptureReply(parts);
}

}  // namespace orbisk_emulator
