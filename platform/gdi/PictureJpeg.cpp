// JPEG through libjpeg-turbo, with the library's default decoding (so pixels are what libjpeg
// gives); CMYK pictures (as Adobe writes them, inverted) become BGR.
#include <cstdio>
#include <jerror.h>
#include <jpeglib.h>

#include "gdi/Picture.h"

#include <algorithm>
#include <csetjmp>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace quarnet::gdi::detail
{
namespace
{

// What libjpeg carries as its error manager, extended with the jump target and the text to fill.
// base must stay the first member, because OnError casts the library's pointer to it back to
// ErrorManager.
struct ErrorManager
{
    jpeg_error_mgr base;
    jmp_buf jump;
    std::string* error;
};

// Replaces libjpeg's default handler, which would end the process. libjpeg does not expect this
// call to return, so it jumps to the setjmp of the function that set up the manager. Text already
// present is kept, so a more specific or earlier message wins.
void OnError(j_common_ptr info)
{
    auto* e = reinterpret_cast<ErrorManager*>(info->err);
    char message[JMSG_LENGTH_MAX] = {0};
    (*info->err->format_message)(info, message);
    if (e->error && e->error->empty())
        *e->error = std::string("The JPEG picture is damaged (") + message + ").";
    longjmp(e->jump, 1);
}

// Swallows warnings and trace messages, so damage that libjpeg can decode past does not fail the
// picture.
void OnMessage(j_common_ptr, int) {}

// The coded bytes taken from a JpegByteSource a buffer at a time. The end of the data ends the
// picture as the library's memory source does: with an end marker and a warning.
struct StreamSource
{
    static constexpr size_t kBufferSize = 64 * 1024;
    // Must remain the first data member: the callbacks get only cinfo->src and cast it back to
    // StreamSource. It starts with no bytes in the buffer, which makes libjpeg call Fill for the
    // first byte.
    jpeg_source_mgr base{};
    JpegByteSource* source = nullptr;
    JOCTET buffer[kBufferSize];

    static void Init(j_decompress_ptr) {}
    static void Term(j_decompress_ptr) {}
    static boolean Fill(j_decompress_ptr cinfo)
    {
        auto* self = reinterpret_cast<StreamSource*>(cinfo->src);
        size_t got = self->source->Read(self->buffer, kBufferSize);
        // Tested before the end-of-data case, so a failed read becomes an error and is not
        // mistaken for the end of the picture. error_exit is OnError, which jumps away, so the
        // code below is not reached.
        if (got == JpegByteSource::kFailed)
        {
            cinfo->err->msg_code = JERR_FILE_READ;
            (*cinfo->err->error_exit)(reinterpret_cast<j_common_ptr>(cinfo));
        }
        if (got == 0 || got > kBufferSize)
        {
            cinfo->err->msg_code = JWRN_JPEG_EOF;
            (*cinfo->err->emit_message)(reinterpret_cast<j_common_ptr>(cinfo), -1);
            // The two bytes form an end-of-image marker, so a cut-off stream lets the decoder
            // finish instead of waiting for more data.
            self->buffer[0] = 0xFF;
            self->buffer[1] = JPEG_EOI;
            got = 2;
        }
        self->base.next_input_byte = self->buffer;
        self->base.bytes_in_buffer = got;
        return TRUE;
    }
    // Passes over data that may reach beyond the buffer. Skipping 100000 bytes with 30000 buffered
    // leaves 70000; a full refill of 65536 leaves 4464, and after one more refill the pointer
    // moves on by 4464. At the end of the data each Fill still supplies two bytes, so the loop
    // ends.
    static void Skip(j_decompress_ptr cinfo, long count)
    {
        auto* self = reinterpret_cast<StreamSource*>(cinfo->src);
        if (count <= 0)
            return;
        size_t left = static_cast<size_t>(count);
        while (left > self->base.bytes_in_buffer)
        {
            left -= self->base.bytes_in_buffer;
            Fill(cinfo);
        }
        self->base.next_input_byte += left;
        self->base.bytes_in_buffer -= left;
    }
};

// A row of inverted CMYK samples, as libjpeg gives Adobe's CMYK JPEGs, as blue, green, red.
void JpegCmykRowToBgr(const uint8_t* cmyk, uint8_t* row, JDIMENSION width)
{
    for (JDIMENSION x = 0; x < width; ++x)
    {
        const uint8_t* p = cmyk + x * 4;
        const unsigned k = p[3];
        // Inverted samples mean 255 is no ink, so each colour is simply scaled by the black
        // sample. A cyan sample of 200 with black 128 gives red 200 * 128 / 255 = 100.
        row[x * 3 + 0] = static_cast<uint8_t>(p[2] * k / 255);
        row[x * 3 + 1] = static_cast<uint8_t>(p[1] * k / 255);
        row[x * 3 + 2] = static_cast<uint8_t>(p[0] * k / 255);
    }
}

} // namespace

} // namespace quarnet::gdi::detail

namespace quarnet::gdi
{

// Decodes a colour JPEG from a stream straight into rows owned by the target, without an
// intermediate Picture. Grey pictures are turned down. A failure midway can leave some of the
// target's rows already written.
bool DecodeJpegBgr24(JpegByteSource& source, Bgr24RowTarget& target, std::string* error)
{
    // Errors collect in this local text, which starts empty so that OnError fills it. The caller's
    // string is touched only on failure, and is then replaced whatever it held.
    std::string message;
    // make_unique zeroes the structure, so jpeg_destroy_decompress finds no memory manager and
    // does nothing if creation itself fails.
    const auto holder = std::make_unique<jpeg_decompress_struct>();
    jpeg_decompress_struct& cinfo = *holder;
    detail::ErrorManager jerr{};
    cinfo.err = jpeg_std_error(&jerr.base);
    jerr.base.error_exit = detail::OnError;
    jerr.base.emit_message = detail::OnMessage;
    jerr.error = &message;
    const auto input = std::make_unique<detail::StreamSource>();
    input->source = &source;
    input->base.init_source = detail::StreamSource::Init;
    input->base.fill_input_buffer = detail::StreamSource::Fill;
    input->base.skip_input_data = detail::StreamSource::Skip;
    input->base.resync_to_restart = jpeg_resync_to_restart;
    input->base.term_source = detail::StreamSource::Term;
    // The row a CMYK picture is converted from; no object with a destructor is made after setjmp.
    const auto cmykHolder = std::make_unique<std::vector<uint8_t>>();
    bool ok = false;
    if (setjmp(jerr.jump))
        ok = false;
    else
    {
        jpeg_create_decompress(&cinfo);
        cinfo.src = &input->base;
        jpeg_read_header(&cinfo, TRUE);
        const bool grey = cinfo.jpeg_color_space == JCS_GRAYSCALE;
        const bool cmyk = cinfo.jpeg_color_space == JCS_CMYK || cinfo.jpeg_color_space == JCS_YCCK;
        std::ptrdiff_t step = 0;
        uint8_t* top = nullptr;
        // Grey and oversized pictures are refused on the header alone, before the target is asked
        // for rows or the decoder allocates its working memory.
        if (grey)
            message = "The JPEG picture is grey, not in colour.";
        else if (static_cast<int64_t>(cinfo.image_width) * cinfo.image_height > kMaxPicturePixels)
            message = "The picture is too large.";
        else
        {
            // libjpeg does not convert CMYK to RGB itself, so such pictures are read as CMYK, with
            // YCCK converted to it by the library, and finished by JpegCmykRowToBgr.
            cinfo.out_color_space = cmyk ? JCS_CMYK : JCS_EXT_BGR;
            jpeg_start_decompress(&cinfo);
            // Called after jpeg_start_decompress, which settles the output size. A null result
            // means the target declines that size.
            top = target.Rows(static_cast<int>(cinfo.output_width), static_cast<int>(cinfo.output_height), &step);
            if (!top)
                message = "The picture does not have the size expected of it.";
        }
        if (top)
        {
            std::vector<uint8_t>* cmykRow = cmykHolder.get();
            if (cmyk)
                cmykRow->resize(static_cast<size_t>(cinfo.output_width) * 4);
            while (cinfo.output_scanline < cinfo.output_height)
            {
                // Worked out before the read, because jpeg_read_scanlines advances
                // output_scanline. The step is signed, so the arithmetic also holds for rows laid
                // out from the bottom up.
                uint8_t* row = top + static_cast<std::ptrdiff_t>(cinfo.output_scanline) * step;
                JSAMPROW into = cmyk ? cmykRow->data() : row;
                jpeg_read_scanlines(&cinfo, &into, 1);
                if (cmyk)
                    detail::JpegCmykRowToBgr(cmykRow->data(), row, cinfo.output_width);
            }
            jpeg_finish_decompress(&cinfo);
            // Set only after finishing, so an error raised in jpeg_finish_decompress still counts
            // as a failure.
            ok = true;
        }
    }
    // Reached on success, refusal and longjmp alike, so the decoder is released in one place.
    jpeg_destroy_decompress(&cinfo);
    if (!ok && error)
        *error = message.empty() ? std::string("The JPEG picture is damaged.") : message;
    return ok;
}

} // namespace quarnet::gdi

namespace quarnet::gdi::detail
{

// Decodes from memory into a Picture. Unlike DecodeJpegBgr24 it accepts grey pictures and takes
// over the resolution. OnError writes to error only if it is empty, so the caller should pass it
// in that way.
bool DecodeJpeg(const uint8_t* data, size_t size, Picture& out, std::string& error)
{
    // Kept on the heap so its state is defined after a longjmp.
    const auto holder = std::make_unique<jpeg_decompress_struct>();
    jpeg_decompress_struct& cinfo = *holder;
    ErrorManager jerr{};
    cinfo.err = jpeg_std_error(&jerr.base);
    jerr.base.error_exit = OnError;
    jerr.base.emit_message = OnMessage;
    jerr.error = &error;
    // No object with a destructor may be made after setjmp: a longjmp would skip it.
    const auto cmykHolder = std::make_unique<std::vector<uint8_t>>();
    if (setjmp(jerr.jump))
    {
        jpeg_destroy_decompress(&cinfo);
        // Drops a partly decoded picture, so the caller does not get half-filled rows after an
        // error.
        out = Picture{};
        return false;
    }
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, data, static_cast<unsigned long>(size));
    jpeg_read_header(&cinfo, TRUE);
    if (static_cast<int64_t>(cinfo.image_width) * cinfo.image_height > kMaxPicturePixels)
    {
        error = "The picture is too large.";
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    const bool grey = cinfo.jpeg_color_space == JCS_GRAYSCALE;
    const bool cmyk = cinfo.jpeg_color_space == JCS_CMYK || cinfo.jpeg_color_space == JCS_YCCK;
    cinfo.out_color_space = grey ? JCS_GRAYSCALE : (cmyk ? JCS_CMYK : JCS_EXT_BGR);
    jpeg_start_decompress(&cinfo);
    if (!out.Allocate(static_cast<int>(cinfo.output_width), static_cast<int>(cinfo.output_height),
                      grey ? PictureFormat::Indexed8 : PictureFormat::Bgr24))
    {
        error = "The picture is too large.";
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    // Grey samples are stored as palette indexes, so the palette is a ramp in which entry i is the
    // grey level i.
    if (grey)
        for (int i = 0; i < 256; ++i)
            out.palette.push_back(RGBQUAD{static_cast<BYTE>(i), static_cast<BYTE>(i), static_cast<BYTE>(i), 0});
    std::vector<uint8_t>* cmykRow = cmykHolder.get();
    if (cmyk)
        cmykRow->resize(static_cast<size_t>(cinfo.output_width) * 4);
    while (cinfo.output_scanline < cinfo.output_height)
    {
        uint8_t* row = out.pixels.data() + static_cast<size_t>(cinfo.output_scanline) * out.stride;
        JSAMPROW target = cmyk ? cmykRow->data() : row;
        jpeg_read_scanlines(&cinfo, &target, 1);
        if (cmyk)
            JpegCmykRowToBgr(cmykRow->data(), row, cinfo.output_width);
    }
    if (cinfo.saw_JFIF_marker && cinfo.X_density > 0 && cinfo.Y_density > 0)
    {
        // Unit 1 is dots per inch and is taken as it is. Unit 2 is dots per centimetre: 118
        // becomes 118 * 2.54 = 299.72. Unit 0 gives only an aspect ratio, so the resolution is
        // left alone.
        if (cinfo.density_unit == 1)
        {
            out.dpiX = cinfo.X_density;
            out.dpiY = cinfo.Y_density;
        }
        else if (cinfo.density_unit == 2)
        {
            out.dpiX = cinfo.X_density * 2.54;
            out.dpiY = cinfo.Y_density * 2.54;
        }
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    return true;
}

// Compresses into a buffer that libjpeg allocates and copies it to out at the very end, so out is
// unchanged when an error occurs.
bool EncodeJpeg(const Picture& picture, int quality, std::vector<uint8_t>& out, std::string& error)
{
    const auto holder = std::make_unique<jpeg_compress_struct>();
    jpeg_compress_struct& cinfo = *holder;
    ErrorManager jerr{};
    cinfo.err = jpeg_std_error(&jerr.base);
    jerr.base.error_exit = OnError;
    jerr.base.emit_message = OnMessage;
    jerr.error = &error;
    // The library's output buffer, and the row converted for it, outlive a longjmp.
    struct Buffers
    {
        unsigned char* data = nullptr;
        unsigned long size = 0;
        std::vector<uint8_t> row;
        std::vector<uint8_t> bgra;
        // jpeg_mem_dest is given a null pointer and so allocates with malloc, which is why free
        // and not delete releases it.
        ~Buffers() { std::free(data); }
    };
    const auto buffers = std::make_unique<Buffers>();
    if (setjmp(jerr.jump))
    {
        jpeg_destroy_compress(&cinfo);
        return false;
    }
    jpeg_create_compress(&cinfo);
    jpeg_mem_dest(&cinfo, &buffers->data, &buffers->size);
    cinfo.image_width = static_cast<JDIMENSION>(picture.width);
    cinfo.image_height = static_cast<JDIMENSION>(picture.height);
    bool grey = picture.format == PictureFormat::Gray16;
    if (picture.format == PictureFormat::Indexed8)
    {
        // An indexed picture counts as grey only if entry i is exactly the grey i for all 256
        // entries, because its pixels can then be written as samples directly. A reversed or
        // shorter ramp is written as colour.
        grey = picture.palette.size() >= 256;
        for (size_t i = 0; grey && i < 256; ++i)
            grey =
                picture.palette[i].rgbRed == i && picture.palette[i].rgbGreen == i && picture.palette[i].rgbBlue == i;
    }
    cinfo.input_components = grey ? 1 : 3;
    cinfo.in_color_space = grey ? JCS_GRAYSCALE : JCS_EXT_BGR;
    // Chooses its settings from in_color_space, so that must be set first. The quality follows,
    // since the defaults would overwrite it.
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, std::clamp(quality, 0, 100), TRUE);
    if (picture.dpiX > 0 && picture.dpiY > 0)
    {
        cinfo.density_unit = 1;
        // Adding 0.5 before the cast rounds to the nearest whole number: 299.72 becomes 300. The
        // clamp keeps the value within the 16-bit field and above zero.
        cinfo.X_density = static_cast<UINT16>(std::clamp(picture.dpiX + 0.5, 1.0, 65535.0));
        cinfo.Y_density = static_cast<UINT16>(std::clamp(picture.dpiY + 0.5, 1.0, 65535.0));
    }
    jpeg_start_compress(&cinfo, TRUE);
    buffers->bgra.resize(static_cast<size_t>(picture.width) * 4);
    buffers->row.resize(static_cast<size_t>(picture.width) * 3);
    while (cinfo.next_scanline < cinfo.image_height)
    {
        const int y = static_cast<int>(cinfo.next_scanline);
        const uint8_t* source = picture.pixels.data() + static_cast<size_t>(y) * picture.stride;
        uint8_t* row = buffers->row.data();
        if (grey && picture.format == PictureFormat::Indexed8)
            std::memcpy(row, source, static_cast<size_t>(picture.width));
        else if (grey)
            for (int x = 0; x < picture.width; ++x)
            {
                uint16_t v;
                // Copied instead of read through a cast pointer, since pixels is a byte buffer.
                // The high byte is kept, so 0xABCD becomes 0xAB.
                std::memcpy(&v, source + x * 2, 2);
                row[x] = static_cast<uint8_t>(v >> 8);
            }
        else
        {
            PictureRowBgra(picture, y, buffers->bgra.data());
            // Takes blue, green and red from each four-byte pixel and leaves the alpha out, as
            // JPEG has none.
            for (int x = 0; x < picture.width; ++x)
                std::memcpy(row + x * 3, buffers->bgra.data() + x * 4, 3);
        }
        JSAMPROW rows[1] = {row};
        jpeg_write_scanlines(&cinfo, rows, 1);
    }
    // Flushes the last data and stores the final pointer and size in buffers, so the copy to out
    // must come after it.
    jpeg_finish_compress(&cinfo);
    out.assign(buffers->data, buffers->data + buffers->size);
    jpeg_destroy_compress(&cinfo);
    return true;
}

} // namespace quarnet::gdi::detail
