#pragma once
// Temperature buffers that the probed images over one probed copy of a document reuse from one
// image to the next, so that probing a frame allocates nothing once the buffers have grown: two
// growable arrays of doubles and one shared thermogram, all empty when made.

#include "basalt/RefCount.h"
#include "kalo/core/Thermo.h"

#include <vector>

namespace quarnet
{
class ThermoDocProbeTempBuffer : public IRefCounterT<CRefCountMultiThreadModel>
{
public:
    std::vector<double> temperatures;
    std::vector<double> filtered;
    CRefcountPtr<CThermo> thermo;
};

// What keeps the temperature buffer of probed data between probed images (automation keeps one per
// measured document); the buffer is made when it is first needed.
class ThermoDocProbedDataHolder : public IRefCounterT<CRefCountMultiThreadModel>
{
public:
    CRefcountPtr<ThermoDocProbeTempBuffer> tempBuffer;
};
} // namespace quarnet
