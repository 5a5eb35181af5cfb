#pragma once
// What the organiser's tests share: view factories and views of their own (the program's views
// come later), a run of the program's start-up in this process, and folder trees on disk.

#include "afx/CmdTarget.h"
#include "afx/Messages.h"
#include "afx/Ole.h"
#include "afx/Wnd.h"
#include "basalt/CallTrace.h"
#include "olvex/MainFrame.h"
#include "olvex/OlvexApp.h"
#include "olvex/OvView.h"
#include "testsupport/TempRoot.h"
#include "win/Error.h"
#include "win/Module.h"
#include "win/Registry.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace olvextest
{
using namespace quarnet;

// Everything the views and factories did, in order.
inline std::vector<std::string>& Log()
{
    static std::vector<std::string> log;
    return log;
}

class TestFactory;

// A view window that counts one command (F5's 53366) so that routing and accelerators can be seen.
class TestViewWindow : public CWnd
{
public:
    int refreshes = 0;
    afx_msg void OnRefresh() { ++refreshes; }
    DECLARE_MESSAGE_MAP()
};

class TestView : public IOvView, public IEventSink2<CShellItem, CShellItemEvent>
{
public:
    explicit TestView(TestFactory* factory);
    ~TestView() override;
    IOvViewFactory* GetFactory() override;
    CWnd* CreateViewWindow(DWORD style, DWORD, CWnd* parent, UINT id) override;
    void SetFolder(COvFolderItem* folder) override;
    BOOL GetFolder(COvFolderItemRef& folder) override
    {
        folder = m_folder;
        return folder != nullptr;
    }
    // The factory's items of the kind (none unless a test set them).
    BOOL GetItems(int kind, std::vector<COvShellItemRef>& items) override;
    void OnShow() override;
    void Focus() override;
    void OnHide() override;
    BOOL IsModified(const std::vector<COvShellItemRef>&) override { return FALSE; }
    BOOL SaveChanges(const std::vector<COvShellItemRef>&, int flag) override;
    void GetUndoManagers(std::vector<IUndoManager*>& managers) override { managers.push_back(&undo); }
    int OnEvent(const CShellItem*, CShellItemEvent* event) override;

    TestFactory* factory;
    TestViewWindow window;
    COvFolderItemRef m_folder;
    CUndoManager undo;
};

class TestFactory : public IOvViewFactory
{
public:
    TestFactory(const char* tag, std::function<BOOL(const COvShellItemRef&)> canShow)
        : tag(tag), canShow(std::move(canShow))
    {
    }
    CString GetTag() override { return tag.c_str(); }
    BOOL CanShow(const COvShellItemRef& item) override { return canShow ? canShow(item) : FALSE; }
    CString GetShortName() override { return shortName.c_str(); }
    void GetModeInfo(ModeInfo& info) override
    {
        info.iconIndex = iconIndex;
        info.nameKey = info.shortKey = "";
        info.name = (shortName + " View").c_str();
        info.shortName = shortName.c_str();
        info.description = "A view of the tests.";
    }
    void RegisterIcons(CXTPImageManager*) override {}
    IOvView* CreateView(IOvBrowser*) override
    {
        Log().push_back("create " + tag);
        return new TestView(this);
    }

    std::string tag;
    std::string shortName = "Test";
    int iconIndex = 3;
    std::function<BOOL(const COvShellItemRef&)> canShow;
    bool makesWindow = true;
    bool saves = true; // what SaveChanges answers
    TestView* current = nullptr;
    // Selection requests its views heard: the item's system name.
    std::vector<std::string> selected;
    // What its views answer for their focused items (GetItems with kind 1).
    std::vector<COvShellItemRef> focused;
};

// The two factories the tests install: the organiser's rule and the analyser's.
struct TestFactories
{
    TestFactory explore{kExploreViewTag, [](const COvShellItemRef& item) { return CanExploreItem(item); }};
    TestFactory analysis{kAnalysisViewTag, [](const COvShellItemRef& item) { return CanAnalyseItem(item); }};
    TestFactories()
    {
        explore.shortName = "Organizer";
        analysis.shortName = "Analyzer";
        analysis.iconIndex = 4;
        SetViewFactories({&explore, &analysis});
        Log().clear();
    }
    ~TestFactories() { SetViewFactories({}); }
};

// A folder tree on disk below a temporary folder.
inline std::string MakeFolder(const std::string& path)
{
    std::filesystem::create_directories(path);
    return path;
}

inline std::string MakeFile(const std::string& path, const std::string& text = "x")
{
    std::ofstream(path) << text;
    return path;
}

// The program in this process: start-up with the arguments, then the caller looks at it; the
// destructor closes the main window and runs the exit.
class ProgramRun
{
public:
    explicit ProgramRun(const std::vector<std::string>& args)
    {
        ClearCallTrace();
        std::vector<const char*> argv{"Olvex"};
        for (const std::string& a : args)
            argv.push_back(a.c_str());
        app = std::make_unique<COlvexApp>();
        app->SetCommandLine(static_cast<int>(argv.size()), argv.data());
        started = app->InitInstance();
        afx::PumpPending();
    }
    ~ProgramRun() { Finish(); }
    void Finish()
    {
        if (!app)
            return;
        if (CWnd* main = app->m_pMainWnd; main && main->GetSafeHwnd())
            main->DestroyWindow();
        afx::PumpPending();
        app->ExitInstance();
        app.reset();
    }
    CMainFrame* Frame() const { return app ? app->GetMainFrame() : nullptr; }

    std::unique_ptr<COlvexApp> app;
    BOOL started = FALSE;
};

// The main window at 1000 x 700 showing the folder; the view that shows it (null without a window).
inline auto* ShowFolder(ProgramRun& run, const std::string& folder)
{
    CMainFrame* frame = run.Frame();
    if (frame)
    {
        frame->ShowWindow(SW_SHOWNORMAL);
        frame->MoveWindow(0, 0, 1000, 700);
        frame->ShowItem(frame->GetShell()->BindToSystemPath(folder.c_str()), CString());
        afx::PumpPending();
    }
    return frame ? frame->GetCurrentView() : nullptr;
}

// Commands several tests carry out: Save, Save All, the spot tool, Print All.
inline constexpr UINT kSave = 57603, kSaveAll = 32969, kSpotTool = 32890, kPrintAll = 57609;

// Whether a command is enabled on its target, asked as the menus and bars ask.
inline bool CommandEnabled(CCmdTarget* target, UINT id)
{
    CCmdUI ui;
    ui.m_nID = id;
    ui.DoUpdate(target, TRUE);
    return ui.m_bEnabled;
}

// Carries a command out on its target and lets what it posted run.
inline void RunCommand(CCmdTarget* target, UINT id)
{
    target->OnCmdMsg(id, CN_COMMAND, nullptr, nullptr);
    afx::PumpPending();
}

inline bool Traced(const char* text)
{
    for (const CString& entry : GetCallTrace())
        if (entry.Find(text) == 0)
            return true;
    return false;
}

inline bool KeyExists(HKEY root, const char* path)
{
    HKEY key = nullptr;
    if (RegOpenKeyEx(root, path, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return false;
    RegCloseKey(key);
    return true;
}

// The build's program folder (the tests run from its "tests" folder).
inline std::string ProgramFolder()
{
    char path[4096] = {};
    const DWORD n = GetModuleFileName(nullptr, path, sizeof path);
    return std::filesystem::path(std::string(path, n)).parent_path().parent_path().string();
}

// The samples tool's thermograms and pictures written into the folder; false when the tool failed.
inline bool WriteSampleFiles(const std::string& folder)
{
    MakeFolder(folder);
    const std::string tool = ProgramFolder() + "/quarnet-samples '" + folder + "' >/dev/null";
    return std::system(tool.c_str()) == 0;
}

// Puts administrator rights and a writable class registry back after a test.
struct HivesBack
{
    ~HivesBack()
    {
        win::SetHiveReadOnly(HKEY_LOCAL_MACHINE, false);
        win::SetHiveReadOnly(HKEY_CLASSES_ROOT, false);
    }
};
} // namespace olvextest
