#pragma once
// The TC2 image types whose thermograms carry the family's temperature transformer (Brisavo,
// Ostrane, Vomtar) convert raw values, signals and temperatures through it alike.

#include "kalo/types/KaloTypeFilePersistent.h"

namespace quarnet
{
class CKaloTypeTCRTransformed : public CKaloTypeFilePersistent
{
public:
    void RawToTemperature(const CThermo* thermo, double* out, int outStride, const RECT* rect) override;
    void RawBufferToTemperature(const CThermo* thermo, const WORD* raw, int rawStride, double* out, int outStride,
                                const RECT* rect) override;
    KaloConversion GetRawToSignal(const CThermo* thermo) override;
    KaloConversion GetSignalToTemperature(const CThermo* thermo) override;
    KaloConversion GetTemperatureToSignal(const CThermo* thermo) override;
    KaloConversion GetSignalToRaw(const CThermo* thermo) override;
};
} // namespace quarnet
