/*
 * Lets the user tick which measurements of an image's probes go into a trend, with a history
 * length and an aggregate time; a second dialog sets the file format, aggregate time and location
 * of a recording. A caller presets the selection, runs the dialog modally and reads the result
 * after OK. While the first dialog is open the check tree leads, and m_selection is rebuilt from
 * it whenever limits are calculated. History length and aggregate time adjust each other, and
 * m_busy keeps those programmatic changes from being taken for user input. The last function
 * installs the first dialog as the measurement chooser of file trends.
 */
#include "korvalis/probes/ThermoProbeTrendDialog.h"

#include "afx/Controls.h"
#include "afx/MessageBox.h"
#include "afx/Resource.h"
#include "basalt/TranslatorCSV.h"
#include "feedcore/ThermoProbe.h"
#include "feedcore/ThermoProbeTrendPeriod.h"
#include "kalo/core/MeasurementUnit.h"
#include "kalo/core/TemperatureUnit.h"
#include "korvalis/acquisition/RecordingLocation.h"
#include "korvalis/probes/ProbedThermoDoc.h"
#include "korvalis/probes/ProbedThermoImageByMeasurements.h"
#include "korvalis/probes/ThermoProbeFileTrendWindow.h"
#include "korvalis/probes/TrendFiles.h"

#include <algorithm>
#include <mutex>
#include <set>

namespace quarnet
{
namespace
{
constexpr DWORD kDialogStyle = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_DLGFRAME;

// Runs from each dialog's constructor, but the once flag lets only the first call register the
// template, also when several threads get here together.
void RegisterTemplate()
{
    static std::once_flag once;
    std::call_once(
        once,
        []
        {
            using D = ThermoProbeTrendDialog;
            afx::RegisterDialog(
                nullptr,
                afx::DialogTemplate{
                    D::IDD,
                    "QV002228_Trend Measurements",
                    0,
                    0,
                    214,
                    222,
                    kDialogStyle,
                    "MS Shell Dlg",
                    8,
                    {
                        {WC_TREEVIEW, D::kTree, "", 7, 7, 200, 150,
                         WS_BORDER | WS_TABSTOP | TVS_HASBUTTONS | TVS_HASLINES | TVS_LINESATROOT | TVS_SHOWSELALWAYS |
                             TVS_CHECKBOXES},
                        {"Static", 0xFFFF, "**(QV002229_History buffer):", 7, 165, 100, 8, SS_LEFT},
                        {"ComboBox", D::kHistory, "", 110, 163, 97, 120, WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST},
                        {"Static", 0xFFFF, "**(QV002230_Aggregate measurements):", 7, 183, 100, 8, SS_LEFT},
                        {"Edit", D::kAggregateTime, "", 110, 181, 50, 14, WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL},
                        {"msctls_updown32", D::kAggregateSpin, "", 160, 181, 11, 14, UDS_ALIGNRIGHT | UDS_ARROWKEYS},
                        {"Static", 0xFFFF, "QV000780_s", 175, 183, 30, 8, SS_LEFT},
                        {"Button", IDOK, "D0000_OK", 103, 201, 50, 14, WS_GROUP | WS_TABSTOP | BS_DEFPUSHBUTTON},
                        {"Button", IDCANCEL, "D0001_Cancel", 157, 201, 50, 14, WS_TABSTOP},
                    }});
        });
}

// Tells real measurement numbers from the marker kWholeSource that source items carry.
// CollectSelection and UpdateOK rely on that marker lying outside this range.
bool IsMeasurementNumber(int measurement)
{
    return measurement >= 0 && measurement < e_ThermoProbeMeasurementCount;
}

// The group caption of a kind: spots, lines and areas have their own; the other kinds show their
// word.
CString KindGroupLabel(int kind)
{
    switch (kind)
    {
    case e_ThermoProbeTypeSpot:
        return ProbeGroupDisplayName(0);
    case e_ThermoProbeTypeLine:
        return ProbeGroupDisplayName(1);
    case e_ThermoProbeTypeArea:
        return ProbeGroupDisplayName(2);
    default:
        return InternalName(static_cast<e_ThermoProbeType>(kind));
    }
}
} // namespace

// A measurement without a unit text gives an empty suffix, so its label does not end in empty
// brackets.
CString GetUnitSuffix(e_ThermoProbeMeasurement measurement)
{
    const CString unit = DisplayUnitText(MeasurementUnit(measurement));
    return unit.IsEmpty() ? CString() : " (" + unit + ")";
}

CString GetMeasurementLabel(e_ThermoProbeMeasurement measurement)
{
    return DisplayName(measurement, 0) + GetUnitSuffix(measurement);
}

CString GetSourceLabel(const ThermoProbe& source)
{
    // A spot is a single tree item that stands for its default measurement, so its unit belongs on
    // this label. Other sources show units on the measurement items below them.
    if (source.GetKind() == e_ThermoProbeTypeSpot)
        return source.GetDisplayName() +
               GetUnitSuffix(static_cast<e_ThermoProbeMeasurement>(source.GetDefaultMeasurement()));
    return source.GetDisplayName();
}

int CountValidMeasurements(const ThermoProbe& source)
{
    int count = 0;
    for (int m = 0; m < e_ThermoProbeMeasurementCount; ++m)
        if (source.IsMeasurementValid(m))
            ++count;
    return count;
}

// The set drops repeats: three measurements of which two share a unit count as 2. OnOK uses the
// result to limit what one diagram has to show.
int CountMeasurementUnits(const std::vector<ThermoProbeMeasurementId>& ids)
{
    std::set<int> units;
    for (const ThermoProbeMeasurementId& id : ids)
        units.insert(MeasurementUnit(id.measurement));
    return static_cast<int>(units.size());
}

// ----- the measurement dialog

ThermoProbeTrendDialog::ThermoProbeTrendDialog(ProbedThermoImage* image, int mode, CWnd* parent)
    : CDialog(IDD, parent), m_image(image), m_mode(mode)
{
    // The base class only got the dialog id, so the template behind it has to be registered before
    // the dialog is run.
    RegisterTemplate();
}

ThermoProbeTrendDialog::~ThermoProbeTrendDialog()
{
    // Detaches the spin from m_spinHost while both members still exist.
    m_spin.SetHost(nullptr);
}

// Returns null for the group captions, which are inserted without item data. Callers use that null
// to tell a group from a source or a measurement.
const ThermoProbeMeasurementId* ThermoProbeTrendDialog::GetItemId(HTREEITEM item) const
{
    return item ? reinterpret_cast<const ThermoProbeMeasurementId*>(m_tree.GetItemData(item)) : nullptr;
}

BOOL ThermoProbeTrendDialog::OnInitDialog()
{
    // Stays set until all controls are filled. Setting the aggregate time can raise EN_CHANGE, and
    // UpdateHistoryLength would then replace the stored history length before the user has done
    // anything.
    m_busy = 1;
    CDialog::OnInitDialog();
    CTranslatorCSV::Instance().TranslateWindow(this);
    m_tree.SubclassDlgItem(kTree, this);
    // These two modes offer just the tree and the two buttons. The other controls are hidden, not
    // removed, so they are still filled below and OnOK still reads the period and aggregate time
    // from them.
    if (m_mode == kModeMeasurementsOnly || m_mode == kModeFile)
    {
        for (CWnd* child = GetWindow(GW_CHILD); child; child = child->GetWindow(GW_HWNDNEXT))
        {
            const int id = child->GetDlgCtrlID();
            if (id != kTree && id != IDOK && id != IDCANCEL)
                child->ShowWindow(SW_HIDE);
        }
    }
    FillTree();

    CComboBox* history = static_cast<CComboBox*>(GetDlgItem(kHistory));
    int selected = -1;
    for (int p = 0; p < e_ThermoProbeTrendPeriodCount && history; ++p)
    {
        const int index = history->AddString(ToDisplayStringPeriodLength(static_cast<e_ThermoProbeTrendPeriod>(p)));
        // The period number is kept as item data, so SelectedPeriod and UpdateHistoryLength do not
        // depend on list positions.
        history->SetItemData(index, static_cast<DWORD_PTR>(p));
        if (p == m_parameters.fullPeriod)
            selected = index;
    }
    // A stored period that is not in the list falls back to the first entry.
    if (history)
        history->SetCurSel(selected >= 0 ? selected : 0);

    m_spin.SetHost(&m_spinHost);
    m_spin.SetDecimals(1, 3);
    m_spin.SetDefaultValue(10);
    // The lower limit is the minimum for the 10 second period with as many measurements as the
    // caller preselected.
    m_spin.SetRange(
        ThermoProbeTrendMinAggregateTimeS(e_ThermoProbeTrendPeriod10Seconds, static_cast<int>(m_selection.size())),
        ThermoProbeTrendMaxAggregateTimeS());
    m_spin.SetPosition(m_parameters.aggregateTimeS);
    UpdateOK();
    m_busy = 0;
    return TRUE;
}

HTREEITEM ThermoProbeTrendDialog::AddItem(const CString& label, HTREEITEM parent, const ThermoProbeMeasurementId& id,
                                          bool checked)
{
    HTREEITEM item = m_tree.InsertItem(label, parent, TVI_LAST);
    // Each id has its own heap allocation because the tree keeps a raw pointer to it. Storing the
    // ids directly in the vector would leave those pointers dangling when it grows. The entries
    // must stay as long as the tree items are in use.
    m_itemIds.push_back(std::make_unique<ThermoProbeMeasurementId>(id));
    m_tree.SetItemData(item, reinterpret_cast<DWORD_PTR>(m_itemIds.back().get()));
    m_tree.SetItemCheckable(item, 1, checked ? COptionsTreeCtrl::StateChecked : COptionsTreeCtrl::StateUnchecked);
    return item;
}

// Builds up to three levels: kind, source, measurement. The preset m_selection decides the initial
// checks, so it has to be filled before the dialog is run. Without an image the tree stays empty.
void ThermoProbeTrendDialog::FillTree()
{
    if (!m_image)
        return;
    auto selected = [&](const ThermoProbeMeasurementId& id)
    { return std::find(m_selection.begin(), m_selection.end(), id) != m_selection.end(); };
    const ThermoProbeNameConverter& converter = m_image->GetNameConverter();
    for (int kind = 0; kind < e_ThermoProbeTypeCount; ++kind)
    {
        const int count = m_image->GetProbeCount(kind);
        if (count == 0)
            continue;
        HTREEITEM group = nullptr;
        for (int position = 0; position < count; ++position)
        {
            // A source is read whole before the next one is asked for: an image may hand out the
            // same object for every position.
            ThermoProbe* source = m_image->GetProbeAt(kind, position);
            if (!source || CountValidMeasurements(*source) == 0)
                continue;
            if (!group)
            {
                group = m_tree.InsertItem(KindGroupLabel(kind), TVI_ROOT, TVI_LAST);
                m_tree.SetItemGroup(group, 1);
            }
            // Ids are built from the internal name, not the displayed one, and the preset
            // selection is compared with these ids.
            CString internal;
            converter.ToInternalName(internal, source->GetDisplayName());
            // A spot offers only its default measurement, directly below the group. A preset id
            // naming another measurement of the same spot matches no item and ends up unticked.
            if (kind == e_ThermoProbeTypeSpot)
            {
                const ThermoProbeMeasurementId id{
                    internal, static_cast<e_ThermoProbeMeasurement>(source->GetDefaultMeasurement())};
                AddItem(GetSourceLabel(*source), group, id, selected(id));
                continue;
            }
            // The source item starts unticked because the state of its measurements is known only
            // after the loop below.
            const ThermoProbeMeasurementId whole{internal, static_cast<e_ThermoProbeMeasurement>(kWholeSource)};
            HTREEITEM item = AddItem(GetSourceLabel(*source), group, whole, false);
            m_tree.SetItemGroup(item, 1);
            bool anyChecked = false;
            for (int m = 0; m < e_ThermoProbeMeasurementCount; ++m)
            {
                if (!source->IsMeasurementValid(m))
                    continue;
                const ThermoProbeMeasurementId id{internal, static_cast<e_ThermoProbeMeasurement>(m)};
                const bool checked = selected(id);
                anyChecked |= checked;
                AddItem(GetMeasurementLabel(id.measurement), item, id, checked);
            }
            // CollectSelection skips everything below an unticked source, so a source with a
            // preset measurement must be ticked too, or that choice would be lost as soon as the
            // selection is collected.
            if (anyChecked)
            {
                m_tree.SetCheck(item, COptionsTreeCtrl::StateChecked);
                m_tree.Expand(item, TVE_EXPAND);
            }
        }
        // A kind whose sources all offer nothing shows no group.
        if (group)
            m_tree.Expand(group, TVE_EXPAND);
    }
    // Connected last, so filling the tree does not run OnItemChanged for the checks set above.
    m_tree.SetChangeSink(this);
}

// Rebuilds the selection depth first, in tree order. A ticked line with two ticked measurements
// adds two ids; an unticked one adds none, even if measurements below it are still ticked. Preset
// ids that have no tree item are dropped here.
void ThermoProbeTrendDialog::CollectSelection()
{
    m_selection.clear();
    auto walk = [&](auto&& self, HTREEITEM parent) -> void
    {
        for (HTREEITEM item = m_tree.GetChildItem(parent); item; item = m_tree.GetNextSiblingItem(item))
        {
            const ThermoProbeMeasurementId* id = GetItemId(item);
            const bool checked = m_tree.GetCheck(item) == COptionsTreeCtrl::StateChecked;
            if (id && checked && IsMeasurementNumber(id->measurement))
                m_selection.push_back(*id);
            // Group items hold sources; a source's measurements count only while it is checked.
            if (!id || (checked && id->measurement == kWholeSource))
                self(self, item);
        }
    };
    walk(walk, TVI_ROOT);
}

// Keeps a source and its measurements consistent after a check changes, then updates the limits
// and the OK button. m_busy ends the nested calls that the SetCheck calls below may cause.
void ThermoProbeTrendDialog::OnItemChanged(COptionsTreeCtrl*, HTREEITEM item)
{
    if (m_busy)
        return;
    const ThermoProbeMeasurementId* id = GetItemId(item);
    if (!id)
        return;
    m_busy = 1;
    const bool checked = m_tree.GetCheck(item) == COptionsTreeCtrl::StateChecked;
    if (id->measurement == kWholeSource)
    {
        bool childChecked = false;
        for (HTREEITEM child = m_tree.GetChildItem(item); child; child = m_tree.GetNextSiblingItem(child))
            childChecked |= m_tree.GetCheck(child) == COptionsTreeCtrl::StateChecked;
        int fallback = -1;
        // Ticking a source that has no ticked measurement also ticks its default one, so that the
        // tick selects something. If the image knows no default, the source is just expanded for
        // the user to choose.
        if (checked && !childChecked && m_image && m_image->GetDefaultMeasurement(id->source, fallback))
        {
            for (HTREEITEM child = m_tree.GetChildItem(item); child; child = m_tree.GetNextSiblingItem(child))
                if (GetItemId(child)->measurement == fallback)
                    m_tree.SetCheck(child, COptionsTreeCtrl::StateChecked);
            m_tree.Expand(item, TVE_EXPAND);
        }
        else if (checked)
            m_tree.Expand(item, TVE_EXPAND);
        else if (m_tree.IsExpanded(item))
            m_tree.Expand(item, TVE_COLLAPSE);
    }
    else if (HTREEITEM parent = m_tree.GetParentItem(item);
             parent && GetItemId(parent) && GetItemId(parent)->measurement == kWholeSource)
    {
        // A ticked measurement counts only under a ticked source, so the source follows it. With
        // two measurements ticked, clearing one leaves the source ticked; clearing the second
        // unticks it. Spots do not get here, as their parent is a group without an id.
        if (checked)
            m_tree.SetCheck(parent, COptionsTreeCtrl::StateChecked);
        else
        {
            bool anyChecked = false;
            for (HTREEITEM child = m_tree.GetChildItem(parent); child; child = m_tree.GetNextSiblingItem(child))
                anyChecked |= m_tree.GetCheck(child) == COptionsTreeCtrl::StateChecked;
            if (!anyChecked)
                m_tree.SetCheck(parent, COptionsTreeCtrl::StateUnchecked);
        }
    }
    // Must be cleared first: UpdateAggregateTime returns at once while it is set.
    m_busy = 0;
    UpdateAggregateTime(true);
    UpdateOK();
}

// Without a combo box or a selected entry, the period from the parameters applies.
e_ThermoProbeTrendPeriod ThermoProbeTrendDialog::SelectedPeriod() const
{
    const CComboBox* history = static_cast<const CComboBox*>(GetDlgItem(kHistory));
    const int index = history ? history->GetCurSel() : -1;
    if (index < 0)
        return m_parameters.fullPeriod;
    return static_cast<e_ThermoProbeTrendPeriod>(history->GetItemData(index));
}

// Replaces the aggregate time, including one the user typed, with the minimum for the selected
// period and number of ticked measurements. m_busy keeps the resulting edit change from moving the
// history length in turn.
void ThermoProbeTrendDialog::UpdateAggregateTime(bool afterTreeChange)
{
    if (m_busy)
        return;
    m_busy = 1;
    CollectSelection();
    const double minimum = ThermoProbeTrendMinAggregateTimeS(SelectedPeriod(), static_cast<int>(m_selection.size()));
    m_spin.SetPosition(minimum);
    m_busy = 0;
    // Once a tree change brings the minimum down to the value for 10 seconds and no measurements,
    // the history is set to the longest period possible with it. After a period change this is
    // skipped, as it could override the entry the user just picked. The exact comparison works
    // because both values come from the same function.
    if (afterTreeChange && minimum == ThermoProbeTrendMinAggregateTimeS(e_ThermoProbeTrendPeriod10Seconds, 0))
        UpdateHistoryLength();
}

// The reverse direction of UpdateAggregateTime: selects the longest period that the current
// aggregate time and number of measurements allow. If the list has no entry for it, the selection
// stays as it is.
void ThermoProbeTrendDialog::UpdateHistoryLength()
{
    if (m_busy)
        return;
    m_busy = 1;
    CollectSelection();
    const e_ThermoProbeTrendPeriod longest =
        ThermoProbeTrendLongestTrendPeriod(m_spin.GetPosition(), static_cast<int>(m_selection.size()));
    if (CComboBox* history = static_cast<CComboBox*>(GetDlgItem(kHistory)))
        for (int i = 0; i < history->GetCount(); ++i)
            if (static_cast<int>(history->GetItemData(i)) == longest)
            {
                history->SetCurSel(i);
                break;
            }
    m_busy = 0;
}

void ThermoProbeTrendDialog::UpdateOK()
{
    bool any = false;
    auto walk = [&](auto&& self, HTREEITEM parent) -> void
    {
        // The first hit sets the shared flag, which ends the loops on all levels of the recursion.
        for (HTREEITEM item = m_tree.GetChildItem(parent); item && !any; item = m_tree.GetNextSiblingItem(item))
        {
            const ThermoProbeMeasurementId* id = GetItemId(item);
            if (id && IsMeasurementNumber(id->measurement) && m_tree.GetCheck(item) == COptionsTreeCtrl::StateChecked)
                any = true;
            self(self, item);
        }
    };
    walk(walk, TVI_ROOT);
    if (CWnd* ok = GetDlgItem(IDOK))
        ok->EnableWindow(any);
}

BOOL ThermoProbeTrendDialog::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const int id = LOWORD(wParam);
    const int code = HIWORD(wParam);
    // Windows sends CBN_SELCHANGE for a user's choice but not for SetCurSel, so the selection made
    // in UpdateHistoryLength does not come back here.
    if (id == kHistory && code == CBN_SELCHANGE)
    {
        UpdateAggregateTime(false);
        return TRUE;
    }
    // EN_CHANGE also arrives when the program sets the text; in that case m_busy makes the call
    // below return without effect.
    if (id == kAggregateTime && code == EN_CHANGE)
    {
        UpdateHistoryLength();
        return TRUE;
    }
    return CDialog::OnCommand(wParam, lParam);
}

BOOL ThermoProbeTrendDialog::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    auto* header = reinterpret_cast<NMHDR*>(lParam);
    // The template gives the up-down control no automatic buddy, so the arrows change the number
    // through m_spin. Its return value goes back to the control, where a nonzero result prevents
    // the control's own position change.
    if (header && header->idFrom == static_cast<UINT_PTR>(kAggregateSpin) && header->code == UDN_DELTAPOS)
    {
        auto* updown = reinterpret_cast<NMUPDOWN*>(header);
        int delta = updown->iDelta;
        *pResult = m_spin.OnDeltaPos(&delta);
        return TRUE;
    }
    if (wParam == kTree && header && header->code == static_cast<UINT>(NM_CLICK))
        m_tree.SyncChecksFromControl();
    return CDialog::OnNotify(wParam, lParam, pResult);
}

void ThermoProbeTrendDialog::OnOK()
{
    // CollectSelection reads the checks through m_tree, so they are synchronised with the control
    // once more before the final selection is taken.
    m_tree.SyncChecksFromControl();
    CollectSelection();
    // One diagram takes at most two units: ids with two units pass, a third unit brings up the
    // message and leaves the dialog open. kModeMeasurementsOnly is exempt, kModeFile is not.
    if (m_mode == kModeMeasurementsOnly || CountMeasurementUnits(m_selection) < 3)
    {
        // With nothing selected the dialog stays open and the parameters keep their values. They
        // are written only on acceptance, whereas m_selection also changes during editing, so a
        // caller must not use it after a cancel.
        if (m_selection.empty())
            return;
        m_parameters.fullPeriod = SelectedPeriod();
        m_parameters.aggregateTimeS = m_spin.GetPosition();
        CDialog::OnOK();
        return;
    }
    AfxMessageBox(
        TranslateText("QV002254", "More than two measurement units cannot be displayed on one trend diagram."),
        MB_OK | MB_ICONINFORMATION);
}

// ----- the recording dialog

namespace
{
// A free function because the base class constructor needs a location before m_parameters exists.
CRefcountPtr<RecordingLocation> LocationOrDefault(const ThermoProbeTrendRecorderParameters& parameters)
{
    if (parameters.location)
        return parameters.location;
    return RecordingLocation::InitDefault(TranslateText("QV002255", "trend"));
}
} // namespace

// Works on a copy of the parameters; the caller's own are changed only through GetParameters.
ThermoProbeTrendRecordingDialog::ThermoProbeTrendRecordingDialog(const ThermoProbeTrendRecorderParameters& parameters,
                                                                 CWnd* parent)
    : RecordingLocationDialog(*LocationOrDefault(parameters), parent, TrendTemplate{}), m_parameters(parameters)
{
    RegisterRecordingLocationTemplates();
}

ThermoProbeTrendRecordingDialog::~ThermoProbeTrendRecordingDialog()
{
    m_spin.SetHost(nullptr);
}

BOOL ThermoProbeTrendRecordingDialog::OnInitDialog()
{
    RecordingLocationDialog::OnInitDialog();
    m_spin.SetHost(&m_spinHost);
    m_spin.SetDecimals(1, 3);
    m_spin.SetDefaultValue(1);
    // The measurement count is passed as 0, so the lower limit does not depend on how many
    // measurements are recorded.
    m_spin.SetRange(ThermoProbeTrendMinAggregateTimeS(e_ThermoProbeTrendPeriod10Seconds, 0),
                    ThermoProbeTrendMaxAggregateTimeS());
    m_spin.SetPosition(m_parameters.aggregateTimeS);
    if (CComboBox* format = static_cast<CComboBox*>(GetDlgItem(kTrendFormat)))
    {
        for (int f = 0; f <= 1; ++f)
        {
            CString text;
            text.Format("%s (*.%s)", GetTrendFormatName(f).GetString(), GetTrendFileExtension(f).GetString());
            const int index = format->AddString(text);
            format->SetItemData(index, static_cast<DWORD_PTR>(f));
            // Entry 0 is selected first as a fallback. With a stored format of 1 the second pass
            // moves the selection to that format's entry; an unknown format leaves the first entry
            // selected.
            if (f == m_parameters.fileFormat || index == 0)
                format->SetCurSel(index);
        }
    }
    return TRUE;
}

BOOL ThermoProbeTrendRecordingDialog::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    auto* header = reinterpret_cast<NMHDR*>(lParam);
    if (header && header->idFrom == static_cast<UINT_PTR>(kTrendAggregateSpin) && header->code == UDN_DELTAPOS)
    {
        auto* updown = reinterpret_cast<NMUPDOWN*>(header);
        int delta = updown->iDelta;
        *pResult = m_spin.OnDeltaPos(&delta);
        return TRUE;
    }
    return RecordingLocationDialog::OnNotify(wParam, lParam, pResult);
}

void ThermoProbeTrendRecordingDialog::OnOK()
{
    if (const CComboBox* format = static_cast<const CComboBox*>(GetDlgItem(kTrendFormat)))
    {
        const int index = format->GetCurSel();
        if (index >= 0)
            m_parameters.fileFormat = static_cast<int>(format->GetItemData(index));
    }
    m_parameters.aggregateTimeS = m_spin.GetPosition();
    RecordingLocationDialog::OnOK();
    // Read only after the base class has handled OK, so the result includes whatever that handler
    // settles about the location.
    m_parameters.location = GetLocation();
}

// Copies these four fields one by one, so anything else in the caller's structure is kept. To be
// called after OK, since OnOK is what moves the control values into m_parameters.
void ThermoProbeTrendRecordingDialog::GetParameters(ThermoProbeTrendRecorderParameters& parameters) const
{
    parameters.fileFormat = m_parameters.fileFormat;
    parameters.location = m_parameters.location;
    parameters.append = m_parameters.append;
    parameters.aggregateTimeS = m_parameters.aggregateTimeS;
}
// Has to run before a file trend asks for measurements. The installed function returns false on
// cancel and then leaves the caller's list untouched.
void UseTrendDialogForFileTrends()
{
    SetFileTrendMeasurementChooser(
        [](CWnd* parent, const std::vector<ThermoProbeMeasurementId>& all,
           const std::vector<ThermoProbeMeasurementId>& preselected, std::vector<ThermoProbeMeasurementId>& chosen)
        {
            // The dialog needs an image to list sources from, so one is made from the available
            // ids. It is declared before the dialog and therefore outlives it.
            CRefcountPtr<ProbedThermoImage> source = ProbedThermoImageByMeasurements::Create(all);
            ThermoProbeTrendDialog dialog(source, ThermoProbeTrendDialog::kModeFile, parent);
            // Has to be set before DoModal, because the tree takes its initial checks from it
            // while the dialog opens.
            dialog.GetSelection() = preselected;
            if (dialog.DoModal() != IDOK)
                return false;
            chosen = dialog.GetSelection();
            return true;
        });
}
} // namespace quarnet
