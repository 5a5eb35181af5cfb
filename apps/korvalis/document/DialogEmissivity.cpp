/*
 * Lets the user edit emissivity, ambient temperature and further correction parameters of an image
 * or one measuring object, then applies the result as one undoable change. The dialog works on a
 * private parameter set copied from the set in force, and a second copy keeps the values that come
 * back when the reset box is unticked. Values travel from a set into the controls and, at OK, from
 * the two edits back into the private set; the inspector works on that set's own properties. One
 * updating flag separates the dialog's own writes from the user's.
 */
#include "korvalis/document/DialogEmissivity.h"

#include "afx/Controls.h"
#include "afx/MessageBox.h"
#include "afx/Resource.h"
#include "basalt/ControlStyler.h"
#include "basalt/SystemFontManager.h"
#include "basalt/TranslatorCSV.h"
#include "basalt/Utils.h"
#include "kalo/core/CorrectParameterSet.h"
#include "kalo/core/TemperatureUnit.h"
#include "kalo/core/Thermo.h"
#include "kalo/core/ValueTexts.h"
#include "kalo/types/Kalo.h"
#include "kalo/types/KaloType.h"
#include "kalo_desk/DialogEmissivityTable.h"
#include "korvalis/analysis/AnaObject.h"
#include "korvalis/analysis/AnaObjectQueries.h"
#include "korvalis/automation/ProcessControlMode.h"
#include "korvalis/document/AnalysisObjectDialogPosition.h"
#include "korvalis/document/CorrectionTarget.h"
#include "korvalis/document/DewPointSentry.h"
#include "korvalis/document/ThermoDoc.h"
#include "korvalis/filters/AnaFilterEmissivity.h"

#include <algorithm>
#include <cstdio>
#include <initializer_list>
#include <mutex>
#include <vector>

namespace quarnet
{
namespace
{
using D = CDialogEmissivity;

// The template is built in code and must be registered before the dialog is created. The
// constructor calls this each time; the once flag lets a single registration through.
void RegisterTemplate()
{
    static std::once_flag once;
    std::call_once(
        once,
        []
        {
            constexpr DWORD edit = WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL;
            constexpr DWORD spin = UDS_ALIGNRIGHT | UDS_ARROWKEYS;
            afx::RegisterDialog(
                nullptr,
                afx::DialogTemplate{
                    D::IDD,
                    "S0023_Compensate Temperature",
                    0,
                    0,
                    169,
                    177,
                    WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_DLGFRAME,
                    "MS Shell Dlg",
                    8,
                    {
                        {"Button", static_cast<UINT>(-1), "", 7, 4, 155, 46, BS_GROUPBOX},
                        {"Static", D::kEmissivityLabel, "D0171_Emissivity:", 12, 14, 70, 8, SS_CENTER},
                        {"Edit", D::kEmissivityEdit, "", 14, 26, 44, 14, edit},
                        {"msctls_updown32", D::kEmissivitySpin, "", 58, 26, 11, 14, spin},
                        {"Button", D::kTableButton, "...", 71, 26, 12, 14, WS_TABSTOP},
                        {"Static", D::kAmbientLabel, "**(IR026_Ambient temp.):", 86, 14, 72, 8, SS_CENTER},
                        {"Edit", D::kAmbientEdit, "", 96, 26, 48, 14, edit},
                        {"msctls_updown32", D::kAmbientSpin, "", 144, 26, 11, 14, spin},
                        {"Static", D::kParametersPlace, "Parameters Place", 7, 55, 155, 80, 0},
                        {"Button", D::kResetCheck, "QV001931_Reset to image values", 7, 143, 155, 10,
                         WS_TABSTOP | BS_AUTOCHECKBOX},
                        {"Button", IDOK, "D0000_OK", 57, 157, 50, 14, WS_GROUP | WS_TABSTOP | BS_DEFPUSHBUTTON},
                        {"Button", IDCANCEL, "D0001_Cancel", 112, 157, 50, 14, WS_TABSTOP},
                    }});
        });
}

// Linear search by tag: the first match wins, parameters without a property are skipped, and null
// means the set has no such parameter.
ICorrectParameter* FindParameter(const CCorrectParameterSet& set, const char* tag)
{
    for (int i = 0; i < set.GetParameterCount(); ++i)
        if (const IProp* prop = set.GetParameter(i)->GetProp(); prop && prop->Tag() == tag)
            return set.GetParameter(i);
    return nullptr;
}

// Null covers two cases, a missing tag and a property of another type, so callers test the pointer
// before using it.
CPropDoubleImpl<IPropString>* FindDouble(const CCorrectParameterSet& set, const char* tag)
{
    ICorrectParameter* parameter = FindParameter(set, tag);
    return parameter ? dynamic_cast<CPropDoubleImpl<IPropString>*>(parameter->GetProp()) : nullptr;
}

// Every parameter of the target takes the value of the source's parameter of the same tag; the
// property events carry the sender.
void AssignValues(CCorrectParameterSet& target, const CCorrectParameterSet& source, void* sender)
{
    if (&target == &source)
        return;
    for (int i = 0; i < target.GetParameterCount(); ++i)
    {
        ICorrectParameter* own = target.GetParameter(i);
        // A tag the source lacks leaves the target's own value standing, so the two sets need not
        // hold the same parameters.
        if (const ICorrectParameter* given = FindParameter(source, own->GetProp()->Tag()))
            own->AssignFrom(given, sender);
    }
}

// A set for the thermogram holding the values of the source (the thermogram's own without one).
std::unique_ptr<CCorrectParameterSet> Recreate(const CThermo* thermo, const CCorrectParameterSet* source)
{
    auto set = std::make_unique<CCorrectParameterSet>(thermo, CString());
    if (source)
        AssignValues(*set, *source, nullptr);
    return set;
}

bool IsExtraParameter(const IProp* prop)
{
    return prop && prop->Tag() != CCorrectParameterSet::tag_emissivity &&
           prop->Tag() != CCorrectParameterSet::tag_ambient;
}

// The parameters beyond emissivity and ambient, as one composite for the inspector; the set
// keeps owning them.
class ExtraParameters : public CPropCompositeImpl<IPropComposite>
{
public:
    explicit ExtraParameters(const CCorrectParameterSet& set)
        : CPropCompositeImpl<IPropComposite>("extra_parameters", nullptr, CString(), CString())
    {
        // The pointers are collected once and stay borrowed, so the set must outlive this object.
        // The dialog declares its set before the composite, which makes the set go last.
        for (int i = 0; i < set.GetSubPropCount(); ++i)
            if (IProp* prop = set.GetSubProp(i); IsExtraParameter(prop))
                m_children.push_back(prop);
    }
    int GetSubPropCount() const override { return static_cast<int>(m_children.size()); }
    IProp* GetSubProp(int index) const override
    {
        return index >= 0 && index < GetSubPropCount() ? m_children[static_cast<size_t>(index)] : nullptr;
    }
    // How many rows the inspector shows.
    int VisibleCount() const
    {
        return static_cast<int>(
            std::count_if(m_children.begin(), m_children.end(), [](const IProp* p) { return p->IsVisible() != 0; }));
    }

private:
    std::vector<IProp*> m_children;
};

// The thermogram's values are calibrated temperatures whose correction its image type lets the
// user change.
bool IsWithTemperatureCompensation(const CThermo* thermo)
{
    if (!thermo || !thermo->IsValidImage() || thermo->m_valueKind != CThermo::vkTemperature ||
        (thermo->m_valueFlags & CThermo::vfValueDifference) != 0)
        return false;
    CKaloType* type = CKalo::GetType(thermo->m_typeId);
    return type && (type->GetPixelValueType(thermo) & 1) != 0 && type->GetEditableParameters() != 0;
}


// Reads a whole text as a number (surrounding blanks allowed).
bool ReadNumber(CString text, double& value)
{
    // The text arrives by value, so trimming leaves the caller's string alone: " 0.95 " is parsed
    // as "0.95", and blanks alone are refused before parsing.
    text.Trim();
    return !text.IsEmpty() && StringToDouble(text.GetString(), &value) == 1;
}

// Restores the updating flag when a scope ends.
class UpdatingScope
{
public:
    // The previous value is kept rather than assumed false, so an inner scope that ends does not
    // clear the flag for an outer one still running.
    explicit UpdatingScope(bool& flag) : m_flag(flag), m_previous(flag) { m_flag = true; }
    ~UpdatingScope() { m_flag = m_previous; }

private:
    bool& m_flag;
    bool m_previous;
};
} // namespace

// ---- the inspector's look

CCorrectPropInspectorStyler& CCorrectPropInspectorStyler::Instance()
{
    static CCorrectPropInspectorStyler styler;
    return styler;
}

int CCorrectPropInspectorStyler::GetSize(int index)
{
    return index == kNameColumnShare ? 60 : CPropertyInspector::Styler::GetSize(index);
}

long CCorrectPropInspectorStyler::GetLong(int index)
{
    return index == 0 ? 0 : CPropertyInspector::Styler::GetLong(index);
}

CRefcountPtr<ISplitterStyler> CCorrectPropInspectorStyler::CreateSplitterStyler()
{
    return CRefcountPtr<ISplitterStyler>(new CSplitterStylerFlat);
}

// ---- the dialog

BEGIN_MESSAGE_MAP(CDialogEmissivity, CDialog)
ON_BN_CLICKED(CDialogEmissivity::kResetCheck, OnResetClicked)
ON_BN_CLICKED(CDialogEmissivity::kTableButton, OnTableClicked)
ON_EN_CHANGE(CDialogEmissivity::kEmissivityEdit, OnEditChanged)
ON_EN_CHANGE(CDialogEmissivity::kAmbientEdit, OnEditChanged)
ON_NOTIFY(UDN_DELTAPOS, CDialogEmissivity::kEmissivitySpin, OnDeltaPosEmissivity)
ON_NOTIFY(UDN_DELTAPOS, CDialogEmissivity::kAmbientSpin, OnDeltaPosAmbient)
END_MESSAGE_MAP()

double CDialogEmissivity::MaxEmissivity(const CThermo* thermo)
{
    // Without a thermogram the stricter limit of 1 applies. The spin range, the check at OK and
    // the clamp after the table all use this value, so they agree.
    return thermo && (thermo->m_valueFlags & CThermo::vfEmissivityAbove1) != 0 ? 3.0 : 1.0;
}

CDialogEmissivity::CDialogEmissivity(ThermoDoc* document, AnaObject* object, BOOL focusEmissivity, CWnd* parent)
    : CDialog(IDD, parent), m_document(document), m_object(object), m_focusEmissivity(focusEmissivity)
{
    RegisterTemplate();
    const CThermo* thermo = Thermo();
    // Both sets are separate copies. CurrentSet may be null, and then the thermogram's own values
    // fill the first one; the second starts equal to it, so there is something to restore from the
    // beginning.
    m_set = Recreate(thermo, CurrentSet());
    m_saved = Recreate(thermo, m_set.get());
    // An object is judged by its own lock, the image by the automation; only a target that passes
    // this is then asked whether its thermogram allows correction.
    if (object ? IsAnalysisLocked(object) : IsAutomationModeActive())
        m_readOnly = true;
    else
        m_readOnly = !IsWithTemperatureCompensation(thermo);
    m_extras = std::make_unique<ExtraParameters>(*m_set);
    m_set->AddSink(this);
    m_dewPointSentry = std::make_unique<CDewPointSentry>(document, m_set.get());
}

CDialogEmissivity::~CDialogEmissivity()
{
    // The sentry refers to the edited set, so it goes while that set still exists, and the sink is
    // removed before the dialog stops being a valid receiver. The spins then let go of hosts that
    // refer back to this dialog.
    m_dewPointSentry.reset();
    m_set->RemoveSink(this);
    m_emissivitySpin.SetHost(nullptr);
    m_ambientSpin.SetHost(nullptr);
}

CThermo* CDialogEmissivity::Thermo() const
{
    return m_document ? m_document->GetThermo() : nullptr;
}

const CCorrectParameterSet* CDialogEmissivity::CurrentSet() const
{
    return m_document ? m_document->GetCorrectParameterSet(m_object) : nullptr;
}

// A control that does not exist counts as hidden, so ReadEdits passes over its field instead of
// refusing it.
bool CDialogEmissivity::IsVisible(UINT id) const
{
    // The control's own state: shown by step 5 of the start, whether or not the dialog is on screen.
    CWnd* item = GetDlgItem(static_cast<int>(id));
    return item && (item->GetStyle() & WS_VISIBLE) != 0;
}

// The order of the steps matters: the inspector changes the dialog's height, so it comes before
// the window is placed, and the values are filled in last, when the controls are ready.
BOOL CDialogEmissivity::OnInitDialog()
{
    CDialog::OnInitDialog();
    CThermo* thermo = Thermo();

    // 1. Texts and fonts.
    CTranslatorCSV::Instance().TranslateWindow(this);
    if (CFont* font = CSystemFontManager::Instance().GetGUIFontTT(1.0, 0))
        for (UINT id : {kEmissivityEdit, kAmbientEdit})
            if (CWnd* item = GetDlgItem(static_cast<int>(id)))
                item->SetFont(font);

    // 2. The inspector and the controls below it.
    PlaceInspector();

    // 3. Place and title.
    PlaceWindow();
    SetWindowText(GetObjectCaption(m_object, true));

    // 4. The spins.
    for (const auto& [spin, buddy] : {std::pair{kEmissivitySpin, kEmissivityEdit}, std::pair{kAmbientSpin, kAmbientEdit}})
        if (CWnd* item = GetDlgItem(static_cast<int>(spin)))
            item->SendMessage(UDM_SETBUDDY,
                              reinterpret_cast<WPARAM>(GetDlgItem(static_cast<int>(buddy))->GetSafeHwnd()));
    m_emissivitySpin.SetHost(&m_emissivityHost);
    m_ambientSpin.SetHost(&m_ambientHost);
    m_emissivitySpin.SetDecimals(2, 2);
    m_emissivitySpin.SetRange(kMinEmissivity, MaxEmissivity(thermo));
    if (const auto* emissivity = FindDouble(*m_set, CCorrectParameterSet::tag_emissivity))
        m_emissivitySpin.SetDefaultValue(emissivity->GetDouble());
    const int precision = TemperaturePrecision();
    m_ambientSpin.SetDecimals(precision, precision);
    // The limits are kept in Kelvin but the spin works in the unit on display: with Celsius, the
    // lower limit of 0 K becomes -273.15.
    m_ambientSpin.SetRange(KelvinToCurrentUnit(kMinAmbientKelvin), KelvinToCurrentUnit(kMaxAmbientKelvin));
    if (const auto* ambient = FindDouble(*m_set, CCorrectParameterSet::tag_ambient))
        m_ambientSpin.SetDefaultValue(ambient->GetDouble());

    // 5. What the thermogram carries is shown.
    const uint32_t presence = thermo ? thermo->m_presence : 0;
    // These presence bits decide more than the look: ReadEdits does not read a hidden edit, so
    // that parameter keeps the value it came with.
    const int showEmissivity = (presence & CThermo::pfEmissivity) != 0 ? SW_SHOW : SW_HIDE;
    const int showAmbient = (presence & CThermo::pfAmbient) != 0 ? SW_SHOW : SW_HIDE;
    for (UINT id : {kEmissivityEdit, kEmissivitySpin, kEmissivityLabel})
        GetDlgItem(static_cast<int>(id))->ShowWindow(showEmissivity);
    for (UINT id : {kAmbientEdit, kAmbientSpin, kAmbientLabel})
        GetDlgItem(static_cast<int>(id))->ShowWindow(showAmbient);
    if (showAmbient == SW_SHOW)
        SetDlgItemText(kAmbientLabel, AmbientName(thermo) + ":");
    // The box is offered only for an object that has a correction filter to drop; for the image it
    // stays hidden.
    GetDlgItem(kResetCheck)->ShowWindow(
        m_object && FindEmissivityFilterFor(m_object, m_document->GetAnaObjectOwner()) ? SW_SHOW : SW_HIDE);

    // 6. Nothing to change.
    if (m_readOnly)
    {
        for (UINT id : std::initializer_list<UINT>{kEmissivityEdit, kAmbientEdit, kEmissivitySpin, kAmbientSpin,
                                                   kTableButton, kResetCheck, IDOK})
            GetDlgItem(static_cast<int>(id))->EnableWindow(FALSE);
        if (m_inspector.GetSafeHwnd())
            m_inspector.EnableWindow(FALSE);
    }

    // 7. The values, and the first focus.
    ShowValues(*m_set);
    FocusEdit(m_focusEmissivity ? kEmissivityEdit : kAmbientEdit);
    return FALSE;
}

// Replaces the placeholder by the inspector and shifts what lies below by the difference in
// height. With a place of 120 pixels, 2 rows give max(60, 2 * 120 / 6 + 1 = 41) = 60 and 5 rows
// give 101; without rows the height is 0 and the space closes up.
void CDialogEmissivity::PlaceInspector()
{
    CWnd* place = GetDlgItem(kParametersPlace);
    if (!place)
        return;
    place->ShowWindow(SW_HIDE);
    CRect rect;
    place->GetWindowRect(&rect);
    ScreenToClient(&rect);
    const int placeHeight = rect.Height();
    int height = 0;
    const int count = static_cast<ExtraParameters*>(m_extras.get())->VisibleCount();
    if (count > 0)
    {
        height = std::max(placeHeight / 2, count * placeHeight / 6 + 1);
        rect.InflateRect(1, 1);
        rect.bottom = rect.top + height;
        m_inspector.SetStyler(&CCorrectPropInspectorStyler::Instance());
        // If creation fails there is no window handle, and the later uses, which test the handle,
        // leave the inspector out.
        if (m_inspector.Create(WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP, rect, this, kInspector))
            m_inspector.SetActiveProperty(m_extras.get());
    }
    // Four dialog units become pixels here. The template leaves 8 units between the place and the
    // reset box (55 + 80 = 135, box at 143), and this takes 4 of them away.
    CRect gap(0, 0, 0, 4);
    MapDialogRect(&gap);
    // For a place of 120 pixels, an inspector of 60 and a gap of 8, this is 60 - 120 - 8 = -68:
    // the controls move up and the dialog shrinks by 68 pixels. Seven rows give a height of 141
    // and dy = 13, so it grows.
    const int dy = (height - placeHeight) - gap.bottom;
    // The controls after the place, in tab order, and the dialog's bottom edge.
    for (UINT id : std::initializer_list<UINT>{kResetCheck, IDOK, IDCANCEL})
    {
        CWnd* item = GetDlgItem(static_cast<int>(id));
        if (!item)
            continue;
        CRect r;
        item->GetWindowRect(&r);
        ScreenToClient(&r);
        item->SetWindowPos(nullptr, r.left, r.top + dy, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    CRect window;
    GetWindowRect(&window);
    SetWindowPos(nullptr, 0, 0, window.Width(), window.Height() + dy,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void CDialogEmissivity::PlaceWindow()
{
    AnalysisObjectDialogPosition(m_document, m_object).PlaceDialog(this);
}

void CDialogEmissivity::ShowValues(const CCorrectParameterSet& set)
{
    // Filling an edit sends a change notification just as typing does; the flag keeps
    // OnEditChanged from unticking the reset box.
    UpdatingScope updating(m_updating);
    AssignValues(*m_set, set, this);
    if (const auto* emissivity = FindDouble(set, CCorrectParameterSet::tag_emissivity))
        SetDlgItemText(kEmissivityEdit, Emissivity2S(emissivity->GetDouble()));
    if (const auto* ambient = FindDouble(set, CCorrectParameterSet::tag_ambient))
        SetDlgItemText(kAmbientEdit, T2S(Thermo(), ambient->GetDouble()));
    if (m_inspector.GetSafeHwnd())
        m_inspector.RefreshValues();
}

std::unique_ptr<CCorrectParameterSet> CDialogEmissivity::ImageValues() const
{
    // Asking with a null object gives the image's set even when the dialog edits an object. The
    // result is a fresh copy the caller may change.
    return Recreate(Thermo(), m_document ? m_document->GetCorrectParameterSet(nullptr) : nullptr);
}

void CDialogEmissivity::FocusEdit(UINT id)
{
    CWnd* item = GetDlgItem(static_cast<int>(id));
    if (!item || !item->IsWindowVisible() || !item->IsWindowEnabled())
        return;
    GotoDlgCtrl(item);
    static_cast<CEdit*>(item)->SetSel(0, -1);
}

// Checks the fields in turn, emissivity first. A refused ambient value returns false after an
// accepted emissivity was already written, so on failure the set may be partly updated. In silent
// mode the result is always true and a refused field keeps the set's value.
bool CDialogEmissivity::ReadEdits(CCorrectParameterSet& set, bool silent)
{
    UpdatingScope updating(m_updating);
    if (IsVisible(kEmissivityEdit))
    {
        const double maximum = MaxEmissivity(Thermo());
        CString text;
        GetDlgItemText(kEmissivityEdit, text);
        double value = 0;
        auto* emissivity = FindDouble(set, CCorrectParameterSet::tag_emissivity);
        // Both limits are inclusive: with a maximum of 1, "1.00" passes and "1.2" is refused,
        // while a maximum of 3 lets it through. A set without the property is refused as well.
        if (ReadNumber(text, value) && value >= kMinEmissivity && value <= maximum && emissivity)
            emissivity->SetDouble(value, this);
        else if (!silent)
        {
            CString range;
            range.Format("%s\n[%.2f, %.2f].", TranslateText("S0148", "Please, enter a correct emissivity value.").GetString(),
                         kMinEmissivity, maximum);
            AfxMessageBox(range, MB_OK | MB_ICONEXCLAMATION);
            FocusEdit(kEmissivityEdit);
            return false;
        }
    }
    if (IsVisible(kAmbientEdit))
    {
        CString text;
        GetDlgItemText(kAmbientEdit, text);
        double value = 0;
        auto* ambient = FindDouble(set, CCorrectParameterSet::tag_ambient);
        const bool number = ReadNumber(text, value);
        // The range is tested in Kelvin, but the typed number itself is stored, so the property
        // works in the display unit. With Celsius, -300 is -26.85 K and is refused.
        const double kelvin = number ? CurrentUnitToKelvin(value) : 0.0;
        if (number && kelvin >= kMinAmbientKelvin && kelvin <= kMaxAmbientKelvin && ambient)
            ambient->SetDouble(value, this);
        else if (!silent)
        {
            AfxMessageBox(TranslateText("S0050", "Please, enter a correct temperature value."),
                          MB_OK | MB_ICONEXCLAMATION);
            FocusEdit(kAmbientEdit);
            return false;
        }
    }
    return true;
}

void CDialogEmissivity::OnOK()
{
    if (m_readOnly)
    {
        OnCancel();
        return;
    }
    m_reset = IsDlgButtonChecked(kResetCheck) == BST_CHECKED ? TRUE : FALSE;
    // When a field is refused the dialog stays open; m_reset is then taken again at the next OK.
    if (ReadEdits(*m_set, false))
        CDialog::OnOK();
}

void CDialogEmissivity::OnResetClicked()
{
    if (IsDlgButtonChecked(kResetCheck) != BST_CHECKED)
    {
        ShowValues(*m_saved);
        return;
    }
    // What is shown now, typed but unconfirmed values included, comes back when the box is
    // unchecked again.
    m_saved = Recreate(Thermo(), m_set.get());
    // Silent, because half-typed text must not block the box: with "abc" in the edit and 0.95 in
    // the edited set, 0.95 is what gets saved.
    ReadEdits(*m_saved, true);
    // The temporary set lives until ShowValues returns, which has copied its values by then. The
    // box stays ticked because the updating flag is set meanwhile.
    ShowValues(*ImageValues());
}

void CDialogEmissivity::OnTableClicked()
{
    std::unique_ptr<CCorrectParameterSet> set = ImageValues();
    auto* emissivity = FindDouble(*set, CCorrectParameterSet::tag_emissivity);
    CDialogEmissivityTable table(this, emissivity ? emissivity->GetDouble() : -1.0);
    if (table.DoModal() != IDOK)
        return;
    // The table's value is forced into the range ReadEdits accepts: with a maximum of 1, 1.2
    // becomes 1 and 0 becomes 0.01.
    if (emissivity)
        emissivity->SetDouble(std::clamp(table.GetEmissivity(), kMinEmissivity, MaxEmissivity(Thermo())), this);
    ShowValues(*set);
    FocusEdit(kEmissivityEdit);
}

void CDialogEmissivity::OnEditChanged()
{
    // Typed values are no longer the image's, so the box is unticked. CheckDlgButton sends no
    // click, so OnResetClicked does not run and the saved values do not overwrite the typed text.
    if (!m_updating && GetSafeHwnd())
        CheckDlgButton(kResetCheck, BST_UNCHECKED);
}

int CDialogEmissivity::OnEvent(const IProp*, CPropEventData* data)
{
    if (data && data->m_kind == CCorrectParameterSet::kEventParametersChanged)
    {
        if (m_inspector.GetSafeHwnd())
            m_inspector.SetActiveProperty(m_extras.get());
        return 1;
    }
    // Events carrying this dialog as sender come from ShowValues or ReadEdits; others, such as an
    // edit in the inspector, count as the user's change.
    if (!m_updating && (!data || data->m_param != this) && GetSafeHwnd())
        CheckDlgButton(kResetCheck, BST_UNCHECKED);
    return 1;
}

void CDialogEmissivity::OnDeltaPosEmissivity(NMHDR* header, LRESULT* result)
{
    auto* updown = reinterpret_cast<NMUPDOWN*>(header);
    // The spin gets a copy of the step, so the notification itself stays unaltered; a missing
    // header counts as step 0.
    int delta = updown ? updown->iDelta : 0;
    *result = m_emissivitySpin.OnDeltaPos(&delta);
}

void CDialogEmissivity::OnDeltaPosAmbient(NMHDR* header, LRESULT* result)
{
    auto* updown = reinterpret_cast<NMUPDOWN*>(header);
    int delta = updown ? updown->iDelta : 0;
    *result = m_ambientSpin.OnDeltaPos(&delta);
}

// ---- the command

void ShowEmissivityDialog(ThermoDoc* document, CWnd* view, AnaObject* object, int focusEmissivity)
{
    if (!document)
        return;
    // An object that is not a measuring one is dropped here, and the command then works on the
    // whole image.
    AnaObject* target = object && IsMeasuringObject(object) ? object : nullptr;
    CDialogEmissivity dialog(document, target, focusEmissivity ? TRUE : FALSE, view);
    if (dialog.DoModal() != IDOK)
        return;
    // The palette's dew-point isotherm follows the image's parameters while they change.
    CDewPointSentry sentry(document, document->GetCorrectParameterSet(nullptr));
    CorrectionTarget correction(document, target);
    // The remove flag needs an object: the image has no correction of its own to give up in favour
    // of another, so IsReset is ignored there.
    const int flags = CorrectionTarget::e_RecordUndo | (target && dialog.IsReset() ? CorrectionTarget::e_Remove : 0);
    if (!correction.SetCorrectParameters(dialog.GetParameters(), flags))
    {
        AfxMessageBox(correction.GetError(), MB_OK | MB_ICONEXCLAMATION);
        return;
    }
    document->SetModifiedFlag(TRUE);
}
} // namespace quarnet
