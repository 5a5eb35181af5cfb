// The organiser's shell: its own item kinds and the change events of watched folders, through the
// desktop library's shell.
#include "ovlogic_desk/OvShell.h"

#include "testsupport/TempRoot.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <vector>

namespace fs = std::filesystem;
using namespace quarnet;

namespace
{
struct RecordingSink : IEventSink2<CShellItem, CShellItemEvent>
{
    int OnEvent(const CShellItem* source, CShellItemEvent* event) override
    {
        sources.push_back(source);
        for (const CShellItemPtr& item : event->items)
            names.push_back(item->GetSystemName());
        return 1;
    }
    std::vector<const CShellItem*> sources;
    std::vector<CString> names;
};
} // namespace

TEST(OvShell, NotationSetsAreItemsOfTheirOwnAndFilesMadeOutsideAreReported)
{
    test::TempDir dir;
    std::ofstream(fs::path(dir.Path()) / "Plant.ovnotations") << "x";
    std::ofstream(fs::path(dir.Path()) / "IR_0001.lin") << "x";
    COvShell shell(dir.Path().c_str());
    COvShellItemRef folder = shell.GetItem(dir.Path().c_str());
    ASSERT_TRUE(folder);
    EXPECT_EQ(shell.BindToObject(folder->CreateFullPidl(), TRUE), folder);
    const auto sets = folder->EnumChildren<COvNotationsItem>();
    ASSERT_EQ(sets.size(), 1u);
    EXPECT_EQ(sets[0]->GetSystemName(), "Plant.ovnotations");
    EXPECT_EQ(folder->EnumChildren<COvShellItem>().size(), 2u);
    EXPECT_EQ(shell.GetItem((fs::path(dir.Path()) / "absent").string().c_str()), nullptr);

    RecordingSink sink;
    folder->AddSink(&sink);
    std::ofstream(fs::path(dir.Path()) / "Roof.ovnotations") << "x";
    EXPECT_EQ(shell.Poll(), 1);
    ASSERT_EQ(sink.names, std::vector<CString>{"Roof.ovnotations"});
    EXPECT_EQ(sink.sources[0], folder.get());
    EXPECT_EQ(folder->EnumChildren<COvNotationsItem>().size(), 2u);
    folder->RemoveSink(&sink);
}
