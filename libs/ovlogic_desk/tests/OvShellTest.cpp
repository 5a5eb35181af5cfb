// The organiser's shell: its own item kinds and the change events of watched folders, through the
// desktop library's shell.
#include "ovlogic_desk/OvShell.h"
#include "kalo/formats/KaloRegistration.h"

#include "testsupport/TempRoot.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <vector>

namespace fs = std::filesystem;
using namespace quarnet;

namespace
{
// Notes who sent each event and the names of the items in it, for the test to compare after Poll.
struct RecordingSink : IEventSink2<CShellItem, CShellItemEvent>
{
    int OnEvent(const CShellItem* source, CShellItemEvent* event) override
    {
        // One entry per event, while names gets one per item, so the two lists need not be of
        // equal length. The pointer is kept for comparing identity.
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
    // The path to the item and back through its full id list must end at the very same object, as
    // the pointers are compared.
    EXPECT_EQ(shell.BindToObject(folder->CreateFullPidl(), TRUE), folder);
    // The type given selects the children: the notation set alone here, and both files when the
    // common base is asked for below.
    const auto sets = folder->EnumChildren<COvNotationsItem>();
    ASSERT_EQ(sets.size(), 1u);
    EXPECT_EQ(sets[0]->GetSystemName(), "Plant.ovnotations");
    EXPECT_EQ(folder->EnumChildren<COvShellItem>().size(), 2u);
    // A path with nothing behind it gives null and not an item.
    EXPECT_EQ(shell.GetItem((fs::path(dir.Path()) / "absent").string().c_str()), nullptr);

    RecordingSink sink;
    // Added after the first two files were listed, so they are not expected among the reported
    // names.
    folder->AddSink(&sink);
    std::ofstream(fs::path(dir.Path()) / "Roof.ovnotations") << "x";
    // The event is delivered during this call: the sink is checked directly afterwards, without a
    // message loop. The result, 1, matches the one event for the new file.
    EXPECT_EQ(shell.Poll(), 1);
    // Stops the test when nothing was reported, as the next line reads the first source.
    ASSERT_EQ(sink.names, std::vector<CString>{"Roof.ovnotations"});
    EXPECT_EQ(sink.sources[0], folder.get());
    // The new set is listed without DropChildren, so the poll has also brought the folder's
    // children up to date.
    EXPECT_EQ(folder->EnumChildren<COvNotationsItem>().size(), 2u);
    // The sink is a local that is destroyed before the folder and the shell, so it has to be taken
    // off while it still exists.
    folder->RemoveSink(&sink);
}

TEST(OvShell, FoldersKeepTheirMeasurementsWithTheirChanges)
{
    static const bool registered = []
    {
        RegisterBuiltinTypes();
        return true;
    }();
    ASSERT_TRUE(registered);
    test::TempDir dir;
    // The content is no thermogram. The counts and criteria below need the extension and not a
    // readable image.
    std::ofstream(fs::path(dir.Path()) / "a.irsu") << "x";
    std::ofstream(fs::path(dir.Path()) / "b.txt") << "x";
    fs::create_directories(fs::path(dir.Path()) / "sub");
    std::ofstream(fs::path(dir.Path()) / "sub" / "c.irsu") << "x";
    COvShell shell;
    auto folder = std::dynamic_pointer_cast<COvFolderItem>(shell.GetItem(dir.Path().c_str()));
    ASSERT_TRUE(folder) << "folders are organiser folder items";
    const COvShellItemRef image = shell.GetItem((dir.Path() + "/a.irsu").c_str());
    const COvShellItemRef text = shell.GetItem((dir.Path() + "/b.txt").c_str());
    EXPECT_EQ(folder->GetMeasurementList().GetCount(), 1) << "only the folder's own image";
    ASSERT_TRUE(image->GetMeasurement());
    EXPECT_FALSE(text->GetMeasurement());
    EXPECT_TRUE(CShiCriterionItemWithMeasurement().Check(*image));
    EXPECT_FALSE(CShiCriterionItemWithMeasurement().Check(*text));
    EXPECT_TRUE(CShiCriterionOvFolder().Check(*folder));
    EXPECT_FALSE(CShiCriterionOvFolder().Check(*image));
    EXPECT_FALSE(IsMobileDeviceFolder(*folder));

    // Marks the measurement itself. The folder is not told, yet it must answer that it has
    // something to save.
    image->GetMeasurement()->SetModified(TRUE);
    EXPECT_TRUE(folder->IsChildrenDirty());
    // A file that comes later joins; the changed measurement is the same object.
    const CMeasurementPtr held = image->GetMeasurement();
    std::ofstream(fs::path(dir.Path()) / "d.irsu") << "x";
    // Makes the folder list its files anew. The count goes from 1 to 2, as d.irsu joins a.irsu.
    folder->DropChildren();
    EXPECT_EQ(folder->GetMeasurementList().GetCount(), 2);
    // Were the measurement made again instead of kept, the change marked on the old object would
    // be lost with the new list.
    EXPECT_EQ(image->GetMeasurement(), held);
    EXPECT_TRUE(folder->IsChildrenDirty());
    EXPECT_TRUE(folder->SaveChildrenChanges());
    EXPECT_FALSE(folder->IsChildrenDirty());
    // A file that went takes its measurement along.
    fs::remove(fs::path(dir.Path()) / "a.irsu");
    // Listed again after the removal, the folder has d.irsu left.
    folder->DropChildren();
    EXPECT_EQ(folder->GetMeasurementList().GetCount(), 1);
}

// A changed image whose file another program renames away stays to be saved (and finds its change
// again when the name comes back); one the program itself deletes takes its change along.
TEST(OvShell, ChangesOfVanishedImagesStayUntilSavedButTheProgramsOwnDeleteDropsThem)
{
    static const bool registered = []
    {
        RegisterBuiltinTypes();
        return true;
    }();
    ASSERT_TRUE(registered);
    test::TempDir dir;
    const fs::path a = fs::path(dir.Path()) / "a.irsu", moved = fs::path(dir.Path()) / "moved.irsu";
    std::ofstream(a) << "x";
    COvShell shell;
    auto folder = std::dynamic_pointer_cast<COvFolderItem>(shell.GetItem(dir.Path().c_str()));
    ASSERT_TRUE(folder);
    // The reference held here lets the test follow this one object while it leaves the folder's
    // list and comes back.
    const CMeasurementPtr held = shell.GetItem(a.string().c_str())->GetMeasurement();
    ASSERT_TRUE(held);
    held->Rotate(FALSE);

    fs::rename(a, moved);
    // The new list has a measurement for moved.irsu. The one for a.irsu is no longer in it, but
    // the folder still keeps it because of its change.
    folder->DropChildren();
    EXPECT_EQ(folder->GetMeasurementList().GetCount(), 1) << "the list shows the renamed file";
    EXPECT_FALSE(folder->GetMeasurementList().Contains(held.get()));
    EXPECT_TRUE(folder->IsChildrenDirty()) << "the change is still to be saved";
    CString error;
    // Saving fails while the file is away and the reason comes back as text. The change must
    // survive the failed attempt, as it is saved further down.
    EXPECT_FALSE(folder->SaveChildrenChanges({}, 1, &error));
    EXPECT_NE(error.Find("no longer there"), -1) << error.GetString();

    fs::rename(moved, a);
    // The returning name is matched with the kept measurement, so the list holds the old object
    // with its turn and not a new one.
    folder->DropChildren();
    EXPECT_TRUE(folder->GetMeasurementList().Contains(held.get())) << "the change is back with its file";
    ASSERT_TRUE(folder->SaveChildrenChanges());
    // The turn is kept in a file of its own, named after the whole image name: a.irsu.ovrotation.
    EXPECT_TRUE(fs::exists(a.string() + ".ovrotation"));

    // Changed again, then deleted by the program: nothing is left to save, nothing lists it.
    held->Rotate(FALSE);
    // Called while the file still exists, as after a delete the user declined. The path alone must
    // not be enough to drop the change.
    folder->ForgetDeletedMeasurements({CString(a.string().c_str())});
    EXPECT_TRUE(held->IsModified()) << "a delete declined keeps the change";
    fs::remove(a);
    // The same call after the file is gone drops the change. The order counts: a caller has to
    // delete first and report afterwards.
    folder->ForgetDeletedMeasurements({CString(a.string().c_str())});
    EXPECT_FALSE(folder->IsChildrenDirty());
    EXPECT_FALSE(held->IsModified());
    EXPECT_FALSE(folder->FindMeasurement(a.string().c_str()));
}

// A folder the program deletes takes along the changes of the images in every folder below it
// that is still in use; images beside it, gone another way, keep theirs.
TEST(OvShell, TheProgramsOwnDeleteOfAFolderDropsTheChangesBelowIt)
{
    static const bool registered = []
    {
        RegisterBuiltinTypes();
        return true;
    }();
    ASSERT_TRUE(registered);
    test::TempDir dir;
    // The name "sitework" begins with "site", so a plain comparison of beginnings would wrongly
    // take the folder beside for a part of the deleted one.
    const fs::path top = fs::path(dir.Path()) / "site", inner = top / "hall",
                   beside = fs::path(dir.Path()) / "sitework";
    fs::create_directories(inner);
    fs::create_directories(beside);
    std::ofstream(inner / "a.irsu") << "x";
    std::ofstream(beside / "b.irsu") << "x";
    COvShell shell;
    // Both folder items are held to the end of the test, so they are still in use when their files
    // are gone.
    auto innerFolder = std::dynamic_pointer_cast<COvFolderItem>(shell.GetItem(inner.string().c_str()));
    auto besideFolder = std::dynamic_pointer_cast<COvFolderItem>(shell.GetItem(beside.string().c_str()));
    ASSERT_TRUE(innerFolder && besideFolder);
    const CMeasurementPtr a = shell.GetItem((inner / "a.irsu").string().c_str())->GetMeasurement();
    const CMeasurementPtr b = shell.GetItem((beside / "b.irsu").string().c_str())->GetMeasurement();
    ASSERT_TRUE(a && b);
    // Both images get the same unsaved change, so that any difference at the end comes from the
    // path reported.
    a->Rotate(FALSE);
    b->Rotate(FALSE);

    // A name that only begins like the deleted folder's lies beside it, not in it.
    fs::remove_all(top);
    // The image beside loses its file too. What sets the two apart is then not a missing file but
    // whether it lay below the reported folder.
    fs::remove(beside / "b.irsu");
    // Names the top folder alone, with a slash at its end. The change is found one level deeper,
    // in "hall", while "sitework" has a w where the slash would have to be.
    shell.ForgetDeletedItems({CString((top.string() + "/").c_str())});
    EXPECT_FALSE(innerFolder->IsChildrenDirty());
    EXPECT_FALSE(a->IsModified());
    EXPECT_TRUE(besideFolder->IsChildrenDirty());
    EXPECT_TRUE(b->IsModified());
}
