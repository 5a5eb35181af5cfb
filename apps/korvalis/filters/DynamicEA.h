#pragma once
// Per-pixel emissivity and background attached to an emissivity filter: what areas ask of it.
// Areas append the source's name to their own and refuse edits while the values depend on the
// order in which pixels are visited (a filled emissivity map).

#include "basalt/RefCount.h"
#include "win/String.h"

namespace quarnet
{
class AnaFilterList;

class IDynamicEA : public IRefCounterT<CRefCountMultiThreadModel>
{
public:
    // The display name ("Map", "Adaptive").
    virtual CString GetName() const = 0;
    // The values do not depend on the order in which pixels are visited.
    virtual bool IsPositionIndependent() const = 0;
};

// The dynamic-emissivity source of the chain's emissivity filter, or null. Chains hold no map
// source yet, and the temperature-dependent emissivity they hold is position independent, so
// this answers null until maps come to the filters.
IDynamicEA* FindDynamicEA(const AnaFilterList* chain);
} // namespace quarnet
