#pragma once
// The metadata a file format attaches to a thermogram: named values, in the format's order, for
// display only. A format's metadata object implements this next to its own members.

#include "basalt/RefCount.h"
#include "win/String.h"

namespace quarnet
{
class CThermo;

class IKaloMetadata
{
public:
    virtual ~IKaloMetadata() = default;
    virtual int GetCount() const = 0;
    // Another index leaves the text alone.
    virtual void GetLabel(int index, CString& text) const = 0;
    virtual void GetValue(int index, CString& text) const = 0;
};

// The metadata the thermogram carries, null when none (or an object that offers no entries).
const IKaloMetadata* GetThermoMetadata(const CThermo* thermo);
} // namespace quarnet
