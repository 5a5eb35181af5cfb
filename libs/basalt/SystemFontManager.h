#pragma once
// The program's dialog fonts, derived from the system's message font: the GUI font in the
// character set of the system code page, and a scalable GUI font ("Tahoma", or "Arial" on the
// oldest systems) from which scaled and bold variants are made and kept until process exit.
//
// The fonts themselves belong to the drawing layer; a program's start-up call
// (InstallBasaltIntoWindowLayer) installs its ISystemFontBackend before the manager is first used. Without a backend no font objects exist (the font pointers are
// null), but the logical fonts are still derived from a default message font.

#include "win/String.h"
#include "win/Types.h"

#include <map>
#include <utility>

class CFont;

namespace quarnet
{

// The fields of a logical font (LOGFONT) that the drawing layer creates fonts from.
struct SystemLogFont
{
    LONG height = 0;
    LONG width = 0;
    LONG escapement = 0;
    LONG orientation = 0;
    LONG weight = 400;
    BYTE italic = 0;
    BYTE underline = 0;
    BYTE strikeOut = 0;
    BYTE charSet = 1; // DEFAULT_CHARSET
    BYTE outPrecision = 0;
    BYTE clipPrecision = 0;
    BYTE quality = 0;
    BYTE pitchAndFamily = 0;
    CString faceName;
};

class ISystemFontBackend
{
public:
    virtual ~ISystemFontBackend() = default;
    // The message font of the system's non-client metrics; false when it cannot be read.
    virtual bool GetMessageFont(SystemLogFont& font) = 0;
    // The character set that stands for a code page; false when there is none.
    virtual bool GetCharsetOfCodePage(UINT codePage, BYTE& charSet) = 0;
    // The operating system's version; false when it cannot be read.
    virtual bool GetOsVersion(DWORD& major, DWORD& minor, DWORD& platformId) = 0;
    // A new font (owned by the caller, given back through DeleteFont); null when it cannot be
    // made.
    virtual CFont* CreateFont(const SystemLogFont& font) = 0;
    virtual void DeleteFont(CFont* font) = 0;
};

// The backend of the process's font manager; it must live until process exit. Takes effect
// when set before the manager's first use.
void SetSystemFontBackend(ISystemFontBackend* backend);

class CSystemFontManager
{
public:
    // The process's font manager, built on first use with the installed backend.
    static CSystemFontManager& Instance();

    // A manager over the given backend (null: none), which must outlive it.
    explicit CSystemFontManager(ISystemFontBackend* backend);
    ~CSystemFontManager();
    CSystemFontManager(const CSystemFontManager&) = delete;
    CSystemFontManager& operator=(const CSystemFontManager&) = delete;

    CFont* GetGUIFont() const { return m_guiFont; }
    // The scalable GUI font for scale 1 and not bold; otherwise a variant of it with the height
    // scaled (truncated toward zero) and weight 700 or 400, made once and kept. When a variant
    // cannot be made the scalable GUI font is returned.
    CFont* GetGUIFontTT(double scale, int bold);

    // The fixed-pitch font ("Courier New" at the GUI font's height), where columns of text must
    // line up; made on first request and kept. Null without a backend.
    CFont* GetFixedPitchFont();

    const SystemLogFont& GetGUILogFont() const { return m_guiLogFont; }
    const SystemLogFont& GetGUILogFontTT() const { return m_guiLogFontTT; }

    // The face of the scalable font for an operating-system version: "Arial" on version 4.0 and
    // on 4.x of the NT platform, "Tahoma" otherwise and when the version is unknown.
    static CString ScalableFaceName(bool versionKnown, DWORD major, DWORD minor, DWORD platformId);

private:
    ISystemFontBackend* m_backend;
    CFont* m_guiFont = nullptr;
    CFont* m_guiFontTT = nullptr;
    CFont* m_fixedPitchFont = nullptr;
    SystemLogFont m_guiLogFont;
    SystemLogFont m_guiLogFontTT;
    std::map<std::pair<double, int>, CFont*> m_cache;
};

} // namespace quarnet
