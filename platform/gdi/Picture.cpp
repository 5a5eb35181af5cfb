/*
 * Turns picture files held in memory into Picture objects and back, and makes icons from them.
 * DecodePicture recognises the format from the leading bytes through DetectPicture and hands the
 * data to that format's decoder, while EncodePicture goes by the type its caller names. Both start
 * from an empty result, return to it on failure and turn a lack of memory into an error text
 * instead of an exception. Pixels are kept as top-down rows stride bytes apart, and PictureRowBgra
 * brings any of the four formats to one 8-bit layout.
 */
#include "gdi/Picture.h"

#include "gdi/detail/Objects.h"

#include <cstring>
#include <new>

namespace quarnet::gdi
{

// The old contents go first, so a refused size or a failed allocation leaves an empty picture and
// not the earlier one. The size fields are set only once the pixels exist. Palette and resolution
// are cleared too, so a decoder must fill them in after this call, as DecodeBmp does.
bool Picture::Allocate(int w, int h, PictureFormat f)
{
    *this = Picture{};
    // The product is taken in 64 bits because two large int values would overflow before the
    // comparison. 8192 x 8192 is exactly the limit and passes; 8193 x 8192 is refused.
    if (w <= 0 || h <= 0 || static_cast<int64_t>(w) * h > kMaxPicturePixels)
        return false;
    int bytes = 1;
    switch (f)
    {
    case PictureFormat::Indexed8:
        bytes = 1;
        break;
    case PictureFormat::Gray16:
        bytes = 2;
        break;
    case PictureFormat::Bgr24:
        bytes = 3;
        break;
    case PictureFormat::Bgra32:
        bytes = 4;
        break;
    }
    // Rows are padded like DIB rows, to a multiple of four bytes: 5 pixels of Bgr24 need 15 bytes
    // and take 16.
    const int s = DibStride(w, bytes * 8);
    if (s == 0)
        return false;
    try
    {
        pixels.assign(static_cast<size_t>(s) * static_cast<size_t>(h), 0);
    }
    catch (const std::bad_alloc&)
    {
        return false;
    }
    width = w;
    height = h;
    format = f;
    stride = s;
    return true;
}

// Nothing is copied: the view holds raw pointers into pixels and palette, so resizing either
// vector or calling Allocate again leaves it dangling.
PixelBuffer Picture::Buffer() const
{
    PixelBuffer b;
    b.bits = const_cast<uint8_t*>(pixels.data());
    b.width = width;
    b.height = height;
    b.stride = stride;
    switch (format)
    {
    case PictureFormat::Indexed8:
        b.bitCount = 8;
        // An empty palette is passed as an explicit null, since data() of an empty vector need not
        // be null.
        b.colours = palette.empty() ? nullptr : palette.data();
        b.colourCount = static_cast<int>(palette.size());
        break;
    case PictureFormat::Gray16:
        b.bitCount = 16;
        b.gray16 = true;
        break;
    case PictureFormat::Bgr24:
        b.bitCount = 24;
        break;
    case PictureFormat::Bgra32:
        b.bitCount = 32;
        b.alpha = true;
        break;
    }
    return b;
}

// The table is built on the first call and lives until the program ends, so references to its
// entries stay valid. Each entry claims a decoder and an encoder, which holds because
// DecodePicture and EncodePicture both have a case for its type; a new entry needs the same or a
// false flag.
const std::vector<CodecInfo>& PictureCodecs()
{
    static const std::vector<CodecInfo> codecs = {
        {PictureType::Bmp,
         {0x557CF400, 0x1A04, 0x11D3, {0x9A, 0x73, 0x00, 0x00, 0xF8, 0x1E, 0xF3, 0x2E}},
         {0xB96B3CAB, 0x0728, 0x11D3, {0x9D, 0x7B, 0x00, 0x00, 0xF8, 0x1E, 0xF3, 0x2E}},
         "Built-in BMP Codec",
         "BMP",
         "*.BMP;*.DIB;*.RLE",
         "image/bmp",
         true,
         true},
        {PictureType::Jpeg,
         {0x557CF401, 0x1A04, 0x11D3, {0x9A, 0x73, 0x00, 0x00, 0xF8, 0x1E, 0xF3, 0x2E}},
         {0xB96B3CAE, 0x0728, 0x11D3, {0x9D, 0x7B, 0x00, 0x00, 0xF8, 0x1E, 0xF3, 0x2E}},
         "Built-in JPEG Codec",
         "JPEG",
         "*.JPG;*.JPEG;*.JPE;*.JFIF",
         "image/jpeg",
         true,
         true},
        {PictureType::Gif,
         {0x557CF402, 0x1A04, 0x11D3, {0x9A, 0x73, 0x00, 0x00, 0xF8, 0x1E, 0xF3, 0x2E}},
         {0xB96B3CB0, 0x0728, 0x11D3, {0x9D, 0x7B, 0x00, 0x00, 0xF8, 0x1E, 0xF3, 0x2E}},
         "Built-in GIF Codec",
         "GIF",
         "*.GIF",
         "image/gif",
         true,
         true},
        {PictureType::Tiff,
         {0x557CF405, 0x1A04, 0x11D3, {0x9A, 0x73, 0x00, 0x00, 0xF8, 0x1E, 0xF3, 0x2E}},
         {0xB96B3CB1, 0x0728, 0x11D3, {0x9D, 0x7B, 0x00, 0x00, 0xF8, 0x1E, 0xF3, 0x2E}},
         "Built-in TIFF Codec",
         "TIFF",
         "*.TIF;*.TIFF",
         "image/tiff",
         true,
         true},
        {PictureType::Png,
         {0x557CF406, 0x1A04, 0x11D3, {0x9A, 0x73, 0x00, 0x00, 0xF8, 0x1E, 0xF3, 0x2E}},
         {0xB96B3CAF, 0x0728, 0x11D3, {0x9D, 0x7B, 0x00, 0x00, 0xF8, 0x1E, 0xF3, 0x2E}},
         "Built-in PNG Codec",
         "PNG",
         "*.PNG",
         "image/png",
         true,
         true},
    };
    return codecs;
}

// Judges by the leading bytes alone, so a match says nothing about the rest of the data. Null or
// too short input gives Unknown.
PictureType DetectPicture(const uint8_t* data, size_t size)
{
    if (!data)
        return PictureType::Unknown;
    // The length is passed explicitly because the TIFF signatures contain a zero byte, where a
    // string comparison would stop. Testing size first keeps memcmp within short input.
    const auto starts = [data, size](const char* magic, size_t n)
    { return size >= n && std::memcmp(data, magic, n) == 0; };
    if (starts("\x89PNG\r\n\x1a\n", 8))
        return PictureType::Png;
    if (starts("\xFF\xD8\xFF", 3))
        return PictureType::Jpeg;
    if (starts("GIF87a", 6) || starts("GIF89a", 6))
        return PictureType::Gif;
    if (starts("II*\0", 4) || starts("MM\0*", 4))
        return PictureType::Tiff;
    if (starts("BM", 2))
        return PictureType::Bmp;
    return PictureType::Unknown;
}

// On success error is left untouched, so callers must go by the return value and not by the text.
bool DecodePicture(const uint8_t* data, size_t size, Picture& out, std::string* error)
{
    std::string message;
    bool ok = false;
    out = Picture{};
    try
    {
        switch (DetectPicture(data, size))
        {
        case PictureType::Png:
            ok = detail::DecodePng(data, size, out, message);
            break;
        case PictureType::Jpeg:
            ok = detail::DecodeJpeg(data, size, out, message);
            break;
        case PictureType::Gif:
            ok = detail::DecodeGif(data, size, out, message);
            break;
        case PictureType::Tiff:
            ok = detail::DecodeTiff(data, size, out, message);
            break;
        case PictureType::Bmp:
            ok = detail::DecodeBmp(data, size, out, message);
            break;
        case PictureType::Unknown:
            message = "The file is not a picture of a known format.";
            break;
        }
    }
    catch (const std::bad_alloc&)
    {
        // The decoder may have filled out partly before memory ran out; going through the common
        // failure path below empties it again.
        ok = false;
        message = "There is not enough memory to decode the picture.";
    }
    if (!ok)
    {
        out = Picture{};
        if (message.empty())
            message = "The picture file is damaged.";
        if (error)
            *error = message;
    }
    return ok;
}

bool EncodePicture(const Picture& picture, PictureType type, std::vector<uint8_t>& out, int quality, std::string* error)
{
    std::string message;
    bool ok = false;
    out.clear();
    const int64_t minimumStride = picture.width > 0 ? DibStride(picture.width, 8) : 0;
    // The fields of a Picture are public and may disagree with each other, so the pixels are
    // measured against stride x height before an encoder reads them.
    if (picture.width <= 0 || picture.height <= 0 || picture.stride < minimumStride ||
        picture.pixels.size() < static_cast<size_t>(picture.stride) * static_cast<size_t>(picture.height))
        message = "The picture to save is empty.";
    else
        try
        {
            switch (type)
            {
            case PictureType::Png:
                ok = detail::EncodePng(picture, out, message);
                break;
            case PictureType::Jpeg:
                ok = detail::EncodeJpeg(picture, quality, out, message);
                break;
            case PictureType::Gif:
                ok = detail::EncodeGif(picture, out, message);
                break;
            case PictureType::Tiff:
                ok = detail::EncodeTiff(picture, out, message);
                break;
            case PictureType::Bmp:
                ok = detail::EncodeBmp(picture, out, message);
                break;
            case PictureType::Unknown:
                message = "There is no encoder for this format.";
                break;
            }
        }
        catch (const std::bad_alloc&)
        {
            ok = false;
            message = "There is not enough memory to encode the picture.";
        }
    if (!ok)
    {
        out.clear();
        if (error)
            *error = message.empty() ? "The picture could not be encoded." : message;
    }
    return ok;
}

namespace detail
{
// Writes width x 4 bytes to bgra. The caller must keep y between 0 and height - 1. Formats without
// alpha come out opaque, while Bgra32 keeps its own alpha.
void PictureRowBgra(const Picture& picture, int y, uint8_t* bgra)
{
    const uint8_t* row = picture.pixels.data() + static_cast<size_t>(y) * picture.stride;
    for (int x = 0; x < picture.width; ++x)
    {
        uint8_t* o = bgra + static_cast<size_t>(x) * 4;
        switch (picture.format)
        {
        case PictureFormat::Indexed8:
        {
            // A palette may have fewer than 256 entries; an index past its end becomes black
            // instead of a read outside the vector.
            const RGBQUAD q = row[x] < picture.palette.size() ? picture.palette[row[x]] : RGBQUAD{0, 0, 0, 0};
            o[0] = q.rgbBlue;
            o[1] = q.rgbGreen;
            o[2] = q.rgbRed;
            o[3] = 255;
            break;
        }
        case PictureFormat::Gray16:
        {
            uint16_t v;
            std::memcpy(&v, row + x * 2, 2);
            // Only the high byte is kept, without rounding: a sample of 0x12FF becomes 0x12.
            o[0] = o[1] = o[2] = static_cast<uint8_t>(v >> 8);
            o[3] = 255;
            break;
        }
        case PictureFormat::Bgr24:
            o[0] = row[x * 3];
            o[1] = row[x * 3 + 1];
            o[2] = row[x * 3 + 2];
            o[3] = 255;
            break;
        case PictureFormat::Bgra32:
            std::memcpy(o, row + x * 4, 4);
            break;
        }
    }
}
} // namespace detail

HICON CreateIconFromPicture(const Picture& picture)
{
    // The limit per side holds the icon's pixels to 64 MiB at most (4096 x 4096 x 4 bytes).
    if (picture.width <= 0 || picture.height <= 0 || picture.width > 4096 || picture.height > 4096)
        return nullptr;
    auto icon = std::make_shared<detail::IconObject>();
    icon->width = picture.width;
    icon->height = picture.height;
    // Icon rows are packed with no padding, so the row offsets below come from the width and not
    // from the picture's stride.
    icon->bgra.resize(static_cast<size_t>(picture.width) * picture.height * 4);
    for (int y = 0; y < picture.height; ++y)
        detail::PictureRowBgra(picture, y, icon->bgra.data() + static_cast<size_t>(y) * picture.width * 4);
    return static_cast<HICON>(detail::Register(icon));
}

} // namespace quarnet::gdi
