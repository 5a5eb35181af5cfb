/*
 * Drives a check list of a frame's images and the command that replaces a raw frame's calibration.
 * Fake frames supply the exposure records and act as the calibration source; Open puts one into a
 * document and selects it, and the dialog picks the document up from the selection message, not
 * from a direct call. Ticks are read as a bit mask, bit i for row i, from both the dialog and the
 * document. The calibration test queues its answers to modal windows before it runs the command,
 * because the command does not return until its window has closed.
 */
#include "korvalis/document/SuperFrameDialog.h"

#include "afx/WinApp.h"
#include "afx/WndImpl.h"
#include "kalo/core/ExposureParams.h"
#include "kalo/core/SuperFrameCalibration.h"
#include "korvalis/document/ImageSequence.h"
#include "korvalis/document/ThermoDoc.h"
#include "korvalis/document/ThermoDocQueries.h"
#include "korvalis/document/tests/TestImages.h"
#include "omnikit/OfflineCalibrationDialog.h"
#include "testsupport/ModalScript.h"

#include <QtTest/QTest>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QStyle>
#include <QtWidgets/QStyleOptionViewItem>

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

using namespace quarnet;
using quarnet::testing::TestImage;

namespace
{
// A frame whose thermogram holds several images with exposure records.
class SuperImage : public TestImage
{
public:
    explicit SuperImage(std::vector<double> times) : TestImage("super"), m_times(std::move(times)) {}
    int LoadThermo(CThermo* thermo, unsigned flags) override
    {
        // A failed base load ends here, before the image count or the records are touched.
        if (!TestImage::LoadThermo(thermo, flags))
            return 0;
        thermo->m_imageCount = static_cast<int>(m_times.size());
        // One flat buffer holds the records back to back, record i at i * kRecordSize. Its length
        // comes from the same vector as m_imageCount, so the count and the records cannot
        // disagree.
        std::vector<BYTE> bytes(m_times.size() * ExposureParams::kRecordSize);
        for (size_t i = 0; i < m_times.size(); ++i)
        {
            ExposureParams p;
            p.SetIntegrationTime(m_times[i]);
            std::memcpy(bytes.data() + i * ExposureParams::kRecordSize, p.record.data(), ExposureParams::kRecordSize);
        }
        thermo->m_userData = new CExposureParamsUserData(std::move(bytes));
        return 1;
    }

private:
    std::vector<double> m_times;
};

// The same as a recorded raw frame whose calibration can be read and replaced.
class RawFrameImage : public SuperImage, public IRawFrameSource
{
public:
    using SuperImage::SuperImage;
    BOOL GetCalibration(SuperFrameCalibration& calibration) override
    {
        // With readable off, the caller's calibration is left untouched and FALSE is the only
        // signal.
        if (!readable)
            return FALSE;
        calibration = current;
        return TRUE;
    }
    BOOL SetCalibration(const SuperFrameCalibration& calibration) override
    {
        // Logged before the accepts check, so a refused attempt shows up in applied as well. The
        // last step of the calibration test relies on this.
        applied.push_back(calibration.m_index);
        if (!accepts)
            return FALSE;
        current = calibration;
        return TRUE;
    }
    SuperFrameCalibration current;
    bool readable = true;
    bool accepts = true;
    std::vector<int> applied;
};

// Collects the codes of messages whose source is one given document, in order of arrival. Messages
// from other sources are dropped, so a second document in the same test does not disturb the
// counts. Create it after Open, or the messages of the selection are counted too.
class Codes : public AppMessageSubscriber
{
public:
    explicit Codes(ThermoDoc& doc) : AppMessageSubscriber(2), m_doc(doc) {}
    void OnAppMessage(const AppMessage& m) override
    {
        if (m.source == &m_doc)
            seen.push_back(m.code);
    }
    int Count(int code) const { return static_cast<int>(std::count(seen.begin(), seen.end(), code)); }
    std::vector<int> seen;

private:
    ThermoDoc& m_doc;
};

// Member order matters: the application object is built before the windows and destroyed after
// them. The dialog is a child of host, so SetUp creates host first and TearDown destroys the
// dialog first.
struct SuperFrameFixture : ::testing::Test
{
    CWinApp app{"superframes"};
    CWnd host;
    SuperFrameDialog dialog;

    void SetUp() override
    {
        ASSERT_TRUE(host.CreateEx(0, "SuperFrameHost", "Super Frames", WS_POPUP | WS_VISIBLE, CRect(0, 0, 220, 120),
                                  nullptr, 0));
        ASSERT_TRUE(dialog.Create(&host));
        dialog.MoveWindow(0, 0, 220, 120);
        dialog.ShowWindow(SW_SHOW);
        // Lets the pending show and layout events run, so that row rectangles are real before a
        // test clicks on them.
        afx::PumpPending();
    }
    void TearDown() override
    {
        dialog.DestroyWindow();
        host.DestroyWindow();
    }

    QListWidget* List() { return qobject_cast<QListWidget*>(afx::detail::WidgetOf(dialog.GetList().m_hWnd)); }

    // A click on the check box of a row, as the user makes it.
    void ClickCheck(int row)
    {
        // A null list fails the assertion, which returns from this helper only; the calling test
        // carries on.
        QListWidget* list = List();
        ASSERT_NE(list, nullptr);
        QStyleOptionViewItem option;
        option.initFrom(list);
        option.rect = list->visualItemRect(list->item(row));
        // Without this feature flag the style reserves no room for a check box, and the rectangle
        // asked for below would not be the box.
        option.features |= QStyleOptionViewItem::HasCheckIndicator;
        const QRect box = list->style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, list);
        // visualItemRect gives viewport coordinates, so the click goes to the viewport and not to
        // the list widget itself.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, box.center());
        afx::PumpPending();
    }
};

// The vector holding the reference dies when this returns. Tests that keep the raw image pointer
// depend on the document's sequence holding the frame from then on.
void Open(ThermoDoc& doc, CPreloadImage* image)
{
    PreloadImageVector frames{CRefcountPtr<CPreloadImage>(image)};
    ASSERT_TRUE(doc.GetImageSequence()->AppendFrames(frames, 0));
    ASSERT_EQ(1, doc.SelectFrame(0));
}
} // namespace

TEST_F(SuperFrameFixture, RowsNameTheImagesWithTheirIntegrationTimes)
{
    ThermoDoc doc;
    // The zero time is deliberate: its row must show the bare name, without a dash or a unit.
    Open(doc, new SuperImage({10, 20, 0}));
    // Message 16 of the selection has filled the list.
    ASSERT_EQ(&doc, dialog.GetDocument());
    CCheckListBoxNF& list = dialog.GetList();
    ASSERT_EQ(3, list.GetCount());
    const char* expected[] = {"Frame A - 10 \xC2\xB5s", "Frame B - 20 \xC2\xB5s", "Frame C"};
    for (int i = 0; i < 3; ++i)
    {
        CString text;
        list.GetText(i, text);
        EXPECT_EQ(CString(expected[i]), text);
        EXPECT_EQ(BST_CHECKED, list.GetCheck(i)) << "without a choice every image is in use";
    }
    // Three checked rows set bits 0, 1 and 2: 1 + 2 + 4 = 7.
    EXPECT_EQ(7u, dialog.GetMask());

    std::filesystem::create_directories(QUARNET_GALLERY_DIR);
    EXPECT_TRUE(
        afx::detail::WidgetOf(host.m_hWnd)
            ->grab()
            .save(QString::fromStdString(std::string(QUARNET_GALLERY_DIR) + "/korvalis-super-frames.png"), "PNG"));

    // The set restarting empties the list.
    doc.RestartImageSet();
    EXPECT_EQ(nullptr, dialog.GetDocument());
    EXPECT_EQ(0, list.GetCount());
}

TEST_F(SuperFrameFixture, UncheckingTheSecondRowUsesImagesZeroAndTwo)
{
    ThermoDoc doc;
    Open(doc, new SuperImage({10, 20, 30}));
    // Subscribed after Open, so the count below starts at the user's first click.
    Codes codes(doc);
    ClickCheck(1);
    EXPECT_EQ(BST_UNCHECKED, dialog.GetList().GetCheck(1));
    // Clearing bit 1 of 7 leaves binary 101, which is 5. The document must report the same value,
    // as the click writes the choice through to it.
    EXPECT_EQ(5u, dialog.GetMask());
    EXPECT_EQ(5u, GetDocumentImageMask(&doc));
    EXPECT_EQ(1, codes.Count(AppMsg::CompositeOrMaskChanged));

    // Checking it again is all images once more: no choice left.
    ClickCheck(1);
    EXPECT_EQ(7u, GetDocumentImageMask(&doc));
    EXPECT_EQ(2, codes.Count(AppMsg::CompositeOrMaskChanged));

    // Updates with the same rows only move the checks; bit i is taken modulo 32.
    dialog.Update(3, 0x2u, {10, 20, 30});
    // Mask 0x2 has only bit 1 set, so row 0 goes off and row 1 comes on, the reverse of a single
    // unchecked row 1.
    EXPECT_EQ(BST_UNCHECKED, dialog.GetList().GetCheck(0));
    EXPECT_EQ(BST_CHECKED, dialog.GetList().GetCheck(1));
    // With 34 rows the last index is 33, and 33 modulo 32 is 1, the one bit set here.
    dialog.Update(34, 1u << 1, std::vector<double>(34, 5));
    EXPECT_EQ(BST_CHECKED, dialog.GetList().GetCheck(33)) << "row 33 follows bit 1";
}

TEST_F(SuperFrameFixture, ChangeCalibrationFollowsTheFrameItsSourceAndTheUsersChoice)
{
    // No recorded raw frame: greyed, and the command does nothing.
    ThermoDoc plain;
    Open(plain, new SuperImage({10, 20}));
    EXPECT_FALSE(CanChangeFrameCalibration(&plain));
    EXPECT_FALSE(CanChangeFrameCalibration(nullptr));
    {
        test::ModalScript script; // nothing is asked
        ChangeFrameCalibration(&plain, nullptr);
    }

    ThermoDoc doc;
    // The raw pointer is kept so that the test can switch the source's answers while the document
    // uses the frame.
    auto* image = new RawFrameImage(std::vector<double>{10, 20});
    Open(doc, image);
    EXPECT_TRUE(CanChangeFrameCalibration(&doc));

    // Stored with the correction applied: refused with the second message.
    image->current.m_nucApplied = true;
    {
        // Each step has its own script, so Requests() holds only the windows of that step.
        test::ModalScript script;
        script.MessageBox(IDOK);
        ChangeFrameCalibration(&doc, nullptr);
        ASSERT_EQ(1u, script.Requests().size());
        EXPECT_EQ(
            CString("Calibration of this image cannot be changed. Image pixels had been stored with NUC applied."),
            script.Requests()[0].text);
    }
    // A source that cannot give its calibration: greyed, and the first message.
    image->current.m_nucApplied = false;
    // The correction flag was cleared first, so the refusal now comes from the failed read alone.
    image->readable = false;
    EXPECT_FALSE(CanChangeFrameCalibration(&doc));
    {
        test::ModalScript script;
        script.MessageBox(IDOK);
        ChangeFrameCalibration(&doc, nullptr);
        EXPECT_EQ(CString("Calibration of this image cannot be changed."), script.Requests()[0].text);
    }
    image->readable = true;

    // The dialog's choice goes back to the source, and the frame is filtered again.
    Codes codes(doc);
    {
        test::ModalScript script;
        script.Dialog(
            IDOK,
            [](CWnd& dlg)
            {
                CString listed;
                CListBox* list = static_cast<CListBox*>(dlg.GetDlgItem(OfflineCalibrationDialog::kExposureList));
                EXPECT_EQ(2, list->GetCount());
                // Index 1 is the second image; the listed number counts from 1, hence "2:" with
                // the 20 of the second record.
                list->GetText(1, listed);
                EXPECT_EQ(CString("2: 20 \xC2\xB5s"), listed);
                std::filesystem::create_directories(QUARNET_GALLERY_DIR);
                afx::detail::WidgetOf(dlg.m_hWnd)
                    ->grab()
                    .save(QString::fromStdString(std::string(QUARNET_GALLERY_DIR) + "/omnikit-offline-calibration.png"),
                          "PNG");
                dlg.SetDlgItemText(OfflineCalibrationDialog::kCalibrationEdit, "3");
                // Sends the OK command straight to the dialog, after the edit has its text, so
                // that the new text is what gets read.
                dlg.SendMessage(WM_COMMAND, IDOK, 0);
            });
        ChangeFrameCalibration(&doc, nullptr);
    }
    // Exactly one call reached the source, with the typed index 3; it was accepted, so current
    // changes too.
    EXPECT_EQ((std::vector<int>{3}), image->applied);
    EXPECT_EQ(3, image->current.m_index);
    EXPECT_GT(codes.seen.size(), 0u) << "the frame's filters and notifications ran again";

    // Not a number: the calibration in use is handed back; a refusal leaves the frame as it is.
    image->accepts = false;
    // Drops the codes of the accepted change, so that the emptiness check below speaks for the
    // refused one only.
    codes.seen.clear();
    {
        test::ModalScript script;
        script.Dialog(IDOK,
                      [](CWnd& dlg)
                      {
                          dlg.SetDlgItemText(OfflineCalibrationDialog::kCalibrationEdit, "x1");
                          dlg.SendMessage(WM_COMMAND, IDOK, 0);
                      });
        ChangeFrameCalibration(&doc, nullptr);
    }
    // The text "x1" gives no index, so the 3 from the step before is passed again. The refused
    // call is logged too, which makes two entries.
    EXPECT_EQ((std::vector<int>{3, 3}), image->applied);
    EXPECT_TRUE(codes.seen.empty());
}
