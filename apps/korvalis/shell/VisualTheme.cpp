/*
 * Supplies colours, a frame width and stylers from two static theme objects and chooses between
 * them by the theme id in the program information. Both themes share the helpers for the
 * background colour and the frame width, so their looks differ in the workspace colour and the
 * stylers. Each theme makes its stylers once, in its constructor, and hands out counted references
 * to them.
 */
#include "korvalis/shell/VisualTheme.h"

#include "afx/SysParams.h"
#include "afx/Wnd.h"
#include "basalt/ColorUtils.h"
#include "basalt/ScreenDPIInfo.h"
#include "korvalis/shell/ApplicationInfo.h"

namespace quarnet
{
namespace
{
// Both themes share it; a later change of the screen's DPI does not change the frames of this run.
int FrameWidth()
{
    // On a 192-DPI screen the 3 becomes 6 at the first call and keeps that value.
    static const int width = CScreenDPIInfo::Instance().ToScreenDPI(3);
    return width;
}

COLORREF Background(const IVisualTheme& theme, bool maximized)
{
    // The colour is asked through the interface, so for the modern theme the 50 steps are added to
    // a colour already darkened by 25.
    return maximized ? theme.GetWorkspaceColor() : Brightness(theme.GetWorkspaceColor(), 50);
}
} // namespace

// ---- default theme

CVisualThemeDefault::CVisualThemeDefault() : m_splitter(new CSplitterStylerFlat), m_rollout(new CRolloutStylerNative) {}

// The object lives until the program ends, so pointers from GetVisualTheme can be kept.
CVisualThemeDefault& CVisualThemeDefault::Instance()
{
    static CVisualThemeDefault theme;
    return theme;
}

COLORREF CVisualThemeDefault::GetWorkspaceColor() const
{
    // Read from Windows on every call, so a changed system colour shows at the next query.
    return GetSysColor(COLOR_APPWORKSPACE);
}

COLORREF CVisualThemeDefault::GetBackgroundColor(bool maximized) const
{
    return Background(*this, maximized);
}

int CVisualThemeDefault::GetFrameWidth() const
{
    return FrameWidth();
}

CRefcountPtr<ISplitterStyler> CVisualThemeDefault::GetSplitterStyler() const
{
    // All callers share this one styler; the returned reference keeps it alive for them.
    return m_splitter;
}

CRefcountPtr<IRolloutStyler> CVisualThemeDefault::GetRolloutStyler() const
{
    return m_rollout;
}

// ---- modern theme

CVisualThemeModern::CVisualThemeModern() : m_splitter(new CSplitterStylerRibbed), m_rollout(new CRolloutStylerModern) {}

CVisualThemeModern& CVisualThemeModern::Instance()
{
    static CVisualThemeModern theme;
    return theme;
}

COLORREF CVisualThemeModern::GetWorkspaceColor() const
{
    return Brightness(GetSysColor(COLOR_APPWORKSPACE), -25);
}

COLORREF CVisualThemeModern::GetBackgroundColor(bool maximized) const
{
    return Background(*this, maximized);
}

int CVisualThemeModern::GetFrameWidth() const
{
    return FrameWidth();
}

CRefcountPtr<ISplitterStyler> CVisualThemeModern::GetSplitterStyler() const
{
    return m_splitter;
}

CRefcountPtr<IRolloutStyler> CVisualThemeModern::GetRolloutStyler() const
{
    return m_rollout;
}

// ---- modern rollouts

CRolloutStylerModern::CRolloutStylerModern() : m_caption(new CCaptionStylerFlat(0)) {}

// On a 144-DPI screen index 5 gives 12 and index 6 gives 15. Indexes without a case, such as 1 and
// 3, give 0.
int CRolloutStylerModern::GetMetric(int index)
{
    const CScreenDPIInfo& dpi = CScreenDPIInfo::Instance();
    switch (index)
    {
    case 0:
        return dpi.ToScreenDPIY(GetSystemMetrics(SM_CYSMCAPTION));
    case 2:
        return dpi.ToScreenDPI(1);
    case 4:
        return dpi.ToScreenDPI(5);
    case 5:
        return dpi.ToScreenDPI(8);
    case 6:
        return dpi.ToScreenDPI(10);
    case 7:
        return dpi.ToScreenDPI(2);
    default:
        return 0;
    }
}

// An index outside 0 to 3 gives 0, which is black as a COLORREF.
COLORREF CRolloutStylerModern::GetColor(int index)
{
    switch (index)
    {
    case 0:
    case 1:
        return GetSysColor(COLOR_BTNFACE);
    case 2:
        return GetSysColor(COLOR_BTNSHADOW);
    case 3:
        return GetExSysColor(0);
    default:
        return 0;
    }
}

// Without a window handle the text stays empty and the background is still drawn. The background
// goes first because the text lies on top of it. The expanded flag has no influence.
void CRolloutStylerModern::DrawCaption(CWnd* window, CDC* dc, const RECT& rect, int, int active)
{
    CString text;
    if (window && window->GetSafeHwnd())
        window->GetWindowText(text);
    const int state = active ? 3 : 1;
    m_caption->DrawBackground(dc, rect, state);
    m_caption->DrawText(dc, rect, text, state);
}

// ---- choice

IVisualTheme* GetVisualTheme()
{
    // Any theme id other than the modern one selects the default theme. The comparison creates the
    // modern theme object even when it is not chosen.
    CRefcountPtr<IApplicationInfo> info = CreateApplicationInfo();
    if (info && info->GetThemeId() == CVisualThemeModern::Instance().GetThemeId())
        return &CVisualThemeModern::Instance();
    return &CVisualThemeDefault::Instance();
}
} // namespace quarnet
