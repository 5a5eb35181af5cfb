#pragma once
// Irisys files (image type 29) in both header kinds: "iri" (a 768-byte big-endian header, the
// image stored turned by half a turn) and "ir5" (a 533-byte little-endian header). Raw values are
// linear in temperature; temperatures follow a fourth-power model with emissivity and reflected
// temperature. A thermogram remembers its kind, so a save writes the kind it was read from.

#include "basalt/UserData.h"
#include "kalo/types/KaloTypeFilePersistent.h"

namespace quarnet
{

// The header kind a thermogram was read from.
class IrisysUserData : public IUserData
{
public:
    explicit IrisysUserData(int kind) : m_kind(kind) {}
    IUserData* Clone() const override { return new IrisysUserData(m_kind); }

    int m_kind;
};

class CKaloTypeIrisys : public CKaloTypeFilePersistent
{
public:
    static constexpr ETPicFileType kId = 29;
    static constexpr ECameraId kCameraId = 45;

    using CKaloTypeFilePersistent::Load;
    using CKaloTypeFilePersistent::Save;

    ETPicFileType GetId() const override { return kId; }
    // 45 when the file's header of either kind reads whole and the file holds what it announces.
    ECameraId IsThermoPicture(CFile& file, int mode) override;
    void EnumCameras(std::set<ECameraId>& cameras, ECameraId* defaultCamera) override;
    BOOL Load(CThermo* thermo, CFile& file, unsigned flags) override;
    // Writes the thermogram's own kind (the older one when it has none).
    BOOL Save(const CThermo* thermo, CFile& file, const double* temperatures) override;
    BOOL UpdateFileParameters(const CThermo* thermo, const CString& path) override;
    void RawToTemperature(const CThermo* thermo, double* out, int outStride, const RECT* rect) override;
    void RawBufferToTemperature(const CThermo* thermo, const WORD* raw, int rawStride, double* out, int outStride,
                                const RECT* rect) override;
    KaloConversion GetRawToSignal(const CThermo* thermo) override;
    KaloConversion GetSignalToTemperature(const CThermo* thermo) override;
    KaloConversion GetTemperatureToSignal(const CThermo* thermo) override;
    KaloConversion GetSignalToRaw(const CThermo* thermo) override;
    int GetVisualCapabilities() override { return 4; }
    int GetFileVisualCapabilities(CFile&) override { return 4; }
    BOOL GetVisualLayerInfo(CFile& file, CKaloVisualLayerInfo* info) override;
    CString GetName() override { return "IRISYS"; }
    BOOL IsFeatureSupported(int feature) override { return feature == 0 || feature == 1; }
    // "ir5" by default for a thermogram read from a file of the newer kind.
    void GetExtensions(const CThermo* thermo, CString* extensions, CString* defaultExtension) override;
};

} // namespace quarnet
