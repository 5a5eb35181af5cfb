#pragma once
// A file dialog with a preview pane and up to two "special" check boxes that its callers read.
// While the dialog is shown (a person in the real dialog, or a test through the modal hook, which
// gets the dialog as the request's window) the selection moves with SelectPath and the boxes are
// clicked with ClickSpecialCheck; the subclass loads and draws the preview.

#include "afx/CommonDialogs.h"

#include <array>

class CDC;

namespace quarnet
{
class CFileDialogPreviewBase : public CFileDialog
{
public:
    static constexpr int kSpecialCount = 2;

    CFileDialogPreviewBase(BOOL bOpenFileDialog, LPCTSTR lpszDefExt = nullptr, LPCTSTR lpszFileName = nullptr,
                           DWORD dwFlags = OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, LPCTSTR lpszFilter = nullptr,
                           CWnd* pParentWnd = nullptr);

    // Sets a box up with its text: hidden, unchecked, enabled. Indices outside 0..1 are ignored.
    void SetupSpecialCheck(int index, const CString& text);
    bool HasSpecialCheck(int index) const;
    CString GetSpecialCheckText(int index) const;
    void ShowSpecialCheck(int index, bool show);
    bool IsSpecialCheckVisible(int index) const;
    void CheckSpecial(int index, bool check);
    bool IsSpecialChecked(int index) const;
    void EnableSpecialCheck(int index, bool enable);
    bool IsSpecialCheckEnabled(int index) const;

    // The user's actions while the dialog is shown.
    void SelectPath(const CString& path);
    // Toggles a shown, enabled box and tells the subclass; false when the box cannot be clicked.
    bool ClickSpecialCheck(int index);

    // The file the selection is on (empty before any).
    CString GetCurrentPath() const { return m_currentPath; }
    // Whether the last load made a preview.
    bool HasPreview() const { return m_hasPreview; }
    // Draws the current preview (nothing without one) into the rectangle.
    void PaintPreview(CDC* dc, const RECT& rect);
    // How often the preview pane was invalidated (each repaint request).
    int GetInvalidateCount() const { return m_invalidateCount; }

    // The real dialog's pane: the preview beside the file list and the special boxes below it.
    bool ShowsPreviewPane() const override { return true; }
    void OnPaneSelection(const CString& path) override { SelectPath(path); }
    void DrawPreviewPane(CDC* dc, const RECT& rect) override { PaintPreview(dc, rect); }
    int GetPaneCheckCount() const override { return kSpecialCount; }
    PaneCheck GetPaneCheck(int index) const override;
    void OnPaneCheckClicked(int index) override { ClickSpecialCheck(index); }

protected:
    // The selection moved to a path: the base remembers it and loads its preview.
    virtual void OnSelectionChanged(const CString& path);
    virtual void OnSpecialCheckClicked(int index);
    virtual bool OnLoadPreview(const CString& path);
    virtual void OnDrawPreview(CDC* dc, const RECT& rect);

    // Loads the preview of a path again (after an option changed) and requests a repaint.
    void ReloadPreview(const CString& path);
    void InvalidatePreview() { ++m_invalidateCount; }

private:
    struct SpecialCheck
    {
        bool present = false;
        CString text;
        bool visible = false;
        bool checked = false;
        bool enabled = true;
    };
    std::array<SpecialCheck, kSpecialCount> m_special;
    CString m_currentPath;
    bool m_hasPreview = false;
    int m_invalidateCount = 0;
};
} // namespace quarnet
