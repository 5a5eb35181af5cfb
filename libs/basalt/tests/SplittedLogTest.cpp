// The time-split log: lines go to one file, and a new period first moves the old file aside.
#include "basalt/SplittedLog.h"

#include "testsupport/SettableClock.h"
#include "testsupport/TempRoot.h"
#include "win/Exception.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace quarnet
{
namespace
{
// A file that cannot be opened reads as empty text, so a missing log fails the comparison instead
// of throwing.
std::string Read(const std::string& path)
{
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

SYSTEMTIME Day(WORD year, WORD month, WORD day)
{
    SYSTEMTIME st{};
    st.wYear = year;
    st.wMonth = month;
    st.wDay = day;
    st.wHour = 12;
    return st;
}

TEST(SplittedLog, ANewMonthMovesTheOldFileAsideAndKeepsTheCurrentName)
{
    test::TempDir dir;
    test::SettableClock clock;
    clock.SetNow(Day(2024, 1, 15));
    std::filesystem::create_directory(dir.File("sub"));
    CSplittedLog log((dir.Path() + "/sub/events").c_str(), ".txt", CSplittedLog::splitMonthly, 0, 1);
    log.WriteLog("january");
    clock.SetNow(Day(2024, 1, 28));
    log.WriteLog("still january");
    EXPECT_EQ("january\nstill january\n", Read(dir.File("sub/events.txt")));

    // The move happens at the first write in the new period, not when the clock changes. The name
    // carries the first day of the period that ended: lines of January 15 and 28 go to 2024-01-01.
    clock.SetNow(Day(2024, 2, 3));
    log.WriteLog("february");
    EXPECT_EQ("february\n", Read(dir.File("sub/events.txt")));
    EXPECT_EQ("january\nstill january\n", Read(dir.File("sub/events_2024-01-01.txt")));
}

TEST(SplittedLog, OnlyTheNewestSplitsAreKeptWhenAsked)
{
    test::TempDir dir;
    test::SettableClock clock;
    // The 2 is the number of split files to keep. Writes on days 2 to 5 move aside the files of
    // days 1 to 4, so days 3 and 4 remain beside the current log.
    CSplittedLog log((dir.Path() + "/log").c_str(), ".txt", CSplittedLog::splitDaily, 2, 1);
    for (WORD day = 1; day <= 5; ++day)
    {
        clock.SetNow(Day(2024, 3, day));
        log.WriteLog("x");
    }
    EXPECT_FALSE(std::filesystem::exists(dir.File("log_2024-03-02.txt")));
    EXPECT_TRUE(std::filesystem::exists(dir.File("log_2024-03-03.txt")));
    EXPECT_TRUE(std::filesystem::exists(dir.File("log_2024-03-04.txt")));
    EXPECT_TRUE(std::filesystem::exists(dir.File("log.txt")));
}

TEST(SplittedLog, AFolderThatCannotBeMadeThrowsAFileException)
{
    test::TempDir dir;
    {
        // A plain file takes the name the log needs for its folder. The inner block closes the
        // stream first.
        std::ofstream(dir.File("file")) << "x";
    }
    // The constructor stands outside the try block: it is the first write that needs the folder
    // and throws.
    CSplittedLog log((dir.Path() + "/file/events").c_str(), ".txt", CSplittedLog::splitMonthly, 0, 1);
    bool thrown = false;
    try
    {
        log.WriteLog("line");
    }
    catch (CFileException* e)
    {
        thrown = true;
        e->Delete();
    }
    EXPECT_TRUE(thrown);
}
} // namespace
} // namespace quarnet
