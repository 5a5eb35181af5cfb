#pragma once
// The Frame Tag pane of the automation panel: the current frame tag as a link; a click edits it.
// The pane shows while automation runs.

#include "basalt_desk/ClientResizeDlg.h"
#include "korvalis/automation/FrameTagController.h"
#include "korvalis/automation/ProcessControlMode.h"
#include "korvalis/shell/FrontDialog.h"
#include "xtp/HyperLink.h"

namespace quarnet
{
class FrameTagStatusDialog : public CFrontDialog<CClientResizeDlg>,
                             public ProcessControlModeEventSink,
                             public FrameTagControllerEventSink
{
public:
    static constexpr UINT IDD = 404;
    static constexpr UINT kLink = 745;

    // The tag as a link that edits it instead of opening an address.
    class HyperLink : public CXTHyperLink
    {
    public:
        BOOL GotoURL(LPCTSTR url = nullptr, int showCmd = SW_SHOW) override;
    };

    FrameTagStatusDialog();
    ~FrameTagStatusDialog() override;

    // False when the pane already shows a controller.
    BOOL Create(FrameTagController* controller, CWnd* parent);
    FrameTagController* GetController() const { return m_controller; }
    HyperLink& GetLink() { return m_link; }

    // What the pane shows for a tag: the trimmed text, or "No frame tag".
    static CString DisplayText(const CString& tag);
    void ShowTag();
    // Asks for a new tag (the text-entry dialog); OK stores it.
    void EditTag();

    void OnStarted(ProcessControlMode&) override;
    void OnStopped(ProcessControlMode&) override;
    void OnTagChanged(FrameTagController*) override;
    void OnControllerDestroyed(FrameTagController*) override;

protected:
    BOOL OnInitDialog() override;
    afx_msg void OnDestroy();
    afx_msg void OnGetMinMaxInfo(MINMAXINFO* info);
    DECLARE_MESSAGE_MAP()

private:
    void Unsubscribe();
    // Shows or hides this pane in the automation panel.
    void ShowInPanel(bool show);

    FrameTagController* m_controller = nullptr;
    HyperLink m_link;
    bool m_subscribed = false;
};
} // namespace quarnet
