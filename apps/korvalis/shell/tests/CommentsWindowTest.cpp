// The comments pane follows the document's image set: it shows the notations text of the frame on
// show, marks the document modified at every edit the user makes, and is empty and disabled while
// no image set is open.

#include "korvalis/shell/CommentsWindow.h"

#include "afx/WndImpl.h"
#include "kalo/core/PreloadImage.h"
#include "kalo/core/Thermo.h"
#include "korvalis/document/ImageSequence.h"
#include "korvalis/document/ThermoDoc.h"
#include "korvalis/shell/AppMessage.h"
#include "korvalis/shell/tests/MdiTestFixture.h"

#include <QtTest/QTest>
#include <QtWidgets/QPlainTextEdit>

#include <gtest/gtest.h>

using namespace quarnet;

namespace
{
// An image made in memory for the document's sequence: it reports itself valid, names no file and
// has no header or annex, so the tests need no picture on disk.
class Frame : public CPreloadImage
{
public:
    CString GetPreImageClassId() override { return "single"; }
    int IsValid() override { return 1; }
    // Only the dimensions are filled in and success is reported. They must agree with GetSize,
    // which gives the same 4 x 3.
    int LoadThermo(CThermo* thermo, unsigned) override
    {
        thermo->m_width = 4;
        thermo->m_height = 3;
        return 1;
    }
    CSize GetSize() override { return CSize(4, 3); }
    // The flag is optional and is written only when the caller passes a pointer; 0 says that the
    // returned path is not a file.
    CString GetPath(int* isFile = nullptr) override
    {
        if (isFile)
            *isFile = 0;
        return "*frame";
    }
    CString GetStoragePath(int* isFile = nullptr) override { return GetPath(isFile); }
    CString GetFileName() override { return "frame"; }
    DATE GetDateTime() override { return 0; }
    const CThermo* GetHeader() override { return nullptr; }
    int HasAnnex() override { return 0; }
    int IsReserved() override { return 0; }
};

// Puts the pane into a real host window and gives the tests two views of its field: the window
// text and the Qt widget behind it.
struct CommentsFixture : ::testing::Test
{
    test::MdiTestFrame frame;
    CWnd host;
    CommentsWindow comments;

    void SetUp() override
    {
        ASSERT_TRUE(
            host.CreateEx(0, "CommentsHost", "Comments", WS_POPUP | WS_VISIBLE, CRect(0, 0, 300, 150), nullptr, 0));
        // The host must exist by now, as it becomes the pane's parent.
        ASSERT_TRUE(comments.Create(&host));
        // A hidden pane puts off its updates, so it has to be visible for the tests that expect a
        // change at once.
        comments.ShowWindow(SW_SHOW);
        comments.MoveWindow(0, 0, 300, 150);
        afx::PumpPending();
    }
    void TearDown() override
    {
        // Taken down in the reverse order of creation, the pane before the window that holds it.
        comments.DestroyWindow();
        host.DestroyWindow();
    }

    // Reads through the window interface, where lines end in \r\n; the widget returned by Field
    // holds the same text with \n alone.
    CString Shown()
    {
        CString text;
        comments.GetEdit().GetWindowText(text);
        return text;
    }
    bool Enabled() { return comments.GetEdit().IsWindowEnabled() != FALSE; }
    // The cast gives null if the widget is of another kind, which is why the tests assert on Field
    // before typing into it.
    QPlainTextEdit* Field() { return qobject_cast<QPlainTextEdit*>(afx::detail::WidgetOf(comments.GetEdit().m_hWnd)); }
};

// The assertion at the end leaves only this helper, not the calling test; the callers then assert
// that SelectFrame succeeds.
void Fill(ThermoDoc& doc, int count)
{
    PreloadImageVector frames;
    for (int i = 0; i < count; ++i)
        frames.push_back(CRefcountPtr<CPreloadImage>(new Frame));
    ASSERT_TRUE(doc.GetImageSequence()->AppendFrames(frames, 1));
}
} // namespace

TEST_F(CommentsFixture, FollowsTheImageSetAndIsEmptyAndDisabledWithoutOne)
{
    EXPECT_EQ(CString(), Shown());
    EXPECT_FALSE(Enabled()) << "no image set open";

    ThermoDoc doc;
    Fill(doc, 2);
    ASSERT_EQ(1, doc.SelectFrame(0));
    EXPECT_EQ(CString(), Shown()) << "the frame has no notations";
    EXPECT_TRUE(Enabled());

    // A frame presented shows the text the document holds for it; showing it changes nothing in
    // the document, and the field stays enabled.
    doc.SetModifiedFlag(FALSE);
    // Setting the text from code must not count as an edit either: the flag cleared above is still
    // expected to be clear after the refresh.
    doc.SetNotationsText("roof\r\nnorth side");
    doc.SendAppMessage(AppMsg::FramePresented, 0, nullptr);
    EXPECT_EQ(CString("roof\r\nnorth side"), Shown());
    ASSERT_NE(nullptr, Field());
    EXPECT_EQ(QString("roof\nnorth side"), Field()->toPlainText()) << "one line break per line";
    EXPECT_TRUE(Enabled());
    EXPECT_FALSE(doc.IsModified());
    ASSERT_EQ(1, doc.SelectFrame(1));
    // Compared with the document rather than a literal, so the check holds whatever text the
    // second frame has.
    EXPECT_EQ(doc.GetNotationsText(), Shown());
    EXPECT_TRUE(Enabled());

    // The set is restarted: empty and disabled until its first frame is presented again.
    doc.RestartImageSet();
    EXPECT_EQ(CString(), Shown());
    EXPECT_FALSE(Enabled());
    EXPECT_FALSE(doc.IsModified()) << "clearing the field is no edit";
}

TEST_F(CommentsFixture, EveryEditMarksTheDocumentModified)
{
    ThermoDoc doc;
    Fill(doc, 1);
    ASSERT_EQ(1, doc.SelectFrame(0));
    ASSERT_NE(nullptr, Field());
    // Cleared after filling and selecting, so that only the typing below can set it.
    doc.SetModifiedFlag(FALSE);
    Field()->setFocus();
    QTest::keyClicks(Field(), "ok");
    afx::PumpPending();
    EXPECT_TRUE(doc.IsModified());
    EXPECT_EQ(CString("ok"), doc.GetNotationsText());

    doc.SetModifiedFlag(FALSE);
    // Return is a single \n in the widget but reaches the document as \r\n, so "ok", Return and
    // "x" become "ok\r\nx".
    QTest::keyClick(Field(), Qt::Key_Return);
    QTest::keyClicks(Field(), "x");
    afx::PumpPending();
    EXPECT_TRUE(doc.IsModified()) << "again at the next edit";
    EXPECT_EQ(CString("ok\r\nx"), doc.GetNotationsText());

    // Without a document typing changes nothing.
    doc.RestartImageSet();
    doc.SetModifiedFlag(FALSE);
    // The field is disabled at this point, so the text is set through the window instead of by key
    // strokes. The document must keep the notations typed earlier.
    comments.GetEdit().SetWindowText("stray");
    afx::PumpPending();
    EXPECT_FALSE(doc.IsModified());
    EXPECT_EQ(CString("ok\r\nx"), doc.GetNotationsText());
}

TEST_F(CommentsFixture, AHiddenPaneTakesTheTextWhenShown)
{
    ThermoDoc doc;
    Fill(doc, 2);
    ASSERT_EQ(1, doc.SelectFrame(0));
    doc.SetNotationsText("roof");
    doc.SendAppMessage(AppMsg::FramePresented, 0, nullptr);
    ASSERT_EQ(CString("roof"), Shown());

    // Hidden, the pane leaves its field as it is until it is shown again.
    comments.ShowWindow(SW_HIDE);
    doc.SetNotationsText("cellar");
    doc.SendAppMessage(AppMsg::FramePresented, 0, nullptr);
    EXPECT_TRUE(comments.IsUpdatePending());
    EXPECT_EQ(CString("roof"), Shown());
    // A second change arrives while the first is still waiting. On showing, the pane must reflect
    // the latest state, an empty field, and not "cellar".
    doc.RestartImageSet();
    EXPECT_TRUE(Enabled()) << "the field's state waits too";
    // No messages are pumped before the checks, so the pane has to catch up within this call.
    comments.ShowWindow(SW_SHOW);
    EXPECT_FALSE(comments.IsUpdatePending());
    EXPECT_EQ(CString(), Shown());
    EXPECT_FALSE(Enabled()) << "the set that went leaves the field disabled";
    // The flag is never reset in this test, so the check covers everything done since the document
    // was made.
    EXPECT_FALSE(doc.IsModified()) << "catching up is no edit";
}
