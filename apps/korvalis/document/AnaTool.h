#pragma once
// The base of the mouse tools of the thermogram view. A tool has no window of its own: while it is
// attached to a view it works on the view's window handle, so that capture, timers and screen
// conversions act on the view's window. The view hands every window message (and, while it has the
// focus, every command) to the current tool first and runs its own handling only when the tool did
// not consume it.

#include "afx/Wnd.h"

class CCmdUI;

namespace quarnet
{
class ThermoDoc;
class ThermoView;

class AnaTool : public CWnd
{
public:
    AnaTool();
    ~AnaTool() override;
    AnaTool(const AnaTool&) = delete;
    AnaTool& operator=(const AnaTool&) = delete;

    // The command id of the tool's menu item.
    virtual UINT GetKind() const = 0;
    // Attaches to a view (its document and its window handle) or, with null, detaches.
    virtual void SetView(ThermoView* view);
    // The tool becomes (true) or stops being (false) the current tool.
    virtual void OnActivate(bool active);
    // The state of the tool's command item: enabled, checked when the tool is current.
    virtual void UpdateToolButton(CCmdUI* item, bool current);

    // Both answer whether the tool consumed the message or command; a tool without a view consumes
    // nothing.
    BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;
    BOOL OnCmdMsg(UINT nID, int nCode, void* pExtra, void* pHandlerInfo) override;

    ThermoView* GetView() const { return m_view; }
    ThermoDoc* GetThermoDocument() const { return m_document; }
    bool IsHandled() const { return m_handled != 0; }

protected:
    // Handlers that consume their message call this, so that the view skips its own handling.
    void SetHandled() { m_handled = 1; }

    int m_handled = 0;
    ThermoView* m_view = nullptr;
    ThermoDoc* m_document = nullptr;
};
} // namespace quarnet
