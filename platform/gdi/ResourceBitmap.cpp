#include "gdi/Gdi.h"
#include "gdi/GdiObject.h"

#include <atomic>
#include <cstdint>

namespace
{
std::atomic<quarnet::gdi::ResourceBitmapLoader> g_loader{nullptr};
} // namespace

void quarnet::gdi::SetResourceBitmapLoader(ResourceBitmapLoader loader)
{
    g_loader = loader;
}

HBITMAP LoadBitmap(HINSTANCE instance, LPCSTR name)
{
    // Resources are known by number only; a pointer above the first 64K is a name, which no
    // resource of ours has.
    const auto value = reinterpret_cast<uintptr_t>(name);
    if (value == 0 || (value >> 16) != 0)
        return nullptr;
    const quarnet::gdi::ResourceBitmapLoader loader = g_loader.load();
    return loader ? loader(instance, static_cast<UINT>(value)) : nullptr;
}

BOOL CBitmap::LoadBitmap(UINT nIDResource)
{
    return LoadBitmap(reinterpret_cast<LPCSTR>(static_cast<uintptr_t>(nIDResource & 0xFFFF)));
}

BOOL CBitmap::LoadBitmap(LPCSTR lpszResourceName)
{
    if (m_hObject)
        return FALSE; // as the framework: one object per CBitmap until DeleteObject
    HBITMAP bitmap = ::LoadBitmap(nullptr, lpszResourceName);
    if (!bitmap)
        return FALSE;
    return Attach(bitmap);
}
