// The organiser's reports: frame paths (the hex text of an item's list, refused unless the bytes
// are one well-formed list below the desktop), the report data provider, the report task's normal
// and pack frames, frame editing in the main window (applying, refusing, starting hidden) and in
// place over a report (its rectangle, Esc, a click outside, Undo, zoom), with its gallery picture.

#include "OlvexTestSupport.h"

#include "afx/CmdTarget.h"
#include "com/Bstr.h"
#include "com/ComError.h"
#include "com/ComPtr.h"
#include "com/HGlobal.h"
#include "kalo/core/PalScale.h"
#include "olvex/AnalyzerView.h"
#include "olvex/InplaceReportFrameEditor.h"
#include "olvex/OlvexModule.h"
#include "olvex/OlvexReportDataProvider.h"
#include "olvex/ReportFrameEditor.h"
#include "ovlogic/LegacyNotations.h"
#include "ovlogic/OvShape.h"
#include "ovlogic/OvShapeFile.h"
#include "ovlogic_desk/NotationsReportFieldBuilder.h"
#include "ovlogic_desk/OvAnalysisView.h"
#include "shell/ItemIdList.h"
#include "skandor_logic/ComReportDataProvider.h"
#include "skandor_logic/ReportClipartScheme.h"
#include "skandor_logic/ReportEditor.h"
#include "skandor_logic/ReportFieldScheme.h"
#include "skandor_logic/ReportFileCreator.h"
#include "testsupport/Gallery.h"
#include "win/Module.h"
#include "word/Model.h"
#include "xtp/ImageManager.h"

#include <chrono>
#include <thread>

using namespace olvextest;

namespace
{
// The build's program folder (the tests run from its "tests" folder).
std::string ReportOutFolder()
{
    // The first parent_path drops the program's file name and the second its "tests" folder:
    // /b/tests/prog gives /b. The string is built from the returned length, so a failed call gives
    // an empty path.
    char path[4096] = {};
    const DWORD n = GetModuleFileName(nullptr, path, sizeof path);
    return std::filesystem::path(std::string(path, n)).parent_path().parent_path().string();
}

// Plays the report that asked for an edit. It notes each call in order, so a test can check both
// which answer came and that it came once.
class RecordingReportFeedback : public IReportFrameEditorFeedback, public IRefCounterT<CRefCountMultiThreadModel>
{
public:
    void Apply(const CReportFrameEditorResultInfo& result) override
    {
        // The image key is the hex frame path, so a test can compare the entry with "apply "
        // followed by GetItemFramePath of the image.
        heard.push_back("apply " + std::string(result.GetImageKey().GetString()));
        editorData = result.GetText().GetString();
    }
    void Cancel() override { heard.push_back("cancel"); }
    void ActivateWindow() override {}
    std::vector<std::string> heard;
    std::string editorData;
};

// Builds the request a report makes to edit one clipart. The clipart id and the template flag
// decide which editor starts, if one starts at all; the default rectangle is 100 by 60 pixels at
// (500, 400), from which the in-place test works out the window position.
CReportFrameEditorStartupInfo ClipartStartup(const CString& frameId, const char* clipartId, bool isTemplate = false,
                                             RECT screen = RECT{500, 400, 600, 460})
{
    CReportFrameEditorStartupInfo startup(frameId);
    CReportFrameEditorStartupInfo::Clipart clipart;
    clipart.id = "c1";
    clipart.traits = new CReportClipartTraits(clipartId, clipartId, "", 0xFFFFFF, 0, SIZE{40, 30}, 0, 31);
    clipart.isTemplate = isTemplate;
    clipart.screenRect = screen;
    startup.SetClipart(clipart);
    return startup;
}

// Each test gets its own root folder, the two recording view factories and an empty folder "Plant
// R". Program runs are locals of the test bodies, so they end before any of these members is
// destroyed.
class ReportFrames : public ::testing::Test
{
protected:
    // Declared first and so destroyed last: the folders on disk outlast the members that follow.
    test::ScopedQuarnetRoot m_root;
    HivesBack m_hives;
    TestFactories m_factories;
    std::string m_folder;
    // Empty until WriteImages first needs the samples, then their folder, so a test that writes
    // images twice runs the samples tool once.
    std::string m_samples;

    ReportFrames() { m_folder = MakeFolder(m_root.Path() + "/Documents/Plant R"); }
    // count thermograms IR_0001.irsu ... in the folder.
    void WriteImages(const std::string& folder, int count)
    {
        if (m_samples.empty())
        {
            m_samples = MakeFolder(m_root.Path() + "/samples");
            const std::string tool = ReportOutFolder() + "/quarnet-samples '" + m_samples + "' >/dev/null";
            // A failed assertion leaves this helper but not the calling test, which goes on and
            // fails at its own checks.
            ASSERT_EQ(std::system(tool.c_str()), 0) << tool;
        }
        // Numbers start at 1, so count 2 gives IR_0001.irsu and IR_0002.irsu. Without options
        // copy_file throws when the target exists, so a folder can be filled only once.
        for (int i = 1; i <= count; ++i)
        {
            char name[32];
            std::snprintf(name, sizeof name, "/IR_%04d.irsu", i);
            std::filesystem::copy_file(m_samples + "/gradient.irsu", folder + name);
        }
    }
    static std::vector<COvShellItemRef> Items(CMainFrame* frame, const std::string& folder)
    {
        // An unknown folder gives an empty list. The children are whatever the folder holds, text
        // files and subfolders included, not just images.
        COvShellItemRef parent = frame->GetShell()->GetItem(folder.c_str());
        return parent ? parent->EnumChildren<COvShellItem>() : std::vector<COvShellItemRef>{};
    }
    // Pumps until the condition holds, at most a few seconds (the editor closes on a 100 ms timer).
    static bool PumpUntil(const std::function<bool()>& done)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (!done() && std::chrono::steady_clock::now() < end)
        {
            // A quit left by an earlier program run of this process would hold back every timer.
            MSG quit;
            while (::PeekMessage(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE))
            {
            }
            afx::PumpPending();
            // Gives timers time to elapse and keeps the loop from spinning.
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        // Asks once more, so a condition that came true in the last round still counts after the
        // deadline.
        return done();
    }
};

// The report add-in's side of a report run, recorded: the frames added with whether each image's
// infrared picture could be drawn.
class RecordingReportCreator : public IReportFileCreator, public IRefCounterT<CRefCountMultiThreadModel>
{
public:
    bool IsVisible() override { return false; }
    void SetVisible(bool) override {}
    HWND GetWindowHandle() override { return nullptr; }
    // Adds one entry to frames per call but one to pictures per image: a pack of three would give
    // one frame and three pictures.
    void AddFrame(const ReportFrameIds& ids, IReportFrameData* data) override
    {
        frames.push_back(ids);
        for (size_t i = 0; i < ids.size(); ++i)
        {
            CReportFrameDataImageParams::Traits traits;
            traits.clipartId = "Infrared";
            // Picks the image within the frame, so each image of a pack is drawn in its turn and
            // not the first one repeatedly.
            traits.infraredImageIndex = static_cast<int>(i);
            CComPtr<::IStream> stream;
            // Each picture gets a fresh stream; TRUE frees its memory together with the stream.
            ASSERT_TRUE(SUCCEEDED(CreateStreamOnHGlobal(nullptr, TRUE, &stream)));
            // A frame that arrives without data is recorded as a picture that could not be drawn,
            // not skipped.
            pictures.push_back(data && data->GetImage(CReportFrameDataImageParams(traits, 0, SIZE{200, 150}), stream));
        }
    }
    void Finish(CRefcountPtr<IReportEditor>& editor) override
    {
        finished = true;
        // Hands back no editor, so the run ends here without a report being opened.
        editor = nullptr;
    }
    void Abort() override { aborted = true; }
    std::vector<ReportFrameIds> frames;
    std::vector<bool> pictures;
    bool finished = false;
    bool aborted = false;
};

// Stands in for the word processor's side of a report. It gives out one creator made beforehand,
// which the test can still read after the run has ended.
class RecordingReportFactory : public IReportFactory, public IRefCounterT<CRefCountMultiThreadModel>
{
public:
    bool IsWordVisible() override { return false; }
    void SetWordVisible(bool) override {}
    void QuitWord() override {}
    void CreateTemplate(IReportDataProvider*, const CString&, CRefcountPtr<IReportEditor>&) override {}
    void OpenReport(const CString&, CRefcountPtr<IReportEditor>&) override {}
    void OpenTemplate(const CString&, CRefcountPtr<IReportEditor>&) override {}
    void CreateFileCreator(IReportDataProvider* provider, const CString&,
                           CRefcountPtr<IReportFileCreator>& out) override
    {
        // Stays empty when no file creator was ever asked for; the last report test uses this to
        // show that no run began.
        providerId = provider ? provider->GetId().GetString() : "";
        out = static_cast<RecordingReportCreator*>(creator);
    }
    CRefcountPtr<RecordingReportCreator> creator{new RecordingReportCreator};
    std::string providerId;
};

// The number of images in each frame, in frame order: seven images packed by three read as 3, 3,
// 1.
std::vector<size_t> PackSizes(CStaticReportTask* task)
{
    std::vector<size_t> sizes;
    for (const auto& frame : task->GetFrames())
        sizes.push_back(frame->GetImageKeys().size());
    return sizes;
}
} // namespace

TEST(ReportFramePaths, AreTheHexOfOneWholeListBelowTheDesktop)
{
    // Used here just as bytes to turn into text and back: EncodeFrameBytes does not care whether
    // they form a valid list, so its result says nothing about DecodeFramePath.
    const BYTE six[] = {0x14, 0x00, 0x1F, 0x50, 0x00, 0x00};
    EXPECT_EQ(EncodeFrameBytes(six, sizeof six), CString("14001F500000"));
    std::vector<BYTE> bytes;
    // Writing gives capital digits, reading takes both cases.
    for (const char* text : {"14001F500000", "14001f500000"})
    {
        ASSERT_TRUE(DecodeFrameBytes(text, bytes)) << text;
        EXPECT_EQ(bytes, std::vector<BYTE>(std::begin(six), std::end(six))) << text;
    }
    // Refused in turn for an odd number of digits (eleven), a G that is no hex digit, no text at
    // all, and the x of a 0x prefix.
    for (const char* text : {"14001F50000", "14001G500000", "", "0x00"})
        EXPECT_FALSE(DecodeFrameBytes(text, bytes)) << text;

    // Hex alone is not enough: the bytes must be one well-formed list naming an item.
    const std::string huge(2 * shell::kMaxIdListBytes + 4, '0');
    // The refused texts that follow the first: "0000" is a lone end mark and names no item;
    // "040031410000FF" has a four-byte item and its end mark but one byte too many; "0400314100"
    // stops after half of the end mark; the long one decodes to two bytes more than the largest
    // list allowed.
    CPidl pidl;
    // The six bytes above: the item's length 0x14 runs past the end.
    for (const char* text : {"14001F500000", "0000", "040031410000FF", "0400314100", huge.c_str()})
        EXPECT_FALSE(DecodeFramePath(text, pidl)) << text;
    // None of the refusals may leave a half-built list behind.
    EXPECT_TRUE(pidl.IsNull());

    test::ScopedQuarnetRoot root;
    const std::string file = MakeFile(root.Path() + "/IR_0001.irsu");
    COvShell shell;
    COvShellItemRef item = shell.GetItem(file.c_str());
    ASSERT_TRUE(item);
    const CString path = GetItemFramePath(*item);
    // The path is compared with its own capitals, so a single small digit would show.
    CString upper = path;
    upper.MakeUpper();
    EXPECT_EQ(path, upper);
    ASSERT_TRUE(DecodeFramePath(path, pidl));
    // The whole way round: the text decodes to the item's own full list, and binding that list in
    // the same shell gives the same item again.
    EXPECT_TRUE(ILIsEqual(pidl, item->CreateFullPidl()));
    EXPECT_EQ(shell.BindToObject(pidl, TRUE), item);

    // Lists of a gigabyte or more are not written.
    try
    {
        // The array has six bytes, so the size has to be refused before any byte is read. Two
        // digits a byte would make 0x80000000 characters, one more than a 32-bit int can count.
        EncodeFrameBytes(six, 0x40000000);
        // Reached only when nothing was thrown; without it a call that returned normally would
        // pass.
        ADD_FAILURE() << "a list of 0x40000000 bytes was encoded";
    }
    catch (const _com_error& error)
    {
        EXPECT_EQ(error.Error(), E_FAIL);
    }
}

TEST(ReportProvider, NamesTheOrganiserAndNeedsItsMainWindowForFrames)
{
    COlvexReportDataProvider provider;
    EXPECT_EQ(provider.GetId(), CString("Olvex.ReportDataProvider"));
    const CString name = provider.GetDisplayName();
    // The ending is nine characters long with its leading space; the part before it is left open.
    EXPECT_EQ(name.Right(9), CString(" (64 bit)"));
    EXPECT_FALSE(provider.GetHomePage().IsEmpty());
    CRefcountPtr<CReportClipartScheme> cliparts;
    provider.GetClipartScheme(cliparts);
    ASSERT_TRUE(cliparts);
    EXPECT_TRUE(cliparts->FindClipartById("Infrared"));

    // A precondition of the checks below: a main window left by an earlier test would make the
    // calls succeed or fail for other reasons.
    ASSERT_EQ(GetOlvexMainFrame(), nullptr);
    CRefcountPtr<IReportFrameData> data;
    CRefcountPtr<CReportFieldScheme> scheme;
    // True only for a COM error carrying E_FAIL. Returning normally or throwing another COM error
    // gives false, and any other exception leaves the lambda and fails the test.
    auto failsWithEFail = [](const std::function<void()>& call)
    {
        try
        {
            call();
        }
        catch (const _com_error& error)
        {
            return error.Error() == E_FAIL;
        }
        return false;
    };
    EXPECT_TRUE(failsWithEFail([&] { provider.GetFrameData("0400314100000000", data); }));
    EXPECT_TRUE(failsWithEFail([&] { provider.GetNotationFieldScheme("/tmp/IR_0001.irsu", scheme); }));
    EXPECT_TRUE(failsWithEFail([&] { provider.SelectNotationFieldScheme(nullptr, scheme); }));
}

TEST(ReportProvider, EachObjectOfTheServedClassWrapsAnOrganiserProvider)
{
    _ATL_OBJMAP_ENTRY* entry = COlvexModule::GetObjectMap();
    // The map ends with an entry whose class id pointer is null, so the loop stops there when the
    // class is not served and the assertion after it reports that.
    while (entry->pclsid && !IsEqualCLSID(*entry->pclsid, CLSID_OlvexReportDataProvider))
        ++entry;
    ASSERT_TRUE(entry->pclsid);
    CComPtr<IComReportDataProvider> object;
    ASSERT_EQ(entry->pfnCreateInstance(nullptr, IID_IComReportDataProvider, reinterpret_cast<void**>(&object)), S_OK);
    // Each getter hands over a string that the caller owns, so it is freed before the variable
    // takes the next one.
    BSTR text = nullptr;
    ASSERT_EQ(object->get_ClientId(&text), S_OK);
    EXPECT_EQ(com::StringFromBstr(text), CString("Olvex.ReportDataProvider"));
    SysFreeString(text);
    ASSERT_EQ(object->get_DisplayName(&text), S_OK);
    EXPECT_EQ(com::StringFromBstr(text).Right(9), CString(" (64 bit)"));
    SysFreeString(text);
    // Frame data needs the main window: without one the caller gets the COM error.
    BSTR key = com::BstrFromString("14001F500000"), values = nullptr, rows = nullptr;
    // Starts as true, so the false checked below must have been written by the call.
    VARIANT_BOOL found = VARIANT_TRUE;
    // The provider throws for this, as the test above shows; through the COM object the failure
    // arrives as a return code.
    EXPECT_EQ(object->GetFrameData(key, &values, &rows, &found), E_FAIL);
    EXPECT_EQ(found, VARIANT_FALSE);
    SysFreeString(key);
}

TEST_F(ReportFrames, TheEditorStartedDependsOnTheClipartAndTemplatesGetNone)
{
    WriteImages(m_folder, 1);
    ProgramRun run({"/KillSplash"});
    ASSERT_TRUE(run.Frame());
    // Taken while the image exists, so this path names a real item, unlike the made-up one among
    // the cases below.
    const CString image = GetItemFramePath(*run.Frame()->GetShell()->GetItem((m_folder + "/IR_0001.irsu").c_str()));
    COlvexReportDataProvider provider;
    CRefcountPtr<RecordingReportFeedback> feedback(new RecordingReportFeedback);
    CRefcountPtr<IReportFrameEditor> editor;

    provider.StartFrameEditor(ClipartStartup(image, "Infrared", true), feedback, editor);
    EXPECT_FALSE(editor) << "a frame of a template has nothing to edit";

    // A clipart id with the frame path to edit; every case must end at the editor of the main
    // window.
    struct Case
    {
        const char* clipart;
        CString frameId;
    };
    // Other cliparts, and an infrared one whose image is gone, are edited in the main window.
    for (const Case& c : {Case{"Visual", image}, Case{"ImageInfo", image}, Case{"Infrared", "0400314100000000"}})
    {
        provider.StartFrameEditor(ClipartStartup(c.frameId, c.clipart), feedback, editor);
        ASSERT_TRUE(editor) << c.clipart;
        // The editor handed out is the very object that counts as running, not a second one beside
        // it.
        EXPECT_EQ(static_cast<IReportFrameEditor*>(editor), CStaticReportFrameEditorBridge::GetRunning()) << c.clipart;
        // Ends the edit before the next case starts its own, so each case begins with nothing
        // running.
        editor->Stop();
        editor = nullptr;
    }
    // An edit in the main window leaves its work in a queue; this lets it run while the program is
    // still there.
    afx::PumpPending();
}

TEST_F(ReportFrames, ImagesArePackedByTheTemplatesCountAndAStackMakesNormalFrames)
{
    WriteImages(m_folder, 7);
    ProgramRun run({"/KillSplash"});
    CMainFrame* frame = run.Frame();
    ASSERT_TRUE(frame);
    // Read before the text file is written, so the list holds the seven images and the text file
    // is added by hand as the eighth and last item.
    std::vector<COvShellItemRef> items = Items(frame, m_folder);
    MakeFile(m_folder + "/notes.txt");
    items.push_back(frame->GetShell()->GetItem((m_folder + "/notes.txt").c_str()));
    ASSERT_EQ(items.size(), 8u);

    CRefcountPtr<CStaticReportTask> packs = BuildReportTask(nullptr, items, 3);
    ASSERT_TRUE(packs);
    EXPECT_EQ(PackSizes(packs), (std::vector<size_t>{3, 3, 1})) << "the text file yields no measurement";
    auto* first = dynamic_cast<COlvexReportTaskPackFrame*>(static_cast<IReportTaskFrame*>(packs->GetFrames()[0]));
    ASSERT_TRUE(first);
    // The pack keeps the order of the items: its second path belongs to the second image.
    EXPECT_EQ(first->GetFramePaths()[1], GetItemFramePath(*items[1]));
    // A pack is named after its first image.
    EXPECT_EQ(first->GetFrameName(), CString("IR_0001.irsu"));
    CRefcountPtr<IReportFrameData> data;
    EXPECT_EQ(first->GetFrameData(data), 1);
    // The data behind a pack has a type of its own, which holds all three measurements of the
    // first frame.
    ASSERT_TRUE(dynamic_cast<MeasurementReportPackFrameData*>(static_cast<IReportFrameData*>(data)));
    EXPECT_EQ(dynamic_cast<MeasurementReportPackFrameData*>(static_cast<IReportFrameData*>(data))->GetImages().size(),
              3u);

    // With a count of one there is nothing to pack: seven frames with one image each, the text
    // file again left out.
    CRefcountPtr<CStaticReportTask> singles = BuildReportTask(nullptr, items, 1);
    EXPECT_EQ(PackSizes(singles), std::vector<size_t>(7, 1));

    // One image of the seven becomes a stack of two: seven normal frames, the stack's naming both.
    const std::string stack = MakeFolder(m_folder + "/Stack");
    MakeFile(stack + "/.ovstack");
    WriteImages(stack, 2);
    // Six single images remain beside the stack, which makes the seven frames expected below.
    std::filesystem::remove(m_folder + "/IR_0007.irsu");
    // The shell has already listed this folder, so it must look at the disk again before the new
    // stack and the removed image can show in the items.
    frame->GetShell()->Refresh();
    items = Items(frame, m_folder);
    CRefcountPtr<CStaticReportTask> withStack = BuildReportTask(nullptr, items, 3);
    ASSERT_TRUE(withStack);
    // The count of three is still passed, but one stack among the items turns packing off: six
    // images and one stack give seven frames instead of packs.
    ASSERT_EQ(withStack->GetFrames().size(), 7u);
    bool stackSeen = false;
    for (const auto& f : withStack->GetFrames())
    {
        auto* normal = dynamic_cast<COlvexReportTaskNormalFrame*>(static_cast<IReportTaskFrame*>(f));
        ASSERT_TRUE(normal);
        if (normal->GetFrameName() != CString("Stack"))
            continue;
        stackSeen = true;
        const std::vector<CString> paths = normal->GetFramePaths();
        ASSERT_EQ(paths.size(), 2u);
        EXPECT_EQ(paths[0], GetItemFramePath(*frame->GetShell()->GetItem((stack + "/IR_0001.irsu").c_str())));
        EXPECT_EQ(paths[1], GetItemFramePath(*frame->GetShell()->GetItem((stack + "/IR_0002.irsu").c_str())));
    }
    // The loop passes over frames with other names, so without this check a task lacking the stack
    // would go unnoticed.
    EXPECT_TRUE(stackSeen);
    // Items without a single measurement give a null task, not an empty one; callers have to check
    // for it.
    EXPECT_FALSE(BuildReportTask(nullptr, {frame->GetShell()->GetItem((m_folder + "/notes.txt").c_str())}, 3));
}

TEST_F(ReportFrames, ApplyingHandsBackTheFocusedImageAndNothingForAFolder)
{
    WriteImages(m_folder, 2);
    MakeFolder(m_folder + "/Sub");
    ProgramRun run({"/KillSplash"});
    CMainFrame* frame = run.Frame();
    ASSERT_TRUE(frame && ShowFolder(run, m_folder));
    ReportFrameEditor* editor = GetMainReportFrameEditor(frame);
    ASSERT_TRUE(editor);
    EXPECT_EQ(editor->GetWindow(), frame->GetSafeHwnd());
    // The fixture installed test factories, so the view on show belongs to one of them. Its
    // focused list is what the view answers as focused items, and its saves flag is what
    // SaveChanges returns.
    TestFactory& shown = *dynamic_cast<TestFactory*>(frame->GetCurrentView()->GetFactory());
    COvShellItemRef image = frame->GetShell()->GetItem((m_folder + "/IR_0002.irsu").c_str());
    COvShellItemRef folder = frame->GetShell()->GetItem((m_folder + "/Sub").c_str());

    // Starts with a key in place, so that the empty key expected for a folder must come from Stop.
    CReportFrameEditorResultInfo result{"old", ""};
    CRefcountPtr<IReportFrameData> data;
    shown.focused = {folder};
    frame->ShowReportBar(TRUE);
    // With a folder in focus applying still succeeds and closes the report bar, but the key is
    // emptied and there is no data, so true alone does not mean that an image was chosen.
    EXPECT_TRUE(editor->Stop(true, result, data));
    EXPECT_EQ(result.GetImageKey(), CString());
    EXPECT_FALSE(data);
    EXPECT_FALSE(frame->IsReportBarShown());

    shown.focused = {image};
    EXPECT_TRUE(editor->Stop(true, result, data));
    EXPECT_EQ(result.GetImageKey(), GetItemFramePath(*image));
    ASSERT_TRUE(data);
    // The data refers to the item's own measurement, not to another one loaded from the same file.
    EXPECT_EQ(dynamic_cast<MeasurementReportNormalFrameData*>(static_cast<IReportFrameData*>(data))->GetImages().at(0),
              image->GetMeasurement());

    // The view cannot save: nothing is handed over and the report bar stays.
    frame->ShowReportBar(TRUE);
    shown.saves = false;
    // A key that a refused Stop must leave as it is.
    result = CReportFrameEditorResultInfo("kept", "");
    EXPECT_FALSE(editor->Stop(true, result, data));
    EXPECT_EQ(result.GetImageKey(), CString("kept"));
    EXPECT_TRUE(frame->IsReportBarShown());
    shown.saves = true;

    // The provider's frame data of a path: images only, vanished ones none.
    COlvexReportDataProvider provider;
    // 1 means that data was found and 0 that the path leads to no image; with the main window open
    // neither case throws.
    EXPECT_EQ(provider.GetFrameData(GetItemFramePath(*image), data), 1);
    EXPECT_EQ(provider.GetFrameData(GetItemFramePath(*folder), data), 0);
    // The path has to be taken while the file exists. After the removal it is still well formed
    // but names nothing, which is a different case from the malformed text at the end.
    const CString vanished = GetItemFramePath(*frame->GetShell()->GetItem((m_folder + "/IR_0001.irsu").c_str()));
    EXPECT_EQ(provider.GetFrameData(vanished, data), 1);
    std::filesystem::remove(m_folder + "/IR_0001.irsu");
    EXPECT_EQ(provider.GetFrameData(vanished, data), 0);
    EXPECT_EQ(provider.GetFrameData("14001F500000", data), 0);
}

TEST_F(ReportFrames, AnEditStartedWhileHiddenShowsTheMainWindowAndOpensTheImage)
{
    WriteImages(m_folder, 1);
    // With this argument the program starts with its main window hidden, which the assertion below
    // confirms before the edit begins.
    ProgramRun run({"/Embedding"});
    CMainFrame* frame = run.Frame();
    ASSERT_TRUE(frame);
    ASSERT_FALSE(frame->IsWindowVisible());
    const CString image = GetItemFramePath(*frame->GetShell()->GetItem((m_folder + "/IR_0001.irsu").c_str()));
    ReportFrameEditor* editor = GetMainReportFrameEditor(frame);
    editor->Start(ClipartStartup(image, "Visual"));
    EXPECT_FALSE(frame->IsReportBarShown()) << "the work waits for the run-later queue";
    afx::PumpPending();
    afx::PumpPending();
    EXPECT_TRUE(frame->IsWindowVisible());
    EXPECT_TRUE(frame->IsReportBarShown());
    // The window must not just appear: its stored show command and its user control flag change
    // too, so it now counts as opened for a user.
    EXPECT_EQ(frame->GetStartShowCmd(), SW_SHOW);
    EXPECT_TRUE(frame->GetUserCtrl());
    ASSERT_TRUE(frame->GetCurrentView());
    // The image opens in the analyser's view even though the test never asked for a view, and the
    // current folder becomes the one that holds the image.
    EXPECT_EQ(frame->GetCurrentView()->GetFactory(), &m_factories.analysis);
    EXPECT_EQ(frame->GetCurrentFolder()->GetSystemName(), CString("Plant R"));
}

TEST(InplaceEditorRect, RaisesInflatesAndGrowsToTheLeastSize)
{
    // The picture's rectangle on the screen, the least window size, and the window rectangle that
    // must result.
    struct Case
    {
        CRect picture;
        CSize least;
        CRect window;
    };
    // The window reaches 7 pixels past the picture on the left, 24 above, 11 on the right and 4
    // below: 500 - 7 = 493 and 400 - 24 = 376. That gives 118 by 88, so a least size of 480 by 240
    // moves the right edge to 973 and the bottom to 616 while the top left corner stays. The third
    // picture is larger than the least size, and its negative corner is kept.
    for (const Case& c : {Case{CRect(500, 400, 600, 460), CSize(0, 0), CRect(493, 376, 611, 464)},
                          Case{CRect(500, 400, 600, 460), CSize(480, 240), CRect(493, 376, 973, 616)},
                          Case{CRect(0, 0, 1000, 800), CSize(480, 240), CRect(-7, -24, 1011, 804)}})
        EXPECT_EQ(CInplaceEditorWnd::ComputeWindowRect(c.picture, c.least), c.window);
    // The pixels per dialog unit depend on the font, so the test asks only for more than one pixel
    // a unit in each direction.
    const CSize least = CInplaceEditorWnd::DialogUnitsToPixels(CSize(240, 120));
    EXPECT_GT(least.cx, 240);
    EXPECT_GT(least.cy, 120);
}

TEST_F(ReportFrames, InPlaceEscCancelsAClickOutsideAppliesAndUndoGoesThroughTheMainWindow)
{
    WriteImages(m_folder, 2);
    ProgramRun run({"/KillSplash"});
    CMainFrame* frame = run.Frame();
    ASSERT_TRUE(frame);
    frame->ShowWindow(SW_SHOWNORMAL);
    COvShellItemRef item = frame->GetShell()->GetItem((m_folder + "/IR_0002.irsu").c_str());
    const CString framePath = GetItemFramePath(*item);
    COlvexReportDataProvider provider;
    // The program's analyser registers the tools' icons.
    CAnalyzerView::GetFactoryInstance().RegisterIcons(XTPImageManager());

    // Esc: the shapes added are dropped and the report hears the cancel, once.
    CRefcountPtr<RecordingReportFeedback> escFeedback(new RecordingReportFeedback);
    CRefcountPtr<IReportFrameEditor> started;
    provider.StartFrameEditor(ClipartStartup(framePath, "Infrared"), escFeedback, started);
    // The cast tells the two editors apart: it gives null if the provider chose the one in the
    // main window.
    auto* editor = dynamic_cast<CInplaceReportFrameEditor*>(static_cast<IReportFrameEditor*>(started));
    ASSERT_TRUE(editor);
    CInplaceEditorWnd* window = editor->GetWindow();
    ASSERT_TRUE(window && window->IsWindowVisible());
    EXPECT_EQ(GetOpenInplaceEditor(), window);
    CMeasurement* measurement = editor->GetEditableMeasurement();
    // The editor works on the item's own measurement and not on a copy, so cancelling has to take
    // the changes back from the very object the organiser uses.
    ASSERT_EQ(measurement, item->GetMeasurement().get());
    CRect placed;
    window->GetWindowRect(&placed);
    // The default clipart rectangle starts at (500, 400), and the window's corner lies 7 pixels to
    // the left and 24 above it.
    EXPECT_EQ(placed.TopLeft(), CPoint(493, 376));

    // The scale band shows the edited image's palette, and a palette chosen there is the image's.
    PalScaleFrontEnd* band = window->GetScale().GetPalScaleFrontEnd();
    ASSERT_TRUE(band);
    EXPECT_TRUE(band->IsEditable());
    // The change is made between Begin and End as a user's would be, and End names the palette as
    // the aspect that changed; the check after it shows that it reached the image.
    band->BeginUserChange();
    band->GetPalScale()->GetDefinition().SetPaletteName("Gray", nullptr);
    band->EndUserChange(PalScaleFrontEnd::kAspectPalette, 0);
    EXPECT_EQ(measurement->GetPalScale().GetDefinition().GetPaletteName(), "Gray");

    CCmdUI standard;
    standard.m_nID = CInplaceEditorWnd::kCmdStandardZoom;
    // Enabled beforehand, so the disabled state must come from the window's own handler.
    standard.m_bEnabled = TRUE;
    window->OnCmdMsg(standard.m_nID, CN_UPDATE_COMMAND_UI, &standard, nullptr);
    EXPECT_FALSE(standard.m_bEnabled) << "standard zoom is never offered";

    // Undo from the main window reaches the edited image.
    const int before = measurement->ShapeCollection().GetCount();
    // Adding the shape leaves an undo step; the commands below go to the main window and not to
    // the editor, yet must act on this image.
    measurement->AddShape(std::make_shared<COvShapeSpot>(CPoint(3, 3)));
    ASSERT_EQ(measurement->ShapeCollection().GetCount(), before + 1);
    frame->SendMessage(WM_COMMAND, CInplaceEditorWnd::kCmdUndo);
    EXPECT_EQ(measurement->ShapeCollection().GetCount(), before);
    frame->SendMessage(WM_COMMAND, CInplaceEditorWnd::kCmdRedo);
    // After the redo the shape is there again, so the Esc below really has something to drop.
    EXPECT_EQ(measurement->ShapeCollection().GetCount(), before + 1);
    // Lets pending messages run before the picture of the window is taken.
    afx::PumpPending();
    EXPECT_TRUE(test::SaveGalleryWindow(*window, "olvex_inplace_editor.png"));

    window->SendMessage(WM_COMMAND, CInplaceEditorWnd::kCmdEscape);
    afx::PumpPending();
    // The whole record is compared, so an extra apply beside the cancel would fail too.
    EXPECT_EQ(escFeedback->heard, std::vector<std::string>{"cancel"});
    EXPECT_EQ(measurement->ShapeCollection().GetCount(), before);
    EXPECT_NE(measurement->GetPalScale().GetDefinition().GetPaletteName(), "Gray") << "cancelled with the shapes";
    // The edit is over at once, while the window closes a little later on its timer; the two
    // states must not be taken for one.
    EXPECT_FALSE(editor->IsRunning());
    EXPECT_TRUE(PumpUntil([] { return GetOpenInplaceEditor() == nullptr; })) << "closed after its timer";
    // Checked again after the window has gone, because closing it must not report a second cancel.
    EXPECT_EQ(escFeedback->heard.size(), 1u);
    // Lets go of the finished editor before the same variable receives the next one.
    started = nullptr;

    // A click into the report: the shape is stored and the report gets the frame.
    CRefcountPtr<RecordingReportFeedback> applyFeedback(new RecordingReportFeedback);
    provider.StartFrameEditor(ClipartStartup(framePath, "Infrared"), applyFeedback, started);
    editor = dynamic_cast<CInplaceReportFrameEditor*>(static_cast<IReportFrameEditor*>(started));
    ASSERT_TRUE(editor && editor->GetWindow());
    // Fetched again from the second editor, as the pointer above came from the first.
    measurement = editor->GetEditableMeasurement();
    measurement->AddShape(std::make_shared<COvShapeSpot>(CPoint(5, 5)));
    // What a window receives when another one is activated by a click: the low word says it became
    // inactive, and the last argument is the window that takes over. The main window plays the
    // report here.
    editor->GetWindow()->SendMessage(WM_ACTIVATE, MAKEWPARAM(WA_INACTIVE, 0),
                                     reinterpret_cast<LPARAM>(frame->GetSafeHwnd()));
    afx::PumpPending();
    EXPECT_EQ(applyFeedback->heard, std::vector<std::string>{"apply " + std::string(framePath.GetString())});
    EXPECT_FALSE(measurement->IsModified()) << "the edit was saved";
    // The shapes are kept in a file of their own beside the image, named after it.
    EXPECT_TRUE(std::filesystem::exists(m_folder + "/IR_0002.irsu.ovshapes"));
    EXPECT_TRUE(PumpUntil([] { return GetOpenInplaceEditor() == nullptr; }));
    // Closing after the timer must not hand the frame over a second time.
    EXPECT_EQ(applyFeedback->heard.size(), 1u);
}

TEST_F(ReportFrames, NotationFieldsOfAnImageComeFromItsFolderAndTheFoldersAbove)
{
    WriteImages(m_folder, 1);
    // Site is set only above, Weather only in the folder and Inspector in both with different
    // values, so the three fields together show inheriting, owning and overriding.
    CLegacyNotations above(0), own(0);
    above.SetFieldValue("Site", "North");
    above.SetFieldValue("Inspector", "Anna");
    own.SetFieldValue("Inspector", "Ben");
    own.SetFieldValue("Weather", "Rain");
    // This set goes into Documents, the parent of the image's folder; the other goes into the
    // folder itself.
    ASSERT_TRUE(above.SaveFile((m_root.Path() + "/Documents/Plant.ovnotations").c_str()));
    ASSERT_TRUE(own.SaveFile((m_folder + "/Plant R.ovnotations").c_str()));
    ProgramRun run({"/KillSplash"});
    ASSERT_TRUE(run.Frame());
    COlvexReportDataProvider provider;
    CRefcountPtr<CReportFieldScheme> scheme;
    // Takes a file path and not the hex text of a frame path.
    ASSERT_EQ(provider.GetNotationFieldScheme((m_folder + "/IR_0001.irsu").c_str(), scheme), 1);
    ASSERT_TRUE(scheme);
    for (const char* name : {"Site", "Inspector", "Weather"})
        EXPECT_TRUE(scheme->FindField(CNotationsReportFieldBuilder::FieldId(name))) << name;
    CReportFieldTraits* inspector = scheme->FindField(CNotationsReportFieldBuilder::FieldId("Inspector"));
    ASSERT_TRUE(inspector);
    EXPECT_EQ(inspector->GetSampleValue(), CString("Ben")) << "the folder's own value wins";

    // A folder without a set of its own offers no fields; a path without a folder neither.
    MakeFolder(m_root.Path() + "/Documents/Bare");
    ASSERT_EQ(provider.GetNotationFieldScheme((m_root.Path() + "/Documents/Bare/IR_0001.irsu").c_str(), scheme), 1);
    // Documents above still holds a set with Site, so what is shown here is that a folder without
    // its own set does not fall back on its parents. The image named does not exist either; the
    // call answers 1 all the same.
    EXPECT_FALSE(scheme->FindField(CNotationsReportFieldBuilder::FieldId("Site")));
    ASSERT_EQ(provider.GetNotationFieldScheme("IR_0001.irsu", scheme), 1);
}

TEST_F(ReportFrames, AReportOverAFolderRunsOneFramePerImageWithItsPicture)
{
    WriteImages(m_folder, 3);
    // A template without any content, which gives frames of one image each.
    word::Document blank;
    const std::string templatePath = m_root.Path() + "/one.dotx";
    MakeFile(templatePath, word::WriteDocx(blank, true));
    CRefcountPtr<CReportTemplate> reportTemplate = CReportTemplate::CreateObject(templatePath.c_str());
    ProgramRun run({"/KillSplash"});
    CMainFrame* frame = run.Frame();
    ASSERT_TRUE(frame);
    MakeFile(m_folder + "/notes.txt");
    // Read after the text file was written, so the list has four items: the three images and then
    // the text file.
    const std::vector<COvShellItemRef> items = Items(frame, m_folder);

    CRefcountPtr<RecordingReportFactory> factory(new RecordingReportFactory);
    // Runs the whole path from items to finished report: the factory gives out the recording
    // creator, which asks for each picture as its frame is added.
    EXPECT_EQ(CreateReportTask(reportTemplate, items, factory), 1);
    EXPECT_EQ(factory->providerId, "Olvex.ReportDataProvider");
    RecordingReportCreator& creator = *factory->creator;
    ASSERT_EQ(creator.frames.size(), 3u) << "the text file makes no frame";
    for (size_t i = 0; i < 3; ++i)
        EXPECT_EQ(creator.frames[i], ReportFrameIds{GetItemFramePath(*items[i])});
    // Three entries because each of the three frames has one image, and all true because each
    // picture could be drawn.
    EXPECT_EQ(creator.pictures, std::vector<bool>(3, true));
    EXPECT_TRUE(creator.finished);
    EXPECT_FALSE(creator.aborted);

    // Nothing to report: no run at all.
    CRefcountPtr<RecordingReportFactory> unused(new RecordingReportFactory);
    // The last item is the text file, which yields no measurement; the answer is 0 and the factory
    // is not asked for a creator.
    EXPECT_EQ(CreateReportTask(reportTemplate, {items.back()}, unused), 0);
    EXPECT_TRUE(unused->providerId.empty());
}
