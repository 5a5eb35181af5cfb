/*
 * Holds the resources that modules register at run time (strings, dialog templates, images and
 * named byte blocks) and answers lookups by id or name. One table per module handle sits in
 * g_modules, and g_mutex guards registration and lookup. Lookups by id go through Search, which
 * tries the current resource module before the rest in registration order. For named resources,
 * AfxFindResourceHandle picks the module, FindResource gives the handle, and SizeofResource and
 * LockResource read from it. During static initialization the code also installs a loader that
 * turns registered images into drawing-layer bitmaps.
 */
#include "afx/Resource.h"

#include "afx/WinApp.h"
#include "gdi/Gdi.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace
{
// A named resource; its address is the handle FindResource gives.
struct NamedResource
{
    std::string type, name; // lower case
    const void* data = nullptr;
    size_t size = 0;
};

struct Module
{
    std::map<UINT, CString> strings;
    // Held by pointer because the address serves as the handle: growing the vector moves the
    // pointers, not the resources.
    std::vector<std::unique_ptr<NamedResource>> named;
    std::map<UINT, quarnet::afx::DialogTemplate> dialogs;
    // Indexed by the numeric value of ImageKind, so a new kind needs a larger array.
    std::map<UINT, quarnet::afx::ImageResource> images[3];
};
std::mutex g_mutex;
std::vector<std::pair<HINSTANCE, Module>> g_modules; // registration order

// Creates the module's table on first use. The caller must hold g_mutex, and the reference lasts
// only until another module is added, since that may move the vector's elements.
Module& ModuleFor(HINSTANCE h)
{
    for (auto& [k, m] : g_modules)
        if (k == h)
            return m;
    g_modules.emplace_back(h, Module{});
    return g_modules.back().second;
}

std::string Lower(const char* text)
{
    // The unsigned char cast is required: tolower is undefined for negative values, which bytes
    // above 127 have where char is signed.
    std::string s = text ? text : "";
    for (char& c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

NamedResource* FindNamed(Module& m, const std::string& type, const std::string& name)
{
    for (auto& r : m.named)
        if (r->type == type && r->name == name)
            return r.get();
    return nullptr;
}

// Named resources are asked for by text; a numeric id (MAKEINTRESOURCE) names none of them.
bool IsText(LPCSTR text)
{
    // MAKEINTRESOURCE puts a 16-bit id into the pointer itself, so id 101 shifted right by 16
    // gives 0, while a real text address leaves higher bits set.
    return text != nullptr && (reinterpret_cast<uintptr_t>(text) >> 16) != 0;
}

// Calls f on each module until it returns a non-null pointer. The caller must already hold
// g_mutex; locking here again would be wrong because std::mutex is not recursive.
template <class F> auto Search(F f) -> decltype(f(std::declval<Module&>()))
{
    const HINSTANCE preferred = AfxGetResourceHandle();
    for (auto& [k, m] : g_modules)
        if (k == preferred)
            if (auto r = f(m))
                return r;
    // The preferred module is asked a second time here, which changes nothing: it has already
    // answered null.
    for (auto& [k, m] : g_modules)
        if (auto r = f(m))
            return r;
    return nullptr;
}
} // namespace

namespace quarnet::afx
{
void RegisterStrings(HINSTANCE module, std::initializer_list<StringResource> strings)
{
    std::lock_guard lock(g_mutex);
    Module& m = ModuleFor(module);
    // A null text is stored as an empty string, so its id still counts as found. A repeated id
    // takes the newer text.
    for (const auto& s : strings)
        m.strings[s.id] = s.text ? s.text : "";
}

void RegisterDialog(HINSTANCE module, DialogTemplate t)
{
    std::lock_guard lock(g_mutex);
    // std::move is only a cast here; t.id is read before the assignment takes the contents of t.
    ModuleFor(module).dialogs[t.id] = std::move(t);
}

namespace
{
bool RegisterImage(HINSTANCE module, ImageKind kind, UINT id, ImageResource image)
{
    // Sizes are checked before anything multiplies them, so a bad table cannot overflow the count.
    if (image.width <= 0 || image.height <= 0 || image.width > 4096 || image.height > 4096 ||
        image.argb.size() != static_cast<size_t>(image.width) * static_cast<size_t>(image.height))
        return false;
    // Keeps the hot spot inside the image: with width 32, a hotX of 40 becomes 31. The size check
    // above ensures that the upper limit is not below 0.
    image.hotX = std::clamp(image.hotX, 0, image.width - 1);
    image.hotY = std::clamp(image.hotY, 0, image.height - 1);
    std::lock_guard lock(g_mutex);
    ModuleFor(module).images[static_cast<int>(kind)][id] = std::move(image);
    return true;
}
} // namespace

bool RegisterBitmap(HINSTANCE module, UINT id, ImageResource image)
{
    return RegisterImage(module, ImageKind::Bitmap, id, std::move(image));
}

bool RegisterIcon(HINSTANCE module, UINT id, ImageResource image)
{
    return RegisterImage(module, ImageKind::Icon, id, std::move(image));
}

bool RegisterCursor(HINSTANCE module, UINT id, ImageResource image)
{
    return RegisterImage(module, ImageKind::Cursor, id, std::move(image));
}

bool FindImage(HINSTANCE module, ImageKind kind, UINT id, ImageResource& image)
{
    std::lock_guard lock(g_mutex);
    auto table = [](Module& m, ImageKind k) -> std::map<UINT, ImageResource>& { return m.images[static_cast<int>(k)]; };
    // A null module skips this pass and leaves the choice to Search.
    for (auto& [k, m] : g_modules)
        if (k == module && module)
            if (auto it = table(m, kind).find(id); it != table(m, kind).end())
            {
                image = it->second;
                return true;
            }
    const ImageResource* found = Search(
        [&](Module& m) -> const ImageResource*
        {
            auto it = table(m, kind).find(id);
            return it == table(m, kind).end() ? nullptr : &it->second;
        });
    if (!found)
        return false;
    // Copied while the lock is held, so the caller's image does not depend on the table
    // afterwards. On failure the caller's image is left untouched.
    image = *found;
    return true;
}

// Unlike FindImage and FindString, this returns a pointer into the registry rather than a copy;
// registering the same id again assigns over the template it points to.
const DialogTemplate* FindDialogTemplate(UINT id)
{
    std::lock_guard lock(g_mutex);
    return Search(
        [&](Module& m) -> const DialogTemplate*
        {
            auto it = m.dialogs.find(id);
            return it == m.dialogs.end() ? nullptr : &it->second;
        });
}

void RegisterNamedResource(HINSTANCE module, const char* type, const char* name, const void* data, size_t size)
{
    // An empty resource may have null data, but null data with a size is refused.
    if (!IsText(type) || !IsText(name) || (data == nullptr && size != 0))
        return;
    std::lock_guard lock(g_mutex);
    Module& m = ModuleFor(module);
    const std::string t = Lower(type), n = Lower(name);
    NamedResource* r = FindNamed(m, t, n);
    if (r == nullptr)
    {
        m.named.push_back(std::make_unique<NamedResource>());
        r = m.named.back().get();
        r->type = t;
        r->name = n;
    }
    // An existing entry is updated in place, so a handle obtained earlier stays valid and now
    // leads to the new bytes.
    r->data = data;
    r->size = size;
}

bool FindString(UINT id, CString& text)
{
    std::lock_guard lock(g_mutex);
    const CString* s = Search(
        [&](Module& m) -> const CString*
        {
            auto it = m.strings.find(id);
            return it == m.strings.end() ? nullptr : &it->second;
        });
    if (!s)
    {
        text.Empty();
        return false;
    }
    text = *s;
    return true;
}
} // namespace quarnet::afx

int LoadString(HINSTANCE, UINT uID, LPTSTR lpBuffer, int cchBufferMax)
{
    if (!lpBuffer || cchBufferMax <= 0)
        return 0;
    CString s;
    // Ends the buffer first, so a missing string leaves an empty text behind.
    lpBuffer[0] = 0;
    if (!quarnet::afx::FindString(uID, s))
        return 0;
    // One place is kept for the final zero: with a buffer of 8, "Save file" is cut to "Save fi"
    // and 7 is returned.
    const int n = std::min(s.GetLength(), cchBufferMax - 1);
    std::memcpy(lpBuffer, s.GetString(), static_cast<size_t>(n));
    lpBuffer[n] = 0;
    return n;
}

BOOL AfxLoadString(UINT nID, CString& rString)
{
    return quarnet::afx::FindString(nID, rString) ? TRUE : FALSE;
}

namespace
{
// Bitmap resources become bitmaps of the drawing layer when a program loads them.
HBITMAP LoadResourceBitmap(HINSTANCE module, UINT id)
{
    quarnet::afx::ImageResource image;
    if (!quarnet::afx::FindImage(module, quarnet::afx::ImageKind::Bitmap, id, image) || image.width <= 0 ||
        image.height <= 0)
        return nullptr;
    return ::CreateBitmap(image.width, image.height, 1, 32, image.argb.data());
}

// The variable exists for its initializer: the comma expression installs the loader during static
// initialization and then yields true.
[[maybe_unused]] const bool g_bitmapLoaderInstalled = (quarnet::gdi::SetResourceBitmapLoader(LoadResourceBitmap), true);
} // namespace

HRSRC FindResource(HINSTANCE module, LPCSTR name, LPCSTR type)
{
    if (!IsText(name) || !IsText(type))
        return nullptr;
    const std::string t = Lower(type), n = Lower(name);
    const HINSTANCE wanted = module ? module : AfxGetResourceHandle();
    std::lock_guard lock(g_mutex);
    // Only the wanted module is searched. To find a resource held by another module, get its
    // handle from AfxFindResourceHandle first.
    for (auto& [k, m] : g_modules)
        if (k == wanted)
            return reinterpret_cast<HRSRC>(FindNamed(m, t, n));
    return nullptr;
}

HANDLE LoadResource(HINSTANCE, HRSRC resource)
{
    // The registered bytes are the resource's memory; there is nothing to load.
    return resource;
}

DWORD SizeofResource(HINSTANCE, HRSRC resource)
{
    if (resource == nullptr)
        return 0;
    const auto* r = reinterpret_cast<const NamedResource*>(resource);
    // A size above 32 bits is capped rather than wrapped to a small number.
    return static_cast<DWORD>(std::min<size_t>(r->size, 0xFFFFFFFFu));
}

const void* LockResource(HANDLE loaded)
{
    return loaded ? reinterpret_cast<const NamedResource*>(loaded)->data : nullptr;
}

HINSTANCE AfxFindResourceHandle(LPCSTR name, LPCSTR type)
{
    if (!IsText(name) || !IsText(type))
        return nullptr;
    const std::string t = Lower(type), n = Lower(name);
    std::lock_guard lock(g_mutex);
    const HINSTANCE preferred = AfxGetResourceHandle();
    // The current module wins even when another one registered the same name earlier.
    for (auto& [k, m] : g_modules)
        if (k == preferred && FindNamed(m, t, n))
            return k;
    for (auto& [k, m] : g_modules)
        if (FindNamed(m, t, n))
            return k;
    return nullptr;
}
