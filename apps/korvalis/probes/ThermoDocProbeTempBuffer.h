#pragma once
// Scratch temperature buffers that the probed images of one user (the automation's session, a
// trend collector, a filter access) reuse from frame to frame, so that probing a frame allocates
// nothing once the buffers have grown: two growable arrays of doubles (displayed and filtered
// temperatures) and a nested buffer for the filters' own measurement access, made on first use.

#include "basalt/RefCount.h"

#include <vector>

namespace quarnet
{
class ThermoDocProbeTempBuffer : public IRefCounterT<CRefCountMultiThreadModel>
{
public:
    std::vector<double> temperatures;
    std::vector<double> filtered;
    CRefcountPtr<ThermoDocProbeTempBuffer> nested;
};
} // namespace quarnet
