#pragma once
// A graph diagram shown in a window: CGraphDiagramWndImpl paints it, keeps its client rectangle,
// repaints the window when the diagram asks, and answers tooltips with the value under the mouse.
// It takes the window's mouse messages through CTakeOutMessageSource, a window that lets a
// registered handler take messages out before its own handling. GraphDiagramDrawing draws a
// diagram for the exporters (pictures, clipboard).

#include "afx/Wnd.h"
#include "basalt/Drawing.h"
#include "win/Geometry.h"
#include "win/String.h"

#include <vector>

namespace quarnet
{
class GraphDiagram;

class ITakeOutMessageHandler
{
public:
    // True when the handler took the message (result set); the window's own handling is skipped.
    virtual bool TakeOutMessage(CWnd* window, UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) = 0;

protected:
    ~ITakeOutMessageHandler() = default;
};

template <class Base> class CTakeOutMessageSource : public Base
{
public:
    void AddTakeOutHandler(ITakeOutMessageHandler* handler)
    {
        if (handler)
            m_handlers.push_back(handler);
    }
    void RemoveTakeOutHandler(ITakeOutMessageHandler* handler)
    {
        for (auto& slot : m_handlers)
            if (slot == handler)
                slot = nullptr;
    }

protected:
    BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) override
    {
        // By index: a handler may remove itself while it runs.
        for (size_t i = 0; i < m_handlers.size(); ++i)
        {
            LRESULT result = 0;
            if (m_handlers[i] && m_handlers[i]->TakeOutMessage(this, message, wParam, lParam, &result))
            {
                if (pResult)
                    *pResult = result;
                return TRUE;
            }
        }
        return Base::OnWndMsg(message, wParam, lParam, pResult);
    }

private:
    std::vector<ITakeOutMessageHandler*> m_handlers;
};

class CGraphDiagramWndImpl : public ITakeOutMessageHandler
{
public:
    // The diagram must outlive this object.
    explicit CGraphDiagramWndImpl(GraphDiagram* diagram);
    virtual ~CGraphDiagramWndImpl();
    CGraphDiagramWndImpl(const CGraphDiagramWndImpl&) = delete;
    CGraphDiagramWndImpl& operator=(const CGraphDiagramWndImpl&) = delete;

    // The window that shows the diagram (it is invalidated when the diagram asks for paint); null
    // detaches.
    void Attach(CWnd* window);
    GraphDiagram* GetDiagram() const { return m_diagram; }

    void SetClientRect(const CRect& rect) { m_client = rect; }
    const CRect& GetClientRect() const { return m_client; }
    // Paints the diagram into the client rectangle (flicker-free through a memory context).
    void Paint(CDC* dc);

    void EnableToolTips(bool enable) { m_tips = enable; }
    bool ToolTipsEnabled() const { return m_tips; }
    // The tooltip at a client point: the x value and each shown graph's nearest value there;
    // empty outside the plot or without graphs.
    CString GetToolTipText(CPoint point) const;
    // The tooltip text the mouse last asked for.
    const CString& GetCurrentToolTip() const { return m_currentTip; }

    bool TakeOutMessage(CWnd* window, UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;

private:
    GraphDiagram* m_diagram;
    CWnd* m_window = nullptr;
    CRect m_client;
    bool m_tips = false;
    CString m_currentTip;
};

// The diagram as a drawing: at the given size, or (-1) at the size it was last painted at (600 x
// 400 before its first paint).
class GraphDiagramDrawing : public IDrawing
{
public:
    GraphDiagramDrawing(GraphDiagram* diagram, int width, int height);
    CSize GetDrawingSize() override;
    void DrawDrawing(CDC* dc, const CRect& rect) override;

private:
    GraphDiagram* m_diagram;
    int m_width;
    int m_height;
};
} // namespace quarnet
