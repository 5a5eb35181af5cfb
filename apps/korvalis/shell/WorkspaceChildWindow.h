#pragma once
// Persistent child windows of the workspace: a child frame that hosts toolkit command bars, stores
// its place in the document's analysis collection and in the window placement memory, and marks
// the document modified when the user has moved or sized it.

#include "basalt/Persistent.h"
#include "korvalis/shell/AppMessageSubscriber.h"
#include "korvalis/shell/WindowPlacementMemory.h"
#include "korvalis/shell/WindowWithPlace.h"
#include "xtp/CommandBarsSiteBase.h"

namespace quarnet
{
class ThermoDoc;

// Marks the document modified (kept out of line so this header needs no document header).
void SetWorkspaceDocumentModified(ThermoDoc* document);

// A child frame whose command bars see every window message first and are laid out again, with
// the pane window (id 0xE900) in what they leave, after every size change.
template <class TBase> class CPanesBarsSiteBase : public CXTPCommandBarsSiteBase<TBase>
{
};

// T is the concrete window; Base a child frame deriving from MdiChildFrame.
template <class T, class Base> class WorkspaceChildWindowImpl : public Base, public IPersistent, public AppMessageSubscriber
{
public:
    WorkspaceChildWindowImpl(ThermoDoc* document, int32_t kind, IPersistentFactory* factory)
        : AppMessageSubscriber(1), m_document(document), m_place(this, kind)
    {
        m_factory = factory;
    }

    ThermoDoc* GetDocument() const { return m_document; }
    WindowWithPlace& GetPlace() { return m_place; }
    int IsComposite() const override { return 1; }

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        if (m_place.OnFrameMessage(message))
            SetWorkspaceDocumentModified(m_document);
        return Base::WindowProc(message, wParam, lParam);
    }

    BOOL PreCreateWindow(CREATESTRUCT& cs) override
    {
        if (!Base::PreCreateWindow(cs))
            return FALSE;
        WindowPlaceInfo place;
        if (WindowPlacementMemory::Instance().FindPlace(m_place.GetKind(), this, place))
        {
            cs.x = place.position.left;
            cs.y = place.position.top;
            cs.cx = place.position.right - place.position.left;
            cs.cy = place.position.bottom - place.position.top;
        }
        else
            DefaultPlacement(cs);
        return TRUE;
    }

    // The creation rectangle when the placement memory has no place for the window.
    virtual void DefaultPlacement(CREATESTRUCT& /*cs*/) {}

    ThermoDoc* m_document;
    WindowWithPlace m_place;
};
} // namespace quarnet
