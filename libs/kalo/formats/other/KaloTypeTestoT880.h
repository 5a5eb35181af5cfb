#pragma once
// Testo files of the T880 family (image type 24): a header block and a float temperature image,
// turned into 16-bit raw values through a fourth-power scale of radiances.

#include "kalo/types/KaloTypeFilePersistent.h"

#include <initializer_list>
#include <string>

namespace quarnet
{

class TestoBlockDirectory;

class CKaloTypeTestoT880 : public CKaloTypeFilePersistent
{
public:
    static constexpr ETPicFileType kId = 24;
    using CKaloTypeFilePersistent::Load;
    using CKaloTypeFilePersistent::Save;

    ETPicFileType GetId() const override { return kId; }
    ECameraId IsThermoPicture(CFile& file, int mode) override;
    void EnumCameras(std::set<ECameraId>& cameras, ECameraId* defaultCamera) override;
    BOOL Load(CThermo* thermo, CFile& file, unsigned flags) override;
    BOOL UpdateFileParameters(const CThermo* thermo, const CString& path) override;
    BOOL Save(const CThermo* thermo, CFile& file, const double* temperatures) override;
    void RawToTemperature(const CThermo* thermo, double* out, int outStride, const RECT* rect) override;
    void RawBufferToTemperature(const CThermo* thermo, const WORD* raw, int rawStride, double* out, int outStride,
                                const RECT* rect) override;
    KaloConversion GetRawToSignal(const CThermo* thermo) override;
    KaloConversion GetSignalToTemperature(const CThermo* thermo) override;
    KaloConversion GetTemperatureToSignal(const CThermo* thermo) override;
    KaloConversion GetSignalToRaw(const CThermo* thermo) override;
    int GetVisualCapabilities() override { return 5; }
    int GetFileVisualCapabilities(CFile& file) override;
    CDIBWrapper* LoadVisualImage(CFile& file) override;
    BOOL GetVisualLayerInfo(CFile& file, CKaloVisualLayerInfo* info) override;
    CString GetName() override { return "TESTO_T880"; }
    CString GetDisplayName() override { return "Testo"; }
    BOOL IsFeatureSupported(int feature) override { return feature == 0 || feature == 1; }
    unsigned GetEditableParameters() override { return 0x3000A0; }
    void GetExtensions(const CThermo* thermo, CString* extensions, CString* defaultExtension) override;

    // The conversions of the raw scale (temperatures in the current unit).
    static double RawToSignal(const CThermo* thermo, const double* raw);
    static double SignalToTemperature(const CThermo* thermo, const double* signal);
    static double TemperatureToSignal(const CThermo* thermo, const double* temperature);
    static double SignalToRaw(const CThermo* thermo, const double* signal);

    // Forgets the cached tables (tests that change the unit).
    static void ClearTableCacheForTests();
};

// Shared with the T890 type: what both read the same way.
namespace testo
{
// Degrees Celsius into the current unit and back.
double FromCelsius(double celsius);
double ToCelsius(double currentUnit);
// The message of the AppEx block, the model text and serial number of the device block and the
// optics flags of the optics block, as the T880 load reads them.
struct DeviceFields
{
    std::u16string model;
    unsigned opticsFlags = 0;
};
DeviceFields ReadMessageDeviceOptics(const TestoBlockDirectory& directory, CThermo* thermo);
// The file's last modification as a local OLE date, marked present when it can be read.
void DateFromFileTime(CFile& file, CThermo* thermo);
// Rounded half away from zero and limited to 0..65535; 0 for NaN.
WORD RawWord(double value);
// Whether the file is a Testo container holding a block of every listed kind.
bool HasTestoBlocks(CFile& file, std::initializer_list<int> kinds);
} // namespace testo

} // namespace quarnet
