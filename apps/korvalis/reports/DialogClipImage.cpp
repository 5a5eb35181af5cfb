/*
 * Lets the user choose how a thermogram picture is copied and holds the answer in the instance for
 * the getters. DoModal loads four values from the profile, decides from the mode, the show option
 * and Shift whether to open the window, and writes values back afterwards. In between,
 * OnInitDialog sets the controls and lays out the areas the mode asks for, and OnOK or OnCancel
 * reads them. Unlike the statics of CDialogClipFormat, the values belong to one instance and
 * reflect the profile only once DoModal has run.
 */
#include "korvalis/reports/DialogClipImage.h"

#include "afx/Controls.h"
#include "afx/Resource.h"
#include "afx/WinApp.h"
#include "basalt/KeyState.h"
#include "basalt/TranslatorCSV.h"
#include "basalt_desk/WindowCollapser.h"

#include <mutex>

namespace quarnet
{
namespace
{
constexpr const char* kSection = "Clipboard";

void RegisterTemplate()
{
    static std::once_flag once;
    std::call_once(
        once,
        []
        {
            using D = CDialogClipImage;
            // WS_GROUP on the first button of each radio set, and on the control after the set,
            // keeps placement and format from clearing each other. The ids of a set must stay
            // consecutive (235 to 238, 231 to 232), since CheckRadioButton works on a range. The
            // format box has an id of its own because the collapser addresses it; the placement
            // box needs none.
            afx::RegisterDialog(
                nullptr,
                afx::DialogTemplate{
                    D::IDD,
                    "D0160_Select copy format",
                    0,
                    0,
                    186,
                    168,
                    WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_DLGFRAME,
                    "MS Shell Dlg",
                    8,
                    {
                        {"Button", 0xFFFF, "D0330_Placement", 7, 4, 172, 62, BS_GROUPBOX},
                        {"Button", D::kOriginalSize, "QV001606_Original size whole image", 14, 16, 160, 10,
                         WS_GROUP | WS_TABSTOP | BS_AUTORADIOBUTTON},
                        {"Button", D::kStandardSize, "D0148_Standard size whole image", 14, 28, 160, 10,
                         BS_AUTORADIOBUTTON},
                        {"Button", D::kEnlargedStandard, "QV001607_Enlarged standard size", 14, 40, 160, 10,
                         BS_AUTORADIOBUTTON},
                        {"Button", D::kAsOnScreen, "D0147_As laid out on the screen", 14, 52, 160, 10,
                         BS_AUTORADIOBUTTON},
                        {"Button", D::kIncludeScale, "D0149_Include temperature scale", 7, 71, 172, 10,
                         WS_GROUP | WS_TABSTOP | BS_AUTOCHECKBOX},
                        {"Button", D::kFormatGroup, "D0144_Format", 7, 86, 172, 38, BS_GROUPBOX},
                        {"Button", D::kBitmap, "D0141_Bitmap", 14, 98, 160, 10,
                         WS_GROUP | WS_TABSTOP | BS_AUTORADIOBUTTON},
                        {"Button", D::kMetafile, "D0142_Metafile picture", 14, 110, 160, 10, BS_AUTORADIOBUTTON},
                        {"Button", D::kShowOnlyWithShift, "D0143_Only show this dialog when the Shift key is down", 7,
                         129, 172, 10, WS_GROUP | WS_TABSTOP | BS_AUTOCHECKBOX},
                        {"Button", IDOK, "D0000_OK", 75, 147, 50, 14, WS_GROUP | WS_TABSTOP | BS_DEFPUSHBUTTON},
                        {"Button", IDCANCEL, "D0001_Cancel", 129, 147, 50, 14, WS_TABSTOP},
                    }});
        });
}

// The fallback also serves when there is no application object; the dialog then runs on its
// defaults and WriteInt stores nothing.
int ReadInt(const char* key, int fallback)
{
    CWinApp* app = AfxGetApp();
    return app ? static_cast<int>(app->GetProfileInt(kSection, key, fallback)) : fallback;
}

void WriteInt(const char* key, int value)
{
    if (CWinApp* app = AfxGetApp())
        app->WriteProfileInt(kSection, key, value);
}
} // namespace

CDialogClipImage::CDialogClipImage(int mode, CWnd* parent) : CDialog(IDD, parent), m_mode(mode)
{
    RegisterTemplate();
}

// Inverse of PlacementOfButton for placements 0 to 3. Any other value ends up as 2: a stored 7
// checks button 235, and OK reads that back as placement 2.
int CDialogClipImage::ButtonOfPlacement(int placement)
{
    switch (placement)
    {
    case 0:
        return kAsOnScreen;
    case 1:
        return kStandardSize;
    case 3:
        return kEnlargedStandard;
    default:
        return kOriginalSize;
    }
}

int CDialogClipImage::PlacementOfButton(int button)
{
    switch (button)
    {
    case kAsOnScreen:
        return 0;
    case kStandardSize:
        return 1;
    case kEnlargedStandard:
        return 3;
    default:
        return 2;
    }
}

INT_PTR CDialogClipImage::DoModal()
{
    m_clipFormat = ReadInt("ClipFormat", 0);
    m_placement = ReadInt("Placement", 1);
    m_includeScale = ReadInt("IncludeScale", 1);
    m_showDialog = ReadInt("ShowClipImageDialog", 1);
    // In mode 0 or 1 the first test is already true, so a stored show option of 0 has no effect.
    // In mode 2 or 3 that 0 skips the window while Shift is up.
    if (!(m_mode & 2) || m_showDialog || IsShiftDown())
    {
        const INT_PTR result = CDialog::DoModal();
        if (result == IDOK)
        {
            WriteInt("ClipFormat", m_clipFormat);
            WriteInt("Placement", m_placement);
            WriteInt("IncludeScale", m_includeScale);
        }
        // Saved after Cancel as well, because OnCancel reads this box; the other three values are
        // taken from the controls only by OnOK.
        WriteInt("ShowClipImageDialog", m_showDialog);
        return result;
    }
    return IDOK;
}

BOOL CDialogClipImage::OnInitDialog()
{
    CDialog::OnInitDialog();
    CTranslatorCSV::Instance().TranslateWindow(this);
    CheckRadioButton(kOriginalSize, kAsOnScreen, ButtonOfPlacement(m_placement));
    // A stored format that is neither picture kind checks neither button; OK then reads it as a
    // bitmap.
    if (m_clipFormat == 0 || m_clipFormat == 1)
        CheckRadioButton(kBitmap, kMetafile, kBitmap + m_clipFormat);
    CheckDlgButton(kIncludeScale, m_includeScale ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(kShowOnlyWithShift, m_showDialog ? BST_UNCHECKED : BST_CHECKED);
    // The positions are registered before any area is hidden, and Layout runs once all areas have
    // their state. Mode 2, for example, hides the format area and keeps the Shift option.
    WindowCollapser collapser;
    collapser.RegisterInitialPositions(this);
    collapser.AddArea("Format", kFormatGroup);
    collapser.AddArea("ShowDialog", kShowOnlyWithShift);
    collapser.ShowArea("Format", (m_mode & 1) != 0);
    collapser.ShowArea("ShowDialog", (m_mode & 2) != 0);
    collapser.Layout();
    return TRUE;
}

void CDialogClipImage::OnOK()
{
    // With no button checked the call returns 0, which maps to placement 2.
    m_placement = PlacementOfButton(GetCheckedRadioButton(kOriginalSize, kAsOnScreen));
    // The boxes are read whether or not the mode shows their area, so in mode 0 a stored metafile
    // format of 1 is checked at the start and comes back as 1.
    m_clipFormat = IsDlgButtonChecked(kMetafile) == BST_CHECKED ? 1 : 0;
    m_includeScale = IsDlgButtonChecked(kIncludeScale) == BST_CHECKED ? 1 : 0;
    m_showDialog = IsDlgButtonChecked(kShowOnlyWithShift) == BST_CHECKED ? 0 : 1;
    CDialog::OnOK();
}

void CDialogClipImage::OnCancel()
{
    m_showDialog = IsDlgButtonChecked(kShowOnlyWithShift) == BST_CHECKED ? 0 : 1;
    CDialog::OnCancel();
}
} // namespace quarnet
