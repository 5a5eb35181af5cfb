/*
 * Builds the modal dialogs in which the user edits a condition or a condition filter. Each EditUI
 * collects what can be offered, creates a ConditionEditDialog on its own stack and gives it two
 * lambdas: fill puts the members into the controls, read takes them back. On OK the dialog checks
 * the name, calls read to check the fields into locals, calls it again to copy them into the
 * condition, and sets the name last, so a refused entry or Cancel leaves the condition untouched.
 * The templates are built in code and registered once, before the first dialog runs.
 */
#include "feedcore/ActionConditionDialogs.h"

#include "afx/CommonControls.h"
#include "afx/Controls.h"
#include "afx/Dialog.h"
#include "afx/MessageBox.h"
#include "afx/Resource.h"
#include "basalt/DialogEnter.h"
#include "basalt/TranslatorCSV.h"
#include "feedcore/ActionConditionTypes.h"
#include "feedcore/ActionFunctionSurrounding.h"
#include "feedcore/DAQDevicePool.h"
#include "feedcore/DecoratedActionCondition.h"
#include "feedcore/PTZDevice.h"
#include "feedcore/ThermoProbe.h"
#include "kalo/core/MeasurementUnit.h"

#include <algorithm>
#include <functional>
#include <mutex>
#include <vector>

namespace quarnet
{
namespace
{
using CondDlgIds = ActionConditionDialogIds;

constexpr DWORD kConditionDialogStyle = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_DLGFRAME;
// There is no CBS_SORT here, and there must not be: FillConditionChoice and ConditionChoice treat
// the item index as the setting's value, which holds only while items stay in the order they were
// added.
constexpr DWORD kConditionComboStyle = WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST;
constexpr DWORD kConditionEditStyle = WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL;

// A template of the common frame: the name in the first row, the rows given, OK and Cancel.
afx::DialogTemplate ConditionDialogTemplate(UINT id, const char* caption, std::vector<afx::DialogItemTemplate> rows)
{
    // The height is 0 for now, because it depends on the rows; it is set once they are all placed.
    afx::DialogTemplate t{id, caption, 0, 0, 240, 0, kConditionDialogStyle, "MS Shell Dlg", 8, {}};
    t.items.push_back({"Static", 0xFFFF, "V0005_Name", 7, 9, 70, 8, 0});
    t.items.push_back({"Edit", CondDlgIds::kName, "", 80, 7, 153, 13, kConditionEditStyle});
    // y is the top of the current row. A label sits 2 units lower, to line up with the text of its
    // field, and does not advance y, so the control after it lands on the same row; a control
    // moves y on by 18. With one label and one combo, as for presets, the label is at 27, the
    // combo at 25, y ends at 43, the buttons go to 47 and the height becomes 68.
    short y = 25;
    for (afx::DialogItemTemplate& row : rows)
    {
        // A list box takes the full width and its own height, so it advances y by that height plus
        // a gap of 5: placed at 43 with height 90, it puts the next row at 138.
        if (row.className == CString("ListBox"))
        {
            row.y = y;
            t.items.push_back(row);
            y = static_cast<short>(y + row.cy + 5);
            continue;
        }
        row.y = static_cast<short>(y + (row.className == CString("Static") ? 2 : 0));
        t.items.push_back(row);
        if (row.className != CString("Static"))
            y = static_cast<short>(y + 18);
    }
    t.items.push_back(
        {"Button", IDOK, "D0000_OK", 129, static_cast<short>(y + 4), 50, 14, WS_TABSTOP | BS_DEFPUSHBUTTON});
    t.items.push_back({"Button", IDCANCEL, "Cancel", 183, static_cast<short>(y + 4), 50, 14, WS_TABSTOP});
    t.cy = static_cast<short>(y + 25);
    return t;
}

afx::DialogItemTemplate ConditionLabel(const char* text)
{
    return {"Static", 0xFFFF, text, 7, 0, 70, 8, 0};
}

// For a combo box the template height includes the dropped-down list, hence 80 instead of 13; the
// closed box still fits the row step of 18.
afx::DialogItemTemplate ConditionField(const char* className, UINT id, DWORD style, const char* text = "")
{
    return {className, id, text, 80, 0, 153, className == CString("ComboBox") ? short(80) : short(13), style};
}

void RegisterConditionDialogTemplates()
{
    // Every dialog's constructor comes through here, so call_once keeps the templates from being
    // registered again, also when two threads open their first dialog together.
    static std::once_flag once;
    std::call_once(
        once,
        []
        {
            afx::RegisterDialog(
                nullptr,
                ConditionDialogTemplate(
                    CondDlgIds::kTemperature, "Measurement Condition",
                    {ConditionLabel("Measurement:"),
                     ConditionField("ComboBox", CondDlgIds::kSource, kConditionComboStyle), ConditionLabel("Compare:"),
                     ConditionField("ComboBox", CondDlgIds::kChoice, kConditionComboStyle),
                     ConditionLabel("Threshold:"), ConditionField("Edit", CondDlgIds::kValue, kConditionEditStyle),
                     ConditionLabel("Hysteresis:"),
                     ConditionField("Edit", CondDlgIds::kHysteresis, kConditionEditStyle),
                     ConditionLabel("Time shift [s]:"),
                     ConditionField("Edit", CondDlgIds::kTimeShift, kConditionEditStyle)}));
            afx::RegisterDialog(
                nullptr,
                ConditionDialogTemplate(
                    CondDlgIds::kDAQ, "DAQ Condition",
                    {ConditionLabel("Input:"), ConditionField("ComboBox", CondDlgIds::kSource, kConditionComboStyle),
                     ConditionLabel("Level:"), ConditionField("Edit", CondDlgIds::kValue, kConditionEditStyle),
                     ConditionField("Button", CondDlgIds::kInvert, WS_TABSTOP | BS_AUTOCHECKBOX, "Inverted")}));
            afx::RegisterDialog(nullptr, ConditionDialogTemplate(
                                             CondDlgIds::kPTZ, "P&&T Condition",
                                             {ConditionLabel("Preset:"),
                                              ConditionField("ComboBox", CondDlgIds::kSource, kConditionComboStyle)}));
            afx::RegisterDialog(
                nullptr, ConditionDialogTemplate(CondDlgIds::kTimePulse, "Timer Condition",
                                                 {ConditionLabel("Period [s]:"),
                                                  ConditionField("Edit", CondDlgIds::kValue, kConditionEditStyle)}));
            // The list box needs LBS_MULTIPLESEL for the SetSel calls that mark the operands, and
            // must stay without LBS_SORT, since ActionConditionCombo::EditUI finds a condition by
            // its item position.
            afx::RegisterDialog(
                nullptr, ConditionDialogTemplate(CondDlgIds::kCombo, "Combination Condition",
                                                 {ConditionLabel("True when:"),
                                                  ConditionField("ComboBox", CondDlgIds::kChoice, kConditionComboStyle),
                                                  {"ListBox", CondDlgIds::kOperands, "", 7, 0, 226, 90,
                                                   WS_TABSTOP | WS_BORDER | WS_VSCROLL | LBS_MULTIPLESEL}}));
            afx::RegisterDialog(nullptr, ConditionDialogTemplate(
                                             CondDlgIds::kImageHeader, "Image Marker Condition",
                                             {ConditionLabel("True when:"),
                                              ConditionField("ComboBox", CondDlgIds::kChoice, kConditionComboStyle)}));
            // Kept in a variable rather than passed straight on, because the name edit has to be
            // changed first. It is items[1], as ConditionDialogTemplate pushes the name label and
            // then the name edit before any row.
            afx::DialogTemplate decoration = ConditionDialogTemplate(
                CondDlgIds::kDecoration, "Condition Filter",
                {ConditionLabel("On delay [s]:"), ConditionField("Edit", CondDlgIds::kOnDelay, kConditionEditStyle),
                 ConditionLabel("Off delay [s]:"), ConditionField("Edit", CondDlgIds::kOffDelay, kConditionEditStyle),
                 ConditionField("Button", CondDlgIds::kInvert, WS_TABSTOP | BS_AUTOCHECKBOX, "Inverted")});
            // The filter has no name of its own: its first row is the wrapped condition's name,
            // shown read-only.
            decoration.items[1].style |= ES_READONLY;
            afx::RegisterDialog(nullptr, std::move(decoration));
        });
}

// %g gives up to six significant digits without trailing zeros, so 2.50 is shown as 2.5, and a
// conversion result such as 0.30000000000000004 as 0.3.
CString ConditionNumberText(double value)
{
    CString text;
    text.Format("%g", value);
    return text;
}

// The frame every condition dialog shares: the name, checked on OK against the surrounding, then
// the type's own fields through the two hooks.
class ConditionEditDialog : public CDialog
{
public:
    // The condition is held by reference and must outlive the dialog. With nameEditable false,
    // OnOK ignores the name edit and keeps the current name.
    ConditionEditDialog(UINT templateId, ActionCondition& condition, CWnd* parent, bool nameEditable = true)
        : CDialog(templateId, parent), m_condition(condition), m_nameEditable(nameEditable)
    {
        // Done here so that the template exists by the time RunConditionDialog calls DoModal.
        RegisterConditionDialogTemplates();
    }

    // Fills the type's controls.
    std::function<void(CDialog&)> fill;
    // Reads and checks them; false (after telling the user) keeps the dialog open. Called twice:
    // first to check (apply false), then, once the name was accepted, to put the edits in.
    std::function<bool(CDialog&, bool apply)> read;

    // The number of a field; false, with a message and the focus on the field, when it is none or
    // below the minimum.
    bool ReadNumber(UINT id, double minimum, double& value)
    {
        // Use value only after a true result. A minimum of -1e300 stands for no lower limit and
        // selects the plain message; with a real one, such as 0.001 for the timer period, the
        // message names the limit.
        CString text;
        GetDlgItemText(id, text);
        if (CDialogEnter::ParseNumber(text, value) && value >= minimum)
            return true;
        CString message = TranslateText("FC239", "Please enter a number.");
        // The translated text serves as the format string, so each translation of FC230 must keep
        // exactly one %s.
        if (minimum > -1e300)
            message.Format(TranslateText("FC230", "Please enter a number not below %s.").GetString(),
                           ConditionNumberText(minimum).GetString());
        AfxMessageBox(message, MB_OK | MB_ICONEXCLAMATION);
        if (CWnd* field = GetDlgItem(id))
            GotoDlgCtrl(field);
        return false;
    }

protected:
    BOOL OnInitDialog() override
    {
        CDialog::OnInitDialog();
        // The window is translated before the name and the fields are filled in, so the translator
        // meets only the template's texts and not names the user has given.
        CTranslatorCSV::Instance().TranslateWindow(this);
        SetDlgItemText(CondDlgIds::kName, m_condition.GetName());
        if (fill)
            fill(*this);
        return TRUE;
    }

    void OnOK() override
    {
        // The order matters: name check, field check, and only then the writes. Each refusal
        // returns before CDialog::OnOK, which would close the dialog, so the user can correct the
        // entry with everything else still in place.
        CString name = m_condition.GetName();
        if (m_nameEditable)
        {
            GetDlgItemText(CondDlgIds::kName, name);
            name.Trim();
            // A name that counts as the current one skips the check, so confirming without
            // renaming cannot be refused over the condition's own name. A condition without a
            // surrounding has no neighbours to clash with, and only the syntax of its name is
            // checked.
            if (!IsSameActionFunction(name, m_condition.GetName()))
            {
                CString error;
                ActionFunctionSurrounding* surrounding = m_condition.GetSurrounding();
                const bool free =
                    surrounding ? surrounding->CheckNewName(name, &error) : CheckFunctionNameSyntax(name, &error);
                if (!free)
                {
                    AfxMessageBox(error, MB_OK | MB_ICONEXCLAMATION);
                    if (CWnd* field = GetDlgItem(CondDlgIds::kName))
                        GotoDlgCtrl(field);
                    return;
                }
            }
        }
        if (read && !read(*this, false))
            return;
        // The result is ignored because the checking call has just succeeded, and the apply
        // branches of the read hooks here all return true.
        if (read)
            read(*this, true);
        // Also runs when the name counted as the same, so a difference that IsSameActionFunction
        // overlooks is still stored. For a read-only name it writes back the name read above.
        m_condition.SetName(name);
        CDialog::OnOK();
    }

private:
    ActionCondition& m_condition;
    bool m_nameEditable;
};

// DoModal returns only when the dialog has closed, which is what lets the fill and read lambdas
// capture the caller's locals by reference. The result is 1 when the edits were applied and 0
// otherwise, the value EditUI passes on.
int RunConditionDialog(ConditionEditDialog& dialog)
{
    return dialog.DoModal() == IDOK ? 1 : 0;
}

// The cast is unchecked, so id must belong to a combo box. A missing control gives null, which the
// callers test for.
CComboBox* ConditionCombo(CDialog& dialog, UINT id)
{
    return static_cast<CComboBox*>(dialog.GetDlgItem(id));
}

// The texts must be given in the order of the values they stand for, as selection is used directly
// as an index.
void FillConditionChoice(CDialog& dialog, std::initializer_list<CString> texts, int selection)
{
    if (CComboBox* combo = ConditionCombo(dialog, CondDlgIds::kChoice))
    {
        combo->ResetContent();
        for (const CString& text : texts)
            combo->AddString(text);
        combo->SetCurSel(selection);
    }
}

// Gives -1 when nothing is selected or the combo is missing, so callers must decide what that
// means; the threshold and marker dialogs fall back to their first choice.
int ConditionChoice(CDialog& dialog)
{
    CComboBox* combo = ConditionCombo(dialog, CondDlgIds::kChoice);
    return combo ? combo->GetCurSel() : -1;
}

// A list of texts to choose from with the current one kept even when it is no longer offered, so
// that opening and confirming the dialog never loses a setting.
void FillConditionSource(CDialog& dialog, std::vector<CString> texts, const CString& current)
{
    CComboBox* combo = ConditionCombo(dialog, CondDlgIds::kSource);
    if (!combo)
        return;
    // A current text that is no longer offered goes to the front: with "B" stored and only "A"
    // offered, the list becomes "B", "A" with "B" selected. An empty text means nothing was chosen
    // yet and is not added.
    if (!current.IsEmpty() && std::find(texts.begin(), texts.end(), current) == texts.end())
        texts.insert(texts.begin(), current);
    combo->ResetContent();
    // Stays at -1 when no text matches, which leaves the combo without a selection;
    // ConditionSourceText then returns an empty text and RequireConditionSource refuses OK until
    // the user picks one.
    int selection = -1;
    for (const CString& text : texts)
    {
        const int index = combo->AddString(text);
        if (text == current)
            selection = index;
    }
    combo->SetCurSel(selection);
}

CString ConditionSourceText(CDialog& dialog)
{
    CComboBox* combo = ConditionCombo(dialog, CondDlgIds::kSource);
    if (!combo || combo->GetCurSel() < 0)
        return CString();
    CString text;
    combo->GetLBText(combo->GetCurSel(), text);
    return text;
}

// Returns true for a text that is not empty. Otherwise it tells the user, moves the focus to the
// source combo and returns false, so a read hook can return the result directly.
bool RequireConditionSource(CDialog& dialog, const CString& text, const char* key, const char* message)
{
    if (!text.IsEmpty())
        return true;
    AfxMessageBox(TranslateText(key, message), MB_OK | MB_ICONEXCLAMATION);
    if (CWnd* field = dialog.GetDlgItem(CondDlgIds::kSource))
        dialog.GotoDlgCtrl(field);
    return false;
}
} // namespace

int ActionConditionTemperature::EditUI(CWnd* parent, ThermoProbeSourceCatalog* image, const ActionConstIO&, bool)
{
    // The measurements offered: every measurement of every source of the image, shown in stored
    // form so that the choice reads back exactly.
    std::vector<CString> offered;
    // Without an image nothing is offered except the stored measurement, which FillConditionSource
    // adds itself, so the other settings can still be edited.
    if (image)
    {
        std::vector<CString> names;
        image->GetSourceNames(names);
        for (const CString& name : names)
        {
            std::vector<int> measurements;
            if (!image->GetMeasurements(name, measurements))
                continue;
            // The catalog gives plain integers; those outside the enumeration are dropped before
            // the cast, since they have no measurement to stand for.
            for (const int measurement : measurements)
                if (measurement >= 0 && measurement < e_ThermoProbeMeasurementCount)
                    offered.push_back(
                        MakeThermoProbeMeasurementSource({name, static_cast<e_ThermoProbeMeasurement>(measurement)}));
        }
    }
    const CString current = m_source.source.IsEmpty() ? CString() : MakeThermoProbeMeasurementSource(m_source);
    // chosen and the three numbers carry the checked entries from the first call of read to the
    // second. They are not members, so a field refused later leaves the condition as it was.
    ThermoProbeMeasurementId chosen;
    double threshold = 0, hysteresis = 0, shift = 0;
    ConditionEditDialog dialog(ActionConditionDialogIds::kTemperature, *this, parent);
    dialog.fill = [&](CDialog& d)
    {
        FillConditionSource(d, offered, current);
        FillConditionChoice(d, {TranslateText("FC231", "Above threshold"), TranslateText("FC232", "Below threshold")},
                            m_compare);
        const e_MeasurementUnit unit = MeasurementUnit(m_source.measurement);
        // A temperature threshold still at absolute zero, the stored default, was never chosen:
        // the field starts empty rather than offering -273.15 as a value.
        const bool unset = unit == e_MeasurementUnitTemperature && m_threshold == 0;
        d.SetDlgItemText(CondDlgIds::kValue,
                         unset ? CString() : ConditionNumberText(StorageToDisplay(m_threshold, unit)));
        // The hysteresis is a difference and not a point on the scale, so it converts with
        // DeltaUnit. With the temperature unit itself, a stored 2 would show in Celsius as
        // -271.15.
        d.SetDlgItemText(CondDlgIds::kHysteresis, ConditionNumberText(StorageToDisplay(m_hysteresis, DeltaUnit(unit))));
        d.SetDlgItemText(CondDlgIds::kTimeShift, ConditionNumberText(m_timeShift));
    };
    dialog.read = [&](CDialog& d, bool apply)
    {
        if (!apply)
        {
            const CString text = ConditionSourceText(d);
            if (!RequireConditionSource(d, text, "FC233", "Please choose a measurement."))
                return false;
            // The text was not empty but cannot be parsed. Passing an empty text makes
            // RequireConditionSource show its message, set the focus and return false.
            if (!ParseThermoProbeMeasurementSource(text, chosen))
                return RequireConditionSource(d, CString(), "FC233", "Please choose a measurement.");
            // The && stops at the first bad field, so the user gets one message at a time. The
            // threshold may be negative; hysteresis and time shift may not.
            return dialog.ReadNumber(CondDlgIds::kValue, -1e300, threshold) &&
                   dialog.ReadNumber(CondDlgIds::kHysteresis, 0, hysteresis) &&
                   dialog.ReadNumber(CondDlgIds::kTimeShift, 0, shift);
        }
        // The unit is that of the measurement just chosen, which may differ from the stored one,
        // and the numbers are taken as typed in it. For a temperature shown in Celsius, 20 is
        // stored as 293.15.
        const e_MeasurementUnit unit = MeasurementUnit(chosen.measurement);
        m_source = chosen;
        m_compare = ConditionChoice(d) == e_Below ? e_Below : e_Above;
        m_threshold = DisplayToStorage(threshold, unit);
        SetHysteresis(DisplayToStorage(hysteresis, DeltaUnit(unit)));
        SetTimeShift(shift);
        return true;
    };
    return RunConditionDialog(dialog);
}

int ActionConditionDAQ::EditUI(CWnd* parent, ThermoProbeSourceCatalog*, const ActionConstIO& io, bool)
{
    // Without a data acquisition object the list stays empty, and only the stored port, if there
    // is one, can be confirmed.
    std::vector<CString> inputs;
    if (io.dataAcquisition)
        io.dataAcquisition->GetInputPorts(inputs);
    double level = 0;
    ConditionEditDialog dialog(ActionConditionDialogIds::kDAQ, *this, parent);
    dialog.fill = [&](CDialog& d)
    {
        FillConditionSource(d, inputs, m_port);
        d.SetDlgItemText(CondDlgIds::kValue, ConditionNumberText(m_level));
        d.CheckDlgButton(CondDlgIds::kInvert, m_invert ? 1 : 0);
    };
    dialog.read = [&](CDialog& d, bool apply)
    {
        if (!apply)
            return RequireConditionSource(d, ConditionSourceText(d), "FC234", "Please choose a DAQ input.") &&
                   dialog.ReadNumber(CondDlgIds::kValue, -1e300, level);
        // The port can be read from the combo again because the dialog is modal and the checking
        // call came just before; the level comes from the local which that call filled.
        m_port = ConditionSourceText(d);
        m_level = level;
        m_invert = d.IsDlgButtonChecked(CondDlgIds::kInvert) != 0;
        return true;
    };
    return RunConditionDialog(dialog);
}

int ActionConditionPTZ::EditUI(CWnd* parent, ThermoProbeSourceCatalog*, const ActionConstIO& io, bool)
{
    // Without a pan-tilt device only the stored preset is offered, so opening and confirming the
    // dialog offline keeps it.
    std::vector<CString> presets;
    if (io.panTilt)
        presets = io.panTilt->Presets();
    ConditionEditDialog dialog(ActionConditionDialogIds::kPTZ, *this, parent);
    dialog.fill = [&](CDialog& d) { FillConditionSource(d, presets, m_preset); };
    dialog.read = [&](CDialog& d, bool apply)
    {
        if (!apply)
            return RequireConditionSource(d, ConditionSourceText(d), "FC235", "Please choose a preset.");
        m_preset = ConditionSourceText(d);
        return true;
    };
    return RunConditionDialog(dialog);
}

int ActionConditionTimePulse::EditUI(CWnd* parent, ThermoProbeSourceCatalog*, const ActionConstIO&, bool)
{
    double period = 0;
    ConditionEditDialog dialog(ActionConditionDialogIds::kTimePulse, *this, parent);
    dialog.fill = [&](CDialog& d) { d.SetDlgItemText(CondDlgIds::kValue, ConditionNumberText(m_period)); };
    dialog.read = [&](CDialog&, bool apply)
    {
        // The minimum of 0.001 seconds keeps out zero and negative periods.
        if (!apply)
            return dialog.ReadNumber(CondDlgIds::kValue, 0.001, period);
        SetPeriod(period);
        return true;
    };
    return RunConditionDialog(dialog);
}

int ActionConditionCombo::EditUI(CWnd* parent, ThermoProbeSourceCatalog*, const ActionConstIO&, bool)
{
    // Every other condition the user may choose, then the operands naming conditions that are no
    // longer there (kept unless the user drops them).
    std::vector<CString> names;
    if (ActionFunctionSurrounding* surrounding = GetSurrounding())
    {
        std::vector<CRefcountPtr<ActionFunction>> functions;
        surrounding->GetAllFunctions(functions);
        for (const auto& function : functions)
        {
            // The surrounding lists functions of all kinds; the cast gives null for those that are
            // not conditions, and they are skipped.
            const auto* condition = dynamic_cast<const ActionCondition*>(static_cast<ActionFunction*>(function));
            // The condition must not be offered as its own operand. It is compared by name as well
            // as by address, so another object that bears the same name is left out too.
            if (!condition || IsHiddenActionFunction(condition->GetName()) || condition == this ||
                IsSameActionFunction(condition->GetName(), GetName()))
                continue;
            names.push_back(condition->GetName());
        }
    }
    // names grows within this loop, so a vanished condition used by two operands, once plain and
    // once negated, is still listed only once.
    for (const Operand& operand : m_operands)
        if (std::none_of(names.begin(), names.end(),
                         [&operand](const CString& name) { return IsSameActionFunction(name, operand.name); }))
            names.push_back(operand.name);
    // Items: name i at 2i, its negation at 2i + 1.
    std::vector<Operand> chosen;
    ConditionEditDialog dialog(ActionConditionDialogIds::kCombo, *this, parent);
    dialog.fill = [&](CDialog& d)
    {
        FillConditionChoice(d, {TranslateText("FC236", "All are true"), TranslateText("FC237", "Any is true")},
                            m_operator);
        auto* list = static_cast<CListBox*>(d.GetDlgItem(CondDlgIds::kOperands));
        if (!list)
            return;
        for (const CString& name : names)
        {
            const int plain = list->AddString(name);
            const int negated = list->AddString(TranslateText("FC209", "not") + " " + name);
            // All operands are tried, without stopping at the first match, because a condition may
            // be used both plain and negated, and then both items must be selected.
            for (const Operand& operand : m_operands)
                if (IsSameActionFunction(operand.name, name))
                    list->SetSel(operand.negate ? negated : plain, TRUE);
        }
    };
    dialog.read = [&](CDialog& d, bool apply)
    {
        if (!apply)
        {
            // Cleared first because OK can be pressed again after a refusal, and the earlier
            // choice would otherwise be added to.
            chosen.clear();
            auto* list = static_cast<CListBox*>(d.GetDlgItem(CondDlgIds::kOperands));
            // This relies on fill having added two items per name in the order of names: for i = 3
            // the items are 6 and 7, and selecting 7 gives names[3] negated. GetSel returns -1 on
            // an error, hence the test for more than 0. A missing list leaves chosen empty and is
            // refused below.
            for (size_t i = 0; list && i < names.size(); ++i)
                for (const int negate : {0, 1})
                    if (list->GetSel(static_cast<int>(2 * i) + negate) > 0)
                        chosen.push_back({names[i], negate != 0});
            if (!chosen.empty())
                return true;
            AfxMessageBox(TranslateText("FC238", "Please choose at least one condition."), MB_OK | MB_ICONEXCLAMATION);
            return false;
        }
        SetOperator(ConditionChoice(d));
        // Replaces the whole list, so operands the user deselected are gone and the rest follow
        // the order of the list box.
        m_operands = chosen;
        return true;
    };
    return RunConditionDialog(dialog);
}

int ActionConditionImageHeader::EditUI(CWnd* parent, ThermoProbeSourceCatalog*, const ActionConstIO&, bool)
{
    ConditionEditDialog dialog(ActionConditionDialogIds::kImageHeader, *this, parent);
    // The choice index runs opposite to the flag: marked is 0 and not marked is 1. Reading it back
    // with != 1 makes a missing selection count as marked.
    dialog.fill = [&](CDialog& d)
    {
        FillConditionChoice(d, {TranslateText("FC210", "Image marked"), TranslateText("FC211", "Image not marked")},
                            m_marked ? 0 : 1);
    };
    dialog.read = [&](CDialog& d, bool apply)
    {
        if (apply)
            m_marked = ConditionChoice(d) != 1;
        return true;
    };
    return RunConditionDialog(dialog);
}

// Edits only the filter's own delays and inversion. The final false makes the name read-only in
// OnOK, matching the read-only edit in the template, so no name check runs.
int DecoratedActionCondition::EditDecoratedUI(CWnd* parent)
{
    double onDelay = 0, offDelay = 0;
    ConditionEditDialog dialog(ActionConditionDialogIds::kDecoration, *this, parent, false);
    dialog.fill = [&](CDialog& d)
    {
        d.SetDlgItemText(CondDlgIds::kOnDelay, ConditionNumberText(m_onDelay));
        d.SetDlgItemText(CondDlgIds::kOffDelay, ConditionNumberText(m_offDelay));
        d.CheckDlgButton(CondDlgIds::kInvert, m_invert ? 1 : 0);
    };
    dialog.read = [&](CDialog& d, bool apply)
    {
        if (!apply)
            return dialog.ReadNumber(CondDlgIds::kOnDelay, 0, onDelay) &&
                   dialog.ReadNumber(CondDlgIds::kOffDelay, 0, offDelay);
        SetOnDelay(onDelay);
        SetOffDelay(offDelay);
        m_invert = d.IsDlgButtonChecked(CondDlgIds::kInvert) != 0;
        return true;
    };
    return RunConditionDialog(dialog);
}
} // namespace quarnet
