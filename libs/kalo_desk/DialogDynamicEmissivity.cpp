/*
 * Edits a small table of temperature and emissivity pairs in a modal dialog. The constructor
 * registers the dialog template and copies the starting points, OnInitDialog turns them into text
 * in the current unit and keeps that text, and OnOK reads the rows back, comparing each with the
 * kept text before parsing it. Points are held in kelvin throughout; the current unit appears just
 * in the fields. A failed check goes through Refuse and leaves OnOK early, so m_result is set once
 * the whole table has passed and not before.
 */
#include "kalo_desk/DialogDynamicEmissivity.h"

#include "afx/Controls.h"
#include "afx/MessageBox.h"
#include "afx/Resource.h"
#include "basalt/DialogEnter.h"
#include "basalt/TranslatorCSV.h"
#include "kalo/core/TemperatureUnit.h"

#include <cmath>
#include <mutex>

namespace quarnet
{
namespace
{
constexpr DWORD kDialogStyle = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_DLGFRAME;
constexpr short kRowHeight = 16;
constexpr short kFirstRowY = 46;

void RegisterTemplate()
{
    // The flag is static, so a second dialog reuses the template registered by the first instead
    // of registering the id again.
    static std::once_flag once;
    std::call_once(once, [] {
        using D = CDialogDynamicEmissivity;
        std::vector<afx::DialogItemTemplate> items;
        items.push_back({"Static", D::IDC_EXPLANATION,
                         "The emissivity of each pixel follows from its apparent temperature: between two rows "
                         "it is interpolated, beyond the first and the last row their emissivity holds.",
                         7, 7, 180, 24, SS_LEFT | SS_EDITCONTROL});
        items.push_back({"Static", D::IDC_TEMPERATURE_CAPTION, "Temperature", 7, 34, 80, 10, SS_LEFT});
        items.push_back({"Static", D::IDC_EMISSIVITY_CAPTION, "Emissivity", 97, 34, 80, 10, SS_LEFT});
        // Field ids count up from the two FIRST ids, and OnOK finds the fields by the same sum. A
        // tenth row would give its emissivity field 7120, which is the id of the temperature
        // caption.
        for (int row = 0; row < D::kRows; ++row)
        {
            const short y = short(kFirstRowY + row * kRowHeight);
            items.push_back({"Edit", UINT(D::IDC_TEMPERATURE_FIRST + row), "", 7, y, 80, 13,
                             WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL});
            items.push_back({"Edit", UINT(D::IDC_EMISSIVITY_FIRST + row), "", 97, y, 80, 13,
                             WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL});
        }
        items.push_back({"Button", IDOK, "D0000_OK", 197, 7, 50, 14, WS_GROUP | WS_TABSTOP | BS_DEFPUSHBUTTON});
        items.push_back({"Button", IDCANCEL, "D0001_Cancel", 197, 25, 50, 14, WS_TABSTOP});
        // With eight rows the last one starts at 46 + 7 * 16 = 158, and the dialog is 46 + 8 * 16
        // + 4 = 178 units high.
        const short height = short(kFirstRowY + D::kRows * kRowHeight + 4);
        afx::RegisterDialog(nullptr, afx::DialogTemplate{UINT(D::IDD), "QV000021_Apply Adaptive Emissivity", 0, 0,
                                                          254, height, kDialogStyle, "MS Shell Dlg", 8,
                                                          std::move(items)});
    });
}

CString Translate(const char* text)
{
    return CTranslatorCSV::Instance().Translate(CString(text));
}

CString FormatValue(double value, int decimals)
{
    CString text;
    text.Format("%.*f", decimals, value);
    return text;
}
} // namespace

CDialogDynamicEmissivity::CDialogDynamicEmissivity(const CDynamicEmissivity* initial, const CString& caption,
                                                   CWnd* parent)
    : CDialog(IDD, parent), m_caption(caption)
{
    RegisterTemplate();
    // The dialog works on its own copy of the points, so the component passed in is left as it is.
    m_initial = initial ? initial->GetPoints() : CDynamicEmissivity(1).GetPoints();
}

BOOL CDialogDynamicEmissivity::OnInitDialog()
{
    CDialog::OnInitDialog();
    CTranslatorCSV::Instance().TranslateWindow(this);
    // The suffix is added after TranslateWindow, so the translation works on the template's title
    // alone.
    if (!m_caption.IsEmpty())
    {
        CString title;
        GetWindowText(title);
        SetWindowText(title + " - " + m_caption);
    }
    SetDlgItemText(IDC_TEMPERATURE_CAPTION,
                   Translate("Temperature") + " [" + CurrentTemperatureUnit().GetSymbol(0) + "]");
    // Rows beyond the starting points keep empty strings here and begin as blank fields.
    m_shownTemperatures.assign(kRows, CString());
    m_shownEmissivities.assign(kRows, CString());
    for (size_t row = 0; row < m_initial.size() && row < size_t(kRows); ++row)
    {
        m_shownTemperatures[row] = FormatValue(KelvinToCurrentUnit(m_initial[row].temperature), 2);
        m_shownEmissivities[row] = FormatValue(m_initial[row].emissivity, 3);
        SetDlgItemText(IDC_TEMPERATURE_FIRST + int(row), m_shownTemperatures[row]);
        SetDlgItemText(IDC_EMISSIVITY_FIRST + int(row), m_shownEmissivities[row]);
    }
    CenterWindow(m_pParentWnd);
    return TRUE;
}

// Does not stop the caller: the dialog stays open because OnOK returns right after each call
// without reaching CDialog::OnOK. If the control is not found, the message alone is shown.
void CDialogDynamicEmissivity::Refuse(const CString& message, int controlId)
{
    AfxMessageBox(message, MB_OK | MB_ICONEXCLAMATION);
    if (CWnd* control = GetDlgItem(controlId))
        GotoDlgCtrl(control);
}

// Works from the top row down and stops at the first problem, so one press of OK gives at most one
// message and a partly valid table stores nothing.
void CDialogDynamicEmissivity::OnOK()
{
    std::vector<CDynamicEmissivity::Point> points;
    for (int row = 0; row < kRows; ++row)
    {
        const int temperatureId = IDC_TEMPERATURE_FIRST + row;
        const int emissivityId = IDC_EMISSIVITY_FIRST + row;
        CString temperatureText, emissivityText;
        GetDlgItemText(temperatureId, temperatureText);
        GetDlgItemText(emissivityId, emissivityText);
        temperatureText.Trim();
        emissivityText.Trim();
        // The texts are trimmed first, so a row of spaces counts as empty. Empty rows may also lie
        // between filled ones.
        if (temperatureText.IsEmpty() && emissivityText.IsEmpty())
            continue;
        if (temperatureText.IsEmpty() || emissivityText.IsEmpty())
        {
            Refuse(Translate("Enter both a temperature and an emissivity, or leave the row empty."),
                   temperatureText.IsEmpty() ? temperatureId : emissivityId);
            return;
        }
        // Shown text is rounded, so parsing it would shift an untouched value. With Celsius as the
        // unit, 300.004 K is shown as 26.85, which would come back as 300.00 K; a match takes the
        // stored 300.004 instead.
        const bool asShown = size_t(row) < m_initial.size() && temperatureText == m_shownTemperatures[size_t(row)] &&
                             emissivityText == m_shownEmissivities[size_t(row)];
        CDynamicEmissivity::Point point;
        if (asShown)
            point = m_initial[size_t(row)];
        else
        {
            double temperature = 0;
            if (!CDialogEnter::ParseNumber(temperatureText, temperature))
            {
                Refuse(Translate("Please enter a number."), temperatureId);
                return;
            }
            double emissivity = 0;
            if (!CDialogEnter::ParseNumber(emissivityText, emissivity))
            {
                Refuse(Translate("Please enter a number."), emissivityId);
                return;
            }
            point.temperature = CurrentUnitToKelvin(temperature);
            point.emissivity = emissivity;
        }
        // Tested in kelvin, so one limit serves whichever unit is current: -300 °C becomes -26.85
        // K and is refused. Rows taken over as shown pass through here too.
        if (!std::isfinite(point.temperature) || point.temperature <= 0)
        {
            Refuse(Translate("The temperature must be above absolute zero."), temperatureId);
            return;
        }
        // Written as a negated range so that NaN, for which both comparisons are false, is refused
        // as well.
        if (!(point.emissivity >= 0.01 && point.emissivity <= 1.0))
        {
            Refuse(Translate("The emissivity must be between 0.01 and 1."), emissivityId);
            return;
        }
        // The kelvin values are compared exactly: 20 and 20.0 clash, 20 and 20.01 do not.
        for (const CDynamicEmissivity::Point& earlier : points)
            if (earlier.temperature == point.temperature)
            {
                Refuse(Translate("Each temperature may be given only once."), temperatureId);
                return;
            }
        points.push_back(point);
    }
    if (points.empty())
    {
        Refuse(Translate("Enter at least one temperature with its emissivity."), IDC_TEMPERATURE_FIRST);
        return;
    }
    // The component is filled before m_result takes it, and m_result is set before the base class
    // closes the dialog, so a caller that sees IDOK finds the finished component.
    CRefcountPtr<CDynamicEmissivity> result(new CDynamicEmissivity(1));
    result->SetPoints(std::move(points));
    m_result = result;
    CDialog::OnOK();
}
} // namespace quarnet
