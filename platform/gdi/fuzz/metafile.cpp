// Fuzz target of the metafile reader. Besides the sanitizers' checks: a refused block comes with
// a reason; an accepted one reports a header that agrees with it, plays into a small bitmap
// (scaled and at its size) and gives back the same bytes.
#include "gdi/Metafile.h"
#include "testsupport/FuzzRuntimeFolder.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace
{
void Check(bool condition)
{
    if (!condition)
        __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    quarnet::test::EnsureFuzzRuntimeFolder("metafile-fuzz");
    HENHMETAFILE mf = SetEnhMetaFileBits(static_cast<UINT>(size), data);
    if (!mf)
    {
        Check(quarnet::gdi::GetMetafileError()[0] != 0);
        return 0;
    }
    ENHMETAHEADER header{};
    Check(GetEnhMetaFileHeader(mf, sizeof(header), &header) == sizeof(header));
    Check(header.nBytes == size);
    std::vector<uint8_t> back(size);
    Check(GetEnhMetaFileBits(mf, static_cast<UINT>(size), back.data()) == size);
    Check(std::memcmp(back.data(), data, size) == 0);

    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = 32;
    info.bmiHeader.biHeight = 32;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    HBITMAP target = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, target);
    const RECT small{0, 0, 32, 32};
    PlayEnhMetaFile(dc, mf, &small);
    const RECT own{0, 0, header.rclBounds.right - header.rclBounds.left,
                   header.rclBounds.bottom - header.rclBounds.top};
    PlayEnhMetaFile(dc, mf, &own);
    SelectObject(dc, old);
    DeleteDC(dc);
    DeleteObject(target);
    DeleteEnhMetaFile(mf);
    return 0;
}
