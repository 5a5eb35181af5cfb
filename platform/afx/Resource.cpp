#include "afx/Resource.h"

#include "afx/WinApp.h"
#include "gdi/Gdi.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>

namespace
{
struct Module
{
    std::map<UINT, CString> strings;
    std::map<UINT, quarnet::afx::DialogTemplate> dialogs;
    std::map<UINT, quarnet::afx::ImageResource> images[3];
};
std::mutex g_mutex;
std::vector<std::pair<HINSTANCE, Module>> g_modules; // registration order

Module& ModuleFor(HINSTANCE h)
{
    for (auto& [k, m] : g_modules)
        if (k == h)
            return m;
    g_modules.emplace_back(h, Module{});
    return g_modules.back().second;
}

template <class F> auto Search(F f) -> decltype(f(std::declval<Module&>()))
{
    const HINSTANCE preferred = AfxGetResourceHandle();
    for (auto& [k, m] : g_modules)
        if (k == preferred)
            if (auto r = f(m))
                return r;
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
    for (const auto& s : strings)
        m.strings[s.id] = s.text ? s.text : "";
}

void RegisterDialog(HINSTANCE module, DialogTemplate t)
{
    std::lock_guard lock(g_mutex);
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
    image = *found;
    return true;
}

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
    lpBuffer[0] = 0;
    if (!quarnet::afx::FindString(uID, s))
        return 0;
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

[[maybe_unused]] const bool g_bitmapLoaderInstalled = (quarnet::gdi::SetResourceBitmapLoader(LoadResourceBitmap), true);
} // namespace
