/*
 * Forwards the conversions to the TCR functions, so that a derived type has to supply little more
 * than a thermogram with its transformer: the two buffer methods convert at once, while the four
 * getters ignore their argument and return a function that the caller then applies to a thermogram
 * and a value.
 */
#include "kalo/formats/tcr/KaloTypeTCRTransformed.h"

#include "kalo/formats/tcr/TCRTempTransformer.h"

namespace quarnet
{
using namespace tcr;

void CKaloTypeTCRTransformed::RawToTemperature(const CThermo* thermo, double* out, int outStride, const RECT* rect)
{
    TCRRawToTemperature(thermo, out, outStride, rect);
}

void CKaloTypeTCRTransformed::RawBufferToTemperature(const CThermo* thermo, const WORD* raw, int rawStride, double* out,
                                                     int outStride, const RECT* rect)
{
    TCRRawBufferToTemperature(thermo, raw, rawStride, out, outStride, rect);
}

KaloConversion CKaloTypeTCRTransformed::GetRawToSignal(const CThermo*)
{
    return TCRRawToSignal;
}

KaloConversion CKaloTypeTCRTransformed::GetSignalToTemperature(const CThermo*)
{
    return TCRSignalToTemperature;
}

KaloConversion CKaloTypeTCRTransformed::GetTemperatureToSignal(const CThermo*)
{
    return TCRTemperatureToSignal;
}

KaloConversion CKaloTypeTCRTransformed::GetSignalToRaw(const CThermo*)
{
    return TCRSignalToRaw;
}
} // namespace quarnet
