// The shell's views: the folder tree, the address box and the shell context menus.
#include "basalt_desk/Shell.h"
#include "basalt_desk/ShellComboBox.h"
#include "basalt_desk/ShellFolderView.h"
#include "basalt_desk/ShellMenu.h"
#include "basalt_desk/ShellTree.h"

#include "afx/Clipboard.h"
#include "afx/Menu.h"
#include "afx/Messages.h"
#include "afx/WinApp.h"
#include "afx/WndImpl.h"
#include "shell/ShellVerbs.h"
#include "testsupport/ModalScript.h"
#include "win/Folders.h"

#include <QtCore/QMimeData>
#include <QtGui/QClipboard>
#include <QtGui/QDropEvent>
#include <QtGui/QGuiApplication>
#include <QtTest/QTest>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QTreeWidget>

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace quarnet;

namespace
{
// Leaves a one-byte file. An existing file of that name is cut down to the same byte, and the
// temporary stream closes at the end of the statement, so the file is complete when the function
// returns.
void Touch(const fs::path& path)
{
    std::ofstream(path) << "x";
}

// Walks the direct children only, in the tree's own sibling order, so comparing the result with a
// list checks the order as well as the names.
std::vector<CString> ChildTexts(CTreeCtrl& tree, HTREEITEM node)
{
    std::vector<CString> out;
    for (HTREEITEM child = tree.GetChildItem(node); child; child = tree.GetNextSiblingItem(child))
        out.push_back(tree.GetItemText(child));
    return out;
}

// Returns the first direct child whose text is exactly the name, or nullptr. Nodes further down
// are not searched, so callers pass the parent itself.
HTREEITEM ChildNamed(CTreeCtrl& tree, HTREEITEM node, const char* name)
{
    for (HTREEITEM child = tree.GetChildItem(node); child; child = tree.GetNextSiblingItem(child))
        if (tree.GetItemText(child) == name)
            return child;
    return nullptr;
}

// The organiser's kind of tree: "rename" for items that can be renamed, as label editing.
class RenamingTree : public CShellTree
{
public:
    // The base class fills the menu first and the extra verb is added only for flags of 0. The
    // item is tested for null before its attributes are asked for, because a handler may stand for
    // no item. Group 4 is what places the entry between "&Delete" and "P&roperties" in the menu
    // the rename test expects.
    void QueryMenu(IShellMenuHandler& handler, CShellMenu& menu, UINT flags) override
    {
        CShellTree::QueryMenu(handler, menu, flags);
        if (flags == 0 && handler.GetItem() && handler.GetItem()->CheckSysAttributes(SFGAO_CANRENAME))
            menu.InsertItem(4, "rename", "Rename", &handler);
    }
    // Answers only the verb that QueryMenu added and hands every other one to the base class;
    // without that last call the standard verbs would stop working in this tree.
    BOOL InvokeVerb(IShellMenuHandler& handler, const CString& verb) override
    {
        if (verb == "rename")
            return EditItemLabel(handler.GetItem());
        return CShellTree::InvokeVerb(handler, verb);
    }
};

// Each test works on real folders below the Documents folder of the Quarnet root: SetUp lays out
// Survey with three files and a subfolder, plus an empty Roof, and TearDown removes them again.
// Members are built in the order declared, so the application object exists before the host window
// and the shell and is destroyed after them.
class ShellViews : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Creates the missing parents too, and a folder that is already there is no error, so
        // remains of an interrupted run do not stop the set-up.
        fs::create_directories(documents / "Survey" / "Older");
        fs::create_directories(documents / "Roof");
        Touch(documents / "Survey" / "IR_0001.lin");
        Touch(documents / "Survey" / "IR_0002.lin");
        Touch(documents / "Survey" / "notes.txt");
        // Menus offer paste only while the clipboard holds items: start without any.
        if (OpenClipboard(nullptr))
        {
            EmptyClipboard();
            CloseClipboard();
        }
        // The views are made as children of this window. The assertion is fatal, so no test body
        // runs without a host.
        ASSERT_TRUE(host.CreateEx(0, "AfxWnd", "host", WS_POPUP | WS_VISIBLE, RECT{0, 0, 320, 360}, nullptr, 0));
    }
    // GoogleTest also runs this after a fatal failure in SetUp, hence the check that the host is a
    // window before destroying it.
    void TearDown() override
    {
        if (::IsWindow(host.GetSafeHwnd()))
            host.DestroyWindow();
        fs::remove_all(documents / "Survey");
        fs::remove_all(documents / "Roof");
        // This folder and "Walls" are made only by some of the tests. Removing a path that does
        // not exist does nothing, so they can be listed here for all; a test that creates another
        // folder in Documents has to add it.
        fs::remove_all(documents / "Survey 2027");
        fs::remove_all(documents / "Walls");
        if (OpenClipboard(nullptr))
        {
            EmptyClipboard();
            CloseClipboard();
        }
    }
    static void Pump() { afx::PumpPending(); }
    // Saves a picture of the window as a PNG in the gallery folder. Painting and pending events
    // are finished first, so the picture shows the current state. The result is false when the
    // window has no widget or the file cannot be written.
    bool SaveGallery(CWnd& window, const char* name)
    {
        window.UpdateWindow();
        Pump();
        QWidget* widget = afx::detail::WidgetOf(window.GetSafeHwnd());
        if (!widget)
            return false;
        fs::create_directories(QUARNET_GALLERY_DIR);
        return widget->grab().save(QString(QUARNET_GALLERY_DIR) + "/" + name, "PNG");
    }
    CShellItemPtr Documents() { return shell.BindToSystemPath(documents.string().c_str(), TRUE); }

    CWinApp app{"shellviews"};
    CWnd host;
    CShell shell;
    fs::path documents = fs::path((win::QuarnetRoot() + "/Documents").GetString());
};
} // namespace

TEST_F(ShellViews, TheTreeListsTheFoldersUnderItsRootAndSelectsItemsBelowIt)
{
    CShellTree tree;
    ASSERT_TRUE(tree.Create(WS_CHILD | WS_VISIBLE, RECT{0, 0, 320, 360}, &host, 10));
    tree.SetRoot(Documents());
    CTreeCtrl& ctrl = tree.GetTreeCtrl();
    const HTREEITEM top = ctrl.GetRootItem();
    ASSERT_NE(top, nullptr);
    EXPECT_EQ(ctrl.GetItemText(top), "Documents");
    EXPECT_EQ(ctrl.GetParentItem(top), nullptr) << "the root node has no parent node";
    // Survey was created before Roof, so the expected order is by name and not by creation.
    EXPECT_EQ(ChildTexts(ctrl, top), (std::vector<CString>{"Roof", "Survey"})) << "folders only";

    // A folder's children are read when it is shown; selecting an item below opens the way.
    CShellItemPtr older = shell.BindToSystemPath((documents / "Survey" / "Older").string().c_str(), TRUE);
    // "Older" lies two levels below the root and the test has not expanded "Survey", so the tree
    // has to fill that node by itself before it can select the item.
    ASSERT_TRUE(tree.SelectItemPtr(older));
    EXPECT_EQ(tree.GetSelectedItemPtr(), older);
    EXPECT_EQ(ctrl.GetItemText(ctrl.GetParentItem(ctrl.GetSelectedItem())), "Survey");
    EXPECT_FALSE(tree.SelectItemPtr(shell.BindToSystemPath("/", TRUE))) << "not below the root";

    // A folder made outside appears when the event loop runs: nobody has to poll the shell.
    fs::create_directories(documents / "Walls");
    Pump();
    // The handle taken before the change is used again here: the refresh has to add a node under
    // the same root node, not build the tree anew.
    EXPECT_EQ(ChildTexts(ctrl, top), (std::vector<CString>{"Roof", "Survey", "Walls"}));
    EXPECT_EQ(tree.GetSelectedItemPtr(), older) << "the selection stays";

    // A selection request of an item reaches the tree listening to its folder.
    CShellItemPtr roof = shell.BindToSystemPath((documents / "Roof").string().c_str(), TRUE);
    roof->RequestSelection(TRUE, nullptr);
    // The request was made on the item, not on the tree, and no events are pumped in between, so
    // the selection has to change within the call.
    EXPECT_EQ(tree.GetSelectedItemPtr(), roof);

    // Opens the node so that its subfolder can be seen in the saved picture.
    ctrl.Expand(ChildNamed(ctrl, top, "Survey"), TVE_EXPAND);
    EXPECT_TRUE(SaveGallery(tree, "shell_tree.png"));
}

TEST_F(ShellViews, LabelEditingRenamesTheFolderAndTheMenuFilterAddsVerbs)
{
    RenamingTree tree;
    ASSERT_TRUE(tree.Create(WS_CHILD | WS_VISIBLE, RECT{0, 0, 320, 360}, &host, 10));
    tree.SetRoot(Documents());
    CTreeCtrl& ctrl = tree.GetTreeCtrl();
    // This handle is kept through the whole test. The checks after the rename use it to show that
    // the node itself lives on with a new text and a new item.
    const HTREEITEM survey = ChildNamed(ctrl, ctrl.GetRootItem(), "Survey");
    ASSERT_NE(survey, nullptr);

    // The context menu offers the filter's "rename", which starts label editing.
    test::ModalScript script;
    UINT renameId = 0;
    // Queues one answer for the popup menu. It stays empty because the number of the "Rename"
    // entry is known only once the menu has been built; the hook below fills it in.
    script.Add(afx::ModalKind::PopupMenu, {});
    std::vector<CString> texts;
    // Takes the script's own hook out, so that it can be called from within the wrapper that is
    // set next.
    afx::ModalHook inner = afx::SetModalHook(nullptr);
    afx::SetModalHook(
        [&](const afx::ModalRequest& request, afx::ModalAnswer& answer)
        {
            for (const afx::ModalMenuItem& item : request.menuItems)
            {
                texts.push_back(item.text);
                if (item.text == "Rename")
                    renameId = item.id;
            }
            // The script's hook runs first so that it records the request and uses up its queued
            // answer. The result is set after it, as the other order would let the script's empty
            // answer replace the chosen entry.
            inner(request, answer);
            answer.result = renameId;
            return true;
        });
    EXPECT_EQ(tree.ShowContextMenu(survey, 10, 10), "rename");
    // Puts the script's hook back directly, so the message box later in this test reaches the
    // script and not the wrapper, which would overwrite its answer with the menu number.
    afx::SetModalHook(inner);
    // There is no "&Paste" here because SetUp emptied the clipboard. The order also shows where
    // the groups fall, with the added verb after the standard editing verbs.
    EXPECT_EQ(texts, (std::vector<CString>{"&Open", "Cu&t", "&Copy", "&Delete", "Rename", "P&roperties"}));

    auto* view = qobject_cast<QTreeWidget*>(afx::detail::WidgetOf(ctrl.GetSafeHwnd()));
    ASSERT_NE(view, nullptr);
    Pump();
    // Qt places an item's editor in the viewport as a child widget. A closed editor is hidden and
    // deleted later, so an old one can still be among the children, and only a visible one counts.
    QLineEdit* editor = nullptr;
    for (QLineEdit* e : view->viewport()->findChildren<QLineEdit*>())
        if (e->isVisible())
            editor = e;
    ASSERT_NE(editor, nullptr) << "label editing started";
    // Selecting the old name first makes the typed text replace it instead of adding to it.
    editor->selectAll();
    QTest::keyClicks(editor, "Survey 2027");
    QTest::keyClick(editor, Qt::Key_Return);
    Pump();
    // The file inside the folder shows that the folder was renamed with its contents, not that a
    // new one was created.
    EXPECT_TRUE(fs::exists(documents / "Survey 2027" / "IR_0001.lin"));
    EXPECT_FALSE(fs::exists(documents / "Survey"));
    EXPECT_EQ(ctrl.GetItemText(survey), "Survey 2027");
    // The item behind the node has to follow as well, since later verbs on this node work on the
    // item's path and not on the label.
    EXPECT_EQ(tree.GetItemPtr(survey)->GetPath(), (documents / "Survey 2027").string().c_str());

    // A name taken by another folder is refused with a message; the folder keeps its name.
    script.MessageBox(IDOK);
    // The answer to the message is queued before the editing starts, because the message box comes
    // up while the typed name is being committed.
    ASSERT_TRUE(ctrl.EditLabel(survey));
    Pump();
    for (QLineEdit* e : view->viewport()->findChildren<QLineEdit*>())
        if (e->isVisible())
            editor = e;
    editor->selectAll();
    QTest::keyClicks(editor, "Roof");
    QTest::keyClick(editor, Qt::Key_Return);
    Pump();
    EXPECT_TRUE(fs::exists(documents / "Survey 2027"));
    // The label must go back to the name on disk; "Roof" left standing here would make the tree
    // differ from the folder it shows.
    EXPECT_EQ(ctrl.GetItemText(survey), "Survey 2027");
}

TEST_F(ShellViews, TreeVerbsAndDropsActOnTheNodesItems)
{
    CShellTree tree;
    ASSERT_TRUE(tree.Create(WS_CHILD | WS_VISIBLE, RECT{0, 0, 320, 360}, &host, 10));
    tree.SetRoot(Documents());
    CTreeCtrl& ctrl = tree.GetTreeCtrl();
    const HTREEITEM roof = ChildNamed(ctrl, ctrl.GetRootItem(), "Roof");

    // Files dropped on a node are copied into its folder; the clipboard keeps what it held.
    std::vector<CShellItemPtr> files = {
        shell.BindToSystemPath((documents / "Survey" / "IR_0001.lin").string().c_str(), TRUE),
        shell.BindToSystemPath((documents / "Survey" / "IR_0002.lin").string().c_str(), TRUE)};
    // With FALSE as the last argument the files are copied: the next lines find one file in Roof
    // and the other still in Survey.
    EXPECT_EQ(tree.DropItems(roof, files, FALSE), S_OK);
    EXPECT_TRUE(fs::exists(documents / "Roof" / "IR_0001.lin"));
    EXPECT_TRUE(fs::exists(documents / "Survey" / "IR_0002.lin"));
    EXPECT_FALSE(shell::ClipboardHasItems()) << "a drop does not go through the clipboard";
    // Fills the clipboard only now, after the check that the drop left it empty. The assertion is
    // fatal because the paste check below means nothing without items on the clipboard.
    ASSERT_EQ(files[0]->InvokeContextMenu("copy"), S_OK);

    // With items on the clipboard, a folder's menu offers paste; the documents folder itself
    // cannot be deleted or moved.
    test::ModalScript script;
    // Both menus are answered with 0, which is no choice, so no verb is carried out. The script
    // keeps the requests in the order they came: 0 is Roof's menu and 1 that of the root.
    script.PopupMenu(0).PopupMenu(0);
    tree.ShowContextMenu(roof, 0, 0);
    tree.ShowContextMenu(ctrl.GetRootItem(), 0, 0);
    std::vector<CString> folderMenu, rootMenu;
    // Reading with at() throws if a menu never came up, instead of reaching past the end of the
    // requests.
    for (const auto& item : script.Requests().at(0).menuItems)
        folderMenu.push_back(item.text);
    for (const auto& item : script.Requests().at(1).menuItems)
        rootMenu.push_back(item.text);
    EXPECT_NE(std::find(folderMenu.begin(), folderMenu.end(), "&Paste"), folderMenu.end());
    // Labels are compared with their ampersands. If a label changes in the menu it has to change
    // here too, or the check for its absence no longer tests anything.
    EXPECT_EQ(std::find(rootMenu.begin(), rootMenu.end(), "&Delete"), rootMenu.end());
    EXPECT_EQ(std::find(rootMenu.begin(), rootMenu.end(), "Cu&t"), rootMenu.end());
}

namespace
{
// Sends a drag entering at a point and, when it is taken, the drop; whether the drop was taken.
bool DragAndDrop(QWidget* widget, QPoint at, const QMimeData& data, Qt::KeyboardModifiers keys, bool* entered)
{
    // The point is in the coordinates of the widget that receives the event. Events and data stay
    // owned by the caller, so they go through sendEvent, which returns when they have been
    // handled; posting would hand over ownership.
    QDragEnterEvent enter(at, Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, keys);
    QCoreApplication::sendEvent(widget, &enter);
    *entered = enter.isAccepted();
    // Qt delivers no drop to a widget that refused the drag, so none is sent here either, and
    // false then means the same as a refused drop.
    if (!*entered)
        return false;
    QDropEvent drop(QPointF(at), Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, keys);
    QCoreApplication::sendEvent(widget, &drop);
    return drop.isAccepted();
}

// What a drag from a file manager or from the views carries: the formats "copy" puts on the clipboard.
std::unique_ptr<QMimeData> DragOf(const CShellItemPtr& item)
{
    // This replaces what the clipboard holds. A test that checks afterwards whether the clipboard
    // is empty has to clear it first, as the move below does.
    EXPECT_EQ(item->InvokeContextMenu("copy"), S_OK);
    auto data = std::make_unique<QMimeData>();
    // This object belongs to the clipboard and may be gone at its next change, so the bytes of
    // each format are copied into an object that the caller owns.
    const QMimeData* board = QGuiApplication::clipboard()->mimeData();
    for (const QString& format : board->formats())
        data->setData(format, board->data(format));
    return data;
}
} // namespace

TEST_F(ShellViews, ItemsDraggedFromTheDesktopDropIntoTheFolderUnderThePoint)
{
    CShellTree tree;
    ASSERT_TRUE(tree.Create(WS_CHILD | WS_VISIBLE, RECT{0, 0, 320, 360}, &host, 10));
    tree.SetRoot(Documents());
    auto* treeView = qobject_cast<QTreeWidget*>(afx::detail::WidgetOf(tree.GetTreeCtrl().GetSafeHwnd()));
    ASSERT_NE(treeView, nullptr);
    const QList<QTreeWidgetItem*> roofs = treeView->findItems("Roof", Qt::MatchExactly | Qt::MatchRecursive);
    ASSERT_EQ(roofs.size(), 1);
    // visualItemRect answers in viewport coordinates, while the drag is sent to the tree view
    // itself, so the centre of the row is converted.
    const QPoint onRoof = treeView->viewport()->mapTo(treeView, treeView->visualItemRect(roofs[0]).center());
    const fs::path survey = documents / "Survey";
    bool entered = false;

    // Another program's file list (text/uri-list, a name with a blank escaped) is copied into the node's folder.
    fs::copy_file(survey / "notes.txt", survey / "site notes.txt");
    QMimeData uris;
    // In a URI list, lines starting with # are comments and lines end with CR LF. The "%20" must
    // be decoded, so "site%20notes.txt" has to arrive as "site notes.txt".
    uris.setData("text/uri-list", QByteArray("# from a file manager\r\nfile://") +
                                      QByteArray((survey / "site%20notes.txt").string().c_str()) + "\r\n");
    EXPECT_TRUE(DragAndDrop(treeView, onRoof, uris, Qt::NoModifier, &entered));
    EXPECT_TRUE(fs::exists(documents / "Roof" / "site notes.txt"));
    // Without a modifier key the drop copies, so the source is still there.
    EXPECT_TRUE(fs::exists(survey / "site notes.txt"));

    // A shell item list with Shift held is moved; the drop leaves the clipboard alone.
    const std::unique_ptr<QMimeData> second = DragOf(shell.BindToSystemPath((survey / "IR_0002.lin").string().c_str()));
    // DragOf has just put the item on the clipboard. Emptying it here is what lets the check after
    // the drop tell whether the drop itself used the clipboard.
    if (OpenClipboard(nullptr))
    {
        EmptyClipboard();
        CloseClipboard();
    }
    EXPECT_TRUE(DragAndDrop(treeView, onRoof, *second, Qt::ShiftModifier, &entered));
    EXPECT_TRUE(fs::exists(documents / "Roof" / "IR_0002.lin"));
    EXPECT_FALSE(fs::exists(survey / "IR_0002.lin"));
    EXPECT_FALSE(shell::ClipboardHasItems());

    // Below the last node there is no folder: the drag is refused before any drop.
    EXPECT_FALSE(DragAndDrop(treeView, QPoint(5, 350), uris, Qt::NoModifier, &entered));
    // The variable still held true from the drop before, so false can only come from this drag.
    EXPECT_FALSE(entered);

    // The file list: a drop on a file's row or on the empty area goes into the list's folder. A
    // damaged list is refused with a message and copies nothing.
    CShellFolderView list;
    ASSERT_TRUE(list.Create(WS_CHILD | WS_VISIBLE, RECT{0, 0, 320, 360}, &host, 12));
    list.SetFolder(shell.BindToSystemPath((documents / "Roof").string().c_str()));
    auto* listView = qobject_cast<QTreeWidget*>(afx::detail::WidgetOf(list.GetListCtrl().GetSafeHwnd()));
    ASSERT_NE(listView, nullptr);
    const std::unique_ptr<QMimeData> first = DragOf(shell.BindToSystemPath((survey / "IR_0001.lin").string().c_str()));
    // A real drag over the list reaches its scrolled viewport first.
    EXPECT_TRUE(DragAndDrop(listView->viewport(), QPoint(10, 300), *first, Qt::NoModifier, &entered));
    EXPECT_TRUE(fs::exists(documents / "Roof" / "IR_0001.lin"));
    EXPECT_TRUE(fs::exists(survey / "IR_0001.lin"));

    QMimeData damaged;
    // Cuts the last three bytes off each format, so the data begins as a proper list but ends too
    // early.
    for (const QString& format : first->formats())
        damaged.setData(format, first->data(format).left(first->data(format).size() - 3));
    // The answer is queued before the drop, because the message box comes up while the drop event
    // is being handled.
    test::ModalScript script;
    script.MessageBox(IDOK);
    // This drop goes to the view itself and the one before went to its viewport, so both ways in
    // are tried.
    EXPECT_FALSE(DragAndDrop(listView, QPoint(10, 340), damaged, Qt::NoModifier, &entered));
    ASSERT_EQ(script.Requests().size(), 1u);
    EXPECT_NE(script.Requests()[0].text.Find("can be taken"), -1) << script.Requests()[0].text.GetString();
    // Roof already has IR_0001.lin from the drop before, so a further copy would need another
    // name. That this one is missing shows that nothing was copied.
    EXPECT_FALSE(fs::exists(documents / "Roof" / "IR_0001 - Copy.lin"));
}

TEST_F(ShellViews, FoldersThatCannotBeReadSayWhyWhenExpandedOrOpened)
{
    // The subfolder gives "Walls" something to expand. Both are made before SetRoot, so the node
    // is there when the tree is first filled.
    fs::create_directories(documents / "Walls" / "North");
    CShellTree tree;
    ASSERT_TRUE(tree.Create(WS_CHILD | WS_VISIBLE, RECT{0, 0, 320, 360}, &host, 10));
    tree.SetRoot(Documents());
    CTreeCtrl& ctrl = tree.GetTreeCtrl();
    const HTREEITEM walls = ChildNamed(ctrl, ctrl.GetRootItem(), "Walls");
    ASSERT_NE(walls, nullptr);
    CShellItemPtr item = tree.GetItemPtr(walls);

    // The folder goes (or turns unreadable) after it was listed: expanding it says why it is empty.
    fs::remove_all(documents / "Walls");
    // Forgets the children the item has already read, so that expanding has to go to the disk. No
    // events are pumped after the removal, so the node is still in the tree to be expanded.
    item->DropChildren();
    test::ModalScript script;
    // One answer is for expanding the node and one for opening the same folder in the list. Each
    // further failure in this test needs its own answer queued beforehand.
    script.MessageBox(IDOK).MessageBox(IDOK);
    auto* view = qobject_cast<QTreeWidget*>(afx::detail::WidgetOf(ctrl.GetSafeHwnd()));
    ASSERT_NE(view, nullptr);
    const QList<QTreeWidgetItem*> found = view->findItems("Walls", Qt::MatchExactly | Qt::MatchRecursive);
    ASSERT_EQ(found.size(), 1);
    view->expandItem(found[0]); // as the user's click on the node's button
    EXPECT_EQ(ctrl.GetChildItem(walls), nullptr);
    ASSERT_EQ(script.Requests().size(), 1u) << "one message on expanding";
    EXPECT_NE(script.Requests()[0].text.Find("\"Walls\" cannot be read"), -1) << script.Requests()[0].text.GetString();

    // Opened in the file list: shown empty, with the same message.
    CShellFolderView list;
    ASSERT_TRUE(list.Create(WS_CHILD | WS_VISIBLE, RECT{0, 0, 320, 360}, &host, 12));
    list.SetFolder(item);
    EXPECT_EQ(list.GetItemCount(), 0);
    // The requests add up over the test, so two means exactly one more message since the node was
    // expanded.
    ASSERT_EQ(script.Requests().size(), 2u);
    EXPECT_NE(script.Requests()[1].text.Find("cannot be read"), -1);

    // A folder without read permission, where permissions hold (not for the superuser).
    if (::geteuid() != 0)
    {
        fs::create_directories(documents / "Walls");
        fs::permissions(documents / "Walls", fs::perms::none);
        script.MessageBox(IDOK);
        list.SetFolder(shell.BindToSystemPath((documents / "Walls").string().c_str()));
        // The permissions come back before any check, because a fatal assertion would leave the
        // test and TearDown could not remove a folder it may not read.
        fs::permissions(documents / "Walls", fs::perms::owner_all);
        EXPECT_EQ(list.GetItemCount(), 0);
        ASSERT_EQ(script.Requests().size(), 3u);
        // Here the message has to carry the system's own reason, not just the fact that the folder
        // cannot be read.
        EXPECT_NE(script.Requests()[2].text.Find("Permission denied"), -1);
    }
}

TEST(ShellMenu, GroupsDefaultDeletionMapperAndUnderlines)
{
    CShellItemMenuHandler handler;
    CShellMenu menu;
    // The entries are inserted out of order on purpose: the first argument is the group. The
    // expected list is sorted by group, and "open" stays before "explore" in group 0 because it
    // was inserted first.
    menu.InsertItem(4, "rename", "Rename", &handler);
    menu.InsertItem(0, "open", "&Open", &handler);
    menu.InsertItem(1, "analyse", "&Analyse", &handler);
    menu.InsertItem(0, "explore", "E&xplore", &handler);
    std::vector<CString> verbs;
    for (const auto& e : menu.GetEntries())
        verbs.push_back(e.verb);
    EXPECT_EQ(verbs, (std::vector<CString>{"open", "explore", "analyse", "rename"}));
    // A verb that is not in the menu is refused as default.
    EXPECT_FALSE(menu.SetDefaultItem("print"));
    EXPECT_TRUE(menu.SetDefaultItem("analyse"));
    // The argument is a group, not a position, and the result is the number of entries removed:
    // group 1 held only "analyse".
    EXPECT_EQ(menu.DeleteItems(1), 1);
    EXPECT_EQ(menu.GetDefaultVerb(), "") << "the default went with its group";
    EXPECT_FALSE(menu.HasVerb("analyse"));

    struct Mapper : IShellMenuIdMapper
    {
        UINT GetCommandId(const CString& verb) override { return verb == "rename" ? 53356 : 0; }
    } mapper;
    // The mapper is asked while Build assigns the command numbers, so it is installed only around
    // that call. It is a local object, so the previous one must be back before the test ends.
    IShellMenuIdMapper* previous = SetShellMenuIdMapper(&mapper);
    CMenu built;
    built.CreatePopupMenu();
    menu.Build(built);
    SetShellMenuIdMapper(previous);
    EXPECT_EQ(menu.VerbOfId(53356), "rename");
    // Groups 0 and 4 are left: "open", "explore", one separator, "rename".
    EXPECT_EQ(built.GetMenuItemCount(), 4u) << "three entries and a separator between groups";

    struct Case
    {
        const char* in;
        const char* out;
    };
    // A single ampersand disappears and a doubled one becomes one: in "Save && &Close" the pair
    // leaves "&" and the next one only marks the C. An ampersand at the very end has no letter to
    // mark and is dropped too.
    for (const Case& c :
         {Case{"&Open", "Open"}, Case{"Save && &Close", "Save & Close"}, Case{"Plain", "Plain"}, Case{"End&", "End"}})
    {
        CString text = c.in;
        RemoveMenuItemUnderline(text);
        EXPECT_EQ(text, c.out) << c.in;
    }
}

TEST_F(ShellViews, TheAddressBoxShowsTheCurrentItemAndPassesTypedTextOn)
{
    // Records what the box reports. It is declared before the box, which is given its address, so
    // it is still there when the box is destroyed.
    struct Sink : IShellComboBoxSink
    {
        void OnShellComboSelect(const CShellItemPtr& item) override { chosen = item; }
        BOOL Execute(const CString& text) override
        {
            executed.push_back(text);
            return TRUE;
        }
        CShellItemPtr chosen;
        std::vector<CString> executed;
    } sink;
    CShellComboBox box(250);
    ASSERT_TRUE(box.Create(WS_CHILD | WS_VISIBLE, RECT{0, 0, 320, 24}, &host, 11));
    box.SetSink(&sink);
    box.SetRoot(shell.GetDesktop());
    box.SetAutoExpandedItems(GetDefaultAutoExpandedItems(shell));
    CShellItemPtr survey = shell.BindToSystemPath((documents / "Survey").string().c_str(), TRUE);
    box.SetCurrent(survey);
    CString shown;
    box.GetComboBox().GetWindowText(shown);
    // The edit field shows the full path, while the entry in the list below has just the folder's
    // name.
    EXPECT_EQ(shown, (documents / "Survey").string().c_str());
    std::vector<CString> entries;
    for (int i = 0; i < box.GetComboBox().GetCount(); ++i)
    {
        CString text;
        box.GetComboBox().GetLBText(i, text);
        entries.push_back(text);
    }
    // Each level is indented by two blanks, so "Survey", two levels below the desktop, has four.
    // Its neighbour "Roof" is not listed: of the documents folder only the way to the current item
    // is shown.
    EXPECT_EQ(entries, (std::vector<CString>{"Desktop", "  Home", "  Documents", "    Survey", "  File System"}));
    EXPECT_EQ(box.GetEntryItem(box.GetComboBox().GetCurSel()), survey);

    // Choosing an entry tells the sink.
    box.GetComboBox().SetCurSel(2);
    // Setting the selection from code sends no notification, so the test sends the one a user's
    // choice would cause. Entry 2 is "Documents" in the list above.
    box.SendMessage(WM_COMMAND, MAKEWPARAM(CShellComboBox::IDC_SHELL_COMBO, CBN_SELCHANGE),
                    reinterpret_cast<LPARAM>(box.GetComboBox().GetSafeHwnd()));
    ASSERT_TRUE(sink.chosen);
    EXPECT_EQ(sink.chosen->GetDisplayName(), "Documents");

    // Typed text goes to the sink's Execute as it was typed.
    box.GetComboBox().SetWindowText("https://example.com/a b");
    EXPECT_TRUE(box.ExecuteTypedText());
    EXPECT_EQ(sink.executed, std::vector<CString>{"https://example.com/a b"});
    // Blanks alone count as no text, and the call then reports FALSE.
    box.GetComboBox().SetWindowText("   ");
    EXPECT_FALSE(box.ExecuteTypedText());
}
