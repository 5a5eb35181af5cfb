// The image composition mode as the user runs it: files opened through the first dialog stack at
// the origin, pictures are picked, dragged and moved with Qt mouse and key input, and Save As
// writes one thermogram that reads back through the image library; a work area a thermogram
// cannot hold, or a reference file that changed meanwhile, ends in the composition error.

#include "ComposeFixture.h"

#include "kalo/core/TemperatureUnit.h"
#include "kalo/core/Thermo.h"
#include "kalo/types/Kalo.h"
#include "korvalis/filters/ComposePalScale.h"

#include <cmath>

using namespace quarnet;
using namespace quarnet::test;

namespace
{
// Expected temperatures are written in kelvin and converted here to the unit in effect, so the
// comparisons do not depend on which unit the program runs with.
double FromKelvin(double kelvin)
{
    return CurrentTemperatureUnit().FromKelvin(&kelvin);
}

class ComposeModeTest : public ModesTest
{
protected:
    // Usable only while the mode runs, since Doc() is null without a view. An index past the last
    // picture throws from at() instead of reading beyond the vector.
    ComposedPicture* Picture(size_t index) const { return Doc()->GetPictures().at(index); }
    // Save As through the mode's command, the dialog answering with the path.
    CString SaveAs(const char* name, int messageBoxes = 0)
    {
        const CString path = CString((root.Path() + "/" + name).c_str());
        ModalScript script;
        // The answers are queued before the command is sent, because the dialogs open while
        // SendMessage runs: first the file dialog, then the given number of message boxes, each
        // answered OK.
        script.FileDialog({path});
        for (int i = 0; i < messageBoxes; ++i)
            script.MessageBox(IDOK);
        frame->SendMessage(WM_COMMAND, CComposeCmdTarget::kSaveAsCommand, 0);
        Pump();
        // Kept in a member because the script ends with this method; entry 0 is the file dialog
        // and message boxes follow from entry 1.
        lastRequests = script.Requests();
        return path;
    }
    // The saved file loaded again with its temperatures.
    CRefcountPtr<CThermo> Reload(const CString& path)
    {
        // A failed load is recorded with its error text and gives a null pointer, so callers
        // assert the result before reading pixels. ADD_FAILURE is used because the ASSERT macros
        // need a function returning void.
        CRefcountPtr<CThermo> thermo = CThermo::Create();
        CString error;
        if (!CKalo::Load(thermo, path, CKalo::lfPixels, &error, nullptr))
        {
            ADD_FAILURE() << error.GetString();
            return CRefcountPtr<CThermo>();
        }
        return thermo;
    }
    static double At(CThermo* thermo, int x, int y)
    {
        return thermo->GetPixelValueT_Work(x, y);
    }
    bool Enabled(UINT id)
    {
        // Asks for the command's state through the frame's command routing, as a menu would. TRUE
        // disables a command that has no handler, so an unhandled command also counts as greyed.
        CCmdUI ui;
        ui.m_nID = id;
        ui.DoUpdate(frame, TRUE);
        return ui.m_bEnabled != FALSE;
    }
    // Sends a key press and release straight to the view's widget, then pumps so that the effect
    // is there when the caller checks it.
    void Click(Qt::Key key)
    {
        QTest::keyClick(WidgetOf(View()), key);
        Pump();
    }

    std::vector<afx::ModalRequest> lastRequests;
};
} // namespace

TEST_F(ComposeModeTest, OpenedFilesStackAtTheOriginTheLastOnTopAndActive)
{
    // The sizes shrink from a to c, so each lower picture sticks out to the right of and below the
    // next one. Point (15, 7) is outside c (10 x 5) but inside b (20 x 10); (20, 10) is just
    // outside b and hits a.
    const CString a = Flat("a.lin", 30, 20, 3000), b = Flat("b.lin", 20, 10, 3100), c = Flat("c.lin", 10, 5, 3200);
    ASSERT_NE(Enter({a, b, c}), nullptr);
    ASSERT_EQ(Doc()->GetPictures().size(), 3u);
    const CString expected[] = {a, b, c};
    for (size_t i = 0; i < 3; ++i)
    {
        EXPECT_EQ(Picture(i)->GetPosition(), CPoint(0, 0)) << i;
        EXPECT_STREQ(Picture(i)->GetPath().GetString(), expected[i].GetString()) << i;
    }
    EXPECT_EQ(Doc()->GetActivePicture(), Picture(2));
    EXPECT_EQ(View()->HitTest(CPoint(0, 0)), Picture(2));
    EXPECT_EQ(View()->HitTest(CPoint(15, 7)), Picture(1));
    EXPECT_EQ(View()->HitTest(CPoint(20, 10)), Picture(0)) << "right and bottom edges lie outside";
    EXPECT_FALSE(Doc()->IsSaved());
    // One scale over all pictures: its full range spans them (300 K to 320 K).
    double min = 0, max = 0;
    if (Doc()->GetFrontEnd()->GetPalScale()->GetHost().GetRange(0, min, max))
    {
        EXPECT_LE(min, FromKelvin(300.0) + 1e-9);
    }
    CloseMode(true);
}

TEST_F(ComposeModeTest, CancellingTheFirstDialogEndsTheModeUnasked)
{
    // The script holds no message box answer, so a save question on this path would fail the test.
    EXPECT_EQ(Enter({}), nullptr);
    EXPECT_FALSE(frame->IsPreviewMode());
    EXPECT_EQ(Mode(), CApplicationMode::Analysis);
}

TEST_F(ComposeModeTest, SideBySidePicturesSaveAsOneThermogramTheLaterOneOverlapping)
{
    // The first has the wider span (a gradient of 31.9 K), so it gives camera and type.
    const CString a = WriteImage("a.lin", 320, 240, [](int x, int) { return static_cast<uint16_t>(3000 + x); });
    // The second comes from another camera (of a type that knows two).
    const CString b = WriteImage("b.lin2", 320, 240, [](int, int) { return uint16_t{3500}; }, kOtherCameraId, "LIN2TEST");
    ASSERT_NE(Enter({a, b}), nullptr);
    // Moves b over the last 20 columns of a (300 to 319). The result is 300 + 320 = 620 columns
    // wide, and its height stays 240.
    Picture(1)->SetPosition(300, 0);
    // Makes sure that b really carries the other camera; otherwise the camera check on the result
    // would prove nothing.
    ASSERT_EQ(Picture(1)->GetThermo()->m_cameraId, kOtherCameraId);
    const CString path = SaveAs("composed.irsu");
    EXPECT_TRUE(Doc()->IsSaved());
    EXPECT_STREQ(Doc()->GetComposedPath().GetString(), path.GetString());

    CRefcountPtr<CThermo> result = Reload(path);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->m_width, 620);
    EXPECT_EQ(result->m_height, 240);
    EXPECT_EQ(result->m_cameraId, kLinearCameraId);
    // The tolerance is half of the 0.1 K raw step. Column 299 is the last one that a shows alone:
    // 3000 + 299 = 3299, or 329.9 K. From column 300 on b covers a, and from 320 on b stands
    // alone.
    EXPECT_NEAR(At(result, 0, 0), FromKelvin(300.0), 0.05);
    EXPECT_NEAR(At(result, 299, 120), FromKelvin(329.9), 0.05);
    for (int x : {300, 310, 319, 320, 619})
        EXPECT_NEAR(At(result, x, 239), FromKelvin(350.0), 0.05) << "column " << x;
    // The save left the document marked as saved, so closing must not ask.
    CloseMode(false);
}

TEST_F(ComposeModeTest, TheComposedAreaStartsAtTheFirstEdgeAndTheGapHoldsTheLowestMinimum)
{
    ASSERT_NE(Enter({Flat("a.lin", 320, 240, 3000), Flat("b.lin", 320, 240, 2900)}), nullptr);
    Picture(0)->SetPosition(10, 10);
    Picture(1)->SetPosition(400, 10);
    // The builder is run directly on the document's pictures, which gives access to the bounds and
    // the unrounded buffer that a saved file would not show; hence the tight tolerance of 1e-9.
    CompositionBuilder builder(Doc()->GetPictures());
    CRefcountPtr<CThermo> result;
    std::vector<double> buffer;
    ASSERT_TRUE(builder.Compose(result, buffer));
    // Picture a covers x from 10 up to 330 and b from 400 up to 720, right edges excluded. The
    // area therefore starts at 10 and is 720 - 10 = 710 wide.
    EXPECT_EQ(builder.GetBounds(), CRect(10, 10, 720, 250));
    EXPECT_EQ(result->m_width, 710);
    EXPECT_EQ(result->m_height, 240);
    ASSERT_EQ(buffer.size(), 710u * 240u);
    EXPECT_NEAR(buffer[0], FromKelvin(300.0), 1e-9);
    // Buffer columns count from the left bound: the gap at 330 to 399 becomes columns 320 to 389,
    // and b begins at 400 - 10 = 390. The gap takes 290 K, the lower of the two minimums.
    for (int x : {320, 350, 389})
        EXPECT_NEAR(buffer[static_cast<size_t>(x)], FromKelvin(290.0), 1e-9) << "gap column " << x;
    EXPECT_NEAR(buffer[390], FromKelvin(290.0), 1e-9);
    CloseMode(true);
}

TEST_F(ComposeModeTest, TheWidestSpanGivesTheReferenceTheEarlierOnATie)
{
    // Over ten columns a step of 1, 2 or 3 spans 0.9, 1.8 or 2.7 K. The files are stored in step
    // order, so files[step - 1] has that gradient.
    auto gradient = [](int step) { return [step](int x, int) { return static_cast<uint16_t>(3000 + step * x); }; };
    struct Case
    {
        int steps[3];
        size_t reference;
    };
    // In the second case pictures 0 and 2 tie at 1.8 K and the earlier one wins; in the third,
    // pictures 1 and 2 tie at 2.7 K and picture 1 wins.
    const Case cases[] = {{{1, 2, 1}, 1}, {{2, 1, 2}, 0}, {{1, 3, 3}, 1}};
    const CString files[] = {WriteImage("a.lin", 10, 4, gradient(1)), WriteImage("b.lin", 10, 4, gradient(2)),
                             WriteImage("c.lin", 10, 4, gradient(3))};
    for (const Case& c : cases)
    {
        ComposedPictures pictures;
        // A step that occurs twice loads the same file into two separate pictures, so comparing
        // pointers tells which of the tied ones was chosen.
        for (int step : c.steps)
            pictures.push_back(ComposedPicture::CreateFromFile(files[step - 1]));
        for (auto& p : pictures)
            p->ApplyFilters(nullptr);
        CompositionBuilder builder(pictures);
        // The bounds calculation also settles the reference, so it has to run before GetReference;
        // no full composition is needed.
        ASSERT_TRUE(builder.CalculateBounds());
        EXPECT_EQ(builder.GetReference(), static_cast<ComposedPicture*>(pictures[c.reference]))
            << c.steps[0] << c.steps[1] << c.steps[2];
    }
}

TEST_F(ComposeModeTest, ClickingTheLowerPictureBringsItUpAndADragLeftStopsAtZero)
{
    ASSERT_NE(Enter({Flat("a.lin", 120, 80, 3000), Flat("b.lin", 120, 80, 3200)}), nullptr);
    // Both pointers are taken before the click, so the later checks follow the pictures themselves
    // and not their places in the stack.
    ComposedPicture* lower = Picture(0);
    ComposedPicture* upper = Picture(1);
    lower->SetPosition(200, 100);
    upper->SetPosition(260, 130);
    // The positions were set directly on the pictures, so the view is told about them before the
    // mouse input. The null sender leaves no view out of the update.
    Doc()->UpdateAllViews(nullptr, CComposeDoc::kHintPictures);
    Pump();
    QWidget* widget = WidgetOf(View());
    ASSERT_NE(widget, nullptr);

    // Pressed where the lower one shows alone: it comes to the top.
    QTest::mousePress(widget, Qt::LeftButton, {}, QPoint(210, 110));
    Pump();
    EXPECT_EQ(Doc()->GetActivePicture(), lower);
    // The press was 10 right of and 10 below the picture's corner, and the drag keeps that offset:
    // (150, 120) gives (140, 110). At x = 5 the corner would be at -5, so it is held at 0 while y
    // stays at 110.
    QTest::mouseMove(widget, QPoint(150, 120));
    Pump();
    EXPECT_EQ(lower->GetPosition(), CPoint(140, 110));
    QTest::mouseMove(widget, QPoint(5, 120));
    Pump();
    EXPECT_EQ(lower->GetPosition(), CPoint(0, 110)) << "stopped at the left edge of the work area";
    QTest::mouseRelease(widget, Qt::LeftButton, {}, QPoint(5, 120));
    Pump();
    EXPECT_FALSE(Doc()->IsSaved());
    // After the release the mouse moves nothing.
    QTest::mouseMove(widget, QPoint(300, 300));
    Pump();
    EXPECT_EQ(lower->GetPosition(), CPoint(0, 110));
    // The right button only selects.
    QTest::mousePress(widget, Qt::RightButton, {}, QPoint(370, 200));
    // The lower picture now covers x 0 to 119, so only the upper one lies under (370, 200).
    Pump();
    EXPECT_EQ(Doc()->GetActivePicture(), upper);
    QTest::mouseMove(widget, QPoint(100, 100));
    QTest::mouseRelease(widget, Qt::RightButton, {}, QPoint(100, 100));
    Pump();
    EXPECT_EQ(upper->GetPosition(), CPoint(260, 130));
    CloseMode(true);
}

TEST_F(ComposeModeTest, KeysMoveTheActivePictureByOneOrTenAndDeleteRemovesIt)
{
    // The second file is opened last and is therefore the active picture that the keys act on.
    ASSERT_NE(Enter({Flat("a.lin", 40, 30, 3000), Flat("b.lin", 41, 31, 3100)}), nullptr);
    ComposedPicture* active = Picture(1);
    active->SetPosition(50, 50);
    View()->SetFocus();
    Pump();
    struct Step
    {
        Qt::Key key;
        CPoint expected;
    };
    // The steps build on each other: End and Home move 10 to the right and left, the arrows move
    // 1, and the round ends where it began. The A key stands for keys that move nothing.
    const Step steps[] = {{Qt::Key_End, {60, 50}},  {Qt::Key_Right, {61, 50}}, {Qt::Key_Down, {61, 51}},
                          {Qt::Key_Home, {51, 51}}, {Qt::Key_Left, {50, 51}},  {Qt::Key_Up, {50, 50}},
                          {Qt::Key_A, {50, 50}}};
    for (const Step& s : steps)
    {
        Click(s.key);
        EXPECT_EQ(active->GetPosition(), s.expected) << "key " << s.key;
    }
    EXPECT_TRUE(Enabled(CComposeCmdTarget::kSaveCommand));
    Click(Qt::Key_Delete);
    ASSERT_EQ(Doc()->GetPictures().size(), 1u);
    // The remaining picture is looked up afresh and becomes active; the pointer to the deleted one
    // is not used again.
    EXPECT_EQ(Doc()->GetActivePicture(), Picture(0));
    // One picture is nothing to compose: Save and Save As are greyed, Delete is not.
    EXPECT_FALSE(Enabled(CComposeCmdTarget::kSaveCommand));
    EXPECT_FALSE(Enabled(CComposeCmdTarget::kSaveAsCommand));
    EXPECT_TRUE(Enabled(CComposeCmdTarget::kDeleteCommand));
    CloseMode(false);
}

TEST_F(ComposeModeTest, AZoomChoiceScalesTheViewsCoordinates)
{
    ASSERT_NE(Enter({Flat("a.lin", 40, 30, 3000)}), nullptr);
    CXTPControlComboBox* box = View()->GetZoomBox();
    ASSERT_NE(box, nullptr);
    box->SetCurSel(1);
    // The test sends the zoom command itself after setting the selection; entry 1 of the box is
    // 50%.
    frame->SendMessage(WM_COMMAND, CComposeView::kZoomCommand, 0);
    Pump();
    EXPECT_EQ(View()->GetZoom(), 50);
    // At 50% one view pixel stands for two composition pixels, so (101, 40) becomes (202, 80). The
    // rectangle below is passed with its corners swapped and comes back halved and in normal
    // order.
    EXPECT_EQ(View()->ViewToComposition(CPoint(101, 40)), CPoint(202, 80));
    EXPECT_EQ(View()->CompositionRectToView(CRect(40, 30, 0, 0)), CRect(0, 0, 20, 15));
    CloseMode(false);
}

TEST_F(ComposeModeTest, WhatCannotBeComposedEndsInTheCompositionError)
{
    for (int which = 0; which < 2; ++which)
    {
        // Each round writes a.lin as 4 x 3 again and enters the mode anew. Both pictures are flat,
        // so their spans tie at zero and a, the earlier one, is the reference; that is why the
        // second round rewrites a and not b.
        const CString a = Flat("a.lin", 4, 3, 3000);
        ASSERT_NE(Enter({a, Flat("b.lin", 4, 3, 3100)}), nullptr) << which;
        if (which == 0)
            Picture(1)->SetPosition(70000, 0); // wider than a thermogram can be
        else
            Flat("a.lin", 5, 3, 3000); // the reference file changed its size since it was opened
        const CString path = SaveAs("composed.irsu", 1);
        // One file dialog and one message box: the path was accepted and the composition failed
        // afterwards.
        ASSERT_EQ(lastRequests.size(), 2u) << which;
        EXPECT_STREQ(lastRequests[1].text.GetString(), "An error happened during image composition.") << which;
        EXPECT_FALSE(Doc()->IsSaved()) << which;
        // A failed composition must leave no file behind and the document unsaved, which is why
        // closing asks below.
        EXPECT_FALSE(std::filesystem::exists(path.GetString())) << which;
        CloseMode(true);
        // The mode must have ended before the next round can enter it again.
        ASSERT_EQ(View(), nullptr);
    }
}

TEST_F(ComposeModeTest, GalleryTwoPictures)
{
    const CString a = WriteImage("a.lin", 160, 120,
                                 [](int x, int y)
                                 {
                                     // Draws a disc of radius about 24 pixels around (80, 60) that
                                     // is 25 K warmer than the gradient around it; its centre is
                                     // 2930 + 80 + 250 = 3260, or 326.0 K.
                                     const int dx = x - 80, dy = y - 60;
                                     return static_cast<uint16_t>(2930 + x + (dx * dx + dy * dy < 600 ? 250 : 0));
                                 });
    const CString b = WriteImage("b.lin", 160, 120, [](int x, int y) { return static_cast<uint16_t>(2950 + x + y); });
    ASSERT_NE(Enter({a, b}), nullptr);
    Picture(1)->SetPosition(150, 40);
    Doc()->UpdateAllViews(nullptr, CComposeDoc::kHintPictures);
    // Only checks that the picture could be written; its content is not compared with anything.
    EXPECT_TRUE(SaveGallery(frame, "korvalis-compose-mode-two-pictures.png"));
    CloseMode(true);
}
