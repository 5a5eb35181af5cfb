/*
 * Looks up the words of value kinds in one table, in both directions, and converts strings to and
 * from their escaped form. AppendEscaped adds to the caller's text, while Unescape returns a new
 * one. Unescape undoes what AppendEscaped writes, so a sequence added to one needs its counterpart
 * in the other.
 */
#include "basalt/StreamTextBase.h"

namespace quarnet
{

namespace
{
// Indexed by kind, so the order must follow the kind values, with IStream::e_Binary as the last
// entry.
const char* const kKindWords[] = {"nothing", "bool", "int", "double", "string", "binary"};
}

const char* CStreamTextBase::KindWord(int kind)
{
    return kind >= 0 && kind <= IStream::e_Binary ? kKindWords[kind] : nullptr;
}

int CStreamTextBase::KindOfWord(std::string_view word)
{
    for (int kind = 0; kind <= IStream::e_Binary; ++kind)
        if (word == std::string_view(kKindWords[kind]))
            return kind;
    return -1;
}

void CStreamTextBase::AppendEscaped(std::string& out, std::string_view text)
{
    for (const char c : text)
    {
        switch (c)
        {
        case '\\':
            out += "\\\\";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\t':
            out += "\\t";
            break;
        case '{':
            out += "\\obr";
            break;
        case '}':
            out += "\\cbr";
            break;
        default:
            out += c;
            break;
        }
    }
}

std::string CStreamTextBase::Unescape(std::string_view text)
{
    // Left to right, a doubled backslash is taken first, so a backslash standing for itself never
    // starts another sequence. Unknown sequences stay as they are.
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i)
    {
        const char c = text[i];
        // A lone backslash at the very end has nothing to pair with and is kept.
        if (c != '\\' || i + 1 >= text.size())
        {
            out += c;
            continue;
        }
        // Each branch skips what follows the backslash and the loop's ++i skips one more: for
        // \obr, i grows by 3 and then 1, past all four characters.
        const std::string_view rest = text.substr(i + 1);
        if (rest[0] == '\\')
            out += '\\', i += 1;
        else if (rest[0] == 'r')
            out += '\r', i += 1;
        else if (rest[0] == 'n')
            out += '\n', i += 1;
        else if (rest[0] == 't')
            out += '\t', i += 1;
        else if (rest.substr(0, 3) == std::string_view("obr"))
            out += '{', i += 3;
        else if (rest.substr(0, 3) == std::string_view("cbr"))
            out += '}', i += 3;
        else
            out += c;
    }
    return out;
}

} // namespace quarnet
