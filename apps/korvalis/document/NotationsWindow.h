#pragma once
// The "Notations" pane: edits the notations of the image on show over the set that applies to
// it. Edits go back to the document when the frame is left or the program is idle, only while the
// same picture is on show.

#include "korvalis/document/NotationsBriefcase.h"
#include "korvalis/shell/AppMessageSubscriber.h"
#include "ovlogic_desk/LegacyNotationsEditor.h"

namespace quarnet
{
class CThermo;
class ThermoDoc;

class NotationsWindow : public CLegacyNotationsEditor, public AppMessageSubscriber, public NotationsBriefcaseEventSink
{
public:
    static constexpr UINT ID_NOTATIONS_SET = 33642;

    NotationsWindow();
    ~NotationsWindow() override;

    ThermoDoc* GetDocument() const { return m_document; }
    void SetDocument(ThermoDoc* document) { m_document = document; }
    // Reloads now when the pane shows, else when it is next shown.
    void RequestRefresh();
    void Reload();
    // Hands the edits to the document (see the class comment).
    void CommitEdits();
    // Shows the pane for single frames, closes it otherwise.
    void UpdatePaneVisibility();
    bool IsRefreshPending() const { return m_refreshPending; }

    void OnAppMessage(const AppMessage& message) override;
    void OnNotationsBriefcaseChanged(NotationsBriefcase* briefcase) override;

protected:
    void OnEditorEvent(int kind, bool& answer) override;
    void PrepareContextMenu(CMenu& menu) override;
    BOOL OnCmdMsg(UINT nID, int nCode, void* pExtra, void* pHandlerInfo) override;

    afx_msg int OnCreate(LPCREATESTRUCT create);
    afx_msg void OnDestroy();
    afx_msg void OnShowWindow(BOOL show, UINT status);
    afx_msg void OnGetMinMaxInfo(MINMAXINFO* info);
    afx_msg void OnSetFocus(CWnd* old);
    afx_msg void OnKillFocus(CWnd* next);
    DECLARE_MESSAGE_MAP()

private:
    NotationsBriefcase* GetBriefcase() const;
    void Listen(bool on);

    ThermoDoc* m_document = nullptr;
    bool m_refreshPending = false;
    // The picture whose notations are loaded: its thermogram and frame; none when null.
    const CThermo* m_loadedThermo = nullptr;
    int m_loadedFrame = -1;
    NotationsBriefcase* m_listening = nullptr;
};

// Makes the pane's window as a child of the main frame (control id 24).
BOOL CreateNotationsWindow(NotationsWindow* window, CWnd* parent);
} // namespace quarnet
