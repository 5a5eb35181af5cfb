/*
 * Keeps the list of open diagram windows and steers them by application messages. While a
 * collection is being read, object messages are ignored and restored windows wait in a second
 * list; the end of reading attaches each to its saved object or discards it. Otherwise an added or
 * activated object raises the windows that already show it, or else goes to the first following
 * window whose diagram accepts it. Both lists hold bare pointers, so a window must be unregistered
 * before it is destroyed.
 */
#include "korvalis/diagrams/ZpDiagramFactory.h"

#include "afx/MDIFrameWnd.h"
#include "afx/WinApp.h"
#include "korvalis/analysis/AnaObject.h"
#include "korvalis/diagrams/ZpDiagram.h"
#include "korvalis/diagrams/ZpDiagramWindow.h"
#include "korvalis/diagrams/ZpTrendMixed.h"
#include "korvalis/document/Collection.h"

#include <algorithm>

namespace quarnet
{
namespace
{
CZpDiagramFactory* g_instance = nullptr;

bool ShowsObject(CZpDiagramWindow* window, AnaObject* object)
{
    CString title;
    AnaObject* shown = nullptr;
    int part = 0;
    window->GetDescription(title, shown, part);
    return shown == object;
}
} // namespace

CZpDiagramFactory::CZpDiagramFactory() : AppMessageSubscriber(1)
{
    g_instance = this;
    KeepTrendWindowFactories();
}

CZpDiagramFactory::~CZpDiagramFactory()
{
    // A factory created later may have taken over the instance pointer, so only the current one
    // clears it.
    if (g_instance == this)
        g_instance = nullptr;
}

CZpDiagramFactory* CZpDiagramFactory::Instance()
{
    return g_instance;
}

void CZpDiagramFactory::RegisterWindow(CZpDiagramWindow* window)
{
    if (window && std::find(m_windows.begin(), m_windows.end(), window) == m_windows.end())
        m_windows.push_back(window);
}

void CZpDiagramFactory::UnregisterWindow(CZpDiagramWindow* window)
{
    // A window can be registered and still be waiting for its saved object, so both lists are
    // purged.
    std::erase(m_windows, window);
    std::erase(m_pending, window);
}

void CZpDiagramFactory::AddPendingWindow(CZpDiagramWindow* window)
{
    if (window && std::find(m_pending.begin(), m_pending.end(), window) == m_pending.end())
        m_pending.push_back(window);
}

CZpDiagramWindow* CZpDiagramFactory::FindWindowForObject(AnaObject* object) const
{
    CZpDiagramWindow* found = nullptr;
    for (CZpDiagramWindow* window : m_windows)
    {
        CZpDiagram* diagram = window->GetDiagram();
        if (!diagram || !diagram->AcceptsObject(object))
            continue;
        // A later accepting window replaces an earlier one: of A, B and C the result is B if only
        // B shows the object, and C if none does.
        found = window;
        if (ShowsObject(window, object))
            break;
    }
    return found;
}

void CZpDiagramFactory::AttachPendingWindows()
{
    // The member list is emptied before the loop, so a window that becomes pending during
    // attachment waits for the next round and does not disturb this iteration.
    std::vector<CZpDiagramWindow*> pending;
    pending.swap(m_pending);
    for (CZpDiagramWindow* window : pending)
        if (!window->AttachSavedObject(SWP_SHOWWINDOW | SWP_NOACTIVATE))
            DiscardDiagramWindow(window);
}

void CZpDiagramFactory::OnAppMessage(const AppMessage& message)
{
    switch (message.code)
    {
    case AppMsg::CollectionReadBegin:
        if (auto* collection = dynamic_cast<CCollection*>(message.source))
        {
            m_loading = true;
            m_loadingDocument = collection->GetDocument();
        }
        break;
    case AppMsg::CollectionRead:
        m_loading = false;
        m_loadingDocument = nullptr;
        AttachPendingWindows();
        break;
    case AppMsg::ObjectAdded:
    case AppMsg::CurrentObjectChanged:
        if (!m_loading)
            OnObjectMessage(static_cast<AnaObject*>(message.data));
        break;
    default:
        break;
    }
}

void CZpDiagramFactory::OnObjectMessage(AnaObject* object)
{
    // An object not yet placed in its document (its added state) is left alone.
    if (!object || !object->TestState(AnaObject::e_StateComplete))
        return;
    bool shown = false;
    BOOL maximized = FALSE;
    if (auto* main = dynamic_cast<CMDIFrameWnd*>(AfxGetMainWnd()))
        main->MDIGetActive(&maximized);
    // Both loops run over a copy, so a change to the member list during the window calls cannot
    // invalidate their iterators.
    const std::vector<CZpDiagramWindow*> windows = m_windows;
    for (CZpDiagramWindow* window : windows)
        if (ShowsObject(window, object))
        {
            shown = true;
            if (!maximized && window->GetSafeHwnd())
                ::SetWindowPos(window->GetSafeHwnd(), HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
        }
    if (shown)
        return;
    for (CZpDiagramWindow* window : windows)
        if (window->HasCapability(CZpDiagramWindow::CapFollowsObjects) && window->GetDiagram() &&
            window->GetDiagram()->AcceptsObject(object))
        {
            window->ShowObject(object);
            return;
        }
}
} // namespace quarnet
