#pragma once
// The client window of the organiser's main frame: it hosts the current view's window, fitted to
// its whole area.

#include "basalt_desk/ClientResizeWnd.h"

namespace quarnet
{
class CClientView : public CClientResizeWnd
{
public:
    CWnd* GetViewWindow() const { return m_viewWindow; }
    void SetViewWindow(CWnd* window) { m_viewWindow = window; }

protected:
    BOOL PreCreateWindow(CREATESTRUCT& cs) override;

private:
    CWnd* m_viewWindow = nullptr;
};
} // namespace quarnet
