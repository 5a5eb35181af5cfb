#pragma once
// Stylers: shared objects that give windows of the programs one look (borders of controls, splitter
// bars). A program registers the ones it wants in CSharedControlStylers; windows ask the table.

#include "basalt/RefCount.h"
#include "win/Types.h"

class CWnd;
class CDC;
struct tagRECT;

namespace quarnet
{
// Root of every styler; reference counted, held by the shared table and by whoever uses one.
class IStylerBase : public virtual IRefCounterBase
{
};

// How dialog controls draw their borders.
class IControlStyler : public IStylerBase
{
public:
    virtual COLORREF GetControlBorderColor() = 0;
    // Draws the window's border when the styler has one for it; 1 when it drew, 0 when the window
    // keeps its ordinary border.
    virtual int DrawControlBorder(CWnd* window) = 0;
};

// How the bars between the parts of a split window look.
class ISplitterStyler : public IStylerBase
{
public:
    // Thickness of the bar in pixels.
    virtual int GetSplitterWidth() = 0;
    // Paints the bar (rectangle in the device context's coordinates).
    virtual void DrawSplitter(CDC* dc, const RECT& bar, bool vertical) = 0;
};

// A splitter bar without border lines: a plain strip, filled with the face colour when asked.
class CSplitterStylerNoborder : public ISplitterStyler, public virtual IRefCounterT<CRefCountMultiThreadModel>
{
public:
    explicit CSplitterStylerNoborder(int fillBackground);
    int GetSplitterWidth() override;
    void DrawSplitter(CDC* dc, const RECT& bar, bool vertical) override;
    int FillsBackground() const { return m_fill; }

private:
    int m_fill;
};

// A splitter bar drawn as a flat strip with one line on each long side.
class CSplitterStylerFlat : public ISplitterStyler, public virtual IRefCounterT<CRefCountMultiThreadModel>
{
public:
    int GetSplitterWidth() override;
    void DrawSplitter(CDC* dc, const RECT& bar, bool vertical) override;
};

// A splitter bar with a few short ribs across its middle, a grip to take hold of.
class CSplitterStylerRibbed : public ISplitterStyler, public virtual IRefCounterT<CRefCountMultiThreadModel>
{
public:
    int GetSplitterWidth() override;
    void DrawSplitter(CDC* dc, const RECT& bar, bool vertical) override;
};
} // namespace quarnet
