// The copy options and copy format dialogs: the stored choices of "Clipboard", the placement
// buttons, the areas each mode shows, skipping by the stored show option and Shift.
#include "korvalis/reports/DialogClipImage.h"
#include "korvalis/reports/DialogClipFormat.h"

#include "afx/Controls.h"
#include "afx/WinApp.h"
#include "afx/WndImpl.h"
#include "testsupport/Gallery.h"
#include "testsupport/ModalScript.h"
#include "testsupport/TempRoot.h"

#include <QtTest/QTest>
#include <QtWidgets/QWidget>

#include <gtest/gtest.h>

namespace quarnet
{
namespace
{
// Members are built in declaration order and destroyed in reverse, so the temporary root is in
// place before the application object exists and goes only after it. Tests set values before the
// dialog is built and read them back through the same "Clipboard" section.
struct ClipApp
{
    test::ScopedQuarnetRoot root;
    CWinApp app{"DialogClipImageTest"};

    // The fallback of -1 tells a key that was never written from one stored as 0.
    int Get(const char* key, int fallback = -1)
    {
        return static_cast<int>(app.GetProfileInt("Clipboard", key, fallback));
    }
    void Set(const char* key, int value) { app.WriteProfileInt("Clipboard", key, value); }
};

// Reads the control's own WS_VISIBLE style. An id the dialog does not have also counts as not
// visible.
bool Visible(CWnd& dialog, int id)
{
    CWnd* item = dialog.GetDlgItem(id);
    return item && (item->GetStyle() & WS_VISIBLE) != 0;
}

// Holds Shift for a scope, as the keyboard would.
class ShiftHeld
{
public:
    // The key press needs a window to go to, so a small popup of its own takes it. This lets Shift
    // be down before the dialog under test exists.
    ShiftHeld()
    {
        m_window.CreateEx(0, "AfxWnd", "keys", WS_POPUP | WS_VISIBLE, CRect(0, 0, 10, 10), nullptr, 0);
        m_widget = afx::detail::WidgetOf(m_window.m_hWnd);
        QTest::keyPress(m_widget, Qt::Key_Shift);
        afx::PumpPending();
    }
    // The release goes to the same widget, so it must come before DestroyWindow. Without it Shift
    // would stay down for the tests that follow.
    ~ShiftHeld()
    {
        QTest::keyRelease(m_widget, Qt::Key_Shift);
        afx::PumpPending();
        m_window.DestroyWindow();
    }
    // A copy would release the key and destroy the window a second time.
    ShiftHeld(const ShiftHeld&) = delete;
    ShiftHeld& operator=(const ShiftHeld&) = delete;

private:
    CWnd m_window;
    QWidget* m_widget = nullptr;
};
} // namespace

TEST(DialogClipImage, PlacementsMapToTheirButtonsBothWays)
{
    // Button ids do not follow the placement numbers (2 is 235 but 0 is 238), so the mapping
    // cannot be a plain offset.
    const std::pair<int, int> pairs[] = {{2, 235}, {1, 236}, {3, 237}, {0, 238}};
    for (const auto& [placement, button] : pairs)
    {
        EXPECT_EQ(button, CDialogClipImage::ButtonOfPlacement(placement));
        EXPECT_EQ(placement, CDialogClipImage::PlacementOfButton(button));
    }
    // Placements outside 0 to 3 fall back to button 235, the one for placement 2; -1 and 4 lie
    // just beyond either end.
    for (int odd : {5, -1, 4})
        EXPECT_EQ(235, CDialogClipImage::ButtonOfPlacement(odd));
    // 234 and 239 border the valid ids 235 to 238; an unknown button gives placement 2.
    for (int odd : {0, 234, 239, 407})
        EXPECT_EQ(2, CDialogClipImage::PlacementOfButton(odd));
}

// The stored placement 5 is out of range, so the dialog opens on the original size and OK writes 2
// over the 5. The valid choices for format and scale come back unchanged.
TEST(DialogClipImage, StoredChoicesFillTheDialogAndOkStoresThem)
{
    ClipApp f;
    f.Set("Placement", 5);
    f.Set("ClipFormat", 1);
    f.Set("IncludeScale", 0);
    test::ModalScript script;
    // The callback runs inside DoModal, so the answer must be queued before the dialog is started.
    script.Dialog(IDOK,
                  [](CWnd& dialog)
                  {
                      EXPECT_EQ(BST_CHECKED, dialog.IsDlgButtonChecked(CDialogClipImage::kOriginalSize));
                      EXPECT_EQ(BST_CHECKED, dialog.IsDlgButtonChecked(CDialogClipImage::kMetafile));
                      EXPECT_EQ(BST_UNCHECKED, dialog.IsDlgButtonChecked(CDialogClipImage::kIncludeScale));
                      EXPECT_EQ(BST_UNCHECKED, dialog.IsDlgButtonChecked(CDialogClipImage::kShowOnlyWithShift));
                      EXPECT_TRUE(Visible(dialog, CDialogClipImage::kFormatGroup));
                      EXPECT_TRUE(Visible(dialog, CDialogClipImage::kShowOnlyWithShift));
                      EXPECT_TRUE(test::SaveGalleryWindow(dialog, "clip-image-dialog-mode3.png"));
                  });
    CDialogClipImage dialog(3);
    ASSERT_EQ(IDOK, dialog.DoModal());
    ASSERT_EQ(1u, script.Requests().size());
    EXPECT_EQ(CDialogClipImage::IDD, script.Requests()[0].templateId);
    EXPECT_EQ(2, dialog.GetPlacement());
    EXPECT_EQ(2, f.Get("Placement"));
    EXPECT_EQ(1, f.Get("ClipFormat"));
    EXPECT_EQ(0, f.Get("IncludeScale"));
    // The key holds the opposite of the check box: unchecked "only with Shift" stores 1, checked
    // stores 0.
    EXPECT_EQ(1, f.Get("ShowClipImageDialog"));
}

// Cancel discards the placement but still writes the Shift option, and that stored option then
// decides whether the next dialog appears.
TEST(DialogClipImage, CancelStillStoresTheShiftOption)
{
    ClipApp f;
    {
        test::ModalScript script;
        script.Dialog(IDCANCEL,
                      [](CWnd& dialog)
                      {
                          dialog.CheckRadioButton(CDialogClipImage::kOriginalSize, CDialogClipImage::kAsOnScreen,
                                                  CDialogClipImage::kAsOnScreen);
                          dialog.CheckDlgButton(CDialogClipImage::kShowOnlyWithShift, BST_CHECKED);
                      });
        EXPECT_EQ(IDCANCEL, CDialogClipImage(3).DoModal());
    }
    EXPECT_EQ(0, f.Get("ShowClipImageDialog"));
    EXPECT_EQ(-1, f.Get("Placement")) << "the choices are not stored";

    // Now the copy command's dialog answers at once with the stored choices.
    f.Set("Placement", 0);
    f.Set("ClipFormat", 1);
    {
        // No dialog answer is queued here, because DoModal is expected to return IDOK without
        // showing anything.
        test::ModalScript script;
        CDialogClipImage dialog(3);
        EXPECT_EQ(IDOK, dialog.DoModal());
        EXPECT_EQ(0, dialog.GetPlacement());
        EXPECT_EQ(1, dialog.GetClipFormat());
        // This test never sets IncludeScale, so 1 is the default.
        EXPECT_EQ(1, dialog.GetIncludeScale());
    }
    {
        // Shift brings it back.
        ShiftHeld shift;
        // ShowClipImageDialog is still 0 from the first part, so the held Shift alone makes the
        // dialog appear.
        test::ModalScript script;
        script.Dialog(IDCANCEL);
        EXPECT_EQ(IDCANCEL, CDialogClipImage(3).DoModal());
        ASSERT_EQ(1u, script.Requests().size());
        EXPECT_EQ(CDialogClipImage::IDD, script.Requests()[0].templateId);
    }
}

// The stored 0 would make mode 3 return at once; mode 0 has to show the dialog regardless, with
// the format and Shift controls hidden.
TEST(DialogClipImage, ExportModeAlwaysAsksForPlacementAndScaleAlone)
{
    ClipApp f;
    f.Set("ShowClipImageDialog", 0);
    test::ModalScript script;
    script.Dialog(IDOK,
                  [](CWnd& dialog)
                  {
                      EXPECT_FALSE(Visible(dialog, CDialogClipImage::kFormatGroup));
                      EXPECT_FALSE(Visible(dialog, CDialogClipImage::kBitmap));
                      EXPECT_FALSE(Visible(dialog, CDialogClipImage::kShowOnlyWithShift));
                      EXPECT_TRUE(Visible(dialog, CDialogClipImage::kStandardSize));
                      EXPECT_TRUE(Visible(dialog, CDialogClipImage::kIncludeScale));
                      EXPECT_TRUE(Visible(dialog, IDOK));
                      EXPECT_TRUE(test::SaveGalleryWindow(dialog, "clip-image-dialog-mode0.png"));
                      dialog.CheckRadioButton(CDialogClipImage::kOriginalSize, CDialogClipImage::kAsOnScreen,
                                              CDialogClipImage::kEnlargedStandard);
                  });
    CDialogClipImage dialog(0);
    ASSERT_EQ(IDOK, dialog.DoModal());
    EXPECT_EQ(1u, script.Requests().size());
    EXPECT_EQ(3, dialog.GetPlacement());
    EXPECT_EQ(3, f.Get("Placement"));
}

// The shared choice changes with the click itself, while the profile is written only by OK, so the
// two are checked separately.
TEST(DialogClipFormat, ClicksSetTheSharedChoiceAndOkStoresIt)
{
    ClipApp f;
    {
        test::ModalScript script;
        script.Dialog(
            IDCANCEL,
            [](CWnd& dialog)
            {
                EXPECT_EQ(BST_CHECKED, dialog.IsDlgButtonChecked(CDialogClipFormat::kBitmap));
                QWidget* metafile = afx::detail::WidgetOf(dialog.GetDlgItem(CDialogClipFormat::kMetafile)->m_hWnd);
                // A real mouse click, because the effect of the click is what is tested. The point
                // lies 6 pixels from the left edge at half height.
                QTest::mouseClick(metafile, Qt::LeftButton, Qt::NoModifier, QPoint(6, metafile->height() / 2));
                afx::PumpPending();
                EXPECT_EQ(1, CDialogClipFormat::GetSharedClipFormat()) << "at once";
            });
        EXPECT_EQ(IDCANCEL, CDialogClipFormat().DoModal());
    }
    EXPECT_EQ(-1, f.Get("ClipFormat")) << "Cancel stores nothing";
    {
        test::ModalScript script;
        script.Dialog(IDOK,
                      [](CWnd& dialog)
                      {
                          dialog.CheckRadioButton(CDialogClipFormat::kBitmap, CDialogClipFormat::kMetafile,
                                                  CDialogClipFormat::kMetafile);
                          dialog.CheckDlgButton(CDialogClipFormat::kShowOnlyWithShift, BST_CHECKED);
                      });
        CDialogClipFormat dialog;
        EXPECT_EQ(IDOK, dialog.DoModal());
        EXPECT_EQ(1, dialog.GetClipFormat());
    }
    EXPECT_EQ(1, f.Get("ClipFormat"));
    // This dialog keeps its show option under its own key, apart from ShowClipImageDialog, and
    // also stores 0 for a checked box.
    EXPECT_EQ(0, f.Get("ShowClipDialog"));
    {
        // With ShowClipDialog at 0 and Shift up, no answer is queued and none is needed.
        test::ModalScript script;
        EXPECT_EQ(IDOK, CDialogClipFormat().DoModal()) << "skipped";
    }
}
} // namespace quarnet
