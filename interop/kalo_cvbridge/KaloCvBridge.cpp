#include "kalo_cvbridge/KaloCvBridge.h"

#include "gdi/GdiPlus.h"
#include "kalo/core/Thermo.h"

#include <opencv2/core.hpp>

#include <cstring>
#include <vector>

namespace quarnet
{

namespace
{
// Row steps of the raw buffer in bytes: the width, padded to a multiple of 4 bytes with the
// packed layout.
size_t RawRowBytes(const CThermo& thermo)
{
    return size_t(thermo.RawDataWidth()) * sizeof(WORD);
}
} // namespace

int GetMat(const CThermo& thermo, cv::Mat& mat)
{
    if (thermo.m_typeId == 0 || thermo.m_width <= 0 || thermo.m_height <= 0 || !thermo.m_raw)
        return 0;
    const cv::Mat view(thermo.m_height, thermo.m_width, CV_16UC1, thermo.m_raw, RawRowBytes(thermo));
    view.copyTo(mat);
    return mat.empty() ? 0 : 1;
}

int UpdateThermo(const cv::Mat& mat, CThermo& thermo)
{
    if (mat.empty() || mat.dims != 2 || mat.type() != CV_16UC1)
        return 0;
    IKaloAllocator& allocator = thermo.m_allocator ? *thermo.m_allocator : CThermo::DefaultAllocator();
    const bool resize = !thermo.m_raw || thermo.m_width != mat.cols || thermo.m_height != mat.rows;
    if (resize)
    {
        // The stride of the new size, and the new buffer before anything is released: when it
        // cannot be had, the thermogram stays as it was.
        const int32_t oldWidth = thermo.m_width;
        thermo.m_width = mat.cols;
        const size_t newStride = size_t(thermo.RawDataWidth());
        thermo.m_width = oldWidth;
        WORD* raw = allocator.AllocWords(newStride * size_t(mat.rows));
        if (!raw)
            return 0;
        allocator.Free(thermo.m_raw);
        thermo.m_raw = raw;
        thermo.m_width = mat.cols;
        thermo.m_height = mat.rows;
    }
    // The temperatures and histograms of the old values no longer match, whatever the size; they
    // are released, not recomputed.
    allocator.Free(thermo.m_temperatures);
    thermo.m_temperatures = nullptr;
    thermo.ResetHistograms();
    const size_t stride = size_t(thermo.RawDataWidth());
    const size_t rowBytes = stride * sizeof(WORD);
    if (rowBytes == mat.step[0])
        std::memcpy(thermo.m_raw, mat.data, rowBytes * size_t(mat.rows));
    else
        for (int y = 0; y < mat.rows; ++y)
            std::memcpy(thermo.m_raw + size_t(y) * stride, mat.ptr(y), size_t(mat.cols) * sizeof(WORD));
    return 1;
}

int GetMat(Gdiplus::Image& image, cv::Mat& mat)
{
    using namespace Gdiplus;
    cv::Mat result;
    const PixelFormat format = image.GetPixelFormat();
    const int width = int(image.GetWidth());
    const int height = int(image.GetHeight());
    int type = -1;
    switch (format)
    {
    case PixelFormat24bppRGB:
        type = CV_8UC3;
        break;
    case PixelFormat32bppRGB:
    case PixelFormat32bppARGB:
        type = CV_8UC4;
        break;
    case PixelFormat1bppIndexed:
    case PixelFormat8bppIndexed:
        type = CV_8UC1;
        break;
    default:
        break;
    }
    // Every picture here is a bitmap, read in its own format: the pixels as they are (the bits
    // and palette indices of indexed pictures), as a copy drawn at its own size would hold them.
    if (type >= 0 && width > 0 && height > 0 && image.nativeImage)
    {
        auto* bitmap = static_cast<GpBitmap*>(image.nativeImage);
        BitmapData data{};
        const Rect all(0, 0, width, height);
        if (GdipBitmapLockBits(bitmap, &all, ImageLockModeRead, format, &data) == Ok)
        {
            result.create(height, width, type);
            for (int y = 0; y < height; ++y)
            {
                const BYTE* row = static_cast<const BYTE*>(data.Scan0) + ptrdiff_t(y) * data.Stride;
                uchar* out = result.ptr(y);
                if (format == PixelFormat1bppIndexed)
                    for (int x = 0; x < width; ++x)
                        out[x] = (row[x >> 3] & (0x80 >> (x & 7))) ? 255 : 0;
                else
                    std::memcpy(out, row, size_t(width) * result.elemSize());
            }
            GdipBitmapUnlockBits(bitmap, &data);
        }
    }
    mat = result;
    return mat.empty() ? 0 : 1;
}

Gdiplus::Bitmap* CreateGdiplusImage(const cv::Mat& mat)
{
    using namespace Gdiplus;
    const int channels = mat.channels();
    PixelFormat format;
    switch (channels)
    {
    case 1:
        format = PixelFormat8bppIndexed;
        break;
    case 3:
        format = PixelFormat24bppRGB;
        break;
    case 4:
        format = PixelFormat32bppARGB;
        break;
    default:
        return nullptr;
    }
    if (mat.dims != 2 || mat.empty())
        return nullptr;
    auto* bitmap = new Bitmap(mat.cols, mat.rows, format);
    BitmapData data{};
    const Rect all(0, 0, mat.cols, mat.rows);
    if (bitmap->GetLastStatus() != Ok || bitmap->LockBits(&all, ImageLockModeWrite, format, &data) != Ok)
    {
        delete bitmap;
        return nullptr;
    }
    const int depth = mat.depth();
    if (depth == CV_8U || depth == CV_8S)
    {
        for (int y = 0; y < mat.rows; ++y)
            std::memcpy(static_cast<BYTE*>(data.Scan0) + ptrdiff_t(y) * data.Stride, mat.ptr(y),
                        size_t(channels) * size_t(mat.cols));
    }
    else if (channels == 4)
    {
        bitmap->UnlockBits(&data);
        delete bitmap;
        return nullptr;
    }
    else
    {
        // Straight into the bitmap's memory, saturated to 0..255.
        cv::Mat target(mat.rows, mat.cols, channels == 1 ? CV_8UC1 : CV_8UC3, data.Scan0, size_t(data.Stride));
        mat.convertTo(target, target.type(), 1.0, 0.0);
    }
    bitmap->UnlockBits(&data);
    if (format == PixelFormat8bppIndexed)
    {
        std::vector<BYTE> block(sizeof(ColorPalette) + 255 * sizeof(ARGB));
        auto* palette = reinterpret_cast<ColorPalette*>(block.data());
        palette->Flags = PaletteFlagsGrayScale;
        palette->Count = 256;
        for (UINT i = 0; i < 256; ++i)
            palette->Entries[i] = 0xFF000000u | (i << 16) | (i << 8) | i;
        if (bitmap->SetPalette(palette) != Ok)
        {
            delete bitmap;
            return nullptr;
        }
    }
    return bitmap;
}

} // namespace quarnet
