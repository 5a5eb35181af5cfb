// The FLIR sample of the samples tool reaching the program as the shell hands it over (a path on
// the command line, or a second start passing it on by DDE), and the document moved through a
// structured storage as the automation interface does.

#include "afx/Dde.h"
#include "afx/ModalHook.h"
#include "afx/WinApp.h"
#include "afx/Wnd.h"
#include "com/Storage.h"
#include "kalo/core/Thermo.h"
#include "kalo/tests/support/GradientThermogram.h"
#include "korvalis/document/ImageSequence.h"
#include "korvalis/document/ThermoDoc.h"
#include "korvalis/document/ThermoFrame.h"
#include "korvalis/shell/KorvalisApp.h"
#include "testsupport/TempRoot.h"
#include "win/Exception.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <string>
#include <vector>

using namespace quarnet;

namespace
{
// Writes the samples with the samples tool into the folder; the path of the FLIR sample.
std::string WriteSamples(const std::string& folder)
{
    const std::string command = std::string("'") + QUARNET_SAMPLES_TOOL + "' '" + folder + "' >/dev/null";
    EXPECT_EQ(0, std::system(command.c_str()));
    return folder + "/flir.fff";
}

// Message boxes are answered and remembered.
struct Boxes
{
    Boxes()
    {
        afx::SetModalHook(
            [this](const afx::ModalRequest& request, afx::ModalAnswer& answer)
            {
                texts.push_back(request.text.GetString());
                answer.result = IDOK;
                return true;
            });
    }
    ~Boxes() { afx::SetModalHook(nullptr); }
    std::vector<std::string> texts;
};

// The FLIR sample on show in the program's thermogram frame.
void ExpectFlirSampleShown(KorvalisApp& app, const std::string& path)
{
    ThermoDoc* doc = app.GetThermoDoc();
    ASSERT_NE(nullptr, doc);
    ASSERT_NE(nullptr, doc->GetThermo());
    EXPECT_EQ(640, doc->GetThermo()->m_width);
    EXPECT_EQ(480, doc->GetThermo()->m_height);
    EXPECT_EQ(std::string(doc->GetImagePath().GetString()), path);
    EXPECT_EQ(CString("flir.fff - [Image]"), doc->GetTitle());
    auto* frame = dynamic_cast<ThermoFrame*>(doc->GetFrame());
    ASSERT_NE(nullptr, frame);
    EXPECT_TRUE(frame->IsWindowVisible());
    EXPECT_NE(nullptr, frame->GetActiveView());
}

void Exit(KorvalisApp& app)
{
    app.m_pMainWnd->PostMessage(WM_COMMAND, 403, 0);
    app.Run();
}

// A runtime folder of the test's own, so that its DDE server meets no other program's.
class RuntimeFolder
{
public:
    explicit RuntimeFolder(const std::string& path)
    {
        if (const char* old = std::getenv("XDG_RUNTIME_DIR"))
            m_old = old, m_hadOld = true;
        std::filesystem::create_directories(path);
        std::filesystem::permissions(path, std::filesystem::perms::owner_all);
        setenv("XDG_RUNTIME_DIR", path.c_str(), 1);
    }
    ~RuntimeFolder()
    {
        if (m_hadOld)
            setenv("XDG_RUNTIME_DIR", m_old.c_str(), 1);
        else
            unsetenv("XDG_RUNTIME_DIR");
    }

private:
    std::string m_old;
    bool m_hadOld = false;
};

// A second start handing the command to the running program: it talks only to the socket, so it
// runs on a thread of its own here while this thread pumps the program's messages.
int SendFromSecondStart(KorvalisApp& app, const std::string& command)
{
    const CString name = app.m_pszAppName;
    auto sender = std::async(std::launch::async,
                             [name, command] { return afx::SendDdeCommand(name, command.c_str(), 20000); });
    for (int i = 0; i < 4000 && sender.wait_for(std::chrono::milliseconds(5)) != std::future_status::ready; ++i)
    {
        MSG msg;
        while (::PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE))
        {
            app.m_msgCur = msg;
            if (!app.PreTranslateMessage(&msg))
                ::DispatchMessage(&msg);
            if (msg.message == WM_DDE_EXECUTE)
                afx::detail::FinishDdeExecute(reinterpret_cast<HWND>(msg.wParam));
        }
    }
    if (sender.wait_for(std::chrono::seconds(0)) != std::future_status::ready)
    {
        ADD_FAILURE() << "the second start got no answer";
        return -2;
    }
    return sender.get();
}
} // namespace

TEST(FlirSample, OpensFromTheCommandLine)
{
    test::ScopedQuarnetRoot root;
    const std::string flir = WriteSamples(root.Path() + "/samples");
    KorvalisApp app;
    const char* argv[] = {"Korvalis", flir.c_str()};
    app.SetCommandLine(2, argv);
    Boxes boxes;
    ASSERT_TRUE(app.InitInstance());
    ExpectFlirSampleShown(app, flir);
    for (const std::string& text : boxes.texts)
        ADD_FAILURE() << "shown: " << text;
    Exit(app);
}

TEST(FlirSample, OpensByDdeFromASecondStartAndAnOverlongCommandIsRefused)
{
    test::ScopedQuarnetRoot root;
    RuntimeFolder runtime(root.Path() + "/run");
    const std::string flir = WriteSamples(root.Path() + "/samples");
    KorvalisApp app;
    const char* argv[] = {"Korvalis"};
    app.SetCommandLine(1, argv);
    ASSERT_TRUE(app.InitInstance());
    ASSERT_TRUE(afx::IsDdeServerRunning());
    EXPECT_EQ(nullptr, app.GetThermoDoc());

    Boxes boxes;
    EXPECT_EQ(1, SendFromSecondStart(app, "[open(\"" + flir + "\")]"));
    ExpectFlirSampleShown(app, flir);
    ThermoDoc* doc = app.GetThermoDoc();

    // 520 characters are more than the program carries out: no answer, nothing opened.
    const std::string other = root.Path() + "/samples/gradient.irsu";
    std::string command = "[open(\"" + other + "\")]";
    command.insert(command.size() - 3, 520 - command.size(), ' ');
    ASSERT_EQ(520u, command.size());
    EXPECT_EQ(0, SendFromSecondStart(app, command));
    EXPECT_EQ(doc, app.GetThermoDoc());
    EXPECT_EQ(std::string(doc->GetImagePath().GetString()), flir);
    for (const std::string& text : boxes.texts)
        ADD_FAILURE() << "shown: " << text;
    Exit(app);
}

namespace
{
IStorage* MemoryStorage()
{
    ILockBytes* bytes = nullptr;
    IStorage* storage = nullptr;
    EXPECT_EQ(S_OK, CreateILockBytesOnHGlobal(nullptr, TRUE, &bytes));
    EXPECT_EQ(S_OK, StgCreateDocfileOnILockBytes(bytes, STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0,
                                                 &storage));
    bytes->Release();
    return storage;
}
} // namespace

TEST(StorageTransfer, MakesTheDocumentWhenThereIsNoneAndLeavesNoneBehindOnFailure)
{
    test::ScopedQuarnetRoot root;
    KorvalisApp app;
    const char* argv[] = {"Korvalis"};
    app.SetCommandLine(1, argv);
    ASSERT_TRUE(app.InitInstance());
    const std::string path = root.Path() + "/roof.irsu";
    ASSERT_TRUE(test::WriteGradientThermogram(path, 64, 48));
    ASSERT_NE(nullptr, app.OpenDocumentFile(path.c_str()));

    // Saving goes through the open document, which stays.
    IStorage* storage = MemoryStorage();
    ThermoDoc* doc = app.GetThermoDoc();
    app.TransferStorage(storage, TRUE);
    EXPECT_EQ(doc, app.GetThermoDoc());
    doc->OnCloseDocument();
    ASSERT_EQ(nullptr, app.GetThermoDoc());

    // Loading without a document makes one, with its frame, showing what was stored.
    app.TransferStorage(storage, FALSE);
    doc = app.GetThermoDoc();
    ASSERT_NE(nullptr, doc);
    ASSERT_NE(nullptr, doc->GetThermo());
    EXPECT_EQ(64, doc->GetThermo()->m_width);
    EXPECT_EQ(std::string(doc->GetImagePath().GetString()), path);
    ASSERT_NE(nullptr, doc->GetFrame());
    EXPECT_TRUE(doc->GetFrame()->IsWindowVisible());
    doc->OnCloseDocument();

    // A storage that holds no document: the failure passes on and no document is left.
    IStorage* empty = MemoryStorage();
    bool thrown = false;
    try
    {
        app.TransferStorage(empty, FALSE);
    }
    catch (CException* e)
    {
        thrown = true;
        e->Delete();
    }
    EXPECT_TRUE(thrown);
    EXPECT_EQ(nullptr, app.GetThermoDoc());
    empty->Release();
    storage->Release();
    Exit(app);
}
