#pragma once
// The host of a palette scale that a set of pictures shares (the sources of the subtraction mode,
// the pictures of a composition): values are shown as they are, the unit is the first picture's,
// a range is the union of the pictures' ranges, and a custom range is kept as given.

#include "kalo/core/PalScaleHost.h"

#include <vector>

namespace quarnet
{
class CThermo;

class PictureSetPalScaleHost : public PalScaleHost
{
public:
    int IsSingleSource() override { return 1; }
    int HasThermo() override { return GetThermos().empty() ? 0 : 1; }
    int IsRawMode() override { return 0; }
    double ToHostValue(const double& value) override { return value; }
    double FromHostValue(const double& value) override { return value; }
    CString GetUnitText() override;
    int GetRange(int type, double& min, double& max) override;
    void SetCustomRange(double min, double max) override;
    int GetCustomRange(double& min, double& max) override;

    // The data and the range changed: the scale takes them up again.
    void NotifyChanged(const void* sender = nullptr) const;

protected:
    // The thermograms of the pictures present, in order.
    virtual std::vector<CThermo*> GetThermos() const = 0;

private:
    double m_customMin = 0.0;
    double m_customMax = -1.0;
};
} // namespace quarnet
