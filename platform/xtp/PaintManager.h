#pragma once
// The paint theme of command bars, status bar and controls, the colours it draws with, and the style
// images that the Office 2007 theme draws with.

#include "xtp/Defines.h"

#include <map>
#include <string>

class CXTPPaintManager
{
public:
    // Replaces the toolkit's paint manager by one of the theme.
    static void SetTheme(XTPPaintTheme theme);
    // Whether a paint manager was made yet.
    static BOOL Exists();
    XTPPaintTheme GetCurrentTheme() const { return m_theme; }

    COLORREF GetBackgroundColor() const;
    COLORREF GetTextColor() const;
    COLORREF GetBorderColor() const;

private:
    friend CXTPPaintManager* XTPPaintManager();
    explicit CXTPPaintManager(XTPPaintTheme theme) : m_theme(theme) {}
    XTPPaintTheme m_theme;
};

// The toolkit's paint manager (made with theme 0 when none exists yet).
CXTPPaintManager* XTPPaintManager();

// The colours of the current paint theme by system colour index (COLOR_BTNFACE 15, COLOR_BTNSHADOW 16 ...).
class CXTPColorManager
{
public:
    COLORREF GetColor(int index) const;
};
CXTPColorManager* XTPColorManager();

// Style images of the Office 2007 theme: colours by section and key, read from a style file of text
// lines "[Section]" and "Key=RRGGBB".
class CXTPOffice2007Images
{
public:
    // Loads the style file; FALSE (and no images) when it is missing or holds no colour.
    BOOL SetHandle(LPCTSTR styleFile);
    BOOL IsValid() const { return !m_colors.empty(); }
    COLORREF GetImageColor(LPCTSTR section, LPCTSTR key, COLORREF defaultColor = (COLORREF)-1) const;
    CString GetStyleFile() const { return m_file; }

private:
    CString m_file;
    std::map<std::string, COLORREF> m_colors; // "section/key" in lower case
};
CXTPOffice2007Images* XTPOffice2007Images();
