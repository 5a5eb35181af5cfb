// The map file: writer and both readers. Every size read from a file is checked against what the
// file still holds (and against the image) before anything is allocated for it; a file that ends
// early is a failed read, never an exception leaving the reader.

#include "korvalis/analysis/AnaHistObj.h"
#include "korvalis/document/ThermoDoc.h"
#include "korvalis/filters/EmisMap.h"
#include "korvalis/filters/EmissivityConversion.h"

#include "basalt/CheckedReader.h"
#include "kalo/core/TemperatureUnit.h"
#include "kalo/core/Thermo.h"
#include "win/File.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

namespace quarnet
{
namespace
{
// Area records are 24 bytes, polygons 28 + 8 bytes per point; no shape needs more than this.
constexpr int64_t kMaxAreaRecord = 28 + 8 * int64_t{1 << 20};
// Longest header text of ours; longer ones are no map.
constexpr uint32_t kMaxTag = 16;

// Little-endian output into memory, written to the file in one piece.
class MapWriter
{
public:
    void I32(int32_t v)
    {
        uint8_t b[4];
        StoreU32(b, static_cast<uint32_t>(v), false);
        m_bytes.insert(m_bytes.end(), b, b + 4);
    }
    void U16(uint16_t v)
    {
        uint8_t b[2];
        StoreU16(b, v, false);
        m_bytes.insert(m_bytes.end(), b, b + 2);
    }
    void Tag(const char* text)
    {
        const size_t n = std::strlen(text);
        m_bytes.push_back(static_cast<uint8_t>(n));
        m_bytes.insert(m_bytes.end(), text, text + n);
    }
    const std::vector<uint8_t>& Bytes() const { return m_bytes; }

private:
    std::vector<uint8_t> m_bytes;
};

// value truncated towards zero into 0 .. 65535 (not a number: 0).
uint16_t TruncatedU16(double value)
{
    if (!(value > 0))
        return 0;
    if (value >= 65535)
        return 65535;
    return static_cast<uint16_t>(value);
}

// The header text under the archive's length rule (byte; 255 then 16 bits; 0xFFFE announcing
// 16-bit characters; 0xFFFF then 32 bits). Texts longer than any of ours come back empty.
std::string ReadTag(CheckedReader& in)
{
    bool wide = false;
    uint32_t length = in.U8();
    if (length == 255)
    {
        length = in.U16();
        if (length == 0xFFFE)
        {
            wide = true;
            length = in.U8();
            if (length == 255)
                length = in.U16();
        }
        if (length == 0xFFFF)
            length = in.U32();
    }
    if (length > kMaxTag)
        return std::string();
    std::string text;
    for (uint32_t i = 0; i < length; ++i)
    {
        const unsigned c = wide ? in.U16() : in.U8();
        text.push_back(c < 0x80 ? static_cast<char>(c) : '?');
    }
    return text;
}

// The whole file, up to limit bytes (what a map for the image can hold at most; trailing bytes
// beyond it are never read). False with the file error stored.
bool ReadWholeFile(const IErrorInfo& errors, const CString& path, uint64_t limit, std::vector<uint8_t>& bytes)
{
    try
    {
        CFile file(path, CFile::modeRead | CFile::shareDenyWrite | CFile::typeBinary);
        const uint64_t size = std::min<uint64_t>(file.GetLength(), limit);
        bytes.resize(static_cast<size_t>(size));
        size_t done = 0;
        while (done < bytes.size())
        {
            const UINT n = file.Read(bytes.data() + done,
                                     static_cast<UINT>(std::min<size_t>(bytes.size() - done, 1u << 30)));
            if (n == 0)
                break;
            done += n;
        }
        bytes.resize(done);
        return true;
    }
    catch (CException* e)
    {
        errors.SetLastError(e);
        e->Delete();
        return false;
    }
}

// The largest file a map for a width x height image can need: both headers, the largest area
// record, 8 bytes per value (old form) or 2 + 2 (current form).
uint64_t FileLimit(const CThermo* thermo)
{
    const uint64_t pixels = static_cast<uint64_t>(std::max(thermo->m_width, 0)) * std::max(thermo->m_height, 0);
    return 64 + static_cast<uint64_t>(kMaxAreaRecord) + pixels * 8;
}

// The area after its length field: none for -1; otherwise the length must be that of a record
// the file holds, and the record must make an area. False when the file is refused.
bool ReadArea(CheckedReader& in, ThermoDoc* document, std::shared_ptr<AnaObject>& area)
{
    const int32_t length = in.I32();
    if (length == -1)
        return true;
    if (length < 24 || length > kMaxAreaRecord || !in.Has(static_cast<size_t>(length)))
        return false;
    const uint8_t* record = in.Span(static_cast<size_t>(length));
    std::unique_ptr<AnaHistObj> made =
        AnaHistObj::CreateFromShapeRecord(document ? document->GetAnaObjectOwner() : nullptr, record,
                                          static_cast<size_t>(length));
    if (!made)
        return false;
    area = std::shared_ptr<AnaObject>(std::move(made));
    return true;
}

// The number of values: at most one per pixel and no more than the file holds at bytesEach.
bool ReadCount(CheckedReader& in, const CThermo* thermo, size_t bytesEach, int& count)
{
    const int32_t n = in.I32();
    const int64_t pixels = int64_t{thermo->m_width} * thermo->m_height;
    if (n < 0 || n > pixels || static_cast<uint64_t>(n) > in.Remaining() / bytesEach)
        return false;
    count = n;
    return true;
}
} // namespace

bool IsSameMapFile(const CString& a, const CString& b)
{
    const auto canonical = [](const CString& path) {
        std::string text = path.GetString();
        std::replace(text.begin(), text.end(), '\\', '/');
        std::error_code error;
        std::filesystem::path result = std::filesystem::weakly_canonical(std::filesystem::path(text), error);
        if (error)
            result = std::filesystem::absolute(std::filesystem::path(text), error).lexically_normal();
        return result;
    };
    if (a.IsEmpty() || b.IsEmpty())
        return false;
    return canonical(a) == canonical(b);
}

bool EmisMap::WriteFile(const CString& path, const double* emissivity, const double* background, int count)
{
    const CThermo* thermo = GetThermo();
    if (!thermo || count < 0 || (count > 0 && !emissivity))
        return false;
    MapWriter out;
    out.Tag(kEmisMapTag);
    out.I32(static_cast<int32_t>(thermo->m_typeId));
    out.I32(thermo->m_width);
    out.I32(thermo->m_height);
    out.I32(-1);
    out.I32(count);
    for (int i = 0; i < count; ++i)
        out.U16(TruncatedU16(emissivity[i] * 1000));
    out.I32(background ? count : 0);
    if (background)
        for (int i = 0; i < count; ++i)
            out.U16(TruncatedU16(CurrentUnitToKelvin(background[i]) * 10));
    try
    {
        CFile file(path, CFile::modeCreate | CFile::modeWrite | CFile::shareExclusive | CFile::typeBinary);
        const std::vector<uint8_t>& bytes = out.Bytes();
        size_t done = 0;
        while (done < bytes.size())
        {
            const UINT n = static_cast<UINT>(std::min<size_t>(bytes.size() - done, 1u << 30));
            file.Write(bytes.data() + done, n);
            done += n;
        }
        file.Close();
        return true;
    }
    catch (CException* e)
    {
        SetLastError(e);
        e->Delete();
        return false;
    }
}

namespace
{
// Reads the whole file, checks its header text and hands the bytes after it to read, which fills
// the values; a file that ends early is no map (the caller's text says so). The values stay empty
// unless everything was read.
template <class Read>
bool ReadMapFile(const IErrorInfo& errors, const CString& path, const CThermo* thermo, const char* tag,
                 EmisMapValues& values, Read read)
{
    values = EmisMapValues();
    std::vector<uint8_t> bytes;
    if (!thermo || !ReadWholeFile(errors, path, FileLimit(thermo), bytes))
        return false;
    try
    {
        CheckedReader in(bytes.data(), bytes.size(), false);
        if (ReadTag(in) != tag)
            return false;
        EmisMapValues result;
        if (!read(in, result))
            return false;
        values = std::move(result);
        return true;
    }
    catch (CException* e)
    {
        e->Delete();
        return false;
    }
}
} // namespace

bool EmisMap::ReadFile(const CString& path, EmisMapValues& values)
{
    const CThermo* thermo = GetThermo();
    return ReadMapFile(*this, path, thermo, kEmisMapTag, values,
                       [&](CheckedReader& in, EmisMapValues& read)
                       {
                           const int32_t type = in.I32();
                           const int32_t width = in.I32();
                           const int32_t height = in.I32();
                           if (type != static_cast<int32_t>(thermo->m_typeId) || width != thermo->m_width ||
                               height != thermo->m_height)
                               return false;
                           if (!ReadArea(in, m_document, read.area) || !ReadCount(in, thermo, 2, read.count))
                               return false;
                           const double maxEmissivity = GetEmissivityMax(thermo);
                           read.emissivity.resize(static_cast<size_t>(read.count));
                           for (double& e : read.emissivity)
                               e = std::clamp(in.U16() / 1000.0, 0.01, maxEmissivity);
                           const int32_t backgrounds = in.I32();
                           if (backgrounds != 0)
                           {
                               if (backgrounds != read.count || !in.Has(static_cast<size_t>(backgrounds) * 2))
                                   return false;
                               read.background.resize(static_cast<size_t>(backgrounds));
                               for (double& b : read.background)
                                   b = KelvinToCurrentUnit(in.U16() / 10.0);
                           }
                           return true;
                       });
}

bool EmisMap::ReadFileV1(const CString& path, EmisMapValues& values)
{
    const CThermo* thermo = GetThermo();
    return ReadMapFile(*this, path, thermo, kEmisMapTagV1, values,
                       [&](CheckedReader& in, EmisMapValues& read)
                       {
                           if (in.I32() != static_cast<int32_t>(thermo->m_typeId))
                               return false;
                           if (!ReadArea(in, m_document, read.area) || !ReadCount(in, thermo, 8, read.count))
                               return false;
                           const double maxEmissivity = GetEmissivityMax(thermo);
                           read.emissivity.resize(static_cast<size_t>(read.count));
                           for (double& e : read.emissivity)
                           {
                               e = in.F64();
                               if (!(e > 0 && e <= maxEmissivity))
                                   return false;
                           }
                           return true;
                       });
}
} // namespace quarnet
