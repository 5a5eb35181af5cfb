/*
 * Checks ChooseWorkflowKind on three test images by answering its dialog from a modal hook. Each
 * test creates a CWinApp, installs the hook, makes the call and puts the previous hook back at its
 * end. The hook stores in a Seen what the dialog had selected before any click, so the
 * pre-selection and the returned kind are checked apart from each other.
 */
#include "korvalis/document/ImageWorkflow.h"

#include "afx/Dialog.h"
#include "afx/ModalHook.h"
#include "afx/WinApp.h"
#include "afx/WndImpl.h"
#include "korvalis/document/tests/TestImages.h"

#include <QtTest/QTest>
#include <QtWidgets/QWidget>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

using namespace quarnet;
using quarnet::testing::TestImage;

namespace
{
constexpr UINT kIndividual = 689;
constexpr UINT kSequence = 690;

struct Seen
{
    // Stays 0 until a dialog request reaches the hook.
    UINT templateId = 0;
    UINT checked = 0;
    bool asked = false;
};

// Answers the method dialog: records what was pre-selected, then clicks a radio button (0: none)
// and presses OK, or dismisses it with Escape.
afx::ModalHook Hook(Seen& seen, UINT click, bool ok, const std::string& picture = std::string())
{
    // seen is captured by reference and must outlive the installed hook; picture is copied,
    // because the parameter is gone once Hook returns.
    return [&seen, click, ok, picture](const afx::ModalRequest& r, afx::ModalAnswer& a)
    {
        if (r.kind != afx::ModalKind::Dialog)
            return false;
        seen.asked = true;
        seen.templateId = r.templateId;
        a.act = [&seen, click, ok, picture](CWnd& dialog)
        {
            // Read before any click below, so it holds the pre-selection: 689 or 690, or 0 if
            // neither button is checked.
            seen.checked = dialog.IsDlgButtonChecked(kIndividual) ? kIndividual
                           : dialog.IsDlgButtonChecked(kSequence) ? kSequence
                                                                  : 0;
            if (!picture.empty())
            {
                std::filesystem::create_directories(QUARNET_GALLERY_DIR);
                QWidget* w = afx::detail::WidgetOf(dialog.m_hWnd);
                // ASSERT_* returns from the enclosing function, which works here because the
                // lambda returns void.
                ASSERT_NE(w, nullptr);
                ASSERT_TRUE(
                    w->grab().save(QString::fromStdString(std::string(QUARNET_GALLERY_DIR) + "/" + picture), "PNG"));
            }
            if (click)
                if (QWidget* radio = afx::detail::WidgetOf(dialog.GetDlgItem(static_cast<int>(click))->m_hWnd))
                    // On the indicator: a radio button takes clicks only on its mark and text.
                    QTest::mouseClick(radio, Qt::LeftButton, {}, QPoint(6, radio->height() / 2));
            if (ok)
                QTest::mouseClick(afx::detail::WidgetOf(dialog.GetDlgItem(IDOK)->m_hWnd), Qt::LeftButton);
            else
                QTest::keyClick(afx::detail::WidgetOf(dialog.m_hWnd), Qt::Key_Escape);
        };
        return true;
    };
}

PreloadImageVector Images(int withAnnex)
{
    PreloadImageVector images;
    for (int i = 0; i < 3; ++i)
    {
        auto* image = new TestImage(CString("img") + CString(std::to_string(i).c_str()) + ".irb", 0, "single");
        // Marks the first withAnnex images: Images(1) gives annex values 1, 0, 0 and Images(0)
        // gives none.
        image->m_annex = i < withAnnex ? 1 : 0;
        images.push_back(image);
    }
    return images;
}
} // namespace

TEST(WorkflowDialog, ThreeImagesWithoutAttachmentsPreselectSequenceAnalysis)
{
    CWinApp app("workflowdialog");
    Seen seen;
    // With click 0 the hook only presses OK, so the kind checked below comes from the
    // pre-selection alone.
    auto previous = afx::SetModalHook(Hook(seen, 0, true, "korvalis-analysis-method-dialog.png"));
    int kind = -1;
    EXPECT_TRUE(ChooseWorkflowKind(Images(0), &kind));
    EXPECT_TRUE(seen.asked);
    EXPECT_EQ(389u, seen.templateId);
    EXPECT_EQ(kSequence, seen.checked);
    EXPECT_EQ(1, kind);
    EXPECT_GT(std::filesystem::file_size(std::string(QUARNET_GALLERY_DIR) + "/korvalis-analysis-method-dialog.png"),
              0u);
    afx::SetModalHook(previous);
}

TEST(WorkflowDialog, OneImageWithAttachmentsPreselectsIndividualAnalysis)
{
    CWinApp app("workflowdialog");
    Seen seen;
    auto previous = afx::SetModalHook(Hook(seen, kSequence, true));
    int kind = -1;
    EXPECT_TRUE(ChooseWorkflowKind(Images(1), &kind));
    // One marked image out of three is enough to move the pre-selection to the individual
    // analysis.
    EXPECT_EQ(kIndividual, seen.checked);
    EXPECT_EQ(1, kind) << "the user's click on sequence analysis wins";
    afx::SetModalHook(previous);
}

TEST(WorkflowDialog, EscapeLeavesTheChoiceOpen)
{
    CWinApp app("workflowdialog");
    Seen seen;
    auto previous = afx::SetModalHook(Hook(seen, 0, false));
    // Only the return value tells that the dialog was dismissed; the test makes no claim about
    // kind afterwards.
    int kind = -1;
    EXPECT_FALSE(ChooseWorkflowKind(Images(0), &kind));
    EXPECT_TRUE(seen.asked);
    afx::SetModalHook(previous);
}
