#pragma once
// Symbols that the user interface puts between texts, in the system code page (UTF-8 here).

namespace quarnet
{
// The multiplication dot of a compound unit ("K·s").
inline const char* MultDot()
{
    return "\xC2\xB7";
}
} // namespace quarnet
