#include "parameters/ExposureListText.h"

#include <cctype>
#include <charconv>
#include <limits>
#include <locale>
#include <sstream>

namespace vantrel {
namespace orbisk {

std::string formatMsList(const std::vector<double>& values) {
  std::ostringstream text;
  text.imbue(std::locale::classic());
  text.precision(4);
  for (size_t i = 0; i < values.size(); ++i) {
    if (i != 0) text << ',';
    text << values[i] << "ms";
  }
  return text.str();
}

namespace {

bool isDigit(char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; }

size_t skipDigits(const std::string& text, size_t pos) {
  while (pos < text.size() && isDigit(text[pos])) ++pos;
  return pos;
}

bool hasMsAt(const std::string& text, size_t pos) {
  return pos + 1 < text.size() && text[pos] == 'm' && text[pos + 1] == 's';
}

double parseNumber(const char* first, const char* last) {
  double value = 0.0;
  const std::from_chars_result result = std::from_chars(first, last, value);
  if (result.ec != std::errc::result_out_of_range) return value;
  // Out of range either way: a non-zero digit before the point makes it too large, otherwise it
  // is too small and its nearest double is zero.
  for (const char* c = first; c != last && *c != '.'; ++c) {
    if (*c != '0') return std::numeric_limits<double>::infinity();
  }
  return 0.0;
}

}  // namespace

std::vector<double> parseMsList(const std::string& text) {
  // A linear scan with the matches of the pattern "[0-9]\d*ms|[0-9]\d*\.\d*ms" searched left to
  // right: a regular-expression engine would recurse once per character of a long device text.
  std::vector<double> values;
  size_t pos = 0;
  while (pos < text.size()) {
    if (!isDigit(text[pos])) {
      ++pos;
      continue;
    }
    const size_t start = pos;
    const size_t digitsEnd = skipDigits(text, start);
    size_t numberEnd = digitsEnd;
    if (!hasMsAt(text, numberEnd) && numberEnd < text.size() && text[numberEnd] == '.') {
      numberEnd = skipDigits(text, numberEnd + 1);
    }
    if (hasMsAt(text, numberEnd)) {
      values.push_back(parseNumber(text.data() + start, text.data() + numberEnd));
      pos = numberEnd + 2;
    } else {
      // A match starting later inside this run of digits would see the same continuation and
      // fail the same way, so the whole run is skipped.
      pos = digitsEnd;
    }
  }
  return values;
}

}  // namespace orbisk
}  // namespace vantrel
