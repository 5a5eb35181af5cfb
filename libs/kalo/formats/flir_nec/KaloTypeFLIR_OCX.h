#pragma once
// FLIR files read and written through FLIR's image component (image type 19). The component works
// by path: the open-file operations are never offered. A thermogram keeps the open component
// object in its user data (copies share it through a process-wide cache of open images), and its
// temperatures are asked of that object. Its images go into document streams as the file's bytes
// ("filebits") with the common header records.
//
// Where the component is not installed, no file is recognised and every load fails with the
// generic file message naming the path.

#include "basalt/RefCount.h"
#include "basalt/UserData.h"
#include "kalo/types/KaloTypeDrastic.h"

namespace quarnet
{

class CFlirIRImage;

class CKaloTypeFLIR_OCX : public CKaloType
{
public:
    static constexpr ETPicFileType kId = 19;
    static constexpr ECameraId kCamera = 33;

    // What a thermogram of this type keeps: the open component object of its path (shared through
    // the open-image cache) and the path, a file path optionally followed by "," and an index.
    class UserData : public IUserData
    {
    public:
        explicit UserData(const CString& path);
        ~UserData() override;
        UserData(const UserData&) = delete;
        UserData& operator=(const UserData&) = delete;
        // The same path, with the image acquired again from the cache.
        IUserData* Clone() const override;

        CRefcountPtr<CFlirIRImage> m_image;
        CString m_path;
    };

    using CKaloType::Load;
    using CKaloType::Save;

    ETPicFileType GetId() const override { return kId; }
    ECameraId IsThermoPicture(CFile& file, int mode) override;
    void EnumCameras(std::set<ECameraId>& cameras, ECameraId* defaultCamera) override;
    BOOL Load(CThermo* thermo, IIStream* stream, unsigned flags) override;
    BOOL Load(CThermo* thermo, const CString& path, unsigned flags) override;
    BOOL Load(CThermo* thermo, CFile& file, unsigned flags) override;
    BOOL UpdateFileParameters(const CThermo* thermo, const CString& path) override;
    CKaloType* GetPersistenceType() override { return &m_persistence; }
    BOOL Save(const CThermo* thermo, IOStream* stream, const double* temperatures) override;
    BOOL Save(const CThermo* thermo, const CString& path, const double* temperatures) override;
    BOOL Save(const CThermo* thermo, CFile& file, const double* temperatures) override;
    void RawToTemperature(const CThermo* thermo, double* out, int outStride, const RECT* rect) override;
    void RawBufferToTemperature(const CThermo* thermo, const WORD* raw, int rawStride, double* out, int outStride,
                                const RECT* rect) override;
    KaloConversion GetRawToSignal(const CThermo* thermo) override;
    KaloConversion GetSignalToTemperature(const CThermo* thermo) override;
    KaloConversion GetTemperatureToSignal(const CThermo* thermo) override;
    KaloConversion GetSignalToRaw(const CThermo* thermo) override;
    double GetPixelTemperature(const CThermo* thermo, int x, int y) override;
    CString GetName() override { return "FLIR"; }
    BOOL IsFeatureSupported(int feature) override { return feature == 0 || feature == 1; }
    void GetExtensions(const CThermo* thermo, CString* extensions, CString* defaultExtension) override;
    // Cameras name their files with running numbers, so an extension of digits only (or none)
    // is taken as well.
    BOOL AcceptsExtension(const CThermo* thermo, const CString& extension) override;

    // The open image of the path from the cache, opened on first use; null when the component
    // cannot open it. Each image handed out is given back with ReleaseImage.
    static CRefcountPtr<CFlirIRImage> AcquireImage(const CString& path);
    static void ReleaseImage(CFlirIRImage* image);
    // The number of paths the open-image cache holds (for tests).
    static size_t GetOpenImageCount();

    // The user data of this type that a thermogram carries, with an image; null otherwise.
    static const UserData* GetUserData(const CThermo* thermo);

private:
    CKaloTypeDrastic m_persistence;
};

} // namespace quarnet
