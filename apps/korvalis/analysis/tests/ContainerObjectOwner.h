#pragma once
// A test owner that answers label and object questions from a container, with a coordinate
// system calibrated at half a millimetre per pixel.

#include "basalt/CoordinateSystem.h"
#include "korvalis/analysis/AnalysisObjects.h"
#include "korvalis/analysis/tests/PlainObjectOwner.h"

#include <vector>

namespace quarnet::test
{
class ContainerObjectOwner : public PlainObjectOwner
{
public:
    ContainerObjectOwner() { system.SetCoordinateSystem(0.5, 0.5, CCoordinateSystem::unitMillimeter); }
    CCoordinateSystem* GetCoordinateSystem() override { return &system; }
    std::vector<AnaObject*> GetObjects() override
    {
        return container ? container->GetObjects() : std::vector<AnaObject*>();
    }
    void AttachLabel(AnaObject* object, AnaObject* label) override
    {
        if (container)
            container->AttachLabel(object, label);
    }
    AnaObject* FindLabel(AnaObject* object) override { return container ? container->FindLabel(object) : nullptr; }
    AnaObject* GetLabeledObject(AnaObject* label) override
    {
        return container ? container->GetLabeledObject(label) : nullptr;
    }
    bool IsLabelOf(AnaObject* object, AnaObject* label) override
    {
        return AnalysisObjects::IsLabelOf(object, label);
    }

    CCoordinateSystem system;
    AnalysisObjects* container = nullptr;
};
} // namespace quarnet::test
