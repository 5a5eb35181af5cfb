#pragma once
// The report frame editor that edits an infrared picture of a report in place: it opens the
// in-place editor window over the picture and hands the result to the report once, when the
// window closes (applied or cancelled) or when the report stops it.

#include "basalt/RefCount.h"
#include "olvex/InplaceEditorWnd.h"
#include "ovlogic_desk/MeasurementReportFrameData.h"
#include "skandor_logic/ReportDataProvider.h"

namespace quarnet
{
class CInplaceReportFrameEditor : public IReportFrameEditor,
                                  public IRefCounterT<CRefCountMultiThreadModel>,
                                  public IInplaceEditorListener
{
public:
    // The editor of an infrared clipart when its window opened; null otherwise (the frame path does
    // not lead to an image in a folder, the image cannot be read, the window cannot be made).
    static CRefcountPtr<CInplaceReportFrameEditor> Create(const CReportFrameEditorStartupInfo& startup,
                                                          IReportFrameEditorFeedback* feedback);
    ~CInplaceReportFrameEditor() override;

    HWND GetWindowHandle() const;
    // The report ends the editing: it counts as cancelled.
    void Stop() override { Stop(false); }
    // Hands the result over and closes the window without being told again.
    void Stop(bool apply);
    bool IsRunning() const { return m_feedback != nullptr; }
    CInplaceEditorWnd* GetWindow() const { return m_window; }
    CMeasurement* GetEditableMeasurement() const { return m_editable.get(); }

    void OnInplaceEditorClosed(CInplaceEditorWnd* window, BOOL cancelled) override;

private:
    CInplaceReportFrameEditor(const CReportFrameEditorStartupInfo& startup, IReportFrameEditorFeedback* feedback);
    bool Open(const CReportFrameEditorStartupInfo& startup);
    void Finish(bool apply);

    CInplaceEditorWnd* m_window = nullptr;
    CRefcountPtr<IReportFrameEditorFeedback> m_feedback;
    CString m_framePath;
    CInfraredClipartEditorData m_editorData;
    COvFolderItemRef m_listOwner;
    ReportFrameMeasurement m_frameMeasurement;
    CMeasurementPtr m_image;
    CMeasurementPtr m_editable;
};
} // namespace quarnet
