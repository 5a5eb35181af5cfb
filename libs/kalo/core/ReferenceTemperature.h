#pragma once
// CReferenceTemperature: a known temperature of the scene (a black body in view, for example)
// against which the displayed temperatures are corrected. It is kept with the analysis of an image
// ("reference_temperature"); the temperature is stored in degrees Celsius.

#include "basalt/Persistent.h"

namespace quarnet
{
class CReferenceTemperature : public IPersistentStatic
{
public:
    CReferenceTemperature() = default;
    // The temperature in Kelvin.
    CReferenceTemperature(int enabled, double kelvin) : m_enabled(enabled), m_kelvin(kelvin) {}

    static const char* PersistentTag() { return "reference_temperature"; }
    CString GetPersistID() const override { return PersistentTag(); }

    int GetEnabled() const { return m_enabled; }
    void SetEnabled(int enabled) { m_enabled = enabled; }
    double GetTemperature() const { return m_kelvin; }
    void SetTemperature(double kelvin) { m_kelvin = kelvin; }

    bool operator==(const CReferenceTemperature& o) const { return m_enabled == o.m_enabled && m_kelvin == o.m_kelvin; }

    void SaveImpl(IOStream* stream) const override;
    int LoadImpl(IIStream* stream, const CString& name) override;

private:
    int m_enabled = 0;
    double m_kelvin = 273.15;
};
} // namespace quarnet
