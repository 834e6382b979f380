#include <gtest/gtest.h>
#include <json/json.h>

#include <cstring>

#include "link/ProtocolVocabulary.h"

namespace vantrel::orbisk {
namespace {

// Requests go out with the JSON library's default writer: members sorted by name, whatever
// order the code set them in.
TEST(ProtocolVocabulary, RequestsSerialiseInAscendingMemberOrder) {
  Json::Value request;
  request[vocab::kProtocolVersion] = 0;
  request[vocab::kPort] = 48001;
  request[vocab::kEnable] = true;
  request[vocab::kCmd] = vocab::kCmdToggleMessageChannel;
  Json::StreamWriterBuilder builder;
  EXPECT_EQ(Json::writeString(builder, request),
            "{\n\t\"cmd\" : \"ToggleMessageChannel\",\n\t\"enable\" : true,\n\t\"port\" : "
            "48001,\n\t\"protocol_version\" : 0\n}");
}

TEST(ProtocolVocabulary, ArchivePasswordIsSixteenPrintableCharacters) {
  const char* password = vocab::archivePassword();
  ASSERT_EQ(std::strlen(password), 16u);
  for (const char* c = password; *c; ++c) EXPECT_TRUE(*c >= 0x21 && *c <= 0x7e);
}

}  // namespace
}  // namespace vantrel::orbisk
