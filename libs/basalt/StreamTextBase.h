#pragma once
// The key/value text form of record streams, shared by its reader and writer:
//
//     name kind {value}          a record with a value
//     name { records... }        a composite record
//
// Kind words: nothing, bool (true/false), int, double (classic notation), string (escaped text),
// binary (hexadecimal byte values separated by white space). In strings a backslash is written
// doubled, carriage return, line feed and tab as \r, \n and \t, "{" as \obr and "}" as \cbr.
// Words are separated by white space; line breaks and indentation are free.

#include "basalt/Stream.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace quarnet
{

class CStreamTextPosition : public IStreamPosition
{
public:
    explicit CStreamTextPosition(size_t offset) : m_offset(offset) {}
    size_t m_offset;
};

class CStreamTextBase
{
public:
    virtual ~CStreamTextBase() = default;

    // The kind word of a value kind (0 to 5), or null.
    static const char* KindWord(int kind);
    // The value kind of a kind word, or -1.
    static int KindOfWord(std::string_view word);

    static void AppendEscaped(std::string& out, std::string_view text);
    static std::string Unescape(std::string_view text);
};

} // namespace quarnet
