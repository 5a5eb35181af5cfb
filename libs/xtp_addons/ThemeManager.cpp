/*
 * Turns an application theme into toolkit settings. The theme number is stored per object, but
 * applying it changes the process-wide paint manager, style images and shared stylers, so the last
 * call wins for the whole program. Pane managers are not updated by a theme change: each takes the
 * stored theme when it is prepared.
 */
#include "xtp_addons/ThemeManager.h"

#include "basalt/ScreenDPIInfo.h"
#include "basalt/SharedControlStylers.h"
#include "basalt/UXThemeLibrary.h"
#include "basalt/Utils.h"
#include "win/FileSystem.h"
#include "xtp/DockingPaneManager.h"
#include "xtp/ImageManager.h"
#include "xtp/PaintManager.h"
#include "xtp_addons/ControlStylerByPaintTheme.h"

namespace quarnet
{
e_AppTheme StringToAppTheme(const CString& name)
{
    return name == "AppTheme_Auralis" ? AppTheme_Auralis : AppTheme_Standard;
}

CThemeManager::CThemeManager()
{
    // Constructing a manager therefore resets the look of the whole program; copying one only
    // copies the number.
    SetAppTheme(AppTheme_Standard);
}

int CThemeManager::IsOldControls() const
{
    const CUXThemeLibrary& ux = CUXThemeLibrary::Instance();
    // Visual styles in another colour scheme count as old controls too, which overrides the chosen
    // theme in both mappings below.
    return !ux.IsAppThemed() || ux.GetThemeColorName() != "NormalColor";
}

XTPPaintTheme CThemeManager::GetPaintTheme(e_AppTheme theme) const
{
    if (IsOldControls())
        return xtpThemePlain;
    return theme == AppTheme_Standard ? xtpThemeStandard : xtpThemeOffice2007;
}

XTPDockingPanePaintTheme CThemeManager::GetPanePaintTheme(e_AppTheme theme) const
{
    if (IsOldControls() || theme == AppTheme_Standard)
        return xtpPaneThemeStandard;
    return xtpPaneThemeOffice2007;
}

void CThemeManager::SetAppTheme(e_AppTheme theme)
{
    m_theme = theme;
    const XTPPaintTheme paint = GetPaintTheme(theme);
    if (paint == xtpThemeOffice2007)
    {
        // A missing style file leaves the theme without its images; nothing to report.
        const CString file = win::ToNativePath(GetPathToExe() + "\\Styles\\Office2007Blue.dll");
        // The images are set before the theme that draws with them is switched on.
        XTPOffice2007Images()->SetHandle(file);
    }
    CXTPPaintManager::SetTheme(paint);
    CSharedControlStylers& stylers = CSharedControlStylers::Instance();
    stylers.SetStyler(CSharedControlStylers::kControlStyler, new CControlStylerByPaintTheme);
    stylers.SetStyler(CSharedControlStylers::kSplitterStyler, new CSplitterStylerNoborder(1));
}

void CThemeManager::PreparePaneManager(CXTPDockingPaneManager& manager, int withMargin)
{
    manager.SetTheme(GetPanePaintTheme(static_cast<e_AppTheme>(m_theme)));
    manager.SetAlphaDockingContext(TRUE);
    manager.SetShowDockingContextStickers(TRUE);
    manager.SetShowContentsWhileDragging(TRUE);
    manager.SetThemedFloatingFrames(TRUE);
    manager.SetCloseGroupOnButtonClick(FALSE);
    manager.SetHideGroupOnButtonClick(FALSE);
    manager.EnableKeyboardNavigate(0);
    // At 144 DPI the scale is 1.5: a caption height of 18 becomes 27 and the margin 3, while the
    // splitter stays at 2 pixels.
    const double scale = CScreenDPIInfo::Instance().GetDPIX() / 96.0;
    CXTPDockingPanePaintManager* paint = manager.GetPaintManager();
    paint->m_nCaptionHeight = static_cast<int>(paint->m_nCaptionHeight * scale);
    paint->m_nSplitterSize = 2;
    if (withMargin)
        manager.SetClientMargin(static_cast<int>(2 * scale));
    // Takes a reference on the shared image manager on behalf of the pane manager that is given
    // it.
    XTPImageManager()->InternalAddRef();
    manager.SetImageManager(XTPImageManager());
}
} // namespace quarnet
