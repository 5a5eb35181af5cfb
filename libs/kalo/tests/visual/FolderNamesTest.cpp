// The names of the folder beside an image: found as the platform's file search finds them, by base
// title without regard to case, and read anew whenever an entry was added, removed or renamed,
// however the folder's times were set afterwards.
#include "kalo/core/FolderNames.h"

#include "kalo/tests/visual/Fixtures.h"
#include "win/FileSystem.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace
{
using namespace quarnet;
using namespace quarnet::test;

std::vector<CString> Names(std::initializer_list<const char*> names)
{
    return std::vector<CString>(names.begin(), names.end());
}

// Sets the folder's times to an hour ago, as those of a camera's folder copied earlier.
void AgeByAnHour(const std::string& path)
{
    struct timespec then
    {
    };
    ASSERT_EQ(::clock_gettime(CLOCK_REALTIME, &then), 0);
    then.tv_sec -= 3600;
    const struct timespec times[2] = {then, then};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

TEST(FolderNamesTest, NamesAreFoundAsTheFileSearchFindsThem)
{
    TempDir dir;
    for (const char* name : {"scene.fff", "scene.CLT", "Scene.clt", "scene_{{cam}}.JPG", "SCENE.png", "scenery.jpg",
                             "scene.x.jpg", "b.wav", "\xC3\x84rger.fff", "\xC3\xA4rger_{{a}}.jpg", "scene_0001.jpg",
                             "scene_{{a}}x.jpg", "scene_{{a}}_{{b}}.jpg"})
        WriteBytes(dir, name, {1});
    ASSERT_TRUE(CreateDirectory(CString(dir.File("scene.bmp").c_str()), nullptr));
    const auto names = FolderNames::Of(CString(dir.Path().c_str()));
    ASSERT_NE(names, nullptr);
    EXPECT_EQ(names->GetCount(), 14u);

    // As written, else the first of the names equal without regard to case.
    EXPECT_EQ(names->FindNoCase("scene.fff"), "scene.fff");
    EXPECT_EQ(names->FindNoCase("SCENE.CLT"), "Scene.clt");
    EXPECT_EQ(names->FindNoCase("scene.CLT"), "scene.CLT");
    EXPECT_EQ(names->FindNoCase("B.WAV"), "b.wav");
    EXPECT_EQ(names->FindNoCase("scene.bmp"), "scene.bmp");
    EXPECT_EQ(names->FindNoCase("scene.wav"), "");
    EXPECT_EQ(names->FindNoCase(""), "");

    // By base title, in name order; every character compared in upper case.
    EXPECT_EQ(names->WithBaseTitle("Scene"),
              Names({"scene.bmp", "Scene.clt", "scene.CLT", "scene.fff", "SCENE.png", "scene_{{cam}}.JPG"}));
    EXPECT_EQ(names->WithBaseTitle("scene.x"), Names({"scene.x.jpg"}));
    EXPECT_EQ(names->WithBaseTitle("scene_{{A}}"), Names({"scene_{{a}}_{{b}}.jpg"}));
    EXPECT_EQ(names->WithBaseTitle("scene_{{a}}x"), Names({"scene_{{a}}x.jpg"}));
    EXPECT_EQ(names->WithBaseTitle("scene_0001"), Names({"scene_0001.jpg"}));
    EXPECT_EQ(names->WithBaseTitle("\xC3\xA4RGER"), Names({"\xC3\x84rger.fff", "\xC3\xA4rger_{{a}}.jpg"}));
    EXPECT_EQ(names->WithBaseTitle("scen"), Names({}));
    EXPECT_EQ(names->WithBaseTitle("b"), Names({"b.wav"}));

    EXPECT_EQ(FolderNames::Of(CString(dir.File("missing").c_str())), nullptr);
}

// Every change of the folder's entries is seen by the next question, even when the folder's times
// are set back to what they were; the times alone, set back, change nothing.
TEST(FolderNamesTest, EntriesAddedRemovedOrRenamedAreSeenByTheNextQuestion)
{
    TempDir dir;
    const std::string folder = dir.Path();
    WriteBytes(dir, "scene.fff", {1});
    AgeByAnHour(folder);
    struct stat aged
    {
    };
    ASSERT_EQ(::stat(folder.c_str(), &aged), 0);
    const auto setBack = [&]
    {
        const struct timespec times[2] = {aged.st_atim, aged.st_mtim};
        ASSERT_EQ(::utimensat(AT_FDCWD, folder.c_str(), times, 0), 0);
    };
    const auto ask = [&] { return FolderNames::Of(CString(folder.c_str()))->WithBaseTitle("scene"); };
    EXPECT_EQ(ask(), Names({"scene.fff"}));
    EXPECT_EQ(FolderNames::Of(CString(folder.c_str())), FolderNames::Of(CString((folder + "/").c_str())))
        << "one listing while the folder stays the same";

    WriteBytes(dir, "scene.part", {2});
    ASSERT_EQ(std::rename(dir.File("scene.part").c_str(), dir.File("scene.clt").c_str()), 0);
    setBack();
    EXPECT_EQ(ask(), Names({"scene.clt", "scene.fff"}));
    ASSERT_EQ(std::rename(dir.File("scene.clt").c_str(), dir.File("scene.wav").c_str()), 0);
    setBack();
    EXPECT_EQ(ask(), Names({"scene.fff", "scene.wav"}));
    ASSERT_EQ(std::remove(dir.File("scene.wav").c_str()), 0);
    setBack();
    EXPECT_EQ(ask(), Names({"scene.fff"}));
    // A folder that changed just now is read for every question.
    WriteBytes(dir, "scene.jpg", {3});
    EXPECT_EQ(ask(), Names({"scene.fff", "scene.jpg"}));
    ASSERT_EQ(std::remove(dir.File("scene.jpg").c_str()), 0);
    EXPECT_EQ(ask(), Names({"scene.fff"}));
}

// The listings kept are those of the last few folders asked about, whatever the number asked.
TEST(FolderNamesTest, OnlyTheLastFewListingsAreKept)
{
    std::vector<std::unique_ptr<TempDir>> dirs;
    for (int i = 0; i < 12; ++i)
    {
        const TempDir& dir = *dirs.emplace_back(std::make_unique<TempDir>());
        WriteBytes(dir, "scene.fff", {1});
        AgeByAnHour(dir.Path());
        ASSERT_NE(FolderNames::Of(CString(dir.Path().c_str())), nullptr);
    }
    size_t bytes = 0;
    const size_t kept = KeptFolderListings(&bytes);
    EXPECT_GE(kept, 1u);
    EXPECT_LE(kept, 4u);
    EXPECT_LE(bytes, size_t{16} << 20);
}

} // namespace
