/*
 * Supplies made-up image types and cameras for testing type registration, file loading,
 * temperature conversion and stream operations. One class reads, writes and converts raw values in
 * tenths of a Kelvin; two derived classes replace its recognition and loading, giving a type that
 * fails and one that works on streams. Accessor functions hold each type as a local static, and
 * RegisterTestTypes passes their addresses to the library. The counters and the calibration gain
 * kept in these objects therefore last for the whole process. Byte builders at the end produce
 * input files.
 */
#include "kalo/tests/support/TestTypes.h"

#include "kalo/tests/support/TestSequence.h"
#include "kalo/types/KaloTypeDrastic.h"
#include "kalo/types/KaloTypeSuperFrame.h"

#include "basalt/Stream.h"
#include "kalo/core/TemperatureUnit.h"
#include "kalo/core/Thermo.h"
#include "kalo/types/Kalo.h"
#include "kalo/types/KaloException.h"
#include "win/Exception.h"

#include <algorithm>
#include <atomic>
#include <cstring>

namespace quarnet::test
{

namespace
{
// 28 bytes: the magic at 0, camera id at 8, width at 12, height at 14 and the serial field from 16
// to 27.
constexpr int kHeaderSize = 8 + 4 + 2 + 2 + 12;
// Bounds the pixel data to 4096 x 4096 x 2 = 33,554,432 bytes, which fits the UINT and int lengths
// of the file and stream calls.
constexpr int kMaxSide = 4096;

// Raw value and signal are the same number in this format, so this one function serves both
// directions.
double Identity(const CThermo*, const double* v)
{
    return *v;
}
// Signal is tenths of a Kelvin; temperatures are in the current unit.
double SignalToTemperature(const CThermo*, const double* v)
{
    // A signal of 2981.5 is 298.15 K, which comes out as 25 when the current unit is Celsius.
    const double kelvin = *v / 10.0;
    return CurrentTemperatureUnit().FromKelvin(&kelvin);
}
double TemperatureToSignal(const CThermo*, const double* v)
{
    return CurrentTemperatureUnit().ToKelvin(v) * 10.0;
}

uint16_t U16(const uint8_t* p)
{
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}
uint32_t U32(const uint8_t* p)
{
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

// The linear format, parameterised by its magic, identifier, name and extensions.
class CLinearType : public CKaloType
{
public:
    // The magic pointer is stored, not copied, and 8 bytes of it are used, so pass a string
    // literal of at least that length.
    CLinearType(ETPicFileType id, const char* name, const char* extensions, const char* magic,
                std::set<ECameraId> cameras, int orderKey = 0)
        : CKaloType(orderKey), m_id(id), m_name(name), m_extensions(extensions), m_magic(magic),
          m_cameras(std::move(cameras))
    {
    }

    ETPicFileType GetId() const override { return m_id; }
    CString GetName() override { return m_name; }
    void GetExtensions(const CThermo*, CString* extensions, CString* defaultExtension) override
    {
        if (extensions)
            *extensions = m_extensions;
        if (defaultExtension)
        {
            CString list(m_extensions);
            int start = 0;
            *defaultExtension = list.Tokenize(";", start);
        }
    }
    // Adds to the caller's set rather than replacing it. The type's own set is ordered, so the
    // default is its lowest id, 7 for {7, 8}; a type without cameras leaves the default as the
    // caller had it.
    void EnumCameras(std::set<ECameraId>& cameras, ECameraId* defaultCamera) override
    {
        cameras.insert(m_cameras.begin(), m_cameras.end());
        if (defaultCamera && !m_cameras.empty())
            *defaultCamera = *m_cameras.begin();
    }

    // Reads from the current position, so the caller must have the file at its start. Only the
    // header is looked at: a truncated or oversized image is still recognised and is refused later
    // by Load.
    ECameraId IsThermoPicture(CFile& file, int) override
    {
        uint8_t header[kHeaderSize];
        if (file.Read(header, kHeaderSize) != kHeaderSize || std::memcmp(header, m_magic, 8) != 0)
            return kNoCamera;
        const ECameraId camera = static_cast<ECameraId>(U32(header + 8));
        // A camera id of 0 in the header is reported as 7, so a file with the right magic is still
        // claimed.
        return camera ? camera : kLinearCameraId;
    }

    // Checks magic, size and length before touching the thermogram, so these refusals leave it as
    // it was; each sets the last error first.
    BOOL Load(CThermo* thermo, CFile& file, unsigned flags) override
    {
        file.SeekToBegin();
        uint8_t header[kHeaderSize];
        if (file.Read(header, kHeaderSize) != kHeaderSize || std::memcmp(header, m_magic, 8) != 0)
        {
            SetLastError(CString("The file is not a linear image."));
            return FALSE;
        }
        const int width = U16(header + 12);
        const int height = U16(header + 14);
        if (width < 1 || height < 1 || width > kMaxSide || height > kMaxSide)
        {
            SetLastError(CString("The linear image has an impossible size."));
            return FALSE;
        }
        const size_t pixelBytes = static_cast<size_t>(width) * height * 2;
        if (file.GetLength() < kHeaderSize + pixelBytes)
        {
            SetLastError(CString("The linear image is truncated."));
            return FALSE;
        }
        thermo->m_typeId = m_id;
        thermo->m_cameraId = static_cast<ECameraId>(U32(header + 8));
        thermo->m_width = width;
        thermo->m_height = height;
        thermo->m_valueFlags |= CThermo::vfTemperatureMetric;
        CopyTextField(reinterpret_cast<const char*>(header + 16), thermo->m_serial, 13);
        if (thermo->m_serial[0])
            thermo->m_presence |= CThermo::pfSerial;
        thermo->IsValidSerialText(8);
        // The pixels are read whatever the flags say, so the dispatcher's own use of them shows.
        (void)flags;
        if (!thermo->AllocRawData())
        {
            SetLastError(CString("Out of memory."));
            return FALSE;
        }
        std::vector<uint8_t> bytes(pixelBytes);
        file.Read(bytes.data(), static_cast<UINT>(pixelBytes));
        // Starting at the opposite ends makes the first pixel set both; the size check above
        // guarantees there is one.
        WORD lo = 0xFFFF, hi = 0;
        for (size_t i = 0; i < pixelBytes / 2; ++i)
        {
            thermo->m_raw[i] = U16(&bytes[2 * i]);
            lo = std::min(lo, thermo->m_raw[i]);
            hi = std::max(hi, thermo->m_raw[i]);
        }
        thermo->m_rawMin = lo;
        thermo->m_rawMax = hi;
        thermo->m_presence |= CThermo::pfRawMinMax;
        return TRUE;
    }

    BOOL Save(const CThermo* thermo, CFile& file, const double*) override
    {
        ByteBuilder b;
        b.Chars(std::string_view(m_magic, 8))
            .U32(static_cast<uint32_t>(thermo->m_cameraId))
            .U16(static_cast<uint16_t>(thermo->m_width))
            .U16(static_cast<uint16_t>(thermo->m_height))
            .Str(thermo->m_serial, 12);
        file.Write(b.Bytes().data(), static_cast<UINT>(b.Bytes().size()));
        // A thermogram without pixels cannot be written whole: the header is already out, which is
        // exactly the case the save by path must survive.
        if (!thermo->m_raw)
        {
            SetLastError(CString("The thermogram has no pixels."));
            return FALSE;
        }
        // Rows are written one at a time so that whatever lies beyond the image width in a buffer
        // row stays out of the file.
        for (int y = 0; y < thermo->m_height; ++y)
            file.Write(thermo->m_raw + static_cast<size_t>(y) * thermo->RawDataWidth(),
                       static_cast<UINT>(thermo->m_width * 2));
        return TRUE;
    }

    BOOL UpdateFileParameters(const CThermo*, const CString&) override
    {
        SetLastError(CString("Not supported"));
        return FALSE;
    }
    // Counts its calls for LinearTypeConversions; direct calls to RawBufferToTemperature are not
    // counted. The counter is atomic so that conversions on several threads do not lose counts.
    void RawToTemperature(const CThermo* thermo, double* out, int outStride, const RECT* rect) override
    {
        m_conversions.fetch_add(1, std::memory_order_relaxed);
        RawBufferToTemperature(thermo, thermo->m_raw, thermo->RawDataWidth(), out, outStride, rect);
    }
    // Raw values are indexed from the picture's origin, results from the rectangle's corner; right
    // and bottom are exclusive. With left 2, top 1, right 5, bottom 3 and strides 8 and 3, pixel
    // (4, 2) goes from raw[20] to out[5].
    void RawBufferToTemperature(const CThermo*, const WORD* raw, int rawStride, double* out, int outStride,
                                const RECT* rect) override
    {
        for (int y = rect->top; y < rect->bottom; ++y)
            for (int x = rect->left; x < rect->right; ++x)
            {
                const double kelvin = raw[y * rawStride + x] / 10.0;
                out[(y - rect->top) * outStride + (x - rect->left)] = CurrentTemperatureUnit().FromKelvin(&kelvin);
            }
    }
    KaloConversion GetRawToSignal(const CThermo*) override { return Identity; }
    KaloConversion GetSignalToTemperature(const CThermo*) override { return SignalToTemperature; }
    KaloConversion GetTemperatureToSignal(const CThermo*) override { return TemperatureToSignal; }
    KaloConversion GetSignalToRaw(const CThermo*) override { return Identity; }

    std::atomic<int> m_conversions{0};

private:
    ETPicFileType m_id;
    CString m_name;
    CString m_extensions;
    const char* m_magic;
    std::set<ECameraId> m_cameras;
};

// Recognises its files but never reads one; a recogniser that throws on request.
class CBrokenType : public CLinearType
{
public:
    CBrokenType() : CLinearType(kBrokenTypeId, "Broken", "brk", "BROKEN!!", {kLinearCameraId}) {}

    ECameraId IsThermoPicture(CFile& file, int mode) override
    {
        char magic[8] = {};
        file.Read(magic, 8);
        if (std::memcmp(magic, "THROW!!!", 8) == 0)
            AfxThrowFileException(CFileException::genericException);
        // The base class reads from the current position, so the 8 bytes taken above must be given
        // back.
        file.SeekToBegin();
        return CLinearType::IsThermoPicture(file, mode);
    }
    BOOL Load(CThermo*, CFile&, unsigned) override
    {
        SetLastError(CString("Broken by design."));
        return FALSE;
    }
};

// Lives in document streams only (sequence frames): its frames carry the calibration that was
// current in the type when they were loaded, as the signal base.
class CCalibratedType : public CLinearType
{
public:
    CCalibratedType() : CLinearType(kCalibratedTypeId, "Calibrated", "clb", "CALIBRT1", {kLinearCameraId}) {}

    // Claims no file, so recognition by content does not pick this type; its pixels arrive through
    // the stream overload of Load.
    ECameraId IsThermoPicture(CFile&, int) override { return kNoCamera; }

    // Reads one frame as named records in whatever order they come, skipping unknown names. The
    // old buffers are released before the first record is read, and camera, serial and time are
    // stored as they are met, so a frame that fails the later check leaves the thermogram partly
    // changed.
    BOOL Load(CThermo* thermo, IIStream* stream, unsigned) override
    {
        // Counted on entry, so an attempt that fails counts as well.
        ++m_loads;
        return RunTypeOperation(*this,
                                [&]
                                {
                                    // Both stay 0 when their records are missing, which the check
                                    // below turns into a failure.
                                    int width = 0, height = 0;
                                    std::vector<uint8_t> pixels;
                                    thermo->FreeBuffers();
                                    stream->BeginCompositeIn();
                                    CString key;
                                    while (stream->BeginRecordIn(key))
                                    {
                                        if (key == "camera")
                                            thermo->m_cameraId = stream->ReadInt();
                                        else if (key == "width")
                                            width = stream->ReadInt();
                                        else if (key == "height")
                                            height = stream->ReadInt();
                                        else if (key == "serial")
                                            CopyTextField(stream->ReadStr(), thermo->m_serial, CThermo::kSerialSize);
                                        else if (key == "time")
                                        {
                                            thermo->m_dateTime = stream->ReadDbl();
                                            thermo->m_presence |= CThermo::pfDateTime;
                                        }
                                        else if (key == "pixels")
                                        {
                                            const void* data = nullptr;
                                            int length = 0;
                                            stream->ReadBin(data, length);
                                            pixels.assign(static_cast<const uint8_t*>(data),
                                                          static_cast<const uint8_t*>(data) + length);
                                        }
                                        else
                                            stream->SkipRecord();
                                    }
                                    // Cross-checks records that arrived separately: 3 x 2 pixels
                                    // need exactly 12 bytes. The side limits are tested before the
                                    // product is formed, and the exact match keeps the pixel loop
                                    // within the data.
                                    stream->Check(width > 0 && height > 0 && width <= kMaxSide && height <= kMaxSide &&
                                                  pixels.size() == size_t(width) * height * 2);
                                    thermo->m_typeId = kCalibratedTypeId;
                                    thermo->m_width = width;
                                    thermo->m_height = height;
                                    // Fixes the calibration of this frame: with a gain of 2.5
                                    // current now, the frame keeps 2.5 even if LoadCalibration
                                    // later sets 3.0.
                                    thermo->m_signalBase = m_gain;
                                    if (thermo->m_serial[0])
                                        thermo->m_presence |= CThermo::pfSerial;
                                    if (!thermo->AllocRawData())
                                        AfxThrowMemoryException();
                                    for (size_t i = 0; i < pixels.size() / 2; ++i)
                                        thermo->m_raw[i] = U16(&pixels[2 * i]);
                                    return TRUE;
                                });
    }

    // Returns before the first write when there are no pixels, so the stream gets no half-finished
    // composite. Record names and value types match what Load reads.
    BOOL Save(const CThermo* thermo, IOStream* stream, const double*) override
    {
        if (!thermo->m_raw)
            return FALSE;
        stream->BeginCompositeOut();
        stream->BeginRecordOut("camera");
        stream->WriteInt(thermo->m_cameraId);
        stream->BeginRecordOut("width");
        stream->WriteInt(thermo->m_width);
        stream->BeginRecordOut("height");
        stream->WriteInt(thermo->m_height);
        stream->BeginRecordOut("serial");
        stream->WriteStr(thermo->m_serial);
        stream->BeginRecordOut("time");
        stream->WriteDbl(thermo->m_dateTime);
        std::vector<uint8_t> pixels;
        for (int y = 0; y < thermo->m_height; ++y)
            for (int x = 0; x < thermo->m_width; ++x)
            {
                // Low byte first, as Load expects: 0x1234 becomes 34 12. Row padding is left out,
                // so the length is exactly width x height x 2.
                const WORD v = thermo->m_raw[size_t(y) * thermo->RawDataWidth() + x];
                pixels.push_back(static_cast<uint8_t>(v));
                pixels.push_back(static_cast<uint8_t>(v >> 8));
            }
        stream->BeginRecordOut("pixels");
        stream->WriteBin(pixels.data(), static_cast<int>(pixels.size()));
        stream->EndCompositeOut();
        return TRUE;
    }

    // Replaces the gain for frames loaded from now on; without a gain record the previous one
    // stays in force.
    BOOL LoadCalibration(IIStream* stream) override
    {
        stream->BeginCompositeIn();
        CString key;
        while (stream->BeginRecordIn(key))
            if (key == "gain")
                m_gain = stream->ReadDbl();
            else
                stream->SkipRecord();
        return TRUE;
    }

    // Writes the gain the frame was loaded with, not the one now in m_gain: for a frame read at
    // 2.5, 2.5 goes out even when the type has moved on to 3.0.
    BOOL SaveCalibration(const CThermo* thermo, IOStream* stream) override
    {
        stream->BeginCompositeOut();
        stream->BeginRecordOut("gain");
        stream->WriteDbl(thermo->m_signalBase);
        stream->EndCompositeOut();
        return TRUE;
    }

    int m_loads = 0;
    double m_gain = 0;
};

class CTestCamera : public CKaloCamera
{
public:
    CTestCamera(ECameraId id, const char* key, const char* model, int orderKey = 0)
        : CKaloCamera(orderKey), m_id(id), m_key(key), m_model(model)
    {
    }
    ECameraId GetId() const override { return m_id; }
    CString GetKey() const override { return m_key; }
    CString GetMaker() const override { return "Vantrel"; }
    CString GetModel(const CThermo*) const override { return m_model; }

private:
    ECameraId m_id;
    CString m_key;
    CString m_model;
};
} // namespace

CKaloType& LinearType()
{
    static CLinearType type(kLinearTypeId, "Linear", "lin;lint", "LINTEST1", {kLinearCameraId});
    return type;
}

// The cast holds because LinearType returns a static CLinearType. The count is not reset, so
// compare values taken before and after an action.
int LinearTypeConversions()
{
    return static_cast<CLinearType&>(LinearType()).m_conversions.load(std::memory_order_relaxed);
}

CKaloType& NoExtensionType()
{
    static CLinearType type(kNoExtensionTypeId, "NoExtension", ";lin2", "LIN2TEST", {kLinearCameraId, kOtherCameraId});
    return type;
}

CKaloType& BrokenType()
{
    static CBrokenType type;
    return type;
}

CKaloType& LateKeyType()
{
    static CLinearType type(kLateKeyTypeId, "Composition", "ircomp", "LATEKEY1", {}, 1);
    return type;
}

CKaloType& CalibratedType()
{
    static CCalibratedType type;
    return type;
}

int CalibratedTypeLoads()
{
    return static_cast<CCalibratedType&>(CalibratedType()).m_loads;
}

// The first call decides: after RegisterTestTypes(false), a call with true returns at once and the
// library's own formats stay unregistered.
void RegisterTestTypes(bool ownFormats)
{
    static bool done = false;
    if (done)
        return;
    done = true;
    static CTestCamera any(kCameraAny, "CAMERA_ANY", "Any");
    static CTestCamera sample(kCameraSample, "CAMERA_SAMPLE", "Sample");
    static CTestCamera linear(kLinearCameraId, "CAMERA_LIN7", "Lin7");
    static CTestCamera late(kLinearCameraId, "CAMERA_LIN7_LATE", "Lin7 late", 1);
    // A key-1 type registered before the key-0 ones must still stand after them.
    RegisterObject(&LateKeyType());
    RegisterObject(&late);
    RegisterObject(&any);
    RegisterObject(&sample);
    RegisterObject(&linear);
    RegisterObject(&LinearType());
    RegisterObject(&NoExtensionType());
    RegisterObject(&BrokenType());
    RegisterObject(&CalibratedType());
    // The decoy stands in front of the real test sequence format of the same extension.
    RegisterObject(&TestSequenceFactory());
    RegisterObject(&DecoySequenceFactory());
    if (ownFormats)
    {
        RegisterObject(&GetKaloTypeDrastic());
        RegisterObject(&GetKaloTypeSuperFrame());
    }
}

std::vector<uint8_t> DeadPixelMapFile(const std::string& serial, const std::vector<uint16_t>& words)
{
    // Items of the binary record format: kind, length, payload (32-bit little endian each).
    ByteBuilder map;
    for (uint16_t w : words)
        map.U16LE(w);
    ByteBuilder b;
    // Begin and end items carry a length of 0 and no payload, so their null data pointer is not
    // used.
    auto item = [&](int kind, const void* data, size_t length)
    {
        b.U32LE(static_cast<uint32_t>(kind)).U32LE(static_cast<uint32_t>(length));
        if (length)
            b.Raw(data, length);
    };
    // Text lengths include the closing zero: the name "map" is stored with length 4, making an
    // item of 4 + 4 + 4 = 12 bytes.
    auto name = [&](const std::string& text) { item(IStream::e_RecordName, text.c_str(), text.size() + 1); };
    name("dp_enhance_map");
    item(IStream::e_CompositeBegin, nullptr, 0);
    name("serial_number");
    item(IStream::e_String, serial.c_str(), serial.size() + 1);
    name("map");
    item(IStream::e_Binary, map.Bytes().data(), map.Bytes().size());
    item(IStream::e_CompositeEnd, nullptr, 0);
    return b.Bytes();
}

// Takes raw as it is, without comparing its size with width x height, so too few values give a
// file that Load refuses as truncated. Another type's magic, such as LIN2TEST or BROKEN!!, yields
// a file for that type; magic must have at least 8 characters.
std::vector<uint8_t> LinearImage(uint16_t width, uint16_t height, const std::vector<uint16_t>& raw,
                                 const std::string& serial, uint32_t camera, const char* magic)
{
    ByteBuilder b;
    b.Chars(std::string_view(magic, 8)).U32(camera).U16(width).U16(height).Str(serial, 12);
    for (uint16_t v : raw)
        b.U16(v);
    return b.Bytes();
}

} // namespace quarnet::test
