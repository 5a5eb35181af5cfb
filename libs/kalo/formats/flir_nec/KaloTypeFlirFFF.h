/*
 * Declares the handler that ties one file format to the common file-type interface of
 * CKaloTypeFilePersistent. Pixels and measurement values travel through CThermo, and the four
 * conversion getters hand out functions for the steps from raw value to signal to temperature and
 * back. The class has no fields of its own, so what belongs to one picture has to come in through
 * the arguments.
 */
#pragma once
// FLIR FFF thermograms, in plain FFF files or inside JPEG pictures: recognised, loaded with the
// camera calibration and the measurement parameters, and saved as new FFF files.

#include "kalo/types/KaloTypeFilePersistent.h"

namespace quarnet
{

class CKaloTypeFlirFFF : public CKaloTypeFilePersistent
{
public:
    static constexpr ETPicFileType kId = 21;
    static constexpr ECameraId kCamera = 32;

    using CKaloTypeFilePersistent::Load;
    using CKaloTypeFilePersistent::Save;

    ETPicFileType GetId() const override { return kId; }
    ECameraId IsThermoPicture(CFile& file, int mode) override;
    void EnumCameras(std::set<ECameraId>& cameras, ECameraId* defaultCamera) override;
    // The using declarations above keep the base class's other Load overloads visible; without
    // them this override would hide them by name.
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
    // 5 sets bits 0 and 2, while CKaloTypeNEC answers 7, which has bit 1 as well.
    int GetVisualCapabilities() override { return 5; }
    int GetFileVisualCapabilities(CFile& file) override;
    CDIBWrapper* LoadVisualImage(CFile& file) override;
    BOOL GetVisualLayerInfo(CFile& file, CKaloVisualLayerInfo* info) override;
    // The WAVE file of the embedded-audio record.
    BOOL ReadVoiceComment(CFile& file, KaloSound* sound, CString* error) override;
    CString GetName() override { return "FLIR_FFF"; }
    // Any number other than 0 and 1, negative ones included, is answered with FALSE.
    BOOL IsFeatureSupported(int feature) override { return feature == 0 || feature == 1; }
    void GetExtensions(const CThermo* thermo, CString* extensions, CString* defaultExtension) override;
    BOOL LoadNotations(const CString& path, IKaloNotationsLoader** loader) override;
};

} // namespace quarnet
