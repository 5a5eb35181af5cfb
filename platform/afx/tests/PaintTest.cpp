// Painting through the windows' backing images: invalidation, the messages of a paint and what their
// contexts reach.
#include "afx/PaintDC.h"
#include "afx/WinApp.h"
#include "afx/WndImpl.h"

#include <QtCore/QEvent>
#include <QtCore/QObject>
#include <QtGui/QImage>
#include <QtGui/QPixmap>
#include <QtWidgets/QWidget>

#include <gtest/gtest.h>

#include <vector>

namespace
{
constexpr COLORREF kRed = RGB(255, 0, 0);
constexpr COLORREF kBlue = RGB(0, 0, 255);

class Painted : public CWnd
{
public:
    std::vector<UINT> seq;
    std::vector<RECT> paintRects;
    BOOL eraseHandled = FALSE;
    BOOL lastErasePending = FALSE;
    void OnNcPaint()
    {
        seq.push_back(WM_NCPAINT);
        CWnd::OnNcPaint();
    }
    BOOL OnEraseBkgnd(CDC* dc)
    {
        seq.push_back(WM_ERASEBKGND);
        return eraseHandled ? TRUE : CWnd::OnEraseBkgnd(dc);
    }
    void OnPaint()
    {
        seq.push_back(WM_PAINT);
        CPaintDC dc(this);
        paintRects.push_back(dc.m_ps.rcPaint);
        lastErasePending = dc.m_ps.fErase;
        // The whole client area in red: only the part being painted may change.
        RECT all;
        GetClientRect(&all);
        dc.FillSolidRect(&all, kRed);
    }
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(Painted, CWnd)
ON_WM_NCPAINT()
ON_WM_ERASEBKGND()
ON_WM_PAINT()
END_MESSAGE_MAP()

COLORREF ClientPixel(CWnd& w, int x, int y)
{
    CClientDC dc(&w);
    return dc.GetPixel(x, y);
}

bool SameRect(const RECT& a, const RECT& b)
{
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

TEST(Painting, InvalidatedPartsArePaintedOnceAndOnlyThere)
{
    CWinApp app("afxpaint");
    Painted w;
    ASSERT_TRUE(w.CreateEx(0, "AfxWnd", "painted", WS_POPUP | WS_VISIBLE | WS_CAPTION | WS_BORDER, RECT{0, 0, 120, 100},
                           nullptr, 0));
    w.UpdateWindow();
    EXPECT_EQ(w.seq, (std::vector<UINT>{WM_NCPAINT, WM_PAINT, WM_ERASEBKGND}))
        << "a new window is painted whole, erased from BeginPaint";
    RECT client;
    w.GetClientRect(&client);
    ASSERT_EQ(w.paintRects.size(), 1u);
    EXPECT_TRUE(SameRect(w.paintRects[0], client));
    EXPECT_EQ(ClientPixel(w, 0, 0), kRed);
    EXPECT_EQ(ClientPixel(w, client.right - 1, client.bottom - 1), kRed);
    {
        // The frame is outside the client area: the window's context reaches it, the client's does not.
        CWindowDC frame(&w);
        EXPECT_NE(frame.GetPixel(0, 0), kRed);
        CClientDC inside(&w);
        EXPECT_EQ(inside.GetPixel(-1, -1), CLR_INVALID);
    }

    // Nothing waiting: no messages.
    w.seq.clear();
    w.UpdateWindow();
    EXPECT_TRUE(w.seq.empty());

    // Drawing outside a paint stays until that part is painted again.
    {
        CClientDC dc(&w);
        dc.FillSolidRect(0, 0, 100, 60, kBlue);
    }
    RECT part{10, 20, 30, 25};
    w.InvalidateRect(&part, FALSE);
    RECT waiting;
    EXPECT_TRUE(w.GetUpdateRect(&waiting));
    EXPECT_TRUE(SameRect(waiting, part));
    w.UpdateWindow();
    EXPECT_EQ(w.seq, (std::vector<UINT>{WM_PAINT})) << "no erasing when not asked";
    EXPECT_TRUE(SameRect(w.paintRects.back(), part));
    EXPECT_EQ(ClientPixel(w, 10, 20), kRed);
    EXPECT_EQ(ClientPixel(w, 29, 24), kRed);
    EXPECT_EQ(ClientPixel(w, 30, 24), kBlue) << "the paint is clipped to the invalid part";
    EXPECT_EQ(ClientPixel(w, 9, 20), kBlue);
    EXPECT_FALSE(w.GetUpdateRect(&waiting));

    // Invalid parts gather; an erase request is kept; a handled erase leaves nothing pending.
    w.seq.clear();
    RECT a{0, 0, 5, 5}, b{40, 10, 50, 30};
    w.InvalidateRect(&a, FALSE);
    w.InvalidateRect(&b, TRUE);
    w.eraseHandled = TRUE;
    w.UpdateWindow();
    EXPECT_EQ(w.seq, (std::vector<UINT>{WM_PAINT, WM_ERASEBKGND}));
    EXPECT_TRUE(SameRect(w.paintRects.back(), RECT{0, 0, 50, 30}));
    EXPECT_FALSE(w.lastErasePending);

    // A part outside the client area is nothing to paint; validating removes what waits.
    w.seq.clear();
    RECT outside{500, 500, 600, 600};
    w.InvalidateRect(&outside);
    w.Invalidate();
    w.ValidateRect(nullptr);
    w.UpdateWindow();
    EXPECT_TRUE(w.seq.empty());

    // The frame is painted again when asked.
    w.RedrawWindow(nullptr, nullptr, RDW_FRAME | RDW_UPDATENOW);
    EXPECT_EQ(w.seq, (std::vector<UINT>{WM_NCPAINT}));
    w.DestroyWindow();
}

TEST(Painting, TwoInvalidatedCornersRepaintOnlyTheCorners)
{
    CWinApp app("afxpaint");
    Painted w;
    ASSERT_TRUE(w.CreateEx(0, "AfxWnd", "painted", WS_POPUP | WS_VISIBLE, RECT{0, 0, 200, 100}, nullptr, 0));
    w.UpdateWindow();
    {
        CClientDC dc(&w);
        dc.FillSolidRect(0, 0, 200, 100, kBlue);
    }
    const RECT topLeft{0, 0, 10, 10}, bottomRight{190, 90, 200, 100};
    w.InvalidateRect(&topLeft, FALSE);
    w.InvalidateRect(&bottomRight, FALSE);
    RECT box;
    ASSERT_TRUE(w.GetUpdateRect(&box));
    EXPECT_TRUE(SameRect(box, RECT{0, 0, 200, 100})) << "the update rectangle is the box around both";
    w.UpdateWindow();
    EXPECT_EQ(ClientPixel(w, 0, 0), kRed);
    EXPECT_EQ(ClientPixel(w, 9, 9), kRed);
    EXPECT_EQ(ClientPixel(w, 199, 99), kRed);
    EXPECT_EQ(ClientPixel(w, 190, 90), kRed);
    // Everything between the corners kept what it had.
    EXPECT_EQ(ClientPixel(w, 100, 50), kBlue);
    EXPECT_EQ(ClientPixel(w, 10, 0), kBlue);
    EXPECT_EQ(ClientPixel(w, 189, 99), kBlue);
    EXPECT_EQ(ClientPixel(w, 0, 99), kBlue);

    // Validating one corner leaves the other waiting; a region handle invalidates its own parts.
    w.InvalidateRect(&topLeft, FALSE);
    w.InvalidateRect(&bottomRight, FALSE);
    w.ValidateRect(&topLeft);
    ASSERT_TRUE(w.GetUpdateRect(&box));
    EXPECT_TRUE(SameRect(box, bottomRight));
    w.ValidateRect(nullptr);
    CRgn two;
    two.CreateRectRgn(0, 90, 10, 100);
    CRgn other;
    other.CreateRectRgn(190, 0, 200, 10);
    two.CombineRgn(&two, &other, RGN_OR);
    {
        CClientDC dc(&w);
        dc.FillSolidRect(0, 0, 200, 100, kBlue);
    }
    w.RedrawWindow(nullptr, &two, RDW_INVALIDATE | RDW_UPDATENOW);
    EXPECT_EQ(ClientPixel(w, 5, 95), kRed);
    EXPECT_EQ(ClientPixel(w, 195, 5), kRed);
    EXPECT_EQ(ClientPixel(w, 100, 50), kBlue);
    w.DestroyWindow();
}

// Blue where a child window lies over its parent.
class BlueChild : public CWnd
{
public:
    void OnPaint()
    {
        CPaintDC dc(this);
        RECT all;
        GetClientRect(&all);
        dc.FillSolidRect(&all, kBlue);
    }
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(BlueChild, CWnd)
ON_WM_PAINT()
END_MESSAGE_MAP()

TEST(Painting, AParentAroundItsChildShowsItsOwnPixelsInEveryExposedPart)
{
    // The parent's part on screen is the ring around the child: several rectangles, each handed
    // to the screen on its own.
    CWinApp app("afxpaintring");
    Painted parent;
    ASSERT_TRUE(parent.CreateEx(0, "AfxWnd", "ring", WS_POPUP | WS_VISIBLE, RECT{0, 0, 120, 90}, nullptr, 0));
    BlueChild child;
    ASSERT_TRUE(child.CreateEx(0, "AfxWnd", "", WS_CHILD | WS_VISIBLE, RECT{30, 20, 90, 70}, &parent, 1));
    parent.UpdateWindow();
    child.UpdateWindow();
    QWidget* widget = quarnet::afx::detail::WidgetOf(parent.m_hWnd);
    ASSERT_NE(widget, nullptr);
    const QImage shown = widget->grab().toImage();
    ASSERT_EQ(shown.width(), 120);
    const QRgb red = qRgb(255, 0, 0), blue = qRgb(0, 0, 255);
    struct Probe
    {
        int x, y;
        QRgb colour;
    };
    for (const Probe& p : {Probe{0, 0, red}, Probe{119, 89, red}, Probe{29, 45, red}, Probe{90, 45, red},
                           Probe{60, 19, red}, Probe{60, 70, red}, Probe{30, 20, blue}, Probe{89, 69, blue},
                           Probe{60, 45, blue}})
        EXPECT_EQ(shown.pixel(p.x, p.y) | 0xFF000000u, p.colour) << p.x << "," << p.y;
    child.DestroyWindow();
    parent.DestroyWindow();
}

// Counts the paint events Qt sends a widget.
class PaintEvents : public QObject
{
public:
    int count = 0;
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::Paint)
            ++count;
        return false;
    }
};

// A parent that clips its children (WS_CLIPCHILDREN) neither erases nor paints under them, and
// what a child leaves (hidden, moved, destroyed) waits for the parent's next paint; a parent that
// does not clip paints everything, so nothing waits for it. Drawing switched back on shows what
// waits in the parent and repaints no child.
TEST(Painting, AParentThatClipsItsChildrenLeavesTheirPlacesAndRepaintsWhatTheyLeave)
{
    CWinApp app("afxpaintclip");
    Painted parent;
    ASSERT_TRUE(parent.CreateEx(0, "AfxWnd", "clipping", WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN, RECT{0, 0, 120, 90},
                                nullptr, 0));
    BlueChild child;
    ASSERT_TRUE(child.CreateEx(0, "AfxWnd", "", WS_CHILD | WS_VISIBLE, RECT{30, 20, 90, 70}, &parent, 1));
    parent.UpdateWindow();
    child.UpdateWindow();
    EXPECT_EQ(ClientPixel(parent, 0, 0), kRed);
    EXPECT_EQ(ClientPixel(parent, 29, 45), kRed);
    EXPECT_NE(ClientPixel(parent, 60, 45), kRed) << "painted under the child";
    RECT waiting;
    EXPECT_FALSE(parent.GetUpdateRect(&waiting));

    // Moved to the right: the part it left waits; then painted, as the screen shows.
    child.MoveWindow(50, 20, 60, 50);
    ASSERT_TRUE(parent.GetUpdateRect(&waiting));
    EXPECT_TRUE(SameRect(waiting, RECT{30, 20, 50, 70}));
    parent.UpdateWindow();
    EXPECT_EQ(ClientPixel(parent, 40, 45), kRed);
    EXPECT_NE(ClientPixel(parent, 60, 45), kRed);

    // Drawing off and on again: what was invalidated meanwhile is shown, the child is not repainted.
    quarnet::afx::PumpPending();
    PaintEvents childPaints;
    quarnet::afx::detail::WidgetOf(child.m_hWnd)->installEventFilter(&childPaints);
    parent.SetRedraw(FALSE);
    RECT corner{0, 0, 10, 10};
    parent.InvalidateRect(&corner);
    parent.SetRedraw(TRUE);
    quarnet::afx::PumpPending();
    EXPECT_EQ(childPaints.count, 0);
    EXPECT_FALSE(parent.GetUpdateRect(&waiting)) << "the parent painted what waited";

    // Hidden: its whole place waits, and is painted.
    parent.seq.clear();
    child.ShowWindow(SW_HIDE);
    ASSERT_TRUE(parent.GetUpdateRect(&waiting));
    EXPECT_TRUE(SameRect(waiting, RECT{50, 20, 110, 70}));
    parent.UpdateWindow();
    EXPECT_EQ(ClientPixel(parent, 60, 45), kRed);
    const QImage shown = quarnet::afx::detail::WidgetOf(parent.m_hWnd)->grab().toImage();
    EXPECT_EQ(shown.pixel(60, 45) | 0xFF000000u, qRgb(255, 0, 0));
    child.ShowWindow(SW_SHOW);
    child.DestroyWindow();
    EXPECT_TRUE(parent.GetUpdateRect(&waiting)) << "a destroyed child leaves its place";
    parent.DestroyWindow();

    // A parent that paints under its children has nothing to catch up.
    Painted plain;
    ASSERT_TRUE(plain.CreateEx(0, "AfxWnd", "plain", WS_POPUP | WS_VISIBLE, RECT{0, 0, 120, 90}, nullptr, 0));
    BlueChild other;
    ASSERT_TRUE(other.CreateEx(0, "AfxWnd", "", WS_CHILD | WS_VISIBLE, RECT{30, 20, 90, 70}, &plain, 1));
    plain.UpdateWindow();
    EXPECT_EQ(ClientPixel(plain, 60, 45), kRed);
    other.ShowWindow(SW_HIDE);
    EXPECT_FALSE(plain.GetUpdateRect(&waiting));
    other.DestroyWindow();
    plain.DestroyWindow();
}

TEST(Painting, ContextsOfMissingWindowsAndForeignHandlesFailCleanly)
{
    CWinApp app("afxpaintbad");
    PAINTSTRUCT ps;
    EXPECT_EQ(::BeginPaint(nullptr, &ps), nullptr);
    EXPECT_FALSE(::EndPaint(nullptr, &ps));
    EXPECT_EQ(::GetDC(reinterpret_cast<HWND>(0x7777)), nullptr);
    EXPECT_FALSE(::InvalidateRect(reinterpret_cast<HWND>(0x7777), nullptr, TRUE));
    CWnd w;
    ASSERT_TRUE(w.CreateEx(0, "AfxWnd", "w", WS_POPUP | WS_VISIBLE, RECT{0, 0, 40, 40}, nullptr, 0));
    HDC memory = ::CreateCompatibleDC(nullptr);
    EXPECT_EQ(::ReleaseDC(w.m_hWnd, memory), 0) << "a context the window did not hand out stays its owner's";
    EXPECT_NE(::GetDeviceCaps(memory, BITSPIXEL), 0) << "and is still usable";
    ::DeleteDC(memory);
    HDC screen = ::GetDC(nullptr);
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(::ReleaseDC(w.m_hWnd, screen), 0) << "released against the wrong window";
    EXPECT_EQ(::ReleaseDC(nullptr, screen), 1);
    {
        CPaintDC none(nullptr); // draws nowhere, ends cleanly
        none.FillSolidRect(0, 0, 10, 10, kRed);
    }
    // A window made empty has nothing to paint and still gives a context.
    w.MoveWindow(0, 0, 0, 0);
    CClientDC dc(&w);
    EXPECT_NE(dc.GetSafeHdc(), nullptr);
    dc.FillSolidRect(0, 0, 10, 10, kRed);
    w.DestroyWindow();
}

TEST(Painting, FontsGoToTheWindowAndBack)
{
    CWinApp app("afxfont");
    CWnd w;
    ASSERT_TRUE(w.CreateEx(0, "AfxWnd", "w", WS_POPUP, RECT{0, 0, 40, 40}, nullptr, 0));
    EXPECT_EQ(w.GetFont(), nullptr);
    CFont font;
    ASSERT_TRUE(font.CreatePointFont(90, "Sans"));
    w.SetFont(&font);
    ASSERT_NE(w.GetFont(), nullptr);
    EXPECT_EQ(w.GetFont()->GetSafeHandle(), font.GetSafeHandle());
    w.SetFont(nullptr);
    EXPECT_EQ(w.GetFont(), nullptr);
    w.DestroyWindow();
}
} // namespace
