/*
 * Runs the dialog that collects one or two reference temperatures and the choice of a background
 * map. The constructor registers the template, OnInitDialog fills the controls and removes those
 * that do not apply, and UpdateEnabling keeps the rest in step with the second image's check box.
 * OnOK validates the edits and only then copies them to the members that the getters return, so
 * callers should read those after IDOK.
 */
#include "korvalis/filters/EmisMapCreateDialog.h"

#include "afx/Controls.h"
#include "afx/MessageBox.h"
#include "afx/Resource.h"
#include "basalt/TranslatorCSV.h"
#include "basalt/Utils.h"
#include "kalo/core/TemperatureUnit.h"

#include <cmath>
#include <mutex>

namespace quarnet
{
namespace
{
using D = EmisMapCreateDialog;

void RegisterTemplate()
{
    // The template is shared by all instances, so it is registered once per process, even if
    // dialogs are constructed on several threads.
    static std::once_flag once;
    std::call_once(
        once,
        []
        {
            constexpr DWORD edit = WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL;
            afx::RegisterDialog(
                nullptr,
                afx::DialogTemplate{
                    D::IDD,
                    "D0161_Emissivity & Background Maps",
                    0,
                    0,
                    220,
                    150,
                    WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_DLGFRAME,
                    "MS Shell Dlg",
                    8,
                    {
                        {"Button", 0xFFFF, "D0150_Reference 1", 7, 5, 206, 48, BS_GROUPBOX},
                        {"Static", 0xFFFF, "D0151_Use Image:", 14, 19, 60, 8, 0},
                        {"Edit", D::kImage1, "", 76, 17, 130, 14, edit | ES_READONLY},
                        {"Static", 0xFFFF, "D0152_Temperature:", 14, 35, 60, 8, 0},
                        {"Edit", D::kTemperature1, "", 76, 33, 60, 14, edit},
                        {"Button", D::kReference2Group, "D0153_Reference 2", 7, 58, 206, 66, BS_GROUPBOX},
                        {"Button", D::kUseImage2, "D0151_Use Image:", 14, 72, 60, 10, WS_TABSTOP | BS_AUTOCHECKBOX},
                        {"Edit", D::kImage2, "", 76, 70, 130, 14, edit | ES_READONLY},
                        {"Static", D::kTemperature2Label, "D0152_Temperature:", 14, 88, 60, 8, 0},
                        {"Edit", D::kTemperature2, "", 76, 86, 60, 14, edit},
                        {"Button", D::kBackgroundMap, "D0154_Create Background Map", 14, 106, 150, 10,
                         WS_TABSTOP | BS_AUTOCHECKBOX},
                        {"Button", IDOK, "D0000_OK", 108, 130, 50, 14, WS_GROUP | WS_TABSTOP | BS_DEFPUSHBUTTON},
                        {"Button", IDCANCEL, "D0001_Cancel", 163, 130, 50, 14, WS_TABSTOP},
                    }});
        });
}

void Enable(CWnd& dialog, UINT id, bool on)
{
    if (CWnd* item = dialog.GetDlgItem(static_cast<int>(id)))
        item->EnableWindow(on ? TRUE : FALSE);
}

void Hide(CWnd& dialog, UINT id)
{
    if (CWnd* item = dialog.GetDlgItem(static_cast<int>(id)))
        item->ShowWindow(SW_HIDE);
}

// Moves a control up by dy pixels.
void MoveUp(CWnd& dialog, UINT id, int dy)
{
    CWnd* item = dialog.GetDlgItem(static_cast<int>(id));
    if (!item)
        return;
    CRect rect;
    item->GetWindowRect(&rect);
    // GetWindowRect gives screen coordinates, while MoveWindow places a child relative to its
    // parent's client area.
    dialog.ScreenToClient(&rect);
    item->MoveWindow(rect.left, rect.top - dy, rect.Width(), rect.Height());
}
} // namespace

BEGIN_MESSAGE_MAP(EmisMapCreateDialog, CDialog)
ON_BN_CLICKED(EmisMapCreateDialog::kUseImage2, OnClickUseImage2)
END_MESSAGE_MAP()

EmisMapCreateDialog::EmisMapCreateDialog(const CString& image1, const CString& image2, bool backgroundAllowed,
                                         bool secondImageAllowed, CWnd* parent)
    : CDialog(IDD, parent), m_backgroundAllowed(backgroundAllowed), m_secondImageAllowed(secondImageAllowed),
      m_image1(image1), m_image2(image2)
{
    // The template has to be registered before DoModal creates the window from its id.
    RegisterTemplate();
}

BOOL EmisMapCreateDialog::OnInitDialog()
{
    CDialog::OnInitDialog();
    // Translation runs before the edits are filled, so it meets the template's captions and not
    // the image names.
    CTranslatorCSV::Instance().TranslateWindow(this);
    SetDlgItemText(kImage1, m_image1);
    SetDlgItemText(kImage2, m_image2);
    SetDlgItemText(kTemperature1, "");
    SetDlgItemText(kTemperature2, "");
    if (HasSecondImage())
        CheckDlgButton(kUseImage2, m_useSecondImage ? BST_CHECKED : BST_UNCHECKED);
    // Hiding the box is not enough: a choice preset through SetChoices is dropped too, so that it
    // cannot be reported later.
    if (!m_backgroundAllowed)
    {
        Hide(*this, kBackgroundMap);
        m_createBackground = false;
    }
    CheckDlgButton(kBackgroundMap, m_createBackground ? BST_CHECKED : BST_UNCHECKED);
    // Reads the check box state, so it must follow the CheckDlgButton calls above.
    UpdateEnabling();
    if (!m_secondImageAllowed)
    {
        for (UINT id : {kUseImage2, kImage2, kTemperature2, kBackgroundMap, kTemperature2Label, kReference2Group})
            Hide(*this, id);
        CRect group;
        GetDlgItem(kReference2Group)->GetWindowRect(&group);
        // The buttons and the lower window edge move up by the height of the hidden group. In
        // template units that is 66: the buttons go from 130 to 64, just below the first group's
        // end at 53, and the dialog height shrinks from 150 to 84.
        const int dy = group.Height();
        MoveUp(*this, IDOK, dy);
        MoveUp(*this, IDCANCEL, dy);
        CRect window;
        GetWindowRect(&window);
        SetWindowPos(nullptr, 0, 0, window.Width(), window.Height() - dy, SWP_NOMOVE | SWP_NOZORDER);
    }
    // Centred last, because the height may just have changed.
    CenterWindow(m_pParentWnd);
    return TRUE;
}

void EmisMapCreateDialog::UpdateEnabling()
{
    const bool second = HasSecondImage();
    const bool used = second && IsDlgButtonChecked(kUseImage2) == BST_CHECKED;
    Enable(*this, kUseImage2, second);
    Enable(*this, kImage2, second);
    Enable(*this, kTemperature2, used);
    // A disabled box can keep its check mark, which is why OnOK tests the second image again
    // before accepting a background map.
    Enable(*this, kBackgroundMap, used);
    Enable(*this, kTemperature2Label, used);
}

void EmisMapCreateDialog::OnClickUseImage2()
{
    UpdateEnabling();
}

bool EmisMapCreateDialog::ReadTemperature(UINT id, double& value)
{
    CString text;
    GetDlgItemText(static_cast<int>(id), text);
    text.Trim();
    double read = 0;
    if (text.IsEmpty() || !StringToDouble(text, &read) || !std::isfinite(read))
        return false;
    // The limits are checked in kelvin, so they hold for whichever unit is current. With Celsius,
    // -300 becomes -26.85 K and is refused.
    const double kelvin = CurrentUnitToKelvin(read);
    if (!(kelvin >= 0 && kelvin <= 100000))
        return false;
    // The caller gets the number in the current unit, not in kelvin; on failure its variable is
    // left untouched.
    value = read;
    return true;
}

void EmisMapCreateDialog::OnOK()
{
    const bool second = HasSecondImage() && IsDlgButtonChecked(kUseImage2) == BST_CHECKED;
    UINT offending = 0;
    // t2 starts from the stored value, so leaving the second image unused keeps the earlier
    // temperature instead of zeroing it.
    double t1 = 0, t2 = m_temperature2;
    if (!ReadTemperature(kTemperature1, t1))
        offending = kTemperature1;
    else if (second && !ReadTemperature(kTemperature2, t2))
        offending = kTemperature2;
    // Zero means that no edit was refused. Otherwise the dialog stays open with the focus on the
    // first refused edit, and the members keep their earlier values.
    if (offending)
    {
        AfxMessageBox(TranslateText("S0050", "Please, enter a correct temperature value."), MB_OK | MB_ICONEXCLAMATION);
        GotoDlgCtrl(GetDlgItem(static_cast<int>(offending)));
        return;
    }
    m_temperature1 = t1;
    m_temperature2 = t2;
    m_useSecondImage = second;
    m_createBackground = second && m_backgroundAllowed && IsDlgButtonChecked(kBackgroundMap) == BST_CHECKED;
    // The base class closes the dialog with IDOK, so the answers must be stored before this call.
    CDialog::OnOK();
}
} // namespace quarnet
