// The program's recent-file list: multi-file entries, their place in the list, how the menu
// shows them, entries a user edited by hand, and the list written at exit.
#include "korvalis/shell/RecentFileList.h"
#include "afx/WinApp.h"
#include "testsupport/TempRoot.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

using quarnet::RecentFileList;

namespace
{
std::string At(const RecentFileList& list, int i)
{
    return list[i].GetString();
}

std::string Shown(const RecentFileList& list, int i)
{
    CString name;
    return list.GetDisplayName(name, i, nullptr, 0, TRUE) ? std::string(name.GetString()) : "<none>";
}
} // namespace

TEST(RecentFiles, ImagesOpenedTogetherMakeOneEntryShownAsTheFirstFileWithTheirCount)
{
    CWinApp app("Korvalis");
    RecentFileList list;
    list.Add("/data/roof/a.irsu;/data/roof/b.irsu");
    EXPECT_EQ(At(list, 0), "/data/roof;a.irsu;b.irsu");
    EXPECT_TRUE(list.IsMultiEntry(0));
    EXPECT_FALSE(list.IsMultiEntry(8));
    EXPECT_EQ(Shown(list, 0), "/data/roof/a.irsu,...[2]");
    ASSERT_EQ(list.GetEntryFiles(0).size(), 2u);
    EXPECT_EQ(std::string(list.GetEntryFiles(0)[1].GetString()), "/data/roof/b.irsu");

    // A long folder is abbreviated as the framework abbreviates a path; the count follows.
    list.Add("/home/inspector/campaigns/2026/north-hall/roof/east/a.irsu;"
             "/home/inspector/campaigns/2026/north-hall/roof/east/b.irsu;"
             "/home/inspector/campaigns/2026/north-hall/roof/east/c.irsu");
    EXPECT_EQ(Shown(list, 0), "/home/.../2026/north-hall/roof/east/a.irsu,...[3]");

    // Files of another folder stay in the entry as full paths and count.
    list.Add("/data/roof/a.irsu;/data/wall/c.irsu");
    EXPECT_EQ(At(list, 0), "/data/roof;a.irsu;/data/wall/c.irsu");
    EXPECT_EQ(Shown(list, 0), "/data/roof/a.irsu,...[2]");
    ASSERT_EQ(list.GetEntryFiles(0).size(), 2u);
    EXPECT_EQ(std::string(list.GetEntryFiles(0)[1].GetString()), "/data/wall/c.irsu");

    // A single path is the framework's own entry.
    list.Add("/data/roof/d.irsu");
    EXPECT_EQ(At(list, 0), "/data/roof/d.irsu");
    EXPECT_FALSE(list.IsMultiEntry(0));
    EXPECT_EQ(Shown(list, 0), "/data/roof/d.irsu");
}

TEST(RecentFiles, AnEntryEqualToALaterOneMovesTheEntriesAboveItDown)
{
    CWinApp app("Korvalis");
    RecentFileList list;
    for (int i = 7; i >= 0; --i)
        list.Add(("/s/" + std::to_string(i) + ".irsu;/s/x.irsu").c_str());
    ASSERT_EQ(At(list, 3), "/s;3.irsu;x.irsu");
    list.Add("/S/3.IRSU;/S/X.IRSU");
    EXPECT_EQ(At(list, 0), "/S;3.IRSU;X.IRSU");
    EXPECT_EQ(At(list, 1), "/s;0.irsu;x.irsu");
    EXPECT_EQ(At(list, 3), "/s;2.irsu;x.irsu");
    EXPECT_EQ(At(list, 4), "/s;4.irsu;x.irsu");
    EXPECT_EQ(At(list, 7), "/s;7.irsu;x.irsu");
    // An entry not in the list pushes the last one out.
    list.Add("/t/a.irsu;/t/b.irsu");
    EXPECT_EQ(At(list, 0), "/t;a.irsu;b.irsu");
    EXPECT_EQ(At(list, 7), "/s;6.irsu;x.irsu");
}

TEST(RecentFiles, TextsThatAreNoFileListsAndHandEditedEntries)
{
    quarnet::test::ScopedQuarnetRoot root;
    CWinApp app("Korvalis");
    RecentFileList list;
    // A file whose name holds ";" is one file.
    const std::string odd = root.Path() + "/north;south.irsu";
    std::ofstream(odd) << "x";
    list.Add(odd.c_str());
    EXPECT_EQ(At(list, 0), odd);
    EXPECT_FALSE(list.IsMultiEntry(0));
    EXPECT_EQ(list.GetEntryFiles(0).size(), 1u);

    // Nothing that can be made a full path: no entry at all.
    list.Add(";");
    EXPECT_EQ(At(list, 0), odd);

    // Entries edited by hand show what they name, or nothing; none of them breaks the list.
    list[1] = "/data;;b.irsu";
    list[2] = "/data;";
    list[3] = ";;;";
    EXPECT_EQ(Shown(list, 1), "/data/b.irsu,...[2]");
    EXPECT_EQ(list.GetEntryFiles(1).size(), 1u);
    EXPECT_EQ(Shown(list, 2), "<none>");
    EXPECT_TRUE(list.GetEntryFiles(2).empty());
    EXPECT_EQ(Shown(list, 3), "<none>");
    EXPECT_EQ(Shown(list, 5), "<none>");
}

TEST(RecentFiles, TheListIsWrittenWhenTheProgramEnds)
{
    quarnet::test::ScopedQuarnetRoot root;
    {
        CWinApp app("Korvalis");
        app.SetRegistryKey("Vantrel");
        app.m_pRecentFileList = new RecentFileList;
        app.m_pRecentFileList->Add("/data/roof/a.irsu;/data/roof/b.irsu");
        app.ExitInstance();
        EXPECT_STREQ(app.GetProfileString("Recent File List", "File1").GetString(), "/data/roof;a.irsu;b.irsu");
    }
    CWinApp again("Korvalis");
    again.SetRegistryKey("Vantrel");
    RecentFileList list;
    list.ReadList();
    EXPECT_EQ(At(list, 0), "/data/roof;a.irsu;b.irsu");
}
