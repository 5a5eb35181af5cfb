/*
 * Runs one editing session for a report frame. The constructor opens the image, activates the main
 * window and joins its event sinks; from then on a bar command, the closing window or the report
 * logic ends the session through Stop. The feedback pointer doubles as the session flag, so a Stop
 * that finds it null only leaves the sinks. Without a main window there is no bar and no events,
 * yet Stop still reports to the feedback.
 */
#include "korvalis/reports/KorvalisReportFrameEditor.h"

#include "afx/Ole.h"
#include "afx/WinApp.h"
#include "basalt/TranslatorCSV.h"
#include "basalt_desk/DumpComErrorHandler.h"
#include "com/ComError.h"
#include "korvalis/document/ThermoDoc.h"
#include "korvalis/reports/KorvalisReportDataProvider.h"
#include "korvalis/shell/KorvalisApp.h"
#include "korvalis/shell/MainFrame.h"
#include "xtp/CommandBars.h"

namespace quarnet
{
namespace
{
CMainFrame* FrameEditorMainFrame()
{
    CWinApp* app = AfxGetApp();
    return app ? dynamic_cast<CMainFrame*>(app->m_pMainWnd) : nullptr;
}

ThermoDoc* FrameEditorDocument()
{
    auto* app = dynamic_cast<KorvalisApp*>(AfxGetApp());
    return app ? app->GetThermoDoc() : nullptr;
}
} // namespace

KorvalisReportFrameEditor::KorvalisReportFrameEditor(const CReportFrameEditorStartupInfo& startup,
                                                     IReportFrameEditorFeedback* feedback)
    : m_frame(FrameEditorMainFrame()), m_feedback(feedback)
{
    // The program stays when the report's COM clients let go of it.
    AfxOleSetUserCtrl(TRUE);
    OpenReportImage(startup.GetImageKey(), 1);
    if (m_frame)
    {
        m_frame->ActivateFrame(-1);
        m_frame->AddSink(*this);
        m_listening = true;
    }
    ShowReportBar(true);
}

KorvalisReportFrameEditor::~KorvalisReportFrameEditor()
{
    StopListening();
}

// The main frame keeps plain pointers to its sinks: an editor leaves it however it ends, with a
// feedback or without one.
void KorvalisReportFrameEditor::StopListening()
{
    // The flag lets both Stop and the destructor come here: the sink is removed once, and a
    // session that never joined removes nothing.
    if (m_listening && m_frame)
        m_frame->RemoveSink(*this);
    m_listening = false;
}

HWND KorvalisReportFrameEditor::GetWindow() const
{
    return m_frame ? m_frame->GetSafeHwnd() : nullptr;
}

void KorvalisReportFrameEditor::ShowReportBar(bool show)
{
    if (!m_frame)
        return;
    if (CXTPToolBar* bar = m_frame->GetReportToolBar())
        bar->SetVisible(show ? TRUE : FALSE);
}

void KorvalisReportFrameEditor::Stop(int apply)
{
    StopListening();
    if (!m_feedback)
        return;
    // The feedback calls may make the report drop its reference to this editor, while m_feedback
    // is still written below.
    CRefcountPtr<KorvalisReportFrameEditor> keep(this);
    ShowReportBar(false);
    CRefcountPtr<IReportFrameEditorFeedback> feedback = m_feedback;
    try
    {
        ThermoDoc* document = FrameEditorDocument();
        if (apply && document)
        {
            // The report asks the provider for the frame's data under the key it gets back.
            const CReportFrameEditorResultInfo result(GetCurrentReportImageKeyParts(document).Join(), CString());
            feedback->Apply(result);
        }
        else
            feedback->Cancel();
        feedback->ActivateWindow();
    }
    catch (const _com_error& error)
    {
        CDumpComErrorHandler::ShowDumpErrorDialog(TranslateText("QV001207", "Report server error has happened."),
                                                  error);
    }
    // Also reached after a COM error, so a failed hand-over ends the session too.
    m_feedback = nullptr;
}

void KorvalisReportFrameEditor::OnReportBarCommand(CMainFrame*, UINT id)
{
    if (id == kApplyCommand)
        Stop(1);
    else if (id == kCloseCommand)
        Stop(0);
}

void KorvalisReportFrameEditor::OnMainFrameClose(CMainFrame*)
{
    Stop(0);
}

void KorvalisReportFrameEditor::OnMainFrameDestroy(CMainFrame*)
{
    // Stop needs m_frame to leave the sinks and hide the bar, so the pointer is cleared only
    // afterwards.
    Stop(0);
    m_frame = nullptr;
}
} // namespace quarnet
