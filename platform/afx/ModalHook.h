#pragma once
// The one hook every modal piece of user interface goes through: modal dialogs, message boxes, popup menus and
// the common dialogs. Tests install a hook that answers from a script; without a hook the real Qt user interface
// runs (and on the offscreen platform, where nobody can answer, the cancel answer is given at once).

#include "win/String.h"
#include "win/Types.h"

#include <functional>
#include <vector>

class CWnd;

namespace quarnet::afx
{
enum class ModalKind
{
    Dialog,     // CDialog::DoModal: the dialog exists and is initialised when asked
    MessageBox, // AfxMessageBox, CWnd::MessageBox, ::MessageBox
    PopupMenu,  // TrackPopupMenu
    FileDialog, // CFileDialog::DoModal
    FolderDialog,
    ColorDialog,
    PrintDialog // CPrintDialog::DoModal: the print dialog, or print setup when printSetup is true
};

struct ModalMenuItem
{
    UINT id;
    CString text;
    bool enabled;
    bool checked;
};

struct ModalRequest
{
    ModalKind kind = ModalKind::Dialog;
    CString text;                         // message box text, dialog caption, file dialog title
    CString caption;                      // message box caption
    UINT type = 0;                        // MB_ flags of a message box, TPM_ flags of a popup menu
    UINT templateId = 0;                  // dialog template id
    CWnd* window = nullptr;               // the live dialog
    std::vector<ModalMenuItem> menuItems; // popup menus: the items as shown (after command UI)
    bool openFile = true;                 // file dialogs: open (TRUE) or save
    DWORD flags = 0;                      // file dialogs: OFN_ flags
    CString filter;                       // file dialogs: the filter text
    CString initialPath;
    COLORREF color = 0;
    // Print dialogs: setup only (no pages), the page range offered, the printer and its paper.
    bool printSetup = false;
    UINT minPage = 0, maxPage = 0, fromPage = 0, toPage = 0;
    CString printer;
    bool landscape = false;
};

struct ModalAnswer
{
    // Dialog: IDOK / IDCANCEL or any EndDialog code (IDOK and IDCANCEL go through OnOK / OnCancel, so data
    // exchange and validation run); message box: IDYES ...; popup menu: the chosen command (0 none);
    // file, folder and colour dialogs: IDOK or IDCANCEL.
    INT_PTR result = 2;
    // Dialogs: runs on the live dialog before the result is applied (fill in controls, press buttons).
    std::function<void(CWnd& dialog)> act;
    std::vector<CString> paths; // file dialogs (several with multi-select), folder dialog (one)
    int filterIndex = 0;        // file dialogs: the 1-based filter chosen, 0 to keep
    COLORREF color = 0;
    // Print dialogs: paths[0] is the file the job goes to (empty: the default); a page range (pageRange)
    // prints fromPage..toPage, else all pages; orientation 1 portrait, 2 landscape, 0 unchanged.
    bool pageRange = false;
    UINT fromPage = 0, toPage = 0;
    int orientation = 0;
    int copies = 0;
};

// Answers a request; FALSE lets the real user interface run.
using ModalHook = std::function<bool(const ModalRequest& request, ModalAnswer& answer)>;

// Installs a hook for the calling process (null removes it); answers the previous one.
ModalHook SetModalHook(ModalHook hook);
// Asks the installed hook; false when there is none or it declined.
bool AskModalHook(const ModalRequest& request, ModalAnswer& answer);
// True when no person can answer (offscreen platform): modal user interface then cancels at once.
bool IsHeadless();
} // namespace quarnet::afx
