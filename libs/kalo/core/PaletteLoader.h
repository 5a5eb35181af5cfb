#pragma once
// The named colour palettes: "pal" and "p2" files in the folder "Palettes" beside the imaging
// library, listed once per process, ordered by their display names, and loaded and cached on
// first use. A palette that cannot be read falls back to the default file ("Iron"), then to a
// black-to-white ramp.

#include "kalo/core/Palette.h"
#include "win/String.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace quarnet
{

// Receives the full path of each file of a folder listing.
class IFileEnumerator
{
public:
    virtual ~IFileEnumerator() = default;
    virtual void OnFile(const CString& path) = 0;
};

// The folder "Palettes" beside the module that holds the imaging library (no trailing separator),
// or the folder set with SetPalettesFolder.
CString GetPalettesFolder();
// Points the palette library at another folder. Only before its first use: the library is built
// once per process (tests set it in their global environment).
void SetPalettesFolder(const CString& folder);

class KaloPaletteLoader : public IFileEnumerator
{
public:
    static constexpr size_t kNotFound = static_cast<size_t>(-1);
    // The number of colours of every palette the library builds.
    static constexpr size_t kPaletteSize = 255;

    // The process-wide library over GetPalettesFolder(), built on first call.
    static KaloPaletteLoader& Instance();

    // A library over the palette files of folder (its own instance, for tools and tests).
    explicit KaloPaletteLoader(const CString& folder);
    ~KaloPaletteLoader() override;
    KaloPaletteLoader(const KaloPaletteLoader&) = delete;
    KaloPaletteLoader& operator=(const KaloPaletteLoader&) = delete;

    size_t GetCount() const { return m_entries.size(); }
    // The display name of entry i: the file name's part after its first underscore, or the whole
    // name without one; empty past the end.
    CString GetPaletteName(size_t i) const;
    // The first entry whose display name equals name without regard to case, or kNotFound.
    size_t Find(const CString& name) const;
    size_t GetDefaultIndex() const { return m_defaultIndex; }
    // The file of entry i; empty past the end.
    CString GetPalettePath(size_t i) const;
    // Whether the file of entry i reads as a palette with colours (without falling back and
    // without caching): palette lists leave out the files that do not.
    bool IsReadable(size_t i) const;

    // out becomes a full copy of palette i (loaded and cached on first use); for an index past
    // the end only its colour table is replaced, by the black-to-white ramp.
    void FillPalette(KaloPalette& out, size_t i);
    // Loads palette i into p, else the default palette, else the black-to-white ramp.
    void LoadInto(KaloPalette& p, size_t i);

    // The display name of a file's base name, and its place in the built-in order.
    static CString DisplayName(const CString& baseName);
    static uint64_t OrderKey(const CString& displayName);

    void OnFile(const CString& path) override;

private:
    struct Entry
    {
        CString name;
        CString path;
        uint64_t orderKey = 0;
        std::unique_ptr<KaloPalette> cached;
    };

    static void FillRamp(KaloPalette& out, size_t size);

    size_t m_size = kPaletteSize;
    std::vector<Entry> m_entries;
    size_t m_defaultIndex = kNotFound;
    // The default file as found while listing (a path, since sorting moves the entries).
    CString m_defaultPath;
    // Guards the per-entry caches: thumbnail threads render while the program does.
    std::mutex m_cacheLock;
};

} // namespace quarnet
