// The system log: folded repeated errors and their back-off, state bits and the pane's colours,
// the file of each program instance, and a log file that cannot be written.
#include "korvalis/automation/SystemLog.h"

#include "afx/Wnd.h"
#include "basalt/OutputWindow.h"
#include "testsupport/SettableClock.h"
#include "testsupport/TempRoot.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace quarnet
{
namespace
{
std::vector<std::string> ReadLines(const std::string& path)
{
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

bool EndsWith(const std::string& text, const std::string& end)
{
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

FILETIME Plus(const FILETIME& time, ULONGLONG milliseconds)
{
    ULONGLONG ticks = (static_cast<ULONGLONG>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
    ticks += milliseconds * 10000;
    return FILETIME{static_cast<DWORD>(ticks & 0xFFFFFFFFu), static_cast<DWORD>(ticks >> 32)};
}

FILETIME Now()
{
    FILETIME now{};
    GetSystemTimeAsFileTime(&now);
    return now;
}

// The log writing into a file of the test's own, with a settable clock and no folded records or
// state bits left from other tests.
class SystemLogTest : public ::testing::Test
{
protected:
    SystemLogTest()
    {
        log.CreateLogWindow();
        log.ClearStateBits(~0u);
        log.SetLogFilePath(Path().c_str());
    }
    ~SystemLogTest() override
    {
        log.ClearStateBits(~0u);
        log.SetLogFilePath("");
    }
    std::string Path() const { return dir.File("events.txt"); }
    void Tick() { log.SendMessage(WM_TIMER, SystemLog::kFlushTimer); }
    // Adds on another thread, so that only the timer writes.
    void AddElsewhere(int id, const CString& text, const FILETIME& time)
    {
        std::thread([&] { log.AddRepeated(id, text, time); }).join();
    }

    test::TempDir dir;
    test::SettableClock clock;
    SystemLog& log = SystemLog::Instance();
};

TEST_F(SystemLogTest, RepeatedErrorsAreFoldedAndWrittenAfterGrowingPauses)
{
    const FILETIME start = Now();
    // Five within one second: the first is written at once, alone.
    for (ULONGLONG i = 0; i < 5; ++i)
    {
        clock.SetNow(Plus(start, i * 200));
        log.AddRepeated(64, "E", Plus(start, i * 200));
    }
    std::vector<std::string> lines = ReadLines(Path());
    ASSERT_EQ(1u, lines.size());
    EXPECT_TRUE(EndsWith(lines[0], "e: E")) << lines[0];

    // The other four wait one second from the second occurrence.
    clock.SetNow(Plus(start, 1199));
    Tick();
    EXPECT_EQ(1u, ReadLines(Path()).size());
    clock.SetNow(Plus(start, 1200));
    Tick();
    lines = ReadLines(Path());
    ASSERT_EQ(2u, lines.size());
    EXPECT_TRUE(EndsWith(lines[1], "e: E (4 occurrences)")) << lines[1];
    EXPECT_NE(std::string::npos, lines[1].find(" - ")) << "first and last time of the batch: " << lines[1];

    // The next batch waits three seconds from its own first occurrence.
    const FILETIME next = Plus(start, 1500);
    clock.SetNow(next);
    log.AddRepeated(64, "E", next);
    clock.SetNow(Plus(next, 2999));
    Tick();
    EXPECT_EQ(2u, ReadLines(Path()).size());
    clock.SetNow(Plus(next, 3000));
    Tick();
    lines = ReadLines(Path());
    ASSERT_EQ(3u, lines.size());
    EXPECT_TRUE(EndsWith(lines[2], "e: E")) << lines[2];
}

TEST_F(SystemLogTest, MoreThanAHundredRecordsAreAllWrittenAndForgotten)
{
    // Occurrences stamped ahead of the clock are not due yet: only the force writes them.
    const FILETIME ahead = Plus(Now(), 10000);
    auto add = [&](int i)
    {
        CString text;
        text.Format("fault %d", i);
        AddElsewhere(128, text, ahead);
    };
    for (int i = 0; i < 100; ++i)
        add(i);
    Tick();
    EXPECT_TRUE(ReadLines(Path()).empty());
    EXPECT_EQ(100u, log.GetRepeatedRecordCount());
    add(100);
    Tick();
    EXPECT_EQ(101u, ReadLines(Path()).size());
    EXPECT_EQ(0u, log.GetRepeatedRecordCount());
}

TEST_F(SystemLogTest, RecordsAreKeyedByIdAndTextAndGoWithTheirStateBits)
{
    const FILETIME now = Now();
    AddElsewhere(1, "A", now);
    AddElsewhere(1, "B", now);
    AddElsewhere(2 | 1, "A", now);
    AddElsewhere(4, "A", now);
    EXPECT_EQ(4u, log.GetRepeatedRecordCount());
    log.SetStateBits(1 | 2);
    EXPECT_EQ(3u, log.GetStateMask());
    // Bit 2 stays: the record of id 3 shares it; those of ids 1 and 4 share nothing left.
    log.ClearStateBits(1);
    EXPECT_EQ(2u, log.GetStateMask());
    EXPECT_EQ(1u, log.GetRepeatedRecordCount());
    log.ClearStateBits(~0u);
    EXPECT_EQ(0u, log.GetRepeatedRecordCount());
    // Empty texts are dropped.
    log.AddRepeated(1, "", now);
    log.AddError("", now);
    EXPECT_EQ(0u, log.GetRepeatedRecordCount());
    EXPECT_TRUE(ReadLines(Path()).empty());
}

TEST_F(SystemLogTest, EntriesReachTheFileWithoutAPaneAndThePaneWhenThereIsOne)
{
    ASSERT_EQ(nullptr, OutputWindow::GetCurrent());
    log.AddInfo("started", Now());
    log.AddErrors({"one", "two"}, Now());
    std::vector<std::string> lines = ReadLines(Path());
    ASSERT_EQ(3u, lines.size());
    EXPECT_TRUE(EndsWith(lines[0], "i: started"));
    EXPECT_TRUE(EndsWith(lines[2], "e: two"));
    EXPECT_EQ('(', lines[0][0]);

    OutputWindow pane;
    log.AddWarning("careful", Now());
    ASSERT_EQ(1u, pane.GetLineCount());
    EXPECT_TRUE(EndsWith(std::string(pane.GetLine(0).GetString()), "w: careful"));
    EXPECT_EQ(OutputWindow::lineWarning, pane.GetLineKind(0));
    EXPECT_EQ(4u, ReadLines(Path()).size());
    // An error with its cause on a second line shows as two error lines, not one with the break lost.
    log.AddError("Image acquisition auto-start failed. Error:\r\n'No camera.'", Now());
    ASSERT_EQ(3u, pane.GetLineCount());
    EXPECT_TRUE(EndsWith(std::string(pane.GetLine(1).GetString()), "e: Image acquisition auto-start failed. Error:"));
    EXPECT_EQ(std::string("'No camera.'"), pane.GetLine(2).GetString());
    EXPECT_EQ(OutputWindow::lineError, pane.GetLineKind(2));

    // A state bit colours the pane once the refresh message arrives; none gives back its colours.
    log.SetStateBits(8);
    afx::PumpPending();
    EXPECT_EQ(SystemLog::kAlertText, pane.GetTextColor());
    EXPECT_EQ(SystemLog::kAlertBackground, pane.GetBackgroundColor());
    log.ClearStateBits(8);
    afx::PumpPending();
    EXPECT_EQ(0u, pane.GetTextColor());
    EXPECT_EQ(0u, pane.GetBackgroundColor());

    log.ClearOutput();
    EXPECT_EQ(0u, pane.GetLineCount());
    EXPECT_EQ(6u, ReadLines(Path()).size());
}

TEST_F(SystemLogTest, LaterProgramInstancesWriteTheirOwnFile)
{
    log.SetLogFilePath("");
    SystemLog::SetInstanceIndex(1);
    const std::string second = log.GetLogFilePath().GetString();
    SystemLog::SetInstanceIndex(0);
    const std::string first = log.GetLogFilePath().GetString();
    EXPECT_TRUE(EndsWith(second, "/Logs/events_i2.txt")) << second;
    EXPECT_TRUE(EndsWith(first, "/Logs/events.txt")) << first;
    EXPECT_EQ(second.substr(0, second.size() - 13), first.substr(0, first.size() - 10)) << "one logs folder";
}

TEST_F(SystemLogTest, AnUnwritableFileIsReportedInThePaneAndLoggingGoesOn)
{
    OutputWindow pane;
    {
        std::ofstream(dir.File("blocker")) << "a file where the folder should be";
    }
    log.SetLogFilePath(dir.File("blocker/events.txt").c_str());
    log.AddError("lost to the file", Now());
    ASSERT_EQ(2u, pane.GetLineCount());
    EXPECT_TRUE(EndsWith(std::string(pane.GetLine(0).GetString()), "e: lost to the file"));
    EXPECT_NE(-1, pane.GetLine(1).Find("The system log file cannot be written"));
    EXPECT_EQ(OutputWindow::lineError, pane.GetLineKind(1));

    log.SetLogFilePath(Path().c_str());
    log.AddInfo("back", Now());
    std::vector<std::string> lines = ReadLines(Path());
    ASSERT_EQ(1u, lines.size());
    EXPECT_TRUE(EndsWith(lines[0], "i: back"));
}
} // namespace
} // namespace quarnet
