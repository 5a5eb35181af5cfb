/*
 * Keeps the state of a preview pane and its check boxes and passes the user's actions on to
 * virtual hooks. A selection runs from SelectPath through OnSelectionChanged to ReloadPreview,
 * which asks OnLoadPreview and requests a repaint; PaintPreview calls OnDrawPreview only when that
 * load succeeded. A box has to be set up with SetupSpecialCheck first: until then its setters do
 * nothing and its getters answer false or empty.
 */
#include "basalt_desk/FileDialogPreviewBase.h"

namespace quarnet
{
namespace
{
bool Valid(int index)
{
    return index >= 0 && index < CFileDialogPreviewBase::kSpecialCount;
}
} // namespace

CFileDialogPreviewBase::CFileDialogPreviewBase(BOOL bOpenFileDialog, LPCTSTR lpszDefExt, LPCTSTR lpszFileName,
                                               DWORD dwFlags, LPCTSTR lpszFilter, CWnd* pParentWnd)
    : CFileDialog(bOpenFileDialog, lpszDefExt, lpszFileName, dwFlags, lpszFilter, pParentWnd)
{
}

void CFileDialogPreviewBase::SetupSpecialCheck(int index, const CString& text)
{
    if (!Valid(index))
        return;
    // The whole entry is replaced, so setting up the same index again also hides, unchecks and
    // enables the box.
    m_special[index] = SpecialCheck{true, text, false, false, true};
}

bool CFileDialogPreviewBase::HasSpecialCheck(int index) const
{
    return Valid(index) && m_special[index].present;
}

CString CFileDialogPreviewBase::GetSpecialCheckText(int index) const
{
    return HasSpecialCheck(index) ? m_special[index].text : CString();
}

void CFileDialogPreviewBase::ShowSpecialCheck(int index, bool show)
{
    if (HasSpecialCheck(index))
        m_special[index].visible = show;
}

bool CFileDialogPreviewBase::IsSpecialCheckVisible(int index) const
{
    return HasSpecialCheck(index) && m_special[index].visible;
}

void CFileDialogPreviewBase::CheckSpecial(int index, bool check)
{
    // Unlike ClickSpecialCheck, this works on hidden or disabled boxes too and does not call
    // OnSpecialCheckClicked.
    if (HasSpecialCheck(index))
        m_special[index].checked = check;
}

bool CFileDialogPreviewBase::IsSpecialChecked(int index) const
{
    return HasSpecialCheck(index) && m_special[index].checked;
}

void CFileDialogPreviewBase::EnableSpecialCheck(int index, bool enable)
{
    if (HasSpecialCheck(index))
        m_special[index].enabled = enable;
}

bool CFileDialogPreviewBase::IsSpecialCheckEnabled(int index) const
{
    return HasSpecialCheck(index) && m_special[index].enabled;
}

CFileDialog::PaneCheck CFileDialogPreviewBase::GetPaneCheck(int index) const
{
    PaneCheck check;
    if (!HasSpecialCheck(index))
        return check;
    const SpecialCheck& box = m_special[static_cast<size_t>(index)];
    check.text = box.text;
    check.visible = box.visible;
    check.checked = box.checked;
    check.enabled = box.enabled;
    return check;
}

void CFileDialogPreviewBase::SelectPath(const CString& path)
{
    OnSelectionChanged(path);
}

bool CFileDialogPreviewBase::ClickSpecialCheck(int index)
{
    if (!IsSpecialCheckVisible(index) || !IsSpecialCheckEnabled(index))
        return false;
    // Toggled before the hook runs, so IsSpecialChecked already gives the new state there.
    m_special[index].checked = !m_special[index].checked;
    OnSpecialCheckClicked(index);
    return true;
}

void CFileDialogPreviewBase::PaintPreview(CDC* dc, const RECT& rect)
{
    if (dc && m_hasPreview)
        OnDrawPreview(dc, rect);
}

void CFileDialogPreviewBase::OnSelectionChanged(const CString& path)
{
    // Stored before the load, so OnLoadPreview can read it through GetCurrentPath. An override
    // that skips the base leaves both path and preview as they were.
    m_currentPath = path;
    ReloadPreview(path);
}

void CFileDialogPreviewBase::OnSpecialCheckClicked(int) {}

bool CFileDialogPreviewBase::OnLoadPreview(const CString&)
{
    return false;
}

void CFileDialogPreviewBase::OnDrawPreview(CDC*, const RECT&) {}

void CFileDialogPreviewBase::ReloadPreview(const CString& path)
{
    // An empty path never reaches OnLoadPreview. The repaint is requested after a failed load as
    // well, so the previous picture does not stay.
    m_hasPreview = !path.IsEmpty() && OnLoadPreview(path);
    InvalidatePreview();
}
} // namespace quarnet
