// The subtraction filter's dialog driven as a person would: boxes, buttons and tabs clicked through
// Qt, the file dialog and the messages answered through the modal hook, over a document that shows
// one image or a composition of three.

#include "korvalis/document/FilterSubtractionDialog.h"

#include "afx/CommonControls.h"
#include "afx/CommonDialogs.h"
#include "afx/Controls.h"
#include "afx/WinApp.h"
#include "afx/WndImpl.h"
#include "basalt/WindowLayer.h"
#include "kalo/core/Thermo.h"
#include "kalo/tests/support/TestSequence.h"
#include "kalo/tests/support/TestTypes.h"
#include "kalo/types/KaloTypeComposition.h"
#include "korvalis/automation/KaloAutomationExtra.h"
#include "korvalis/document/FilterCommands.h"
#include "korvalis/document/ThermoDoc.h"
#include "korvalis/document/tests/ViewTestImages.h"
#include "korvalis/document/tests/dialog/DialogInput.h"
#include "korvalis/filters/AnaFilterList.h"
#include "korvalis/filters/AnaFilterSubtraction.h"
#include "testsupport/ModalScript.h"
#include "testsupport/TempRoot.h"

#include <QtTest/QTest>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QTabBar>

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

using namespace quarnet;
using D = FilterSubtractionDialog;
using P = SubtractionPageDialog;

namespace
{
// Prepares the window layer, the Qt application and the test image types once, then runs the
// subtraction filter's dialog against a document on show. In each test a Scene provides the
// document and the files, a script is given the button that ends the dialog and a function to run
// while it is open, and the edited records are checked after the call returns. Page 0 edits the
// common record, and page n edits the record of image n, stored at index n - 1. A record with
// source 2 takes its image from a file, and one with source -1 is switched off. The scripted
// dialog must be queued before the call that opens it, since that call blocks until the dialog
// ends.
class DialogEnvironment : public ::testing::Environment
{
public:
    // GoogleTest calls this once before the first test. Qt needs its application object before any
    // widget is created, so this cannot wait until a test opens the dialog.
    void SetUp() override
    {
        InstallBasaltIntoWindowLayer();
        afx::detail::EnsureApplication();
        test::RegisterTestTypes();
    }
};
// Registering from a static initializer gets the environment in place before the tests start.
// GoogleTest takes ownership of the object, so it is not deleted here, and the pointer itself is
// not read again.
[[maybe_unused]] ::testing::Environment* const g_environment =
    ::testing::AddGlobalTestEnvironment(new DialogEnvironment);

void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes)
{
    // Binary mode keeps the bytes unchanged on every platform. The temporary stream closes at the
    // end of the statement, so the file is complete when the function returns.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Builds the record a test expects or starts from. Switching a record off sets its source to -1
// but leaves the path in place, so checks for a switched-off record compare the source alone.
SubtractParams Record(int source, const char* path)
{
    SubtractParams record;
    record.source = source;
    record.image_path = path;
    return record;
}

// A document showing a 39 x 30 image; with parts, a composition of that many images side by side,
// named after the files they came from. The folder holds a single image, a sequence and a file
// no type reads.
struct Scene
{
    explicit Scene(int parts = 1)
    {
        // Comes first because the composition below is attached to the image the document is then
        // showing.
        EXPECT_TRUE(doc.ShowLiveImage(quarnet::testing::GradientImage::Make(39, 30), 1));
        if (parts > 1)
        {
            std::vector<CompositionLayoutEntry> entries;
            // The parts share the width equally by integer division: three parts are 13 pixels
            // wide each and start at x 0, 13 and 26.
            for (int i = 0; i < parts; ++i)
            {
                CRefcountPtr<CThermo> image = CThermo::Create();
                image->m_width = 39 / parts;
                image->m_height = 30;
                const std::string title = "part" + std::to_string(i + 1) + ".lin";
                // Copies at most one character less than the buffer holds. The short titles used
                // here are padded with zeros by strncpy, which also ends the string. The flag set
                // next marks the title as present, and the tabs take their text from it.
                std::strncpy(image->m_fileTitle, title.c_str(), sizeof image->m_fileTitle - 1);
                image->m_presence |= CThermo::pfFileTitle;
                entries.push_back(CompositionLayoutEntry{image, i * (39 / parts), 0});
            }
            CThermo* thermo = doc.GetThermo();
            // The image holds its user data through a raw pointer, so the old object is deleted by
            // hand before the new one takes its place.
            delete thermo->m_userData;
            thermo->m_userData = new CompositionUserData(std::move(entries));
        }
        WriteFile(single.GetString(), test::LinearImage(4, 3, std::vector<uint16_t>(12, 2950)));
        // Two frames of 4 x 3 pixels make this file a sequence. It can be read, yet the dialog has
        // to refuse it because a subtrahend must be a single image.
        WriteFile(sequence.GetString(),
                  test::TestSequenceFile(
                      4, 3, {{45000.0, std::vector<uint16_t>(12, 2900)}, {45000.1, std::vector<uint16_t>(12, 2910)}}));
        WriteFile(unreadable.GetString(), {'n', 'o', 't', ' ', 'a', 'n', ' ', 'i', 'm', 'a', 'g', 'e'});
    }

    // The frame on show carries automation subtrahends: the common one and/or per image.
    void AttachMemoryImages(bool common, std::vector<bool> images)
    {
        // The subtrahends are stored with the image on show and not with the document, so they
        // have to be attached after the image is in place and before the dialog opens.
        KaloAutomationExtra* extra = GetAutomationExtra(doc.GetThermo());
        ASSERT_NE(nullptr, extra);
        if (common)
            extra->subtrahends.common = CThermo::Create();
        // An image without a subtrahend still gets an empty entry, which keeps list position and
        // image number in step: {false, true} gives one to the second image alone.
        for (bool image : images)
            extra->subtrahends.images.push_back(image ? CThermo::Create() : CRefcountPtr<CThermo>());
    }

    test::ScopedQuarnetRoot root;
    // Declared before the three paths, because their initializers call folder.File() and members
    // are initialized in declaration order. The constructor body then writes the files to these
    // paths.
    test::TempDir folder;
    CWinApp app{"Korvalis"};
    ThermoDoc doc;
    CString single{folder.File("reference.lin").c_str()};
    CString sequence{folder.File("frames.tsq").c_str()};
    CString unreadable{folder.File("broken.lin").c_str()};
};

CTabCtrl& Tabs(D& dialog)
{
    auto* tabs = dynamic_cast<CTabCtrl*>(dialog.GetDlgItem(D::kTabs));
    EXPECT_NE(nullptr, tabs);
    return *tabs;
}

// The result is in screen coordinates, so callers convert it with ScreenToClient before comparing
// it with a client rectangle.
CRect ScreenRect(CWnd& window)
{
    CRect rect;
    window.GetWindowRect(&rect);
    return rect;
}

// OK and Cancel keep their distance to the lower-right corner of the client area.
void ExpectButtonsInCorner(D& dialog)
{
    // Where the template puts them in its 175 x 172 units.
    CRect designed(0, 0, 175, 172);
    // MapDialogRect turns dialog units into pixels for the dialog's font, so the check holds for
    // any font size. In units, Cancel ends 4 short of the right edge (175 - 171) and 7 short of
    // the bottom (172 - 165). Cancel alone is measured here.
    CRect designedCancel(121, 151, 171, 165);
    dialog.MapDialogRect(&designed);
    dialog.MapDialogRect(&designedCancel);
    CRect client;
    dialog.GetClientRect(&client);
    CRect cancel = ScreenRect(*dialog.GetDlgItem(IDCANCEL));
    dialog.ScreenToClient(&cancel);
    EXPECT_EQ(designed.right - designedCancel.right, client.right - cancel.right);
    EXPECT_EQ(designed.bottom - designedCancel.bottom, client.bottom - cancel.bottom);
}

// The page's state as shown: box checked and enabled, path text, path and Browse enabled.
struct PageState
{
    bool checked;
    bool boxEnabled;
    CString path;
    // One flag covers two controls, the path box and the Browse button, which have to be enabled
    // and disabled together.
    bool pathEnabled;
};

void ExpectPage(D& dialog, const PageState& expected, const char* where)
{
    // The text passed as where appears with each failure, since a test calls this for several
    // states of the same page.
    P& page = dialog.GetPage();
    EXPECT_EQ(expected.checked, page.IsDlgButtonChecked(P::kImageCheck) == BST_CHECKED) << where;
    EXPECT_EQ(expected.boxEnabled, test::DialogItemEnabled(page, P::kImageCheck)) << where;
    EXPECT_EQ(expected.path, test::DialogItemText(page, P::kPathEdit)) << where;
    EXPECT_EQ(expected.pathEnabled, test::DialogItemEnabled(page, P::kPathEdit)) << where;
    EXPECT_EQ(expected.pathEnabled, test::DialogItemEnabled(page, P::kBrowseButton)) << where;
}
} // namespace

TEST(FilterSubtractionDialog, OneImageShowsOnlyThePageAndOkKeepsOnlyTheCommonRecord)
{
    // The scene is not handed to the dialog. The dialog finds the number and names of the images
    // through the document on show, so the scene has to exist before it opens.
    Scene s;
    CompositeSubtractParams params;
    params.common = Record(2, "/data/reference.lin");
    // Two per-image records are given although the document shows one image, to see what OK does
    // with records that have no page.
    params.individual = {Record(2, "/data/a.lin"), Record(2, "/data/b.lin")};

    test::ModalScript script;
    script.Dialog(IDOK,
                  [&](CWnd& window)
                  {
                      // A cast to a reference throws if the scripted window is of another class,
                      // so the checks below cannot run against the wrong dialog.
                      auto& dialog = dynamic_cast<D&>(window);
                      CString caption;
                      dialog.GetWindowText(caption);
                      EXPECT_EQ(CString("Image Subtraction"), caption);
                      EXPECT_EQ(1u, dialog.GetImageNames().size());
                      EXPECT_FALSE(test::DialogItemVisible(dialog, D::kPerImageCheck));
                      EXPECT_FALSE(test::DialogItemVisible(dialog, D::kTabs));
                      EXPECT_EQ(0, dialog.GetCurrentPage());
                      ExpectPage(dialog, {true, true, "/data/reference.lin", true}, "the common record");

                      // The page fills the top-left corner; the buttons sit below it.
                      CRect page = ScreenRect(dialog.GetPage());
                      // Rectangles come in screen coordinates and are converted to the dialog's
                      // client area before positions are compared.
                      dialog.ScreenToClient(&page);
                      EXPECT_EQ(CPoint(0, 0), page.TopLeft());
                      CRect client;
                      dialog.GetClientRect(&client);
                      EXPECT_EQ(page.Width(), client.Width());
                      CRect ok = ScreenRect(*dialog.GetDlgItem(IDOK));
                      dialog.ScreenToClient(&ok);
                      EXPECT_GE(ok.top, page.bottom);
                      ExpectButtonsInCorner(dialog);
                      EXPECT_TRUE(test::SaveDialogGallery(dialog, "subtraction_dialog_single.png"));
                  });
    EXPECT_EQ(IDOK, RunFilterSubtractionDialog(nullptr, params));
    EXPECT_EQ(Record(2, "/data/reference.lin"), params.common);
    ASSERT_EQ(2u, params.individual.size()) << "the records stay, switched off";
    // On OK with the common record in force, the per-image records are not removed but get source
    // -1, so exactly one kind of record takes effect.
    for (const SubtractParams& record : params.individual)
        EXPECT_EQ(-1, record.source);
}

TEST(FilterSubtractionDialog, PerImageSettingsOfThreeImagesStartAsCopiesOfTheCommonRecordUnderNumberedTabs)
{
    Scene s(3);
    CompositeSubtractParams params;
    params.common = Record(2, "/data/reference.lin");

    test::ModalScript script;
    script.Dialog(IDOK,
                  [&](CWnd& window)
                  {
                      auto& dialog = dynamic_cast<D&>(window);
                      EXPECT_TRUE(test::DialogItemVisible(dialog, D::kPerImageCheck));
                      EXPECT_TRUE(test::DialogItemVisible(dialog, D::kTabs));
                      auto* perImage = qobject_cast<QPushButton*>(test::DialogItemWidget(dialog, D::kPerImageCheck));
                      ASSERT_NE(nullptr, perImage) << "the per-image box is drawn as a button";
                      EXPECT_TRUE(perImage->isCheckable());
                      EXPECT_EQ(0, dialog.GetCurrentPage());
                      EXPECT_EQ(0, Tabs(dialog).GetItemCount()) << "the common record has no tabs";
                      ExpectPage(dialog, {true, true, "/data/reference.lin", true}, "common");

                      // Checking the box switches from the common page to the page of the first
                      // image. It also creates one record per image as a copy of the common one,
                      // so no file has to be chosen again.
                      test::ClickDialogItem(dialog, D::kPerImageCheck);
                      EXPECT_TRUE(perImage->isChecked());
                      EXPECT_EQ(1, dialog.GetCurrentPage());
                      CTabCtrl& tabs = Tabs(dialog);
                      ASSERT_EQ(3, tabs.GetItemCount());
                      // The text of a tab is the image number, counted from 1, followed by the
                      // title the scene gave that part.
                      EXPECT_EQ(CString("1: part1.lin"), tabs.GetItemText(0));
                      EXPECT_EQ(CString("2: part2.lin"), tabs.GetItemText(1));
                      EXPECT_EQ(CString("3: part3.lin"), tabs.GetItemText(2));
                      EXPECT_EQ(0, tabs.GetCurSel());
                      // A reference to the dialog's own working records, read while it is still
                      // open; the caller's params change only when the dialog ends with OK.
                      const CompositeSubtractParams& edited = dialog.GetParams();
                      ASSERT_EQ(3u, edited.individual.size());
                      for (const SubtractParams& record : edited.individual)
                          EXPECT_EQ(edited.common, record);

                      // The page lies inside the tab control's display area; the buttons in the corner.
                      const CRect tabRect = ScreenRect(tabs);
                      const CRect pageRect = ScreenRect(dialog.GetPage());
                      CRect inside;
                      // The intersection equals the page's rectangle only if the page lies
                      // completely inside the tab control.
                      EXPECT_TRUE(inside.IntersectRect(&tabRect, &pageRect) && inside == pageRect);
                      EXPECT_GT(pageRect.top, tabRect.top + 10) << "below the tabs";
                      ExpectButtonsInCorner(dialog);
                      EXPECT_TRUE(test::SaveDialogGallery(dialog, "subtraction_dialog_tabs.png"));

                      // The second tab, clicked: its box unchecked leaves the others as they were.
                      auto* bar = qobject_cast<QTabBar*>(test::DialogItemWidget(dialog, D::kTabs));
                      ASSERT_NE(nullptr, bar);
                      // Tab indexes start at 0 and page numbers at 1 for the images, so a click on
                      // tab 1 leads to page 2 and to individual[1].
                      QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(1).center());
                      afx::PumpPending();
                      EXPECT_EQ(2, dialog.GetCurrentPage());
                      // Unchecking sets the source to -1 and disables the path box but keeps its
                      // text, so the file is still there if the box is checked again.
                      test::ClickDialogItem(dialog.GetPage(), P::kImageCheck);
                      ExpectPage(dialog, {false, true, "/data/reference.lin", false}, "image 2 switched off");
                      EXPECT_EQ(-1, dialog.GetParams().individual[1].source);

                      // Back on the first tab its own record shows.
                      QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(0).center());
                      afx::PumpPending();
                      EXPECT_EQ(1, dialog.GetCurrentPage());
                      ExpectPage(dialog, {true, true, "/data/reference.lin", true}, "image 1");
                  });
    EXPECT_EQ(IDOK, RunFilterSubtractionDialog(nullptr, params));
    // With per-image settings in force the common record is the one switched off on OK, the
    // reverse of the single-image case.
    EXPECT_EQ(-1, params.common.source) << "the per-image records count";
    ASSERT_EQ(3u, params.individual.size());
    EXPECT_EQ(Record(2, "/data/reference.lin"), params.individual[0]);
    EXPECT_EQ(-1, params.individual[1].source);
    EXPECT_EQ(Record(2, "/data/reference.lin"), params.individual[2]);
}

TEST(FilterSubtractionDialog, ReopensOnTheFirstImageWithAFileAndCancelLeavesTheCallersRecords)
{
    Scene s(3);
    CompositeSubtractParams params;
    params.common = Record(-1, "");
    // The list is one record short for three images and its first record is off. The dialog has to
    // fill it up to three and open on the first record that has a file: index 1, so page 2 and tab
    // 1.
    params.individual = {Record(-1, ""), Record(2, "/data/second.lin")};
    // A copy from before the call. The dialog changes its records while open, both by adding one
    // and by the click below, and Cancel must let none of that reach the caller.
    const CompositeSubtractParams opening = params;

    test::ModalScript script;
    script.Dialog(IDCANCEL,
                  [&](CWnd& window)
                  {
                      auto& dialog = dynamic_cast<D&>(window);
                      EXPECT_EQ(BST_CHECKED, dialog.IsDlgButtonChecked(D::kPerImageCheck));
                      EXPECT_EQ(2, dialog.GetCurrentPage());
                      EXPECT_EQ(1, Tabs(dialog).GetCurSel());
                      EXPECT_EQ(3u, dialog.GetParams().individual.size()) << "grown to one record per image";
                      ExpectPage(dialog, {true, true, "/data/second.lin", true}, "image 2");

                      // Unchecking the per-image box shows the common record and drops the tabs.
                      test::ClickDialogItem(dialog, D::kPerImageCheck);
                      EXPECT_EQ(0, dialog.GetCurrentPage());
                      EXPECT_EQ(0, Tabs(dialog).GetItemCount());
                      ExpectPage(dialog, {false, true, "", false}, "common");
                  });
    EXPECT_EQ(IDCANCEL, RunFilterSubtractionDialog(nullptr, params));
    EXPECT_EQ(opening, params);
}

TEST(FilterSubtractionDialog, AutomationImagesOfTheFrameShowInMemoryAndCannotBeReplaced)
{
    // A common image in memory: one page for the whole image, even for a composition.
    {
        Scene s(3);
        // A common image in memory outranks the stored records: the dialog shows the single common
        // page and hides the per-image box and the tabs, although the scene has three parts and an
        // individual record has a file.
        s.AttachMemoryImages(true, {});
        CompositeSubtractParams params;
        params.common = Record(2, "/data/reference.lin");
        params.individual = {Record(2, "/data/a.lin")};
        test::ModalScript script;
        script.Dialog(IDOK,
                      [&](CWnd& window)
                      {
                          auto& dialog = dynamic_cast<D&>(window);
                          EXPECT_TRUE(dialog.HasMemoryImage(false));
                          EXPECT_FALSE(test::DialogItemVisible(dialog, D::kPerImageCheck));
                          EXPECT_FALSE(test::DialogItemVisible(dialog, D::kTabs));
                          ExpectPage(dialog, {true, false, "Image in memory", false}, "common in memory");
                      });
        EXPECT_EQ(IDOK, RunFilterSubtractionDialog(nullptr, params));
        // The locked page shows a text in place of a path. That text must not be written into the
        // record, so the caller's file is still there after OK.
        EXPECT_EQ(Record(2, "/data/reference.lin"), params.common) << "the page stored nothing";
        EXPECT_EQ(-1, params.individual[0].source);
    }
    // An image in memory for the second image only: that tab alone is locked.
    {
        Scene s(3);
        // The list is shorter than the number of images, so the third image has no entry and is
        // edited through its record as usual.
        s.AttachMemoryImages(false, {false, true});
        CompositeSubtractParams params;
        params.individual = {Record(2, "/data/a.lin"), Record(2, "/data/b.lin"), Record(-1, "")};
        test::ModalScript script;
        script.Dialog(IDOK,
                      [&](CWnd& window)
                      {
                          auto& dialog = dynamic_cast<D&>(window);
                          EXPECT_FALSE(dialog.HasMemoryImage(false));
                          EXPECT_EQ(1, dialog.GetCurrentPage());
                          ExpectPage(dialog, {true, true, "/data/a.lin", true}, "image 1 from its file");
                          auto* bar = qobject_cast<QTabBar*>(test::DialogItemWidget(dialog, D::kTabs));
                          ASSERT_NE(nullptr, bar);
                          QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(1).center());
                          afx::PumpPending();
                          // The argument picks which subtrahend is asked about: false means the
                          // common one, true the one of the image whose tab is open.
                          EXPECT_TRUE(dialog.HasMemoryImage(true));
                          ExpectPage(dialog, {true, false, "Image in memory", false}, "image 2 in memory");
                          QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(2).center());
                          afx::PumpPending();
                          ExpectPage(dialog, {false, true, "", false}, "image 3 without a file");
                      });
        EXPECT_EQ(IDOK, RunFilterSubtractionDialog(nullptr, params));
        ASSERT_EQ(3u, params.individual.size());
        // The record of the second image keeps its file although its page showed the image in
        // memory.
        EXPECT_EQ(Record(2, "/data/b.lin"), params.individual[1]) << "the locked page stored nothing";
    }
}

TEST(FilterSubtractionDialog, CheckingWithoutAFileAsksForOneAndOnlyASingleImageIsTaken)
{
    Scene s;
    CompositeSubtractParams params;
    test::ModalScript script;
    script.Dialog(IDOK,
                  [&](CWnd& window)
                  {
                      auto& dialog = dynamic_cast<D&>(window);
                      P& page = dialog.GetPage();
                      ExpectPage(dialog, {false, true, "", false}, "no file");

                      // Checked with no path: the file dialog opens at once; cancelled, the box goes off.
                      script.FileDialog({});
                      test::ClickDialogItem(page, P::kImageCheck);
                      ExpectPage(dialog, {false, true, "", false}, "cancelled");
                      EXPECT_EQ(-1, dialog.GetParams().common.source);
                      const afx::ModalRequest& asked = script.Requests().back();
                      EXPECT_EQ(afx::ModalKind::FileDialog, asked.kind);
                      EXPECT_TRUE(asked.openFile);
                      EXPECT_TRUE(asked.flags & OFN_HIDEREADONLY);
                      // Find returns -1 when the text does not occur, so 0 or more means that the
                      // filter contains it.
                      EXPECT_GE(asked.filter.Find("All supported files"), 0) << asked.filter.GetString();

                      // A sequence and a file no type reads are refused with a message naming them.
                      for (const CString& refused : {s.sequence, s.unreadable})
                      {
                          // Each refused file needs two answers: the path chosen in the file
                          // dialog and the button for the message box that follows.
                          script.FileDialog({refused}).MessageBox(IDOK);
                          test::ClickDialogItem(page, P::kImageCheck);
                          const afx::ModalRequest& message = script.Requests().back();
                          EXPECT_EQ(afx::ModalKind::MessageBox, message.kind);
                          // Position 0 means that the message begins with the full path on a line
                          // of its own.
                          EXPECT_EQ(0, message.text.Find(refused + "\n")) << message.text.GetString();
                          EXPECT_TRUE(message.type & MB_ICONERROR);
                          // After a refusal the box stays checked with an empty path, unlike after
                          // a cancelled dialog. The extra click below therefore switches it off,
                          // so that the next round's click checks it again and opens the file
                          // dialog.
                          ExpectPage(dialog, {true, true, "", true}, refused.GetString());
                          test::ClickDialogItem(page, P::kImageCheck); // off again
                      }

                      // A single image is taken, and Browse later offers to replace it.
                      script.FileDialog({s.single});
                      test::ClickDialogItem(page, P::kImageCheck);
                      ExpectPage(dialog, {true, true, s.single, true}, "taken");
                      EXPECT_EQ(Record(2, s.single), dialog.GetParams().common);
                      // Browsing to a refused file on a page that already has one shows the
                      // message but keeps the earlier path, and so does a cancelled Browse
                      // afterwards.
                      script.FileDialog({s.sequence}).MessageBox(IDOK);
                      test::ClickDialogItem(page, P::kBrowseButton);
                      ExpectPage(dialog, {true, true, s.single, true}, "kept");
                      script.FileDialog({});
                      test::ClickDialogItem(page, P::kBrowseButton);
                      ExpectPage(dialog, {true, true, s.single, true}, "cancel keeps a chosen file");
                  });
    EXPECT_EQ(IDOK, RunFilterSubtractionDialog(nullptr, params));
    EXPECT_EQ(Record(2, s.single), params.common);
}

TEST(FilterSubtractionDialog, TheDocumentMakesItTheDialogOfTheFiltersCreate)
{
    Scene s;
    // Looks the filter's class up by its type id 10 in the list of known classes, so the test also
    // fails if the class is not registered there.
    const AnaFilter::ClassInfo* info = nullptr;
    for (const AnaFilter::ClassInfo* known : AnaFilter::ClassInfo::GetKnownClasses())
        if (known->GetTypeId() == 10)
            info = known;
    ASSERT_NE(nullptr, info);
    CWnd parent;
    test::ModalScript script;
    script.Dialog(IDOK,
                  [&](CWnd& window)
                  {
                      auto& dialog = dynamic_cast<D&>(window);
                      script.FileDialog({s.single});
                      test::ClickDialogItem(dialog.GetPage(), P::kImageCheck);
                  });
    // Create runs the dialog itself and returns after it has ended. The chosen file then has to be
    // in the records of the new filter.
    CRefcountPtr<AnaFilter> filter = info->Create(&parent, nullptr, nullptr);
    auto* subtraction = dynamic_cast<AnaFilterSubtraction*>(static_cast<AnaFilter*>(filter));
    ASSERT_NE(nullptr, subtraction);
    EXPECT_EQ(Record(2, s.single), subtraction->GetParams().common);
    script.Dialog(IDCANCEL);
    EXPECT_FALSE(info->Create(&parent, nullptr, nullptr)) << "Cancel creates nothing";
    // Three requests have been made so far: the dialog ended with OK, the file dialog opened from
    // inside it, and the dialog that was cancelled. The first one has to use the filter dialog's
    // own template.
    ASSERT_EQ(3u, script.Requests().size());
    EXPECT_EQ(D::IDD, script.Requests()[0].templateId);

    // Modify opens the same dialog on the filter's own records.
    script.Dialog(IDOK,
                  [&](CWnd& window)
                  {
                      auto& dialog = dynamic_cast<D&>(window);
                      ExpectPage(dialog, {true, true, s.single, true}, "the filter's file");
                      test::ClickDialogItem(dialog.GetPage(), P::kImageCheck);
                  });
    // Edit works on the existing filter: the dialog starts from the filter's records, and on OK
    // the unchecked box is stored back as source -1.
    EXPECT_TRUE(subtraction->Edit(nullptr, &parent, nullptr, nullptr));
    EXPECT_EQ(-1, subtraction->GetParams().common.source);
}

TEST(FilterSubtractionDialog, TheImageSubtractionCommandCreatesAndThenModifiesTheImagesFilterThroughIt)
{
    Scene s(3);
    CWnd view;
    test::ModalScript script;
    script.Dialog(IDOK,
                  [&](CWnd& window)
                  {
                      auto& dialog = dynamic_cast<D&>(window);
                      // No file has been chosen yet, so the copies made for the three images are
                      // switched off as well, and checking image 1 opens the file dialog at once.
                      test::ClickDialogItem(dialog, D::kPerImageCheck);
                      script.FileDialog({s.single});
                      test::ClickDialogItem(dialog.GetPage(), P::kImageCheck); // image 1 was off
                  });
    // The document has no such filter at first, so the command creates one and puts it in the
    // document's filter list, where the test finds it by type.
    EditSubtractionFilter(&s.doc, &view);
    auto* filter = dynamic_cast<AnaFilterSubtraction*>(s.doc.GetFilterList()->FindByType(10));
    ASSERT_NE(nullptr, filter);
    EXPECT_EQ(-1, filter->GetParams().common.source);
    ASSERT_EQ(3u, filter->GetParams().individual.size());
    EXPECT_EQ(Record(2, s.single), filter->GetParams().individual[0]);
    EXPECT_EQ(-1, filter->GetParams().individual[1].source);

    // The second time the same filter is edited: the dialog opens on its first image's tab.
    script.Dialog(IDOK,
                  [&](CWnd& window)
                  {
                      auto& dialog = dynamic_cast<D&>(window);
                      EXPECT_EQ(1, dialog.GetCurrentPage());
                      ExpectPage(dialog, {true, true, s.single, true}, "image 1");
                      // Unchecking the per-image box returns to the common record, which has no
                      // file. After OK the record of image 1 is switched off, although it held a
                      // file when the dialog opened.
                      test::ClickDialogItem(dialog, D::kPerImageCheck);
                  });
    EditSubtractionFilter(&s.doc, &view);
    // Comparing addresses shows that the second command changed the existing filter and did not
    // put another one in its place.
    EXPECT_EQ(filter, s.doc.GetFilterList()->FindByType(10)) << "one filter, edited";
    EXPECT_EQ(-1, filter->GetParams().individual[0].source) << "the common record counts again";
}
