#pragma once
// Stylers of rollouts (panels of collapsible sections with a caption each) and of the captions
// themselves. A theme hands them out; rollouts ask them for sizes, colours and caption drawing.

#include "basalt/ControlStyler.h"

struct tagRECT;

namespace quarnet
{
// How a rollout looks. Metric and colour indexes are the rollout's: metric 0 is the caption height,
// 2 the border width, 4 the gap between sections, 5 the indent of the section contents, 6 the
// margin around them, 7 the caption's edge width; colour 0 is the panel background, 1 the section
// background, 2 the border, 3 the caption edge. Unknown indexes give 0.
class IRolloutStyler : public IStylerBase
{
public:
    virtual int GetMetric(int index) = 0;
    virtual COLORREF GetColor(int index) = 0;
    // Draws a section's caption, the window's text in the rectangle (the context's coordinates);
    // `expanded` tells whether the section is open, `active` whether it holds the focus.
    virtual void DrawCaption(CWnd* window, CDC* dc, const RECT& rect, int expanded, int active) = 0;
};

// How a caption is drawn: its background, then its text on top. States: 1 normal, 3 active (bit
// 2 set), others as 1.
class ICaptionStyler : public IStylerBase
{
public:
    virtual void DrawBackground(CDC* dc, const RECT& rect, int state) = 0;
    virtual void DrawText(CDC* dc, const RECT& rect, const char* text, int state) = 0;
};

// A flat caption: one colour, no edges; active captions in the caption colours of the system,
// normal ones in the button face.
class CCaptionStylerFlat : public ICaptionStyler, public virtual IRefCounterT<CRefCountMultiThreadModel>
{
public:
    explicit CCaptionStylerFlat(int style = 0) : m_style(style) {}
    void DrawBackground(CDC* dc, const RECT& rect, int state) override;
    void DrawText(CDC* dc, const RECT& rect, const char* text, int state) override;
    int GetStyle() const { return m_style; }

private:
    int m_style;
};

// The rollout look of the system's own controls: raised captions in the button face.
class CRolloutStylerNative : public IRolloutStyler, public virtual IRefCounterT<CRefCountMultiThreadModel>
{
public:
    int GetMetric(int index) override;
    COLORREF GetColor(int index) override;
    void DrawCaption(CWnd* window, CDC* dc, const RECT& rect, int expanded, int active) override;
};
} // namespace quarnet
