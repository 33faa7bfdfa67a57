#include "core/unicode_case.h"

#include <unicode/locid.h>
#include <unicode/unistr.h>

namespace orvik {

std::string lower_case_full(std::string_view utf8) {
  // Plain ASCII, the usual case for keys, lower-cases the same without ICU.
  bool ascii = true;
  for (unsigned char c : utf8) ascii = ascii && c < 0x80;
  std::string out;
  if (ascii) {
    out.assign(utf8);
    for (char& c : out)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
  }
  icu::UnicodeString text =
      icu::UnicodeString::fromUTF8(icu::StringPiece(utf8.data(), static_cast<int32_t>(utf8.size())));
  text.toLower(icu::Locale::getRoot());
  text.toUTF8String(out);
  return out;
}

}  // namespace orvik
