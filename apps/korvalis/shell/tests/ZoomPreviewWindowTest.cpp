/*
 * Drives the preview with Qt mouse events over a live thermogram view, and checks how it scrolls
 * that view, shows its frame and limits its repaints. The fixture sets up a document with its
 * view, a host window and the preview inside it, so that input on the preview can be checked
 * against the scroll position of the view. Posted work runs only when the message queue is pumped,
 * which is why the tests pump before they check a result. The playback test also replaces the
 * clock, so repaint intervals pass without waiting.
 */
#include "korvalis/shell/ZoomPreviewWindow.h"

#include "korvalis/document/ViewTransform.h"
#include "korvalis/shell/AppMessage.h"
#include "korvalis/shell/AppMessageSender.h"
#include "korvalis/shell/tests/ThermoViewFixture.h"
#include "testsupport/SettableClock.h"

#include <QtTest/QTest>

#include <gtest/gtest.h>

using namespace quarnet;
using quarnet::testing::GradientImage;
using quarnet::testing::ThermoViewFixture;

namespace
{
// The preview in a window of its own, `w` × `h` client pixels.
struct PreviewFixture
{
    // Declared before the host, so the document and its view are destroyed last, after the
    // destructor has taken the preview down.
    ThermoViewFixture f;
    CWnd host;
    ZoomPreviewWindow* preview = new ZoomPreviewWindow;

    PreviewFixture(int w, int h)
    {
        host.CreateEx(0, "PreviewHost", "View Finder", WS_POPUP | WS_VISIBLE, CRect(600, 0, 600 + w, h), nullptr, 0);
        preview->Create(&host, 4, 0);
        preview->MoveWindow(0, 0, w, h);
        preview->ShowWindow(SW_SHOW);
        // The document is attached once the preview has its final size, then one immediate paint
        // and a pump leave nothing waiting when a test begins.
        preview->SetDocument(f.doc);
        preview->RepaintNow();
        afx::PumpPending();
    }
    ~PreviewFixture()
    {
        // The fixture owns the preview object: destroying the window does not free it. The child
        // window goes before its host.
        preview->DestroyWindow();
        delete preview;
        host.DestroyWindow();
    }
    QWidget* Widget() const { return afx::detail::WidgetOf(preview->m_hWnd); }
};
} // namespace

TEST(ZoomPreview, DraggingTheFrameScrollsTheViewByTheScaleRatio)
{
    // 320 × 240 fitted into 160 × 120: preview scale 0.5; the view at 400 %.
    PreviewFixture p(160, 120);
    ASSERT_NE(p.f.doc, nullptr);
    p.f.doc->GetDisplay().SetZoomPercent(400);
    p.f.view->ScrollToPosition(CPoint(0, 0));
    afx::PumpPending();
    EXPECT_EQ(CRect(0, 0, 160, 120), p.preview->GetPictureRect());
    const CRect frame = p.preview->GetVisibleRect();
    ASSERT_FALSE(frame.IsRectEmpty());
    EXPECT_EQ(0, frame.left);
    // At 400 % the image is 1280 × 960, larger than the view, so the frame covers only part of the
    // 160 pixel picture.
    EXPECT_LT(frame.Width(), 160);

    const CPoint start = p.f.view->GetScrollPosition();
    QWidget* w = p.Widget();
    ASSERT_NE(w, nullptr);
    const QPoint at(frame.CenterPoint().x, frame.CenterPoint().y);
    QTest::mousePress(w, Qt::LeftButton, Qt::NoModifier, at);
    afx::PumpPending();
    EXPECT_TRUE(p.preview->IsDragging());
    QTest::mouseMove(w, at + QPoint(10, 4));
    afx::PumpPending();
    // Ten preview pixels are 10 / 0.5 = 20 image pixels, and 20 × 4 = 80 view pixels; likewise 4
    // becomes 32. The sum starts from the position before the press, so pressing alone must not
    // scroll.
    EXPECT_EQ(CPoint(start.x + 80, start.y + 32), p.f.view->GetScrollPosition());
    // The frame follows at once.
    EXPECT_EQ(frame.left + 10, p.preview->GetVisibleRect().left);
    QTest::mouseRelease(w, Qt::LeftButton, Qt::NoModifier, at + QPoint(10, 4));
    afx::PumpPending();
    EXPECT_FALSE(p.preview->IsDragging());
    // Moving after the release scrolls nothing.
    QTest::mouseMove(w, at + QPoint(30, 4));
    afx::PumpPending();
    EXPECT_EQ(CPoint(start.x + 80, start.y + 32), p.f.view->GetScrollPosition());

    const QImage shown = quarnet::testing::GrabWindow(p.preview->m_hWnd);
    ASSERT_FALSE(shown.isNull());
    quarnet::testing::SaveGallery(shown, "view-finder.png");
    const CRect moved = p.preview->GetVisibleRect();
    // The left edge of the frame is one black pixel wide with white beside it. Sampling five rows
    // down avoids the top edge, and the mask makes the comparison independent of the alpha byte.
    EXPECT_EQ(qRgb(0, 0, 0), (shown.pixel(moved.left, moved.top + 5) & 0xFFFFFF) | 0xFF000000);
    EXPECT_EQ(qRgb(255, 255, 255), shown.pixel(moved.left + 1, moved.top + 5));
}

TEST(ZoomPreview, WithTheWholeImageInViewNoFrameShowsAndClicksDoNotDrag)
{
    PreviewFixture p(160, 120);
    ASSERT_NE(p.f.doc, nullptr);
    p.f.doc->GetDisplay().SetZoomPercent(100); // 320 × 240 inside the 500 × 400 frame
    afx::PumpPending();
    EXPECT_TRUE(p.preview->GetVisibleRect().IsRectEmpty());
    const CPoint start = p.f.view->GetScrollPosition();
    QTest::mousePress(p.Widget(), Qt::LeftButton, Qt::NoModifier, QPoint(80, 60));
    QTest::mouseMove(p.Widget(), QPoint(100, 70));
    QTest::mouseRelease(p.Widget(), Qt::LeftButton, Qt::NoModifier, QPoint(100, 70));
    afx::PumpPending();
    EXPECT_FALSE(p.preview->IsDragging());
    EXPECT_EQ(start, p.f.view->GetScrollPosition());

    // Without a document: no picture, no frame.
    p.preview->SetDocument(nullptr);
    EXPECT_TRUE(p.preview->GetPictureRect().IsRectEmpty());
    EXPECT_TRUE(p.preview->GetVisibleRect().IsRectEmpty());
}

TEST(ZoomPreview, PlaybackRepaintsThePreviewAtMostTwiceASecond)
{
    // Declared before the fixture, so the replaced time is in force while the preview is built and
    // until it is gone.
    test::SettableClock clock;
    PreviewFixture p(160, 120);
    ASSERT_NE(p.f.doc, nullptr);
    afx::PumpPending();
    const int before = p.preview->GetPaintCount();
    // Two seconds of frames at 25 per second, each one presented through the document.
    for (int i = 0; i < 50; ++i)
    {
        p.f.doc->ShowLiveImage(GradientImage::Make(320, 240), 1);
        clock.Advance(40);
        afx::PumpPending();
    }
    // Longer than the 500 ms interval, so a repaint still waiting after the last frame falls due.
    clock.Advance(600);
    afx::PumpPending();
    const int repaints = p.preview->GetPaintCount() - before;
    EXPECT_GE(repaints, 2) << "the preview follows the frames";
    // Fifty frames of 40 ms take 2000 ms, which allows 2000 / 500 = 4 repaints and the final one,
    // not 50.
    EXPECT_LE(repaints, 5) << "one repaint per 500 ms, plus the last one";
    EXPECT_FALSE(p.preview->IsRepaintScheduled());
    EXPECT_EQ(p.f.doc, p.preview->GetDocument());

    // Clearing the set leaves the preview without a document.
    AppMessageSender sender;
    // The preview is not called directly: it has to drop its document on hearing the broadcast.
    // The clock then stands still, so the repaint this asks for stays waiting.
    sender.SendAppMessage(AppMsg::ImageSetClearing, 0, nullptr);
    EXPECT_EQ(nullptr, p.preview->GetDocument());
    // A destroyed preview leaves no waiting repaint behind.
    EXPECT_TRUE(p.preview->IsRepaintScheduled());
    p.preview->DestroyWindow();
    // An entry left here would later lead a timer to a deleted preview.
    for (const auto& [id, window] : DelayedRepaintTimers::Map())
        EXPECT_NE(window, p.preview) << id;
}
