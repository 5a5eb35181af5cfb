#pragma once
// Frame editing in a host program's own main window: the host's editor (a CStaticReportFrameEditor)
// is started with the frame to edit and later stopped with the user's choice, and the bridge is
// the report's IReportFrameEditor over it, handing the editor's result to the report's feedback.
// One bridge runs at a time; the host's apply and cancel commands finish it.

#include "basalt/RefCount.h"
#include "skandor_logic/ReportDataProvider.h"
#include "win/Types.h"

#include <functional>

namespace quarnet
{
class CStaticReportFrameEditor
{
public:
    virtual ~CStaticReportFrameEditor() = default;
    // The window the editing happens in; null when there is none.
    virtual HWND GetWindow() = 0;
    // Starts editing the frame of the start-up information.
    virtual void Start(const CReportFrameEditorStartupInfo& startup) = 0;
    // Ends editing: with apply the result carries the frame id (and the editor data) and frameData
    // the frame's data. False when the editor refuses to stop (its view could not save).
    virtual bool Stop(bool apply, CReportFrameEditorResultInfo& result, CRefcountPtr<IReportFrameData>& frameData) = 0;
};

class CStaticReportFrameEditorBridge : public IReportFrameEditor, public IRefCounterT<CRefCountMultiThreadModel>
{
public:
    using EditorGetter = std::function<CStaticReportFrameEditor*()>;

    // Starts the host's editor (the getter's; nothing when it gives none) and makes the bridge the
    // running one, stopping (cancelling) one that ran before. out: the bridge.
    static void Start(const EditorGetter& getter, const CReportFrameEditorStartupInfo& startup,
                      IReportFrameEditorFeedback* feedback, CRefcountPtr<IReportFrameEditor>& out);
    // The running bridge, null when none.
    static CStaticReportFrameEditorBridge* GetRunning();
    // The host's apply (true) or cancel (false) command: the editor stops and the feedback hears of
    // it. False when the editor refused to stop or no bridge runs.
    static bool FinishRunning(bool apply);

    ~CStaticReportFrameEditorBridge() override;

    // IReportFrameEditor: the report asks the editing to end; it counts as cancelled.
    void Stop() override;
    bool IsRunning() const { return m_feedback != nullptr; }
    bool Finish(bool apply);

private:
    CStaticReportFrameEditorBridge(const EditorGetter& getter, IReportFrameEditorFeedback* feedback);
    EditorGetter m_getter;
    CRefcountPtr<IReportFrameEditorFeedback> m_feedback;
};
} // namespace quarnet
