/*
 * Camera codes 0 to 12 drive this code: a file's leading bytes and serial number yield a code, and
 * the code selects the camera id, the frame geometry and the layout of the parameter blocks.
 * Geometry is worked out from the code and file header, then cut to the frame by
 * FitSatFrameGeometry. The parameter objects keep the blocks as raw bytes and change only the
 * fields they know, so reading, setting and writing back preserves the rest. Their Read and Write
 * start at the file's current position.
 */
#include "kalo/formats/other/SatHY6900.h"

#include "basalt/CheckedReader.h"
#include "kalo/core/Thermo.h"
#include "kalo/formats/other/SatRadiometry.h"
#include "win/File.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>

namespace quarnet
{

namespace
{
struct CodeRecord
{
    const char* name;
    int camera;
    uint8_t magic[4];
};

// The index is the camera code, so the order must not change. Codes 3, 5 and 6 have the same magic
// and can be told apart only by serial number.
constexpr CodeRecord kCodes[13] = {
    {"---", 0, {0, 0, 0, 0}},
    {"SAT", 23, {0, 0, 0, 0}},
    {"6000-6800", 22, {0, 0, 0, 0}},
    {"6900", 23, {0x69, 0x00, 0x5A, 0xFF}},
    {"S160", 24, {0x01, 0x60, 0x5A, 0xFF}},
    {"G90", 25, {0x69, 0x00, 0x5A, 0xFF}},
    {"S280", 25, {0x69, 0x00, 0x5A, 0xFF}},
    {"S1280", 21, {0x01, 0x80, 0x5A, 0xFF}},
    {"E8", 23, {0x45, 0x38, 0x5A, 0xFF}},
    {"HM3", 23, {0x48, 0x4D, 0x33, 0xFF}},
    {"HM2", 23, {0x48, 0x4D, 0x32, 0xFF}},
    {"G96", 25, {0x47, 0x39, 0x36, 0xFF}},
    {"MinIR", 24, {0x4D, 0x49, 0x52, 0xFF}},
};

const CodeRecord& Record(int code)
{
    return code >= 1 && code <= 12 ? kCodes[code] : kCodes[0];
}

bool StartsWith(const char* text, size_t length, const char* prefix)
{
    const size_t n = std::strlen(prefix);
    return length >= n && std::memcmp(text, prefix, n) == 0;
}

int64_t Field(double value, double high)
{
    // NaN and infinities become 0. Clamping precedes the cast, since converting an out-of-range
    // double is undefined.
    if (!std::isfinite(value))
        return 0;
    // Rounding matters for float inputs: an emissivity of 0.95f times 100 is slightly below 95,
    // and truncation would store 94.
    return static_cast<int64_t>(std::clamp(std::round(value), 0.0, high));
}

void PutU16(uint8_t* p, double value)
{
    StoreU16(p, static_cast<uint16_t>(Field(value, 65535)), true);
}

void PutByte(uint8_t* p, double value)
{
    *p = static_cast<uint8_t>(Field(value, 255));
}

double Celsius(uint16_t stored)
{
    // Tenths of a degree, shifted by 60 so that cold values stay unsigned: 850 is 25 degrees and 0
    // is -60.
    return stored / 10.0 - 60;
}

bool ReadAt(CFile& file, ULONGLONG at, uint8_t* buffer, UINT size)
{
    file.Seek(static_cast<LONGLONG>(at), CFile::begin);
    return file.Read(buffer, size) == size;
}

void WriteAt(CFile& file, ULONGLONG at, const uint8_t* buffer, UINT size)
{
    file.Seek(static_cast<LONGLONG>(at), CFile::begin);
    file.Write(buffer, size);
}

// Two blocks hold the parameters: 96 bytes at the start position and 20 bytes located 896 bytes
// after that same position.
class HY69RamBackData : public IRamBackData
{
public:
    explicit HY69RamBackData(int code) : m_code(code) {}

    bool Read(CFile& file) override
    {
        // Remembered before the first read moves the file position, because both offsets count
        // from here.
        const ULONGLONG at = file.GetPosition();
        return ReadAt(file, at, m_a, sizeof m_a) && ReadAt(file, at + 896, m_b, sizeof m_b);
    }
    void Write(CFile& file) override
    {
        const ULONGLONG at = file.GetPosition();
        WriteAt(file, at, m_a, sizeof m_a);
        WriteAt(file, at + 896, m_b, sizeof m_b);
    }
    void GetParameters(SatParameters& p) const override
    {
        // Codes 5 and 6 keep centre and span in the second block, the others in the first.
        const bool late = m_code == 5 || m_code == 6;
        p.emissivity = static_cast<float>(m_a[69] / 100.0);
        p.distance = LoadU16(m_a + 70, true);
        p.ambient = static_cast<float>(Celsius(LoadU16(m_a + 72, true)));
        p.humidity = static_cast<float>(m_a[76] / 100.0);
        p.centre = static_cast<float>(Celsius(LoadU16(late ? m_b + 16 : m_a + 80, true)));
        p.span = static_cast<float>(LoadU16(late ? m_b + 18 : m_a + 82, true) / 10.0);
        p.A0 = static_cast<float>(LoadU16(m_b + 10, true) / 256.0);
        // The byte is shifted by 100, so 120 means 20. Codes other than 3 report 0.
        p.A1 = m_code == 3 ? static_cast<float>(m_b[15] - 100) : 0.f;
    }
    void SetParameters(const SatParameters& p) override
    {
        PutByte(m_a + 69, p.emissivity * 100.0);
        PutU16(m_a + 70, p.distance);
        PutU16(m_a + 72, (p.ambient + 60.0) * 10);
        PutByte(m_a + 76, p.humidity * 100.0);
        // Centre and span go into both blocks, so GetParameters finds the new values whichever
        // block its code reads.
        for (uint8_t* centre : {m_a + 80, m_b + 16})
            PutU16(centre, (p.centre + 60.0) * 10);
        for (uint8_t* span : {m_a + 82, m_b + 18})
            PutU16(span, p.span * 10.0);
        PutU16(m_b + 10, p.A0 * 256.0);
        PutByte(m_b + 15, p.A1 + 100.0);
    }

private:
    int m_code;
    uint8_t m_a[96] = {};
    uint8_t m_b[20] = {};
};

// A 68-byte block comes first and a 3-byte tail with emissivity and distance follows at a distance
// that depends on the code and on the length word opening the block.
class E8RamBackData : public IRamBackData
{
public:
    explicit E8RamBackData(int code)
        : m_extra(code >= 8 && code <= 10 ? 15 : code == 11 ? 18 : code == 12 ? 34 : 0)
    {
        // Gives a new object a usable length word, so it can be written without a prior Read. For
        // code 11 the tail then lands at 68 + 18 = 86 bytes from the start.
        StoreU16(m_block, sizeof m_block, true);
    }

    bool Read(CFile& file) override
    {
        const ULONGLONG at = file.GetPosition();
        // The block must be read before TailAt is called, since the length word comes from it. The
        // && guarantees that order.
        return ReadAt(file, at, m_block, sizeof m_block) && ReadAt(file, TailAt(at), m_tail, sizeof m_tail);
    }
    void Write(CFile& file) override
    {
        const ULONGLONG at = file.GetPosition();
        WriteAt(file, at, m_block, sizeof m_block);
        WriteAt(file, TailAt(at), m_tail, sizeof m_tail);
    }
    void GetParameters(SatParameters& p) const override
    {
        p.ambient = static_cast<float>(Celsius(LoadU16(m_block + 32, true)));
        p.humidity = static_cast<float>(m_block[34] / 100.0);
        // A word in tenths shifted by 100, so 1200 means 20; HY69RamBackData keeps the same
        // parameter in one byte of whole units.
        p.A1 = static_cast<float>(LoadU16(m_block + 40, true) / 10.0 - 100);
        p.span = static_cast<float>(LoadU16(m_block + 42, true) / 10.0);
        p.centre = static_cast<float>(Celsius(LoadU16(m_block + 44, true)));
        p.A0 = static_cast<float>(LoadU16(m_block + 50, true) / 256.0);
        p.emissivity = static_cast<float>(m_tail[0] / 100.0);
        p.distance = LoadU16(m_tail + 1, true);
    }
    void SetParameters(const SatParameters& p) override
    {
        PutU16(m_block + 32, (p.ambient + 60.0) * 10);
        PutByte(m_block + 34, p.humidity * 100.0);
        PutU16(m_block + 40, (p.A1 + 100.0) * 10);
        PutU16(m_block + 42, p.span * 10.0);
        PutU16(m_block + 44, (p.centre + 60.0) * 10);
        PutU16(m_block + 50, p.A0 * 256.0);
        PutByte(m_tail, p.emissivity * 100.0);
        PutU16(m_tail + 1, p.distance);
    }

private:
    ULONGLONG TailAt(ULONGLONG at) const { return at + m_extra + LoadU16(m_block, true); }

    int m_extra;
    uint8_t m_block[68] = {};
    uint8_t m_tail[3] = {};
};
} // namespace

int SatSerialCameraType(const char* serial, size_t length)
{
    if (StartsWith(serial, length, "16"))
        return 4;
    if (StartsWith(serial, length, "18"))
        return 7;
    // The longer prefix has to be tested before "90", which would otherwise claim it: "9028..."
    // gives 6 and "9012..." gives 5.
    if (StartsWith(serial, length, "9028"))
        return 6;
    if (StartsWith(serial, length, "90"))
        return 5;
    if (StartsWith(serial, length, "96"))
        return 11;
    return 3;
}

int SatCameraType(const uint8_t* h)
{
    // These magics differ from one another, so each can be decided without the serial number.
    for (int code : {10, 9, 11, 12, 8, 4, 7})
        if (std::memcmp(h, kCodes[code].magic, 4) == 0)
            return code;
    if (std::memcmp(h, kCodes[3].magic, 4) == 0)
    {
        // The serial is read from offset 22 and may fill all 16 bytes without a terminator, hence
        // strnlen. The caller must supply at least 38 bytes.
        const char* serial = reinterpret_cast<const char*>(h + 22);
        return SatSerialCameraType(serial, strnlen(serial, 16));
    }
    return 0;
}

int SatCameraFromType(int code)
{
    return Record(code).camera;
}

CString SatCameraTypeName(int code)
{
    return Record(code).name;
}

void SatCameraMagic(int code, uint8_t* magic)
{
    std::memcpy(magic, Record(code).magic, 4);
}

int SatThermogramCameraType(const CThermo* thermo)
{
    if (!thermo)
        return 0;
    // A code stored with the thermogram takes precedence over one derived from its serial number.
    if (const auto* user = dynamic_cast<const SatKaloUserData*>(thermo->m_userData))
        return user->m_code;
    if (thermo->m_presence & CThermo::pfSerial)
        return SatSerialCameraType(thermo->m_serial, strnlen(thermo->m_serial, sizeof thermo->m_serial));
    return 0;
}

bool ReadSatFileHeader(CFile& file, SatFileHeader& header)
{
    // Emptied first, so a reused header object keeps no descriptors from an earlier file.
    header.descriptors.clear();
    file.Seek(0, CFile::begin);
    if (file.Read(header.bytes, SatFileHeader::kSize) != SatFileHeader::kSize)
        return false;
    // The stored count is capped, and a list cut short keeps the descriptors read completely. The
    // result is false only when the header is short or no descriptor remains.
    const int count = std::min<int>(LoadU16(header.bytes + 126, false), SatFileHeader::kMaxDescriptors);
    for (int i = 0; i < count; ++i)
    {
        uint8_t d[16];
        if (file.Read(d, sizeof d) != sizeof d)
            break;
        // Each descriptor takes 16 bytes in the file, of which the first 12 are kept.
        header.descriptors.push_back({LoadU32(d, false), LoadU32(d + 4, false), LoadU32(d + 8, false)});
    }
    return !header.descriptors.empty();
}

SatFrameGeometry GetSatFrameGeometry(int code, const SatFileHeader& header)
{
    SatFrameGeometry g;
    const int w = LoadU16(header.bytes + 90, false), h = LoadU16(header.bytes + 92, false);
    // With a first descriptor of kind 27 the header's size is the whole image, with no margins to
    // cut whatever the code.
    if (!header.descriptors.empty() && header.descriptors.front().kind == 27)
    {
        g.frameWidth = g.width = w;
        g.frameHeight = g.height = h;
    }
    else
    {
        auto set = [&](int fw, int fh, int x0, int y0, int iw, int ih, int step, int kind)
        {
            g.frameWidth = fw;
            g.frameHeight = fh;
            g.x0 = x0;
            g.y0 = y0;
            g.width = iw;
            g.height = ih;
            g.step = step;
            g.blockKind = kind;
        };
        switch (code)
        {
        // The negative step makes the origin the last pixel: 307 columns back from 326 cover 20 to
        // 326, and 227 rows back from 241 cover 15 to 241.
        case 3: set(352, 256, 326, 241, 307, 227, -1, 1); break;
        case 4: set(160, 120, 7, 0, 153, 116, 1, 2); break;
        case 5:
        case 6: set(352, 256, 20, 15, 307, 238, 1, 1); break;
        // A header narrower than the margin gives a negative width here (w = 4 gives -2), which
        // FitSatFrameGeometry later refuses.
        case 7: set(w, h, 6, 0, std::min(w - 6, 330), std::min(h, 240), 1, 1); break;
        case 8: set(w, h, 2, 1, std::min(w - 2, 334), std::min(h - 1, 249), 1, 1); break;
        case 9: set(w, h, 0, 0, std::min(w, 384), std::min(h, 288), 1, 1); break;
        case 10: set(w, h, 0, 0, std::min(w, 320), std::min(h, 240), 1, 1); break;
        case 11: set(w, h, 0, 0, std::min(w, 640), std::min(h, 480), 1, 1); break;
        case 12: set(w, h, 4, 4, std::min(w, 320), std::min(h, 234), 1, 1); break;
        default: break;
        }
    }
    // Code 9 has a separate photo frame: 346 columns starting at 6 end exactly at its width of
    // 352. It returns early, so the defaults below do not apply.
    if (code == 9 && !(!header.descriptors.empty() && header.descriptors.front().kind == 27))
    {
        g.photoFrameWidth = 352;
        g.photoFrameHeight = 250;
        g.photoX0 = 6;
        g.photoWidth = 346;
        g.photoHeight = 250;
        g.photoFormat = 1;
        return g;
    }
    // Photo fields still at zero take over the thermal frame and window.
    if (g.photoFrameWidth == 0)
    {
        g.photoFrameWidth = g.frameWidth;
        g.photoFrameHeight = g.frameHeight;
    }
    if (g.photoWidth == 0)
    {
        g.photoX0 = g.x0;
        g.photoY0 = g.y0;
        g.photoWidth = g.width;
        g.photoHeight = g.height;
    }
    return g;
}

bool FitSatFrameGeometry(SatFrameGeometry& g)
{
    if (g.frameWidth <= 0 || g.frameHeight <= 0 || g.x0 < 0 || g.y0 < 0 || g.x0 >= g.frameWidth ||
        g.y0 >= g.frameHeight)
        return false;
    // Stepping forward, the room runs from the origin to the frame's far edge (352 - 20 = 332
    // columns); stepping backward, it runs down to index 0, which is origin + 1 (327 for 326).
    if (g.step > 0)
    {
        g.width = std::min(g.width, g.frameWidth - g.x0);
        g.height = std::min(g.height, g.frameHeight - g.y0);
    }
    else
    {
        g.width = std::min(g.width, g.x0 + 1);
        g.height = std::min(g.height, g.y0 + 1);
    }
    return g.width > 0 && g.height > 0;
}

std::unique_ptr<IRamBackData> CreateSatRamBackData(int code)
{
    // Codes below 8, including 0 for an unknown camera, use the two-block layout.
    if (code < 8)
        return std::make_unique<HY69RamBackData>(code);
    return std::make_unique<E8RamBackData>(code);
}

} // namespace quarnet
