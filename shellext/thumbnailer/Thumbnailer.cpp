// olvex-thumbnailer -s SIZE INPUT OUTPUT.png
//
// The desktop's thumbnailer command for thermograms and sequences. It drives the thumbnail
// extension module the way the desktop shell drives it: the module's class object makes the
// extractor, which is given the file (IPersistFile::Load), the requested size (GetLocation) and
// then asked for the bitmap (Extract). The bitmap keeps the image's aspect ratio, so its larger
// side is SIZE; it is written as an 8-bit RGB PNG.
#include "shell/ExtractImage.h"

#include "com/Activation.h"
#include "com/ClassFactory.h"
#include "com/ComPtr.h"
#include "com/ErrorInfo.h"
#include "com/Persist.h"
#include "gdi/Gdi.h"
#include "win/CodePage.h"
#include "win/Module.h"

#include <png.h>

#include <charconv>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace
{
// {06D94B45-C4A5-46E2-AFFC-10F9279B5F84}
const CLSID kExtractImageClass = {0x06D94B45, 0xC4A5, 0x46E2, {0xAF, 0xFC, 0x10, 0xF9, 0x27, 0x9B, 0x5F, 0x84}};

constexpr int kMaxSize = 4096;

// Status 2 stands for a bad command line; failures after the arguments are accepted end with 1.
int Usage()
{
    std::fprintf(stderr, "usage: olvex-thumbnailer -s SIZE INPUT OUTPUT.png\n");
    return 2;
}

// The folder this program lives in (the module is installed beside it).
std::string ProgramFolder()
{
    char path[4096] = {};
    // A null module handle asks for the running program itself. If the call returns 0, the string
    // stays empty, no slash is found and the folder falls back to ".".
    const DWORD n = GetModuleFileName(nullptr, path, sizeof path);
    std::string folder(path, n);
    const size_t slash = folder.find_last_of('/');
    return slash == std::string::npos ? std::string(".") : folder.substr(0, slash);
}

// The description of the error object the last failed call left, taken out; empty without one.
std::string TakeErrorDescription()
{
    IErrorInfo* info = nullptr;
    // GetErrorInfo hands over the thread's error object and clears it, so a second call finds
    // nothing. The reference belongs to this function from here on and must be released below, as
    // must the description string.
    if (GetErrorInfo(0, &info) != S_OK || info == nullptr)
        return {};
    std::string text;
    BSTR description = nullptr;
    if (SUCCEEDED(info->GetDescription(&description)) && description != nullptr)
        text = quarnet::com::Utf16ToUtf8(std::u16string_view(description, SysStringLen(description)));
    SysFreeString(description);
    info->Release();
    return text;
}

// Converts UTF-8 to UTF-16 in two passes, the first only measuring. With a length of -1 the count
// includes the terminator: "a.png" gives 6, and the resize cuts the string back to 5. Empty text
// or a failed conversion gives an empty string, which main refuses before Load.
std::u16string Widen(const char* text)
{
    const int n = MultiByteToWideChar(CP_UTF8, 0, text, -1, nullptr, 0);
    if (n <= 0)
        return {};
    std::u16string wide(size_t(n), u'\0');
    MultiByteToWideChar(CP_UTF8, 0, text, -1, wide.data(), n);
    wide.resize(size_t(n - 1));
    return wide;
}

// Expects packed top-down rows of width * 4 bytes, as ReadBitmap delivers them. True only if the
// whole image was encoded and the file closed without an error.
bool WritePng(const char* path, int width, int height, const std::vector<uint8_t>& bgra)
{
    FILE* file = std::fopen(path, "wb");
    if (file == nullptr)
        return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    bool ok = false;
    // libpng reports an error by jumping back to this setjmp, which then yields nonzero, so the
    // block is skipped and ok is still false.
    if (png && info && setjmp(png_jmpbuf(png)) == 0)
    {
        png_init_io(png, file);
        png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                     PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        png_write_info(png, info);
        std::vector<uint8_t> row(size_t(width) * 3);
        for (int y = 0; y < height; ++y)
        {
            const uint8_t* source = bgra.data() + size_t(y) * size_t(width) * 4;
            for (int x = 0; x < width; ++x)
            {
                // Reverses the colour order and drops alpha: source bytes 10, 20, 30, 255 become
                // 30, 20, 10.
                row[size_t(x) * 3] = source[x * 4 + 2];
                row[size_t(x) * 3 + 1] = source[x * 4 + 1];
                row[size_t(x) * 3 + 2] = source[x * 4];
            }
            png_write_row(png, row.data());
        }
        png_write_end(png, nullptr);
        ok = true;
    }
    png_destroy_write_struct(png ? &png : nullptr, info ? &info : nullptr);
    // fclose stands first so that the file is closed even when encoding failed. It also flushes,
    // so a full disk may show up only here.
    return std::fclose(file) == 0 && ok;
}

// The bitmap's pixels top-down as 32-bit BGRA.
bool ReadBitmap(HBITMAP bitmap, int& width, int& height, std::vector<uint8_t>& bgra)
{
    BITMAP description{};
    if (GetObject(bitmap, sizeof description, &description) == 0)
        return false;
    width = description.bmWidth;
    height = description.bmHeight;
    if (width <= 0 || height <= 0)
        return false;
    BITMAPINFO info{};
    // The negative height asks GetDIBits for top-down rows; a positive one would deliver the
    // picture upside down. At 32 bits a row needs no padding, so width * 4 is the exact stride:
    // 256 by 192 takes 196608 bytes.
    info.bmiHeader = {sizeof(BITMAPINFOHEADER), width, -height, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    bgra.assign(size_t(width) * size_t(height) * 4, 0);
    HDC dc = CreateCompatibleDC(nullptr);
    const int lines = GetDIBits(dc, bitmap, 0, UINT(height), bgra.data(), &info, DIB_RGB_COLORS);
    DeleteDC(dc);
    return lines == height;
}
} // namespace

int main(int argc, char** argv)
{
    int size = 0;
    const char* input = nullptr;
    const char* output = nullptr;
    for (int i = 1; i < argc; ++i)
    {
        if (std::strcmp(argv[i], "-s") == 0 && i + 1 < argc)
        {
            const char* text = argv[++i];
            // from_chars stops at the first character that is not part of the number, so "256px"
            // parses as 256 and is refused because end does not reach the terminator. A number too
            // large for int gives an error instead of wrapping.
            const auto [end, error] = std::from_chars(text, text + std::strlen(text), size);
            if (error != std::errc() || *end != 0 || size <= 0 || size > kMaxSize)
            {
                std::fprintf(stderr, "olvex-thumbnailer: the size must be a number from 1 to %d\n", kMaxSize);
                return 2;
            }
        }
        else if (input == nullptr)
            input = argv[i];
        else if (output == nullptr)
            output = argv[i];
        else
            return Usage();
    }
    // The parser refuses 0, so a size of 0 here means that -s was not given.
    if (size == 0 || input == nullptr || output == nullptr)
        return Usage();

    const std::string modulePath = ProgramFolder() + "/OlvexShellExt.so";
    HMODULE module = LoadLibrary(modulePath.c_str());
    if (module == nullptr)
    {
        std::fprintf(stderr, "olvex-thumbnailer: cannot load the thumbnail module %s\n", modulePath.c_str());
        return 1;
    }
    typedef HRESULT (*GetClassObjectEntry)(REFCLSID, REFIID, void**);
    auto getClassObject = reinterpret_cast<GetClassObjectEntry>(GetProcAddress(module, "DllGetClassObject"));
    // Starts as failure and becomes 0 only once the PNG is written, so the error branches need
    // only print their message.
    int result = 1;
    if (getClassObject == nullptr)
        std::fprintf(stderr, "olvex-thumbnailer: %s is not a thumbnail module\n", modulePath.c_str());
    else
    {
        CoInitialize(nullptr);
        {
            // The inner block makes these pointers release their objects before CoUninitialize
            // runs; declared one level out, they would do so after COM was shut down.
            CComPtr<IClassFactory> factory;
            CComPtr<IPersistFile> file;
            CComPtr<IExtractImage> extractor;
            HBITMAP bitmap = nullptr;
            const std::u16string widePath = Widen(input);
            WCHAR location[261] = {};
            DWORD priority = IEI_PRIORITY_NORMAL;
            DWORD flags = IEIFLAG_ASPECT | IEIFLAG_OFFLINE;
            const SIZE requested{size, size};
            // Each step needs the pointer filled in by the one before, and || stops at the first
            // failure. The extractor interface is queried from the object that loads the file, not
            // created separately, so Extract works on the instance that was given the path.
            if (FAILED(getClassObject(kExtractImageClass, IID_IClassFactory, reinterpret_cast<void**>(&factory))) ||
                FAILED(factory->CreateInstance(nullptr, IID_IPersistFile, reinterpret_cast<void**>(&file))) ||
                FAILED(file->QueryInterface(IID_IExtractImage, reinterpret_cast<void**>(&extractor))))
                std::fprintf(stderr, "olvex-thumbnailer: the thumbnail module has no thumbnail extractor\n");
            else if (widePath.empty() || FAILED(file->Load(widePath.c_str(), 0)))
                std::fprintf(stderr, "olvex-thumbnailer: the path is too long: %s\n", input);
            else if (FAILED(extractor->GetLocation(location, 261, &priority, &requested, 32, &flags)) ||
                     FAILED(extractor->Extract(&bitmap)) || bitmap == nullptr)
            {
                // The extractor's own words when it gave some (a file that cannot be read says why).
                const std::string why = TakeErrorDescription();
                if (!why.empty())
                    std::fprintf(stderr, "olvex-thumbnailer: %s\n", why.c_str());
                else
                    std::fprintf(stderr, "olvex-thumbnailer: %s is not a thermogram or sequence that can be read\n",
                                 input);
            }
            else
            {
                int width = 0;
                int height = 0;
                std::vector<uint8_t> pixels;
                if (!ReadBitmap(bitmap, width, height, pixels))
                    std::fprintf(stderr, "olvex-thumbnailer: the thumbnail of %s could not be read\n", input);
                else if (!WritePng(output, width, height, pixels))
                    std::fprintf(stderr, "olvex-thumbnailer: cannot write %s\n", output);
                else
                    result = 0;
                // The bitmap belongs to this caller after Extract, so it is freed whether or not
                // reading and writing worked.
                DeleteObject(bitmap);
            }
        }
        CoUninitialize();
    }
    // The module stays loaded until exit: its static objects are torn down with the process.
    return result;
}
