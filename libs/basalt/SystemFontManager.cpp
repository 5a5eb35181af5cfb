/*
 * Derives two logical fonts in the constructor, has the backend create them, and makes further
 * variants on request. The order there matters: the character set is settled before the GUI font
 * is created and copied as the base of the scalable one. Created fonts stay owned by the manager
 * and its destructor gives them back, so callers must not delete the pointers they receive.
 */
#include "basalt/SystemFontManager.h"

#include "win/CodePage.h"

#include <cmath>

namespace quarnet
{

namespace
{
constexpr DWORD kPlatformNt = 2; // VER_PLATFORM_WIN32_NT

ISystemFontBackend*& Backend()
{
    static ISystemFontBackend* backend = nullptr;
    return backend;
}

// The message font of current Windows versions, for a process without a drawing layer.
SystemLogFont DefaultMessageFont()
{
    SystemLogFont font;
    font.height = -12;
    font.weight = 400;
    font.charSet = 1; // DEFAULT_CHARSET
    font.faceName = "Segoe UI";
    return font;
}
} // namespace

void SetSystemFontBackend(ISystemFontBackend* backend)
{
    Backend() = backend;
}

CSystemFontManager& CSystemFontManager::Instance()
{
    // Backend() is read once, when this static is initialised; a backend set later is not seen
    // here.
    static CSystemFontManager manager(Backend());
    return manager;
}

CString CSystemFontManager::ScalableFaceName(bool versionKnown, DWORD major, DWORD minor, DWORD platformId)
{
    // Version 4.10 gets Arial only on the NT platform, while 4.0 gets it on any.
    if (versionKnown && major == 4 && (minor == 0 || platformId == kPlatformNt))
        return "Arial";
    return "Tahoma";
}

CSystemFontManager::CSystemFontManager(ISystemFontBackend* backend) : m_backend(backend)
{
    m_guiLogFont = DefaultMessageFont();
    // A failed call may have altered some fields, so the default is restored whole.
    if (m_backend && !m_backend->GetMessageFont(m_guiLogFont))
        m_guiLogFont = DefaultMessageFont();

    BYTE charSet = 0;
    if (m_backend && m_backend->GetCharsetOfCodePage(GetACP(), charSet))
        m_guiLogFont.charSet = charSet;
    if (m_backend)
        m_guiFont = m_backend->CreateFont(m_guiLogFont);

    m_guiLogFontTT = m_guiLogFont;
    DWORD major = 0, minor = 0, platformId = 0;
    const bool known = m_backend && m_backend->GetOsVersion(major, minor, platformId);
    m_guiLogFontTT.faceName = ScalableFaceName(known, major, minor, platformId);
    if (m_backend)
        m_guiFontTT = m_backend->CreateFont(m_guiLogFontTT);
}

CSystemFontManager::~CSystemFontManager()
{
    if (!m_backend)
        return;
    // The cache holds only fonts created for a variant; the m_guiFontTT fallback is never entered,
    // so it is not deleted twice.
    for (auto& [key, font] : m_cache)
        m_backend->DeleteFont(font);
    if (m_fixedPitchFont)
        m_backend->DeleteFont(m_fixedPitchFont);
    if (m_guiFontTT)
        m_backend->DeleteFont(m_guiFontTT);
    if (m_guiFont)
        m_backend->DeleteFont(m_guiFont);
}

CFont* CSystemFontManager::GetGUIFontTT(double scale, int bold)
{
    if (std::fabs(scale - 1.0) <= 1e-5 && bold == 0)
        return m_guiFontTT;
    // A scale no font can have is not made (a NaN would also upset the cache's order).
    if (!std::isfinite(scale) || std::fabs(scale) > 1e4)
        return m_guiFontTT;
    const auto key = std::make_pair(scale, bold);
    if (const auto it = m_cache.find(key); it != m_cache.end())
        return it->second;

    SystemLogFont font = m_guiLogFontTT;
    const double height = static_cast<double>(font.height) * scale;
    // Keeps the cast to LONG below in range.
    if (std::fabs(height) > 1e6)
        return m_guiFontTT;
    // A height of -12 at scale 1.3 gives -15.6, cut to -15.
    font.height = static_cast<LONG>(height);
    font.weight = bold ? 700 : 400;
    CFont* created = m_backend ? m_backend->CreateFont(font) : nullptr;
    // A failure is not cached, so the next request for this key tries again.
    if (!created)
        return m_guiFontTT;
    m_cache.emplace(key, created);
    return created;
}

CFont* CSystemFontManager::GetFixedPitchFont()
{
    if (!m_fixedPitchFont && m_backend)
    {
        SystemLogFont font = m_guiLogFont;
        font.faceName = "Courier New";
        font.pitchAndFamily = 0x31; // FIXED_PITCH | FF_MODERN
        m_fixedPitchFont = m_backend->CreateFont(font);
    }
    return m_fixedPitchFont;
}

} // namespace quarnet
