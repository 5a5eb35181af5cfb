#pragma once
// Per-pixel emissivity and, optionally, per-pixel background temperature, attached to the
// emissivity filter, which walks it pixel by pixel while it converts temperatures again. A walk
// runs from Begin to End, Next advancing the position in place; GetValues gives the values of the
// pixel visited at a position.

#include "basalt/RefCount.h"
#include "win/String.h"

#include <cstdint>

namespace quarnet
{
class AnaFilterList;
class CThermo;
class IIStream;
class IOStream;

class IDynamicEA : public IRefCounterT<CRefCountMultiThreadModel>
{
public:
    // The display name ("Map", "Adaptive").
    virtual CString GetName() const = 0;
    // Neither emissivity nor background values.
    virtual bool IsEmpty() const { return !HasEmissivity() && !HasBackground(); }
    virtual bool HasEmissivity() const = 0;
    virtual bool HasBackground() const = 0;
    // The values do not depend on the order in which pixels are visited (so the filter may also
    // walk the margin pixels around an object).
    virtual bool IsPositionIndependent() const = 0;
    // Drops the emissivity values (clearEmissivity) and the background values (clearBackground).
    virtual void Clear(bool clearEmissivity, bool clearBackground) = 0;
    virtual uint64_t Begin() const = 0;
    // The position at which a walk stops.
    virtual uint64_t End() const = 0;
    virtual void Next(uint64_t& position) const = 0;
    // The values of the pixel (x, y) of the thermogram visited at the position; a value the object
    // does not have leaves its place unchanged. The background is a temperature in the library's
    // current unit.
    virtual void GetValues(uint64_t position, CThermo* thermo, int x, int y, double& emissivity,
                           double& background) const = 0;
    // Writes the object's records into the filter's record.
    virtual void SaveValues(IOStream* stream) const = 0;
    // Reads the value of the record just named key; false (nothing read) when the key is not one
    // of the object's own. Malformed values fail the stream's check.
    virtual bool LoadValue(IIStream* stream, const CString& key) = 0;
};

// A new object for a record key of a filter's record: an empty map for "emap" and "bmap", a
// default adaptive emissivity for the adaptive component's key; for other keys the reference
// stays as it was. Whether the reference now holds an object. A reader calls it only while it holds
// no object yet, and hands every key to the object's LoadValue.
bool CreateDynamicEA(const CString& key, CRefcountPtr<IDynamicEA>& result);

// The dynamic emissivity of the chain's emissivity filter, or null.
IDynamicEA* FindDynamicEA(const AnaFilterList* chain);
} // namespace quarnet
