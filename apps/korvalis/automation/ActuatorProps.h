#pragma once
// The properties of one actuator in its property dialog: the output port, the personal update
// condition and the image panel that every kind has, placed by the kinds among their own. The
// helpers fill the lists from the DAQ device, the session's conditions and the recomposer layout,
// and read the edited choices back.

#include "basalt/PropImpl.h"
#include "korvalis/automation/Actuator.h"
#include "korvalis/automation/RecomposerLayout.h"

#include <cstdint>
#include <vector>

namespace quarnet
{
class ActionConditionSet;
class DAQDevicePool;
class ThermoDoc;

// A choice of texts given as a list (items may hold any character).
class ActuatorListProp : public CPropStringListImpl<IPropStringList>
{
public:
    using CPropStringListImpl<IPropStringList>::CPropStringListImpl;
    // The items; the first one is selected.
    void SetItemList(std::vector<CString> items);
    const std::vector<CString>& GetItemList() const { return m_items; }
    CString GetSelectedText() const { return GetItemText(m_selected); }
    // Selects the first item with the text; false (selection unchanged) when none has it.
    bool SelectText(const CString& text);
};

// An actuator's name: shown in double quotes; an entered text is trimmed and loses one leading and
// one trailing double quote.
class ActuatorNameProp : public CPropStringImpl<IPropString>
{
public:
    using CPropStringImpl<IPropString>::CPropStringImpl;
    // A name in quotes; no name shows as nothing rather than as an empty pair of quotes.
    CString GetDisplayValue() const override { return m_value.IsEmpty() ? CString() : "\"" + m_value + "\""; }
    int SetEditValue(const CString& text, void* param) override;
};

class ActuatorProps : public CPropCompositeImpl<IPropComposite>
{
public:
    ActuatorProps(const CString& tag, const CString& caption);

    ActuatorListProp& OutputPortProp() { return m_outputPort; }
    ActuatorListProp& UpdateConditionProp() { return m_updateCondition; }
    ActuatorListProp& ImagePanelProp() { return m_imagePanel; }
    const ImageRecomposerLayout& GetLayout() const { return m_layout; }
    int64_t GetFormerPanelIndex() const { return m_panelIndex; }

    // The three common lists from the actuator: ports of the output kind (0 digital, 1 analog) of
    // the device, the session's selectable conditions and the document's recomposer panels.
    void FillCommon(const Actuator& actuator, ThermoDoc* document, ActionConditionSet* conditions,
                    DAQDevicePool* device, int outputKind, const ActuatorPortUseMap& ports);
    void FillOutputPort(DAQDevicePool* device, int outputKind, const CString& current, const ActuatorPortUseMap& ports);
    // The selectable conditions of the set; with withNone the first item is "---", else empty.
    static void FillConditionList(ActuatorListProp& list, ActionConditionSet* conditions, const CString& current,
                                  bool withNone);
    void FillImagePanel(ThermoDoc* document, int64_t panelIndex);

    // The chosen condition: empty for "---", the empty item or a text that cannot name one.
    static CString ReadCondition(const ActuatorListProp& list);
    // The chosen port without its in-use mark.
    CString ReadOutputPort() const;
    // The chosen panel (-1 for "---"); false for a panel beyond a layout that has panels.
    bool ReadImagePanel(int64_t& index) const;
    // Puts the common choices into the actuator; false with the failing sub-property's index and the
    // reason when one is not acceptable.
    bool ReadCommon(Actuator& actuator, int& failingProp, CString& error) const;

    // The index of a sub-property among the kind's, -1 when it is none of them.
    int IndexOfSubProp(const IProp* prop) const;

protected:
    ActuatorListProp m_outputPort;
    ActuatorListProp m_updateCondition;
    ActuatorListProp m_imagePanel;
    ImageRecomposerLayout m_layout;
    int64_t m_panelIndex = -1;
};

// The port with " (in use)" appended when the map holds it.
CString MarkPortInUse(const CString& port, const ActuatorPortUseMap& ports);
// The port without a trailing in-use mark.
CString StripPortInUse(const CString& text);
} // namespace quarnet
