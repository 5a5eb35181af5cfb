#pragma once
// The undo side of a property inspector that edits a measurement: each edit of a property's
// value is recorded in the measurement's undo manager, so Undo and Redo of the program take it
// back and forth like a shape change.

#include "basalt/PropertyInspector.h"
#include "win/String.h"
#include "win/Types.h"

namespace quarnet
{
class CMeasurement;
class IProp;
class IUndoManager;
class IOvPropertyColorer;

class CMeasurementPropInspectorUndoProvider
{
public:
    // flags 1: an edit marks the measurement modified.
    CMeasurementPropInspectorUndoProvider(CMeasurement* measurement, int flags);
    virtual ~CMeasurementPropInspectorUndoProvider() = default;

    CMeasurement* GetMeasurement() const { return m_measurement; }
    IUndoManager* GetUndoManager() const;
    // The property's edit text changed from before to after (the property holds after already).
    // The property must live as long as the measurement's undo history (its image information).
    virtual void RecordEdit(IProp* prop, const CString& before, const CString& after);

private:
    CMeasurement* m_measurement;
    int m_flags;
};

// An inspector's edits of a measurement's properties as steps of its undo history. A property that
// records its own step (a shape's, through the measurement) is left to it.
class CMeasurementInspectorUndo : public IPropInspectorUndoProvider
{
public:
    explicit CMeasurementInspectorUndo(CMeasurement* measurement) : m_provider(measurement, 1) {}
    void OnPropertyEditing(IPropComposite*, IProp*) override;
    void OnPropertyEdited(IPropComposite*, IProp* prop, const CString& before, const CString& after) override;

private:
    int Steps() const;
    CMeasurementPropInspectorUndoProvider m_provider;
    int m_steps = 0;
};

// The measurement's value colours as the inspector asks for them.
class CMeasurementPropertyColorer : public IPropertyColorer
{
public:
    explicit CMeasurementPropertyColorer(IOvPropertyColorer* colors) : m_colors(colors) {}
    COLORREF GetTextColor(IProp* prop) override;
    COLORREF GetBackColor(IProp*) override;

private:
    IOvPropertyColorer* m_colors;
};
} // namespace quarnet
