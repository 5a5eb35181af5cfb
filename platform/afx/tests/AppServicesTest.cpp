// Application services: the profile and recent-file list, message boxes through the script, and DDE-form starts
// handing their command to the running instance.
#include "afx/Dde.h"
#include "afx/MessageBox.h"
#include "afx/RecentFileList.h"
#include "afx/WinApp.h"
#include "win/Exception.h"

#include "testsupport/ModalScript.h"
#include "testsupport/TempRoot.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <future>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace
{
// Three kinds of value go in and come back through one app object: a number, a text and raw bytes.
// The first read happens before the first write, so it also shows the default, 2, for an entry
// that is not there. That needs a store without the entry: a 5 left by an earlier run would fail
// it.
TEST(Profile, ValuesRoundTripThroughTheRegistry)
{
    CWinApp app("Korvalis");
    app.SetRegistryKey("Quarnet");
    EXPECT_EQ(app.GetProfileInt("CONFIG\\General", "Precision", 2), 2u);
    EXPECT_TRUE(app.WriteProfileInt("CONFIG\\General", "Precision", 5));
    EXPECT_TRUE(app.WriteProfileString("Settings", "Name", "Ä°C"));
    // The zero in the middle would cut the value to one byte if it were handled as text, and 255
    // shows that the high bit survives.
    BYTE blob[] = {1, 0, 255};
    EXPECT_TRUE(app.WriteProfileBinary("Settings", "Blob", blob, 3));
    EXPECT_EQ(app.GetProfileInt("CONFIG\\General", "Precision", 2), 5u);
    EXPECT_STREQ(app.GetProfileString("Settings", "Name").GetString(), "Ä°C");
    EXPECT_STREQ(app.GetProfileString("Settings", "Missing", "dflt").GetString(), "dflt");
    LPBYTE data = nullptr;
    UINT n = 0;
    // The call hands over an array that the caller must release with delete[]. The length is
    // asserted before data[2] is read, so a short answer ends the test rather than reading past
    // the end.
    ASSERT_TRUE(app.GetProfileBinary("Settings", "Blob", &data, &n));
    ASSERT_EQ(n, 3u);
    EXPECT_EQ(data[2], 255);
    delete[] data;
    // A value of another type is not read as an integer.
    EXPECT_EQ(app.GetProfileInt("Settings", "Name", 9), 9u);
}

// One list is filled and written, then destroyed with its scope, so the second list can know the
// entries only from the store. Positions in the list count from 0, stored names from 1: list[0] is
// saved as File1 and list[3] as File4.
TEST(RecentFileList, StoresEntriesAsTheFrameworkDoes)
{
    CWinApp app("Korvalis");
    app.SetRegistryKey("Quarnet");
    {
        CRecentFileList list(0, "Recent File List", "File%d", 4, 45);
        list.Add("/data/a.irsu");
        list.Add("/data/b.irsu");
        list.Add("/data/c.irsu");
        list.Add("/DATA/A.IRSU"); // equal ignoring case: moves to the top, nothing else drops out
        EXPECT_STREQ(list[0].GetString(), "/DATA/A.IRSU");
        EXPECT_STREQ(list[1].GetString(), "/data/c.irsu");
        EXPECT_STREQ(list[2].GetString(), "/data/b.irsu");
        EXPECT_TRUE(list[3].IsEmpty());
        // The list was A, c, b and one free place. Adding d fills it as d, A, c, b; adding e
        // pushes b out and leaves e, d, A, c.
        list.Add("/data/d.irsu");
        list.Add("/data/e.irsu"); // full list: the last entry drops out
        EXPECT_STREQ(list[0].GetString(), "/data/e.irsu");
        EXPECT_STREQ(list[3].GetString(), "/data/c.irsu");
        list.WriteList();
    }
    EXPECT_STREQ(app.GetProfileString("Recent File List", "File1").GetString(), "/data/e.irsu");
    EXPECT_STREQ(app.GetProfileString("Recent File List", "File4").GetString(), "/data/c.irsu");
    CRecentFileList again(0, "Recent File List", "File%d", 4, 45);
    again.ReadList();
    EXPECT_STREQ(again[1].GetString(), "/data/d.irsu");
    // What remains is d, A, c and an empty place. File4 still holds c from the first write, so
    // WriteList has to delete that entry, or the next read would bring c back twice.
    again.Remove(0);
    again.WriteList();
    EXPECT_STREQ(app.GetProfileString("Recent File List", "File4", "gone").GetString(), "gone")
        << "an entry that became empty is not left behind";
}

// Shortening is tried first on its own with a table, then through a list whose display length is
// 45 and whose entries may lie in the current folder.
TEST(RecentFileList, DisplayNamesAreAbbreviatedToTheLimit)
{
    struct Case
    {
        const char* path;
        int limit;
        // Decides what happens when not even the file name fits: true gives the whole name
        // although it is over the limit, false gives an empty text.
        bool atLeastName;
        const char* shown;
    };
    // The root and first folder stay, then the dots, then as many folders from the end as fit. In
    // the second case that makes 37 characters; "Inspections\" would make 49, over the limit of
    // 45. If the form with the dots and no further folder is still too long, only the name is
    // left: the last case would need 23 characters and has 18.
    const Case cases[] = {
        {"C:\\short\\a.irsu", 45, true, "C:\\short\\a.irsu"},
        {"C:\\Users\\thermo\\Documents\\Inspections\\2024\\Plant A\\line 3.irsu", 45, true,
         "C:\\Users\\...\\2024\\Plant A\\line 3.irsu"},
        {"/home/thermo/projects/inspections/2024/plant/line-3.irsu", 30, true, "/home/.../plant/line-3.irsu"},
        {"\\\\server\\share\\deep\\deeper\\deepest\\name.irsu", 30, true, "\\\\server\\share\\...\\name.irsu"},
        {"C:\\a\\very-long-file-name-for-the-menu.irsu", 10, true, "very-long-file-name-for-the-menu.irsu"},
        {"C:\\a\\very-long-file-name-for-the-menu.irsu", 10, false, ""},
        {"C:\\folder\\sub\\name.irsu", 18, true, "name.irsu"},
    };
    for (const Case& c : cases)
        EXPECT_STREQ(quarnet::afx::AbbreviatePath(c.path, c.limit, c.atLeastName).GetString(), c.shown) << c.path;

    CWinApp app("Korvalis");
    CRecentFileList list(0, "Recent File List", "File%d", 8, 45);
    list.Add("/work/images/IR_0001.irsu");
    CString name;
    // The number after the folder is its length without a closing separator: 12 for
    // "/work/images", 10 for "/elsewhere".
    EXPECT_TRUE(list.GetDisplayName(name, 0, "/work/images", 12, TRUE));
    EXPECT_STREQ(name.GetString(), "IR_0001.irsu") << "a file of the current folder shows by name";
    EXPECT_TRUE(list.GetDisplayName(name, 0, "/elsewhere", 10, TRUE));
    EXPECT_STREQ(name.GetString(), "/work/images/IR_0001.irsu");
    // The list has eight places but one entry, so index 1 is in range and empty. That gives FALSE,
    // here without a current folder.
    EXPECT_FALSE(list.GetDisplayName(name, 1, nullptr, 0, TRUE));
}

// The script answers boxes in the order its answers were queued: the first box gets IDNO, the
// second IDRETRY. Each box also leaves a request, from which the test reads what the user would
// have seen. AfxMessageBox is given no caption and shows the program's name; MessageBox brings its
// own.
TEST(MessageBoxes, AnswerFromTheScript)
{
    CWinApp app("Korvalis");
    quarnet::test::ModalScript script;
    script.MessageBox(IDNO).MessageBox(IDRETRY);
    EXPECT_EQ(AfxMessageBox("Save changes?", MB_YESNO | MB_ICONQUESTION), IDNO);
    EXPECT_EQ(MessageBox(nullptr, "Disk full", "Export", MB_RETRYCANCEL), IDRETRY);
    ASSERT_EQ(script.Requests().size(), 2u);
    EXPECT_STREQ(script.Requests()[0].text.GetString(), "Save changes?");
    EXPECT_STREQ(script.Requests()[0].caption.GetString(), "Korvalis");
    EXPECT_EQ(script.Requests()[0].type, static_cast<UINT>(MB_YESNO | MB_ICONQUESTION));
    EXPECT_STREQ(script.Requests()[1].caption.GetString(), "Export");
}

TEST(MessageBoxes, AReportedExceptionIsShownInTheProgramsBoxAndOnlyWhileTheProgramLives)
{
    // Declared outside the program's scope so that its requests can still be counted after the
    // program object is gone.
    quarnet::test::ModalScript script;
    {
        CWinApp app("Korvalis");
        script.MessageBox(IDOK);
        CFileException error(CFileException::diskFull, 112, "out.csv");
        EXPECT_EQ(error.ReportError(MB_ICONERROR), IDOK);
        ASSERT_EQ(script.Requests().size(), 1u);
        EXPECT_STREQ(script.Requests()[0].text.GetString(), "Disk full while accessing out.csv.");
        EXPECT_EQ(script.Requests()[0].type, static_cast<UINT>(MB_ICONERROR));
    }
    // Without the program no box is asked for; the text goes to standard error.
    CFileException late(CFileException::diskFull, 112, "late.csv");
    // No answer is queued for this report and the request count stays at 1, so the returned 1 does
    // not come from a box.
    EXPECT_EQ(late.ReportError(), 1);
    EXPECT_EQ(script.Requests().size(), 1u);
}

// ---- DDE
class DdeApp : public CWinApp
{
public:
    // The same name is passed to SendDdeCommand, which finds the running instance by it; change
    // both together.
    DdeApp() : CWinApp("afxddetest") {}
    std::vector<CString> opened;
    // Records the path and makes no document. The tests judge a command by this list, not by the
    // null result.
    CDocument* OpenDocumentFile(LPCTSTR path) override
    {
        opened.push_back(path);
        return nullptr;
    }
};

class DdeFolder : public ::testing::Test
{
protected:
    // The environment belongs to the whole process, so the old value is kept for TearDown. A
    // separate flag tells a variable that was not set from one that was set to an empty text.
    void SetUp() override
    {
        // A short private runtime folder of this test, so parallel test processes do not meet.
        char tmpl[] = "/tmp/afxdde-XXXXXX";
        // The call writes the final name over the X characters, which is why the template is a
        // local array and not a pointer to a literal.
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        m_dir = tmpl;
        const char* old = std::getenv("XDG_RUNTIME_DIR");
        m_old = old ? old : "";
        m_hadOld = old != nullptr;
        setenv("XDG_RUNTIME_DIR", m_dir.c_str(), 1);
    }
    void TearDown() override
    {
        if (m_hadOld)
            setenv("XDG_RUNTIME_DIR", m_old.c_str(), 1);
        else
            unsetenv("XDG_RUNTIME_DIR");
        std::system(("rm -rf '" + m_dir + "'").c_str());
    }
    std::string m_dir, m_old;
    bool m_hadOld = false;
};

// Sender and receiver share this process. The sender thread waits for its acknowledgement while
// this thread plays the program's message loop; without the loop the command would never be taken
// up.
TEST_F(DdeFolder, DdeFormStartDeliversItsCommandToTheRunningInstance)
{
    DdeApp app;
    app.EnableShellOpen();
    ASSERT_TRUE(quarnet::afx::IsDdeServerRunning());
    const CString path = quarnet::afx::DdeSocketPath("afxddetest");
    struct stat st;
    ASSERT_EQ(lstat((m_dir + "/quarnet-" + std::to_string(getuid())).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u) << "the socket folder is the user's alone";

    // The second start runs on another thread here, as another process would: it only talks to the socket.
    auto sender = std::async(std::launch::async, []
                             { return quarnet::afx::SendDdeCommand("afxddetest", "[open(\"/tmp/a.irsu\")]", 20000); });
    // The wait of 5 ms doubles as the pause between looks at the queue. 2000 rounds bound the loop
    // at about 10 seconds if no answer comes.
    for (int i = 0; i < 2000 && sender.wait_for(std::chrono::milliseconds(5)) != std::future_status::ready; ++i)
    {
        MSG msg;
        while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE))
        {
            // The program's own loop does not run here, so its steps are done by hand: note the
            // current message, offer it to PreTranslateMessage, and dispatch it only if it was not
            // consumed.
            app.m_msgCur = msg;
            if (!app.PreTranslateMessage(&msg))
                DispatchMessage(&msg);
            // Comes after the message was handled, so the command has been carried out by then.
            // For this message wParam holds the window of the other side.
            if (msg.message == WM_DDE_EXECUTE)
                quarnet::afx::detail::FinishDdeExecute(reinterpret_cast<HWND>(msg.wParam));
        }
    }
    ASSERT_EQ(sender.wait_for(std::chrono::seconds(0)), std::future_status::ready);
    EXPECT_EQ(sender.get(), 1) << "the running instance acknowledged the command";
    ASSERT_EQ(app.opened.size(), 1u);
    EXPECT_STREQ(app.opened[0].GetString(), "/tmp/a.irsu");
}

// EnableShellOpen is not called and the runtime folder is new, so nobody listens there.
// ProcessShellCommand then has to run the command in this program, and it reports success although
// OpenDocumentFile returns null.
TEST_F(DdeFolder, WithoutARunningInstanceTheStartedProgramOpensItself)
{
    DdeApp app;
    const char* argv[] = {"afxddetest", "/dde", "[open(\"/tmp/b.irsu\")]"};
    app.SetCommandLine(3, argv);
    CCommandLineInfo info;
    app.ParseCommandLine(info);
    EXPECT_EQ(info.m_nShellCommand, CCommandLineInfo::FileDDE);
    EXPECT_STREQ(info.m_strDDECommand.GetString(), "[open(\"/tmp/b.irsu\")]");
    EXPECT_TRUE(app.ProcessShellCommand(info));
    ASSERT_EQ(app.opened.size(), 1u);
    EXPECT_STREQ(app.opened[0].GetString(), "/tmp/b.irsu");
}

TEST(CommandLine, PlainPathOpensAndFlagsAreRecognised)
{
    struct Case
    {
        std::vector<const char*> args;
        int command;
        const char* file;
    };
    // A leading slash does not make a flag: "/data/x.irsu" is a path, while "/Embedding" and
    // "/Unregserver" are recognised by name. "/Embedding" leaves the command at FileNew.
    const Case cases[] = {
        {{"k"}, CCommandLineInfo::FileNew, ""},
        {{"k", "/data/x.irsu"}, CCommandLineInfo::FileOpen, "/data/x.irsu"},
        {{"k", "-p", "/data/x.irsu"}, CCommandLineInfo::FilePrint, "/data/x.irsu"},
        {{"k", "/Embedding"}, CCommandLineInfo::FileNew, ""},
        {{"k", "/Unregserver"}, CCommandLineInfo::AppUnregister, ""},
    };
    for (const Case& c : cases)
    {
        CWinApp app("k");
        app.SetCommandLine(static_cast<int>(c.args.size()), c.args.data());
        CCommandLineInfo info;
        app.ParseCommandLine(info);
        EXPECT_EQ(info.m_nShellCommand, c.command) << c.args.size();
        EXPECT_STREQ(info.m_strFileName.GetString(), c.file);
    }
}

TEST(DdeCommands, MalformedCommandsOpenNothing)
{
    DdeApp app;
    // In order: no brackets, no closing parenthesis, an unknown command, no closing quote, and an
    // empty text.
    const char* bad[] = {"open(\"/a\")", "[open(\"/a\"]", "[frobnicate(\"/a\")]", "[open(\"/a)]", ""};
    for (const char* b : bad)
    {
        // OnDDECommand takes a writable buffer, so each literal is copied first.
        std::string text = b;
        EXPECT_FALSE(app.OnDDECommand(text.data())) << b;
    }
    EXPECT_TRUE(app.opened.empty());
    // Two commands in one text are carried out one after the other, and the space inside the
    // quotes stays part of the path.
    std::string two = "[open(\"/a b/c.irsu\")][open(\"/d.irsu\")]";
    EXPECT_TRUE(app.OnDDECommand(two.data()));
    ASSERT_EQ(app.opened.size(), 2u);
    EXPECT_STREQ(app.opened[0].GetString(), "/a b/c.irsu");
}
} // namespace
