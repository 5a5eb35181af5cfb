/*
 * Brings pictures in from the clipboard and puts Rich Text out on it. On the way in,
 * PictureFromClipboard keeps the clipboard open while a metafile or bitmap is turned into 32-bit
 * top-down pixels, encoded as PNG by PngOf and given a size in EMU. On the way out, ToRtf builds
 * one RTF string from the pieces, and RtfToClipboard places such a string under the registered RTF
 * format. The two outgoing steps share no state, so a caller passes the result of the first to the
 * second.
 */
#include "word/WordClipboard.h"

#include "afx/Clipboard.h"
#include "com/HGlobal.h"
#include "gdi/Gdi.h"
#include "gdi/Metafile.h"
#include "gdi/Picture.h"

#include <cstring>

namespace quarnet::word
{
namespace
{
// An inch is 914400 EMU, and 914400 / 96 = 9525.
constexpr long long kEmuPerPixel = 9525; // at 96 dots per inch
// 914400 EMU / 2540 hundredths of a millimetre to the inch = 360. Metafile frames are measured in
// this unit.
constexpr long long kEmuPerHundredthMm = 360;
constexpr LONG kMaxPixels = 16384; // a side longer than this is no picture we paste

// 32-bit top-down pixels as a PNG file.
std::optional<std::string> PngOf(const uint8_t* bgrx, int width, int height)
{
    gdi::Picture picture;
    if (!picture.Allocate(width, height, gdi::PictureFormat::Bgr24))
        return std::nullopt;
    // Copies blue, green and red and drops the fourth byte. Source rows are packed while the
    // picture's rows follow its stride: in an image 10 wide, pixel (2, 1) is read from byte (10 +
    // 2) * 4 = 48 and written to stride + 6.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            std::memcpy(&picture.pixels[static_cast<size_t>(y) * static_cast<size_t>(picture.stride) +
                                        static_cast<size_t>(x) * 3],
                        bgrx + (static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 4, 3);
    std::vector<uint8_t> png;
    if (!gdi::EncodePicture(picture, gdi::PictureType::Png, png))
        return std::nullopt;
    return std::string(png.begin(), png.end());
}

BITMAPINFO TopDown32(int width, int height)
{
    BITMAPINFO bmi{};
    bmi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    bmi.bmiHeader.biWidth = width;
    // A negative height makes row 0 the top one, the order PngOf reads. At 32 bits a pixel the
    // rows need no padding.
    bmi.bmiHeader.biHeight = -height;
    bmi.bmiHeader.biPlanes = 1;
    bmi.bmiHeader.biBitCount = 32;
    bmi.bmiHeader.biCompression = BI_RGB;
    return bmi;
}

// Our metafiles are a format of this program only, so the document keeps the drawing as a PNG
// played at twice the screen's resolution, placed at the metafile's frame.
std::optional<PictureInfo> MetafilePicture(HENHMETAFILE metafile)
{
    ENHMETAHEADER header{};
    if (metafile == nullptr || GetEnhMetaFileHeader(metafile, sizeof header, &header) == 0)
        return std::nullopt;
    // Widened before subtracting, so that extreme frame coordinates cannot overflow a LONG.
    const long long frameWidth = static_cast<long long>(header.rclFrame.right) - header.rclFrame.left;
    const long long frameHeight = static_cast<long long>(header.rclFrame.bottom) - header.rclFrame.top;
    if (frameWidth <= 0 || frameHeight <= 0)
        return std::nullopt;
    // The frame is in hundredths of a millimetre, 2540 to the inch, and 192 is twice 96 dots per
    // inch. A frame 5080 wide gives 5080 * 192 / 2540 = 384 pixels; one of 5 would give 0 and is
    // raised to 1.
    const long long width = std::max(1LL, frameWidth * 192 / 2540), height = std::max(1LL, frameHeight * 192 / 2540);
    if (width > kMaxPixels || height > kMaxPixels)
        return std::nullopt;
    const int w = static_cast<int>(width), h = static_cast<int>(height);
    BITMAPINFO bmi = TopDown32(w, h);
    void* bits = nullptr;
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP bitmap = dc ? CreateDIBSection(dc, &bmi, DIB_RGB_COLORS, &bits, nullptr, 0) : nullptr;
    std::optional<std::string> png;
    if (bitmap && bits)
    {
        HGDIOBJ old = SelectObject(dc, bitmap);
        // The drawing need not cover its whole frame; what it leaves untouched must come out
        // white, not the black of a new section.
        PatBlt(dc, 0, 0, w, h, WHITENESS);
        const RECT to{0, 0, w, h};
        if (PlayEnhMetaFile(dc, metafile, &to))
        {
            // GDI may batch drawing calls, so they are flushed before the pixels are read directly
            // from memory.
            GdiFlush();
            png = PngOf(static_cast<const uint8_t*>(bits), w, h);
        }
        // A bitmap still selected into a device context cannot be deleted, so the old one goes
        // back first.
        SelectObject(dc, old);
    }
    if (bitmap)
        DeleteObject(bitmap);
    if (dc)
        DeleteDC(dc);
    if (!png)
        return std::nullopt;
    PictureInfo picture;
    picture.bytes = std::move(*png);
    picture.contentType = "image/png";
    // The size comes from the frame, not from the rounded pixels: 5080 * 360 = 1828800 EMU, two
    // inches.
    picture.cx = frameWidth * kEmuPerHundredthMm;
    picture.cy = frameHeight * kEmuPerHundredthMm;
    return picture;
}

std::optional<PictureInfo> BitmapPicture(HBITMAP bitmap)
{
    BITMAP info{};
    if (bitmap == nullptr || GetObject(bitmap, sizeof info, &info) == 0 || info.bmWidth <= 0 || info.bmHeight == 0 ||
        info.bmWidth > kMaxPixels || std::abs(info.bmHeight) > kMaxPixels)
        return std::nullopt;
    const int width = info.bmWidth, height = std::abs(info.bmHeight);
    BITMAPINFO bmi = TopDown32(width, height);
    std::vector<uint8_t> bits(static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
    HDC dc = CreateCompatibleDC(nullptr);
    // Without a device context this is 0 lines, which never equals the height of at least 1, so
    // that failure and a partial copy share the check below.
    const int lines = dc ? GetDIBits(dc, bitmap, 0, static_cast<UINT>(height), bits.data(), &bmi, DIB_RGB_COLORS) : 0;
    if (dc)
        DeleteDC(dc);
    if (lines != height)
        return std::nullopt;
    std::optional<std::string> png = PngOf(bits.data(), width, height);
    if (!png)
        return std::nullopt;
    PictureInfo result;
    result.bytes = std::move(*png);
    result.contentType = "image/png";
    result.cx = width * kEmuPerPixel;
    result.cy = height * kEmuPerPixel;
    return result;
}

void AppendHex(std::string& out, const std::string& bytes)
{
    static const char digits[] = "0123456789abcdef";
    for (size_t i = 0; i < bytes.size(); ++i)
    {
        // A line break goes before each run of 64 bytes, the first included. That first break also
        // ends the number after \pichgoal, which the hex digits would otherwise continue.
        if (i % 64 == 0)
            out += '\n';
        // Made unsigned first, since a negative char would give a negative index into the digits.
        const auto b = static_cast<unsigned char>(bytes[i]);
        out += digits[b >> 4];
        out += digits[b & 15];
    }
}
} // namespace

std::optional<PictureInfo> PictureFromClipboard()
{
    if (!OpenClipboard(nullptr))
        return std::nullopt;
    std::optional<PictureInfo> picture;
    if (IsClipboardFormatAvailable(CF_ENHMETAFILE))
        picture = MetafilePicture(static_cast<HENHMETAFILE>(GetClipboardData(CF_ENHMETAFILE)));
    // Also tried when a metafile was there but could not be converted.
    if (!picture && IsClipboardFormatAvailable(CF_BITMAP))
        picture = BitmapPicture(static_cast<HBITMAP>(GetClipboardData(CF_BITMAP)));
    // The handles belong to the clipboard, so both conversions finish before it is closed.
    CloseClipboard();
    return picture;
}

std::string ToRtf(const std::vector<RtfPiece>& pieces)
{
    std::string rtf = "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0 Calibri;}}\\uc1\\pard\\f0\\fs22 ";
    for (const RtfPiece& piece : pieces)
    {
        if (piece.picture)
        {
            const PictureInfo& p = *piece.picture;
            // RTF names the picture formats it carries; one it cannot name is left out.
            const char* blip = p.contentType == "image/png"     ? "\\pngblip"
                               : p.contentType == "image/jpeg"  ? "\\jpegblip"
                               : p.contentType == "image/x-emf" ? "\\emfblip"
                                                                : nullptr;
            if (blip)
            {
                // Twips from EMU: 635 EMU to the twip.
                rtf += std::string("{\\pict") + blip + "\\picwgoal" + std::to_string(p.cx / 635) + "\\pichgoal" +
                       std::to_string(p.cy / 635);
                AppendHex(rtf, p.bytes);
                rtf += "}";
            }
        }
        for (const char16_t c : piece.text)
        {
            if (c == u'\r')
                rtf += "\\par\n";
            else if (c == u'\t')
                rtf += "\\tab ";
            else if (c == u'\\' || c == u'{' || c == u'}')
                rtf += std::string("\\") + static_cast<char>(c);
            else if (c >= 0x20 && c < 0x80)
                rtf += static_cast<char>(c);
            else if (c >= 0x80)
                rtf += "\\u" + std::to_string(static_cast<int16_t>(c)) + "?";
            // other marker characters carry structure the text does not keep
        }
    }
    rtf += "}";
    return rtf;
}

bool RtfToClipboard(const std::string& rtf)
{
    const UINT format = RegisterClipboardFormat(_T("Rich Text Format"));
    // The extra byte holds the terminating null. The clipboard requires movable memory.
    HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, rtf.size() + 1);
    if (format == 0 || memory == nullptr)
        return false;
    if (void* p = GlobalLock(memory))
    {
        std::memcpy(p, rtf.c_str(), rtf.size() + 1);
        GlobalUnlock(memory);
    }
    if (!OpenClipboard(nullptr))
    {
        GlobalFree(memory);
        return false;
    }
    EmptyClipboard();
    const bool set = SetClipboardData(format, memory) != nullptr;
    CloseClipboard();
    // Once the clipboard accepts the memory the system owns it; after a refusal it is still ours
    // to free.
    if (!set)
        GlobalFree(memory);
    return set;
}
} // namespace quarnet::word
