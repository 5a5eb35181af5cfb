#pragma once
// The text by which a formula script reads the value of a report field: a call of the
// calculator's value function with the field's id as a quoted Lua string, the image and, for an
// indexed field, the index number. A field whose values belong to the whole frame is read without
// an image (the first value of its id).

#include "win/String.h"

namespace quarnet
{
class CReportFieldIndex;
class CReportFieldTraits;

class LuaNameBuilder
{
public:
    // field may be null (then the value is read of the given image). The id is quoted so that no
    // character of it can end the string early or change what the script does.
    static CString LuaReference(const CReportFieldTraits* field, int irIndex, const CString& fieldId,
                                const CReportFieldIndex& objectIndex);
    // The text as a Lua string literal, quotes included.
    static CString QuoteLuaString(const CString& text);
};
} // namespace quarnet
