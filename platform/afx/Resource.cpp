#include "afx/Resource.h"

#include "afx/WinApp.h"

#include <cstring>
#include <map>
#include <mutex>

namespace
{
struct Module
{
    std::map<UINT, CString> strings;
    std::map<UINT, quarnet::afx::DialogTemplate> dialogs;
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
