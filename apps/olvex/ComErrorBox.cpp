/*
 * Joins the two texts a COM error carries into one message and shows it.
 */
#include "olvex/ComErrorBox.h"

#include "afx/MessageBox.h"
#include "com/BstrT.h"
#include "com/ComError.h"

namespace quarnet
{
CString FormatComErrorText(const _com_error& error)
{
    CString text = error.ErrorMessage();
    text.TrimRight("\r\n");
    // Held in a named variable so that the pointer taken below stays valid; it is null without a
    // description.
    const _bstr_t description = error.Description();
    const char* details = static_cast<const char*>(description);
    if (details && *details)
    {
        text += "\n\n";
        text += details;
    }
    return text;
}

int ShowComErrorBox(const _com_error& error, UINT type)
{
    return AfxMessageBox(FormatComErrorText(error), type);
}
} // namespace quarnet
