#pragma once
// Picture files: the decoders and encoders that stand in for the system's picture codecs (BMP,
// PNG through libpng, JPEG through libjpeg-turbo, TIFF through libtiff, GIF through giflib),
// with the list of codecs (names, MIME types, file extensions) that GDI+ reports.
//
// Every decoder distrusts its input: sizes are checked against the bytes present, pixel counts
// are capped before anything is allocated, and a damaged file gives an error text, never a
// partial picture.

#include "com/Unknown.h"
#include "gdi/Backend.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace quarnet::gdi
{

enum class PictureFormat
{
    Indexed8, // one byte per pixel into the palette (grey pictures get a grey palette)
    Gray16,   // 16-bit samples in host order, exactly as the file holds them
    Bgr24,
    Bgra32 // straight alpha
};

struct Picture
{
    int width = 0;
    int height = 0;
    PictureFormat format = PictureFormat::Bgr24;
    int stride = 0; // bytes per row, rows top-down
    std::vector<uint8_t> pixels;
    std::vector<RGBQUAD> palette; // Indexed8
    double dpiX = 0;              // 0 when the file does not say
    double dpiY = 0;

    // Allocates zeroed pixels; false when the size is refused.
    bool Allocate(int width, int height, PictureFormat format);
    // A view for drawing (the picture must outlive it).
    PixelBuffer Buffer() const;
};

enum class PictureType
{
    Unknown,
    Bmp,
    Jpeg,
    Gif,
    Tiff,
    Png
};

// Largest picture decoded or made, in pixels.
constexpr int64_t kMaxPicturePixels = int64_t{1} << 26; // 64 megapixels

struct CodecInfo
{
    PictureType type;
    GUID clsid;
    GUID formatId;
    const char* codecName;
    const char* formatDescription;
    const char* filenameExtension; // "*.JPG;*.JPEG;*.JPE;*.JFIF"
    const char* mimeType;
    bool decoder;
    bool encoder;
};

// The codecs in the order GDI+ lists them.
const std::vector<CodecInfo>& PictureCodecs();

PictureType DetectPicture(const uint8_t* data, size_t size);

// Decodes the first picture of a file. On failure out is left empty and error says why.
bool DecodePicture(const uint8_t* data, size_t size, Picture& out, std::string* error = nullptr);

// A JPEG decoded straight into memory the caller provides, its bytes taken piece by piece: no
// copy of the coded data and no picture of its own is made.
class JpegByteSource
{
public:
    virtual ~JpegByteSource() = default;
    // Up to size bytes into buffer; how many, 0 at the end of the data. A failed read answers
    // kFailed and ends the decoding with an error. Throws nothing.
    virtual size_t Read(uint8_t* buffer, size_t size) = 0;
    static constexpr size_t kFailed = ~size_t{0};
};

class Bgr24RowTarget
{
public:
    virtual ~Bgr24RowTarget() = default;
    // Asked once the picture's size is known: the memory of its top row and the distance from one
    // row to the next (negative for a bottom-up bitmap), each row at least 3 x width bytes; null
    // refuses the picture. Throws nothing.
    virtual uint8_t* Rows(int width, int height, std::ptrdiff_t* rowStep) = 0;
};

// Decodes a colour JPEG as 8-bit BGR rows into the target; false with the reason in error for a
// damaged or grey picture, a refused size or a failed read. Rows the data does not reach (the
// data ends early) are left as the decoder fills them, as DecodePicture does.
bool DecodeJpegBgr24(JpegByteSource& source, Bgr24RowTarget& target, std::string* error = nullptr);

// Encodes a picture; quality (0..100) is used by JPEG.
bool EncodePicture(const Picture& picture, PictureType type, std::vector<uint8_t>& out, int quality = 90,
                   std::string* error = nullptr);

// An icon from a picture (its alpha, or opaque).
HICON CreateIconFromPicture(const Picture& picture);

namespace detail
{
bool DecodeBmp(const uint8_t* data, size_t size, Picture& out, std::string& error);
bool DecodePng(const uint8_t* data, size_t size, Picture& out, std::string& error);
bool DecodeJpeg(const uint8_t* data, size_t size, Picture& out, std::string& error);
bool DecodeTiff(const uint8_t* data, size_t size, Picture& out, std::string& error);
bool DecodeGif(const uint8_t* data, size_t size, Picture& out, std::string& error);
bool EncodeBmp(const Picture& picture, std::vector<uint8_t>& out, std::string& error);
bool EncodePng(const Picture& picture, std::vector<uint8_t>& out, std::string& error);
bool EncodeJpeg(const Picture& picture, int quality, std::vector<uint8_t>& out, std::string& error);
bool EncodeTiff(const Picture& picture, std::vector<uint8_t>& out, std::string& error);
bool EncodeGif(const Picture& picture, std::vector<uint8_t>& out, std::string& error);
// Rows of any picture as 8-bit BGR or BGRA.
void PictureRowBgra(const Picture& picture, int y, uint8_t* bgra);
} // namespace detail

} // namespace quarnet::gdi
