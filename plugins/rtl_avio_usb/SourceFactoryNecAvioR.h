#pragma once
// The factory of the R-series camera source: the driver "NecAvioRLink".

#include "feedcore/ThermoImageSource.h"

namespace quarnet
{
class CSourceFactoryNecAvioR : public ThermoImageSourceFactory
{
public:
    CString GetName() const override { return "NecAvioRLink"; }
    CString GetDisplayName() const override { return "NEC-Avio R series"; }
    int IsTestSource() const override { return 0; }
    ThermoImageSource* CreateSource() override;
    int QueryExtra() const override { return 0; }
    CString GetSettingsHelp() const override { return CString(); }
    void Cleanup() override {}
};
} // namespace quarnet
