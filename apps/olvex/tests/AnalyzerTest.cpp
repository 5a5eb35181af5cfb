// The analyzers: which of them take which items, their entries in item menus and in the main
// window's bars, and what the two outside programs receive (through the servers that stand for
// them, registered in a process of its own since whether a program is installed is asked once).

#include "OlvexTestSupport.h"

#include "basalt_desk/ShellMenu.h"
#include "com/Activation.h"
#include "com/Bstr.h"
#include "com/ComPtr.h"
#include "com/DispatchProxy.h"
#include "interop/tests/InteropTestSupport.h"
#include "olvex/Analyzer.h"
#include "olvex/AnalyzerMenuHandler.h"
#include "olvex/CaptionedExploreFolderView.h"
#include "olvex/ExplorerView.h"
#include "testsupport/ModalScript.h"
#include "win/Module.h"
#include "xtp/CommandBar.h"
#include "xtp/CommandBars.h"
#include "xtp/Control.h"

using namespace olvextest;
using quarnet::test::RegisterTestServer;
using quarnet::test::ServerLog;
using quarnet::test::WaitForProcessEnd;

namespace
{
// A client's reference that keeps a server running between the calls of the analyzers (a server
// ends with its last client).
CComPtr<IDispatch> KeepRunning(const char16_t* progId)
{
    CLSID clsid{};
    CComPtr<IDispatch> server;
    if (SUCCEEDED(CLSIDFromProgID(progId, &clsid)))
        server.CoCreateInstance(clsid, nullptr, CLSCTX_LOCAL_SERVER);
    return server;
}

// Hears the events of one item.
struct EventLog : IEventSink2<CShellItem, CShellItemEvent>
{
    std::vector<int> kinds;
    int OnEvent(const CShellItem*, CShellItemEvent* event) override
    {
        kinds.push_back(event->kind);
        return 1;
    }
};

std::vector<CString> AnalyzerVerbs(const CShellMenu& menu)
{
    std::vector<CString> verbs;
    for (const CShellMenu::Entry& entry : menu.GetEntries())
        if (entry.verb.Find("analyzer_") == 0)
            verbs.push_back(entry.verb + "=" + entry.text);
    return verbs;
}

class Analyzers : public ::testing::Test
{
protected:
    test::ScopedQuarnetRoot m_root;
    HivesBack m_hives;
    std::string m_folder;
    TestFactory m_analysis{kAnalysisViewTag, [](const COvShellItemRef& item) { return CanAnalyseItem(item); }};

    Analyzers()
    {
        SetViewFactories({&CExplorerView::GetFactoryInstance(), &m_analysis});
        m_folder = MakeFolder(m_root.Path() + "/Documents/Plant A");
        for (const char* name : {"IR_0001.irsu", "IR_0002.irsu", "run.irs", "notes.txt"})
            MakeFile(m_folder + "/" + name);
    }
    ~Analyzers() override { SetViewFactories({}); }

    CExploreFolderView* Open(ProgramRun& run)
    {
        auto* view = dynamic_cast<CExplorerView*>(ShowFolder(run, m_folder));
        return view ? &view->GetFilePane(0).GetFolderView() : nullptr;
    }
    COvShellItemRef Item(ProgramRun& run, const char* name)
    {
        return run.Frame()->GetShell()->BindToSystemPath((m_folder + "/" + name).c_str());
    }
    AnalyzerItems Items(ProgramRun& run, std::initializer_list<const char*> names)
    {
        AnalyzerItems items;
        for (const char* name : names)
            items.push_back(Item(run, name));
        return items;
    }
    static std::vector<CShellItemPtr> ShellItems(const AnalyzerItems& items)
    {
        return std::vector<CShellItemPtr>(items.begin(), items.end());
    }
    // Selects the rows of the names in the pane.
    static void Select(CExploreFolderView& pane, std::initializer_list<const char*> names)
    {
        CListCtrl& list = pane.GetListCtrl();
        for (int i = 0; i < pane.GetItemCount(); ++i)
        {
            bool chosen = false;
            for (const char* name : names)
                chosen = chosen || pane.GetItemPtr(i)->GetSystemName() == name;
            list.SetItemState(i, chosen ? LVIS_SELECTED : 0, LVIS_SELECTED);
        }
        afx::PumpPending();
    }
    static CCmdUI State(CWnd& target, UINT id)
    {
        CCmdUI probe;
        probe.m_nID = id;
        target.OnCmdMsg(id, CN_UPDATE_COMMAND_UI, &probe, nullptr);
        return probe;
    }
    // The ids of the Tools menu of the main window's menu bar.
    static std::vector<int> ToolsIds(CMainFrame* frame, std::vector<BOOL>* groups = nullptr)
    {
        std::vector<int> ids;
        CXTPControls* top = frame->GetCommandBars()->GetMenuBar()->GetControls();
        CXTPControl* tools = nullptr;
        for (int i = 0; i < top->GetCount(); ++i)
            if (top->GetAt(i)->GetCommandBar() && top->GetAt(i)->GetCommandBar()->GetControls()->FindControl(33077))
                tools = top->GetAt(i);
        if (!tools)
            return ids;
        CXTPControls* controls = tools->GetCommandBar()->GetControls();
        for (int i = 0; i < controls->GetCount(); ++i)
        {
            ids.push_back(controls->GetAt(i)->GetID());
            if (groups)
                groups->push_back(controls->GetAt(i)->GetBeginGroup());
        }
        return ids;
    }
};

bool Has(const std::vector<int>& ids, int id)
{
    return std::find(ids.begin(), ids.end(), id) != ids.end();
}
} // namespace

TEST_F(Analyzers, TheInternalAnalyzerOpensOneImageInTheAnalyserView)
{
    ProgramRun run({"/KillSplash"});
    CExploreFolderView* pane = Open(run);
    ASSERT_TRUE(pane);
    std::vector<CString> ids;
    for (IAnalyzer* analyzer : GetAnalyzerList())
        ids.push_back(analyzer->GetId());
    EXPECT_EQ(ids, (std::vector<CString>{"internal", "korvalis", "veltro"}));
    // With the analyser view registered the main program runs as the extra analyzer; neither
    // outside program is installed here.
    EXPECT_EQ(KorvalisAnalyzer::Instance().GetCaption(), "Run Extra Analyzer");
    EXPECT_FALSE(KorvalisAnalyzer::Instance().CanAnalyze(Items(run, {"IR_0001.irsu"})));
    EXPECT_FALSE(VeltroAnalyzer::Instance().CanAnalyze(Items(run, {"IR_0001.irsu"})));
    EXPECT_FALSE(Has(ToolsIds(run.Frame()), 33088));
    EXPECT_FALSE(State(*pane, 33088).m_bEnabled) << "no installed program, no command";

    const struct
    {
        AnalyzerItems items;
        bool accepted;
    } cases[] = {
        {Items(run, {"IR_0001.irsu"}), true},
        {Items(run, {"IR_0001.irsu", "IR_0002.irsu"}), false},
        {Items(run, {"notes.txt"}), false},
        {AnalyzerItems{nullptr}, false},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(!!InternalAnalyzer::Instance().CanAnalyze(c.items), c.accepted) << c.items.size();
        if (!c.items.front())
            continue; // menus are made for shell items only
        // The menu of the items: the analyzer's entry as its default, or no entry and the shell's
        // default kept.
        CShellItemMenuHandler handler;
        handler.SetItems(ShellItems(c.items));
        CShellMenu menu, plain;
        pane->CreateContextMenuFor(menu, handler, 0);
        pane->QueryMenu(handler, plain, 0);
        if (c.accepted)
        {
            EXPECT_EQ(AnalyzerVerbs(menu), std::vector<CString>{"analyzer_internal=Analyze"});
            EXPECT_EQ(menu.GetDefaultVerb(), "analyzer_internal");
        }
        else
        {
            EXPECT_TRUE(AnalyzerVerbs(menu).empty());
            EXPECT_EQ(menu.GetDefaultVerb(), plain.GetDefaultVerb());
        }
    }

    // The chosen entry opens the image in the analyser view, and the image's listeners hear of it.
    const COvShellItemRef image = Item(run, "IR_0001.irsu");
    CRefcountPtr<CAnalyzerMenuHandler> handler = CAnalyzerMenuHandler::Create({image});
    ASSERT_TRUE(handler);
    EXPECT_FALSE(handler->InvokeVerb("analyzer_korvalis", nullptr)) << "not among the accepting analyzers";
    EXPECT_FALSE(handler->InvokeVerb("analyzer_nothing", nullptr));
    EXPECT_FALSE(handler->InvokeVerb("open", nullptr));
    EventLog heard;
    image->AddSink(&heard);
    EXPECT_TRUE(handler->InvokeVerb("analyzer_internal", nullptr));
    const auto analyzed = [&heard]
    { return std::count(heard.kinds.begin(), heard.kinds.end(), CAnalyzerMenuHandler::kAnalyzedEvent); };
    EXPECT_EQ(analyzed(), 0) << "heard once the menu is gone";
    afx::PumpPending();
    image->RemoveSink(&heard);
    EXPECT_EQ(analyzed(), 1);
    ASSERT_TRUE(run.Frame()->GetCurrentView());
    EXPECT_EQ(run.Frame()->GetCurrentView()->GetFactory(), &m_analysis);

    // With the analyser view current the internal analyzer takes nothing and does nothing.
    EXPECT_FALSE(InternalAnalyzer::Instance().CanAnalyze({image}));
    Log().clear();
    InternalAnalyzer::Instance().Analyze({image});
    afx::PumpPending();
    EXPECT_TRUE(Log().empty());
}

TEST_F(Analyzers, WithoutTheAnalyserViewTheMainProgramIsTheAnalyzer)
{
    SetViewFactories({&CExplorerView::GetFactoryInstance()});
    ProgramRun run({"/KillSplash"});
    ASSERT_TRUE(run.Frame());
    EXPECT_FALSE(InternalAnalyzer::Instance().IsAvailable());
    EXPECT_EQ(KorvalisAnalyzer::Instance().GetCaption(), "Analyze");
    EXPECT_FALSE(CAnalyzerMenuHandler::Create({Item(run, "IR_0001.irsu")})) << "no analyzer takes the image";
}

// Both outside programs registered (their stand-in servers) before the program starts.
TEST_F(Analyzers, TheOutsideProgramsGetTheImagesAndJoinTheMenus)
{
    ASSERT_TRUE(RegisterTestServer("interop_test_korvalis"));
    ASSERT_TRUE(RegisterTestServer("interop_test_iveltro"));
    if (!KorvalisAnalyzer::Instance().IsAvailable() || !VeltroAnalyzer::Instance().IsAvailable())
    {
        // Earlier tests of this process found the programs missing, and that answer stays.
        ASSERT_GT(::testing::UnitTest::GetInstance()->test_to_run_count(), 1) << "the servers were not registered";
        GTEST_SKIP() << "runs in a process of its own";
    }
    pid_t korvalis = 0, iveltro = 0;
    {
        ProgramRun run({"/KillSplash"});
        CExploreFolderView* pane = Open(run);
        ASSERT_TRUE(pane);
        CComPtr<IDispatch> korvalisRunning = KeepRunning(u"Korvalis.Application");
        CComPtr<IDispatch> iveltroRunning = KeepRunning(u"iVeltro.Application");
        ASSERT_TRUE(korvalisRunning && iveltroRunning);

        // Tools: the report for an image, the two analyzers as a group, then the conversion's group.
        std::vector<BOOL> groups;
        const std::vector<int> tools = ToolsIds(run.Frame(), &groups);
        const auto at = std::find(tools.begin(), tools.end(), 33026);
        ASSERT_NE(at, tools.end());
        ASSERT_GE(tools.end() - at, 4);
        EXPECT_EQ(std::vector<int>(at, at + 4), (std::vector<int>{33026, 33088, 33095, 33077}));
        const size_t first = static_cast<size_t>(at - tools.begin()) + 1;
        EXPECT_TRUE(groups[first]);
        EXPECT_FALSE(groups[first + 1]);
        EXPECT_TRUE(groups[first + 2]);
        // The tool bar's buttons show their icons only while the analyser view is there.
        CXTPControl* button =
            run.Frame()->GetCommandBars()->GetToolBar(CMainFrame::kMainBar)->GetControls()->FindControl(33088);
        ASSERT_TRUE(button);
        EXPECT_NE(button->GetStyle(), xtpButtonIconAndCaption);
        EXPECT_TRUE(run.Frame()->GetCommandBars()->GetToolBar(CMainFrame::kMainBar)->GetControls()->FindControl(33095));

        // One image: all three, the internal one the default.
        CShellItemMenuHandler one;
        one.SetItems({Item(run, "IR_0001.irsu")});
        CShellMenu menu;
        pane->CreateContextMenuFor(menu, one, 0);
        EXPECT_EQ(AnalyzerVerbs(menu),
                  (std::vector<CString>{"analyzer_internal=Analyze", "analyzer_korvalis=Run Extra Analyzer",
                                        "analyzer_veltro=Open in Arvo Stitch"}));
        EXPECT_EQ(menu.GetDefaultVerb(), "analyzer_internal");

        // Two selected images go to the running main program through its command.
        Select(*pane, {"IR_0001.irsu", "IR_0002.irsu"});
        EXPECT_TRUE(State(*pane, KorvalisAnalyzer::kCommand).m_bEnabled);
        pane->OnCmdMsg(KorvalisAnalyzer::kCommand, CN_COMMAND, nullptr, nullptr);
        const std::string first2 = m_folder + "/IR_0001.irsu", second2 = m_folder + "/IR_0002.irsu";
        const std::string opened = ServerLog(u"Korvalis.Application", &korvalis);
        const size_t frames = opened.find("OpenFrames vt=2008 dims=1 lb=0 n=2 " + first2 + "|" + second2 + ";");
        EXPECT_NE(frames, std::string::npos) << opened;
        EXPECT_LT(opened.find("Visible -1;"), frames) << "the program is shown first: " << opened;

        // A sequence met before any image goes alone; after an image it is taken like one.
        KorvalisAnalyzer::Instance().Analyze(Items(run, {"notes.txt", "run.irs", "IR_0001.irsu"}));
        EXPECT_NE(ServerLog(u"Korvalis.Application").find("OpenSequence " + m_folder + "/run.irs;"), std::string::npos);
        KorvalisAnalyzer::Instance().Analyze(Items(run, {"IR_0002.irsu", "run.irs"}));
        const std::string log = ServerLog(u"Korvalis.Application");
        EXPECT_NE(log.rfind("OpenFrames vt=2008 dims=1 lb=0 n="), std::string::npos);
        EXPECT_EQ(log.find("OpenSequence", log.find("OpenSequence") + 1), std::string::npos)
            << "the sequence after an image is no sequence of its own: " << log;

        // The stitching application: the first entry's folder takes its result, then the images.
        VeltroAnalyzer::Instance().Analyze(Items(run, {"IR_0001.irsu", "IR_0002.irsu"}));
        EXPECT_NE(ServerLog(u"iVeltro.Application", &iveltro)
                      .find("ResultFolderPath " + m_folder + ";Open vt=2008 lb=0 n=2 " + first2 + "|" + second2),
                  std::string::npos)
            << ServerLog(u"iVeltro.Application");
        // No image path: the application refuses the empty list, and the user is told in an error box.
        {
            test::ModalScript script;
            script.MessageBox(IDOK);
            VeltroAnalyzer::Instance().Analyze(Items(run, {"notes.txt"}));
            ASSERT_EQ(script.Requests().size(), 1u);
            EXPECT_TRUE(script.Requests()[0].type & MB_ICONERROR);
            EXPECT_FALSE(script.Requests()[0].text.IsEmpty());
        }
    }
    EXPECT_TRUE(WaitForProcessEnd(korvalis)) << "the server did not end";
    EXPECT_TRUE(WaitForProcessEnd(iveltro)) << "the server did not end";
}
