/*
 * Draws a range of a document as a PNG and keeps it, together with the infrared counts of the
 * sections, in text properties of the document. CreatePreview goes from the word processor's
 * metafile through a 32-bit bitmap to a 24-bit picture that is then encoded. SetPreview writes the
 * bytes as hex digits because the property holds text, and GetPreview turns them back through
 * PreviewFromText; the counts travel the same way through ToText and FromText. Both parsers build
 * their result in a local and hand it over only when the whole text was good, so a failed read
 * leaves the caller's object as it was.
 */
#include "skandor_logic/WordPreviewWriter.h"

#include "com/Bstr.h"
#include "com/DispatchProxy.h"
#include "com/SafeArray.h"
#include "com/Variant.h"
#include "gdi/Gdi.h"
#include "gdi/Metafile.h"
#include "gdi/Picture.h"
#include "officebridge/OfficeBridge.h"
#include "word/Word.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <string>

namespace quarnet
{
namespace
{
// A text property of the document; false when it has none (or one of another type).
bool ReadText(IDispatch* document, const char* name, std::string& text)
{
    VARIANT value;
    VariantInit(&value);
    const bool found = Office::GetDocumentProperty(document, name, &value) && value.vt == VT_BSTR;
    if (found)
        text = com::StringFromBstr(value.bstrVal).str();
    VariantClear(&value);
    return found;
}

void WriteText(IDispatch* document, const char* name, const std::string& text)
{
    VARIANT value;
    VariantInit(&value);
    value.vt = VT_BSTR;
    value.bstrVal = com::BstrFromString(text);
    try
    {
        Office::SetDocumentProperty(document, name, value);
    }
    catch (...)
    {
        // The string made above belongs to this function, so it is freed before the error goes on.
        VariantClear(&value);
        throw;
    }
    VariantClear(&value);
}

constexpr char kHex[] = "0123456789abcdef";
constexpr double kPreviewDpi = 96.0;
// Limits the height only; the width shrinks in proportion.
constexpr double kMaxPreviewSide = 2400.0; // pixels

// Upper-case digits are accepted too, although SetPreview writes lower case; -1 marks any other
// character.
int HexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}
} // namespace

CString ReportTemplateInfo::ToText() const
{
    std::string text;
    for (const ReportTemplateSectionInfo& section : m_sections)
    {
        if (!text.empty())
            text += ';';
        text += std::to_string(section.infraredCount);
    }
    return CString(text.c_str());
}

bool ReportTemplateInfo::FromText(const CString& text)
{
    std::vector<ReportTemplateSectionInfo> sections;
    const std::string& s = text.str();
    size_t at = 0;
    // An empty text skips the loop and gives an empty list, which is what ToText writes for one.
    while (at < s.size())
    {
        size_t end = s.find(';', at);
        // The last count has no separator after it, so the end of the text closes it.
        if (end == std::string::npos)
            end = s.size();
        int count = 0;
        const auto [ptr, ec] = std::from_chars(s.data() + at, s.data() + end, count);
        // The number must fill its whole piece: "2x" stops at the x and an empty piece has no
        // number, so both are refused. A minus sign does parse, hence the separate test for
        // negative counts.
        if (ec != std::errc() || ptr != s.data() + end || count < 0)
            return false;
        sections.push_back({count});
        at = end + 1;
        // In "2;1;" the second piece ends at 3, so the next would start at 4, the size of the
        // text, and the loop would end as if all were well; this test refuses it. In "2;1;3" the
        // last piece ends at 5 and end + 1 is 6, past the size.
        if (end + 1 == s.size())
            return false; // a trailing separator
    }
    m_sections = std::move(sections);
    return true;
}

bool WordPreviewWriter::CreatePreview(IDispatch* range, std::vector<uint8_t>& png)
{
    // Emptied first because the answer at the end is whether the encoder put anything in it.
    png.clear();
    // The word processor draws the range as it lays it out (a metafile of its lines, pictures and
    // controls); the preview is that picture at 96 pixels an inch.
    VARIANT bits;
    VariantInit(&bits);
    if (!range ||
        FAILED(
            com::InvokeByDispid(range, word::dispid::RangeEnhMetaFileBits, DISPATCH_PROPERTYGET, nullptr, 0, &bits)) ||
        bits.vt != (VT_ARRAY | VT_UI1) || !bits.parray || com::SafeArrayElementCount(bits.parray) == 0)
    {
        VariantClear(&bits);
        return false;
    }
    HENHMETAFILE metafile = nullptr;
    void* data = nullptr;
    if (SUCCEEDED(SafeArrayAccessData(bits.parray, &data)))
    {
        // The metafile gets its own copy of the bytes, so the array can be released right after.
        metafile = SetEnhMetaFileBits(UINT(com::SafeArrayElementCount(bits.parray)), static_cast<const BYTE*>(data));
        SafeArrayUnaccessData(bits.parray);
    }
    VariantClear(&bits);
    if (!metafile)
        return false;
    ENHMETAHEADER header{};
    GetEnhMetaFileHeader(metafile, sizeof header, &header);
    // The frame is measured in hundredths of a millimetre, 2540 to the inch: a width of 21000
    // gives 21000 * 96 / 2540 = 793.7, rounded below to 794 pixels.
    double width = (header.rclFrame.right - header.rclFrame.left) * kPreviewDpi / 2540.0;
    double height = (header.rclFrame.bottom - header.rclFrame.top) * kPreviewDpi / 2540.0;
    // A section longer than some pages is shown smaller.
    if (height > kMaxPreviewSide)
    {
        // The width is scaled before the height is overwritten, since it needs the old height: 800
        // by 4800 becomes 400 by 2400.
        width = width * kMaxPreviewSide / height;
        height = kMaxPreviewSide;
    }
    // A side that rounds to 0 would give no bitmap, so each is at least one pixel.
    const int w = std::max(1, int(std::lround(width))), h = std::max(1, int(std::lround(height)));
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = w;
    info.bmiHeader.biHeight = -h; // top-down
    info.bmiHeader.biPlanes = 1;
    // Four bytes a pixel leave no padding at the end of a row, which the copy below relies on when
    // it finds a pixel at (y * w + x) * 4.
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* pixels = nullptr;
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP bitmap = dc ? CreateDIBSection(dc, &info, DIB_RGB_COLORS, &pixels, nullptr, 0) : nullptr;
    if (bitmap && pixels)
    {
        HGDIOBJ old = SelectObject(dc, bitmap);
        // The metafile paints only its own content; the rest of the bitmap would stay black
        // without this.
        PatBlt(dc, 0, 0, w, h, WHITENESS);
        const RECT all{0, 0, w, h};
        const bool played = PlayEnhMetaFile(dc, metafile, &all) != FALSE;
        // GDI may still hold drawing calls back, and the pixels are read directly from memory
        // next.
        GdiFlush();
        gdi::Picture picture;
        if (played && picture.Allocate(w, h, gdi::PictureFormat::Bgr24))
        {
            // Takes blue, green and red of each pixel and drops the fourth byte. The target rows
            // follow the picture's own stride, which need not be w * 3.
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x)
                    std::memcpy(&picture.pixels[size_t(y) * size_t(picture.stride) + size_t(x) * 3],
                                static_cast<const uint8_t*>(pixels) + (size_t(y) * size_t(w) + size_t(x)) * 4, 3);
            gdi::EncodePicture(picture, gdi::PictureType::Png, png);
        }
        // A bitmap still selected into a device context cannot be deleted, so the old one goes
        // back first.
        SelectObject(dc, old);
    }
    if (bitmap)
        DeleteObject(bitmap);
    if (dc)
        DeleteDC(dc);
    DeleteEnhMetaFile(metafile);
    return !png.empty();
}

void WordPreviewWriter::SetPreview(IDispatch* document, const std::vector<uint8_t>* png)
{
    std::string text;
    if (png)
    {
        text.reserve(png->size() * 2);
        for (const uint8_t byte : *png)
        {
            // High half first: the byte 0x3f becomes "3f".
            text += kHex[byte >> 4];
            text += kHex[byte & 15];
        }
    }
    // An empty property means no picture: nothing of an older picture is left behind.
    WriteText(document, kPreviewProperty, text);
}

bool WordPreviewWriter::GetPreview(IDispatch* document, std::vector<uint8_t>& png)
{
    std::string text;
    return ReadText(document, kPreviewProperty, text) && PreviewFromText(text, png);
}

bool WordPreviewWriter::PreviewFromText(const std::string& text, std::vector<uint8_t>& png)
{
    // Empty is what SetPreview stores for no picture; an odd length cannot be whole bytes.
    if (text.empty() || text.size() % 2 != 0)
        return false;
    std::vector<uint8_t> bytes(text.size() / 2);
    for (size_t i = 0; i < bytes.size(); ++i)
    {
        const int high = HexValue(text[2 * i]), low = HexValue(text[2 * i + 1]);
        if (high < 0 || low < 0)
            return false;
        // "3f" gives 3 << 4 | 15 = 63. Only the digits are checked, not whether the bytes form a
        // PNG.
        bytes[i] = uint8_t(high << 4 | low);
    }
    png = std::move(bytes);
    return true;
}

void WordPreviewWriter::SetTemplateInfo(IDispatch* document, const ReportTemplateInfo& info)
{
    WriteText(document, kTemplateInfoProperty, info.ToText().str());
}

bool WordPreviewWriter::GetTemplateInfo(IDispatch* document, ReportTemplateInfo& info)
{
    std::string text;
    return ReadText(document, kTemplateInfoProperty, text) && info.FromText(CString(text.c_str()));
}
} // namespace quarnet
