#pragma once
// The one keeper of the open diagram windows: it restores diagram windows from an analysis
// collection being loaded, and raises or retargets them when an object is added or activated.

#include "korvalis/diagrams/ZpDiagramWindow.h"
#include "korvalis/shell/AppMessageSubscriber.h"

#include <typeinfo>
#include <vector>

namespace quarnet
{
class AnaObject;
class CZpDiagramWindow;
class ThermoDoc;

class CZpDiagramFactory : public AppMessageSubscriber
{
public:
    CZpDiagramFactory();
    ~CZpDiagramFactory() override;
    CZpDiagramFactory(const CZpDiagramFactory&) = delete;
    CZpDiagramFactory& operator=(const CZpDiagramFactory&) = delete;

    // The factory the main frame made, or none.
    static CZpDiagramFactory* Instance();

    void OnAppMessage(const AppMessage& message) override;
    void OnObjectMessage(AnaObject* object);

    // The first registered window of exactly that class.
    template <class Window> Window* FindWindowOfClass() const
    {
        for (CZpDiagramWindow* window : m_windows)
            if (IsExactly<Window>(window))
                return static_cast<Window*>(window);
        return nullptr;
    }
    // The last window whose diagram accepts the object, up to the first that shows it.
    CZpDiagramWindow* FindWindowForObject(AnaObject* object) const;
    void AddPendingWindow(CZpDiagramWindow* window);
    void RegisterWindow(CZpDiagramWindow* window);
    void UnregisterWindow(CZpDiagramWindow* window);
    const std::vector<CZpDiagramWindow*>& GetWindows() const { return m_windows; }
    ThermoDoc* GetLoadingDocument() const { return m_loadingDocument; }
    bool IsLoading() const { return m_loading; }

private:
    template <class Window> static bool IsExactly(CZpDiagramWindow* window);
    void AttachPendingWindows();

    std::vector<CZpDiagramWindow*> m_windows;
    std::vector<CZpDiagramWindow*> m_pending;
    bool m_loading = false;
    ThermoDoc* m_loadingDocument = nullptr;
};

template <class Window> bool CZpDiagramFactory::IsExactly(CZpDiagramWindow* window)
{
    return window && typeid(*window) == typeid(Window);
}
} // namespace quarnet
