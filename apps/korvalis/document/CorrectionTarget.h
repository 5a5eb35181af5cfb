#pragma once
// What correction parameters are changed for: the whole image (its filter chain) or one analysis
// object (that object's chain). Made on the stack wherever correction parameters change; every
// change refreshes what it touched and tells the program (message 27, param 2).

#include "win/String.h"

namespace quarnet
{
class AnaFilterList;
class AnaObject;
class CCorrectParameterSet;
class IDynamicEA;
class ThermoDoc;

class CorrectionTarget
{
public:
    // Flags of SetCorrectParameters.
    enum : int
    {
        e_RecordUndo = 1,
        // Remove the object's correction instead of setting it (only with an object).
        e_Remove = 2,
        e_KeepDynamicEmissivity = 4,
        e_KeepDynamicBackground = 8
    };

    CorrectionTarget(ThermoDoc* document, AnaObject* object = nullptr) : m_document(document), m_object(object) {}

    // Applies the set (or removes the object's correction). False, with nothing changed and
    // nothing sent, when the parameters are refused; GetError then tells why.
    bool SetCorrectParameters(const CCorrectParameterSet& set, int flags);
    // Sets the dynamic emissivity, a map or an adaptive emissivity (null: none); the target's
    // emissivity correction is made when it has none. Nothing without both a filter and a
    // dynamic emissivity.
    void SetDynamicEmissivity(IDynamicEA* dynamic, int recordUndo);

    // The chain the target stands for; null for an object without one.
    AnaFilterList* GetFilterList() const;
    const CString& GetError() const { return m_error; }

private:
    ThermoDoc* m_document;
    AnaObject* m_object;
    CString m_error;
};
} // namespace quarnet
