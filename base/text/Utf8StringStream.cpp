// Reading a CUtf8String from a standard stream. In a file of its own, so that
// only programs that read strings from streams link the standard library's
// streams and locales.
#include <istream>
#include <string>

#include "base/text/Utf8String.h"

namespace CBase {

std::istream& operator>>(std::istream& stream, CUtf8String& string) {
  std::string text;
  std::string word;
  bool first = true;
  while (stream.good()) {
    stream >> word;
    // Trailing white space ends in a failed read; it adds no word and so no
    // separator either.
    if (stream.fail()) break;
    if (!first) text += ' ';
    text += word;
    first = false;
  }
  string.Assign(text.c_str());
  return stream;
}

}  // namespace CBase
