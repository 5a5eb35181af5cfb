/*
 * Lets one frame at a time be edited in the host's editor and tells the report's feedback how it
 * ended. Start records the new bridge in a static pointer; the host ends the editing through
 * FinishRunning, the report through Stop, and both clear the feedback and the pointer before they
 * call Apply or Cancel. A feedback that is still set marks a bridge as running. The static pointer
 * holds no reference, so the destructor clears it and the methods that end a bridge hold one of
 * their own meanwhile.
 */
#include "skandor_logic/StaticReportFrameEditor.h"

namespace quarnet
{
namespace
{
CStaticReportFrameEditorBridge*& RunningStaticBridge()
{
    static CStaticReportFrameEditorBridge* running = nullptr;
    return running;
}
} // namespace

CStaticReportFrameEditorBridge::CStaticReportFrameEditorBridge(const EditorGetter& getter,
                                                               IReportFrameEditorFeedback* feedback)
    : m_getter(getter), m_feedback(feedback)
{
}

CStaticReportFrameEditorBridge::~CStaticReportFrameEditorBridge()
{
    // Another bridge may have become the running one by now, and its entry must stay.
    if (RunningStaticBridge() == this)
        RunningStaticBridge() = nullptr;
}

void CStaticReportFrameEditorBridge::Start(const EditorGetter& getter, const CReportFrameEditorStartupInfo& startup,
                                           IReportFrameEditorFeedback* feedback, CRefcountPtr<IReportFrameEditor>& out)
{
    out = nullptr;
    CStaticReportFrameEditor* editor = getter ? getter() : nullptr;
    if (!editor)
        return;
    // One frame is edited in the host's window at a time: a frame still being edited is given up.
    if (CStaticReportFrameEditorBridge* running = RunningStaticBridge())
    {
        CRefcountPtr<CStaticReportFrameEditorBridge> keep(running);
        running->Stop();
    }
    CRefcountPtr<CStaticReportFrameEditorBridge> bridge(new CStaticReportFrameEditorBridge(getter, feedback));
    // Recorded before the editor starts, so that code run from within the editor's Start already
    // finds this bridge.
    RunningStaticBridge() = bridge;
    editor->Start(startup);
    out = static_cast<CStaticReportFrameEditorBridge*>(bridge);
}

CStaticReportFrameEditorBridge* CStaticReportFrameEditorBridge::GetRunning()
{
    return RunningStaticBridge();
}

bool CStaticReportFrameEditorBridge::FinishRunning(bool apply)
{
    CStaticReportFrameEditorBridge* running = RunningStaticBridge();
    if (!running)
        return false;
    CRefcountPtr<CStaticReportFrameEditorBridge> keep(running);
    return running->Finish(apply);
}

void CStaticReportFrameEditorBridge::Stop()
{
    // Without a feedback the editing has already ended, so a second Stop does nothing.
    if (!m_feedback)
        return;
    CRefcountPtr<CStaticReportFrameEditorBridge> keep(this);
    CStaticReportFrameEditor* editor = m_getter ? m_getter() : nullptr;
    CReportFrameEditorResultInfo result{CString(), CString()};
    CRefcountPtr<IReportFrameData> data;
    // The editor's answer is ignored: unlike Finish, this way of ending cannot be refused.
    if (editor)
        editor->Stop(false, result, data);
    // The feedback moves to a local and the bridge is marked as ended before the call: if Cancel
    // leads back into Stop or Start, this bridge is no longer running and does not report twice.
    CRefcountPtr<IReportFrameEditorFeedback> feedback = m_feedback;
    m_feedback = nullptr;
    if (RunningStaticBridge() == this)
        RunningStaticBridge() = nullptr;
    feedback->Cancel();
}

bool CStaticReportFrameEditorBridge::Finish(bool apply)
{
    if (!m_feedback)
        return false;
    CRefcountPtr<CStaticReportFrameEditorBridge> keep(this);
    CStaticReportFrameEditor* editor = m_getter ? m_getter() : nullptr;
    CReportFrameEditorResultInfo result{CString(), CString()};
    CRefcountPtr<IReportFrameData> data;
    // A refusal returns before the feedback or the static pointer changes, so the bridge keeps
    // running and can be finished later. When the getter gives no editor, data stays null and the
    // editing ends as cancelled even with apply.
    if (editor && !editor->Stop(apply, result, data))
        return false; // the user stays in the editor (the view could not save)
    CRefcountPtr<IReportFrameEditorFeedback> feedback = m_feedback;
    m_feedback = nullptr;
    if (RunningStaticBridge() == this)
        RunningStaticBridge() = nullptr;
    // The report fetches the frame's data by its id; an apply without a frame id changes nothing.
    if (apply && data && !result.GetImageKey().IsEmpty())
        feedback->Apply(result);
    else
        feedback->Cancel();
    // True says only that the editing ended; an apply that turned into a cancel gives it too.
    return true;
}
} // namespace quarnet
