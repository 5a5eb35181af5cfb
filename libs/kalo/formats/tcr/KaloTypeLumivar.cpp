/*
 * Loads, saves and re-dates 8-bit PGM pictures whose second line is a date comment of fixed
 * length. Load takes the header line by line through LineReader, then seeks to the first pixel and
 * widens the bytes to words in place. Save writes the same header layout, and UpdateFileParameters
 * relies on its fixed length to overwrite the date where it stands. Levels serve as raw value,
 * signal and temperature alike, so the conversion getters all hand out Identity.
 */
#include "kalo/formats/tcr/KaloTypeLumivar.h"

#include "basalt/OleDate.h"
#include "basalt/Utils.h"
#include "kalo/core/Thermo.h"
#include "kalo/types/KaloException.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

namespace quarnet
{

namespace
{

// The length of what DateComment writes without its LF: 8 for "# Date: ", 10 for the date, 5 for "
// XXX " and 8 for the time. The columns read in Load follow from it.
constexpr int kDateLineLength = 31;
// Lines of the header longer than this cannot be any of the lines the format knows; the rest of
// such a line is consumed but not kept.
constexpr size_t kMaxKeptLine = 256;

double Identity(const CThermo*, const double* value)
{
    return *value;
}

// Reads the header lines through a small buffer, remembering where the pixels begin.
class LineReader
{
public:
    // Counting starts where the file stands, so the file must be at the start of the picture when
    // the reader is made.
    explicit LineReader(CFile& file) : m_file(file), m_position(file.GetPosition()) {}

    // The bytes up to LF (not included) or the end of the file.
    std::string ReadLine()
    {
        // At the end of the file this returns what it has, perhaps an empty string, so a missing
        // line looks like a blank one. Callers notice through their tests of length or number.
        std::string line;
        for (;;)
        {
            if (m_next == m_size && !Fill())
                return line;
            const char c = m_buffer[m_next++];
            // Counted for dropped characters too, so the position stays exact behind an overlong
            // line.
            ++m_position;
            if (c == '\n')
                return line;
            if (line.size() < kMaxKeptLine)
                line.push_back(c);
        }
    }
    // Where the byte after the last line lies.
    ULONGLONG Position() const { return m_position; }

private:
    // Reads ahead by up to 512 bytes, which leaves the file's own position past the last line
    // returned. Whoever uses the file next must seek to Position() first.
    bool Fill()
    {
        m_size = m_file.Read(m_buffer, sizeof m_buffer);
        m_next = 0;
        return m_size > 0;
    }

    CFile& m_file;
    ULONGLONG m_position;
    char m_buffer[512];
    UINT m_size = 0;
    UINT m_next = 0;
};

// The decimal number at the start of text (leading blanks skipped), as C's atoi reads it; 0
// when there is none. Digits beyond what an int holds are ignored.
int LeadingNumber(const std::string& text, size_t* end = nullptr)
{
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t'))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+'))
        negative = text[i++] == '-';
    long long value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
        if (value < 1000000000)
            value = value * 10 + (text[i] - '0');
    // The index just behind the digits, from which the next number of the same line can be read.
    if (end)
        *end = i;
    return static_cast<int>(negative ? -value : value);
}

// The start must not lie beyond the end of the line, or substr throws; Load checks the line's
// length before it calls this.
int Field(const std::string& line, size_t from, size_t count)
{
    return LeadingNumber(line.substr(from, count));
}

CString DateComment(double date)
{
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, millisecond = 0;
    SplitOleDate(&date, &year, &month, &day, &hour, &minute, &second, &millisecond);
    CString text;
    text.Format("# Date: %04d-%02d-%02d XXX %02d:%02d:%02d\n", year, month, day, hour, minute, second);
    return text;
}

// The low 8 bits of a value truncated toward zero; values no integer can hold give 0.
BYTE LowByte(double value)
{
    // Converting a double that long long cannot hold is undefined in C++, and a NaN has no integer
    // value, so both are sorted out before the cast. Below the limit 300.7 gives 300 & 0xFF = 44.
    if (!std::isfinite(value) || std::fabs(value) >= 9.0e18)
        return 0;
    return static_cast<BYTE>(static_cast<long long>(value) & 0xFF);
}

void WriteText(CFile& file, const CString& text)
{
    file.Write(text.GetString(), static_cast<UINT>(text.GetLength()));
}

} // namespace

// A loose test that takes any P1 to P9; the date line and the maximum of 255 are checked only in
// Load. It leaves the file two bytes further on.
ECameraId CKaloTypeLumivar::IsThermoPicture(CFile& file, int)
{
    char head[2];
    if (file.Read(head, 2) != 2)
        return kNoCamera;
    return head[0] == 'P' && head[1] >= '1' && head[1] <= '9' ? kCamera : kNoCamera;
}

void CKaloTypeLumivar::EnumCameras(std::set<ECameraId>& cameras, ECameraId* defaultCamera)
{
    cameras.insert(kCamera);
    if (defaultCamera)
        *defaultCamera = kCamera;
}

BOOL CKaloTypeLumivar::Load(CThermo* thermo, CFile& file, unsigned flags)
{
    return RunTypeOperation(
        *this,
        [&]() -> BOOL
        {
            thermo->m_typeId = kId;
            thermo->m_cameraId = kCamera;
            // Cleared first and then set bit by bit as fields are filled, so after a failed load
            // it tells only of what was reached.
            thermo->m_presence = 0;
            thermo->m_valueFlags = 0;

            LineReader lines(file);
            lines.ReadLine(); // "P5", not checked
            const std::string date = lines.ReadLine();
            // Protects the fixed columns below: the last field starts at 29, within the 31
            // characters. A line ending in CR LF counts 32 and is refused.
            if (date.size() != kDateLineLength)
                ThrowBadFile(file);
            const int year = Field(date, 8, 4), month = Field(date, 13, 2), day = Field(date, 16, 2);
            const int hour = Field(date, 23, 2), minute = Field(date, 26, 2), second = Field(date, 29, 2);
            double dayNumber = 0;
            // The whole part counts days and the fraction is the time of day: 12:00:00 adds
            // 43200000 / 86400000 = 0.5. A date that OleDayNumber refuses gives 0 and does not
            // stop the load.
            thermo->m_dateTime = OleDayNumber(year, month, day, &dayNumber)
                                     ? dayNumber + ((hour * 60.0 + minute) * 60.0 + second) * 1000.0 / 86400000.0
                                     : 0;
            thermo->m_presence |= CThermo::pfDateTime;

            // The size line holds the width and the height, each followed by a blank; both are read
            // whole, whatever their number of digits.
            const std::string size = lines.ReadLine();
            size_t end = 0;
            // For "160 120 " the first number ends at index 3 and the second is read from " 120 ".
            // The mask holds both to 65535, so their product still fits the UINT that Read takes.
            const int width = LeadingNumber(size, &end) & 0xFFFF;
            const int height = end < size.size() ? LeadingNumber(size.substr(end)) & 0xFFFF : 0;
            if (width == 0 || height == 0)
                ThrowBadFile(file);
            thermo->m_width = width;
            thermo->m_height = height;
            // With a maximum of 255 a PGM sample is one byte, which the pixel count and the
            // widening below rely on.
            if (LeadingNumber(lines.ReadLine()) != 255)
                ThrowBadFile(file);

            if (flags & lfPixels)
            {
                const size_t count = static_cast<size_t>(width) * height;
                // The pixels must be present before memory is taken for them.
                const ULONGLONG length = file.GetLength();
                // The position is compared first so that the unsigned difference cannot wrap.
                // Bytes behind the pixels, such as the trailer Save adds, are allowed.
                if (lines.Position() > length || length - lines.Position() < count)
                    ThrowBadFile(file);
                if (!thermo->AllocRawData())
                    ThrowBadFile(file);
                // LineReader has read past the header, so without this seek the first pixels would
                // be lost.
                file.Seek(static_cast<LONGLONG>(lines.Position()), CFile::begin);
                auto* bytes = reinterpret_cast<BYTE*>(thermo->m_raw);
                if (file.Read(bytes, static_cast<UINT>(count)) != count)
                    ThrowBadFile(file);
                WORD lo = 255, hi = 0;
                // The bytes fill the front half of the word buffer and are widened from the back.
                // Word i covers bytes 2i and 2i + 1, never one still to be read; going forward,
                // word 0 would destroy pixel 1 before its turn.
                for (size_t i = count; i-- > 0;)
                {
                    const WORD v = bytes[i];
                    thermo->m_raw[i] = v;
                    lo = std::min(lo, v);
                    hi = std::max(hi, v);
                }
                thermo->m_rawMin = lo;
                thermo->m_rawMax = hi;
                thermo->m_presence |= CThermo::pfRawMinMax;
            }
            else
            {
                // Without pixels the full 8-bit range stands in, and pfRawMinMax stays unset
                // because nothing was measured.
                thermo->m_rawMin = 0;
                thermo->m_rawMax = 255;
            }

            thermo->m_fullMin = 0;
            thermo->m_fullMax = 255;
            thermo->m_presence |= CThermo::pfFullRange;
            // A margin of a tenth of the range on both sides: levels 100 to 200 show as 90 to 210.
            // For 0 to 255 the margin is 25.5, so the lower end is clamped to 0 and the upper
            // 280.5 is cut to 280.
            const double d = (thermo->m_rawMax - thermo->m_rawMin) * 0.1;
            thermo->m_displayMin = std::trunc(std::clamp(thermo->m_rawMin - d, 0.0, 65535.0));
            thermo->m_displayMax = std::trunc(std::clamp(thermo->m_rawMax + d, 0.0, 65535.0));
            thermo->m_currentMin = thermo->m_displayMin;
            thermo->m_currentMax = thermo->m_displayMax;
            CopyTextField("L", thermo->m_unit, CThermo::kUnitSize);
            thermo->m_presence |= CThermo::pfDisplayRange | CThermo::pfCurrentRange | CThermo::pfUnitText;
            return TRUE;
        });
}

BOOL CKaloTypeLumivar::Save(const CThermo* thermo, CFile& file, const double* values)
{
    return RunTypeOperation(
        *this,
        [&]() -> BOOL
        {
            // Given values take precedence, so the thermogram needs pixels of its own only when
            // there are none.
            if (!values && !thermo->m_raw)
            {
                SetLastError(CString("The thermogram has no pixels."));
                return FALSE;
            }
            CString head("P5\n");
            head += DateComment(thermo->m_dateTime);
            CString size;
            // The blank after the height belongs to the layout, and the LF after 255 is the last
            // byte before the pixels.
            size.Format("%d %d \n255\n", thermo->m_width, thermo->m_height);
            head += size;
            WriteText(file, head);
            const int width = thermo->m_width;
            std::string row(static_cast<size_t>(std::max(width, 0)), '\0');
            for (int y = 0; y < thermo->m_height; ++y)
            {
                // The values are packed at the picture's width, while raw rows are stepped by
                // RawDataWidth(). Either way only the low byte is written.
                for (int x = 0; x < width; ++x)
                    row[x] = static_cast<char>(
                        values ? LowByte(values[static_cast<size_t>(y) * width + x])
                               : thermo->m_raw[static_cast<size_t>(y) * thermo->RawDataWidth() + x] & 0xFF);
                file.Write(row.data(), static_cast<UINT>(row.size()));
            }
            std::string trailer;
            for (int i = 0; i < 104; ++i)
                trailer.append("\x00\x1A", 2);
            file.Write(trailer.data(), static_cast<UINT>(trailer.size()));
            return TRUE;
        });
}

BOOL CKaloTypeLumivar::UpdateFileParameters(const CThermo* thermo, const CString& path)
{
    return RunTypeOperation(
        *this,
        [&]() -> BOOL
        {
            CFile file;
            CFileException error;
            if (!file.Open(path, CFile::modeReadWrite | CFile::shareExclusive | CFile::typeBinary, &error))
            {
                SetLastError(&error);
                return FALSE;
            }
            LineReader lines(file);
            lines.ReadLine();
            const ULONGLONG at = lines.Position();
            // Only a date line of the format's own length is replaced, so the size
            // line and the pixels behind it stay as they are.
            if (lines.ReadLine().size() != kDateLineLength)
                ThrowBadFile(file);
            // The reader has moved the file past the date, so writing must go back to the line's
            // start. The new text is again 31 characters and an LF.
            file.Seek(static_cast<LONGLONG>(at), CFile::begin);
            WriteText(file, DateComment(thermo->m_dateTime));
            file.Close();
            return TRUE;
        });
}

void CKaloTypeLumivar::RawToTemperature(const CThermo* thermo, double* out, int outStride, const RECT* rect)
{
    RawBufferToTemperature(thermo, thermo->m_raw, thermo->RawDataWidth(), out, outStride, rect);
}

void CKaloTypeLumivar::RawBufferToTemperature(const CThermo*, const WORD* raw, int rawStride, double* out,
                                              int outStride, const RECT* rect)
{
    // Right and bottom are exclusive and the rectangle must not be null. With its corner at (10,
    // 5), an outStride of 20 and a rawStride of 160, pixel (12, 6) goes from raw[972] to out[22].
    // A null buffer fills the rectangle with the invalid temperature.
    for (int y = rect->top; y < rect->bottom; ++y)
        for (int x = rect->left; x < rect->right; ++x)
            out[static_cast<size_t>(y - rect->top) * outStride + (x - rect->left)] =
                raw ? raw[static_cast<size_t>(y) * rawStride + x] : InvalidTemperature();
}

KaloConversion CKaloTypeLumivar::GetRawToSignal(const CThermo*)
{
    return Identity;
}

KaloConversion CKaloTypeLumivar::GetSignalToTemperature(const CThermo*)
{
    return Identity;
}

KaloConversion CKaloTypeLumivar::GetTemperatureToSignal(const CThermo*)
{
    return Identity;
}

KaloConversion CKaloTypeLumivar::GetSignalToRaw(const CThermo*)
{
    return Identity;
}

void CKaloTypeLumivar::GetExtensions(const CThermo*, CString* extensions, CString* defaultExtension)
{
    FixedExtensions("pgm", "pgm", extensions, defaultExtension);
}

BOOL CKaloTypeLumivar::GetSignature(int* offset, int* length, int, CString* bytes)
{
    if (offset)
        *offset = 0;
    if (length)
        *length = 4;
    // Narrower than IsThermoPicture: only P5 with a comment directly behind it matches, which is
    // how Save begins a file.
    if (bytes)
        *bytes = BytesToHex(CString("P5\n#"));
    return TRUE;
}

} // namespace quarnet
