#pragma once
// The window of the "Comments" pane: a multi-line field that shows and edits the notations text
// of the image on show. It follows the thermogram document through the application messages and
// is empty and disabled while no image set is open.

#include "afx/Wnd.h"
#include "basalt/NoAccelEdit.h"
#include "korvalis/shell/AppMessageSubscriber.h"
#include "win/String.h"

namespace quarnet
{
class ThermoDoc;

class CommentsWindow : public CWnd, public AppMessageSubscriber
{
public:
    enum
    {
        kEditId = 1
    };

    CommentsWindow();
    ~CommentsWindow() override;

    // A child of the parent (the main frame) with the pane's id 6.
    BOOL Create(CWnd* parent);
    // Shows the document's notations text (empty without a document); with enable set, the field
    // is enabled exactly when there is a document. While the pane is hidden the update waits until
    // it is shown.
    void Update(int enable);
    bool IsUpdatePending() const { return m_pending; }
    void OnAppMessage(const AppMessage& message) override;

    NoAccelEdit& GetEdit() { return m_edit; }
    ThermoDoc* GetDocument() const;

protected:
    afx_msg int OnCreate(LPCREATESTRUCT lpCreateStruct);
    afx_msg void OnSize(UINT type, int cx, int cy);
    afx_msg void OnNcPaint();
    afx_msg void OnShowWindow(BOOL show, UINT status);
    afx_msg void OnEditChange();
    DECLARE_MESSAGE_MAP()

private:
    NoAccelEdit m_edit;
    ThermoDoc* m_document = nullptr;
    CString m_shown;
    bool m_pending = false;
    int m_pendingEnable = 0;

    void Apply(int enable);
};
} // namespace quarnet
