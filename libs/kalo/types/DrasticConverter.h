#pragma once
// Converters of the universal format: how a thermogram of any origin is encoded as 16-bit values
// and read back. The universal type keeps a pointer to one registered converter per thermogram;
// the registry is process-wide and ordered by the converters' order numbers.

#include "kalo/types/KaloType.h"
#include "win/String.h"
#include "win/Types.h"

#include <vector>

namespace quarnet
{

class CThermo;
class IIStream;
class IOStream;

class CDrasticConverter
{
public:
    virtual ~CDrasticConverter() = default;

    virtual void GetName(CString& name) const = 0;
    // The thermogram's own pixels (its 64-bit buffer when it has one); out is relative to the
    // rectangle's corner.
    virtual void RawToTemperature(const CThermo* thermo, double* out, int outStride, const RECT* rect) const = 0;
    virtual void RawToTemperature(const CThermo* thermo, const WORD* raw, int rawStride, double* out, int outStride,
                                  const RECT* rect) const = 0;
    // Sets the encoding of target (size, parameters, raw pixels from target's allocator) from the
    // source's temperatures: the doubles or floats when given (width x height values), else the
    // source's raw pixels. Throws when memory or pixels are missing.
    virtual void Encode(CThermo* target, const CThermo* source, const double* doubles, const float* floats) const = 0;
    virtual KaloConversion GetRawToSignal() const = 0;
    virtual KaloConversion GetSignalToTemperature() const = 0;
    virtual KaloConversion GetTemperatureToSignal() const = 0;
    virtual KaloConversion GetSignalToRaw() const = 0;
    virtual int GetOrder() const = 0;
    virtual bool Accepts(const CThermo* thermo) const = 0;
    // Writes the converter's records into the current composite.
    virtual void SaveRecords(IOStream* stream, const CThermo* thermo, const double* temperatures) const = 0;
    // Reads one record whose name was just read; false (value left unread) when it is not its own.
    virtual bool LoadRecord(IIStream* stream, const CString& name, CThermo* thermo, unsigned flags) const = 0;
};

// "TCONV_T1": 16-bit values on a linear Kelvin scale. The thermogram keeps the base temperature in
// its signal base, the resolution (Kelvin per digit) in A1 and the digit range in A2; the raw
// value is the signal.
class CDrasticConverterT1 : public CDrasticConverter
{
public:
    static constexpr double kDigitRange = 65534;

    void GetName(CString& name) const override;
    void RawToTemperature(const CThermo* thermo, double* out, int outStride, const RECT* rect) const override;
    void RawToTemperature(const CThermo* thermo, const WORD* raw, int rawStride, double* out, int outStride,
                          const RECT* rect) const override;
    void Encode(CThermo* target, const CThermo* source, const double* doubles, const float* floats) const override;
    KaloConversion GetRawToSignal() const override;
    KaloConversion GetSignalToTemperature() const override;
    KaloConversion GetTemperatureToSignal() const override;
    KaloConversion GetSignalToRaw() const override;
    int GetOrder() const override { return 0; }
    bool Accepts(const CThermo*) const override { return true; }
    void SaveRecords(IOStream* stream, const CThermo* thermo, const double* temperatures) const override;
    bool LoadRecord(IIStream* stream, const CString& name, CThermo* thermo, unsigned flags) const override;

    // The temperature of one value by the thermogram's encoding: the invalid marker above the digit
    // range, else resolution x value + base, in the current unit for temperature values.
    static double Decode(const CThermo* thermo, double value);
};

// The registry: every converter in ascending order number (T1 is always there).
const std::vector<CDrasticConverter*>& GetDrasticConverters();
// Enters a converter (a static object of its maker) into the registry.
void RegisterDrasticConverter(CDrasticConverter* converter);
// The first converter whose name is exactly this; null when none.
CDrasticConverter* FindDrasticConverter(const CString& name);

} // namespace quarnet
