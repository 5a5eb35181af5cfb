#include "kalo/core/FolderNames.h"

#include "basalt/Utils.h"
#include "basalt/WideText.h"
#include "kalo/core/AttachedPhoto.h"
#include "kalo/core/FileIdentity.h"
#include "win/FileSystem.h"

#include <algorithm>
#include <list>
#include <mutex>
#include <string_view>
#include <utility>

#include <dirent.h>

namespace quarnet
{

namespace
{
// Listings kept for the folders asked about last, and the bytes of names they may hold together:
// a folder of a few hundred thousand files at most is kept, a larger one is read for each question.
constexpr size_t kKeptListings = 4;
constexpr size_t kKeptNameBytes = size_t{16} << 20;

char AsciiUpper(char c)
{
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

bool IsAscii(const std::string& text)
{
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

bool EqualAsciiNoCase(const std::string& a, const std::string& b)
{
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return AsciiUpper(x) == AsciiUpper(y); });
}

// The order of the platform's file search: letters without regard to ASCII case, a shorter name
// before a longer one it begins, and the bytes as they are last.
bool LessByName(const std::string& a, const std::string& b)
{
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i)
        if (AsciiUpper(a[i]) != AsciiUpper(b[i]))
            return AsciiUpper(a[i]) < AsciiUpper(b[i]);
    if (a.size() != b.size())
        return a.size() < b.size();
    return a < b;
}

// The base title of a file name in upper case.
std::string FoldedBaseTitle(const std::string& name)
{
    CString title;
    SplitName2(CString(name), &title, nullptr);
    CString base;
    SplitAttachedName(title, &base, nullptr);
    return Utf8ToUpper(base.str());
}

std::string NativeFolder(const CString& folder)
{
    std::string native = win::ToNativePath(folder).str();
    while (native.size() > 1 && native.back() == '/')
        native.pop_back();
    return native.empty() ? std::string(".") : native;
}

// Every name of the folder but "." and ".."; false when it cannot be read.
bool ReadNames(const std::string& folder, std::vector<std::string>& names, size_t& bytes)
{
    DIR* dir = ::opendir(folder.c_str());
    if (!dir)
        return false;
    bytes = 0;
    while (const dirent* entry = ::readdir(dir))
    {
        const char* name = entry->d_name;
        if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0')))
            continue;
        names.emplace_back(name);
        bytes += names.back().size() + sizeof(std::string);
    }
    ::closedir(dir);
    return true;
}

struct KeptListing
{
    std::string folder;
    FileIdentity identity;
    std::shared_ptr<const FolderNames> names;
    size_t bytes = 0;
};

struct Kept
{
    std::mutex lock;
    std::list<KeptListing> listings; // the one asked about last first
    size_t bytes = 0;
};

Kept& KeptListings()
{
    static auto* kept = new Kept;
    return *kept;
}
} // namespace

FolderNames::FolderNames(std::vector<std::string> names) : m_names(std::move(names)) {}

std::shared_ptr<const FolderNames> FolderNames::Of(const CString& folder)
{
    const std::string native = NativeFolder(folder);
    FileIdentity before;
    if (!StatFileIdentity(CString(native), before) || !before.folder)
        return nullptr;
    Kept& kept = KeptListings();
    {
        std::lock_guard<std::mutex> guard(kept.lock);
        for (auto it = kept.listings.begin(); it != kept.listings.end(); ++it)
            if (it->folder == native)
            {
                if (it->identity == before)
                {
                    kept.listings.splice(kept.listings.begin(), kept.listings, it);
                    return it->names;
                }
                kept.bytes -= it->bytes;
                kept.listings.erase(it);
                break;
            }
    }

    std::vector<std::string> names;
    size_t bytes = 0;
    if (!ReadNames(native, names, bytes))
        return nullptr;
    auto listing = std::make_shared<const FolderNames>(std::move(names));
    // Kept only when nothing changed while it was read and any later change will show in the
    // folder's times.
    FileIdentity after;
    if (bytes <= kKeptNameBytes && IsSettled(before) && StatFileIdentity(CString(native), after) && after == before)
    {
        std::lock_guard<std::mutex> guard(kept.lock);
        for (auto it = kept.listings.begin(); it != kept.listings.end(); ++it)
            if (it->folder == native)
            {
                kept.bytes -= it->bytes;
                kept.listings.erase(it);
                break;
            }
        while (!kept.listings.empty() && (kept.listings.size() >= kKeptListings || kept.bytes + bytes > kKeptNameBytes))
        {
            kept.bytes -= kept.listings.back().bytes;
            kept.listings.pop_back();
        }
        kept.listings.push_front(KeptListing{native, before, listing, bytes});
        kept.bytes += bytes;
    }
    return listing;
}

CString FolderNames::FindNoCase(const CString& name) const
{
    const std::string& wanted = name.str();
    if (wanted.empty())
        return CString();
    const std::string* first = nullptr;
    for (const std::string& entry : m_names)
    {
        if (entry == wanted)
            return name;
        if (EqualAsciiNoCase(entry, wanted) && (!first || LessByName(entry, *first)))
            first = &entry;
    }
    return first ? CString(*first) : CString();
}

std::vector<CString> FolderNames::WithBaseTitle(const CString& baseTitle) const
{
    const std::string wanted = Utf8ToUpper(baseTitle.str());
    const bool wantedAscii = IsAscii(wanted);
    std::vector<const std::string*> found;
    for (const std::string& entry : m_names)
    {
        // A name of ASCII letters has an ASCII upper case, which begins with the wanted base when
        // it is the name's base: most names are told apart here, without taking them apart.
        if (IsAscii(entry))
        {
            if (!wantedAscii || entry.size() < wanted.size() ||
                !std::equal(wanted.begin(), wanted.end(), entry.begin(),
                            [](char w, char e) { return w == AsciiUpper(e); }))
                continue;
            // After its base title a name has nothing, an extension or an attached tag: a folder of
            // "title_0001.jpg" and on is passed over here as well.
            const std::string_view rest = std::string_view(entry).substr(wanted.size());
            if (!rest.empty() && rest.front() != '.' && rest.substr(0, 3) != "_{{")
                continue;
        }
        if (FoldedBaseTitle(entry) == wanted)
            found.push_back(&entry);
    }
    std::sort(found.begin(), found.end(),
              [](const std::string* a, const std::string* b) { return LessByName(*a, *b); });
    std::vector<CString> result;
    result.reserve(found.size());
    for (const std::string* entry : found)
        result.emplace_back(*entry);
    return result;
}

size_t KeptFolderListings(size_t* bytes)
{
    Kept& kept = KeptListings();
    std::lock_guard<std::mutex> guard(kept.lock);
    if (bytes)
        *bytes = kept.bytes;
    return kept.listings.size();
}

} // namespace quarnet
