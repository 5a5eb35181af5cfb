// Views and navigation: the Back and Forward history over places on disk, the choice of a view
// for an item (tags that name no view or a view that cannot show the item), the view switch with
// a view that makes no window, the deferred requests (1225) and items no view shows, which open
// through the shell (1226).

#include "OlvexTestSupport.h"

#include "afx/WndImpl.h"
#include "shell/ShellExecute.h"

#include <QtTest/QTest>
#include <QtWidgets/QTreeWidget>
#include <QtWidgets/QTreeWidgetItemIterator>

using namespace olvextest;

namespace
{
// A history over folders a, b, c, d, e below a temporary folder, with the desktop as root.
class History : public ::testing::Test
{
protected:
    History()
    {
        for (const char* name : {"a", "b", "c", "d", "e"})
            MakeFolder(m_dir.File(name));
        auto shell = std::make_unique<COvShell>();
        COvShellItemRef root = std::dynamic_pointer_cast<COvShellItem>(shell->GetDesktop());
        m_shell = shell.get();
        m_history.Init(std::move(shell), root);
    }
    COvShellItemRef Item(const char* name) { return m_shell->GetItem(m_dir.File(name).c_str()); }
    std::vector<std::string> List(const std::deque<HistoryEntry>& entries)
    {
        std::vector<std::string> out;
        for (const HistoryEntry& e : entries)
            out.push_back(std::string(e.displayName.GetString()) + (e.tag.IsEmpty() ? "" : ":" + std::string(e.tag)));
        return out;
    }
    std::string Current() { return m_history.GetCurrent()->GetSystemName().GetString(); }

    test::TempDir m_dir;
    COvShell* m_shell = nullptr;
    NavigationHistory m_history;
};

using Names = std::vector<std::string>;
} // namespace

TEST_F(History, APlaceVisitedAgainIsNotListedTwice)
{
    ASSERT_TRUE(m_history.Add(Item("a"), "t"));
    m_history.ClearDeques();
    ASSERT_TRUE(m_history.Add(Item("b"), "t"));
    ASSERT_TRUE(m_history.Add(Item("a"), "t"));
    EXPECT_EQ(List(m_history.GetBackList()), (Names{"b:t"}));
    // The same place in another view is another entry.
    ASSERT_TRUE(m_history.Add(Item("a"), "u"));
    EXPECT_EQ(List(m_history.GetBackList()), (Names{"a:t", "b:t"}));
}

TEST_F(History, TheSamePlaceAgainKeepsForward)
{
    m_history.Add(Item("a"), "t");
    m_history.Add(Item("b"), "t");
    ASSERT_TRUE(m_history.Back(0));
    EXPECT_EQ(Current(), "a");
    EXPECT_TRUE(m_history.Add(Item("a"), "t"));
    EXPECT_EQ(List(m_history.GetForwardList()), (Names{"b:t"}));
    EXPECT_TRUE(m_history.Add(Item("c"), "t"));
    EXPECT_TRUE(m_history.GetForwardList().empty()) << "a new place ends Forward";
}

TEST_F(History, BackByThreeMovesTheSkippedPlacesNearestFirst)
{
    for (const char* name : {"a", "b", "c", "d", "e"})
        m_history.Add(Item(name), "t");
    ASSERT_TRUE(m_history.Back(2));
    EXPECT_EQ(Current(), "b");
    EXPECT_EQ(List(m_history.GetForwardList()), (Names{"c:t", "d:t", "e:t"}));
    EXPECT_EQ(List(m_history.GetBackList()).front(), "a:t");
    ASSERT_TRUE(m_history.Forward(1));
    EXPECT_EQ(Current(), "d");
    EXPECT_EQ(List(m_history.GetForwardList()), (Names{"e:t"}));
    EXPECT_EQ(List(m_history.GetBackList()).front(), "c:t");
    EXPECT_FALSE(m_history.Back(99));
    EXPECT_FALSE(m_history.Forward(-1));
}

TEST_F(History, APlaceThatIsGoneIsDroppedAndNothingMoves)
{
    m_history.Add(Item("a"), "t");
    m_history.Add(Item("b"), "t");
    m_history.Add(Item("c"), "t");
    std::filesystem::remove_all(m_dir.File("b"));
    EXPECT_FALSE(m_history.Back(0));
    EXPECT_EQ(Current(), "c");
    EXPECT_EQ(List(m_history.GetBackList()).front(), "a:t");
    EXPECT_TRUE(m_history.GetForwardList().empty());
}

TEST_F(History, ItemsOutsideTheRootAreRefused)
{
    EXPECT_FALSE(m_history.Add(nullptr, "t"));
    NavigationHistory empty;
    EXPECT_FALSE(empty.Add(Item("a"), "t")) << "no root";
    EXPECT_FALSE(empty.Back(0));
}

namespace
{
class Navigation : public ::testing::Test
{
protected:
    Navigation()
    {
        m_images = MakeFolder(m_root.Path() + "/images");
        MakeFile(m_images + "/IR_1.irsu");
        m_plain = MakeFolder(m_root.Path() + "/plain");
        m_document = MakeFile(m_plain + "/notes.txt");
        m_run = std::make_unique<ProgramRun>(std::vector<std::string>{"/KillSplash"});
        m_frame = m_run->Frame();
        m_hook = shell::SetOpenHook(
            [this](const CString& verb, const CString& file)
            {
                m_opened.push_back(std::string(verb) + " " + std::string(file));
                return true;
            });
    }
    ~Navigation() override
    {
        shell::SetOpenHook(m_hook);
        m_run.reset();
    }
    COvShellItemRef Item(const std::string& path) { return m_frame->GetShell()->BindToSystemPath(path.c_str()); }

    test::ScopedQuarnetRoot m_root;
    TestFactories m_factories;
    std::string m_images, m_plain, m_document;
    std::unique_ptr<ProgramRun> m_run;
    CMainFrame* m_frame = nullptr;
    shell::OpenHook m_hook;
    std::vector<std::string> m_opened;
};
} // namespace

TEST_F(Navigation, ATagFallsBackToTheCurrentViewThenToTheFirstThatCanShow)
{
    m_frame->ShowItem(Item(m_images), kAnalysisViewTag);
    EXPECT_EQ(m_frame->GetCurrentView()->GetFactory(), &m_factories.analysis);
    // No view of that tag: the current view keeps the item when it can show it.
    m_frame->ShowItem(Item(m_images), "no_such_view");
    EXPECT_EQ(m_frame->GetCurrentView()->GetFactory(), &m_factories.analysis);
    // The analyser cannot show a folder without images: the first factory that can.
    m_frame->ShowItem(Item(m_plain), kAnalysisViewTag);
    EXPECT_EQ(m_frame->GetCurrentView()->GetFactory(), &m_factories.explore);
    EXPECT_EQ(m_frame->GetHistory().GetCurrentTag(), CString(kExploreViewTag));
}

TEST_F(Navigation, SwitchingViewsHidesAndDestroysTheOldOneInOrder)
{
    m_frame->ShowItem(Item(m_images), kExploreViewTag);
    Log().clear();
    m_frame->SendMessage(WM_COMMAND, CMainFrame::kFirstViewCommand + 1);
    EXPECT_EQ(Log(), (std::vector<std::string>{"save explore_view 0", "create analysis_view", "hide explore_view",
                                               "destroy explore_view", "show analysis_view",
                                               "folder analysis_view images", "focus analysis_view"}));
    Log().clear();
    m_frame->ShowItem(Item(m_root.Path() + "/images"), kAnalysisViewTag);
    EXPECT_EQ(Log(), std::vector<std::string>{"folder analysis_view images"}) << "the same view keeps showing it";
    Log().clear();
    m_frame->SendMessage(WM_COMMAND, CMainFrame::kFirstViewCommand + 5);
    EXPECT_TRUE(Log().empty()) << "a command without a factory";

    // A view that makes no window is dropped; the old one stays.
    m_factories.explore.makesWindow = false;
    Log().clear();
    m_frame->ShowItem(Item(m_images), kExploreViewTag);
    EXPECT_EQ(m_frame->GetCurrentView()->GetFactory(), &m_factories.analysis);
    EXPECT_EQ(Log(), (std::vector<std::string>{"create explore_view", "destroy explore_view"}));
}

TEST_F(Navigation, BackToADeletedFolderDropsItAndStays)
{
    const std::string gone = MakeFolder(m_root.Path() + "/gone");
    m_frame->ShowItem(Item(gone), CString());
    m_frame->ShowItem(Item(m_plain), CString());
    std::filesystem::remove_all(gone);
    const size_t before = m_frame->GetHistory().GetBackList().size();
    m_frame->SendMessage(WM_COMMAND, CMainFrame::kBackCommand);
    EXPECT_EQ(m_frame->GetHistory().GetCurrent()->GetPath(), CString(m_plain.c_str()));
    EXPECT_EQ(m_frame->GetHistory().GetBackList().size(), before - 1);
}

TEST_F(Navigation, ADocumentPickedInTheTreeOpensThroughTheShell)
{
    const COvShellItemRef current = m_frame->GetHistory().GetCurrent();
    EXPECT_TRUE(m_frame->OnSelChanging(Item(m_document))) << "the tree keeps its selection";
    EXPECT_TRUE(m_opened.empty()) << "deferred";
    afx::PumpPending();
    EXPECT_EQ(m_opened, std::vector<std::string>{"open " + m_document});
    EXPECT_EQ(m_frame->GetHistory().GetCurrent(), current);
    // Browse does the same; a folder is shown.
    m_frame->Browse(Item(m_document));
    afx::PumpPending();
    EXPECT_EQ(m_opened.size(), 2u);
    EXPECT_FALSE(m_frame->OnSelChanging(Item(m_plain)));
    m_frame->Browse(Item(m_plain));
    EXPECT_EQ(m_frame->GetHistory().GetCurrent()->GetPath(), CString(m_plain.c_str()));
    // A view that cannot save refuses the change.
    m_factories.explore.saves = false;
    EXPECT_TRUE(m_frame->OnSelChanging(Item(m_images)));
    m_factories.explore.saves = true;
}

// A move the current view refuses (its changes cannot be saved and the user keeps them): the address
// box and the folder tree show the folder that is shown, not the one asked for.
TEST_F(Navigation, AfterARefusedMoveTheAddressBoxAndTheTreeShowTheFolderShown)
{
    m_frame->ShowItem(Item(m_images), kExploreViewTag);
    afx::PumpPending();
    CShellComboBox& address = m_frame->GetAddressCombo();
    CFolderTree& tree = m_frame->GetFolderTree();
    const auto shownInAddress = [&address]
    {
        CString text;
        address.GetComboBox().GetWindowText(text);
        return std::string(text.GetString());
    };
    const auto selectedInTree = [&tree]
    {
        const CShellItemPtr item = tree.GetSelectedItemPtr();
        return item ? std::string(item->GetPath().GetString()) : std::string();
    };
    ASSERT_EQ(shownInAddress(), m_images);
    ASSERT_EQ(selectedInTree(), m_images);

    m_factories.explore.saves = false;
    // Typed into the address box.
    address.GetComboBox().SetWindowText(m_plain.c_str());
    address.ExecuteTypedText();
    afx::PumpPending();
    EXPECT_EQ(m_frame->GetHistory().GetCurrent()->GetPath(), CString(m_images.c_str()));
    EXPECT_EQ(shownInAddress(), m_images);
    EXPECT_EQ(address.GetCurrent()->GetPath(), CString(m_images.c_str()));
    // Clicked in the tree.
    QTreeWidget* widget = qobject_cast<QTreeWidget*>(afx::detail::WidgetOf(tree.GetTreeCtrl().GetSafeHwnd()));
    ASSERT_TRUE(widget);
    // The tree follows the disk: folders other processes make or remove in the temporary folder
    // move the rows, so the row is found again right before each click.
    const QString rootName = QString::fromStdString(std::filesystem::path(m_root.Path()).filename().string());
    const auto findPlain = [widget, rootName]() -> QTreeWidgetItem*
    {
        for (QTreeWidgetItemIterator it(widget); *it; ++it)
            if ((*it)->text(0) == "plain" && (*it)->parent() && (*it)->parent()->text(0) == rootName)
                return *it;
        return nullptr;
    };
    const auto clickPlain = [widget, &findPlain]
    {
        QTreeWidgetItem* node = findPlain();
        if (!node)
            return false;
        widget->scrollToItem(node);
        const QRect row = widget->visualItemRect(node);
        QTest::mouseClick(widget->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(row.left() + 8, row.center().y()));
        return true;
    };
    ASSERT_TRUE(clickPlain());
    afx::PumpPending();
    EXPECT_EQ(m_frame->GetHistory().GetCurrent()->GetPath(), CString(m_images.c_str()));
    EXPECT_EQ(selectedInTree(), m_images);
    ASSERT_TRUE(findPlain());
    EXPECT_FALSE(findPlain()->isSelected()) << "the tree marks the folder shown only";
    EXPECT_EQ(shownInAddress(), m_images);

    // Once the view lets go, the same click moves.
    m_factories.explore.saves = true;
    ASSERT_TRUE(clickPlain());
    afx::PumpPending();
    EXPECT_EQ(m_frame->GetHistory().GetCurrent()->GetPath(), CString(m_plain.c_str()));
    EXPECT_EQ(shownInAddress(), m_plain);
}

// An address typed while the analyser shows a folder stays in the analyser when it can show the new
// folder, also one that the tree read before its images came; a folder without images goes to the
// organiser.
TEST_F(Navigation, AnAddressTypedInTheAnalyserStaysThereWhenTheAnalyserCanShowIt)
{
    m_frame->ShowItem(Item(m_images), kAnalysisViewTag);
    afx::PumpPending();
    ASSERT_EQ(m_frame->GetCurrentView()->GetFactory(), &m_factories.analysis);
    const std::string later = MakeFolder(m_root.Path() + "/later");
    // Read while it was empty, as the tree reads the folders it lists (and keeps them).
    const COvShellItemRef listed = Item(later);
    ASSERT_TRUE(listed->GetChildren().empty());
    MakeFile(later + "/IR_2.irsu");
    CShellComboBox& address = m_frame->GetAddressCombo();
    address.GetComboBox().SetWindowText(later.c_str());
    address.ExecuteTypedText();
    afx::PumpPending();
    EXPECT_EQ(m_frame->GetHistory().GetCurrent()->GetPath(), CString(later.c_str()));
    EXPECT_EQ(m_frame->GetCurrentView()->GetFactory(), &m_factories.analysis) << "still the analyser";

    address.GetComboBox().SetWindowText(m_plain.c_str());
    address.ExecuteTypedText();
    afx::PumpPending();
    EXPECT_EQ(m_frame->GetHistory().GetCurrent()->GetPath(), CString(m_plain.c_str()));
    EXPECT_EQ(m_frame->GetCurrentView()->GetFactory(), &m_factories.explore) << "no images: the organiser";
}

TEST_F(Navigation, DeferredRequestsOpenTheItemInItsFolder)
{
    struct Case
    {
        int kind;
        std::string path;
        bool opens;
    };
    const std::string image = m_images + "/IR_1.irsu";
    for (const Case& c :
         {Case{NavigationRequest::e_Path, image, true}, Case{NavigationRequest::e_Pidl, image, true},
          Case{NavigationRequest::e_Item, image, true},
          Case{NavigationRequest::e_Path, m_root.Path() + "/nowhere.irsu", false}, Case{7, image, false}})
    {
        m_frame->ShowItem(Item(m_plain), CString());
        m_factories.analysis.selected.clear();
        auto* request = new NavigationRequest;
        request->kind = c.kind;
        request->viewTag = kAnalysisViewTag;
        if (c.kind == NavigationRequest::e_Path || c.kind == 7)
            request->path = c.path.c_str();
        else if (COvShellItemRef item = Item(c.path); c.kind == NavigationRequest::e_Pidl)
            request->pidl = item->CreateFullPidl();
        else
            request->item = item;
        m_frame->PostMessage(CMainFrame::kNavigateMessage, reinterpret_cast<WPARAM>(request), 0);
        afx::PumpPending();
        const CString expected = c.opens ? CString(m_images.c_str()) : CString(m_plain.c_str());
        EXPECT_EQ(m_frame->GetHistory().GetCurrent()->GetPath(), expected) << c.kind << " " << c.path;
        if (c.opens)
        {
            EXPECT_EQ(m_factories.analysis.selected, std::vector<std::string>{"IR_1.irsu"});
        }
    }
    // Posted by the frame itself for an item.
    m_frame->ShowItem(Item(m_plain), CString());
    m_frame->PostOpenItem(Item(image), kAnalysisViewTag);
    afx::PumpPending();
    EXPECT_EQ(m_frame->GetHistory().GetCurrent()->GetPath(), CString(m_images.c_str()));
}
