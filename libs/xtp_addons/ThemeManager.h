#pragma once
// Application themes: which paint theme the toolkit draws with, how docking panes look, and the
// shared stylers of the base library that go with them.

#include "win/String.h"
#include "xtp/Defines.h"

class CXTPDockingPaneManager;

namespace quarnet
{
enum e_AppTheme
{
    AppTheme_Auralis = 0, // the organiser program's own look
    AppTheme_Standard = 1,
};

// "AppTheme_Auralis" (exactly) gives the organiser's theme, anything else the standard one.
e_AppTheme StringToAppTheme(const CString& name);

class CThemeManager
{
public:
    // Applies the standard theme.
    CThemeManager();
    CThemeManager(const CThemeManager& other) : m_theme(other.m_theme) {}
    CThemeManager& operator=(const CThemeManager& other)
    {
        m_theme = other.m_theme;
        return *this;
    }
    CThemeManager& operator=(CThemeManager&& other) noexcept
    {
        m_theme = other.m_theme;
        return *this;
    }

    // Stores and applies the theme: paint theme, its style images, the shared control and splitter stylers.
    void SetAppTheme(e_AppTheme theme);
    e_AppTheme GetAppTheme() const { return static_cast<e_AppTheme>(m_theme); }
    // The toolkit paint theme of an application theme: the plain one without visual styles in their
    // normal colour, else the standard one for the standard theme and Office 2007 for the organiser's.
    XTPPaintTheme GetPaintTheme(e_AppTheme theme) const;
    XTPDockingPanePaintTheme GetPanePaintTheme(e_AppTheme theme) const;
    // Gives a pane manager the look and behaviour of the current theme; with `withMargin` a client margin.
    void PreparePaneManager(CXTPDockingPaneManager& manager, int withMargin);

private:
    int IsOldControls() const;
    int m_theme = AppTheme_Standard;
};
} // namespace quarnet
