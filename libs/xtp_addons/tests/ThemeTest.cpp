// Application themes: the paint and pane themes each choice gives with visual styles on and off, the
// shared stylers they install, the pane manager's preparation and the border of styled controls.
#include "xtp_addons/ControlStylerByPaintTheme.h"
#include "xtp_addons/ThemeManager.h"

#include "afx/PaintDC.h"
#include "afx/WinApp.h"
#include "basalt/ExtentionModule.h"
#include "basalt/ScreenDPIInfo.h"
#include "basalt/SharedControlStylers.h"
#include "basalt/UXThemeLibrary.h"
#include "basalt/Utils.h"
#include "xtp/DockingPaneManager.h"
#include "xtp/ImageManager.h"
#include "xtp/PaintManager.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

using namespace quarnet;

namespace
{
// Scope guard for the shared visual style state. The destructor sets the themed NormalColor state
// rather than the one it found, so an inner guard would not bring back the state of an outer one.
struct VisualStyles
{
    VisualStyles(BOOL themed, const char* color) { CUXThemeLibrary::Instance().SetState(themed, color); }
    ~VisualStyles() { CUXThemeLibrary::Instance().SetState(TRUE, "NormalColor"); }
};
} // namespace

TEST(XtpAddonsModule, RegistersUnderItsFileName)
{
    CExtentionModule* module = CExtentionModule::Find("xtp_addons.dll");
    // The assertion stops the test here, because the next check dereferences the pointer.
    ASSERT_NE(module, nullptr);
    EXPECT_NE(module->GetInstanceHandle(), nullptr);
}

TEST(ThemeManager, ThemeChoicesGiveTheMappedPaintAndPaneThemes)
{
    struct Case
    {
        BOOL themed;
        const char* color;
        e_AppTheme theme;
        XTPPaintTheme paint;
        XTPDockingPanePaintTheme pane;
    };
    // Auralis gives the Office 2007 themes only with styles on and the colour exactly
    // "NormalColor". Styles off, another colour name or the lower-case "normalcolor" give the
    // plain paint theme and the standard pane theme, whatever the choice.
    const Case cases[] = {
        {TRUE, "NormalColor", AppTheme_Standard, xtpThemeStandard, xtpPaneThemeStandard},
        {TRUE, "NormalColor", AppTheme_Auralis, xtpThemeOffice2007, xtpPaneThemeOffice2007},
        {FALSE, "NormalColor", AppTheme_Standard, xtpThemePlain, xtpPaneThemeStandard},
        {FALSE, "NormalColor", AppTheme_Auralis, xtpThemePlain, xtpPaneThemeStandard},
        {TRUE, "Metallic", AppTheme_Auralis, xtpThemePlain, xtpPaneThemeStandard},
        {TRUE, "HomeStead", AppTheme_Standard, xtpThemePlain, xtpPaneThemeStandard},
        {TRUE, "normalcolor", AppTheme_Auralis, xtpThemePlain, xtpPaneThemeStandard},
    };
    for (const Case& c : cases)
    {
        // The guard is declared before the manager, so the style state is set when the theme is
        // chosen and is reset only after the manager is gone.
        VisualStyles styles(c.themed, c.color);
        CThemeManager manager;
        manager.SetAppTheme(c.theme);
        EXPECT_EQ(manager.GetPaintTheme(c.theme), c.paint) << c.color << " " << c.theme;
        EXPECT_EQ(XTPPaintManager()->GetCurrentTheme(), c.paint) << "applied to the toolkit";
        EXPECT_EQ(manager.GetPanePaintTheme(c.theme), c.pane);
        // A new pane manager in each pass shows that the theme comes from this preparation and not
        // from an earlier row.
        CXTPDockingPaneManager panes;
        manager.PreparePaneManager(panes, 0);
        EXPECT_EQ(panes.GetCurrentTheme(), c.pane);
        EXPECT_NE(dynamic_cast<CControlStylerByPaintTheme*>(CSharedControlStylers::Instance().GetControlStyler()),
                  nullptr);
        auto* splitter = dynamic_cast<CSplitterStylerNoborder*>(CSharedControlStylers::Instance().GetSplitterStyler());
        ASSERT_NE(splitter, nullptr);
        EXPECT_EQ(splitter->FillsBackground(), 1);
    }
    // The original gets its theme after the copy was constructed, so the value checked at the end
    // has to come through the assignment.
    CThemeManager standard;
    CThemeManager copy = standard;
    standard.SetAppTheme(AppTheme_Auralis);
    copy = standard;
    EXPECT_EQ(copy.GetAppTheme(), AppTheme_Auralis);
}

// A difference in case, a trailing space or an empty text falls back to the standard theme.
TEST(ThemeManager, StringToAppThemeIsExact)
{
    EXPECT_EQ(StringToAppTheme("AppTheme_Auralis"), AppTheme_Auralis);
    EXPECT_EQ(StringToAppTheme("apptheme_auralis"), AppTheme_Standard);
    EXPECT_EQ(StringToAppTheme("AppTheme_Auralis "), AppTheme_Standard);
    EXPECT_EQ(StringToAppTheme(""), AppTheme_Standard);
}

TEST(ThemeManager, PreparesPanesForTheScreensDpi)
{
    // 144 DPI is one and a half times the usual 96, which gives the factor 3 / 2 expected below.
    CScreenDPIInfo::Instance().SetDPI(144, 144);
    CThemeManager manager;
    CXTPDockingPaneManager framePanes, viewPanes;
    // Read before the preparation, which scales this height in place.
    const int caption = framePanes.GetPaintManager()->m_nCaptionHeight;
    manager.PreparePaneManager(framePanes, 1);
    manager.PreparePaneManager(viewPanes, 0);
    // The DPI is shared state, so it goes back to 96 as soon as both managers are prepared; the
    // sizes checked below were fixed during preparation.
    CScreenDPIInfo::Instance().SetDPI(96, 96);
    EXPECT_EQ(framePanes.GetPaintManager()->m_nCaptionHeight, caption * 3 / 2);
    EXPECT_EQ(framePanes.GetPaintManager()->m_nSplitterSize, 2);
    EXPECT_EQ(framePanes.GetClientMargin(), 3);
    EXPECT_EQ(viewPanes.GetClientMargin(), 0);
    EXPECT_EQ(framePanes.IsKeyboardNavigateEnabled(), 0u);
    EXPECT_EQ(framePanes.GetImageManager(), XTPImageManager());
    EXPECT_FALSE(framePanes.IsCloseGroupOnButtonClick());
    EXPECT_TRUE(framePanes.IsAlphaDockingContext());
}

TEST(ControlStylerByPaintTheme, BordersOnlyStaticEdgeControlsInTheThemeColour)
{
    CWinApp app("xtpaddonsstyler");
    // The Office 2007 style file beside the program gives the frame colour of that theme.
    const std::filesystem::path styles = std::filesystem::path(GetPathToExe().GetString()) / "Styles";
    std::filesystem::create_directories(styles);
    {
        // The stream is a temporary, closed at the end of this statement, so the text is on disk
        // before the theme is applied.
        std::ofstream(styles / "Office2007Blue.dll") << "[Window]\nWindowFrame=1A2B3C\n";
    }
    CThemeManager manager;
    manager.SetAppTheme(AppTheme_Auralis);
    // Removed before the first assertion, so a failure leaves no folder behind. The colour checked
    // below must therefore already be loaded.
    std::filesystem::remove_all(styles);
    ASSERT_EQ(XTPPaintManager()->GetCurrentTheme(), xtpThemeOffice2007);
    CControlStylerByPaintTheme styler;
    EXPECT_EQ(styler.GetControlBorderColor(), RGB(0x1A, 0x2B, 0x3C));
    manager.SetAppTheme(AppTheme_Standard);
    // The same styler object has to follow the change of theme.
    EXPECT_EQ(styler.GetControlBorderColor(), XTPColorManager()->GetColor(16));

    CWnd parent, plain, edged;
    ASSERT_TRUE(parent.CreateEx(0, "AfxWnd", "dlg", WS_POPUP | WS_VISIBLE, RECT{0, 0, 200, 100}, nullptr, 0));
    ASSERT_TRUE(plain.CreateEx(0, "AfxWnd", "", WS_CHILD | WS_VISIBLE, RECT{5, 5, 50, 50}, &parent, 1));
    ASSERT_TRUE(
        edged.CreateEx(WS_EX_STATICEDGE, "AfxWnd", "", WS_CHILD | WS_VISIBLE, RECT{60, 5, 120, 50}, &parent, 2));
    EXPECT_EQ(styler.DrawControlBorder(nullptr), 0);
    EXPECT_EQ(styler.DrawControlBorder(&plain), 0);
    EXPECT_EQ(styler.DrawControlBorder(&edged), 1);
    // A window DC covers the whole window and not just its client area, so pixel (0, 0) is the
    // outer corner where the border runs.
    CWindowDC dc(&edged);
    EXPECT_EQ(dc.GetPixel(0, 0), styler.GetControlBorderColor());
}
