// PNG through libpng. 16-bit grey pictures keep their exact samples; other 16-bit pictures are
// scaled to 8 bits; palettes and transparency become BGR(A).
#include <png.h>

#include "gdi/Picture.h"

#include <csetjmp>
#include <cstring>
#include <memory>

namespace quarnet::gdi::detail
{
namespace
{

struct ReadState
{
    const uint8_t* data;
    size_t size;
    size_t position;
    std::string* error;
};

// Supplies exactly the number of bytes libpng wants or raises an error, as libpng has no notion of
// a short read. The request is compared with what is left, not added to position, so a huge length
// cannot overflow. The text is set before png_error because OnError keeps a message that is
// already there.
void ReadBytes(png_structp png, png_bytep out, png_size_t length)
{
    auto* s = static_cast<ReadState*>(png_get_io_ptr(png));
    if (length > s->size - s->position)
    {
        *s->error = "The picture file is truncated.";
        png_error(png, "truncated");
    }
    std::memcpy(out, s->data + s->position, length);
    s->position += length;
}

// libpng requires that an error handler does not return. This one jumps to the setjmp in DecodePng
// or EncodePng, which releases the libpng structures.
void OnError(png_structp png, png_const_charp message)
{
    auto* error = static_cast<std::string*>(png_get_error_ptr(png));
    if (error && error->empty())
        *error = std::string("The PNG picture is damaged (") + message + ").";
    png_longjmp(png, 1);
}

void OnWarning(png_structp, png_const_charp) {}

// Appends to the vector, so bytes already in it stay in front of the PNG data.
void WriteBytes(png_structp png, png_bytep data, png_size_t length)
{
    auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}

// Nothing is buffered here, but a function is still supplied, because libpng would otherwise fall
// back on flushing a stdio file.
void Flush(png_structp) {}

} // namespace

bool DecodePng(const uint8_t* data, size_t size, Picture& out, std::string& error)
{
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &error, OnError, OnWarning);
    if (!png)
        return false;
    png_infop info = png_create_info_struct(png);
    if (!info)
    {
        png_destroy_read_struct(&png, nullptr, nullptr);
        return false;
    }
    ReadState state{data, size, 0, &error};
    // Objects changed after setjmp live on the heap behind pointers fixed before it, so their
    // state is well defined after a longjmp.
    const auto rowsHolder = std::make_unique<std::vector<png_bytep>>();
    std::vector<png_bytep>& rows = *rowsHolder;
    // Errors in the libpng calls below return here. The structures are released and out is
    // emptied, so no partly read picture remains.
    if (setjmp(png_jmpbuf(png)))
    {
        png_destroy_read_struct(&png, &info, nullptr);
        out = Picture{};
        return false;
    }
    png_set_read_fn(png, &state, ReadBytes);
    // Limits each side to 16777216, so the product checked below is at most 2 to the power 48 and
    // fits in 64 bits.
    png_set_user_limits(png, 1u << 24, 1u << 24);
    png_read_info(png, info);
    png_uint_32 width = 0, height = 0;
    int depth = 0, colourType = 0, interlace = 0;
    png_get_IHDR(png, info, &width, &height, &depth, &colourType, &interlace, nullptr, nullptr);
    if (static_cast<int64_t>(width) * height > kMaxPicturePixels)
    {
        error = "The picture is too large.";
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    // Transparency stored in a tRNS chunk rules out both grey formats, which have no alpha, and
    // sends even a grey picture down the colour branch.
    const bool trns = png_get_valid(png, info, PNG_INFO_tRNS) != 0;
    PictureFormat format;
    if (colourType == PNG_COLOR_TYPE_GRAY && depth == 16 && !trns)
    {
        format = PictureFormat::Gray16;
        png_set_swap(png); // host (little-endian) order
    }
    else if (colourType == PNG_COLOR_TYPE_GRAY && !trns)
    {
        format = PictureFormat::Indexed8;
        // Small samples are stretched to the full range so that they match the grey ramp set as
        // palette later: a 4-bit 5 becomes 85, and a 1-bit 1 becomes 255.
        if (depth < 8)
            png_set_expand_gray_1_2_4_to_8(png);
    }
    else
    {
        if (depth == 16)
            png_set_scale_16(png);
        if (colourType == PNG_COLOR_TYPE_PALETTE)
            png_set_palette_to_rgb(png);
        // Grey reaches this branch only with alpha or a tRNS chunk, and is spread over three
        // channels to fit the BGRA layout.
        if (colourType == PNG_COLOR_TYPE_GRAY || colourType == PNG_COLOR_TYPE_GRAY_ALPHA)
        {
            if (depth < 8)
                png_set_expand_gray_1_2_4_to_8(png);
            png_set_gray_to_rgb(png);
        }
        if (trns)
            png_set_tRNS_to_alpha(png);
        png_set_bgr(png);
        const bool alpha = trns || (colourType & PNG_COLOR_MASK_ALPHA) != 0;
        format = alpha ? PictureFormat::Bgra32 : PictureFormat::Bgr24;
    }
    png_set_interlace_handling(png);
    // Applies the conversions requested above, so they must all come before it. From here on
    // png_get_rowbytes describes the converted row.
    png_read_update_info(png, info);
    if (!out.Allocate(static_cast<int>(width), static_cast<int>(height), format))
    {
        error = "The picture is too large.";
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    // libpng writes directly into out.pixels, so a converted row longer than the stride would run
    // into the next row or past the end.
    if (png_get_rowbytes(png, info) > static_cast<size_t>(out.stride))
    {
        error = "The PNG picture is damaged.";
        png_destroy_read_struct(&png, &info, nullptr);
        out = Picture{};
        return false;
    }
    if (format == PictureFormat::Indexed8)
        for (int i = 0; i < 256; ++i)
            out.palette.push_back(RGBQUAD{static_cast<BYTE>(i), static_cast<BYTE>(i), static_cast<BYTE>(i), 0});
    // The pointers lead into out.pixels, which must not be resized until the image is read. libpng
    // needs the whole set at once because interlaced pictures visit the rows several times.
    rows.resize(height);
    for (png_uint_32 y = 0; y < height; ++y)
        rows[y] = out.pixels.data() + static_cast<size_t>(y) * out.stride;
    png_read_image(png, rows.data());
    png_read_end(png, nullptr);
    png_uint_32 xRes = 0, yRes = 0;
    int unit = 0;
    // Only a density per metre can be turned into dots per inch: 11811 * 0.0254 is about 300. A
    // density without a unit gives just the pixel shape and is ignored.
    if (png_get_pHYs(png, info, &xRes, &yRes, &unit) && unit == PNG_RESOLUTION_METER)
    {
        out.dpiX = xRes * 0.0254;
        out.dpiY = yRes * 0.0254;
    }
    png_destroy_read_struct(&png, &info, nullptr);
    return true;
}

// Writes each picture format as its direct PNG counterpart, so samples are not reduced as they are
// for GIF and JPEG.
bool EncodePng(const Picture& picture, std::vector<uint8_t>& out, std::string& error)
{
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &error, OnError, OnWarning);
    if (!png)
        return false;
    png_infop info = png_create_info_struct(png);
    if (!info)
    {
        png_destroy_write_struct(&png, nullptr);
        return false;
    }
    // Filled after setjmp but created before it, so a longjmp neither skips its destructor nor
    // leaves its state undefined.
    const auto paletteHolder = std::make_unique<std::vector<png_color>>();
    std::vector<png_color>& palette = *paletteHolder;
    if (setjmp(png_jmpbuf(png)))
    {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_set_write_fn(png, &out, WriteBytes, Flush);
    png_set_user_limits(png, 0x7FFFFFFF, 0x7FFFFFFF); // any picture we hold fits in a PNG
    int colourType = PNG_COLOR_TYPE_RGB;
    int depth = 8;
    switch (picture.format)
    {
    case PictureFormat::Gray16:
        colourType = PNG_COLOR_TYPE_GRAY;
        depth = 16;
        break;
    case PictureFormat::Indexed8:
        colourType = PNG_COLOR_TYPE_PALETTE;
        break;
    case PictureFormat::Bgr24:
        colourType = PNG_COLOR_TYPE_RGB;
        break;
    case PictureFormat::Bgra32:
        colourType = PNG_COLOR_TYPE_RGB_ALPHA;
        break;
    }
    png_set_IHDR(png, info, static_cast<png_uint_32>(picture.width), static_cast<png_uint_32>(picture.height), depth,
                 colourType, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (picture.format == PictureFormat::Indexed8)
    {
        // Always writes 256 entries, so any pixel byte is a valid index. A palette of 16 colours
        // is followed by 240 black ones.
        for (size_t i = 0; i < 256; ++i)
        {
            const RGBQUAD q = i < picture.palette.size() ? picture.palette[i] : RGBQUAD{0, 0, 0, 0};
            palette.push_back(png_color{q.rgbRed, q.rgbGreen, q.rgbBlue});
        }
        png_set_PLTE(png, info, palette.data(), 256);
    }
    // Converts dots per inch to dots per metre with rounding: 300 / 0.0254 + 0.5 is cut to 11811,
    // which DecodePng reads back as about 300.
    if (picture.dpiX > 0 && picture.dpiY > 0)
        png_set_pHYs(png, info, static_cast<png_uint_32>(picture.dpiX / 0.0254 + 0.5),
                     static_cast<png_uint_32>(picture.dpiY / 0.0254 + 0.5), PNG_RESOLUTION_METER);
    png_write_info(png, info);
    // Set after png_write_info because png_set_swap takes effect only once libpng knows the depth
    // is 16. It turns the host's byte order into the big-endian order of PNG.
    if (picture.format == PictureFormat::Gray16)
        png_set_swap(png);
    if (picture.format == PictureFormat::Bgr24 || picture.format == PictureFormat::Bgra32)
        png_set_bgr(png);
    // libpng copies each row before converting it, so the const picture is not changed despite the
    // cast.
    for (int y = 0; y < picture.height; ++y)
        png_write_row(png, const_cast<png_bytep>(picture.pixels.data() + static_cast<size_t>(y) * picture.stride));
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

} // namespace quarnet::gdi::detail
