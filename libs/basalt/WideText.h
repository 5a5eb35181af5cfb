#pragma once
// Text helpers between UTF-8, UTF-16 and upper case for standard strings.

#include <string>

namespace quarnet
{

// Both convert strictly: an invalid sequence (or an unpaired surrogate) fails and leaves the
// output alone. An empty input gives an empty output and success.
bool Utf8ToWide(const std::string& utf8, std::u16string& wide);
bool WideToUtf8(const std::u16string& wide, std::string& utf8);
// The UTF-8 text; as many "?" as the wide text has characters when it cannot be converted.
std::string WideToUtf8String(const std::u16string& wide);
// Upper case by the Unicode case mapping of each character; the input unchanged when it is
// empty or not valid UTF-8.
std::string Utf8ToUpper(const std::string& utf8);

} // namespace quarnet
