// Multi-page reports with the program running offscreen: the frame data that the report asks,
// the run over a recording report factory (frames, progress, retries, aborts), the frame editor on
// the Report bar, and the word processor connection.
#include "korvalis/reports/DialogMultiExport.h"
#include "korvalis/reports/DialogReportProgress.h"
#include "korvalis/reports/KorvalisReportDataProvider.h"
#include "korvalis/reports/KorvalisReportFrameData.h"
#include "korvalis/reports/KorvalisReportFrameEditor.h"
#include "korvalis/reports/ReportFieldValueFill.h"
#include "korvalis/reports/ReportJob.h"
#include "korvalis/reports/ReportPictureSettings.h"
#include "korvalis/reports/WordConnection.h"
#include "korvalis/reports/tests/ReportReadBack.h"

#include "afx/Clipboard.h"
#include "afx/WinApp.h"
#include "basalt/ScreenDPIInfo.h"
#include "com/Activation.h"
#include "com/ClassFactory.h"
#include "com/ComError.h"
#include "com/DispatchProxy.h"
#include "com/HGlobal.h"
#include "gdi/GdiPlus.h"
#include "kalo/core/PreloadImage.h"
#include "kalo/tests/support/GradientThermogram.h"
#include "kalo/tests/support/TestTypes.h"
#include "korvalis/analysis/AnaHistObj.h"
#include "korvalis/analysis/AnaPointObj.h"
#include "korvalis/analysis/AnaProfObj.h"
#include "korvalis/analysis/AnalysisObjects.h"
#include "korvalis/automation/ProjectManager.h"
#include "korvalis/diagrams/ZpDiagramProfile.h"
#include "korvalis/document/ImageSequence.h"
#include "korvalis/document/ThermoDoc.h"
#include "korvalis/reports/DiagramPictureRenderer.h"
#include "korvalis/reports/tests/ReportsTestProgram.h"
#include "korvalis/shell/AppMessageSubscriber.h"
#include "korvalis/shell/KorvalisApp.h"
#include "korvalis/shell/MainFrame.h"
#include "korvalis/shell/MainFramePanes.h"
#include "korvalis/shell/ToolsPanel.h"
#include "officebridge/OfficeBridge.h"
#include "shell/ShellExecute.h"
#include "skandor_addin/content/ReportClipart.h"
#include "skandor_addin/word/ReportDocumentManager.h"
#include "skandor_addin/word/WordReportFactory.h"
#include "skandor_logic/ReportClient.h"
#include "skandor_logic/ReportFactory.h"
#include "skandor_logic/ReportFieldNameBuilder.h"
#include "skandor_logic/ReportTemplate.h"
#include "skandor_logic/WordPreviewWriter.h"
#include "skandor_logic/WordReportServer.h"
#include "skandor_logic/tests/support/TestReportProviders.h"
#include "testsupport/Gallery.h"
#include "testsupport/ModalScript.h"
#include "testsupport/SettableClock.h"
#include "testsupport/TempRoot.h"
#include "win/Error.h"
#include "win/Registry.h"
#include "word/Model.h"
#include "word/Word.h"
#include "xtp/CommandBars.h"

#include <gtest/gtest.h>

#include <QtGui/QImage>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>

namespace quarnet
{
namespace
{
// The bytes a stream on global memory holds.
std::string StreamBytes(::IStream* stream)
{
    // The block still belongs to the stream: it is locked for the copy and unlocked, but not freed
    // here.
    HGLOBAL block = nullptr;
    if (FAILED(GetHGlobalFromStream(stream, &block)) || !block)
        return {};
    STATSTG stat{};
    // The length is asked of the stream because the memory block may be larger than what was
    // written. STATFLAG_NONAME leaves out the name string, which the caller would otherwise have
    // to free.
    stream->Stat(&stat, STATFLAG_NONAME);
    const auto* bytes = static_cast<const char*>(GlobalLock(block));
    std::string copy(bytes, bytes + stat.cbSize.QuadPart);
    GlobalUnlock(block);
    return copy;
}

CComPtr<::IStream> NewStream()
{
    CComPtr<::IStream> stream;
    // TRUE makes the stream free its memory when the last reference goes, so tests may drop it
    // without cleaning up.
    EXPECT_EQ(S_OK, CreateStreamOnHGlobal(nullptr, TRUE, &stream));
    return stream;
}

ReportImageRequest Request(const char* id, int image = 0, int object = 0, SIZE size = SIZE{120, 60})
{
    ReportImageRequest request;
    request.clipartId = id;
    request.imageNumber = image;
    request.objectIndex = object;
    request.width = size.cx;
    request.height = size.cy;
    return request;
}

// The word processor's version setting; empty: none is installed.
void SetWordProcessorVersion(const char* version)
{
    HKEY key = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKey(HKEY_CURRENT_USER, "Software\\quarnet\\WordProcessor", &key));
    RegSetValueEx(key, "Version", 0, REG_SZ, reinterpret_cast<const BYTE*>(version),
                  static_cast<DWORD>(std::strlen(version) + 1));
    RegCloseKey(key);
}

// Counts the frame selections of the document (application message 6).
class FrameSelections : public AppMessageSubscriber
{
public:
    // Only selections made while the object lives are counted, so a test creates it after the ones
    // that prepare the document. The parameter kept is the index of the frame selected.
    void OnAppMessage(const AppMessage& message) override
    {
        if (message.code == 6)
            frames.push_back(message.param);
    }
    std::vector<int> frames;
};

// What the recording report was asked to do.
struct ReportRecord
{
    // Filled last in AddFrame, so this lists the frames that went through, whereas addTicks has
    // every try, failed ones too.
    std::vector<std::vector<CString>> frames;
    // Per frame, the file name and the first area's minimum of each image as the values give them.
    std::vector<std::vector<CString>> fileNames;
    std::vector<std::vector<CString>> areaMinimums;
    // What each infrared picture of each frame answered, in order.
    std::vector<int> pictures;
    std::vector<ULONGLONG> addTicks;
    std::vector<int> barPositions;
    // Counts down with each refused try; 1 lets the second try through, 2 makes both fail.
    int failuresToCome = 0;
    int started = 0;
    int finished = 0;
    int aborted = 0;
    // Borrowed from the dialog that the test's script sees, and good only while that dialog
    // exists.
    CDialogReportProgress* progress = nullptr;
};

// A report made by the add-in, reduced to what it asks of the frame data: for each image of the
// frame an infrared probe and picture, and the frame's field values.
class RecordingReportCreator : public IReportFileCreator, public IRefCounterT<CRefCountMultiThreadModel>
{
public:
    explicit RecordingReportCreator(ReportRecord& record) : m_record(record) {}
    bool IsVisible() override { return false; }
    void SetVisible(bool) override {}
    HWND GetWindowHandle() override { return nullptr; }
    // Works as a report would on one frame. The try is logged first, then it may be refused, and
    // only then are the pictures and values asked; a refused try therefore leaves a tick behind
    // but no pictures or file names.
    void AddFrame(const ReportFrameIds& keys, IReportFrameData* data) override
    {
        m_record.addTicks.push_back(::GetTickCount64());
        if (m_record.progress)
        {
            CProgressCtrl* bar = m_record.progress->GetProgressBar();
            m_record.barPositions.push_back(bar ? bar->GetPos() : -1);
        }
        if (m_record.failuresToCome > 0)
        {
            --m_record.failuresToCome;
            _com_issue_error(RPC_E_CALL_REJECTED);
        }
        // The loop goes by the keys, as the last frame may hold fewer images than the template has
        // places.
        for (size_t i = 0; i < keys.size(); ++i)
        {
            CReportFrameDataImageParams::Traits traits;
            traits.clipartId = "Infrared";
            traits.infraredImageIndex = static_cast<int>(i);
            const CReportFrameDataImageParams params(traits, 0, SIZE{40, 30});
            // Without a stream the call is only a probe. It answers 1 even for an image whose file
            // is gone; the call with a stream is the one that then gives 0, and its answer is
            // recorded.
            EXPECT_EQ(1, data->GetImage(params, nullptr));
            CComPtr<::IStream> stream = NewStream();
            m_record.pictures.push_back(data->GetImage(params, stream));
        }
        CRefcountPtr<CReportFieldValueCollection> values;
        data->GetFieldValues(values);
        // Collects one field over all images of the frame, with a dash text where the fill left
        // nothing, so each row has as many entries as the frame has images.
        const auto texts = [&](const char* id)
        {
            std::vector<CString> found;
            for (size_t i = 0; i < keys.size(); ++i)
            {
                const CReportFieldIndexedValue* value = values->Find(static_cast<int>(i), id, 0);
                found.push_back(value ? value->GetValue().GetValue() : CString("--"));
            }
            return found;
        };
        m_record.fileNames.push_back(texts("IMG_FILENAME"));
        m_record.areaMinimums.push_back(texts("AR_MIN"));
        m_record.frames.push_back(keys);
    }
    void Finish(CRefcountPtr<IReportEditor>& editor) override
    {
        editor = nullptr;
        ++m_record.finished;
    }
    void Abort() override { ++m_record.aborted; }

private:
    ReportRecord& m_record;
};

// Takes the word processor's place at the point where a run asks for its file creator; the other
// calls do nothing and leave their output pointers as they came. It keeps only a reference to the
// record, which must outlive it.
class RecordingReportFactory : public IReportFactory, public IRefCounterT<CRefCountMultiThreadModel>
{
public:
    explicit RecordingReportFactory(ReportRecord& record) : m_record(record) {}
    bool IsWordVisible() override { return false; }
    void SetWordVisible(bool) override {}
    void QuitWord() override {}
    void CreateTemplate(IReportDataProvider*, const CString&, CRefcountPtr<IReportEditor>&) override {}
    void OpenReport(const CString&, CRefcountPtr<IReportEditor>&) override {}
    void CreateFileCreator(IReportDataProvider* provider, const CString&,
                           CRefcountPtr<IReportFileCreator>& creator) override
    {
        EXPECT_NE(nullptr, provider);
        ++m_record.started;
        creator = new RecordingReportCreator(m_record);
    }
    void OpenTemplate(const CString&, CRefcountPtr<IReportEditor>&) override {}

private:
    ReportRecord& m_record;
};

// A feedback of a report document: what the editor handed back.
class RecordingFeedback : public IReportFrameEditorFeedback, public IRefCounterT<CRefCountMultiThreadModel>
{
public:
    // The key is kept before the error is thrown, so a test can see that a failing Apply was
    // reached.
    void Apply(const CReportFrameEditorResultInfo& result) override
    {
        applied.push_back(result.GetImageKey());
        if (throwOnApply)
            _com_issue_error(E_FAIL);
    }
    void Cancel() override { ++cancelled; }
    void ActivateWindow() override { ++activated; }

    std::vector<CString> applied;
    int cancelled = 0;
    int activated = 0;
    bool throwOnApply = false;
};

// Every late-bound call made through the word processor's application and the objects it gave,
// in order: the member id, the call's kind and its first argument (as text).
struct WordCall
{
    DISPID id;
    WORD flags;
    CString argument;
};
// Global because MakeRecordedWordProcessor, a free function, has no argument through which a test
// could pass its own record. The fixture's TearDown empties the list and clears the failure count,
// so nothing carries over to the next test.
std::vector<WordCall> g_wordCalls;
int g_failingDocumentAdds = 0;

// Passes calls on to the wrapped object and notes each Invoke. Objects that come back from a call
// are wrapped in the same way, so the recording spreads from the application to its documents and
// shapes without the calling code having to take part.
class RecordingDispatch final : public IDispatch
{
public:
    // Takes a reference of its own on the wrapped object and starts with a count of one, which
    // belongs to whoever receives the new wrapper.
    explicit RecordingDispatch(IDispatch* inner) : m_inner(inner) { m_inner->AddRef(); }
    STDMETHODIMP QueryInterface(REFIID riid, void** object) override
    {
        if (riid == IID_IUnknown || riid == IID_IDispatch)
        {
            *object = static_cast<IDispatch*>(this);
            AddRef();
            return S_OK;
        }
        // Other interfaces are those of the wrapped object, so calls made through them are not
        // recorded.
        return m_inner->QueryInterface(riid, object);
    }
    STDMETHODIMP_(ULONG) AddRef() override { return ++m_refs; }
    STDMETHODIMP_(ULONG) Release() override
    {
        // The count is copied first because the object, and its member with it, is gone after the
        // delete.
        const ULONG left = --m_refs;
        if (left == 0)
        {
            m_inner->Release();
            delete this;
        }
        return left;
    }
    STDMETHODIMP GetTypeInfoCount(UINT* count) override { return m_inner->GetTypeInfoCount(count); }
    STDMETHODIMP GetTypeInfo(UINT index, LCID lcid, ITypeInfo** info) override
    {
        return m_inner->GetTypeInfo(index, lcid, info);
    }
    STDMETHODIMP GetIDsOfNames(REFIID riid, LPOLESTR* names, UINT count, LCID lcid, DISPID* ids) override
    {
        return m_inner->GetIDsOfNames(riid, names, count, lcid, ids);
    }
    STDMETHODIMP Invoke(DISPID id, REFIID riid, LCID lcid, WORD flags, DISPPARAMS* params, VARIANT* result,
                        EXCEPINFO* excep, UINT* argErr) override
    {
        WordCall call{id, flags, {}};
        if (params && params->cArgs > 0)
        {
            // DISPPARAMS holds the arguments from last to first, so the first one is at cArgs - 1.
            const VARIANT& first = params->rgvarg[params->cArgs - 1];
            if (first.vt == VT_I2)
                call.argument.Format("i2:%d", first.iVal);
            else if (first.vt == VT_R4)
                call.argument.Format("r4:%.1f", first.fltVal);
            else
                call.argument.Format("vt:%d", first.vt);
        }
        // Recorded before the forced failure below, so an attempt that fails still counts as a
        // call.
        g_wordCalls.push_back(call);
        if (id == word::dispid::DocsAdd && (flags & DISPATCH_METHOD) && g_failingDocumentAdds > 0)
        {
            --g_failingDocumentAdds;
            return E_FAIL;
        }
        const HRESULT hr = m_inner->Invoke(id, riid, lcid, flags, params, result, excep, argErr);
        if (SUCCEEDED(hr) && result && result->vt == VT_DISPATCH && result->pdispVal)
        {
            // Wrap first, release second: the wrapper holds its own reference by then, so giving
            // back the one that came with the result cannot destroy the object.
            IDispatch* given = result->pdispVal;
            result->pdispVal = new RecordingDispatch(given);
            given->Release();
        }
        return hr;
    }

private:
    ~RecordingDispatch() = default;
    IDispatch* m_inner;
    ULONG m_refs = 1;
};

HRESULT MakeRecordedWordProcessor(IDispatch** application, int flags)
{
    IDispatch* real = nullptr;
    const HRESULT hr = Word::CreateWordInstance(&real, flags);
    if (FAILED(hr))
        return hr;
    *application = new RecordingDispatch(real);
    // The wrapper has its own reference, so the one from the creation is given back; the caller
    // owns just the wrapper.
    real->Release();
    return S_OK;
}

std::vector<DISPID> WordCallIds()
{
    std::vector<DISPID> ids;
    for (const WordCall& call : g_wordCalls)
        ids.push_back(call.id);
    return ids;
}

// The pictures of the clipboard's rich text.
int ClipboardPictures()
{
    // Registering a name that is known already returns its existing number, so this finds the
    // format under which the word processor put its text.
    const UINT format = RegisterClipboardFormat("Rich Text Format");
    // -1 stands for a clipboard that could not be opened, to keep it apart from 0 for no pictures.
    if (!OpenClipboard(nullptr))
        return -1;
    std::string rtf;
    if (HANDLE data = GetClipboardData(format))
    {
        const auto* text = static_cast<const char*>(GlobalLock(data));
        // Copied while the clipboard is open, because the memory belongs to the clipboard and may
        // go once it is closed.
        rtf.assign(text, GlobalSize(data));
        GlobalUnlock(data);
    }
    CloseClipboard();
    int count = 0;
    for (size_t at = rtf.find("{\\pict"); at != std::string::npos; at = rtf.find("{\\pict", at + 1))
        ++count;
    return count;
}

class ReportRun : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(test::StartReportsTestProgram(m_app));
        m_folder = m_root.Path() + "/images";
        std::filesystem::create_directories(m_folder);
        // Loaded before the change and saved after it, so only the picture format differs from the
        // settings found.
        ReportPictureSettings settings;
        settings.Load();
        settings.format = ReportPictureSettings::kFormatBitmap;
        settings.Save();
        // The factory writes into m_record by reference, so the server must let go of it in
        // TearDown, before the fixture is destroyed.
        CWordReportServer::Instance().SetFactory(new RecordingReportFactory(m_record));
    }
    void TearDown() override
    {
        // Undoes what outlives a fixture, whether the test used it or not: the factory, the
        // template chooser, the instance maker, the usable flag and the recorded calls.
        CWordReportServer::Instance().SetFactory(nullptr);
        SetReportTemplateChooser({});
        WordConnection::SetInstanceMaker(nullptr);
        SetWordProcessorUsable(1);
        g_wordCalls.clear();
        g_failingDocumentAdds = 0;
        // A test may have closed the main window already; the program's end is then under way.
        if (!m_exited)
        {
            // The exit command is only posted, and the message loop started next carries it out;
            // by the time Run returns, the program has ended as it would for a user.
            if (m_app.m_pMainWnd)
                m_app.m_pMainWnd->PostMessage(WM_COMMAND, CMainFrame::kExitCommand, 0);
            m_app.Run();
        }
        ProjectManager::ReleaseInstance();
    }
    // An image set of count images "img0.irsu" ... opened in the program.
    ThermoDoc* OpenImages(int count)
    {
        KorvalisApp::ImageList images;
        for (int i = 0; i < count; ++i)
        {
            const std::string path = m_folder + "/img" + std::to_string(i) + ".irsu";
            // The width grows with the number, 16 for img0 and 17 for img1, so that pictures of
            // different images differ and a mix-up shows.
            EXPECT_TRUE(test::WriteGradientThermogram(path, 16 + i, 12));
            images.push_back(ReportImageKeyParts::FromText(path.c_str()).CreatePreloadImage());
            EXPECT_TRUE(images.back());
        }
        EXPECT_EQ(1, m_app.OpenImageFiles(images));
        ThermoDoc* document = m_app.GetThermoDoc();
        // Expectations only, since assertions need a function that returns nothing; the check for
        // null guards the next line instead.
        EXPECT_NE(nullptr, document);
        if (document)
        {
            EXPECT_EQ(count, document->GetImageSequence()->GetFrameCount());
        }
        return document;
    }
    // The report templates dialog gives the template each time it is asked.
    static void ChooseEveryTime(const CRefcountPtr<CReportTemplate>& chosen)
    {
        // The lambda holds its own reference to the template and can be called after this function
        // has returned. The 1 tells the run that the user chose one.
        SetReportTemplateChooser(
            [chosen](CRefcountPtr<CReportTemplate>& out)
            {
                out = chosen;
                return 1;
            });
    }
    // A template whose frames hold perFrame infrared pictures.
    CRefcountPtr<CReportTemplate> Template(int perFrame)
    {
        // An empty document whose one custom property holds the number of pictures in a frame is
        // all that the run needs of a template here. The number is in the file name too, so
        // templates of different sizes do not overwrite each other.
        word::Document document;
        word::CustomProperty info;
        info.name = WordPreviewWriter::kTemplateInfoProperty;
        info.text = std::to_string(perFrame);
        document.properties.push_back(info);
        const std::string path = m_root.Path() + "/Frames" + std::to_string(perFrame) + ".dotx";
        // The unnamed stream closes at the end of this statement, so the file is complete when the
        // next line reads it.
        std::ofstream(path, std::ios::binary) << word::WriteDocx(document, true);
        return CReportTemplate::CreateObject(path.c_str());
    }
    CDialogMultiExport* ExportPage()
    {
        auto* frame = dynamic_cast<CMainFrame*>(m_app.m_pMainWnd);
        auto* panel =
            frame ? dynamic_cast<ToolsPanel*>(frame->GetPanes().GetFixedWindow(MainFramePanes::paneTools)) : nullptr;
        return panel ? panel->GetPictureExportPage() : nullptr;
    }
    std::vector<CString> Entries(CDialogMultiExport& page)
    {
        std::vector<CString> texts;
        for (int i = 0; i < page.GetList().GetCount(); ++i)
        {
            CString text;
            page.GetList().GetText(i, text);
            texts.push_back(text);
        }
        return texts;
    }
    CString Key(int image) const
    {
        return ReportImageKeyParts::FromImage(m_app.GetThermoDoc()->GetImageSequence()->GetFrame(image)).Join();
    }
    // Needs an image on show, since geometry and measurement are taken from its thermogram. The
    // end points come first, as both later steps work from them. A test that depends on a line's
    // number sets it again after adding.
    AnaProfObj* Line(ThermoDoc* document, int number, POINT from, POINT to)
    {
        auto* line = new AnaProfObj(document->GetAnaObjectOwner(), number, e_ProfLine, CRect(0, 0, 1, 1));
        line->SetEndPoints(from, to);
        line->UpdateGeometry(document->GetThermo()->GetImageRect());
        line->Calculate(document->GetThermo());
        document->GetAnalysisObjects()->AddObject(line);
        return line;
    }

    // Destroyed from last to first, so the application goes before the clock and the folder it ran
    // on.
    test::ScopedQuarnetRoot m_root;
    test::SettableClock m_clock;
    KorvalisApp m_app;
    std::string m_folder;
    ReportRecord m_record;
    // Set by a test that has run the program to its end itself, so that TearDown does not start
    // the message loop again.
    bool m_exited = false;
};
} // namespace

// ---- frame data

TEST_F(ReportRun, ProbesBadQuestionsAndImagesOutsideTheFrame)
{
    ThermoDoc* document = OpenImages(3);
    ASSERT_EQ(1, document->SelectFrame(0));

    // An infrared probe answers without moving the document or gathering anything.
    FrameSelections selections;
    // The frame starts at document image 1 and has two places, so its image 1 is document image 2.
    // The forecast names a picture, which makes gathering possible; the probe must not set it off.
    CRefcountPtr<KorvalisReportFrameDataOptimized> optimized =
        new KorvalisReportFrameDataOptimized(document, 1, 2, ReportFrameSnapshot{{Request("Infrared")}, {}, 1, 0});
    EXPECT_EQ(1, optimized->GetImage(Request("Infrared", 1), 1, nullptr));
    EXPECT_FALSE(optimized->HasCache());
    EXPECT_TRUE(selections.frames.empty());
    EXPECT_EQ(0, document->GetCurrentFrameIndex());
    ASSERT_EQ(1u, optimized->GetOutputSnapshot().probes.size());

    // Past the frame's count or the image set's end: 0, and not recorded.
    EXPECT_EQ(0, optimized->GetImage(Request("Infrared", 2), 1, nullptr));
    // Two places from image 2 on, but the set ends there: place 1 would be image 3 of a set that
    // stops at 2.
    CRefcountPtr<KorvalisReportFrameDataOptimized> tail =
        new KorvalisReportFrameDataOptimized(document, 2, 2, ReportFrameSnapshot{});
    EXPECT_EQ(0, tail->GetImage(Request("Infrared", 1), 1, nullptr));
    EXPECT_EQ(1u, optimized->GetOutputSnapshot().probes.size());
    EXPECT_TRUE(tail->GetOutputSnapshot().IsEmpty());

    CRefcountPtr<CKorvalisReportFrameData> plain = new CKorvalisReportFrameData(document, 0, 1);
    // The same answers without a forecast: an image inside the frame, one past its single place,
    // and a clipart name that is not known.
    EXPECT_EQ(1, plain->GetImage(Request("Infrared"), 1, nullptr));
    EXPECT_EQ(0, plain->GetImage(Request("Infrared", 1), 1, nullptr));
    EXPECT_EQ(0, plain->GetImage(Request("Unknown"), 1, nullptr));
    try
    {
        // The 0 asks for a real picture, which has nowhere to go. The failure line below is
        // reached only if no error is thrown.
        plain->GetImage(Request("Infrared"), 0, nullptr);
        ADD_FAILURE() << "a picture without a stream is refused";
    }
    catch (const _com_error& error)
    {
        EXPECT_EQ(E_INVALIDARG, error.Error());
    }
}

TEST_F(ReportRun, VisualWithoutPreviewIsOneLightGreyPixelAndProfilesFollowObjectNumbers)
{
    ThermoDoc* document = OpenImages(1);
    CRefcountPtr<CKorvalisReportFrameData> data = new CKorvalisReportFrameData(document, 0, 1);

    // The probe says there is nothing to show, yet the picture itself is still delivered, as a
    // placeholder, and answers 1.
    EXPECT_EQ(0, data->GetImage(Request("Visual"), 1, nullptr));
    CComPtr<::IStream> grey = NewStream();
    ASSERT_EQ(1, data->GetImage(Request("Visual"), 0, grey));
    const std::string png = StreamBytes(grey);
    ASSERT_GT(png.size(), 8u);
    EXPECT_EQ("\x89PNG", png.substr(0, 4));
    LARGE_INTEGER zero{};
    // Writing left the position at the end, and the decoder reads from wherever the stream stands.
    grey->Seek(zero, STREAM_SEEK_SET, nullptr);
    Gdiplus::Bitmap decoded(grey);
    ASSERT_EQ(1u, decoded.GetWidth());
    ASSERT_EQ(1u, decoded.GetHeight());
    Gdiplus::Color pixel;
    ASSERT_EQ(Gdiplus::Ok, decoded.GetPixel(0, 0, &pixel));
    // The value is alpha, red, green, blue: fully opaque, with 211 in each colour.
    EXPECT_EQ(0xFFD3D3D3u, pixel.GetValue());

    // Lines numbered 7, 2 and 5 (in that order of adding): the cliparts 0 and 1 show 2 and 5.
    AnaProfObj* seven = Line(document, 7, POINT{0, 0}, POINT{15, 11});
    AnaProfObj* two = Line(document, 2, POINT{1, 5}, POINT{14, 5});
    AnaProfObj* five = Line(document, 5, POINT{3, 0}, POINT{3, 11});
    // Numbers as the user may leave them after deleting and adding lines.
    seven->SetIndex(7);
    two->SetIndex(2);
    five->SetIndex(5);
    ASSERT_EQ(7, seven->GetIndex());
    const SIZE kDiagramSize{474, 180};
    // Draws what the clipart ought to show with the renderer itself, at the same 474 by 180, so
    // the two can be compared byte for byte. A null object gives the empty diagram.
    const auto picture = [&](AnaObject* object)
    {
        CDiagramColorer colorer;
        CZpDiagramProfile diagram(&colorer);
        diagram.SetObject(object, {});
        CComPtr<::IStream> stream = NewStream();
        EXPECT_TRUE(DiagramPictureRenderer(object, &diagram, CSize(474, 180)).SaveToStream(1, stream));
        return StreamBytes(stream);
    };
    const auto clipart = [&](int index)
    {
        EXPECT_EQ(1, data->GetImage(Request("Profile", 0, index, kDiagramSize), 1, nullptr)) << index;
        CComPtr<::IStream> stream = NewStream();
        EXPECT_EQ(1, data->GetImage(Request("Profile", 0, index, kDiagramSize), 0, stream)) << index;
        return StreamBytes(stream);
    };
    // A check on the test: if two lines drew alike, the equalities below would prove nothing.
    EXPECT_NE(picture(seven), picture(two));
    EXPECT_EQ(picture(two), clipart(0));
    EXPECT_EQ(picture(five), clipart(1));
    EXPECT_NE(clipart(0), clipart(1));
    // A third clipart with three lines shows the third; a fourth is an empty diagram.
    EXPECT_EQ(1, data->GetImage(Request("Profile", 0, 2, kDiagramSize), 1, nullptr));
    // Places 0 to 2 are taken, so the probe for 3 says no; the picture is then drawn all the same
    // and matches a diagram without an object.
    EXPECT_EQ(0, data->GetImage(Request("Profile", 0, 3, kDiagramSize), 1, nullptr));
    CComPtr<::IStream> empty = NewStream();
    EXPECT_EQ(1, data->GetImage(Request("Profile", 0, 3, kDiagramSize), 0, empty));
    EXPECT_EQ(picture(nullptr), StreamBytes(empty));
}

TEST_F(ReportRun, TheNextFrameGathersWhatTheLastWasAskedSelectingEachImageOnce)
{
    ThermoDoc* document = OpenImages(4);
    ASSERT_EQ(1, document->SelectFrame(0));
    // Puts the same questions to either frame, so what the first was asked is exactly what the
    // second needs. Each image is asked twice and the values once, which would mean several
    // selections if nothing were gathered.
    const auto ask = [&](KorvalisReportFrameDataOptimized& data)
    {
        std::vector<std::string> pictures;
        for (int image = 0; image < 2; ++image)
        {
            CComPtr<::IStream> stream = NewStream();
            EXPECT_EQ(1, data.GetImage(Request("Infrared", image), 0, stream));
            pictures.push_back(StreamBytes(stream));
            EXPECT_EQ(0, data.GetImage(Request("Profile", image), 1, nullptr)) << "no lines";
        }
        CRefcountPtr<CReportFieldValueCollection> values;
        data.GetFieldValues(values);
        EXPECT_TRUE(values && values->Find(1, "IMG_FILENAME", 0));
        return pictures;
    };
    // An empty snapshot forecasts nothing, so this frame answers each question as it comes while
    // noting it for the next.
    CRefcountPtr<KorvalisReportFrameDataOptimized> first =
        new KorvalisReportFrameDataOptimized(document, 0, 2, ReportFrameSnapshot{});
    const std::vector<std::string> onDemand = ask(*first);
    EXPECT_FALSE(first->GetOutputSnapshot().pictures.empty());
    EXPECT_EQ(1, first->GetOutputSnapshot().valuesWanted);
    EXPECT_EQ(0, first->GetOutputSnapshot().notationsWanted);

    // The forecast: frame 2 is gathered in one pass, each of its images selected once.
    FrameSelections selections;
    CRefcountPtr<KorvalisReportFrameDataOptimized> second =
        new KorvalisReportFrameDataOptimized(document, 2, 2, first->GetOutputSnapshot());
    const std::vector<std::string> gathered = ask(*second);
    EXPECT_TRUE(second->HasCache());
    // Only the gathering pass selects: images 2 and 3, once each, with no return to 2 for the
    // values.
    EXPECT_EQ((std::vector<int>{2, 3}), selections.frames);
    ASSERT_EQ(2u, gathered.size());
    EXPECT_FALSE(gathered[0].empty());
    // The widths of the images differ (16 + index pixels), so each picture is its own image's.
    EXPECT_NE(gathered[0], gathered[1]);
    EXPECT_NE(onDemand[0], gathered[0]);
    // The same requests with pictures of their own (a frame on demand) give the same bytes.
    CRefcountPtr<CKorvalisReportFrameData> plain = new CKorvalisReportFrameData(document, 2, 2);
    CComPtr<::IStream> again = NewStream();
    ASSERT_EQ(1, plain->GetImage(Request("Infrared", 1), 0, again));
    // Place 1 of a frame that starts at 2 is document image 3 in both cases, so gathering must not
    // change a byte.
    EXPECT_EQ(StreamBytes(again), gathered[1]);
}

// ---- report run

TEST_F(ReportRun, FiveImagesTwoPerFrameRunBehindTheProgressAndFinish)
{
    // Five images at two a frame make three frames, the last with one image.
    OpenImages(5);
    const CRefcountPtr<CReportTemplate> chosen = Template(2);
    ChooseEveryTime(chosen);
    test::ModalScript script;
    script.Dialog(IDOK,
                  [&](CWnd& dialog)
                  {
                      // From here on AddFrame can read the bar; the first frame came before this,
                      // which is why three frames leave two positions.
                      m_record.progress = dynamic_cast<CDialogReportProgress*>(&dialog);
                      ASSERT_NE(nullptr, m_record.progress);
                      EXPECT_TRUE(test::SaveGalleryWindow(dialog, "report-progress-186.png"));
                      // The timer message is sent by hand, so the run goes on without the test
                      // moving the clock, and the frames are made before the dialog is answered.
                      dialog.SendMessage(WM_TIMER, 0, 0);
                  });
    EXPECT_EQ(1, RunMultiPageReport());
    EXPECT_EQ(1, m_record.started);
    ASSERT_EQ(3u, m_record.frames.size());
    EXPECT_EQ((std::vector<CString>{Key(0), Key(1)}), m_record.frames[0]);
    EXPECT_EQ((std::vector<CString>{Key(2), Key(3)}), m_record.frames[1]);
    EXPECT_EQ((std::vector<CString>{Key(4)}), m_record.frames[2]);
    // The bar before frames 2 and 4 (the first is added before the dialog): at 4, then full.
    EXPECT_EQ((std::vector<int>{4, 5}), m_record.barPositions);
    EXPECT_EQ(std::vector<int>(5, 1), m_record.pictures) << "every image's picture";
    EXPECT_EQ(1, m_record.finished);
    EXPECT_EQ(0, m_record.aborted);
}

TEST_F(ReportRun, AnImageThatCannotBeReadIsNamedInItsFrameTheOthersKeepTheirValuesAndTheUserIsTold)
{
    ThermoDoc* document = OpenImages(3);
    // An area on the first image, as the user draws it: the image's own collection, not saved yet.
    ASSERT_EQ(1, document->SelectFrame(0));
    // Made with -1 in place of a number and, as the only area, found later under object index 0.
    auto* area = new AnaHistObj(document->GetAnaObjectOwner(), -1, e_HistRect, CRect(2, 2, 10, 8));
    area->SetStateBit(AnaObject::e_StatePersistent, true);
    area->UpdateGeometry(document->GetThermo()->GetImageRect());
    document->GetAnalysisObjects()->AddObject(area);
    area->Calculate(document->GetThermo());
    double minimum = 0, maximum = 0, average = 0;
    area->GetMinMaxAvg(minimum, maximum, average);
    // The text is formed before the run from the area's own measurement, so the report is compared
    // with what the user saw.
    const CString areaMinimum = FormatObjectTemperature(area, minimum);
    // With an unsaved change the sequence keeps an image whose file is gone, so the run meets it
    // as a frame and does not skip it.
    document->SetModifiedFlag(TRUE);
    // The second image's file goes while the program runs.
    std::filesystem::remove(m_folder + "/img1.irsu");

    const CRefcountPtr<CReportTemplate> chosen = Template(1);
    ChooseEveryTime(chosen);
    test::ModalScript script;
    script.Dialog(IDOK, [](CWnd& dialog) { dialog.SendMessage(WM_TIMER, 0, 0); }).MessageBox(IDOK);
    EXPECT_EQ(1, RunMultiPageReport());
    // A frame per image, none twice: the unreadable one named, without another image's values.
    ASSERT_EQ(3u, m_record.fileNames.size());
    EXPECT_EQ(std::vector<CString>{"img0.irsu"}, m_record.fileNames[0]);
    EXPECT_EQ(std::vector<CString>{"img1.irsu (cannot be read)"}, m_record.fileNames[1]);
    EXPECT_EQ(std::vector<CString>{"--"}, m_record.areaMinimums[1]);
    EXPECT_EQ(std::vector<CString>{"img2.irsu"}, m_record.fileNames[2]);
    // The middle 0 is the answer to the call with a stream; its probe had said 1.
    EXPECT_EQ((std::vector<int>{1, 0, 1}), m_record.pictures) << "no picture of another image in its place";
    // The first image, shown again as the report begins, keeps its area's value.
    EXPECT_EQ(std::vector<CString>{areaMinimum}, m_record.areaMinimums[0]);
    EXPECT_EQ(1, m_record.finished);
    ASSERT_EQ(2u, script.Requests().size());
    EXPECT_NE(-1, script.Requests()[1].text.Find("img1.irsu"));
    EXPECT_EQ(static_cast<UINT>(MB_ICONEXCLAMATION), script.Requests()[1].type & MB_ICONMASK);

    // The program ends without keeping the area: the user answers No to saving it.
    test::ModalScript closing;
    // The exit asks about saving, so it runs inside this script's lifetime; m_exited then keeps
    // TearDown from doing it again without an answer ready.
    closing.MessageBox(IDNO);
    m_app.m_pMainWnd->PostMessage(WM_COMMAND, CMainFrame::kExitCommand, 0);
    m_app.Run();
    m_exited = true;
}

namespace
{
// The add-in's report factory over the word processor, with the report picture class registered
// as the add-in module registers it; the class and the word processor go with the scope.
class AddinReportFactoryScope
{
public:
    // Uses expectations, as assertions cannot be used in a constructor. The class is registered
    // before the factory is set, so that the word processor can create the report picture by name
    // as soon as a report is made.
    AddinReportFactoryScope()
    {
        SetClassDefault("SkandorAddin.ThermoClipart.1\\CLSID", "{5F8FB53F-58A6-4DF1-8B3B-47E3F00D1631}");
        SetClassDefault("CLSID\\{5F8FB53F-58A6-4DF1-8B3B-47E3F00D1631}\\ProgID", "SkandorAddin.ThermoClipart.1");
        CComPtr<IClassFactory> classes;
        EXPECT_EQ(S_OK, CComClassFactory::CreateFactory<CComClassFactory>(&com::CreateComObject<CComReportClipart>,
                                                                          nullptr, IID_IClassFactory,
                                                                          reinterpret_cast<void**>(&classes)));
        EXPECT_EQ(S_OK, CoRegisterClassObject(CLSID_ThermoClipart, classes, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE,
                                              &m_cookie));
        EXPECT_EQ(S_OK, word::GetApplication(&m_application));
        CRefcountPtr<CReportDocumentManager> documents(new CReportDocumentManager(m_application));
        CWordReportServer::Instance().SetFactory(new CWordReportFactory(m_application, documents));
    }
    // Goes backwards: the server lets go of the factory before the word processor is told to quit,
    // and the class is revoked before its registry keys are removed.
    ~AddinReportFactoryScope()
    {
        CWordReportServer::Instance().SetFactory(nullptr);
        if (m_application)
            com::InvokeByDispid(m_application, word::dispid::AppQuit, DISPATCH_METHOD, nullptr, 0, nullptr);
        CoRevokeClassObject(m_cookie);
        test::DeleteRegistryTree(HKEY_CLASSES_ROOT, "SkandorAddin.ThermoClipart.1");
        test::DeleteRegistryTree(HKEY_CLASSES_ROOT, "CLSID\\{5F8FB53F-58A6-4DF1-8B3B-47E3F00D1631}");
    }
    AddinReportFactoryScope(const AddinReportFactoryScope&) = delete;
    AddinReportFactoryScope& operator=(const AddinReportFactoryScope&) = delete;

private:
    static void SetClassDefault(const char* path, const char* text)
    {
        HKEY key = nullptr;
        ASSERT_EQ(ERROR_SUCCESS,
                  RegCreateKeyEx(HKEY_CLASSES_ROOT, path, 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr));
        RegSetValueEx(key, "", 0, REG_SZ, reinterpret_cast<const BYTE*>(text), DWORD(std::strlen(text) + 1));
        RegCloseKey(key);
    }
    DWORD m_cookie = 0;
    CComPtr<IDispatch> m_application;
};

// The delivered two-picture template with the file name of each picture's image printed above
// the pictures of a frame, as a user adds such fields to a copy.
std::string TwoImagesTemplateWithFileNames()
{
    std::unique_ptr<word::Document> document =
        word::ReadDocx(test::ReadBackFile(QUARNET_REPORT_TEMPLATES_DIR "/Two images.dotx"));
    word::Story& story = document->main;
    const std::u16string text = story.Text(0, story.Length());
    const size_t at = text.find(u"Infrared images");
    // An empty result tells the caller that the heading was not found; the test asserts on it
    // before writing the file.
    if (at == std::u16string::npos)
        return {};
    // The new text takes its formatting from the heading's first character. The object number is
    // cleared so that no object of that character is shared.
    word::Unit like = story.units[at];
    like.object = 0;
    std::vector<word::Unit> units;
    auto add = [&](char16_t ch, uint32_t object = 0)
    {
        word::Unit unit = like;
        unit.ch = ch;
        unit.object = object;
        units.push_back(unit);
    };
    // Writes one field a picture in the order the format needs: begin with its object, the
    // instruction, the separator, the shown result, the end. Each gets its own paragraph. The
    // result starts out as the field name, which the run replaces with the file name.
    for (int image = 0; image < 2; ++image)
    {
        const CString name = CReportFieldNameBuilder::CreateFieldName(image, "IMG_FILENAME", CReportFieldIndex());
        word::FieldInfo info;
        // A locked field is left out when fields are updated, so the text that the run puts in
        // stays.
        info.locked = true;
        add(word::kFieldBegin, document->AddObject(info));
        for (const char c : " QUOTE \"" + std::string(name.GetString()) + "\" ")
            add(static_cast<char16_t>(c));
        add(word::kFieldSeparator);
        for (const char c : std::string(name.GetString()))
            add(static_cast<char16_t>(c));
        add(word::kFieldEnd);
        add(word::kParagraph);
    }
    // Both fields go in at once, because an insertion would shift the position found above. A
    // position in the text serves as a unit index, one unit a character.
    story.Insert(static_cast<long>(at), units);
    return word::WriteDocx(*document, true);
}

// Where the picture shows best on the page's upper half: its top left corner and the mean
// difference of its colour channels there, over a grid of points inside the picture.
std::pair<QPoint, int> FindPictureOnPage(const QImage& page, const QImage& picture)
{
    const QImage shown = page.convertToFormat(QImage::Format_RGB32);
    const QImage wanted = picture.convertToFormat(QImage::Format_RGB32);
    std::vector<QPoint> points;
    // Eleven columns by nine rows make 99 points, kept off the edges: in a picture 165 wide the
    // first column is 1 * 164 / 12 = 13 pixels in.
    for (int gy = 1; gy < 10; ++gy)
        for (int gx = 1; gx < 12; ++gx)
            points.emplace_back(gx * (wanted.width() - 1) / 12, gy * (wanted.height() - 1) / 10);
    const auto at = [](const QImage& image, int x, int y)
    { return reinterpret_cast<const QRgb*>(image.constScanLine(y))[x]; };
    long best = std::numeric_limits<long>::max();
    QPoint bestAt;
    for (int y = 0; y + wanted.height() <= shown.height() / 2; ++y)
        for (int x = 0; x + wanted.width() <= shown.width(); ++x)
        {
            long sum = 0;
            for (const QPoint& point : points)
            {
                const QRgb a = at(shown, x + point.x(), y + point.y());
                const QRgb b = at(wanted, point.x(), point.y());
                sum += std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) + std::abs(qBlue(a) - qBlue(b));
                // The sum can only grow, so a position that has reached the best so far is given
                // up; of equal ones the first is kept.
                if (sum >= best)
                    break;
            }
            if (sum < best)
            {
                best = sum;
                bestAt = QPoint(x, y);
            }
        }
    // Three channels a point: with 99 points the sum is divided by 297, so a result of 15 means
    // channels about 15 of 255 steps apart.
    return {bestAt, static_cast<int>(best / static_cast<long>(points.size() * 3))};
}

// The picture a saved report shows for its first clipart: the presentation picture of the
// document's first control, from the unpacked package.
QImage FirstClipartPicture(const std::string& unpacked)
{
    const std::string document = test::ReadBackFile(unpacked + "/word/document.xml");
    const std::string rels = test::ReadBackFile(unpacked + "/word/_rels/document.xml.rels");
    const std::string mark = "<v:imagedata r:id=\"";
    const size_t at = document.find(mark);
    if (at == std::string::npos)
        return {};
    // The id runs from the end of the mark to the next quote; the relations file then says which
    // picture it means.
    const std::string id = document.substr(at + mark.size(), document.find('"', at + mark.size()) - at - mark.size());
    const size_t entry = rels.find("Id=\"" + id + "\"");
    if (entry == std::string::npos)
        return {};
    // Goes back to the start of the element, since Target may stand before Id in it.
    const size_t open = rels.rfind('<', entry);
    const size_t target = rels.find("Target=\"", open);
    if (target == std::string::npos)
        return {};
    // The 8 is the length of the search text just matched. The path is relative to the word folder
    // of the package.
    const std::string path = rels.substr(target + 8, rels.find('"', target + 8) - target - 8);
    return QImage(QString::fromStdString(unpacked + "/word/" + path));
}
} // namespace

TEST_F(ReportRun, TheAddinMakesADocumentOtherProgramsReadWithEachPictureInItsPlace)
{
    if (!test::ReadBackToolsPresent())
        GTEST_SKIP() << "LibreOffice (soffice), poppler-utils or unzip is not installed";
    OpenImages(5);
    const std::string templatePath = m_root.Path() + "/Two images.dotx";
    {
        const std::string bytes = TwoImagesTemplateWithFileNames();
        ASSERT_FALSE(bytes.empty());
        std::ofstream(templatePath, std::ios::binary) << bytes;
    }
    const CRefcountPtr<CReportTemplate> chosen = CReportTemplate::CreateObject(templatePath.c_str());
    ASSERT_TRUE(chosen);
    ChooseEveryTime(chosen);
    std::vector<CString> opened;
    // Catches the finished file instead of opening it and returns true as if it had been opened.
    // The hook refers to locals of this test, so the old one is put back before any assertion can
    // leave.
    const shell::OpenHook previous = shell::SetOpenHook(
        [&](const CString&, const CString& file)
        {
            opened.push_back(file);
            return true;
        });
    {
        // Replaces the recording factory of the fixture. The block ends before the report is
        // looked at, so the word processor has been told to quit by then.
        AddinReportFactoryScope addin;
        test::ModalScript script;
        script.Dialog(IDOK, [](CWnd& dialog) { dialog.SendMessage(WM_TIMER, 0, 0); });
        EXPECT_EQ(1, RunMultiPageReport());
    }
    shell::SetOpenHook(previous);
    ASSERT_EQ(1u, opened.size()) << "the finished report goes to the desktop's opener";
    const std::string report = opened[0].GetString();
    ASSERT_TRUE(std::filesystem::exists(report)) << report;
    EXPECT_EQ(".docx", std::filesystem::path(report).extension().string());

    const std::string work = m_root.Path() + "/check";
    std::filesystem::create_directories(work);
    // unzip -t reads every entry and checks its sum, so a damaged package fails here and not in
    // the renderer.
    ASSERT_EQ(0, std::system(("unzip -tq '" + report + "' >'" + work + "/unzip.log' 2>&1").c_str()));
    const test::RenderedReport rendered = test::RenderReport(report, work);
    const std::string& pdf = rendered.pdf;
    const std::string& text = rendered.text;
    // Three frames of two pictures (the last one's second a placeholder), and the frames' tables
    // name each frame's images under its pictures.
    EXPECT_EQ(6, rendered.pictures);
    EXPECT_EQ((std::vector<std::vector<std::string>>{
                  {"img0.irsu", "img1.irsu"}, {"img2.irsu", "img3.irsu"}, {"img4.irsu", "--"}}),
              test::ReportTableRows(text, "Image file"))
        << text;

    // The five file names, in frame order; the first frame's page is where the first stands.
    size_t last = 0;
    for (int i = 0; i < 5; ++i)
    {
        const size_t at = text.find("img" + std::to_string(i) + ".irsu");
        ASSERT_NE(std::string::npos, at) << i << "\n" << text;
        // The first name may stand anywhere; each later one has to come after the one before.
        EXPECT_TRUE(i == 0 || at > last) << i << "\n" << text;
        last = at;
    }
    const size_t firstName = text.find("img0.irsu");
    // Every page ends with a form feed, so the number of them before the name, plus one, is its
    // page.
    const int firstPage = 1 + static_cast<int>(std::count(text.begin(), text.begin() + long(firstName), '\f'));
    EXPECT_EQ(firstPage + 1,
              1 + static_cast<int>(std::count(text.begin(), text.begin() + long(text.find("img2.irsu")), '\f')))
        << "each frame starts a page";

    // The first frame's page at 72 dots an inch: one point a pixel.
    const std::string page = std::to_string(firstPage);
    // The same first and last page number picks one page, and -singlefile keeps the page number
    // out of the file name, so the result is page.png.
    ASSERT_EQ(0, std::system(("pdftoppm -r 72 -f " + page + " -l " + page + " -singlefile -png '" + pdf + "' '" + work +
                              "/page'")
                                 .c_str()));
    const QImage shown(QString::fromStdString(work + "/page.png"));
    ASSERT_FALSE(shown.isNull());
    EXPECT_TRUE(test::SaveGalleryImage(shown, "report-first-frame-page.png"));

    // The page shows the picture the report holds for the first clipart, at the clipart's size
    // (165 x 124 points) in a paragraph of its own below the frame's heading and the names.
    ASSERT_EQ(0, std::system(("unzip -o -q '" + report + "' -d '" + work + "/package'").c_str()));
    const QImage picture = FirstClipartPicture(work + "/package");
    ASSERT_FALSE(picture.isNull());
    // Brought to the clipart's size on the page, where a point is a pixel. The two were scaled by
    // different programs, so a mean difference below 16 is accepted, not equality.
    const QImage sized = picture.scaled(165, 124, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    const auto [placed, difference] = FindPictureOnPage(shown, sized);
    EXPECT_LT(difference, 16) << "at " << placed.x() << "," << placed.y();
    EXPECT_LT(placed.x(), 100) << "at the start of its own paragraph, not beside the heading";
    EXPECT_GT(placed.y(), 80) << "below the names";
    EXPECT_LT(placed.x() + 165, shown.width() / 2 + 40) << "the first of the two";
    // And it is the thermogram in the program's palette: dark at the cold left, bright at the warm right.
    const QRgb cold = shown.pixel(placed.x() + 20, placed.y() + 62);
    // Both samples lie at half height, 62 of 124 pixels down, 20 and 96 pixels in from the left;
    // their grey values must be more than 100 of 255 apart.
    const QRgb warm = shown.pixel(placed.x() + 96, placed.y() + 62);
    EXPECT_LT(qGray(cold) + 100, qGray(warm));
}

TEST_F(ReportRun, TheDirectPrintTimerRunsTheSameReportASecondLater)
{
    OpenImages(1);
    const CRefcountPtr<CReportTemplate> chosen = Template(1);
    int asked = 0;
    SetReportTemplateChooser(
        [&](CRefcountPtr<CReportTemplate>& out)
        {
            ++asked;
            out = chosen;
            return 1;
        });
    auto* frame = dynamic_cast<CMainFrame*>(m_app.m_pMainWnd);
    ASSERT_NE(nullptr, frame);
    // Starts a timer and returns; nothing is asked until the clock has moved on and the messages
    // are pumped.
    frame->SendMessage(WM_COMMAND, CMainFrame::kDirectPrintCommand, 0);
    m_clock.Advance(999);
    afx::PumpPending();
    EXPECT_EQ(0, asked);
    m_clock.Advance(1);
    afx::PumpPending();
    EXPECT_EQ(1, asked);
    // One image: no progress dialog (the script has no answer for one), one frame, finished.
    EXPECT_EQ(1u, m_record.frames.size());
    EXPECT_EQ(1, m_record.finished);
    m_clock.Advance(5000);
    afx::PumpPending();
    EXPECT_EQ(1, asked) << "the timer runs once";
    // The direct print kept the document from its next close; the test's exit closes it.
    m_app.GetThermoDoc()->SetSkipClose(false);
}

TEST_F(ReportRun, AFrameFailingOnceIsTriedAgainASecondLaterTwiceAbortsWithTheError)
{
    OpenImages(1);
    const CRefcountPtr<CReportTemplate> chosen = Template(1);
    ChooseEveryTime(chosen);
    m_record.failuresToCome = 1;
    {
        test::ModalScript script;
        EXPECT_EQ(1, RunMultiPageReport());
        EXPECT_TRUE(script.Requests().empty()) << "a frame that the second try makes shows nothing";
    }
    ASSERT_EQ(2u, m_record.addTicks.size());
    // Compared exactly, which the test's own clock allows; a real one would add the time of the
    // work itself.
    EXPECT_EQ(1000u, m_record.addTicks[1] - m_record.addTicks[0]);
    EXPECT_EQ(1, m_record.finished);

    // Assigned in place, so the factory's reference stays good and the second run is recorded from
    // zero.
    m_record = ReportRecord{};
    m_record.failuresToCome = 2;
    {
        test::ModalScript script;
        script.MessageBox(IDOK);
        EXPECT_EQ(0, RunMultiPageReport());
        ASSERT_EQ(1u, script.Requests().size());
        EXPECT_NE(-1, script.Requests()[0].text.Find(_com_error(RPC_E_CALL_REJECTED).ErrorMessage()));
        EXPECT_EQ(0u, script.Requests()[0].type & MB_ICONMASK) << "no icon";
    }
    EXPECT_EQ(0, m_record.finished);
    EXPECT_EQ(1, m_record.aborted);
}

TEST_F(ReportRun, CancelAbortsAndAnUnusableWordProcessorOnlyExplains)
{
    OpenImages(3);
    const CRefcountPtr<CReportTemplate> chosen = Template(1);
    ChooseEveryTime(chosen);
    {
        test::ModalScript script;
        script.Dialog(IDCANCEL);
        EXPECT_EQ(0, RunMultiPageReport());
    }
    EXPECT_EQ(1u, m_record.frames.size()) << "the first frame only";
    EXPECT_EQ(0, m_record.finished);
    EXPECT_EQ(1, m_record.aborted);

    // No word processor: its reason with the information icon, and nothing started.
    m_record = ReportRecord{};
    SetWordProcessorVersion("");
    test::ModalScript script;
    script.MessageBox(IDOK);
    EXPECT_EQ(0, RunMultiPageReport());
    ASSERT_EQ(1u, script.Requests().size());
    EXPECT_EQ(Word::GetWordVersionErrorString(), script.Requests()[0].text);
    EXPECT_EQ(static_cast<UINT>(MB_ICONINFORMATION), script.Requests()[0].type & MB_ICONMASK);
    // The word processor is checked before a file creator is asked for, so there is nothing to
    // abort.
    EXPECT_EQ(0, m_record.started);
}

// ---- frame editor

TEST_F(ReportRun, TheEditorHandsBackTheImageOnShowOrCancelsAndEndsOnce)
{
    ThermoDoc* document = OpenImages(2);
    auto* frame = dynamic_cast<CMainFrame*>(m_app.m_pMainWnd);
    ASSERT_NE(nullptr, frame);
    CRefcountPtr<RecordingFeedback> feedback = new RecordingFeedback;
    CRefcountPtr<IReportFrameEditor> started;
    CRefcountPtr<IReportDataProvider> provider;
    CreateReportDataProvider(provider);
    provider->StartFrameEditor(CReportFrameEditorStartupInfo(Key(0)), feedback, started);
    auto* editor = dynamic_cast<KorvalisReportFrameEditor*>(started.operator->());
    ASSERT_NE(nullptr, editor);
    EXPECT_EQ(1, editor->IsEditing());
    EXPECT_EQ(frame->GetSafeHwnd(), editor->GetWindow());
    ASSERT_NE(nullptr, frame->GetReportToolBar());
    EXPECT_TRUE(frame->GetReportToolBar()->IsVisible());

    // The user moves on to the second image and presses Apply.
    ASSERT_EQ(1, document->SelectFrame(1));
    // Sent, not posted, so the hand-back is complete when the next line looks.
    frame->SendMessage(WM_COMMAND, KorvalisReportFrameEditor::kApplyCommand, 0);
    // The image on show when Apply was pressed, not the one the editing started with.
    EXPECT_EQ((std::vector<CString>{Key(1)}), feedback->applied);
    EXPECT_EQ(1, feedback->activated);
    EXPECT_EQ(0, editor->IsEditing());
    EXPECT_FALSE(frame->GetReportToolBar()->IsVisible());
    // Unsubscribed: a second press reaches nobody.
    frame->SendMessage(WM_COMMAND, KorvalisReportFrameEditor::kCloseCommand, 0);
    // Stop on an editing that has ended must do nothing, or the feedback would hear both an Apply
    // and a Cancel.
    editor->Stop(0);
    EXPECT_EQ(0, feedback->cancelled);
    EXPECT_EQ(1, feedback->activated);

    // A feedback that fails: the error box, and the editing ends all the same.
    CRefcountPtr<RecordingFeedback> failing = new RecordingFeedback;
    failing->throwOnApply = true;
    CRefcountPtr<KorvalisReportFrameEditor> second =
        new KorvalisReportFrameEditor(CReportFrameEditorStartupInfo(Key(0)), failing);
    {
        test::ModalScript script;
        script.MessageBox(IDOK);
        frame->SendMessage(WM_COMMAND, KorvalisReportFrameEditor::kApplyCommand, 0);
        ASSERT_EQ(1u, script.Requests().size());
        EXPECT_NE(-1, script.Requests()[0].text.Find("Report server error has happened."))
            << script.Requests()[0].text.GetString();
    }
    EXPECT_EQ(0, second->IsEditing());

    // An editor started without a feedback leaves the main window's listeners when it goes: a
    // later report-bar command must not reach it (the sanitizer sees a freed listener).
    {
        CRefcountPtr<KorvalisReportFrameEditor> silent =
            new KorvalisReportFrameEditor(CReportFrameEditorStartupInfo(Key(0)), nullptr);
    }
    frame->SendMessage(WM_COMMAND, KorvalisReportFrameEditor::kCloseCommand, 0);

    // Closing the program while editing cancels.
    CRefcountPtr<RecordingFeedback> closing = new RecordingFeedback;
    CRefcountPtr<KorvalisReportFrameEditor> third =
        new KorvalisReportFrameEditor(CReportFrameEditorStartupInfo(Key(1)), closing);
    // m_exited stays false here, so TearDown still runs the message loop and lets the closing
    // program finish.
    frame->SendMessage(WM_CLOSE);
    EXPECT_EQ(1, closing->cancelled);
    EXPECT_TRUE(closing->applied.empty());
    EXPECT_EQ(0, third->IsEditing());
}

TEST_F(ReportRun, AnEditorStartedFromAnotherProcessHandsItsResultBackThroughTheProgramsObject)
{
    ThermoDoc* document = OpenImages(2);
    auto* frame = dynamic_cast<CMainFrame*>(m_app.m_pMainWnd);
    ASSERT_NE(nullptr, frame);
    // The provider as the word processor's add-in reaches it: the program's object on its socket.
    CComPtr<IUnknown> object;
    // CLSCTX_LOCAL_SERVER asks for the object outside the calling process, so the calls take the
    // same road as the add-in's although caller and program are one process here.
    ASSERT_EQ(S_OK, object.CoCreateInstance(CLSID_ReportDataProvider, nullptr, CLSCTX_LOCAL_SERVER));
    CRefcountPtr<IReportDataProvider> remote;
    ASSERT_TRUE(AttachReportDataProvider(object, remote));

    CRefcountPtr<RecordingFeedback> feedback = new RecordingFeedback;
    CRefcountPtr<IReportFrameEditor> none;
    remote->StartFrameEditor(CReportFrameEditorStartupInfo(Key(0)), feedback, none);
    EXPECT_FALSE(none) << "the editor stays in the program";
    ASSERT_NE(nullptr, frame->GetReportToolBar());
    EXPECT_TRUE(frame->GetReportToolBar()->IsVisible());
    ASSERT_EQ(1, document->SelectFrame(1));
    frame->SendMessage(WM_COMMAND, KorvalisReportFrameEditor::kApplyCommand, 0);
    EXPECT_EQ((std::vector<CString>{Key(1)}), feedback->applied);
    EXPECT_EQ(0, feedback->cancelled);
    EXPECT_EQ(1, feedback->activated);
    EXPECT_FALSE(frame->GetReportToolBar()->IsVisible());
    frame->SendMessage(WM_COMMAND, KorvalisReportFrameEditor::kCloseCommand, 0);
    EXPECT_EQ(0, feedback->cancelled) << "the editing has ended";

    // Close cancels; a caller's feedback that fails on Apply shows the program's error, and the
    // editing ends all the same.
    CRefcountPtr<RecordingFeedback> closing = new RecordingFeedback;
    remote->StartFrameEditor(CReportFrameEditorStartupInfo(Key(0)), closing, none);
    frame->SendMessage(WM_COMMAND, KorvalisReportFrameEditor::kCloseCommand, 0);
    EXPECT_TRUE(closing->applied.empty());
    EXPECT_EQ(1, closing->cancelled);
    EXPECT_EQ(1, closing->activated);

    CRefcountPtr<RecordingFeedback> failing = new RecordingFeedback;
    failing->throwOnApply = true;
    remote->StartFrameEditor(CReportFrameEditorStartupInfo(Key(0)), failing, none);
    {
        test::ModalScript script;
        script.MessageBox(IDOK);
        frame->SendMessage(WM_COMMAND, KorvalisReportFrameEditor::kApplyCommand, 0);
        ASSERT_EQ(1u, script.Requests().size());
        EXPECT_NE(-1, script.Requests()[0].text.Find("Report server error has happened."))
            << script.Requests()[0].text.GetString();
    }
    // The key got across before the failure, and the failure came back to the program, which shows
    // it.
    EXPECT_EQ((std::vector<CString>{Key(0)}), failing->applied);
    EXPECT_EQ(0, failing->activated) << "the failed Apply ends the hand-back";
    EXPECT_FALSE(frame->GetReportToolBar()->IsVisible());
}

TEST_F(ReportRun, ApplyWithoutADocumentCancels)
{
    ASSERT_EQ(nullptr, m_app.GetThermoDoc());
    CRefcountPtr<RecordingFeedback> feedback = new RecordingFeedback;
    CRefcountPtr<KorvalisReportFrameEditor> editor =
        new KorvalisReportFrameEditor(CReportFrameEditorStartupInfo("single:/nowhere/missing.irsu"), feedback);
    EXPECT_EQ(1, editor->IsEditing()) << "an image that cannot be opened still starts the editing";
    // The 1 asks to hand over the image on show. There is no document to take one from, so it
    // turns into a cancel, and the feedback's window is still activated.
    editor->Stop(1);
    EXPECT_TRUE(feedback->applied.empty());
    EXPECT_EQ(1, feedback->cancelled);
    EXPECT_EQ(1, feedback->activated);
}

// ---- word processor connection and multi-export

TEST_F(ReportRun, AFailedScratchDocumentLetsTheApplicationGoSoTheNextOpenTriesAgain)
{
    WordConnection::SetInstanceMaker(&MakeRecordedWordProcessor);
    WordConnection connection;
    SetWordProcessorUsable(1);
    g_failingDocumentAdds = 1;
    // The application is created, the document is refused, and the application is dropped again,
    // so the next Open starts from nothing.
    EXPECT_EQ(0, connection.Open());
    EXPECT_EQ(nullptr, connection.GetApplication());
    EXPECT_EQ(1, IsWordProcessorUsable()) << "a COM error leaves the flag as it was";
    EXPECT_EQ(1, connection.Open());
    EXPECT_NE(nullptr, connection.GetDocument());
    EXPECT_EQ(16, connection.GetVersion());
    int adds = 0;
    for (const WordCall& call : g_wordCalls)
        adds += call.id == word::dispid::DocsAdd ? 1 : 0;
    // One refused and one granted; the refused one counts because calls are noted before they
    // fail.
    EXPECT_EQ(2, adds);

    // Closing the scratch document discards it.
    g_wordCalls.clear();
    connection.CloseDocument();
    ASSERT_EQ(1u, g_wordCalls.size());
    EXPECT_EQ(word::dispid::DocClose, g_wordCalls[0].id);
    // A short integer 0 as the first argument, which is Word's value for not saving changes.
    EXPECT_EQ("i2:0", g_wordCalls[0].argument);
    EXPECT_EQ(nullptr, connection.GetDocument());
}

TEST_F(ReportRun, MultiExportListsWhatCanBeCopiedAndKeepsTheUsersChecks)
{
    ThermoDoc* document = OpenImages(2);
    CDialogMultiExport* page = ExportPage();
    ASSERT_NE(nullptr, page);
    PopupToolsPanelPage(ToolsPanel::pagePictureExport);
    afx::PumpPending();
    page->RefreshMultiExportList();
    EXPECT_EQ((std::vector<CString>{"Image Info", "Infrared Image 1"}), Entries(*page));
    EXPECT_EQ(1, page->GetList().GetCheck(1));

    // The user unchecks the image; a spot comes: after 200 ms its table is offered, checked.
    page->GetList().SetCheck(1, 0);
    auto* spot = new AnaPointObj(document->GetAnaObjectOwner(), -1, POINT{3, 3});
    document->GetAnalysisObjects()->AddObject(spot);
    // Tells the program that the objects have changed. The page answers with a timer, so pumping
    // alone must not alter the list; it takes the clock as well.
    AppMessageSender().SendAppMessage(26, 0, spot);
    afx::PumpPending();
    EXPECT_EQ(2, page->GetList().GetCount()) << "not before the timer";
    m_clock.Advance(200);
    afx::PumpPending();
    EXPECT_EQ((std::vector<CString>{"Image Info", "Infrared Image 1", "Statistics - Points"}), Entries(*page));
    EXPECT_EQ(0, page->GetList().GetCheck(1)) << "unchecked stays unchecked";
    EXPECT_EQ(1, page->GetList().GetCheck(2));
    EXPECT_TRUE(test::SaveGalleryWindow(*page, "multi-export-299.png"));

    // The image's number follows the frame on show.
    ASSERT_EQ(1, document->SelectFrame(1));
    page->RefreshMultiExportList();
    // The row's text changes with the frame number, so the check that survives cannot be tied to
    // that text.
    EXPECT_EQ("Infrared Image 2", Entries(*page)[1]);
    EXPECT_EQ(0, page->GetList().GetCheck(1));
}

TEST_F(ReportRun, CopyPastesEachCheckedPictureAndCutsThemAllTogether)
{
    OpenImages(1);
    CDialogMultiExport* page = ExportPage();
    ASSERT_NE(nullptr, page);
    page->RefreshMultiExportList();
    ASSERT_EQ(2, page->GetList().GetCount());
    WordConnection::SetInstanceMaker(&MakeRecordedWordProcessor);
    page->CopyChecked();
    // After version 8 each inline picture becomes a shape 100 points from the left margin.
    const std::vector<DISPID> ids = WordCallIds();
    int conversions = 0, lefts = 0;
    for (const WordCall& call : g_wordCalls)
    {
        conversions += call.id == word::dispid::InlineShapeConvertToShape ? 1 : 0;
        if (call.id == word::dispid::ShapeLeft && (call.flags & DISPATCH_PROPERTYPUT))
        {
            ++lefts;
            EXPECT_EQ("r4:100.0", call.argument);
        }
    }
    EXPECT_EQ(2, conversions);
    EXPECT_EQ(2, lefts);
    // The comparison below steps back four from the end and needs that many calls.
    ASSERT_GE(ids.size(), 4u);
    EXPECT_EQ((std::vector<DISPID>{62, 22, 5, 119}), std::vector<DISPID>(ids.end() - 4, ids.end()));
    // One cut takes both, so the clipboard holds the two pictures together and not just the last.
    EXPECT_EQ(2, ClipboardPictures());

    // Word 97: the pictures are cut as they are.
    SetWordProcessorVersion("8.0");
    // A fresh connection asks the version again.
    WordConnection fresh;
    ASSERT_EQ(1, fresh.Open());
    EXPECT_EQ(8, fresh.GetVersion());
    // Clears what opening recorded, so the list below holds the cut alone: the same four calls as
    // above and no conversion before them.
    g_wordCalls.clear();
    fresh.MoveShapesToClipboard();
    EXPECT_EQ((std::vector<DISPID>{62, 22, 5, 119}), WordCallIds());
    fresh.CloseDocument();
}

TEST_F(ReportRun, WithoutAWordProcessorCopyExplainsAndTheCommandsTurnOff)
{
    OpenImages(1);
    CDialogMultiExport* page = ExportPage();
    ASSERT_NE(nullptr, page);
    page->RefreshMultiExportList();
    // Set after the list is filled, so the missing word processor is met by the copy itself.
    SetWordProcessorVersion("");
    test::ModalScript script;
    script.MessageBox(IDOK);
    page->CopyChecked();
    ASSERT_EQ(1u, script.Requests().size());
    EXPECT_EQ("This feature requires Microsoft Word installed.", script.Requests()[0].text);
    EXPECT_EQ(static_cast<UINT>(MB_ICONEXCLAMATION), script.Requests()[0].type & MB_ICONMASK);
}

TEST_F(ReportRun, AtExitTheScratchDocumentClosesUnsavedBeforeTheQuit)
{
    OpenImages(1);
    WordConnection::SetInstanceMaker(&MakeRecordedWordProcessor);
    ASSERT_EQ(1, m_app.GetWordConnection()->Open());
    // Drops the calls made by opening, so the two left at the end both come from the exit.
    g_wordCalls.clear();
    m_app.m_pMainWnd->PostMessage(WM_COMMAND, CMainFrame::kExitCommand, 0);
    m_app.Run();
    m_exited = true;
    // Exactly two, or the exit has asked the word processor for something more; both are indexed
    // next.
    ASSERT_EQ(2u, g_wordCalls.size());
    EXPECT_EQ(word::dispid::DocClose, g_wordCalls[0].id);
    EXPECT_EQ("i2:0", g_wordCalls[0].argument);
    EXPECT_EQ(word::dispid::AppQuit, g_wordCalls[1].id);
}
} // namespace quarnet
