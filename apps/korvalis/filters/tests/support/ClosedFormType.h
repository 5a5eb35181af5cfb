#pragma once
// A radiometric image type whose conversions are in closed form, so that tests can compute a
// corrected temperature by hand:
//   signal S = raw + intensity offset,
//   black-body signal of a temperature T (Kelvin) = c * T^4,
//   object signal S_obj = S / (tau * e) - (1 - e) * c * Ta^4 / e - (1 - tau) * c * Tatm^4 / (tau * e),
// with e the thermogram's emissivity, tau its transmission, Ta its ambient (reflected) temperature
// and Tatm its atmosphere temperature (the ambient one unless the thermogram carries its own).
// Temperatures in and out are in the current temperature unit; a non-positive object signal gives
// the invalid marker.

#include "basalt/RefCount.h"
#include "kalo/core/Thermo.h"
#include "kalo/types/KaloType.h"

#include <cstdint>
#include <vector>

namespace quarnet::test
{
class ClosedFormType : public CKaloType
{
public:
    static constexpr ETPicFileType kId = 9460;
    static constexpr double kC = 1e-6;

    ETPicFileType GetId() const override { return kId; }
    ECameraId IsThermoPicture(CFile&, int) override { return 0; }
    BOOL Load(CThermo*, CFile&, unsigned) override { return FALSE; }
    BOOL UpdateFileParameters(const CThermo*, const CString&) override { return FALSE; }
    BOOL Save(const CThermo*, CFile&, const double*) override { return FALSE; }
    void RawToTemperature(const CThermo* thermo, double* out, int outStride, const RECT* rect) override;
    void RawBufferToTemperature(const CThermo* thermo, const WORD* raw, int rawStride, double* out, int outStride,
                                const RECT* rect) override;
    KaloConversion GetRawToSignal(const CThermo* thermo) override;
    KaloConversion GetSignalToTemperature(const CThermo* thermo) override;
    KaloConversion GetTemperatureToSignal(const CThermo* thermo) override;
    KaloConversion GetSignalToRaw(const CThermo* thermo) override;
    CString GetName() override { return "Closed form"; }
    void GetExtensions(const CThermo* thermo, CString* extensions, CString* defaultExtension) override;
    using CKaloType::Load;
    using CKaloType::Save;
};

// Registers the type once (further calls do nothing).
void RegisterClosedFormType();

// The parameters a test thermogram is made with; temperatures in the current unit.
struct ClosedFormParams
{
    double emissivity = 1.0;
    double ambient = 20.0;
    double transmission = 1.0;
    // The second flag word (value flags), e.g. CThermo::vfEmissivityAbove1.
    uint32_t valueFlags = 0;
};

// The first flag word's bit that says the format supports a reference correction.
constexpr uint32_t kReferenceCorrectionFlag = 0x40000000u;

// A width x height thermogram of the type (registered on the way) with the given raw values
// (row-major, width x height; a single value fills the image), emissivity and ambient present
// (flags 0x20, 0x80), the reference-correction flag, and both temperature planes computed.
CRefcountPtr<CThermo> MakeClosedFormThermo(int width, int height, const std::vector<WORD>& raw,
                                           const ClosedFormParams& params = {});

// The temperature (current unit) the type gives for a raw value under these parameters, and the
// raw value whose temperature is the given one at emissivity 1 and transmission 1.
double ClosedFormTemperature(double raw, double emissivity, double ambient, double transmission = 1.0,
                             double intensityOffset = 0.0);
double ClosedFormRawFor(double temperature);
} // namespace quarnet::test
