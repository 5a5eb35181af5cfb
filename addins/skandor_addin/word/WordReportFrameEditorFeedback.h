#pragma once
// What a host program's frame editor reports back to: the clipart (or, without one, the image
// index) of one report section whose frame the user edits. The editor's result refills the
// clipart and the section's values.

#include "basalt/RefCount.h"
#include "skandor_logic/ReportDataProvider.h"

namespace quarnet
{
class CReportDocument;
class CReportSection;
class IComNativeReportClipart;

class CWordReportFrameEditorFeedback : public IReportFrameEditorFeedback, public IRefCounterT<CRefCountMultiThreadModel>
{
public:
    // clipart may be null (the section's image is browsed without one at the insertion point).
    CWordReportFrameEditorFeedback(CReportDocument* document, CReportSection* section, int imageIndex,
                                   IComNativeReportClipart* clipart);
    ~CWordReportFrameEditorFeedback() override;

    // The result's frame id and editor text go to the clipart; with frame data for the frame (from
    // the document's provider) the section refills the image. A COM error on the way is shown in
    // the add-in's COM error dialog ("QV001207") and goes no further.
    void Apply(const CReportFrameEditorResultInfo& result) override;
    void Cancel() override {}
    // Brings the report document's word processor window to the front.
    void ActivateWindow() override;
    HWND GetWindowHandle();

private:
    void ApplyResult(const CReportFrameEditorResultInfo& result);

    CRefcountPtr<CReportDocument> m_document;
    CRefcountPtr<CReportSection> m_section;
    int m_imageIndex;
    IComNativeReportClipart* m_clipart;
};
} // namespace quarnet
