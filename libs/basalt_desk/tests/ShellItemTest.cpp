// Shell items over the file system: binding by path and by list, relative lists, children,
// attributes, verbs on the item and change events of watched folders.
#include "basalt_desk/ShellItem.h"
#include "basalt_desk/Pidl.h"
#include "basalt_desk/Shell.h"

#include "win/Folders.h"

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
void Touch(const fs::path& path, const std::string& text = "x")
{
    std::ofstream(path) << text;
}

// A folder of the documents with two thermograms and a note.
struct SampleFolder
{
    SampleFolder()
    {
        fs::create_directories(folder / "Older");
        Touch(folder / "IR_0001.lin");
        Touch(folder / "IR_0002.lin");
        Touch(folder / "notes.txt");
    }
    ~SampleFolder() { fs::remove_all(folder); }
    fs::path folder = fs::path((win::QuarnetRoot() + "/Documents").GetString()) / "Survey";
};

struct RecordingSink : IEventSink2<CShellItem, CShellItemEvent>
{
    int OnEvent(const CShellItem* source, CShellItemEvent* event) override
    {
        sources.push_back(source);
        kinds.push_back(event->kind);
        for (const CShellItemPtr& item : event->items)
            names.push_back(item->GetSystemName());
        return 1;
    }
    std::vector<const CShellItem*> sources;
    std::vector<int> kinds;
    std::vector<CString> names;
};
} // namespace

TEST(ShellItem, PathAndListBindToTheSameItemAndRelativeListsParseBack)
{
    SampleFolder sample;
    CShell shell;
    const CString path = (sample.folder / "IR_0001.lin").string().c_str();
    CShellItemPtr byPath = shell.BindToSystemPath(path, TRUE);
    ASSERT_TRUE(byPath);
    const CPidl full = byPath->CreateFullPidl();
    CShellItemPtr byList = shell.BindToObject(full, TRUE);
    EXPECT_EQ(byList, byPath);
    EXPECT_EQ(byList->GetPath(), path);
    EXPECT_EQ(byList->GetDisplayName(), "IR_0001.lin");

    // The same list from bytes kept elsewhere (a document) binds to the same item.
    CPidl kept;
    const std::vector<BYTE> bytes = full.GetBytes();
    ASSERT_TRUE(kept.FromBytes(bytes.data(), bytes.size()));
    EXPECT_TRUE(CPidl::BinaryEqual(kept, full));
    EXPECT_EQ(shell.BindToObject(kept, TRUE), byPath);

    // Relative to the documents folder and back.
    CShellItemPtr documents = shell.BindToSystemPath(win::QuarnetRoot() + "/Documents", TRUE);
    ASSERT_TRUE(documents);
    EXPECT_TRUE(byPath->IsDescendant(*documents));
    EXPECT_FALSE(documents->IsDescendant(*byPath));
    const CPidl relative = byPath->CreateRelativePidl(*documents);
    ASSERT_FALSE(relative.IsNull());
    EXPECT_EQ(documents->ParseRelativePidl(relative), byPath);
    EXPECT_TRUE(byPath->CreateRelativePidl(*shell.BindToSystemPath(sample.folder.string().c_str())).GetSize() > 2);
    EXPECT_TRUE(documents->CreateRelativePidl(*byPath).IsNull());

    // Two files are told apart; the parent chain reaches the desktop.
    CShellItemPtr second = shell.BindToSystemPath((sample.folder / "IR_0002.lin").string().c_str(), TRUE);
    EXPECT_FALSE(CPidl::BinaryEqual(second->CreateFullPidl(), full));
    EXPECT_FALSE(CPidl::BinaryEqual(nullptr, full));
    EXPECT_TRUE(CPidl::BinaryEqual(nullptr, nullptr));
    CShellItemPtr parent = byPath->GetParent();
    ASSERT_TRUE(parent);
    EXPECT_EQ(parent->GetPath(), sample.folder.string().c_str());
    EXPECT_EQ(documents->GetParent(), shell.GetDesktop());
    EXPECT_EQ(shell.GetDesktop()->GetParent(), nullptr);

    // A relative list naming a child that is gone does not bind.
    fs::remove(sample.folder / "IR_0002.lin");
    const CPidl goneRelative = second->CreateRelativePidl(*documents);
    EXPECT_EQ(documents->ParseRelativePidl(goneRelative), nullptr);
    EXPECT_EQ(shell.BindToObject(second->CreateFullPidl(), TRUE), nullptr);
    EXPECT_FALSE(shell.GetLastBindError().IsEmpty());
}

TEST(ShellItem, ListsFromDocumentsThatDoNotCheckAreRefused)
{
    // A frame path's bytes: the documents folder, then an item whose length runs past the data.
    const std::vector<BYTE> pastEnd = {4, 0, 0x1F, 'D', 40, 0, 0x32, 'a', 0, 0};
    const std::vector<BYTE> noEnd = {4, 0, 0x1F, 'D', 5, 0, 0x32, 'a', 'b'};
    const std::vector<BYTE> escape = {4, 0, 0x1F, 'R', 5, 0, 0x31, '.', '.', 0, 0};
    CPidl pidl;
    EXPECT_FALSE(pidl.FromBytes(pastEnd.data(), pastEnd.size()));
    EXPECT_TRUE(pidl.IsNull());
    EXPECT_FALSE(pidl.FromBytes(noEnd.data(), noEnd.size()));
    EXPECT_FALSE(pidl.FromBytes(nullptr, 0));
    // Sound in form, but it names no place: binding refuses it with a reason.
    ASSERT_TRUE(pidl.FromBytes(escape.data(), escape.size()));
    CShell shell;
    EXPECT_EQ(shell.BindToObject(pidl, TRUE), nullptr);
    EXPECT_FALSE(shell.GetLastBindError().IsEmpty());
    EXPECT_EQ(shell.BindToObject(nullptr, TRUE), nullptr);
}

TEST(ShellItem, ChildrenSearchAndRemoval)
{
    SampleFolder sample;
    // A link loop and a broken link are left out of the children.
    fs::create_symlink("loop", sample.folder / "loop");
    fs::create_symlink("absent.lin", sample.folder / "broken.lin");
    CShell shell;
    CShellItemPtr folder = shell.BindToSystemPath(sample.folder.string().c_str(), TRUE);
    ASSERT_TRUE(folder);
    std::vector<CString> names;
    for (const CShellItemPtr& child : folder->GetChildren())
        names.push_back(child->GetSystemName());
    EXPECT_EQ(names, (std::vector<CString>{"Older", "IR_0001.lin", "IR_0002.lin", "notes.txt"}));

    const CShiCriterionFolder folders;
    EXPECT_TRUE(folder->IsChildrenExist(folders));
    EXPECT_FALSE(folder->FindChildBySysName("Older")->IsChildrenExist(folders));
    EXPECT_EQ(folder->FindChildBySysName("ir_0002.LIN", 1)->GetSystemName(), "IR_0002.lin");
    EXPECT_EQ(folder->FindChildBySysName("ir_0002.LIN", 0), nullptr);
    EXPECT_EQ(folder->RemoveChildren(&folders, TRUE), 1);
    EXPECT_EQ(folder->GetChildren().size(), 3u);
    EXPECT_FALSE(folder->IsChildrenExist(folders));

    // The desktop holds home, documents and the file-system root.
    std::vector<CString> top;
    for (const CShellItemPtr& item : GetDefaultAutoExpandedItems(shell))
        top.push_back(item->GetDisplayName());
    EXPECT_EQ(top, (std::vector<CString>{"Home", "Documents", "File System"}));
    EXPECT_TRUE(shell.GetDesktop()->IsChildrenExist(folders));
}

TEST(ShellItem, AttributesAndVerbsActOnTheItem)
{
    SampleFolder sample;
    CShell shell;
    CShellItemPtr file = shell.BindToSystemPath((sample.folder / "notes.txt").string().c_str(), TRUE);
    CShellItemPtr documents = shell.BindToSystemPath(win::QuarnetRoot() + "/Documents", TRUE);
    EXPECT_TRUE(file->CheckSysAttributes(SFGAO_FILESYSTEM | SFGAO_CANRENAME | SFGAO_CANDELETE));
    EXPECT_FALSE(file->CheckSysAttributes(SFGAO_FOLDER));
    EXPECT_TRUE(documents->CheckSysAttributes(SFGAO_FOLDER | SFGAO_DROPTARGET));
    EXPECT_FALSE(documents->CheckSysAttributes(SFGAO_CANDELETE));
    EXPECT_EQ(file->InvokeContextMenu("frobnicate"), E_INVALIDARG);
}

TEST(ShellItem, FilesMadeOutsideRaiseAnEventForTheirFolder)
{
    SampleFolder sample;
    CShell shell;
    CShellItemPtr folder = shell.BindToSystemPath(sample.folder.string().c_str(), TRUE);
    EXPECT_EQ(folder->GetChildren().size(), 4u);
    RecordingSink sink;
    folder->AddSink(&sink);
    Touch(sample.folder / "IR_0003.lin");
    EXPECT_EQ(shell.Poll(), 1);
    ASSERT_EQ(sink.kinds, std::vector<int>{CShellItemEvent::e_ItemChanged});
    EXPECT_EQ(sink.sources[0], folder.get());
    EXPECT_EQ(sink.names, std::vector<CString>{"IR_0003.lin"});
    EXPECT_EQ(folder->GetChildren().size(), 5u) << "the children are read anew";

    // A selection request reaches the sinks of the item's folder.
    folder->FindChildBySysName("IR_0003.lin")->RequestSelection(TRUE, &sink);
    EXPECT_EQ(sink.kinds.back(), CShellItemEvent::e_SelectRequest);

    // Refresh tells the sinks; without sinks the folder is no longer watched.
    shell.Refresh(folder.get());
    EXPECT_EQ(sink.kinds.back(), CShellItemEvent::e_Refreshed);
    folder->RemoveSink(&sink);
    Touch(sample.folder / "IR_0004.lin");
    EXPECT_EQ(shell.Poll(), 0);
}
