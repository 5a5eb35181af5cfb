/*
 * Turns a settings map into one text and back. The writer escapes the three special characters;
 * the reader walks the text once, collecting a key up to the first unescaped '=' and a value up to
 * the next unescaped ';'. Entries gather in a local map that replaces the caller's only after the
 * whole text was read.
 */
#include "feedcore/SourceSettingsText.h"

namespace quarnet
{
namespace
{
void AppendEscaped(CString& out, const CString& text)
{
    for (int i = 0; i < text.GetLength(); ++i)
    {
        const char c = text[i];
        if (c == '\\' || c == '=' || c == ';')
            out += '\\';
        out += c;
    }
}
} // namespace

CString WriteToString(const ThermoSourceSettings& settings)
{
    CString text;
    bool first = true;
    // A key a with the value 1;2 and a key b with an empty value give a=1\;2;b= as the text.
    for (const auto& [key, value] : settings)
    {
        if (!first)
            text += ';';
        first = false;
        AppendEscaped(text, key);
        text += '=';
        AppendEscaped(text, value);
    }
    return text;
}

bool ReadFromString(const CString& text, ThermoSourceSettings& settings, const CString& origin, CString* error)
{
    ThermoSourceSettings read;
    CString key, value;
    bool inValue = false;
    auto fail = [&](const char* what)
    {
        if (error)
        {
            error->Format("The camera settings%s%s cannot be read: %s.", origin.IsEmpty() ? "" : " of ",
                          origin.GetString(), what);
        }
        return false;
    };
    auto finish = [&]() -> bool
    {
        // An empty entry has no '=' either, so a text with a trailing ';' is refused.
        if (!inValue)
            return false;
        if (!read.emplace(key, value).second)
            return false;
        key.Empty();
        value.Empty();
        inValue = false;
        return true;
    };
    const int length = text.GetLength();
    // An empty map is written as an empty text, which the closing finish() would refuse.
    if (length == 0)
    {
        settings.clear();
        return true;
    }
    for (int i = 0; i < length; ++i)
    {
        char c = text[i];
        // The character after a '\' is taken literally, whatever it is, so it never ends a key or
        // an entry.
        if (c == '\\')
        {
            if (++i >= length)
                return fail("it ends inside an escape");
            c = text[i];
            (inValue ? value : key) += c;
        }
        else if (c == '=' && !inValue)
            inValue = true;
        else if (c == ';')
        {
            if (!finish())
                return fail("an entry has no value or repeats a key");
        }
        else if (c == '=')
            return fail("an entry holds two '='");
        else
            (inValue ? value : key) += c;
    }
    if (!finish())
        return fail("an entry has no value or repeats a key");
    settings = std::move(read);
    return true;
}
} // namespace quarnet
