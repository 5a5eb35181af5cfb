#include "kalo/formats/flir_nec/KaloTypeFLIR_OCX.h"

#include "basalt/Stream.h"
#include "basalt/Utils.h"
#include "com/ComError.h"
#include "kalo/core/Thermo.h"
#include "kalo/formats/flir_nec/FlirComponentConversion.h"
#include "kalo/formats/flir_nec/FlirIRImage.h"
#include "kalo/types/StreamPixelSize.h"
#include "kalo/types/ThermoHeader.h"
#include "win/Exception.h"
#include "win/File.h"
#include "win/FileSystem.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <vector>

namespace quarnet
{

namespace
{

// The open-image cache: one component object per path, shared by every user data that holds the
// path, and dropped with the last of them.
struct OpenImage
{
    CRefcountPtr<CFlirIRImage> image;
    int count = 0;
};

std::mutex& CacheLock()
{
    static std::mutex lock;
    return lock;
}

std::map<CString, OpenImage>& Cache()
{
    static std::map<CString, OpenImage> cache;
    return cache;
}

// Temporary copies of files that came out of document streams, kept while the image opened from
// them is in use (a later save into a document reads the file again), deleted with its entry.
std::set<CString>& KeptTemporaryFiles()
{
    static std::set<CString> paths;
    return paths;
}

// Replaces the thermogram's user data (null removes it).
void SetUserData(CThermo* thermo, IUserData* data)
{
    if (thermo->m_userData != data)
        delete thermo->m_userData;
    thermo->m_userData = data;
}

void SetFileError(const CKaloType& type, int cause, const CString& path)
{
    CFileException error(cause, -1, path);
    type.SetLastError(&error);
}

// What a failed component call leaves as the last error: the component's own description, else
// the text of the result code.
CString DescriptionOf(const _com_error& error)
{
    CString text(static_cast<const char*>(error.Description()));
    if (text.IsEmpty())
        text = error.ErrorMessage();
    return text;
}

// Files written for loads from document streams, deleted when the load is over.
class TemporaryFiles
{
public:
    TemporaryFiles() = default;
    TemporaryFiles(const TemporaryFiles&) = delete;
    TemporaryFiles& operator=(const TemporaryFiles&) = delete;
    ~TemporaryFiles()
    {
        for (const CString& path : m_paths)
            DeleteFile(path);
    }
    void Add(const CString& path) { m_paths.push_back(path); }
    // The file stays: the open image of the path keeps it until its last holder goes.
    void Keep(const CString& path)
    {
        {
            std::lock_guard<std::mutex> lock(CacheLock());
            if (!Cache().count(path))
                return;
            KeptTemporaryFiles().insert(path);
        }
        m_paths.erase(std::remove(m_paths.begin(), m_paths.end(), path), m_paths.end());
    }

private:
    std::vector<CString> m_paths;
};

std::atomic<int> g_temporaryNumber{0};

// The raw pixels from the image's levels, rounded half away from zero and limited to 0 to 65535;
// the caller holds the image's lock.
void FillRawBuffer(CThermo* thermo, const CFlirIRImage& image)
{
    const size_t width = static_cast<size_t>(thermo->m_width), height = static_cast<size_t>(thermo->m_height);
    const std::vector<float>& levels = image.GetValues();
    if (levels.size() < width * height)
        AfxThrowArchiveException(CArchiveException::badIndex, image.GetPath());
    if (!thermo->AllocRawData())
        AfxThrowMemoryException();
    const size_t stride = static_cast<size_t>(thermo->RawDataWidth());
    for (size_t y = 0; y < height; ++y)
    {
        WORD* row = thermo->m_raw + y * stride;
        for (size_t x = 0; x < width; ++x)
        {
            const double v = levels[y * width + x];
            const double rounded = std::trunc(v > 0 ? v + 0.5 : v - 0.5);
            row[x] = static_cast<WORD>(std::clamp(rounded, 0.0, 65535.0));
        }
        for (size_t x = width; x < stride; ++x)
            row[x] = 0;
    }
    StoreRawRange(thermo);
    thermo->m_presence |= CThermo::pfRawMinMax;
}

} // namespace

// ---- user data ----

CKaloTypeFLIR_OCX::UserData::UserData(const CString& path) : m_path(path) {}

CKaloTypeFLIR_OCX::UserData::~UserData()
{
    if (m_image)
        ReleaseImage(m_image);
}

IUserData* CKaloTypeFLIR_OCX::UserData::Clone() const
{
    auto* copy = new UserData(m_path);
    // While this holder lives the image stays open, so the component is not asked again; a
    // copy that still cannot have it carries none.
    try
    {
        copy->m_image = AcquireImage(m_path);
    }
    catch (const _com_error&)
    {
    }
    return copy;
}

const CKaloTypeFLIR_OCX::UserData* CKaloTypeFLIR_OCX::GetUserData(const CThermo* thermo)
{
    const auto* data = thermo ? dynamic_cast<const UserData*>(thermo->m_userData) : nullptr;
    return data && data->m_image ? data : nullptr;
}

// ---- open-image cache ----

CRefcountPtr<CFlirIRImage> CKaloTypeFLIR_OCX::AcquireImage(const CString& path)
{
    std::lock_guard<std::mutex> lock(CacheLock());
    auto& cache = Cache();
    OpenImage& entry = cache[path];
    if (!entry.image)
    {
        CRefcountPtr<CFlirIRImage> image = new CFlirIRImage;
        bool opened = false;
        try
        {
            opened = image->Open(path);
        }
        catch (...)
        {
            // A failed open leaves no entry behind.
            if (entry.count == 0)
                cache.erase(path);
            throw;
        }
        if (opened)
            entry.image = image;
    }
    if (!entry.image)
    {
        if (entry.count == 0)
            cache.erase(path);
        return nullptr;
    }
    ++entry.count;
    return entry.image;
}

void CKaloTypeFLIR_OCX::ReleaseImage(CFlirIRImage* image)
{
    if (!image)
        return;
    CRefcountPtr<CFlirIRImage> last;
    CString temporary;
    {
        std::lock_guard<std::mutex> lock(CacheLock());
        auto& cache = Cache();
        auto found = cache.find(image->GetPath());
        if (found == cache.end() || found->second.image != image)
            return;
        if (found->second.count > 0)
            --found->second.count;
        if (found->second.count > 0)
            return;
        last = found->second.image;
        if (KeptTemporaryFiles().erase(found->first))
            temporary = found->first;
        cache.erase(found);
    }
    // The component object goes before the file it was opened from.
    last = nullptr;
    if (!temporary.IsEmpty())
        DeleteFile(temporary);
}

size_t CKaloTypeFLIR_OCX::GetOpenImageCount()
{
    std::lock_guard<std::mutex> lock(CacheLock());
    return Cache().size();
}

// ---- catalogue ----

void CKaloTypeFLIR_OCX::EnumCameras(std::set<ECameraId>& cameras, ECameraId* defaultCamera)
{
    cameras.insert(kCamera);
    if (defaultCamera)
        *defaultCamera = kCamera;
}

void CKaloTypeFLIR_OCX::GetExtensions(const CThermo*, CString* extensions, CString* defaultExtension)
{
    FixedExtensions("img;fff;ana;jpg;tif;flr", "img", extensions, defaultExtension);
}

BOOL CKaloTypeFLIR_OCX::AcceptsExtension(const CThermo* thermo, const CString& extension)
{
    if (CKaloType::AcceptsExtension(thermo, extension))
        return TRUE;
    for (int i = 0; i < extension.GetLength(); ++i)
        if (extension[i] < '0' || extension[i] > '9')
            return FALSE;
    return TRUE;
}

// ---- recognition ----

ECameraId CKaloTypeFLIR_OCX::IsThermoPicture(CFile& file, int)
{
    // The component opens files by path: a file held only in memory is never its.
    const CString path = file.GetFilePath();
    if (path.IsEmpty() || dynamic_cast<CMemFile*>(&file))
        return kNoCamera;
    CString extension;
    SplitName2(path, nullptr, &extension);
    extension.MakeLower();
    // A JPEG picture is never taken by content: the FFF reader knows the radiometric ones.
    if (extension == "jpg")
        return kNoCamera;
    ECameraId camera = kNoCamera;
    file.Close();
    try
    {
        CRefcountPtr<CFlirIRImage> probe = new CFlirIRImage;
        if (probe->IsSupported(path))
            camera = kCamera;
    }
    catch (const _com_error&)
    {
    }
    file.Open(path, CFile::modeRead | CFile::shareDenyWrite | CFile::typeBinary);
    return camera;
}

// ---- loading ----

BOOL CKaloTypeFLIR_OCX::Load(CThermo*, CFile&, unsigned)
{
    CNotSupportedException error;
    SetLastError(&error);
    return FALSE;
}

BOOL CKaloTypeFLIR_OCX::UpdateFileParameters(const CThermo*, const CString&)
{
    CNotSupportedException error;
    SetLastError(&error);
    return FALSE;
}

BOOL CKaloTypeFLIR_OCX::Save(const CThermo*, CFile&, const double*)
{
    CNotSupportedException error;
    SetLastError(&error);
    return FALSE;
}

BOOL CKaloTypeFLIR_OCX::Load(CThermo* thermo, const CString& path, unsigned flags)
{
    if (!thermo)
        return FALSE;
    thermo->m_typeId = kId;
    thermo->m_cameraId = kCamera;
    thermo->m_presence = 0;
    thermo->m_valueFlags = 0x2D;
    // Pixels of an earlier image never stay behind under this image's size.
    if (thermo->m_raw && thermo->m_allocator)
    {
        thermo->m_allocator->Free(thermo->m_raw);
        thermo->m_raw = nullptr;
        thermo->ResetHistograms();
    }

    CString fileName;
    int index = 0;
    SplitNameAndIndex(path, &fileName, &index);
    const bool hasIndex = fileName != path;
    // A header-only read of a far frame reads the file's first image and estimates the time.
    const bool estimateTime = !(flags & lfPixels) && hasIndex && index >= 2;
    const CString openPath = estimateTime ? fileName : path;

    try
    {
        // The image is acquired before the thermogram lets go of what it held: reading the same
        // path again keeps its open image.
        auto fresh = std::make_unique<UserData>(openPath);
        fresh->m_image = AcquireImage(openPath);
        UserData* data = fresh.release();
        SetUserData(thermo, data);
        if (!data->m_image || data->m_image->GetWidth() < 1 || data->m_image->GetHeight() < 1)
        {
            SetUserData(thermo, nullptr);
            SetFileError(*this, CFileException::genericException, path);
            return FALSE;
        }
        CRefcountPtr<CFlirIRImage> image = data->m_image;
        CFlirIRImage::Lock lock(*image);
        thermo->m_width = image->GetWidth();
        thermo->m_height = image->GetHeight();

        // The measurement parameters as the component holds them for the image.
        thermo->m_correctionMode = 2;
        thermo->m_emissivity = image->GetObjectParameter(CFlirIRImage::opEmissivity);
        thermo->m_ambient = ComponentToCurrentUnit(image->GetObjectParameter(CFlirIRImage::opReflectedTemperature));
        thermo->m_distance = image->GetObjectParameter(CFlirIRImage::opDistance);
        thermo->m_atmosphere = ComponentToCurrentUnit(image->GetObjectParameter(CFlirIRImage::opAtmosphereTemperature));
        thermo->m_humidity = image->GetObjectParameter(CFlirIRImage::opHumidity);
        thermo->m_correctionMode = 1;
        thermo->m_transmission = image->GetObjectParameter(CFlirIRImage::opTransmission);
        if (std::fabs(thermo->m_transmission) <= 1e-5)
        {
            // The component computes the transmission from distance and humidity.
            thermo->m_transmission = image->GetObjectParameter(CFlirIRImage::opComputedTransmission);
            thermo->m_correctionMode = 2;
        }
        thermo->m_presence |= CThermo::pfCorrectionMode | CThermo::pfEmissivity | CThermo::pfAmbient |
                              CThermo::pfDistance | CThermo::pfAtmosphere | CThermo::pfHumidity |
                              CThermo::pfTransmission;

        double fullMin = 0, fullMax = 0;
        if (image->GetFullRange(&fullMin, &fullMax))
        {
            thermo->m_fullMin = ComponentToCurrentUnit(fullMin);
            thermo->m_fullMax = ComponentToCurrentUnit(fullMax);
            thermo->m_presence |= CThermo::pfFullRange;
        }
        thermo->m_currentMin = ComponentToCurrentUnit(image->GetScaleMin());
        thermo->m_currentMax = ComponentToCurrentUnit(image->GetScaleMax());
        thermo->m_presence |= CThermo::pfCurrentRange;
        if (image->GetLevelScaleMin() < image->GetLevelScaleMax())
        {
            thermo->m_displayMin = image->GetLevelScaleMin();
            thermo->m_displayMax = image->GetLevelScaleMax();
        }
        else
        {
            thermo->m_displayMin = 0;
            thermo->m_displayMax = 65535.0;
        }
        thermo->m_presence |= CThermo::pfDisplayRange;

        if (!estimateTime)
        {
            thermo->m_dateTime = image->GetTimestamp();
            thermo->m_presence |= CThermo::pfDateTime;
        }
        else
        {
            // Frames follow at a steady pace: frame n is n intervals of frames 0 to 1 after frame 0.
            // Without frame 1 the first image's time stands. The estimate is not marked present.
            const double first = image->GetTimestamp();
            double date = first;
            try
            {
                UserData second(fileName + "," + IntToString(1));
                second.m_image = AcquireImage(second.m_path);
                if (second.m_image)
                {
                    CFlirIRImage::Lock secondLock(*second.m_image);
                    date = first + (second.m_image->GetTimestamp() - first) * index;
                }
            }
            catch (const _com_error&)
            {
            }
            thermo->m_dateTime = date;
        }

        const CString serial = image->GetSerialNumber();
        CopyTextField(serial.GetString(), thermo->m_serial, CThermo::kSerialSize);
        thermo->m_presence |= CThermo::pfSerial;

        if (flags & lfPixels)
            FillRawBuffer(thermo, *image);
        return TRUE;
    }
    catch (const _com_error& error)
    {
        SetLastError(DescriptionOf(error));
    }
    catch (...)
    {
        FailTypeOperation(*this);
    }
    SetUserData(thermo, nullptr);
    return FALSE;
}

// ---- saving ----

BOOL CKaloTypeFLIR_OCX::Save(const CThermo* thermo, const CString& path, const double*)
{
    const UserData* data = GetUserData(thermo);
    if (!data)
    {
        CInvalidArgException error;
        SetLastError(&error);
        return FALSE;
    }
    CRefcountPtr<CFlirIRImage> image = data->m_image;
    CFlirIRImage::Lock lock(*image);
    FlirComponentParameters previous;
    BOOL saved = FALSE;
    try
    {
        SetComponentParameters(*image, thermo, &previous);
        image->SetScale(CurrentUnitToComponent(thermo->m_currentMin), CurrentUnitToComponent(thermo->m_currentMax));
        saved = image->Save(path);
        if (!saved)
            SetFileError(*this, CFileException::genericException, path);
    }
    catch (const _com_error& error)
    {
        SetLastError(CString(error.ErrorMessage()));
    }
    // The component's parameters stay those of the file, whatever the save did.
    try
    {
        RestoreComponentParameters(*image, previous);
    }
    catch (const _com_error&)
    {
    }
    return saved;
}

BOOL CKaloTypeFLIR_OCX::Save(const CThermo* thermo, IOStream* stream, const double*)
{
    const UserData* data = GetUserData(thermo);
    if (!data)
    {
        CInvalidArgException error;
        SetLastError(&error);
        return FALSE;
    }
    try
    {
        CRefcountPtr<CFlirIRImage> image = data->m_image;
        CFlirIRImage::Lock lock(*image);
        const CString& path = image->GetPath();
        CFile file;
        CFileException error;
        if (!file.Open(path, CFile::modeRead | CFile::shareDenyWrite | CFile::typeBinary, &error))
            AfxThrowFileException(error.m_cause, error.m_lOsError, path);
        const ULONGLONG length = file.GetLength();
        if (length > 0x7FFFFFFFull)
            AfxThrowMemoryException();
        std::vector<BYTE> bytes(static_cast<size_t>(length));
        if (file.Read(bytes.data(), static_cast<UINT>(length)) != static_cast<UINT>(length))
            AfxThrowFileException(CFileException::invalidFile, -1, path);
        stream->BeginCompositeOut();
        stream->BeginRecordOut("filebits");
        stream->WriteBin(bytes.data(), static_cast<int>(length), IOStream::e_PackNone);
        SaveThermoHeader(thermo, stream, FALSE);
        stream->EndCompositeOut();
        return TRUE;
    }
    catch (...)
    {
        return FailTypeOperation(*this);
    }
}

BOOL CKaloTypeFLIR_OCX::Load(CThermo* thermo, IIStream* stream, unsigned flags)
{
    TemporaryFiles temporary;
    try
    {
        BOOL loaded = FALSE;
        bool haveFile = false;
        StreamPixelSize pixelSize(thermo);
        stream->BeginCompositeIn();
        CString name;
        while (stream->BeginRecordIn(name))
        {
            if (name == "filebits")
            {
                int kind = 0, length = 0;
                const void* bytes = nullptr;
                stream->ReadValue(kind, bytes, length);
                if (kind != quarnet::IStream::e_Binary || length < 0)
                    AfxThrowArchiveException(CArchiveException::badIndex, stream->GetPath());
                // The component reads files only: the bytes go into a file of their own.
                const CString folder = GetTempDirectory();
                const CString ending = IntToString(++g_temporaryNumber) + ".img";
                const CString path = folder + "/" + MakeUniqueFileName(folder, ending);
                temporary.Add(path);
                haveFile = true;
                {
                    CFile file;
                    CFileException error;
                    if (!file.Open(path, CFile::modeCreate | CFile::modeWrite | CFile::typeBinary, &error))
                        AfxThrowFileException(error.m_cause, error.m_lOsError, path);
                    file.Write(bytes, static_cast<UINT>(length));
                    file.Close();
                }
                loaded = Load(thermo, path, flags);
                if (loaded)
                {
                    temporary.Keep(path);
                    pixelSize.Read();
                }
            }
            else if (!LoadThermoHeaderValue(thermo, stream, name))
                stream->SkipRecord();
        }
        // Without the file's bytes there is no image: say so rather than fail silently.
        if (!haveFile || !pixelSize.Fits())
        {
            CArchiveException error(CArchiveException::badIndex, stream->GetPath());
            SetLastError(&error);
            return FALSE;
        }
        return loaded;
    }
    catch (...)
    {
        return FailTypeOperation(*this);
    }
}

} // namespace quarnet
