/*
 * Runs validateUserSetName over a table of names and compares the code, message and output string
 * of each row. Leading blanks are dropped first and only then is the rest measured in bytes
 * against the limit of 32, so trailing blanks count towards it. A refused name gives -7 and leaves
 * the output as it was.
 */
#include <gtest/gtest.h>

#include <string>

#include "parameters/UserSetName.h"

using vantrel::orbisk::ErrorStatus;
using vantrel::orbisk::validateUserSetName;

namespace {

TEST(UserSetName, LeadingBlanksGoTrailingStayAndLengthIsCountedAfterwards) {
  struct Case {
    const char* label;
    std::string input;
    int code;
    std::string message;
    std::string normalized;  // expected output; "<unchanged>" on failure
  };
  const std::string thirtyTwo(32, 'n');
  const std::string empty = "Input user set name is empty.";
  const std::string tooLong = "Input user set name is too long.";
  // In the last row 16 + 8 + 8 + 1 = 33 bytes, one past the limit.
  const Case cases[] = {
      {"plain", "Bright", 0, "", "Bright"},
      {"two leading spaces", "  Bright", 0, "", "Bright"},
      {"trailing spaces kept", "Bright  ", 0, "", "Bright  "},
      {"leading tab, newline, cr, vt, ff", "\t\n\r\v\f Bright", 0, "", "Bright"},
      {"inner spaces kept", " My set", 0, "", "My set"},
      {"byte 0xa0 is not a blank", "\xa0set", 0, "", "\xa0set"},
      {"empty", "", -7, empty, "<unchanged>"},
      {"blanks only", " \t  ", -7, empty, "<unchanged>"},
      {"32 bytes", thirtyTwo, 0, "", thirtyTwo},
      {"33 bytes", thirtyTwo + "n", -7, tooLong, "<unchanged>"},
      {"32 bytes after leading blanks", "   " + thirtyTwo, 0, "", thirtyTwo},
      {"32 bytes and a trailing blank", thirtyTwo + " ", -7, tooLong, "<unchanged>"},
      {"multi-byte text counted in bytes",
       std::string(16, 'a') + std::string(8, '\xc3') + std::string(8, '\xa9') + "x", -7, tooLong,
       "<unchanged>"},
  };
  for (const Case& c : cases) {
    // Set anew for each row, so a refusal that wrote to the output would show as a mismatch.
    std::string normalized = "<unchanged>";
    const ErrorStatus status = validateUserSetName(c.input, normalized);
    EXPECT_EQ(status.code, c.code) << c.label;
    EXPECT_EQ(status.message, c.message) << c.label;
    EXPECT_EQ(normalized, c.normalized) << c.label;
  }
}

}  // namespace
