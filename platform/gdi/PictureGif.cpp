// GIF through giflib: the first frame, placed on the logical screen, with its transparency.
// Pictures with more colours than a GIF holds are quantised when saved.
#include <gif_lib.h>

#include "gdi/Picture.h"

#include <algorithm>
#include <cstring>
#include <map>

namespace quarnet::gdi::detail
{
namespace
{

// The read position over the caller's bytes that giflib hands back to ReadGif through UserData.
// The bytes are not copied, so they must outlive the decoding; position stays between 0 and size.
struct Input
{
    const uint8_t* data;
    size_t size;
    size_t position;
};

// Gives giflib the lesser of what it asks for and what is left. With 10 bytes left and a request
// for 16 it copies 10 and returns 10, and giflib takes the short count as a read error. Because
// count is capped, size minus position cannot wrap below zero.
int ReadGif(GifFileType* gif, GifByteType* buffer, int length)
{
    auto* in = static_cast<Input*>(gif->UserData);
    if (length < 0)
        return 0;
    const size_t count = std::min(static_cast<size_t>(length), in->size - in->position);
    std::memcpy(buffer, in->data + in->position, count);
    in->position += count;
    return static_cast<int>(count);
}

int WriteGif(GifFileType* gif, const GifByteType* buffer, int length)
{
    auto* out = static_cast<std::vector<uint8_t>*>(gif->UserData);
    out->insert(out->end(), buffer, buffer + length);
    return length;
}

// Closes the giflib handle on every way out of DecodeGif and EncodeGif. The write flag picks the
// matching close call, and a null handle is skipped, which covers a failed open and a handle
// already closed by hand. The error code is dropped here because a destructor has nowhere to
// report it.
struct Closer
{
    GifFileType* gif;
    bool write;
    ~Closer()
    {
        int error = 0;
        if (gif)
        {
            if (write)
                EGifCloseFile(gif, &error);
            else
                DGifCloseFile(gif, &error);
        }
    }
};

} // namespace

bool DecodeGif(const uint8_t* data, size_t size, Picture& out, std::string& error)
{
    Input input{data, size, 0};
    int status = 0;
    // Declared after input, so it is destroyed first and giflib never holds a pointer to a dead
    // Input.
    Closer closer{DGifOpen(&input, ReadGif, &status), false};
    GifFileType* gif = closer.gif;
    if (!gif)
    {
        error = "The GIF picture is damaged.";
        return false;
    }
    int transparent = -1;
    // Walks the records until the first image, which ends the function. Extensions before it are
    // read only for the transparent index, so the graphics control block has to be met before the
    // image it applies to.
    for (;;)
    {
        GifRecordType record;
        if (DGifGetRecordType(gif, &record) == GIF_ERROR)
        {
            error = "The GIF picture is truncated.";
            return false;
        }
        if (record == TERMINATE_RECORD_TYPE)
        {
            error = "The GIF file holds no picture.";
            return false;
        }
        if (record == EXTENSION_RECORD_TYPE)
        {
            int code = 0;
            GifByteType* block = nullptr;
            if (DGifGetExtension(gif, &code, &block) == GIF_ERROR)
            {
                error = "The GIF picture is truncated.";
                return false;
            }
            while (block)
            {
                // The block starts with its length, then the flags, two bytes of delay and the
                // transparent index. The bytes 4, 1, 0, 0, 7 make index 7 transparent; with the
                // lowest flag bit clear, the index byte means nothing and is ignored.
                if (code == GRAPHICS_EXT_FUNC_CODE && block[0] >= 4 && (block[1] & 1))
                    transparent = block[4];
                if (DGifGetExtensionNext(gif, &block) == GIF_ERROR)
                {
                    error = "The GIF picture is truncated.";
                    return false;
                }
            }
            continue;
        }
        if (record != IMAGE_DESC_RECORD_TYPE)
            continue;
        if (DGifGetImageDesc(gif) == GIF_ERROR)
        {
            error = "The GIF picture is damaged.";
            return false;
        }
        const GifImageDesc& d = gif->Image;
        // A frame's own colour table takes precedence over the global one. With neither there is
        // nothing to look the indexes up in, so the picture is refused below.
        const ColorMapObject* map = d.ColorMap ? d.ColorMap : gif->SColorMap;
        if (d.Width <= 0 || d.Height <= 0 || !map || static_cast<int64_t>(d.Width) * d.Height > kMaxPicturePixels)
        {
            error = "The GIF picture is damaged.";
            return false;
        }
        // The picture is the logical screen; the frame sits at its place on it.
        int screenW = gif->SWidth >= d.Left + d.Width ? gif->SWidth : d.Left + d.Width;
        // The screen grows when the frame reaches past it: a screen 100 high with a frame of
        // height 50 at top 80 becomes 130 high.
        int screenH = gif->SHeight >= d.Top + d.Height ? gif->SHeight : d.Top + d.Height;
        // An oversized screen need not lose a frame that is itself within the limit: the picture
        // shrinks to the frame alone, and left and top then come out as 0.
        if (static_cast<int64_t>(screenW) * screenH > kMaxPicturePixels)
        {
            screenW = d.Width;
            screenH = d.Height;
        }
        const int left = screenW == d.Width ? 0 : d.Left;
        const int top = screenH == d.Height ? 0 : d.Top;
        std::vector<GifPixelType> line(static_cast<size_t>(d.Width));
        std::vector<GifPixelType> frame(static_cast<size_t>(d.Width) * d.Height);
        const auto readRow = [&](int row)
        {
            if (DGifGetLine(gif, line.data(), d.Width) == GIF_ERROR)
                return false;
            std::memcpy(frame.data() + static_cast<size_t>(row) * d.Width, line.data(), line.size());
            return true;
        };
        bool ok = true;
        if (d.Interlace)
        {
            // Interlaced rows arrive in four passes. For a height of 10 the order is 0, 8, then 4,
            // then 2, 6, then 1, 3, 5, 7, 9, so each row is stored at its real place in frame.
            static const int starts[] = {0, 4, 2, 1};
            static const int steps[] = {8, 8, 4, 2};
            for (int pass = 0; pass < 4 && ok; ++pass)
                for (int row = starts[pass]; row < d.Height && ok; row += steps[pass])
                    ok = readRow(row);
        }
        else
            for (int row = 0; row < d.Height && ok; ++row)
                ok = readRow(row);
        if (!ok)
        {
            error = "The GIF picture is truncated.";
            return false;
        }
        if (!out.Allocate(screenW, screenH, PictureFormat::Bgra32))
        {
            error = "The picture is too large.";
            return false;
        }
        for (int y = 0; y < d.Height; ++y)
        {
            uint8_t* row = out.pixels.data() + static_cast<size_t>(y + top) * out.stride;
            for (int x = 0; x < d.Width; ++x)
            {
                const int index = frame[static_cast<size_t>(y) * d.Width + x];
                uint8_t* p = row + static_cast<size_t>(x + left) * 4;
                // Transparent pixels, and indexes beyond the colour table, are left as Allocate
                // made them. The test must come before the lookup, which would otherwise read past
                // the table.
                if (index == transparent || index >= map->ColorCount)
                    continue;
                p[0] = map->Colors[index].Blue;
                p[1] = map->Colors[index].Green;
                p[2] = map->Colors[index].Red;
                p[3] = 255;
            }
        }
        return true;
    }
}

// Brings any picture to one byte per pixel plus a table of 256 colours, then writes a single frame
// that fills the screen. Alpha is not carried over.
bool EncodeGif(const Picture& picture, std::vector<uint8_t>& out, std::string& error)
{
    const int w = picture.width;
    const int h = picture.height;
    std::vector<GifByteType> indexes(static_cast<size_t>(w) * h);
    GifColorType colours[256] = {};
    // Passed to GifQuantizeBuffer as the largest number of colours allowed, and overwritten by it.
    // The colour map below is still made with 256 entries.
    int colourCount = 256;
    if (picture.format == PictureFormat::Indexed8)
    {
        for (int i = 0; i < 256; ++i)
        {
            // Entries the palette lacks become black, so any byte value in the pixels has a
            // colour.
            const RGBQUAD q =
                static_cast<size_t>(i) < picture.palette.size() ? picture.palette[i] : RGBQUAD{0, 0, 0, 0};
            colours[i] = GifColorType{q.rgbRed, q.rgbGreen, q.rgbBlue};
        }
        // Copied row by row because stride can be larger than the width, while indexes has no
        // padding.
        for (int y = 0; y < h; ++y)
            std::memcpy(indexes.data() + static_cast<size_t>(y) * w,
                        picture.pixels.data() + static_cast<size_t>(y) * picture.stride, static_cast<size_t>(w));
    }
    else
    {
        std::vector<GifByteType> r(indexes.size()), g(indexes.size()), b(indexes.size());
        std::vector<uint8_t> bgra(static_cast<size_t>(w) * 4);
        for (int y = 0; y < h; ++y)
        {
            PictureRowBgra(picture, y, bgra.data());
            for (int x = 0; x < w; ++x)
            {
                const size_t i = static_cast<size_t>(y) * w + x;
                b[i] = bgra[x * 4];
                g[i] = bgra[x * 4 + 1];
                r[i] = bgra[x * 4 + 2];
            }
        }
        // A picture of at most 256 colours keeps them exactly; others are quantised.
        std::map<uint32_t, int> exact;
        // Stops as soon as a 257th colour turns up, since by then the exact table is ruled out.
        for (size_t i = 0; i < indexes.size() && exact.size() <= 256; ++i)
            exact.emplace((static_cast<uint32_t>(r[i]) << 16) | (g[i] << 8) | b[i], 0);
        if (exact.size() <= 256)
        {
            int next = 0;
            // The map is sorted, so indexes follow ascending RGB values. A key of 0x123456 is
            // split into red 0x12, green 0x34 and blue 0x56.
            for (auto& [rgb, index] : exact)
            {
                index = next;
                colours[next++] = GifColorType{static_cast<GifByteType>(rgb >> 16), static_cast<GifByteType>(rgb >> 8),
                                               static_cast<GifByteType>(rgb)};
            }
            // Each key was entered by the scan above, which ran to the end in this case, so the
            // lookup cannot add a new entry.
            for (size_t i = 0; i < indexes.size(); ++i)
                indexes[i] = static_cast<GifByteType>(exact[(static_cast<uint32_t>(r[i]) << 16) | (g[i] << 8) | b[i]]);
        }
        else if (GifQuantizeBuffer(static_cast<unsigned>(w), static_cast<unsigned>(h), &colourCount, r.data(), g.data(),
                                   b.data(), indexes.data(), colours) == GIF_ERROR)
        {
            error = "The picture could not be reduced to the colours of a GIF file.";
            return false;
        }
    }
    int status = 0;
    Closer closer{EGifOpen(&out, WriteGif, &status), true};
    GifFileType* gif = closer.gif;
    if (!gif)
        return false;
    // Has to precede EGifPutScreenDesc, which writes the version as part of the header.
    EGifSetGifVersion(gif, true);
    // giflib accepts only a power of two as the size of a map, which 256 satisfies.
    ColorMapObject* map = GifMakeMapObject(256, colours);
    if (!map)
        return false;
    const bool ok = EGifPutScreenDesc(gif, w, h, 8, 0, map) != GIF_ERROR &&
                    EGifPutImageDesc(gif, 0, 0, w, h, false, nullptr) != GIF_ERROR;
    // giflib keeps its own copy of the map, so this one is released before the result is looked
    // at, on success and failure alike.
    GifFreeMapObject(map);
    if (!ok)
        return false;
    for (int y = 0; y < h; ++y)
        if (EGifPutLine(gif, indexes.data() + static_cast<size_t>(y) * w, w) == GIF_ERROR)
            return false;
    int closeError = 0;
    // Closed by hand because closing writes the end of the file and can fail, which Closer would
    // not report. Clearing closer.gif afterwards prevents a second close.
    const bool closed = EGifCloseFile(gif, &closeError) != GIF_ERROR;
    closer.gif = nullptr;
    return closed;
}

} // namespace quarnet::gdi::detail
