#pragma once
// The parameters of a temperature-offset filter, as its dialog returns them: a constant offset and
// a script, and which of the two decides the offset. Both are kept whichever is chosen.

#include "kalo/core/TValue.h"
#include "win/String.h"

namespace quarnet
{
struct FilterTempOffsetParams
{
    // The script decides the offset (used as a bool).
    int use_script = 0;
    // The constant offset; offsets entered in the dialog are differences (flag set).
    t_value offset;
    CString script;

    // Nothing to apply: no script chosen and a zero offset, or a script chosen but empty. A NaN
    // offset counts as not zero.
    bool IsEmpty() const { return use_script ? script.IsEmpty() : offset.GetValue() == 0.0; }
};
} // namespace quarnet
