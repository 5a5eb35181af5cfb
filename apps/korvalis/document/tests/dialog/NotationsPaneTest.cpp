// The "Notations" pane of the main window: it shows the image's notations over the set of its
// folder, takes edits typed into its rows and hands them to the document when the program is idle;
// and the "Notations Set" dialog names and previews the set that applies.

#include "korvalis/document/ActiveNotationsDialog.h"
#include "korvalis/document/NotationsWindow.h"

#include "afx/WinApp.h"
#include "afx/WndImpl.h"
#include "korvalis/automation/ProjectManager.h"
#include "korvalis/document/ImageWorkflow.h"
#include "korvalis/document/ThermoDoc.h"
#include "korvalis/document/tests/TestImages.h"
#include "korvalis/shell/AppMessage.h"
#include "korvalis/shell/KorvalisApp.h"
#include "korvalis/shell/KorvalisProgramInfo.h"
#include "korvalis/shell/MainFrame.h"
#include "ovlogic/LegacyNotations.h"
#include "ovlogic_desk/LegacyNotationsEditor.h"
#include "testsupport/ModalScript.h"
#include "testsupport/TempRoot.h"

#include <QtGui/QContextMenuEvent>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QTreeWidget>

#include <gtest/gtest.h>

#include <filesystem>

using namespace quarnet;
namespace fs = std::filesystem;

namespace
{
// Runs the pane inside a real main frame, drives it with document messages and Qt input, and
// compares its rows with the notations the document holds. SetUp writes the folder's set before
// the frame is made, so the expected rows start from that set's Owner, Site and Text. A document
// reaches the pane through the messages it sends. Typed text goes from the row's editor to the
// document at the Idle message, or at the change of frame if the edit is still open. The set
// dialog is tested on the same frame's briefcase, with a modal script answering it.
class NotationsPaneTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        app.SetRegistryKey("Vantrel");
        RegisterKorvalisProgramInfo();
        // Drops a manager left by an earlier test of the same process; TearDown does the same once
        // the frame is gone.
        ProjectManager::ReleaseInstance();
        const fs::path folder = static_cast<const char*>(GetNotationsBriefcaseFolder());
        fs::create_directories(folder);
        CLegacyNotations set;
        set.SetFieldValue("Owner", "Facilities");
        // Site is in the set but empty, so it has a row without text. The tests fill this row,
        // while Owner shows what happens to a value nobody touched.
        set.SetFieldValue("Site", "");
        set.SetValue("Inspect yearly");
        ASSERT_TRUE(set.SaveFile((folder / ".Default.ovnotations").string().c_str()));
        frame = new CMainFrame;
        ASSERT_TRUE(frame->LoadFrame(101, 0x00FF0000));
        app.m_pMainWnd = frame;
        frame->ActivateFrame(SW_SHOWNORMAL);
        afx::PumpPending();
    }
    void TearDown() override
    {
        // If an ASSERT ended SetUp early, the frame is still null or has no window, and there is
        // nothing to destroy.
        if (frame && ::IsWindow(frame->m_hWnd))
            frame->DestroyWindow();
        // Cleared before the pump, so that messages handled there do not find a main window that
        // is already destroyed.
        app.m_pMainWnd = nullptr;
        afx::PumpPending();
        ProjectManager::ReleaseInstance();
    }
    // The cast gives null when the pane is missing or of another class. Rows() uses the result
    // unchecked, so a test asserts Pane() before it reads rows.
    NotationsWindow* Pane() const
    {
        return dynamic_cast<NotationsWindow*>(frame->GetPanes().GetFixedWindow(MainFramePanes::paneNotations));
    }
    // Walks the top level only, in display order. Each entry is the whole row text, such as
    // "Owner: Facilities".
    std::vector<CString> Rows() const
    {
        std::vector<CString> rows;
        for (HTREEITEM item = Pane()->GetRootItem(); item; item = Pane()->GetNextSiblingItem(item))
            rows.push_back(Pane()->GetItemText(item));
        return rows;
    }
    static QTreeWidget* View(CWnd* w) { return qobject_cast<QTreeWidget*>(afx::detail::WidgetOf(w->m_hWnd)); }
    // Qt makes an item's editor a child of the view's viewport and deletes a closed one later, so
    // a finished editor may still be found there. Only a visible one counts as an open edit.
    static QLineEdit* Editor(CWnd* w)
    {
        for (QLineEdit* e : View(w)->viewport()->findChildren<QLineEdit*>())
            if (e->isVisible())
                return e;
        return nullptr;
    }

    // Declared first, so it is built before the application and outlives it: the folders exist for
    // as long as anything in the fixture may use them.
    test::ScopedQuarnetRoot root;
    CWinApp app{"Korvalis"};
    CMainFrame* frame = nullptr;
};
} // namespace

TEST_F(NotationsPaneTest, TypedValuesReachTheDocumentWhenIdleAsDifferencesFromTheSet)
{
    NotationsWindow* pane = Pane();
    ASSERT_NE(pane, nullptr);
    EXPECT_EQ(24, pane->GetDlgCtrlID());
    // The document is local to the test body and dies before TearDown destroys the frame. The
    // ImageSetRestarted message at the end makes the pane let go of it first.
    ThermoDoc doc;
    ASSERT_TRUE(doc.GetImageSequence()->SetWorkflowKind(0)) << "single frames";
    doc.SendAppMessage(AppMsg::FirstFramePresented, 0, nullptr);
    afx::PumpPending();
    ASSERT_EQ(pane->GetDocument(), &doc);
    EXPECT_FALSE(frame->GetPanes().GetManager().IsPaneClosed(MainFramePanes::paneNotations))
        << "single frames show the pane";
    EXPECT_EQ((std::vector<CString>{"Owner: Facilities", "Site: ", "Text: Inspect yearly"}), Rows());

    // A right click on a row brings the pane's own menu.
    {
        // The answer is queued before the click because the menu is modal. The 0 stands for
        // closing it without choosing a command, so the rows stay as they are.
        test::ModalScript script;
        script.PopupMenu(0);
        QTreeWidget* v = View(pane);
        // The rectangle is in viewport coordinates, so the event goes to the viewport and not to
        // the tree widget. Item 1 is the Site row.
        const QPoint at = v->visualItemRect(v->topLevelItem(1)).center();
        QContextMenuEvent click(QContextMenuEvent::Mouse, at, v->viewport()->mapToGlobal(at));
        QApplication::sendEvent(v->viewport(), &click);
        afx::PumpPending();
        const std::vector<afx::ModalRequest> requests = script.Requests();
        ASSERT_EQ(1u, requests.size());
        EXPECT_EQ(afx::ModalKind::PopupMenu, requests[0].kind);
        std::vector<UINT> items;
        for (const afx::ModalMenuItem& item : requests[0].menuItems)
            items.push_back(item.id);
        EXPECT_EQ((std::vector<UINT>{NotationsWindow::ID_NOTATIONS_SET, CLegacyNotationsEditor::ID_NOTATIONS_RESET}),
                  items);
    }

    // The user types a site into its row.
    const HTREEITEM site = pane->FindRow("Site");
    ASSERT_NE(site, nullptr);
    pane->SelectItem(site);
    afx::PumpPending();
    // F2 is Qt's edit key; it opens the line edit only for the current item, hence the selection
    // before it.
    QTest::keyClick(View(pane), Qt::Key_F2);
    afx::PumpPending();
    ASSERT_NE(Editor(pane), nullptr);
    QTest::keyClicks(Editor(pane), "Roof east");
    QTest::keyClick(Editor(pane), Qt::Key_Return);
    afx::PumpPending();
    EXPECT_EQ(pane->GetItemText(site), "Site: Roof east");
    EXPECT_EQ(doc.GetLegacyNotations().GetFieldValue("Site"), "") << "not before the program is idle";

    // Cleared here so that a set flag further down can come only from the commit at Idle.
    doc.SetModifiedFlag(FALSE);
    doc.SendAppMessage(AppMsg::Idle, 0, nullptr);
    CLegacyNotations& stored = doc.GetLegacyNotations();
    EXPECT_EQ(stored.GetFieldValue("Site"), "Roof east");
    // Site went from "" to "Roof east" and differs from the set, so it is stored. Owner still
    // equals the set's "Facilities", so the document has no such field and the search gives -1.
    EXPECT_EQ(-1, stored.FindField("Owner")) << "the set's own values are not copied";
    EXPECT_TRUE(doc.IsModified());
    // Nothing new: no second commit.
    doc.SetModifiedFlag(FALSE);
    doc.SendAppMessage(AppMsg::Idle, 0, nullptr);
    EXPECT_FALSE(doc.IsModified());

    // Saving a pixmap does not create folders, so the folder is made first. The save's result is
    // not checked; the picture is for looking at.
    std::filesystem::create_directories(QUARNET_GALLERY_DIR);
    View(pane)->grab().save(QString::fromStdString(std::string(QUARNET_GALLERY_DIR) + "/korvalis-notations-pane.png"),
                            "PNG");

    // The image set goes: the pane empties.
    doc.SendAppMessage(AppMsg::ImageSetRestarted, 0, nullptr);
    EXPECT_EQ(pane->GetDocument(), nullptr);
    EXPECT_TRUE(Rows().empty());
}

TEST_F(NotationsPaneTest, TheSetDialogNamesAndPreviewsTheSetOfTheImagesFolder)
{
    NotationsBriefcase* briefcase = frame->GetNotationsBriefcase();
    ASSERT_NE(briefcase, nullptr);
    test::ModalScript script;
    // Queued before the dialog is shown, because ShowNotationsSetDialog blocks until it closes;
    // the checks run inside its modal loop.
    script.Dialog(
        IDOK,
        [](CWnd& dialog)
        {
            CString name;
            dialog.GetDlgItemText(ActiveNotationsDialog::kName, name);
            EXPECT_EQ(name, ".Default");
            EXPECT_TRUE(dialog.GetDlgItem(IDOK)->IsWindowEnabled());
            EXPECT_TRUE(dialog.GetDlgItem(ActiveNotationsDialog::kChange)->IsWindowEnabled());
            auto& own = static_cast<ActiveNotationsDialog&>(dialog);
            // An ASSERT in here leaves only the lambda, not the test, and then the click on OK at
            // its end is skipped.
            ASSERT_NE(own.GetPreview(), nullptr);
            EXPECT_EQ((std::vector<CString>{"Owner: Facilities", "Site: ", "Text: Inspect yearly"}),
                      own.GetPreview()->GetLines());
            afx::detail::WidgetOf(dialog.m_hWnd)
                ->grab()
                .save(QString::fromStdString(std::string(QUARNET_GALLERY_DIR) + "/korvalis-notations-set-dialog.png"),
                      "PNG");
            QTest::mouseClick(afx::detail::WidgetOf(dialog.GetDlgItem(IDOK)->m_hWnd), Qt::LeftButton);
            afx::PumpPending();
        });
    std::filesystem::create_directories(QUARNET_GALLERY_DIR);
    // The test creates neither the image nor its folder: the path only says which folder's set is
    // wanted, and the answer expected above is ".Default".
    ShowNotationsSetDialog(briefcase, (fs::path(root.Path()) / "Site" / "a.jpg").string().c_str());
}

TEST_F(NotationsPaneTest, AHiddenPaneCatchesUpWhenShownAndACurrentOneKeepsItsRows)
{
    NotationsWindow* pane = Pane();
    ASSERT_NE(pane, nullptr);
    ThermoDoc doc;
    ASSERT_TRUE(doc.GetImageSequence()->SetWorkflowKind(0));
    doc.SendAppMessage(AppMsg::FirstFramePresented, 0, nullptr);
    afx::PumpPending();
    const std::vector<CString> set{"Owner: Facilities", "Site: ", "Text: Inspect yearly"};
    ASSERT_EQ(set, Rows());
    ASSERT_TRUE(pane->IsWindowVisible());

    // The same notations again for the next frame: the rows on show stay, none is made anew.
    const HTREEITEM first = pane->GetRootItem();
    doc.SendAppMessage(AppMsg::FramePresented, 0, nullptr);
    EXPECT_EQ(set, Rows());
    EXPECT_EQ(first, pane->GetRootItem());
    // A value that changed is the only text set; the rows stay too.
    doc.GetLegacyNotations().SetFieldValue("Site", "Roof");
    doc.SendAppMessage(AppMsg::FramePresented, 0, nullptr);
    EXPECT_EQ((std::vector<CString>{"Owner: Facilities", "Site: Roof", "Text: Inspect yearly"}), Rows());
    EXPECT_EQ(first, pane->GetRootItem());

    // Hidden, the pane waits: the set's end and the next set's first frame reach it when shown.
    pane->ShowWindow(SW_HIDE);
    doc.SendAppMessage(AppMsg::ImageSetRestarted, 0, nullptr);
    // The document is dropped at once even while hidden; only the work on the rows is put off,
    // which the pending flag records.
    EXPECT_EQ(pane->GetDocument(), nullptr);
    EXPECT_TRUE(pane->IsRefreshPending());
    pane->ShowWindow(SW_SHOW);
    EXPECT_FALSE(pane->IsRefreshPending());
    EXPECT_TRUE(Rows().empty());

    pane->ShowWindow(SW_HIDE);
    doc.GetLegacyNotations().SetFieldValue("Site", "Cellar");
    // The pane lost its document at ImageSetRestarted, so it is handed back directly before the
    // frame message is sent.
    pane->SetDocument(&doc);
    doc.SendAppMessage(AppMsg::FramePresented, 0, nullptr);
    EXPECT_TRUE(Rows().empty()) << "nothing is loaded while hidden";
    pane->ShowWindow(SW_SHOW);
    EXPECT_EQ((std::vector<CString>{"Owner: Facilities", "Site: Cellar", "Text: Inspect yearly"}), Rows());
}

// The user types into a row of one frame and, before pressing Enter, goes to the next frame, whose
// notations have the same rows: the text belongs to the frame it was typed on.
TEST_F(NotationsPaneTest, AnEditOpenWhenTheNextFrameComesIsAppliedToItsOwnFrame)
{
    NotationsWindow* pane = Pane();
    ASSERT_NE(pane, nullptr);
    ThermoDoc doc;
    for (const char* name : {"a.irb", "b.irb"})
        ASSERT_TRUE(doc.GetImageSequence()->AppendFrame(new quarnet::testing::TestImage(name), 0));
    ASSERT_EQ(0, doc.GetWorkflow()->GetType()) << "single frames";
    ASSERT_EQ(1, doc.SelectFrame(0));
    afx::PumpPending();
    ASSERT_EQ(pane->GetDocument(), &doc);
    const std::vector<CString> set{"Owner: Facilities", "Site: ", "Text: Inspect yearly"};
    ASSERT_EQ(set, Rows());

    const HTREEITEM site = pane->FindRow("Site");
    ASSERT_NE(site, nullptr);
    pane->SelectItem(site);
    afx::PumpPending();
    QTest::keyClick(View(pane), Qt::Key_F2);
    afx::PumpPending();
    ASSERT_NE(Editor(pane), nullptr);
    QTest::keyClicks(Editor(pane), "Roof east");

    // No Enter was pressed, so the editor still holds "Roof east" when the frame changes. Both
    // frames show the same three rows, so the rows alone cannot tell whose text it is.
    ASSERT_EQ(1, doc.SelectFrame(1));
    afx::PumpPending();
    EXPECT_EQ(Editor(pane), nullptr) << "the edit ended with its frame";
    // Had it stayed open, the user's Enter would end it now.
    if (QLineEdit* editor = Editor(pane))
    {
        QTest::keyClick(editor, Qt::Key_Return);
        afx::PumpPending();
    }
    // Idle comes while the second frame is current: an edit still waiting now would be written
    // into the wrong notations.
    doc.SendAppMessage(AppMsg::Idle, 0, nullptr);
    EXPECT_EQ(doc.GetLegacyNotations().GetFieldValue("Site"), "") << "the next frame's notations are its own";
    EXPECT_EQ(set, Rows());
    EXPECT_FALSE(doc.IsModified());

    // GetLegacyNotations answers for the selected frame, so the first one has to be selected again
    // to see its text.
    ASSERT_EQ(1, doc.SelectFrame(0));
    afx::PumpPending();
    EXPECT_EQ(doc.GetLegacyNotations().GetFieldValue("Site"), "Roof east") << "kept with the frame it was typed on";
    EXPECT_EQ((std::vector<CString>{"Owner: Facilities", "Site: Roof east", "Text: Inspect yearly"}), Rows());
    // Once more to the second frame: showing "Roof east" on the first must not have carried it
    // over.
    ASSERT_EQ(1, doc.SelectFrame(1));
    afx::PumpPending();
    EXPECT_EQ(doc.GetLegacyNotations().GetFieldValue("Site"), "");
}
