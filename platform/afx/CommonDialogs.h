#pragma once
// The common dialogs through the modal hook: file open and save (filters, multi-select), the folder picker and
// the colour dialog. Without a hook a person answers Qt's dialogs; on the offscreen platform they cancel.

#include "afx/Wnd.h"

#include <vector>

#define OFN_READONLY 0x00000001
#define OFN_OVERWRITEPROMPT 0x00000002
#define OFN_HIDEREADONLY 0x00000004
#define OFN_NOCHANGEDIR 0x00000008
#define OFN_PATHMUSTEXIST 0x00000800
#define OFN_FILEMUSTEXIST 0x00001000
#define OFN_CREATEPROMPT 0x00002000
#define OFN_ALLOWMULTISELECT 0x00000200
#define OFN_EXPLORER 0x00080000
#define OFN_ENABLESIZING 0x00800000

#define CC_RGBINIT 0x00000001
#define CC_FULLOPEN 0x00000002
#define CC_ANYCOLOR 0x00000100

namespace quarnet::afx
{
// The folder that a file dialog naming no folder (no initial folder, a bare file name or none)
// opens in; when it does not exist yet, the nearest folder above it. Empty (the default): the
// process's current folder.
void SetFileDialogFirstFolder(const CString& folder);
CString GetFileDialogFirstFolder();
} // namespace quarnet::afx

struct __POSITION;
typedef __POSITION* POSITION;

struct OPENFILENAME
{
    DWORD Flags = 0;
    DWORD nFilterIndex = 1; // 1-based
    LPCTSTR lpstrTitle = nullptr;
    LPCTSTR lpstrInitialDir = nullptr;
};

class CDC;

class CFileDialog : public CWnd
{
public:
    explicit CFileDialog(BOOL bOpenFileDialog, LPCTSTR lpszDefExt = nullptr, LPCTSTR lpszFileName = nullptr,
                         DWORD dwFlags = OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, LPCTSTR lpszFilter = nullptr,
                         CWnd* pParentWnd = nullptr);
    virtual INT_PTR DoModal();

    OPENFILENAME m_ofn;

    CString GetPathName() const; // the first chosen file
    CString GetFileName() const;
    CString GetFileExt() const;
    CString GetFileTitle() const;
    CString GetFolderPath() const;
    // Every chosen file (several with OFN_ALLOWMULTISELECT).
    POSITION GetStartPosition() const;
    CString GetNextPathName(POSITION& pos) const;

    // The filter in the framework's form, "Text (*.txt)|*.txt|All files (*.*)|*.*||", as (name, patterns) pairs.
    static std::vector<std::pair<CString, CString>> ParseFilter(const CString& filter);
    // A filter as the dialog lists it: the name with its patterns once, in parentheses and separated
    // by spaces ("PNG Files (*.png)" stays as it is; "Pictures" with "*.png;*.jpg" becomes
    // "Pictures (*.png *.jpg)").
    static CString FilterLabel(const CString& name, const CString& patterns);

    // What the dialog shows beside its file list when a person uses it: a preview of the selected
    // file and check boxes of its own. The plain dialog has neither; a subclass answers here.
    struct PaneCheck
    {
        CString text;
        bool visible = false;
        bool checked = false;
        bool enabled = true;
    };
    virtual bool ShowsPreviewPane() const { return false; }
    // The selection moved to a path (a file or a folder).
    virtual void OnPaneSelection(const CString&) {}
    // Draws the preview of the selected file into the rectangle (nothing when there is none).
    virtual void DrawPreviewPane(CDC*, const RECT&) {}
    virtual int GetPaneCheckCount() const { return 0; }
    virtual PaneCheck GetPaneCheck(int) const { return {}; }
    virtual void OnPaneCheckClicked(int) {}

protected:
    BOOL m_bOpenFileDialog;
    CString m_strDefExt;
    CString m_strFileName;
    CString m_strFilter;
    CString m_strTitle;
    CString m_strInitialDir;
    CWnd* m_pParentWnd;
    std::vector<CString> m_paths;
};

class CFolderPickerDialog : public CWnd
{
public:
    explicit CFolderPickerDialog(LPCTSTR lpszFolder = nullptr, DWORD dwFlags = 0, CWnd* pParentWnd = nullptr);
    virtual INT_PTR DoModal();
    CString GetPathName() const { return m_strPath; }
    CString GetFolderPath() const { return m_strPath; }

private:
    CString m_strPath;
    CWnd* m_pParentWnd;
};

struct CHOOSECOLOR
{
    COLORREF rgbResult = 0;
    DWORD Flags = 0;
    COLORREF* lpCustColors = nullptr; // 16 colours
};

class CColorDialog : public CWnd
{
public:
    explicit CColorDialog(COLORREF clrInit = 0, DWORD dwFlags = 0, CWnd* pParentWnd = nullptr);
    virtual INT_PTR DoModal();
    COLORREF GetColor() const { return m_cc.rgbResult; }
    void SetCurrentColor(COLORREF clr) { m_cc.rgbResult = clr; }
    CHOOSECOLOR m_cc;

private:
    CWnd* m_pParentWnd;
};
