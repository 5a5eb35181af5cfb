/*
 * Supplies an actuator that tests can edit, store and list. CreateProps copies an actuator's
 * values into a property object, and CreateFromProps builds a fresh actuator from the edited
 * properties, so the old one stays unchanged. Storage goes by record name: the kind handles its
 * own two records and passes the others to Actuator. The set and the type registration decide
 * which type name a new actuator reports.
 */
#pragma once
// A small actuator kind for the tests and the set reader's fuzz target (the real kinds are built
// elsewhere): a name and an alarm condition beside the common fields, with five properties
// (name, alarm condition, then output port, personal update condition and image panel).

#include "basalt/Stream.h"
#include "basalt/TranslatorCSV.h"
#include "feedcore/ActionFunction.h"
#include "korvalis/automation/Actuator.h"
#include "korvalis/automation/ActuatorProps.h"

#include <memory>

namespace quarnet::test
{
class TestActuatorProps : public ActuatorProps
{
public:
    TestActuatorProps()
        : ActuatorProps("TestActuator", "Test output"), m_name("Name", this, "Name", "The output's name."),
          m_condition("Condition", this, "Alarm condition", "The output is on while it holds.")
    {
    }
    // Has to equal the length of the array in GetSubProp, which also checks its index against 5.
    int GetSubPropCount() const override { return 5; }
    // The method is const but the interface hands out changeable properties, hence the casts. The
    // order matters beyond display: index 0 is the name, which CreateFromProps reports as failing
    // property 0. An index outside 0 to 4 gives null.
    IProp* GetSubProp(int index) const override
    {
        IProp* props[] = {const_cast<ActuatorNameProp*>(&m_name), const_cast<ActuatorListProp*>(&m_condition),
                          const_cast<ActuatorListProp*>(&m_outputPort),
                          const_cast<ActuatorListProp*>(&m_updateCondition),
                          const_cast<ActuatorListProp*>(&m_imagePanel)};
        return index >= 0 && index < 5 ? props[index] : nullptr;
    }
    ActuatorNameProp m_name;
    ActuatorListProp m_condition;
};

class TestActuator : public Actuator
{
public:
    explicit TestActuator(CString typeName = "Actuator", CString name = CString(), CString condition = CString())
        : m_typeName(std::move(typeName)), m_name(std::move(name)), m_condition(std::move(condition))
    {
    }
    CString GetTypeName() const override { return m_typeName; }
    CString GetKindName() const override { return TranslateText("QV001816", "Alarm / Signal"); }
    CString GetName() const override { return m_name; }
    const CString& GetCondition() const { return m_condition; }
    int GetColumnCount() const override { return 3; }
    // Column 0 is the name and column 1 the condition; any other number falls through to the
    // output port, marked from the given use map.
    CString GetColumnText(int column, const ActuatorPortUseMap& ports) const override
    {
        if (column == 0)
            return m_name;
        if (column == 1)
            return ActionFunctionDisplayName(m_condition);
        return MarkPortInUse(GetOutputPort(), ports);
    }
    std::shared_ptr<ActuatorProps> CreateProps(ThermoDoc* document, ActionConditionSet* conditions,
                                               DAQDevicePool* device, const ActuatorPortUseMap& ports) override
    {
        auto props = std::make_shared<TestActuatorProps>();
        props->m_name.SetEditValue(m_name, nullptr);
        ActuatorProps::FillConditionList(props->m_condition, conditions, m_condition, false);
        props->FillCommon(*this, document, conditions, device, 0, ports);
        return props;
    }
    // The cast is unchecked, so props must come from this kind's CreateProps. On failure null is
    // returned and this actuator is unchanged; an empty name sets failingProp to 0, the name's
    // index in GetSubProp. The type name is carried over, since the properties do not hold it.
    CRefcountPtr<Actuator> CreateFromProps(ActuatorProps& props, KorvalisActionSurrounding*, int& failingProp,
                                           CString& error) override
    {
        auto& own = static_cast<TestActuatorProps&>(props);
        if (own.m_name.GetEditValue().IsEmpty())
        {
            failingProp = 0;
            error = "The output needs a name.";
            return nullptr;
        }
        CRefcountPtr<TestActuator> made(
            new TestActuator(m_typeName, own.m_name.GetEditValue(), ActuatorProps::ReadCondition(own.m_condition)));
        if (!own.ReadCommon(*made, failingProp, error))
            return nullptr;
        return CRefcountPtr<Actuator>(made);
    }
    // An actuator without a condition stores an empty name, so without the first test a query for
    // an empty name would count it as a user.
    bool UsesCondition(const CString& name) const override { return !name.IsEmpty() && name == m_condition; }
    void RenameCondition(const CString& oldName, const CString& newName) override
    {
        if (m_condition == oldName)
            m_condition = newName;
    }

protected:
    // Writes the kind's own records before the common ones. LoadRecord picks records by name, so
    // it does not depend on this order.
    void SaveRecords(IOStream& stream) const override
    {
        stream.BeginRecordOut("Name");
        stream.WriteStr(m_name);
        stream.BeginRecordOut("Condition");
        stream.WriteStr(m_condition);
        Actuator::SaveRecords(stream);
    }
    // Names other than the two written above go to the base class, whose answer is passed on.
    bool LoadRecord(IIStream& stream, const CString& name) override
    {
        if (name == "Name")
            m_name = stream.ReadStr();
        else if (name == "Condition")
            m_condition = stream.ReadStr();
        else
            return Actuator::LoadRecord(stream, name);
        return true;
    }

private:
    // Not among the saved records: it comes from the constructor, so whoever creates the actuator
    // for loading has to choose the right one.
    CString m_typeName;
    CString m_name;
    CString m_condition;
};

class TestActuatorSet : public ActuatorSet
{
public:
    explicit TestActuatorSet(CString section = "DAQActuators") : m_section(std::move(section)) {}
    // Makes the default type "Actuator", whatever section the set was given.
    CRefcountPtr<Actuator> CreateActuator() override { return CRefcountPtr<Actuator>(new TestActuator); }
    CString GetSectionName() const override { return m_section; }
    int GetColumnCount() const override { return 3; }
    // The titles follow the column numbers of TestActuator::GetColumnText; a column outside 0 to 2
    // gives an empty title.
    CString GetColumnTitle(int column) const override
    {
        static const char* const titles[] = {"Name", "Condition", "Output"};
        return column >= 0 && column < 3 ? CString(titles[column]) : CString();
    }
    int GetColumnWidth(int column) const override { return column == 0 ? 120 : 90; }

private:
    CString m_section;
};

// Both type names make test actuators while the object lives.
class ScopedTestActuatorTypes
{
public:
    ScopedTestActuatorTypes()
    {
        // Each maker passes on the name it is registered under, so an actuator made for
        // "AnalogActuator" also reports that type.
        RegisterActuatorType("Actuator", [] { return CRefcountPtr<Actuator>(new TestActuator("Actuator")); });
        RegisterActuatorType("AnalogActuator",
                             [] { return CRefcountPtr<Actuator>(new TestActuator("AnalogActuator")); });
    }
    ~ScopedTestActuatorTypes()
    {
        UnregisterActuatorType("Actuator");
        UnregisterActuatorType("AnalogActuator");
    }
    // A copy would unregister both names when it goes, while the first object still counts on
    // them.
    ScopedTestActuatorTypes(const ScopedTestActuatorTypes&) = delete;
    ScopedTestActuatorTypes& operator=(const ScopedTestActuatorTypes&) = delete;
};
} // namespace quarnet::test
