/*
 * Computes the double-size picture of an IRB file by calling an optional shared library, which is
 * loaded once and kept in one process-wide state. A load either runs the library into a buffer
 * allocated here and hands the result to the thermogram, or, when pixels are not wanted, only
 * doubles the size in the first image's header. Failures on the way, CException and bad_alloc
 * included, end as false, so the caller can load the file another way.
 */
#include "kalo/formats/other/VarioCamEnhancement.h"

#include "kalo/formats/other/KaloTypeJenoptikIRB.h"
#include "kalo/formats/other/VarioCamRadiometry.h"
#include "win/Exception.h"
#include "win/File.h"
#include "win/Module.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <new>
#include <vector>

namespace quarnet
{

namespace
{

// The entry points in the order they are looked up; only two are called.
constexpr const char* kEntryNames[8] = {"vc3_resolution_enhance_calculate_re_irbfile",
                                        "vc3_resolution_enhance_calculate_re_memory",
                                        "vc3_resolution_enhance_calculate_memory_general",
                                        "vc3_resolution_enhance_replace_in_re_memory",
                                        "vc3_resolution_enhance_replace_in_re_memory_spec",
                                        "vc3_resolution_enhance_calculate_dre_from_file",
                                        "vc3_resolution_enhance_calculate_dre_from_file_to_file",
                                        "vc3_resolution_enhance_calculate_dre_sequence"};

class EnhancementLibrary
{
public:
    ~EnhancementLibrary()
    {
        // Cleared before the module goes, since the entries point into its code.
        std::fill(std::begin(m_entries), std::end(m_entries), nullptr);
        if (m_module)
            FreeLibrary(m_module);
    }

    void Load(const CString& path)
    {
        CFileStatus status;
        // An absent library is an ordinary case: the entries stay null, and the two getters then
        // report that nothing can be called.
        if (!CFile::GetStatus(path, status))
            return;
        m_module = LoadLibraryExA(path, nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
        if (!m_module)
            return;
        // An export that is not found leaves only its own entry null, so one of the two load paths
        // can work without the other.
        for (int i = 0; i < 8; ++i)
            m_entries[i] = ::GetProcAddress(m_module, kEntryNames[i]);
    }

    // The indices 1 and 5 are positions in kEntryNames; reordering that list would make these
    // casts call a function with the wrong signature.
    PFN_VC_RE_MEMORY Memory() const { return reinterpret_cast<PFN_VC_RE_MEMORY>(m_entries[1]); }
    PFN_VC_DRE_FROM_FILE FromFile() const { return reinterpret_cast<PFN_VC_DRE_FROM_FILE>(m_entries[5]); }

private:
    HMODULE m_module = nullptr;
    FARPROC m_entries[8] = {};
};

// Two separate guards: folderLock covers only the folder text, while the once flag covers the
// loading of the library, which is read without a lock afterwards.
struct LibraryState
{
    std::mutex folderLock;
    CString folder;
    std::once_flag once;
    EnhancementLibrary library;
};

LibraryState& State()
{
    static LibraryState state;
    return state;
}

const EnhancementLibrary& Library()
{
    LibraryState& state = State();
    // Load returns normally even when it finds nothing, so a failed attempt also counts as done
    // and is not repeated. The path is asked for inside the call, which is why a folder set later
    // has no effect.
    std::call_once(state.once, [&] { state.library.Load(GetEnhancementLibraryPath()); });
    return state.library;
}

CString DefaultFolder()
{
    // The address of a static object lies inside the module this code is linked into, so the
    // lookup gives that module's folder even when the program itself sits elsewhere.
    static const int anchor = 0;
    HMODULE module = win::ModuleOfAddress(&anchor);
    char path[261] = {};
    const DWORD n = GetModuleFileName(module, path, sizeof path - 1);
    CString folder(path, static_cast<int>(n));
    const int slash = std::max(folder.ReverseFind('/'), folder.ReverseFind('\\'));
    if (slash >= 0)
        folder = folder.Left(slash);
    return folder + "/Jenoptik/RE";
}

struct EnhancedImage
{
    VarioCamImageHeader header;
    std::vector<uint16_t> values;
};

// Predicts the enhanced header without the library: a first image stored as 640 x 480 becomes 1280
// x 960, with the visible window reset to the whole picture, columns 0 to 1279 and rows 0 to 959.
// The other fields stay as the file has them.
bool ReadDoubledHeader(IrbFile& file, EnhancedImage& image)
{
    try
    {
        file.ReadImageHeader(0, image.header);
    }
    catch (CException* e)
    {
        e->Delete();
        return false;
    }
    VarioCamImageHeader& h = image.header;
    const uint16_t w = static_cast<uint16_t>(h.StoredWidth() * 2), ht = static_cast<uint16_t>(h.StoredHeight() * 2);
    h.SetU16(vch::StoredWidth, w);
    h.SetU16(vch::StoredHeight, ht);
    h.SetU16(vch::FirstColumn, 0);
    h.SetU16(vch::FirstRow, 0);
    h.SetU16(vch::LastColumn, static_cast<uint16_t>(w - 1));
    h.SetU16(vch::LastRow, static_cast<uint16_t>(ht - 1));
    return true;
}

bool EnhanceFromMemory(IrbFile& file, EnhancedImage& image)
{
    const PFN_VC_RE_MEMORY call = Library().Memory();
    if (!call)
        return false;
    try
    {
        // EnhancementInput has 32 image slots; further images are left out.
        const size_t count = std::min<size_t>(file.GetImageCount(), 32);
        // Owns the copies that input.images points into, so it has to live until the library call
        // has returned.
        std::vector<std::vector<uint8_t>> blocks(count);
        EnhancementInput input;
        input.count = static_cast<int32_t>(count);
        uint64_t maxWidth = 0, maxHeight = 0;
        for (size_t i = 0; i < count; ++i)
        {
            VarioCamImageHeader header;
            file.ReadImageHeader(i, header);
            const uint8_t* values = nullptr;
            size_t length = 0;
            file.ReadImagePixels(i, header, &values, &length);
            // The library reads a whole stored grid of 16-bit values behind each header.
            const size_t needed = size_t{header.StoredWidth()} * header.StoredHeight() * 2;
            // For 640 x 480 that is 614400 bytes; a shorter image, or one not of 2 bytes per
            // pixel, would let the library read past the block.
            if (PixelFormatBytes(header.PixelFormat()) != 2 || length < needed)
                return false;
            blocks[i].resize(kVarioCamHeaderSize + length);
            std::memcpy(blocks[i].data(), header.bytes.data(), kVarioCamHeaderSize);
            std::memcpy(blocks[i].data() + kVarioCamHeaderSize, values, length);
            input.images[i] = blocks[i].data();
            maxWidth = std::max<uint64_t>(maxWidth, header.StoredWidth());
            maxHeight = std::max<uint64_t>(maxHeight, header.StoredHeight());
        }
        // Twice the width times twice the height, counted in values, not bytes: 640 x 480 partial
        // images need 1228800. The largest width and height are taken separately, so the buffer
        // suits images of unequal size. A file with no images gives 0 and is refused.
        const uint64_t capacity = 4 * maxWidth * maxHeight;
        if (capacity == 0 || capacity > kVarioCamEnhancedSizeCap)
            return false;
        image.values.assign(static_cast<size_t>(capacity), 0);
        EnhancementOutput output;
        output.values = image.values.data();
        if (call(&input, &output, static_cast<uint32_t>(capacity), 0) != 0)
            return false;
        // The header the library wrote replaces whatever image.header held; from here on it
        // describes the values in the buffer.
        std::memcpy(image.header.bytes.data(), output.header, kVarioCamHeaderSize);
        return true;
    }
    catch (CException* e)
    {
        e->Delete();
    }
    catch (const std::bad_alloc&)
    {
    }
    return false;
}

// The doubled header serves here only to size the buffer before the call; on success the library's
// own header takes its place.
bool EnhanceFromFile(IrbFile& file, EnhancedImage& image)
{
    const PFN_VC_DRE_FROM_FILE call = Library().FromFile();
    if (!call || !ReadDoubledHeader(file, image))
        return false;
    const uint64_t n = uint64_t{image.header.StoredWidth()} * image.header.StoredHeight();
    if (n == 0 || n > kVarioCamEnhancedSizeCap)
        return false;
    // The library reads the file by its path; the file stays open for the first image should
    // the library fail.
    const CString path = file.File().GetFilePath();
    if (path.IsEmpty())
        return false;
    image.values.assign(static_cast<size_t>(n), 0);
    EnhancementOutput output;
    output.values = image.values.data();
    if (call(path, &output, 0, static_cast<uint32_t>(n), 0) != 0)
        return false;
    std::memcpy(image.header.bytes.data(), output.header, kVarioCamHeaderSize);
    return true;
}

// With readPixels the library does its full work; without it the thermogram gets the predicted
// header and a null pixel pointer, with a size of 0 because values was never filled.
bool LoadEnhanced(CThermo* thermo, IrbFile& file, bool readPixels, bool many)
{
    EnhancedImage image;
    if (readPixels)
    {
        if (!(many ? EnhanceFromFile(file, image) : EnhanceFromMemory(file, image)))
            return false;
    }
    else if (!CanEnhance(file, many) || !ReadDoubledHeader(file, image))
        return false;
    try
    {
        // Taken from the header that is handed on, so that the conversion table is chosen by the
        // calibration of the enhanced picture.
        const uint64_t number = VarioCamCalibrationNumber(image.header);
        SetThermoFromImage(thermo, image.header,
                           readPixels ? reinterpret_cast<const uint8_t*>(image.values.data()) : nullptr,
                           image.values.size() * 2, number);
        return true;
    }
    catch (CException* e)
    {
        e->Delete();
    }
    catch (const std::bad_alloc&)
    {
    }
    return false;
}

} // namespace

CString GetEnhancementLibraryPath()
{
    LibraryState& state = State();
    std::lock_guard<std::mutex> guard(state.folderLock);
    // The folder is copied under the lock because a setter on another thread may be replacing it.
    // DefaultFolder does not take this lock, which is not recursive.
    const CString folder = state.folder.IsEmpty() ? DefaultFolder() : state.folder;
    return folder + "/" + kVarioCamEnhancementLibraryName;
}

void SetVarioCamEnhancementFolder(const CString& folder)
{
    LibraryState& state = State();
    std::lock_guard<std::mutex> guard(state.folderLock);
    state.folder = folder;
}

bool CanEnhance(IrbFile& file, bool manyImages)
{
    const EnhancementLibrary& library = Library();
    if (!manyImages)
        return library.Memory() != nullptr;
    if (!library.FromFile())
        return false;
    // Repeats the checks EnhanceFromFile makes before its call, so keep the two in step; the
    // header read here is thrown away.
    EnhancedImage image;
    if (!ReadDoubledHeader(file, image))
        return false;
    const uint64_t n = uint64_t{image.header.StoredWidth()} * image.header.StoredHeight();
    return n > 0 && n <= kVarioCamEnhancedSizeCap && !file.File().GetFilePath().IsEmpty();
}

bool LoadEnhancedFourImages(CThermo* thermo, IrbFile& file, bool readPixels)
{
    return LoadEnhanced(thermo, file, readPixels, false);
}

bool LoadEnhancedManyImages(CThermo* thermo, IrbFile& file, bool readPixels)
{
    return LoadEnhanced(thermo, file, readPixels, true);
}

} // namespace quarnet
