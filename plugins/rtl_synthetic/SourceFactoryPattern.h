#pragma once
// The factory of the synthetic pattern source: the driver "TestPattern", a test source without a
// camera.

#include "feedcore/ThermoImageSource.h"

namespace quarnet
{
class CSourceFactoryPattern : public ThermoImageSourceFactory
{
public:
    CString GetName() const override;
    CString GetDisplayName() const override;
    int IsTestSource() const override { return 1; }
    ThermoImageSource* CreateSource() override;
    int QueryExtra() const override { return 0; }
    CString GetSettingsHelp() const override;
    void Cleanup() override {}
};
} // namespace quarnet
