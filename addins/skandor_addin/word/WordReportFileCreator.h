#pragma once
// A whole report generated in the word processor for a host program. The creator makes a new
// document from the template; for each report frame it copies the template's frame section whose
// number of infrared cliparts fits the frame's images, behind the template's last frame section,
// and fills the copy from the frame's data; at the end the template's own frame sections go and
// the document is handed to an editor. Three document macros ("SkandorStarted",
// "SkandorFrameAdded", "SkandorFinished") let a template add its own behaviour.

#include "basalt/RefCount.h"
#include "com/ComPtr.h"
#include "com/Dispatch.h"
#include "skandor_logic/ReportFileCreator.h"

#include <utility>
#include <vector>

namespace quarnet
{
class CReportDocument;
class CReportDocumentManager;
class CWordReportEditor;
class IReportDataProvider;
class IReportFrameData;

class CWordReportFileCreator : public IReportFileCreator, public IRefCounterT<CRefCountMultiThreadModel>
{
public:
    // Probing a frame's images stops after this many.
    static constexpr int kMaxProbedImages = 100;

    // Makes the document from the template, links it to the provider and runs "SkandorStarted".
    // Raises the word processor's COM errors (a document already made is closed first).
    CWordReportFileCreator(IDispatch* application, const CString& templatePath, IReportDataProvider* provider,
                           CReportDocumentManager* documents);
    // A creator still generating aborts.
    ~CWordReportFileCreator() override;

    // The window operations and Finish raise E_FAIL once the creator is finished or aborted.
    bool IsVisible() override;
    void SetVisible(bool visible) override;
    HWND GetWindowHandle() override;
    // Nothing once finished or aborted, and nothing when the template has no frame section.
    void AddFrame(const ReportFrameIds& frame, IReportFrameData* frameData) override;
    void Finish(CRefcountPtr<IReportEditor>& editor) override;
    void Abort() override;

    // The number of infrared images a frame delivers (probed from index 0; at least 1, at most
    // kMaxProbedImages).
    static int InfraredImageCount(IReportFrameData* frameData);
    // The template frame section for a frame of n images: the first of exactly n, else the
    // smallest above, else the largest below; -1 when there is none. Sections are pairs (word
    // processor's section index, infrared count) in ascending index order.
    static int ChooseTemplateSection(const std::vector<std::pair<long, int>>& sections, int n);

    const std::vector<std::pair<long, int>>& GetTemplateSections() const { return m_sections; }
    CReportDocument* GetReportDocument() const { return m_document; }

private:
    CReportDocument* Generating();
    void RunMacro(const char* name, long sectionIndex);

    CComPtr<IDispatch> m_application;
    CRefcountPtr<CReportDocument> m_document;
    std::vector<std::pair<long, int>> m_sections;
    long m_frames = 0;
};
} // namespace quarnet
