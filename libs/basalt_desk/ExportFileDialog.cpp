/*
 * Runs a save dialog and completes the path it returns: when the name has no extension, the one
 * belonging to the filter entry chosen in the dialog is looked up in the filter string and
 * appended. On cancel, path and filterIndex keep their values.
 */
#include "basalt_desk/ExportFileDialog.h"

#include "afx/CommonDialogs.h"
#include "afx/Messages.h"

#include <vector>

namespace quarnet
{
namespace
{
// The first pattern's extension of filter entry index (1-based): "png" of "*.png;*.PNG".
CString ExtensionOfEntry(const CString& filter, int index)
{
    std::vector<CString> parts;
    int start = 0;
    for (int i = 0; i < filter.GetLength(); ++i)
        if (filter[i] == '|')
        {
            parts.push_back(filter.Mid(start, i - start));
            start = i + 1;
        }
    // Names and patterns alternate, so entry 2 of "PNG|*.png|All|*.*||" has its pattern in part 3.
    // Index 0 would wrap around here; the next line rejects it.
    const size_t pattern = size_t(index) * 2 - 1;
    if (index < 1 || pattern >= parts.size())
        return CString();
    CString first = parts[pattern];
    const int semicolon = first.Find(';');
    if (semicolon >= 0)
        first = first.Left(semicolon);
    const int dot = first.ReverseFind('.');
    // A wildcard extension such as "*.*" gives nothing to append, so the path stays as typed.
    if (dot < 0 || first.Find('*', dot) >= 0)
        return CString();
    return first.Mid(dot + 1);
}
} // namespace

bool ExportFileDialog(CWnd* parent, const CString& filter, int& filterIndex, const CString& suggestedName,
                      CString& path)
{
    CFileDialog dialog(FALSE, nullptr, suggestedName, OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, filter, parent);
    dialog.m_ofn.nFilterIndex = static_cast<DWORD>(filterIndex > 0 ? filterIndex : 1);
    if (dialog.DoModal() != IDOK)
        return false;
    filterIndex = static_cast<int>(dialog.m_ofn.nFilterIndex);
    path = dialog.GetPathName();
    if (path.IsEmpty())
        return false;
    if (dialog.GetFileExt().IsEmpty())
    {
        const CString ext = ExtensionOfEntry(filter, filterIndex);
        if (!ext.IsEmpty())
            path += "." + ext;
    }
    return true;
}
} // namespace quarnet
