/*
 * Asks for the clipboard picture format in a small modal dialog, or answers from the stored choice
 * without opening a window. DoModal reads the profile into two static values, OnInitDialog puts
 * them on the controls, and TakeControls copies the controls back when an option is clicked and
 * when OK or Cancel closes the dialog. The getters read those statics, so they show the latest
 * change even after Cancel; only OK writes them to the profile.
 */
#include "korvalis/reports/DialogClipFormat.h"

#include "afx/Controls.h"
#include "afx/Resource.h"
#include "afx/WinApp.h"
#include "basalt/KeyState.h"
#include "basalt/TranslatorCSV.h"

#include <mutex>

namespace quarnet
{
namespace
{
// The program's settings, shared with the picture copies of the thermogram.
constexpr const char* kSection = "Clipboard";
// CDialogClipImage reads and writes the same key in the same section, so a format confirmed there
// is the starting choice here, and the other way round. The show option has a key of its own.
constexpr const char* kFormatKey = "ClipFormat";
constexpr const char* kShowKey = "ShowClipDialog";

void RegisterTemplate()
{
    static std::once_flag once;
    std::call_once(once,
                   []
                   {
                       afx::RegisterDialog(
                           nullptr,
                           afx::DialogTemplate{CDialogClipFormat::IDD,
                                               "D0160_Select copy format",
                                               0,
                                               0,
                                               212,
                                               78,
                                               WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_DLGFRAME,
                                               "MS Shell Dlg",
                                               8,
                                               {
                                                   {"Button", CDialogClipFormat::kBitmap, "D0141_Bitmap", 7, 7, 120, 10,
                                                    WS_GROUP | WS_TABSTOP | BS_AUTORADIOBUTTON},
                                                   {"Button", CDialogClipFormat::kMetafile, "D0142_Metafile picture", 7,
                                                    20, 120, 10, BS_AUTORADIOBUTTON},
                                                   {"Button", CDialogClipFormat::kShowOnlyWithShift,
                                                    "D0143_Only show this dialog when the Shift key is down", 7, 38,
                                                    198, 10, WS_GROUP | WS_TABSTOP | BS_AUTOCHECKBOX},
                                                   {"Button", IDOK, "D0000_OK", 101, 57, 50, 14,
                                                    WS_GROUP | WS_TABSTOP | BS_DEFPUSHBUTTON},
                                                   {"Button", IDCANCEL, "D0001_Cancel", 155, 57, 50, 14, WS_TABSTOP},
                                               }});
                   });
}
} // namespace

int CDialogClipFormat::s_clipFormat = 0;
int CDialogClipFormat::s_showDialog = 1;

CDialogClipFormat::CDialogClipFormat(CWnd* parent) : CDialog(IDD, parent)
{
    // The template has to be registered before DoModal creates the window from IDD; later
    // instances find it already there.
    RegisterTemplate();
}

INT_PTR CDialogClipFormat::DoModal()
{
    // Without an application object the statics keep their last values, at first 0 and 1.
    if (CWinApp* app = AfxGetApp())
    {
        s_clipFormat = static_cast<int>(app->GetProfileInt(kSection, kFormatKey, 0));
        s_showDialog = static_cast<int>(app->GetProfileInt(kSection, kShowKey, 1));
    }
    if (!s_showDialog && !IsShiftDown())
        return IDOK;
    const INT_PTR result = CDialog::DoModal();
    // After Cancel the profile keeps its old values, and the next call reads them back over what
    // the controls left in the statics.
    if (result == IDOK)
        if (CWinApp* app = AfxGetApp())
        {
            app->WriteProfileInt(kSection, kFormatKey, s_clipFormat);
            app->WriteProfileInt(kSection, kShowKey, s_showDialog);
        }
    return result;
}

BOOL CDialogClipFormat::OnInitDialog()
{
    CDialog::OnInitDialog();
    CTranslatorCSV::Instance().TranslateWindow(this);
    // Any stored format but 0 selects the metafile button: 0 gives 231, while 1 or 5 gives 232.
    CheckRadioButton(kBitmap, kMetafile, kBitmap + (s_clipFormat != 0 ? 1 : 0));
    // The box means the opposite of the value: 1 leaves it unchecked and 0 checks it.
    CheckDlgButton(kShowOnlyWithShift, s_showDialog ? BST_UNCHECKED : BST_CHECKED);
    return TRUE;
}

void CDialogClipFormat::TakeControls()
{
    s_clipFormat = IsDlgButtonChecked(kBitmap) == BST_CHECKED ? 0 : 1;
    s_showDialog = IsDlgButtonChecked(kShowOnlyWithShift) == BST_CHECKED ? 0 : 1;
}

BOOL CDialogClipFormat::OnCommand(WPARAM wParam, LPARAM lParam)
{
    // A click on any button copies the controls into the shared values at once.
    const int id = LOWORD(wParam);
    if (HIWORD(wParam) == BN_CLICKED && (id == kBitmap || id == kMetafile || id == kShowOnlyWithShift))
        TakeControls();
    // OK and Cancel are not among the ids above; the base class passes them on to OnOK and
    // OnCancel, which read the controls themselves.
    return CDialog::OnCommand(wParam, lParam);
}

void CDialogClipFormat::OnOK()
{
    TakeControls();
    CDialog::OnOK();
}

void CDialogClipFormat::OnCancel()
{
    TakeControls();
    CDialog::OnCancel();
}
} // namespace quarnet
