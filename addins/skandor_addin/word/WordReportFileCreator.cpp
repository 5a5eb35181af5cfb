/*
 * Generates a report by copying and filling sections of a document made from a template. The
 * constructor records the index and infrared count of each frame section; AddFrame picks the best
 * match for a frame's images and puts a filled copy behind the last of them; Finish deletes the
 * originals and hands the document to an editor. A set m_document means that generation is still
 * going on, and both Finish and Abort clear it. The recorded indices stay right throughout because
 * copies go in only behind the recorded sections.
 */
#include "WordReportFileCreator.h"

#include "ReportDocument.h"
#include "ReportDocumentManager.h"
#include "ReportFormula.h"
#include "ReportSection.h"
#include "ReportWindow.h"
#include "WordCalls.h"
#include "WordReportEditor.h"

#include "basalt/ProgramLogger.h"
#include "officebridge/OfficeBridge.h"
#include "skandor_logic/ReportClipartScheme.h"
#include "skandor_logic/ReportDataProvider.h"
#include "skandor_logic/ReportFieldScheme.h"
#include "win/Exception.h"
#include "word/Word.h"

#include <algorithm>

namespace quarnet
{
namespace
{
using namespace word::dispid;
using wordcall::Arg;

constexpr const char* kConstructScope = "quarnet::CWordReportFileCreator::CWordReportFileCreator";
constexpr const char* kAddFrameScope = "quarnet::CWordReportFileCreator::AddFrame";
constexpr const char* kFinishScope = "quarnet::CWordReportFileCreator::Finish";
constexpr const char* kAbortScope = "quarnet::CWordReportFileCreator::Abort";
constexpr const char* kMacroScope = "quarnet::CReportFileCreatorTuner::RunWordMacro";

// The returned pointer holds its own reference, so the window object outlasts the local
// CReportWindow.
CComPtr<IDispatch> WindowOf(CReportDocument* document)
{
    CRefcountPtr<CReportWindow> window;
    document->GetWindow(window);
    return CComPtr<IDispatch>(window->GetWordWindow());
}
} // namespace

CWordReportFileCreator::CWordReportFileCreator(IDispatch* application, const CString& templatePath,
                                               IReportDataProvider* provider, CReportDocumentManager* documents)
    : m_application(application)
{
    // A download mark beside the template (its zone stream) is left in place: it is what keeps
    // the word processor careful with the macros of a template that came from elsewhere.
    CProgramLogger(kConstructScope).Log("Starting report. Template \"%s\"", templatePath.GetString());
    CComPtr<IDispatch> document = wordcall::Object(wordcall::Object(m_application, AppDocuments), DocsAdd,
                                                   {Arg(templatePath), Arg::Missing(), Arg::Missing(), Arg::Missing()});
    try
    {
        CRefcountPtr<CReportDocument> report;
        documents->GetReportDocument(document, report);
        // Conversion comes before the sections are read, so the recorded indices and counts
        // describe the converted document.
        report->ConvertLegacy();
        report->SetDataProvider(provider);
        std::vector<CRefcountPtr<CReportSection>> frames;
        report->GetFrameSections(frames);
        for (const auto& frame : frames)
            m_sections.emplace_back(frame->GetIndex(), frame->GetInfraredCount());
        // AddFrame takes the last entry as the highest index and Finish deletes from the back, so
        // both depend on this ascending order.
        std::stable_sort(m_sections.begin(), m_sections.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        m_document = report;
    }
    catch (const _com_error&)
    {
        // The destructor does not run for an object whose constructor throws, so Abort cannot
        // clean up and the document is closed here.
        SilentCloseWordDocument(document);
        throw;
    }
    // This must follow the setting of m_document, which RunMacro uses without a check.
    RunMacro("SkandorStarted", 0);
    CProgramLogger(kConstructScope).Log("Report started.");
}

CWordReportFileCreator::~CWordReportFileCreator()
{
    // An exception that left a destructor would end the process, so a COM error from closing the
    // document is dropped here.
    try
    {
        Abort();
    }
    catch (const _com_error&)
    {
    }
}

// Guards the calls that cannot work without a document: it turns a finished or aborted state into
// E_FAIL instead of a null pointer.
CReportDocument* CWordReportFileCreator::Generating()
{
    if (!m_document)
        _com_issue_error(E_FAIL);
    return m_document;
}

bool CWordReportFileCreator::IsVisible()
{
    return wordcall::Long(WindowOf(Generating()), WindowVisible) != 0;
}

void CWordReportFileCreator::SetVisible(bool visible)
{
    wordcall::Put(WindowOf(Generating()), WindowVisible, Arg(visible));
}

HWND CWordReportFileCreator::GetWindowHandle()
{
    return Word::FindWordWindowHandle(WindowOf(Generating()));
}

// Counts by asking for images 0, 1, 2 and so on until one gives 0 or raises an error. With answers
// for 0, 1 and 2 but not for 3 the count is 3; an image behind a gap is not counted.
int CWordReportFileCreator::InfraredImageCount(IReportFrameData* frameData)
{
    if (!frameData)
        return 1;
    CReportClipartTraits clipart("Infrared", CString(), CString(), 0, 0, SIZE{0, 0}, 0, 0);
    CReportFrameDataImageParams::Traits traits;
    traits.clipartId = clipart.GetId();
    traits.options = clipart.GetOptions();
    traits.allowedOptions = clipart.GetAllowedOptions();
    int count = 0;
    // A frame that answers for every probed index has them all: the count is the number probed.
    for (int i = 0; i < kMaxProbedImages; ++i, ++count)
    {
        traits.infraredImageIndex = i;
        const CReportFrameDataImageParams params(traits, 0, SIZE{0, 0});
        int answer = 0;
        try
        {
            answer = frameData->GetImage(params, nullptr);
        }
        catch (const _com_error&)
        {
            answer = 0;
        }
        catch (CException* e)
        {
            // This exception is thrown as a pointer, so the handler has to free it.
            e->Delete();
            answer = 0;
        }
        if (answer == 0)
            break;
    }
    // A frame without infrared images still counts as 1, as does a null frame, so it is matched
    // like a frame with one image.
    return std::max(count, 1);
}

// Returns a position in the vector, not the word processor's section index. With counts 1, 2 and
// 4, a frame of 3 images gets position 2 (the 4, one above) although the 2 is just as near; a
// frame of 5 also gets position 2, as the largest below.
int CWordReportFileCreator::ChooseTemplateSection(const std::vector<std::pair<long, int>>& sections, int n)
{
    int above = -1, below = -1;
    // These starting values are also limits: a section whose count differs from n by 1000 or more
    // is not chosen unless it is an exact match. The strict comparisons below keep the first of
    // equal counts.
    int aboveDiff = 1000, belowDiff = -1000;
    for (size_t i = 0; i < sections.size(); ++i)
    {
        const int diff = sections[i].second - n;
        if (diff == 0)
            return static_cast<int>(i);
        if (diff > 0 && diff < aboveDiff)
        {
            aboveDiff = diff;
            above = static_cast<int>(i);
        }
        else if (diff < 0 && diff > belowDiff)
        {
            belowDiff = diff;
            below = static_cast<int>(i);
        }
    }
    return above >= 0 ? above : below;
}

void CWordReportFileCreator::AddFrame(const ReportFrameIds& frame, IReportFrameData* frameData)
{
    if (!m_document)
        return;
    const CProgramLogger log(kAddFrameScope);
    log.Log("Adding new frame.");
    const int chosen = ChooseTemplateSection(m_sections, InfraredImageCount(frameData));
    // A negative result means that no section was recorded or fits; past this check m_sections is
    // not empty, so back() below is valid.
    if (chosen < 0)
        return;
    // Counted before the position is worked out, so the first copy lands directly behind the last
    // template section. With template frames at 2 and 4, the copies go to 5, 6, 7 and so on.
    ++m_frames;
    // Frames follow the template's frame sections in the order they come, before any text section
    // behind the last of them.
    const long position = m_sections.back().first + m_frames;
    const bool newPage = !m_document->HasReportFlags(CReportDocument::e_FramesSharePages);
    CRefcountPtr<CReportSection> section =
        m_document->InsertSectionCopy(position, m_sections[static_cast<size_t>(chosen)].first, newPage);

    CRefcountPtr<ReportFormulaCollection> formulas;
    CRefcountPtr<CReportFieldScheme> scheme;
    // The field scheme is fetched only when there are formulas to work on; otherwise FillFrame
    // gets a null scheme.
    if (m_document->GetFormulas(formulas) && formulas && !formulas->m_formulas.empty())
        m_document->GetFieldScheme(scheme, 3);
    section->FillFrame(frame, frameData, scheme, formulas);
    RunMacro("SkandorFrameAdded", position);
    log.Log("New frame added.");
}

void CWordReportFileCreator::Finish(CRefcountPtr<IReportEditor>& editor)
{
    CReportDocument* const document = Generating();
    const CProgramLogger log(kFinishScope);
    log.Log("Finishing report.");
    // Deleted from the highest index down, since each deletion shifts the sections behind it. With
    // frames at 2 and 4, removing 2 first would turn 4 into 3.
    for (auto it = m_sections.rbegin(); it != m_sections.rend(); ++it)
        document->DeleteSection(it->first);
    m_sections.clear();
    document->UpdateSummaryTables();
    RunMacro("SkandorFinished", 0);
    CRefcountPtr<CWordReportEditor> made(new CWordReportEditor(document));
    if (document->HasReportDocumentProperties())
        made->ShowDocumentPropertiesWhenVisible();
    editor = made;
    // Cleared only after the macro, which needs m_document, and after the editor has taken its own
    // reference, which keeps the document alive. From here on Abort and the destructor leave the
    // document alone.
    m_document = nullptr;
    log.Log("Report finished.");
}

void CWordReportFileCreator::Abort()
{
    if (!m_document)
        return;
    // The local reference keeps the document alive while it is closed. The member is cleared
    // first, so a call that comes in during closing finds the creator already aborted.
    CRefcountPtr<CReportDocument> document = m_document;
    m_document = nullptr;
    m_sections.clear();
    SilentCloseWordDocument(document->GetWordDocument());
    CProgramLogger(kAbortScope).Log("Report aborted.");
}

// Runs a macro with the document and two further arguments. A section index above 0 is passed on
// as a long together with the short -1; with 0, as at start and finish, both are marked as left
// out.
void CWordReportFileCreator::RunMacro(const char* name, long sectionIndex)
{
    VARIANT second, third;
    VariantInit(&second);
    VariantInit(&third);
    if (sectionIndex > 0)
    {
        second.vt = VT_I4;
        second.lVal = sectionIndex;
        third.vt = VT_I2;
        third.iVal = -1;
    }
    else
    {
        // VT_ERROR with DISP_E_PARAMNOTFOUND is the Automation convention for an optional argument
        // that was not given.
        second.vt = third.vt = VT_ERROR;
        second.scode = third.scode = DISP_E_PARAMNOTFOUND;
    }
    // A template without the macro, or whose macro fails, is no error; only a run is logged.
    const HRESULT hr = RunWordMacro(m_application, name, m_document->GetWordDocument(), second, third);
    if (SUCCEEDED(hr))
        CProgramLogger(kMacroScope).Log("%s macro called.", name);
}
} // namespace quarnet
