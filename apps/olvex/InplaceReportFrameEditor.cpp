/*
 * Runs one in-place edit of an infrared picture that belongs to a report. Create filters the
 * request, and Open turns the frame path into a folder image, loads it and puts an editor window
 * over the picture. The edit ends either when the window tells its listener that it closed or when
 * the report calls Stop. Both ways go through Finish, which empties m_feedback before it answers,
 * so the report gets one Apply or one Cancel. A non-null m_feedback is thus also the mark of a
 * running edit.
 */
#include "olvex/InplaceReportFrameEditor.h"

#include "afx/MessageBox.h"
#include "basalt/TranslatorCSV.h"
#include "basalt_desk/DumpComErrorHandler.h"
#include "com/ComError.h"
#include "olvex/MainFrame.h"
#include "olvex/OlvexReportDataProvider.h"
#include "olvex/ReportFrameEditor.h"
#include "ovlogic_desk/OvAnalysisView.h"
#include "ovlogic_desk/OvShell.h"

namespace quarnet
{
CInplaceReportFrameEditor::CInplaceReportFrameEditor(const CReportFrameEditorStartupInfo& startup,
                                                     IReportFrameEditorFeedback* feedback)
    : m_feedback(feedback), m_framePath(startup.GetImageKey())
{
}

CInplaceReportFrameEditor::~CInplaceReportFrameEditor()
{
    if (m_window)
    {
        // The listener goes first, so that destroying the window cannot call back into an object
        // already being destroyed.
        m_window->SetListener(nullptr);
        if (m_window->GetSafeHwnd())
            m_window->DestroyWindow();
    }
}

CRefcountPtr<CInplaceReportFrameEditor> CInplaceReportFrameEditor::Create(const CReportFrameEditorStartupInfo& startup,
                                                                          IReportFrameEditorFeedback* feedback)
{
    const CReportFrameEditorStartupInfo::Clipart* clipart = startup.GetClipart();
    // Open relies on this test: it reads the clipart without checking the pointer again.
    if (!clipart || !clipart->traits || clipart->traits->GetId() != "Infrared")
        return {};
    CRefcountPtr<CInplaceReportFrameEditor> editor(new CInplaceReportFrameEditor(startup, feedback));
    if (!editor->Open(startup))
    {
        // Nothing was handed over: the report hears nothing from an editor that never opened.
        editor->m_feedback = nullptr;
        return {};
    }
    return editor;
}

bool CInplaceReportFrameEditor::Open(const CReportFrameEditorStartupInfo& startup)
{
    CMainFrame* frame = GetOlvexMainFrame();
    CPidl pidl;
    if (!frame || !frame->GetShell() || !DecodeFramePath(m_framePath, pidl))
        return false;
    COvShellItemRef item = frame->GetShell()->BindToObject(pidl, TRUE);
    if (!item)
        return false;
    m_frameMeasurement = GetReportFrameMeasurement(item);
    if (!m_frameMeasurement.image)
        return false;
    // The measurement list given to the window is a plain pointer into this folder, so the member
    // holds the folder for as long as the edit lasts.
    m_listOwner = m_frameMeasurement.folder;
    if (!m_listOwner)
        return false;
    const CReportFrameEditorStartupInfo::Clipart* clipart = startup.GetClipart();
    const int imageNumber = clipart->traits ? clipart->traits->GetImageIndex() : 0;
    MeasurementList* list = &m_listOwner->GetMeasurementList();
    if (!GetMeasurementForReportFrame(list, m_frameMeasurement, imageNumber, m_image, m_editable))
        return false;
    // Editor data the report keeps may be damaged: it then shows the whole image.
    m_editorData.Deserialize(clipart->editorData);
    auto* window = new CInplaceEditorWnd;
    if (!window->Open(nullptr, CRect(clipart->screenRect), list, m_image.get(), m_editorData.GetVisiblePart()))
        return false; // the window deleted itself
    m_window = window;
    m_window->SetListener(this);
    return true;
}

HWND CInplaceReportFrameEditor::GetWindowHandle() const
{
    return m_window ? m_window->GetSafeHwnd() : nullptr;
}

void CInplaceReportFrameEditor::Stop(bool apply)
{
    // The feedback may release the report's reference to this object during Finish; this one keeps
    // it alive to the last line.
    CRefcountPtr<CInplaceReportFrameEditor> keep(this);
    // Copied because Finish sets m_window to null while the window still has to be destroyed here.
    CInplaceEditorWnd* window = m_window;
    Finish(apply);
    if (window)
    {
        window->SetListener(nullptr);
        if (window->GetSafeHwnd())
            window->DestroyWindow();
    }
    m_window = nullptr;
}

void CInplaceReportFrameEditor::OnInplaceEditorClosed(CInplaceEditorWnd*, BOOL cancelled)
{
    CRefcountPtr<CInplaceReportFrameEditor> keep(this);
    // Changes are saved or dropped before Finish, so the picture is settled by the time the report
    // is told. An unmodified picture is not saved again.
    if (m_editable)
    {
        if (cancelled)
            m_editable->CancelChanges();
        else if (CString error; m_editable->IsModified() && !m_editable->Save(&error))
            AfxMessageBox(TranslateText("OVL0303", "The changes could not be saved:") + "\n\n" + error,
                          MB_ICONERROR | MB_OK);
    }
    Finish(!cancelled);
}

void CInplaceReportFrameEditor::Finish(bool apply)
{
    if (!m_feedback)
        return;
    CRefcountPtr<IReportFrameData> data;
    // Data stays null for a cancelled edit, and that null later selects Cancel and leaves the
    // editor text empty.
    if (apply && m_editable)
        data = new MeasurementReportNormalFrameData(m_listOwner, m_frameMeasurement, GetOlvexReportImageFormat());
    CString editorText;
    if (data && m_window && m_window->GetSafeHwnd() && m_image)
    {
        CInfraredClipartEditorData copy = m_editorData;
        CRect visible = m_window->GetAnalysisView().GetVisiblePart();
        // The visible part is cut to the picture, and a view of the whole picture is stored as an
        // empty rectangle. With a 640 x 480 image, (-10, -10, 650, 490) is cut to (0, 0, 640,
        // 480), equals the bounds and is stored empty; (100, 50, 400, 300) is stored as it is.
        const CRect bounds(0, 0, m_image->GetWidth(), m_image->GetHeight());
        visible.IntersectRect(&visible, &bounds);
        copy.SetVisiblePart(visible == bounds ? CRect() : visible);
        editorText = copy.Serialize();
    }
    const CReportFrameEditorResultInfo result(m_framePath, editorText);
    // The members are emptied before the call. A Stop or a close that arrives from inside Apply or
    // Cancel then finds no feedback, and Finish returns at its first test.
    CRefcountPtr<IReportFrameEditorFeedback> feedback = m_feedback;
    m_feedback = nullptr;
    m_window = nullptr;
    try
    {
        if (data)
            feedback->Apply(result);
        else
            feedback->Cancel();
    }
    catch (const _com_error& error)
    {
        CDumpComErrorHandler::ShowDumpErrorDialog(TranslateText("QV001207", "Report server error has happened."),
                                                  error);
    }
}
} // namespace quarnet
