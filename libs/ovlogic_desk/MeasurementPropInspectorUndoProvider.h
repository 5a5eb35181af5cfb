#pragma once
// The undo side of a property inspector that edits a measurement: each edit of a property's
// value is recorded in the measurement's undo manager, so Undo and Redo of the program take it
// back and forth like a shape change.

#include "win/String.h"
#include "win/Types.h"

namespace quarnet
{
class CMeasurement;
class IProp;
class IUndoManager;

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
} // namespace quarnet
