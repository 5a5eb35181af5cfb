#pragma once
// Adaptive emissivity: each pixel's emissivity follows from its own apparent (black-body)
// temperature through the imaging library's adaptive-emissivity component. No background values;
// independent of the visiting order.

#include "korvalis/filters/DynamicEA.h"

namespace quarnet
{
class CDynamicEmissivity;

class CDynamicEAByTemperature : public IDynamicEA
{
public:
    // With a component of its own (kind 1).
    CDynamicEAByTemperature();
    // Shares the given component (null: none).
    explicit CDynamicEAByTemperature(CDynamicEmissivity* component);
    ~CDynamicEAByTemperature() override;

    CDynamicEmissivity* GetComponent() const;

    CString GetName() const override;
    bool HasEmissivity() const override;
    bool HasBackground() const override;
    bool IsPositionIndependent() const override;
    // The first flag releases the component; the second is ignored.
    void Clear(bool clearEmissivity, bool clearBackground) override;
    uint64_t Begin() const override;
    // 1, and Next never moves: the walk never ends early.
    uint64_t End() const override;
    void Next(uint64_t& position) const override;
    // The emissivity for the pixel's apparent temperature (read with the thermogram's emissivity
    // set to 1 for the moment); the background place is left unchanged.
    void GetValues(uint64_t position, CThermo* thermo, int x, int y, double& emissivity,
                   double& background) const override;
    // The component's record under its persistence key.
    void SaveValues(IOStream* stream) const override;
    bool LoadValue(IIStream* stream, const CString& key) override;

private:
    CRefcountPtr<CDynamicEmissivity> m_component;
};
} // namespace quarnet
