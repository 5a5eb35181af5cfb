/*
 * Loads thermal pictures whose measured data sits in a block inside a companion photo, and
 * converts them with the functions of a separate library that may be absent. A DaliImage owns the
 * block and the library's handle; the thermogram holds it through its user data, where the
 * conversions find it again. The library keeps the scene parameters as state of the open image, so
 * conversions lock the image and set the thermogram's parameters before asking for a value. File
 * and stream loading meet in LoadDaliImage, and saving to a stream stores the block unchanged
 * beside the current parameters. Raw words are the library's signed samples shifted up by 32768.
 */
#include "kalo/formats/other/KaloTypeDali.h"

#include "basalt/OleDate.h"
#include "basalt/Stream.h"
#include "basalt/Utils.h"
#include "kalo/core/AttachedPhoto.h"
#include "kalo/core/ConversionTableCache.h"
#include "kalo/core/KaloVisualLayerInfo.h"
#include "kalo/core/TemperatureUnit.h"
#include "kalo/core/Thermo.h"
#include "kalo/formats/KaloTypeCommon.h"
#include "kalo/types/StreamPixelSize.h"
#include "win/Exception.h"
#include "win/File.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <map>

namespace quarnet
{

namespace
{

constexpr double kZeroCelsius = 273.15;
constexpr uint8_t kBlockMarker[4] = {0xFF, 0xD9, 'D', 'L'};

// The images open in the library by handle, for the pixel callback. A closed image's entry stays
// and holds null.
struct HandleMap
{
    // Guards the map and also the hand-over in OnPixels. It is separate from the lock of each
    // image.
    std::mutex lock;
    std::map<DaliHandle, DaliImage*> images;
};

HandleMap& Handles()
{
    static HandleMap map;
    return map;
}

// The library hands back only a handle, so the map leads to the image that asked. The map stays
// locked until the pointer is stored; a destructor clearing its entry has to wait, and the image
// cannot vanish halfway.
void OnPixels(DaliHandle handle, const void* pixels, int32_t byteCount)
{
    if (!pixels)
        return;
    HandleMap& map = Handles();
    std::lock_guard<std::mutex> guard(map.lock);
    const auto it = map.images.find(handle);
    if (it == map.images.end() || !it->second)
        return;
    DaliImage* image = it->second;
    // A negative count is ruled out before the cast, which would turn it into a huge size. The
    // buffer must hold width * height 16-bit samples, so 640 by 512 needs 655360 bytes; a shorter
    // one is ignored and m_pixels stays as it was. Only the pointer is kept, the samples are not
    // copied.
    if (byteCount >= 0 &&
        static_cast<uint64_t>(byteCount) >= static_cast<uint64_t>(image->m_width) * image->m_height * 2)
        image->m_pixels = static_cast<const int16_t*>(pixels);
}

// Returns a counted reference, so the image stays open while the caller works with it. The result
// is null for a null thermogram, for missing user data and for user data of another type.
CRefcountPtr<DaliImage> ImageOf(const CThermo* thermo)
{
    const auto* user = thermo ? dynamic_cast<const DaliThermoUserData*>(thermo->m_userData) : nullptr;
    return user ? user->m_image : CRefcountPtr<DaliImage>();
}

// Sets the thermogram's scene into the library image; the caller holds the image's lock.
void ApplyDaliParameters(const CThermo* thermo, DaliImage& image)
{
    // Thermograms that share an image may differ in their parameters, and the library remembers
    // only the last ones set. Skipping this call before a conversion would therefore compute with
    // another thermogram's scene.
    if (!image.m_handle)
        return;
    const DaliFunctions& lib = *image.m_library;
    lib.SetEmissivityDistance(image.m_handle, static_cast<float>(thermo->m_emissivity),
                              static_cast<float>(thermo->m_distance));
    // The library takes degrees Celsius while the thermogram holds the current unit, so the value
    // goes through kelvin: 293.15 K is passed as 20. Humidity is passed on unscaled.
    lib.SetReflectedHumidity(image.m_handle, static_cast<float>(CurrentUnitToKelvin(thermo->m_ambient) - kZeroCelsius),
                             static_cast<float>(thermo->m_humidity));
    lib.SetAtmosphere(image.m_handle, static_cast<float>(CurrentUnitToKelvin(thermo->m_atmosphere) - kZeroCelsius));
}

int32_t SignalAsInteger(double signal)
{
    // Only NaN differs from itself. It has to be caught here because clamp would let it through
    // and its conversion to an integer is undefined; infinities are clamped to the limits. The
    // cast cuts towards zero, so 12.9 becomes 12 and -12.9 becomes -12.
    if (!(signal == signal))
        return 0;
    return static_cast<int32_t>(std::clamp(signal, -2147483648.0, 2147483647.0));
}

// Signal to temperature with the image locked and its parameters set.
double Temperature(DaliImage& image, double signal)
{
    if (!image.m_handle)
        return InvalidTemperature();
    return KelvinToCurrentUnit(image.m_library->SignalToTemperature(image.m_handle, SignalAsInteger(signal)) +
                               kZeroCelsius);
}

// Raw words are unsigned and signals are centred on zero: raw 0 is signal -32768, raw 32768 is 0
// and raw 65535 is 32767. SignalToRaw is the exact reverse, and the table builder and the pixel
// copy in LoadDaliImage use the same offset, so the four must change together.
double RawToSignal(const CThermo*, const double* raw)
{
    return *raw - 32768;
}

double SignalToRaw(const CThermo*, const double* signal)
{
    return *signal + 32768;
}

// A thermogram loaded without its image (header only) has no temperatures.
double SignalToTemperature(const CThermo* thermo, const double* signal)
{
    CRefcountPtr<DaliImage> image = ImageOf(thermo);
    if (!image)
        return InvalidTemperature();
    // The lock covers both setting the parameters and the conversion; otherwise another thread
    // could put its own scene in between.
    std::lock_guard<std::recursive_mutex> guard(image->m_lock);
    ApplyDaliParameters(thermo, *image);
    return Temperature(*image, *signal);
}

double TemperatureToSignal(const CThermo* thermo, const double* temperature)
{
    CRefcountPtr<DaliImage> image = ImageOf(thermo);
    // Without an open image the answer is 0, in contrast to SignalToTemperature, which returns the
    // invalid temperature.
    if (!image || !image->m_handle)
        return 0;
    std::lock_guard<std::recursive_mutex> guard(image->m_lock);
    ApplyDaliParameters(thermo, *image);
    const float celsius = static_cast<float>(CurrentUnitToKelvin(*temperature) - kZeroCelsius);
    return image->m_library->TemperatureToSignal(image->m_handle, celsius);
}

// Fills one temperature per raw word: entry 0 belongs to signal -32768 and entry 32768 to signal
// 0. The image is locked and its parameters are set once for the whole table, so all entries
// belong to the same scene.
void BuildDaliTable(int length, const CThermo* thermo, double* table)
{
    std::fill(table, table + length, 0.0);
    CRefcountPtr<DaliImage> image = ImageOf(thermo);
    if (!image)
    {
        std::fill(table, table + length, InvalidTemperature());
        return;
    }
    std::lock_guard<std::recursive_mutex> guard(image->m_lock);
    ApplyDaliParameters(thermo, *image);
    for (int i = 0; i < length; ++i)
        table[i] = Temperature(*image, i - 32768);
}

CConversionTableCache& DaliTableCache()
{
    static CConversionTableCache cache(BuildDaliTable);
    return cache;
}

// Tells by the name alone whether this can be a thermal picture. MakeVisualImagePattern turns the
// name into a search pattern in place, and the companion is then looked up with it. TRUE does not
// mean that a companion was found; callers have to check or open the path themselves.
bool IsThermalName(const CString& path, CString* companion)
{
    CString folder, name;
    SplitPath2(path, &folder, &name, 1);
    if (!MakeVisualImagePattern(name, "T"))
        return false;
    if (companion)
        *companion = folder + FindAttachedVisualImage(name);
    return true;
}

bool Exists(const CString& path)
{
    CFileStatus status;
    // A directory does not count, so a companion path consisting of the folder alone is refused.
    return CFile::GetStatus(path, status) && !(status.m_attribute & CFile::directory);
}

// The companion's creation time (its birth time where the file system keeps one, else its last
// change) as a local date.
double CompanionDate(const CString& path)
{
    CFileStatus status;
    if (!CFile::GetStatus(path, status))
        return 0;
    double date = 0;
    Time64ToOleDate(&date, status.m_ctime.GetTime(), 0);
    return date;
}

void WriteDouble(IOStream* stream, const char* name, double value)
{
    stream->BeginRecordOut(name);
    stream->WriteDbl(value);
}

double ReadDouble(IIStream* stream)
{
    int kind = 0, length = 0;
    const void* data = nullptr;
    stream->ReadValue(kind, data, length);
    // The checks on kind, pointer and length must come before the copy. memcpy is used because the
    // stream's data need not be aligned for a double.
    stream->Check(kind == IStream::e_Double && data != nullptr && length >= static_cast<int>(sizeof(double)));
    double value;
    std::memcpy(&value, data, sizeof value);
    return value;
}

// Numbers the images from 1 upwards. LoadDaliImage stores the number in m_calibrationTable, so
// thermograms of different images differ there even when all their parameters agree.
std::atomic<int64_t> g_nextSerial{1};

} // namespace

// After construction a non-zero m_handle means an open image, listed in the map, with both sides
// between 1 and 65535; on failure it is 0, and users have to test it. The block is kept as a
// member because Save writes it out again and because it outlives the handle made from it.
DaliImage::DaliImage(const DaliFunctions* library, std::vector<uint8_t> block)
    : m_library(library), m_block(std::move(block)), m_serial(g_nextSerial++)
{
    // The tests look at m_block, since the parameter has already been moved from. The upper limit
    // keeps the size within the library's 32-bit length.
    if (!m_library || m_block.empty() || m_block.size() > static_cast<size_t>(INT32_MAX))
        return;
    m_handle = m_library->OpenImage(nullptr, m_block.data(), static_cast<int32_t>(m_block.size()));
    if (!m_handle)
        return;
    {
        HandleMap& map = Handles();
        std::lock_guard<std::mutex> guard(map.lock);
        map.images[m_handle] = this;
    }
    int32_t width = 0, height = 0;
    if (m_library->GetImageSize(m_handle, &width, &height) != 0 || width <= 0 || height <= 0 || width > 65535 ||
        height > 65535)
    {
        {
            // The map entry is cleared before the handle is closed, so a callback can no longer
            // reach this image. Setting m_handle to 0 afterwards keeps the destructor from closing
            // it a second time.
            HandleMap& map = Handles();
            std::lock_guard<std::mutex> guard(map.lock);
            map.images[m_handle] = nullptr;
        }
        m_library->ReleaseImage(m_handle);
        m_library->CloseImage(m_handle);
        m_handle = 0;
        return;
    }
    m_width = width;
    m_height = height;
}

DaliImage::~DaliImage()
{
    if (!m_handle)
        return;
    {
        HandleMap& map = Handles();
        std::lock_guard<std::mutex> guard(map.lock);
        // The same order as in the failed constructor: unlist first, then release and close.
        // m_block is destroyed after this body and so is still there while the library closes the
        // image.
        map.images[m_handle] = nullptr;
    }
    m_library->ReleaseImage(m_handle);
    m_library->CloseImage(m_handle);
}

const int16_t* DaliImage::RequestPixels()
{
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    // Pixels are requested once and the pointer is reused later. The result is read directly after
    // RequestData, so only pixels delivered before that call returns are seen; if none came, the
    // result is null and the next call asks again.
    if (m_handle && !m_pixels)
    {
        m_library->SetDataCallback(m_handle, OnPixels);
        m_library->RequestData(m_handle);
    }
    return m_pixels;
}

// Decides by the file name, the companion's existence and the presence of the library, without
// reading either file. Load can therefore still refuse a picture accepted here.
ECameraId CKaloTypeDali::IsThermoPicture(CFile& file, int)
{
    CString companion;
    if (!GetDaliLibrary() || !IsThermalName(file.GetFilePath(), &companion) || !Exists(companion))
        return kNoCamera;
    return kCameraId;
}

void CKaloTypeDali::EnumCameras(std::set<ECameraId>& cameras, ECameraId* defaultCamera)
{
    typecommon::Cameras({kCameraId}, cameras, defaultCamera);
}

// Opens the block and fills the thermogram from it. Presence flags are only added, so callers
// clear them beforehand. On FALSE the thermogram may already be partly filled: the size and
// parameters are set before the pixels are requested.
bool CKaloTypeDali::LoadDaliImage(CThermo* thermo, std::vector<uint8_t> block, unsigned flags)
{
    const DaliFunctions* library = GetDaliLibrary();
    if (!library)
        return false;
    CRefcountPtr<DaliImage> image(new DaliImage(library, std::move(block)));
    if (!image->m_handle)
        return false;
    thermo->m_typeId = kId;
    thermo->m_cameraId = kCameraId;
    thermo->m_valueFlags = CThermo::vfEvenRawWidth;
    thermo->m_width = image->m_width;
    thermo->m_height = image->m_height;
    thermo->m_calibrationTable = image->m_serial;

    float emissivity = 0.95f, distance = 2, reflected = 20, humidity = 0.5f, atmosphere = 20;
    {
        std::lock_guard<std::recursive_mutex> guard(image->m_lock);
        // A non-zero result means failure. The defaults are assigned again because a failing call
        // may have written one of its two outputs already.
        if (library->GetEmissivityDistance(image->m_handle, &emissivity, &distance) != 0)
        {
            emissivity = 0.95f;
            distance = 2;
        }
        if (library->GetReflectedHumidity(image->m_handle, &reflected, &humidity) != 0)
        {
            reflected = 20;
            humidity = 0.5f;
        }
        if (library->GetAtmosphere(image->m_handle, &atmosphere) != 0)
            atmosphere = 20;
    }
    thermo->m_emissivity = emissivity;
    thermo->m_ambient = KelvinToCurrentUnit(reflected + kZeroCelsius);
    thermo->m_distance = distance;
    thermo->m_humidity = humidity;
    thermo->m_atmosphere = KelvinToCurrentUnit(atmosphere + kZeroCelsius);
    thermo->m_presence |=
        CThermo::pfEmissivity | CThermo::pfAmbient | CThermo::pfDistance | CThermo::pfHumidity | CThermo::pfAtmosphere;
    // A header-only load ends before the image is attached. The local reference is then the last
    // one, so the library image is closed on return, and such a thermogram can neither be
    // converted nor saved.
    if (!(flags & lfPixels))
        return true;

    if (thermo->m_userData != nullptr)
        delete thermo->m_userData;
    // The user data holds a reference, which keeps the image and its block available for later
    // conversions and for Save.
    thermo->m_userData = new DaliThermoUserData(image);
    if (!thermo->AllocRawData())
        AfxThrowMemoryException();
    const int16_t* pixels = image->RequestPixels();
    if (!pixels)
        return false;
    const size_t width = static_cast<size_t>(image->m_width), stride = static_cast<size_t>(thermo->RawDataWidth());
    for (size_t y = 0; y < static_cast<size_t>(image->m_height); ++y)
    {
        WORD* out = thermo->m_raw + y * stride;
        // Flipping the top bit adds 32768 to a signed sample: -100 is 0xFF9C, which becomes
        // 0x7F9C, or 32668.
        for (size_t x = 0; x < width; ++x)
            out[x] = static_cast<WORD>(static_cast<uint16_t>(pixels[y * width + x]) ^ 0x8000);
        // Rows in the thermogram can be wider than the image. The surplus words get 0x8000, which
        // is signal 0, so they do not stay undefined: at width 5 and stride 6 this is word 5 of
        // each row.
        for (size_t x = width; x < stride; ++x)
            out[x] = 0x8000;
    }
    StoreRawRange(thermo);
    thermo->m_presence |= CThermo::pfRawMinMax;
    return true;
}

// Takes only the path from the given file; the measured data, the size and the date come from the
// companion.
BOOL CKaloTypeDali::Load(CThermo* thermo, CFile& file, unsigned flags)
{
    return RunTypeOperation(
        *this,
        [&]() -> BOOL
        {
            const auto invalid = [this]
            {
                SetLastError(CString("Invalid infrared data."));
                return FALSE;
            };
            CString companionPath;
            if (!GetDaliLibrary() || !IsThermalName(file.GetFilePath(), &companionPath))
                return invalid();
            CFile companion;
            CFileException error;
            // Thrown by hand so that the error names the companion and not the picture the user
            // opened.
            if (!companion.Open(companionPath, CFile::modeRead | CFile::shareDenyWrite | CFile::typeBinary, &error))
                AfxThrowFileException(error.m_cause, error.m_lOsError, companionPath);
            const ULONGLONG length = companion.GetLength();
            // A photo with its block stays far below this; anything larger is no Dali companion.
            if (length > (ULONGLONG{1} << 28))
                return invalid();
            std::vector<uint8_t> bytes(static_cast<size_t>(length));
            if (companion.Read(bytes.data(), static_cast<UINT>(bytes.size())) != bytes.size())
                return invalid();
            const auto at = std::search(bytes.begin(), bytes.end(), std::begin(kBlockMarker), std::end(kBlockMarker));
            if (at == bytes.end())
                return invalid();
            // The block starts at the letters DL, the third byte of the marker: a marker found at
            // offset 1000 gives a block from 1002 to the end of the file. The first match in the
            // file is used.
            std::vector<uint8_t> block(at + 2, bytes.end());
            bytes.clear();
            // Flags from an earlier load must go before LoadDaliImage adds its own.
            thermo->m_presence = 0;
            if (!LoadDaliImage(thermo, std::move(block), flags))
                return invalid();
            companion.Close();
            thermo->m_dateTime = CompanionDate(companionPath);
            thermo->m_presence |= CThermo::pfDateTime;
            return TRUE;
        });
}

BOOL CKaloTypeDali::Save(const CThermo* thermo, IOStream* stream, const double*)
{
    CRefcountPtr<DaliImage> image = ImageOf(thermo);
    if (!image)
        return FALSE;
    return RunTypeOperation(
        *this,
        [&]() -> BOOL
        {
            stream->BeginCompositeOut();
            // The block has to be the first record. Reading it back sets the parameters stored
            // inside the block, and the records that follow then replace them with the
            // thermogram's current values; in the reverse order those edits would be lost.
            stream->BeginRecordOut("source_thermal_data");
            stream->WriteBin(image->m_block.data(), static_cast<int>(image->m_block.size()), IOStream::e_PackNone);
            WriteDouble(stream, "datetime", thermo->m_dateTime);
            WriteDouble(stream, "emissivity", thermo->m_emissivity);
            // Temperatures are stored in Celsius, whatever the current unit is, so a reader using
            // another unit gets the same scene.
            WriteDouble(stream, "ambient", CurrentUnitToKelvin(thermo->m_ambient) - kZeroCelsius);
            WriteDouble(stream, "atmosphere", CurrentUnitToKelvin(thermo->m_atmosphere) - kZeroCelsius);
            WriteDouble(stream, "humidity", thermo->m_humidity);
            WriteDouble(stream, "distance", thermo->m_distance);
            if (thermo->m_presence & CThermo::pfCurrentRange)
            {
                WriteDouble(stream, "display_min_t", CurrentUnitToKelvin(thermo->m_currentMin) - kZeroCelsius);
                WriteDouble(stream, "display_max_t", CurrentUnitToKelvin(thermo->m_currentMax) - kZeroCelsius);
            }
            stream->EndCompositeOut();
            return TRUE;
        });
}

BOOL CKaloTypeDali::Load(CThermo* thermo, IIStream* stream, unsigned flags)
{
    return RunTypeOperation(*this,
                            [&]() -> BOOL
                            {
                                thermo->m_presence = 0;
                                StreamPixelSize pixelSize(thermo);
                                stream->BeginCompositeIn();
                                CString name;
                                while (stream->BeginRecordIn(name))
                                {
                                    if (name == "source_thermal_data")
                                    {
                                        int kind = 0, length = 0;
                                        const void* data = nullptr;
                                        stream->ReadValue(kind, data, length);
                                        stream->Check(kind == IStream::e_Binary && length >= 1 && data != nullptr);
                                        const auto* bytes = static_cast<const uint8_t*>(data);
                                        // The bytes are copied into a vector of their own, since
                                        // the image keeps its block beyond this record.
                                        stream->Check(
                                            LoadDaliImage(thermo, std::vector<uint8_t>(bytes, bytes + length), flags));
                                        pixelSize.Read();
                                    }
                                    else if (name == "datetime")
                                    {
                                        thermo->m_dateTime = ReadDouble(stream);
                                        thermo->m_presence |= CThermo::pfDateTime;
                                    }
                                    else if (name == "emissivity")
                                    {
                                        thermo->m_emissivity = ReadDouble(stream);
                                        thermo->m_presence |= CThermo::pfEmissivity;
                                    }
                                    else if (name == "humidity")
                                    {
                                        thermo->m_humidity = ReadDouble(stream);
                                        thermo->m_presence |= CThermo::pfHumidity;
                                    }
                                    else if (name == "distance")
                                    {
                                        thermo->m_distance = ReadDouble(stream);
                                        thermo->m_presence |= CThermo::pfDistance;
                                    }
                                    else if (name == "ambient")
                                    {
                                        thermo->m_ambient = KelvinToCurrentUnit(ReadDouble(stream) + kZeroCelsius);
                                        thermo->m_presence |= CThermo::pfAmbient;
                                    }
                                    else if (name == "atmosphere")
                                    {
                                        thermo->m_atmosphere = KelvinToCurrentUnit(ReadDouble(stream) + kZeroCelsius);
                                        thermo->m_presence |= CThermo::pfAtmosphere;
                                    }
                                    else if (name == "display_min_t")
                                    {
                                        thermo->m_currentMin = KelvinToCurrentUnit(ReadDouble(stream) + kZeroCelsius);
                                        thermo->m_presence |= CThermo::pfCurrentRange;
                                    }
                                    else if (name == "display_max_t")
                                    {
                                        thermo->m_currentMax = KelvinToCurrentUnit(ReadDouble(stream) + kZeroCelsius);
                                        thermo->m_presence |= CThermo::pfCurrentRange;
                                    }
                                    else
                                        stream->SkipRecord();
                                }
                                stream->Check(pixelSize.Fits());
                                // Done after the loop because the conversion needs the image and
                                // the final scene; emissivity or distance could still follow a
                                // display record.
                                if (thermo->m_presence & CThermo::pfCurrentRange)
                                {
                                    double value = thermo->m_currentMin;
                                    thermo->m_displayMin = TemperatureToSignal(thermo, &value);
                                    value = thermo->m_currentMax;
                                    thermo->m_displayMax = TemperatureToSignal(thermo, &value);
                                    thermo->m_presence |= CThermo::pfDisplayRange;
                                }
                                // Type and size are set only by the source_thermal_data record, so
                                // an empty thermogram read from a stream without it gives FALSE.
                                return thermo->m_typeId != 0 && thermo->m_width > 0 && thermo->m_height > 0;
                            });
}

// Neither the picture nor its companion is ever rewritten; the stream version of Save is the way
// to keep changed parameters.
BOOL CKaloTypeDali::Save(const CThermo*, CFile&, const double*)
{
    return typecommon::RefuseNotImplemented(*this);
}

BOOL CKaloTypeDali::UpdateFileParameters(const CThermo*, const CString&)
{
    return typecommon::RefuseNotImplemented(*this);
}

// Both slots write the rectangle's top-left pixel to out[0].
void CKaloTypeDali::RawToTemperature(const CThermo* thermo, double* out, int outStride, const RECT* rect)
{
    // Signals held as doubles need not be whole raw steps, so they are converted one by one.
    // Without them the raw words go through the cached table.
    if (thermo->m_signal)
    {
        CRefcountPtr<DaliImage> image = ImageOf(thermo);
        // Declared after the image so that it is destroyed first: the mutex lives in the image and
        // must be unlocked before the last reference can go. Without an image the guard stays
        // empty and the output is filled with invalid temperatures.
        std::unique_lock<std::recursive_mutex> guard;
        if (image)
        {
            guard = std::unique_lock<std::recursive_mutex>(image->m_lock);
            ApplyDaliParameters(thermo, *image);
        }
        // Signal rows are m_width long, not RawDataWidth. At width 640 a rectangle with left 10
        // and top 5 starts at 5 * 640 + 10 = 3210; right and bottom are exclusive.
        const double* signal = thermo->m_signal + static_cast<ptrdiff_t>(rect->top) * thermo->m_width + rect->left;
        for (LONG y = 0; y < rect->bottom - rect->top; ++y)
            for (LONG x = 0; x < rect->right - rect->left; ++x)
                out[static_cast<size_t>(y) * outStride + x] =
                    image ? Temperature(*image, signal[static_cast<size_t>(y) * thermo->m_width + x])
                          : InvalidTemperature();
        return;
    }
    RawBufferToTemperature(thermo, thermo->m_raw, thermo->RawDataWidth(), out, outStride, rect);
}

void CKaloTypeDali::RawBufferToTemperature(const CThermo* thermo, const WORD* raw, int rawStride, double* out,
                                           int outStride, const RECT* rect)
{
    const WORD* corner = nullptr;
    RECT local{};
    // If the rectangle is refused, out is left untouched.
    if (!typecommon::RawRectangle(raw, rawStride, out, outStride, rect, &corner, &local))
        return;
    // The table belongs to the shared cache, so the lock is held until it has been applied.
    // Building a table takes the image's lock inside this one; code that already holds an image's
    // lock must not come here, or two threads could block each other.
    CConversionTableCache::Lock lock(DaliTableCache());
    ApplyConversionTable(rawStride, outStride, local, corner, out, DaliTableCache().GetCachedConversionTable(thermo));
}

KaloConversion CKaloTypeDali::GetRawToSignal(const CThermo*)
{
    return RawToSignal;
}

// The returned function looks up the image, locks it and sets the parameters on each call. That
// suits single values; whole pictures are better served by RawToTemperature.
KaloConversion CKaloTypeDali::GetSignalToTemperature(const CThermo*)
{
    return SignalToTemperature;
}

KaloConversion CKaloTypeDali::GetTemperatureToSignal(const CThermo*)
{
    return TemperatureToSignal;
}

KaloConversion CKaloTypeDali::GetSignalToRaw(const CThermo*)
{
    return SignalToRaw;
}

BOOL CKaloTypeDali::GetVisualLayerInfo(CFile&, CKaloVisualLayerInfo* info)
{
    if (!info)
        return FALSE;
    SetVgaPhotoPlacement(*info);
    // These values come after the shared placement so that they have the last word. They are the
    // same for each file, which is not read.
    info->m_extraOffsetX = 0;
    info->m_extraOffsetY = -35;
    info->m_extraZoom = 0.6;
    return TRUE;
}

void CKaloTypeDali::GetExtensions(const CThermo*, CString* extensions, CString* defaultExtension)
{
    FixedExtensions("jpg", "dali", extensions, defaultExtension);
}

} // namespace quarnet
