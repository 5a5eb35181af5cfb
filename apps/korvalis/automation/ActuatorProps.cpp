/*
 * Turns an actuator's port, condition and panel into list choices for editing and turns the
 * choices back into actuator fields. FillCommon builds the three lists and selects the current
 * values; after editing, ReadCommon translates the selections into an actuator. Ports and
 * conditions are read back from the item text, the panel from the item's position, so the order of
 * the panel list matters. The layout and panel index remembered while filling are needed again for
 * reading, so filling has to come first.
 */
#include "korvalis/automation/ActuatorProps.h"

#include "basalt/TranslatorCSV.h"
#include "feedcore/ActionFunction.h"
#include "feedcore/ActionFunctionSet.h"
#include "feedcore/DAQDevicePool.h"

#include <utility>

namespace quarnet
{
namespace
{
// ReadCondition does not compare with this text; it relies on CheckFunctionNameSyntax refusing it
// as a name, which a replacement text must also satisfy.
constexpr const char* kNoCondition = "---";
constexpr const char* kNoPanel = "---";

CString InUseMark()
{
    // Both adding and stripping the mark use this text, so they agree as long as the translation
    // stays the same between filling the list and reading it.
    return " (" + TranslateText("QV002201", "in use") + ")";
}
} // namespace

// ---- lists and names

void ActuatorListProp::SetItemList(std::vector<CString> items)
{
    m_items = std::move(items);
    // Any earlier selection is lost, so the fill methods call SelectIndex after setting the items,
    // not before.
    m_selected = 0;
}

bool ActuatorListProp::SelectText(const CString& text)
{
    for (size_t i = 0; i < m_items.size(); ++i)
        if (m_items[i] == text)
            return SelectIndex(static_cast<int64_t>(i), nullptr) != 0;
    return false;
}

int ActuatorNameProp::SetEditValue(const CString& text, void* param)
{
    CString value = text;
    value.Trim();
    // Trimming comes before the quotes are removed, so spaces inside the quotes stay. The length
    // is tested again for the closing quote because a lone quote is already used up as the opening
    // one and leaves an empty text.
    if (value.GetLength() > 0 && value[0] == '"')
        value = value.Mid(1);
    if (value.GetLength() > 0 && value[value.GetLength() - 1] == '"')
        value = value.Left(value.GetLength() - 1);
    return CPropStringImpl<IPropString>::SetEditValue(value, param);
}

CString MarkPortInUse(const CString& port, const ActuatorPortUseMap& ports)
{
    const auto found = ports.find(port);
    // A port listed with a count of zero gets no mark.
    return found != ports.end() && found->second > 0 ? port + InUseMark() : port;
}

CString StripPortInUse(const CString& text)
{
    const CString mark = InUseMark();
    if (text.GetLength() >= mark.GetLength() && text.Right(mark.GetLength()) == mark)
        return text.Left(text.GetLength() - mark.GetLength());
    return text;
}

// ---- ActuatorProps

ActuatorProps::ActuatorProps(const CString& tag, const CString& caption)
    : CPropCompositeImpl<IPropComposite>(tag, nullptr, caption, CString()),
      m_outputPort("OutputPort", this, TranslateText("QV001809", "Output port"),
                   TranslateText("QV001810", "DAQ output port.")),
      m_updateCondition("UpdateCondition", this, TranslateText("QV002812", "Personal update condition"),
                        TranslateText("QV002813", "The output will be updated only when this condition is met (in "
                                                  "addition to the general update condition).")),
      m_imagePanel("ImagePanel", this, TranslateText("QV001811", "Image panel"),
                   TranslateText("QV001812", "The output will be updated only when selected image panel is live."))
{
}

void ActuatorProps::FillCommon(const Actuator& actuator, ThermoDoc* document, ActionConditionSet* conditions,
                               DAQDevicePool* device, int outputKind, const ActuatorPortUseMap& ports)
{
    FillOutputPort(device, outputKind, actuator.GetOutputPort(), ports);
    FillConditionList(m_updateCondition, conditions, actuator.GetUpdateCondition(), true);
    FillImagePanel(document, actuator.GetPanelIndex());
}

void ActuatorProps::FillOutputPort(DAQDevicePool* device, int outputKind, const CString& current,
                                   const ActuatorPortUseMap& ports)
{
    std::vector<CString> names;
    if (device)
        device->GetOutputPorts(outputKind, names);
    std::vector<CString> items{CString()};
    int64_t selected = 0;
    for (const CString& name : names)
    {
        // The names are compared before marking, as the stored port carries no mark. The list size
        // before the push is the index of the coming item: with ports A and B and B current, the
        // items are empty, A, B and the selection is 2. A current port that is not listed leaves
        // the empty item selected.
        if (!current.IsEmpty() && name == current)
            selected = static_cast<int64_t>(items.size());
        items.push_back(MarkPortInUse(name, ports));
    }
    m_outputPort.SetItemList(std::move(items));
    m_outputPort.SelectIndex(selected, nullptr);
}

void ActuatorProps::FillConditionList(ActuatorListProp& list, ActionConditionSet* conditions, const CString& current,
                                      bool withNone)
{
    std::vector<CString> items{withNone ? CString(kNoCondition) : CString()};
    int64_t selected = 0;
    if (conditions)
        for (const CRefcountPtr<ActionFunction>& function : conditions->GetFunctions())
        {
            auto* condition = dynamic_cast<ActionCondition*>(static_cast<ActionFunction*>(function));
            // The constant conditions are hidden: no one chooses them in a list.
            if (!condition || !condition->IsSelectable() || IsConstCondition(condition->GetName()))
                continue;
            const CString name = ActionFunctionDisplayName(condition->GetName());
            // Zero also means that no match was found yet, since item 0 is the one for none; the
            // first match wins. The display name is compared because ReadCondition returns the
            // item text, so that is the form an edited actuator holds.
            if (selected == 0 && name == current)
                selected = static_cast<int64_t>(items.size());
            items.push_back(name);
        }
    list.SetItemList(std::move(items));
    list.SelectIndex(selected, nullptr);
}

void ActuatorProps::FillImagePanel(ThermoDoc* document, int64_t panelIndex)
{
    GetRecomposerLayout(document, m_layout);
    // Kept for ReadImagePanel, which gets only an item position and cannot recover the index of a
    // panel outside the layout from it.
    m_panelIndex = panelIndex;
    std::vector<CString> items{CString(kNoPanel)};
    const auto panels = static_cast<int64_t>(m_layout.panels.size());
    for (int64_t i = 0; i < panels; ++i)
        items.push_back(FormatRecomposerPanelName(i, m_layout.panels[static_cast<size_t>(i)].name));
    // Item 0 means no panel, so panel i is item i + 1. With three panels, index 1 selects item 2,
    // while index 5 adds a fifth item and selects it at position 4. A negative index selects item
    // 0.
    int64_t selected = 0;
    if (panelIndex >= 0 && panelIndex < panels)
        selected = panelIndex + 1;
    else if (panelIndex >= panels)
    {
        // A panel the layout no longer has stays visible as its own item.
        items.push_back(FormatRecomposerPanelName(panelIndex, CString()));
        selected = static_cast<int64_t>(items.size()) - 1;
    }
    m_imagePanel.SetItemList(std::move(items));
    m_imagePanel.SelectIndex(selected, nullptr);
}

CString ActuatorProps::ReadCondition(const ActuatorListProp& list)
{
    const CString text = list.GetSelectedText();
    return CheckFunctionNameSyntax(text, nullptr) ? text : CString();
}

CString ActuatorProps::ReadOutputPort() const
{
    return StripPortInUse(m_outputPort.GetSelectedText());
}

bool ActuatorProps::ReadImagePanel(int64_t& index) const
{
    const int64_t selected = m_imagePanel.GetSelectedIndex();
    const auto panels = static_cast<int64_t>(m_layout.panels.size());
    if (selected <= 0)
    {
        index = -1;
        return true;
    }
    // Reverses the shift made when filling: with three panels, item 2 gives panel 1, and item 4 is
    // the extra one and is refused below.
    if (selected <= panels)
    {
        index = selected - 1;
        return true;
    }
    // The extra item of a panel beyond the layout: kept while there is no layout to check it against.
    if (panels == 0)
    {
        index = m_panelIndex;
        return true;
    }
    return false;
}

bool ActuatorProps::ReadCommon(Actuator& actuator, int& failingProp, CString& error) const
{
    int64_t panel = -1;
    // The panel is the one choice that can be refused, so it is read before any setter runs; on
    // failure the actuator is unchanged.
    if (!ReadImagePanel(panel))
    {
        failingProp = IndexOfSubProp(&m_imagePanel);
        error = TranslateText("The selected image panel does not exist.");
        return false;
    }
    actuator.SetOutputPort(ReadOutputPort());
    actuator.SetUpdateCondition(ReadCondition(m_updateCondition));
    actuator.SetPanelIndex(panel);
    return true;
}

int ActuatorProps::IndexOfSubProp(const IProp* prop) const
{
    // Compares addresses, so the argument must be the member object itself and not an equal copy.
    for (int i = 0; i < GetSubPropCount(); ++i)
        if (GetSubProp(i) == prop)
            return i;
    return -1;
}
} // namespace quarnet
