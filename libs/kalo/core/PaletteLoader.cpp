/*
 * Finds the palette files of one folder and hands out their colours by index. The constructor
 * scans the folder once, sorts the entries and fixes the index of the default palette; after that,
 * FillPalette loads a file on first use and copies from the cached result. A file that does not
 * load is replaced by the default palette, and that by a black to white ramp, so callers get
 * colours in either case.
 */
#include "kalo/core/PaletteLoader.h"

#include "basalt/Utils.h"
#include "win/FileFind.h"
#include "win/Module.h"

#include <algorithm>
#include <vector>

namespace quarnet
{

namespace
{
// Kept inside a function so that the string is constructed at its first use, whatever the order in
// which other static objects are initialised.
CString& PalettesFolderOverride()
{
    static CString folder;
    return folder;
}

// The file of the module that holds this code (the library, not the program).
CString LibraryModuleFile()
{
    // Looks the module up by the address of this very function, which lies in the library even
    // when another program has loaded it.
    HMODULE module = quarnet::win::ModuleOfAddress(reinterpret_cast<const void*>(&LibraryModuleFile));
    if (!module)
        return CString();
    // Longer than the Windows limit: install folders here may be deep.
    std::vector<char> path(4096);
    const DWORD length = GetModuleFileName(module, path.data(), static_cast<DWORD>(path.size()));
    // A length equal to the buffer size means the path was cut off; an empty path is returned
    // rather than a wrong one.
    if (length == 0 || length >= path.size())
        return CString();
    return CString(path.data());
}

// The position in this list is the sort key, so these palettes come first and in this order.
constexpr const char* kOrder[] = {"Rainbow", "Iron", "Gray", "RContrast", "Rain900"};
} // namespace

CString GetPalettesFolder()
{
    if (!PalettesFolderOverride().IsEmpty())
        return PalettesFolderOverride();
    CString folder;
    SplitPath2(LibraryModuleFile(), &folder, nullptr, 1);
    return folder + "Palettes";
}

// Has to be called before the first use of KaloPaletteLoader::Instance, which reads the folder
// once and is not rebuilt.
void SetPalettesFolder(const CString& folder)
{
    PalettesFolderOverride() = folder;
}

KaloPaletteLoader& KaloPaletteLoader::Instance()
{
    // A function-local static: its one-time creation is safe when several threads ask at once.
    static KaloPaletteLoader instance(GetPalettesFolder());
    return instance;
}

KaloPaletteLoader::KaloPaletteLoader(const CString& folder)
{
    CFileFind finder;
    BOOL working = finder.FindFile(folder + "\\*.*");
    while (working)
    {
        // FindNextFile must run before the file's attributes can be read, and it returns 0 while
        // delivering the last file. The body therefore still handles that file before the loop
        // ends.
        working = finder.FindNextFile();
        if (finder.IsDirectory())
            continue;
        OnFile(finder.GetFilePath());
    }
    // Palettes outside the fixed list share one key, and std::sort promises no particular order
    // among equals.
    std::sort(m_entries.begin(), m_entries.end(),
              [](const Entry& a, const Entry& b) { return a.orderKey < b.orderKey; });
    // The default is remembered by path during the scan and turned into an index only now, because
    // sorting moves the entries.
    for (size_t i = 0; i < m_entries.size(); ++i)
        if (!m_defaultPath.IsEmpty() && m_entries[i].path == m_defaultPath)
            m_defaultIndex = i;
}

KaloPaletteLoader::~KaloPaletteLoader() = default;

// Drops everything up to the first underscore: "01_Iron" gives "Iron" and "a_b_c" gives "b_c". A
// name without one is used whole.
CString KaloPaletteLoader::DisplayName(const CString& baseName)
{
    const int underscore = baseName.Find('_');
    return underscore < 0 ? baseName : baseName.Mid(underscore + 1);
}

uint64_t KaloPaletteLoader::OrderKey(const CString& displayName)
{
    for (uint64_t i = 0; i < std::size(kOrder); ++i)
        if (displayName == kOrder[i])
            return i;
    // One past the last listed key (5), which places other palettes after the listed ones.
    return std::size(kOrder);
}

void KaloPaletteLoader::OnFile(const CString& path)
{
    CString fileName;
    SplitPath2(path, nullptr, &fileName, 0);
    CString base;
    CString ext;
    SplitName2(fileName, &base, &ext);
    if (!ext.IsEmpty() && ext[0] == '.')
        ext = ext.Mid(1);
    if (ext.CompareNoCase("pal") != 0 && ext.CompareNoCase("p2") != 0)
        return;
    // Accepts the name with or without a prefix. If several files match, the last one scanned
    // becomes the default.
    if (base.CompareNoCase("Iron") == 0 || DisplayName(base).CompareNoCase("Iron") == 0)
        m_defaultPath = path;
    Entry entry;
    entry.name = base;
    entry.path = path;
    entry.orderKey = OrderKey(DisplayName(base));
    m_entries.push_back(std::move(entry));
}

CString KaloPaletteLoader::GetPaletteName(size_t i) const
{
    return i < m_entries.size() ? DisplayName(m_entries[i].name) : CString();
}

// Ignores case and returns the first match in sorted order. FillPalette accepts kNotFound and
// answers it with the ramp.
size_t KaloPaletteLoader::Find(const CString& name) const
{
    for (size_t i = 0; i < m_entries.size(); ++i)
        if (DisplayName(m_entries[i].name).CompareNoCase(name) == 0)
            return i;
    return kNotFound;
}

CString KaloPaletteLoader::GetPalettePath(size_t i) const
{
    return i < m_entries.size() ? m_entries[i].path : CString();
}

// Loads into a scratch palette and leaves the cache alone. FillPalette cannot answer this
// question, since it substitutes other colours when a file fails.
bool KaloPaletteLoader::IsReadable(size_t i) const
{
    if (i >= m_entries.size())
        return false;
    KaloPalette probe;
    return probe.LoadFile(m_size, m_entries[i].path) && probe.GetCount() > 0;
}

void KaloPaletteLoader::FillRamp(KaloPalette& out, size_t size)
{
    const COLORREF ramp[2] = {0x000000, 0xFFFFFF};
    out.SetColors(size, ramp, 2);
}

void KaloPaletteLoader::FillPalette(KaloPalette& out, size_t i)
{
    if (i >= m_entries.size())
    {
        FillRamp(out, m_size);
        return;
    }
    // Held during loading and copying, so threads asking for the same palette load it once and
    // none copies a half-built one.
    std::lock_guard<std::mutex> lock(m_cacheLock);
    Entry& entry = m_entries[i];
    if (!entry.cached)
    {
        auto palette = std::make_unique<KaloPalette>();
        // Whatever LoadInto produces is cached, including a substitute, so a failing file is not
        // tried again here.
        LoadInto(*palette, i);
        entry.cached = std::move(palette);
    }
    out.Assign(*entry.cached);
}

void KaloPaletteLoader::LoadInto(KaloPalette& p, size_t i)
{
    if (i < m_entries.size() && p.LoadFile(m_size, m_entries[i].path))
        return;
    if (m_defaultIndex < m_entries.size() && p.LoadFile(m_size, m_entries[m_defaultIndex].path))
        return;
    FillRamp(p, m_size);
}

} // namespace quarnet
