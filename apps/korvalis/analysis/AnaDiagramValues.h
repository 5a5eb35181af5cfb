#pragma once
// The temperatures an analysis object offers its diagrams: the samples along a line object and the
// pixels inside an area object.

#include <vector>

namespace quarnet
{
class IDiagramObject
{
public:
    virtual ~IDiagramObject() = default;
    // The temperatures along a line object, from its start to its end; empty for other objects.
    virtual std::vector<double> GetProfileTemperatures() const { return {}; }
    // The temperatures of the pixels inside an area object; empty for other objects.
    virtual std::vector<double> GetAreaTemperatures() const { return {}; }
};
} // namespace quarnet
