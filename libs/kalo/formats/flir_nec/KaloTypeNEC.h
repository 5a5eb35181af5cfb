#pragma once
// NEC SIT, SIX and NEC JPEG files (image type 17): recognised, loaded with the camera's calibration
// table, saved as SIT files, updated in place, and kept in document streams as a record of their
// own that carries each calibration table once per stream.

#include "kalo/types/KaloTypeFilePersistent.h"

namespace quarnet
{

class CNecCaliReindex;
struct CNecSoundRecord;

class CKaloTypeNEC : public CKaloTypeFilePersistent
{
public:
    static constexpr ETPicFileType kId = 17;
    // What a document stream keeps per calibration index it has seen.
    using CaliReindex = CNecCaliReindex;

    // The reader option handed to every NEC reader the type creates: non-zero when SIT headers
    // and tables are big-endian, as the cameras write them.
    explicit CKaloTypeNEC(int readerOption = 1) : m_readerOption(readerOption) {}

    using CKaloTypeFilePersistent::Load;
    using CKaloTypeFilePersistent::Save;

    ETPicFileType GetId() const override { return kId; }
    ECameraId IsThermoPicture(CFile& file, int mode) override;
    void EnumCameras(std::set<ECameraId>& cameras, ECameraId* defaultCamera) override;
    BOOL Load(CThermo* thermo, IIStream* stream, unsigned flags) override;
    BOOL Load(CThermo* thermo, CFile& file, unsigned flags) override;
    BOOL LoadCalibration(IIStream* stream) override;
    BOOL UpdateFileParameters(const CThermo* thermo, const CString& path) override;
    BOOL Save(const CThermo* thermo, IOStream* stream, const double* temperatures) override;
    BOOL Save(const CThermo* thermo, CFile& file, const double* temperatures) override;
    BOOL SaveCalibration(const CThermo* thermo, IOStream* stream) override;
    void RawToTemperature(const CThermo* thermo, double* out, int outStride, const RECT* rect) override;
    void RawBufferToTemperature(const CThermo* thermo, const WORD* raw, int rawStride, double* out, int outStride,
                                const RECT* rect) override;
    KaloConversion GetRawToSignal(const CThermo* thermo) override;
    KaloConversion GetSignalToTemperature(const CThermo* thermo) override;
    KaloConversion GetTemperatureToSignal(const CThermo* thermo) override;
    KaloConversion GetSignalToRaw(const CThermo* thermo) override;
    int GetVisualCapabilities() override { return 7; }
    // Bit 0 photo, bit 1 voice comment, bit 2 always.
    int GetFileVisualCapabilities(CFile& file) override;
    // The embedded photo; the reader's archive exception passes to the caller.
    CDIBWrapper* LoadVisualImage(CFile& file) override;
    BOOL GetVisualLayerInfo(CFile& file, CKaloVisualLayerInfo* info) override;
    // The voice comment of a SIT file, owned by the caller; null for NEC JPEG files. The reader's
    // archive exception passes to the caller.
    CNecSoundRecord* LoadVoiceComment(CFile& file);
    // The voice comment of a SIT file as PCM sound.
    BOOL ReadVoiceComment(CFile& file, KaloSound* sound, CString* error) override;
    CString GetName() override { return "NEC-San-ei"; }
    BOOL IsFeatureSupported(int feature) override { return feature == 0 || feature == 1; }
    int GetPixelValueType(const CThermo*) override { return 5; }
    unsigned GetEditableParameters() override { return 0x7C00A0; }
    void GetExtensions(const CThermo* thermo, CString* extensions, CString* defaultExtension) override;
    int GetReaderOption() const { return m_readerOption; }

private:
    bool Swapped() const { return m_readerOption != 0; }

    int m_readerOption;
};

} // namespace quarnet
