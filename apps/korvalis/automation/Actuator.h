#pragma once
// Actuators: the outputs of the DAQ device that automation mode drives on every processing frame.
// An actuator names its output port, a personal update condition and the image panel whose source
// must be live; the ordered set of a page adds the general update condition ("always" by default)
// and is kept in the project as one text value, "ActuatorsList", of the page's section.
//
// The kinds (alarm and analog outputs) register themselves by their type names, so a set can hold
// actuators of every kind that is built in, whatever its own kind.

#include "basalt/RefCount.h"
#include "win/String.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace quarnet
{
class ActionConditionSet;
class ActuatorProps;
class DAQDevicePool;
class IIStream;
class IOStream;
class KorvalisActionSurrounding;
class ProcessControlSetupPage;
class SettingsProfile;
class ThermoDoc;
struct KaloConditionState;

// Output port name to the number of actuators of other pages (and, for the property dialog, of
// the other actuators of the page) that use it.
using ActuatorPortUseMap = std::map<CString, int>;

class Actuator : public IRefCounterT<CRefCountMultiThreadModel>
{
public:
    // The persistence tag of the kind ("Actuator" for alarm outputs, "AnalogActuator" for analog).
    virtual CString GetTypeName() const = 0;
    // Back to defaults: no output port, no update condition, no panel restriction.
    virtual void Reset();
    // The translated name of the kind, for messages and captions.
    virtual CString GetKindName() const = 0;
    virtual CString GetName() const = 0;
    virtual int GetColumnCount() const = 0;
    // The text of one grid cell; ports in the map carry the " (in use)" mark.
    virtual CString GetColumnText(int column, const ActuatorPortUseMap& ports) const = 0;
    // The properties of the actuator for its property dialog; null when they cannot be made.
    virtual std::shared_ptr<ActuatorProps> CreateProps(ThermoDoc* document, ActionConditionSet* conditions,
                                                       DAQDevicePool* device, const ActuatorPortUseMap& ports) = 0;
    // A new actuator of the kind from the edited properties, or null with the failing sub-property's
    // index and the reason when they are not acceptable.
    virtual CRefcountPtr<Actuator> CreateFromProps(ActuatorProps& props, KorvalisActionSurrounding* surrounding,
                                                   int& failingProp, CString& error) = 0;
    virtual bool UsesCondition(const CString& /*name*/) const { return false; }
    virtual void RenameCondition(const CString& /*oldName*/, const CString& /*newName*/) {}
    // The actuator's record value: a composite of the common fields and the kind's own records.
    virtual void Save(IOStream& stream) const;
    // Reads the composite; records no one knows are skipped.
    virtual void Load(IIStream& stream);

    const CString& GetOutputPort() const { return m_outputPort; }
    void SetOutputPort(const CString& port) { m_outputPort = port; }
    // Whether the personal update condition is the named one: a use of that condition.
    bool IsUpdateCondition(const CString& name) const;
    const CString& GetUpdateCondition() const { return m_updateCondition; }
    // A text that names no condition ("---", the lists' item for none, as older projects stored it;
    // an empty text) gives no personal update condition.
    void SetUpdateCondition(const CString& name);
    int64_t GetPanelIndex() const { return m_panelIndex; }
    void SetPanelIndex(int64_t index) { m_panelIndex = index; }

protected:
    Actuator() = default;
    ~Actuator() override = default;
    // The records inside the composite: the base writes the common fields, kinds add theirs and
    // call the base.
    virtual void SaveRecords(IOStream& stream) const;
    // Reads the value of one named record; false for a name the actuator does not know.
    virtual bool LoadRecord(IIStream& stream, const CString& name);

private:
    CString m_outputPort;
    CString m_updateCondition;
    int64_t m_panelIndex = -1;
};

class ActuatorSet : public IRefCounterT<CRefCountMultiThreadModel>
{
public:
    // A new actuator of the set's kind with default values.
    virtual CRefcountPtr<Actuator> CreateActuator() = 0;
    // The project section the set is kept in ("DAQActuators" for alarm outputs).
    virtual CString GetSectionName() const = 0;
    virtual int GetColumnCount() const = 0;
    virtual CString GetColumnTitle(int column) const = 0;
    virtual int GetColumnWidth(int column) const = 0;

    const std::vector<CRefcountPtr<Actuator>>& GetActuators() const { return m_actuators; }
    size_t GetCount() const { return m_actuators.size(); }
    Actuator* Get(size_t index) const { return index < m_actuators.size() ? m_actuators[index] : nullptr; }
    // No actuators, the general update condition back to "always".
    void Clear();
    void Add(Actuator* actuator);
    // Indexes out of range are ignored.
    void Erase(size_t index);
    void Replace(size_t index, Actuator* actuator);
    void Swap(size_t first, size_t second);
    bool HasOutputPorts() const;
    const CString& GetUpdateCondition() const { return m_updateCondition; }
    void SetUpdateCondition(const CString& name) { m_updateCondition = name; }
    // True when the general update condition is empty or is true among the states.
    bool IsUpdateConditionMet(const std::vector<KaloConditionState>& states) const;

    // One composite: a record per actuator named by its type, then "AlterOutputsCondition".
    void Save(IOStream& stream) const;
    // Clears, then reads the composite; records of unknown name are skipped. Malformed text throws
    // the stream's exception, the actuators read before it kept.
    void Load(IIStream& stream);

protected:
    ActuatorSet();
    ~ActuatorSet() override = default;

private:
    std::vector<CRefcountPtr<Actuator>> m_actuators;
    CString m_updateCondition;
};

// The kinds by type name: each kind registers its maker once; an unknown name gives null.
using ActuatorMaker = std::function<CRefcountPtr<Actuator>()>;
void RegisterActuatorType(const CString& typeName, ActuatorMaker maker);
void UnregisterActuatorType(const CString& typeName);
CRefcountPtr<Actuator> CreateActuatorByType(const CString& typeName);

// The set from the section's "ActuatorsList" (an empty value clears it). Stream errors are thrown.
void LoadActuatorSet(SettingsProfile& section, ActuatorSet& set);
// The set's text without the project: what SaveActuatorSet stores.
CString FormatActuatorSet(const ActuatorSet& set);
// Stores the set under "ActuatorsList"; on failure the page is brought to the front, the error shown
// and false returned.
bool SaveActuatorSet(ProcessControlSetupPage* page, const ActuatorSet& set, SettingsProfile& section);
} // namespace quarnet
