#pragma once
// The program's visual themes: the colours, frame widths and stylers the child frames, tool panels
// and workspace draw with. The program-information object chooses one theme for the whole run.

#include "basalt/RolloutStyler.h"

#include <memory>

namespace quarnet
{
class IVisualTheme
{
public:
    virtual ~IVisualTheme() = default;
    virtual int GetThemeId() const = 0;
    // The workspace behind the child windows, also the outer border of the child frames.
    virtual COLORREF GetWorkspaceColor() const = 0;
    // What lies behind a view's image: the workspace colour when its child frame is maximised, a
    // lighter shade otherwise.
    virtual COLORREF GetBackgroundColor(bool maximized) const = 0;
    // 3 pixels at 96 DPI at the screen's DPI, fixed for the run at the first call.
    virtual int GetFrameWidth() const = 0;
    virtual int GetInnerBorderWidth() const = 0;
    // New references.
    virtual CRefcountPtr<ISplitterStyler> GetSplitterStyler() const = 0;
    virtual CRefcountPtr<IRolloutStyler> GetRolloutStyler() const = 0;
};

class CVisualThemeDefault : public IVisualTheme
{
public:
    // The one default theme, made at the first call.
    static CVisualThemeDefault& Instance();
    int GetThemeId() const override { return 0; }
    COLORREF GetWorkspaceColor() const override;
    COLORREF GetBackgroundColor(bool maximized) const override;
    int GetFrameWidth() const override;
    int GetInnerBorderWidth() const override { return 0; }
    CRefcountPtr<ISplitterStyler> GetSplitterStyler() const override;
    CRefcountPtr<IRolloutStyler> GetRolloutStyler() const override;

private:
    CVisualThemeDefault();

    CRefcountPtr<ISplitterStyler> m_splitter;
    CRefcountPtr<IRolloutStyler> m_rollout;
};

// Flat, darker: the workspace 25 steps darker than the system's, ribbed splitters, flat rollouts.
class CVisualThemeModern : public IVisualTheme
{
public:
    static CVisualThemeModern& Instance();
    int GetThemeId() const override { return 1; }
    COLORREF GetWorkspaceColor() const override;
    COLORREF GetBackgroundColor(bool maximized) const override;
    int GetFrameWidth() const override;
    int GetInnerBorderWidth() const override { return 0; }
    CRefcountPtr<ISplitterStyler> GetSplitterStyler() const override;
    CRefcountPtr<IRolloutStyler> GetRolloutStyler() const override;

private:
    CVisualThemeModern();
    CRefcountPtr<ISplitterStyler> m_splitter;
    CRefcountPtr<IRolloutStyler> m_rollout;
};

// The modern theme's rollouts: flat captions, sizes at the screen's DPI.
class CRolloutStylerModern : public IRolloutStyler, public virtual IRefCounterT<CRefCountMultiThreadModel>
{
public:
    CRolloutStylerModern();
    // 0: the small-caption height; 2: 1; 4: 5; 5: 8; 6: 10; 7: 2 (96-DPI pixels at the screen's DPI).
    int GetMetric(int index) override;
    // 0, 1: the button face; 2: the button shadow; 3: extended system colour 0.
    COLORREF GetColor(int index) override;
    // The caption background and then the window's text, in state 3 when active, else 1.
    void DrawCaption(CWnd* window, CDC* dc, const RECT& rect, int expanded, int active) override;

private:
    CRefcountPtr<CCaptionStylerFlat> m_caption;
};

// The modern theme when the program information asks for it (theme id 1), else the default one;
// asked on every call. Without program information: the default theme.
IVisualTheme* GetVisualTheme();
} // namespace quarnet
