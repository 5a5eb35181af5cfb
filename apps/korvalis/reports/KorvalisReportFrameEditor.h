#pragma once
// Editing a report frame back in the program: the word processor's add-in asks the report data
// provider to start an editor, the program opens the frame's image, comes to the front and shows
// its "Report" bar. "Apply" hands the image on show back to the report through the feedback,
// "Close" (or closing the program) ends the editing without a change.

#include "basalt/RefCount.h"
#include "korvalis/shell/MainFrameEventSink.h"
#include "skandor_logic/ReportDataProvider.h"

namespace quarnet
{
class CMainFrame;

class KorvalisReportFrameEditor : public IReportFrameEditor,
                                  public MainFrameEventSink,
                                  public IRefCounterT<CRefCountMultiThreadModel>
{
public:
    // Report bar commands.
    static constexpr UINT kApplyCommand = 1035;
    static constexpr UINT kCloseCommand = 1036;

    // Opens the image of the startup key (the editing starts even when it cannot be opened),
    // activates the main window and shows the "Report" bar.
    KorvalisReportFrameEditor(const CReportFrameEditorStartupInfo& startup, IReportFrameEditorFeedback* feedback);
    ~KorvalisReportFrameEditor() override;

    // The main window's handle; null without one.
    HWND GetWindow() const;
    // Ends the editing: with apply, the image on show goes back to the report (cancelled without a
    // thermogram document); without, the report is told the editing was cancelled. Later calls do
    // nothing.
    void Stop(int apply);
    // The report logic ends the editing without a change.
    void Stop() override { Stop(0); }
    int IsEditing() const { return m_feedback ? 1 : 0; }

    void OnReportBarCommand(CMainFrame* frame, UINT id) override;
    void OnMainFrameClose(CMainFrame* frame) override;
    void OnMainFrameDestroy(CMainFrame* frame) override;

private:
    void ShowReportBar(bool show);
    void StopListening();

    CMainFrame* m_frame;
    CRefcountPtr<IReportFrameEditorFeedback> m_feedback;
    bool m_listening = false;
};
} // namespace quarnet
