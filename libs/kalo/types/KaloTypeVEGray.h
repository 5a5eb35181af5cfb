#pragma once
// Ordinary pictures (BMP, JPEG, little-endian TIFF) opened as thermograms: the brightness of each
// pixel becomes a raw value, floor((R + G + B) x 128 / 3) + 16384, and a linear mapping turns raw
// values into temperatures: the pseudo-scale 1000 .. 8000 (unit "L"), or, with the prompt
// enabled, the temperatures the user gives for the darkest and the brightest pixel. Answers are
// remembered per file for the life of the process. Pictures are reduced to at most 480 x 480
// pixels. Nothing is saved in this form: the universal format writes these thermograms.

#include "kalo/types/KaloCamera.h"
#include "kalo/types/KaloType.h"
#include "win/Sync.h"

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <utility>

namespace quarnet
{

constexpr ETPicFileType kTypeGrayScale = 6;
constexpr ECameraId kCameraGrayScale = 6;

// The camera of grey-scale pictures; listed last (order key 1000).
class CKaloCameraGrayScale : public CKaloCamera
{
public:
    explicit CKaloCameraGrayScale(int orderKey = 1000) : CKaloCamera(orderKey) {}
    ECameraId GetId() const override { return kCameraGrayScale; }
    CString GetKey() const override { return "CAMERA_GRAYSCALE"; }
    CString GetMaker() const override { return "Vantrel"; }
    CString GetModel(const CThermo*) const override { return "GrayScale"; }
};

class CKaloTypeVEGray : public CKaloType
{
public:
    // Pictures with more pixels are reduced to about this many.
    static constexpr int64_t kMaxPixels = 230400;
    static constexpr int kTableCapacity = 10;
    // The raw value of a colour.
    static WORD GrayRaw(BYTE r, BYTE g, BYTE b) { return static_cast<WORD>((r + g + b) * 128 / 3 + 16384); }

    // When non-zero, loading with pixels asks for the temperatures of a picture (or reuses the
    // answer given for the file); when 0 every picture takes the pseudo-scale. Set by the host.
    static int m_bEnableFakeTemperature;

    // Tried after every other type (order key 1000).
    CKaloTypeVEGray();
    ~CKaloTypeVEGray() override;

    using CKaloType::Load;
    using CKaloType::Save;

    ETPicFileType GetId() const override { return kTypeGrayScale; }
    ECameraId IsThermoPicture(CFile& file, int mode) override;
    void EnumCameras(std::set<ECameraId>& cameras, ECameraId* defaultCamera) override;
    BOOL GetCompanionExtension(CString*) override { return FALSE; }
    BOOL Load(CThermo* thermo, const CString& path, unsigned flags) override;
    BOOL Load(CThermo* thermo, CFile& file, unsigned flags) override;
    BOOL UpdateFileParameters(const CThermo*, const CString&) override { return TRUE; }
    CKaloType* GetPersistenceType() override { return this; }
    BOOL Save(const CThermo* thermo, CFile& file, const double* temperatures) override;
    void RawToTemperature(const CThermo* thermo, double* out, int outStride, const RECT* rect) override;
    void RawBufferToTemperature(const CThermo* thermo, const WORD* raw, int rawStride, double* out, int outStride,
                                const RECT* rect) override;
    KaloConversion GetRawToSignal(const CThermo* thermo) override;
    KaloConversion GetSignalToTemperature(const CThermo* thermo) override;
    KaloConversion GetTemperatureToSignal(const CThermo* thermo) override;
    KaloConversion GetSignalToRaw(const CThermo* thermo) override;
    CString GetName() override { return "GrayScale"; }
    BOOL IsFeatureSupported(int feature) override { return feature < 2; }
    int GetPixelValueType(const CThermo*) override { return 1; }
    unsigned GetEditableParameters() override { return 0; }
    void GetExtensions(const CThermo* thermo, CString* extensions, CString* defaultExtension) override;

    // The answer remembered for a file: {low, high}, {1, 0} for "no temperatures"; false when the
    // file was never answered.
    bool GetCachedMapping(const CString& path, double* low, double* high) const;
    // How many temperature tables are held, and whether one for these parameters is.
    size_t GetTableCount() const;
    bool HoldsTable(double fullMin, double fullMax, WORD rawMin, WORD rawMax) const;

private:
    struct CaseLess
    {
        bool operator()(const CString& a, const CString& b) const;
    };
    struct TableKey
    {
        double fullMin, fullMax;
        WORD rawMin, rawMax;
        bool operator<(const TableKey& o) const;
    };
    struct Table
    {
        int64_t stamp = 0;
        std::unique_ptr<double[]> values;
    };

    // The {low, high} for this load: the remembered answer or the user's; on other threads than
    // the main one no prompt is shown.
    std::pair<double, double> ObtainMapping(const CString& path, void* bitmap);

    mutable std::mutex m_mappingLock;
    std::map<CString, std::pair<double, double>, CaseLess> m_mappings;
    mutable std::mutex m_tableLock;
    std::map<TableKey, Table> m_tables;
    int64_t m_tableCounter = 0;
};

// The linear mapping of grey-scale thermograms (current unit).
double GrayRawToTemperature(const CThermo* thermo, double signal);
double GrayTemperatureToRaw(const CThermo* thermo, double temperature);

} // namespace quarnet
