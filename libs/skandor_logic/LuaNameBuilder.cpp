/*
 * Builds the text of a Lua call such as value("id", 2, 3), with the id passed through
 * QuoteLuaString.
 */
#include "skandor_logic/LuaNameBuilder.h"

#include "skandor_logic/ReportFieldNameBuilder.h"
#include "skandor_logic/ReportFieldScheme.h"

#include <cstdio>
#include <string>

namespace quarnet
{
CString LuaNameBuilder::QuoteLuaString(const CString& text)
{
    std::string out = "\"";
    for (int i = 0; i < text.GetLength(); ++i)
    {
        // Unsigned, because a byte from 0x80 up could be negative as a plain char and be escaped
        // as a control character.
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c == '"' || c == '\\')
        {
            out += '\\';
            out += static_cast<char>(c);
        }
        else if (c < 0x20 || c == 0x7F)
        {
            // Three decimal digits always, so a digit that follows cannot join the escape.
            char escape[8];
            // A line feed followed by the digit 5 becomes \0105, which Lua reads as \010 and then
            // 5.
            std::snprintf(escape, sizeof escape, "\\%03u", unsigned(c));
            out += escape;
        }
        else
            out += static_cast<char>(c);
    }
    out += '"';
    return CString(out.c_str(), int(out.size()));
}

CString LuaNameBuilder::LuaReference(const CReportFieldTraits* field, int irIndex, const CString& fieldId,
                                     const CReportFieldIndex& objectIndex)
{
    CString text = "value(" + QuoteLuaString(fieldId);
    // Here both irIndex and objectIndex are ignored.
    if (field && !field->NeedsIrIndex())
        return text + ")";
    CString image;
    image.Format("%d", irIndex);
    text += ", " + image;
    // An index of the image type adds no third argument: image 2 gives value("id", 2).
    if (objectIndex.GetType() != e_ReportFieldIndexImage)
    {
        CString index;
        index.Format("%d", objectIndex.GetValue());
        text += ", " + index;
    }
    return text + ")";
}
} // namespace quarnet
