#include "korvalis/diagrams/ThermoCommandTargetDiagrams.h"

#include "afx/MDIFrameWnd.h"
#include "afx/WinApp.h"
#include "korvalis/analysis/AnaHistObj.h"
#include "korvalis/analysis/AnaObjectClassInfo.h"
#include "korvalis/analysis/AnaObjectQueries.h"
#include "korvalis/analysis/AnaProfObj.h"
#include "korvalis/analysis/AnaRectObj.h"
#include "korvalis/analysis/AnalysisObjects.h"
#include "korvalis/automation/ProcessControlMode.h"
#include "korvalis/diagrams/ZpDiagramFactory.h"
#include "korvalis/diagrams/ZpDiagramWndEnvelope.h"
#include "korvalis/diagrams/ZpDiagramWndHistogram.h"
#include "korvalis/diagrams/ZpDiagramWndProfile.h"
#include "korvalis/document/ThermoDoc.h"

namespace quarnet
{
namespace
{
AnaObject* ObjectOfKind(ThermoDoc* document, UINT id)
{
    AnalysisObjects* objects = document ? document->GetAnalysisObjects() : nullptr;
    if (!objects)
        return nullptr;
    switch (id)
    {
    case ThermoCommandTargetDiagrams::kCmdProfile:
        return objects->FindActiveOrFirst([](const AnaObject* o) { return IsLineObject(o); });
    case ThermoCommandTargetDiagrams::kCmdHistogram:
        return objects->FindActiveOrFirst([](const AnaObject* o) { return IsAreaObject(o); });
    case ThermoCommandTargetDiagrams::kCmdEnvelope:
        return objects->FindActiveOrFirst([](const AnaObject* o) { return o->GetType() == e_HistRect; });
    default:
        return nullptr;
    }
}

void RestoreMaximisedChild()
{
    if (auto* main = dynamic_cast<CMDIFrameWnd*>(AfxGetMainWnd()))
    {
        BOOL maximized = FALSE;
        if (CMDIChildWnd* active = main->MDIGetActive(&maximized); active && maximized)
            main->MDIRestore(active);
    }
}

template <class Window> CZpDiagramWindow* OpenWindow(ThermoDoc* document, AnaObject* object)
{
    CZpDiagramFactory* factory = CZpDiagramFactory::Instance();
    if (Window* open = factory ? factory->FindWindowOfClass<Window>() : nullptr)
    {
        open->NewWindow();
        return open;
    }
    if (!object)
        return nullptr;
    auto* window = new Window(document, object);
    if (!window->CreateAndShow(SWP_SHOWWINDOW))
    {
        DiscardDiagramWindow(window);
        return nullptr;
    }
    return window;
}
} // namespace

bool ThermoCommandTargetDiagrams::CanOpen(UINT id) const
{
    return m_document && !IsAutomationModeActive() && ObjectOfKind(m_document, id) != nullptr;
}

bool ThermoCommandTargetDiagrams::Open(UINT id)
{
    if (!m_document)
        return false;
    RestoreMaximisedChild();
    AnaObject* object = ObjectOfKind(m_document, id);
    CZpDiagramWindow* window = nullptr;
    switch (id)
    {
    case kCmdProfile:
        window = OpenWindow<CZpDiagramWndProfile>(m_document, dynamic_cast<AnaProfObj*>(object));
        break;
    case kCmdHistogram:
        window = OpenWindow<CZpDiagramWndHistogram>(m_document, dynamic_cast<AnaHistObj*>(object));
        break;
    case kCmdEnvelope:
        window = OpenWindow<CZpDiagramWndEnvelope>(m_document, dynamic_cast<AnaRectObj*>(object));
        break;
    default:
        return false;
    }
    if (!window)
        return false;
    m_document->SetModifiedFlag(TRUE);
    return true;
}

BOOL ThermoCommandTargetDiagrams::OnCmdMsg(UINT id, int code, void* extra, void* handlerInfo)
{
    // The "Graphs" bar button only opens its menu: it is enabled while any diagram of the menu can
    // be opened.
    if (id == kCmdGraphs && code == static_cast<int>(CN_UPDATE_COMMAND_UI))
    {
        if (extra)
            static_cast<CCmdUI*>(extra)->Enable(CanOpen(kCmdProfile) || CanOpen(kCmdHistogram) ||
                                                CanOpen(kCmdEnvelope));
        return TRUE;
    }
    if (id != kCmdProfile && id != kCmdHistogram && id != kCmdEnvelope)
        return CCmdTarget::OnCmdMsg(id, code, extra, handlerInfo);
    if (code == static_cast<int>(CN_UPDATE_COMMAND_UI))
    {
        if (extra)
            static_cast<CCmdUI*>(extra)->Enable(CanOpen(id));
        return TRUE;
    }
    if (code == static_cast<int>(CN_COMMAND))
    {
        if (!handlerInfo && CanOpen(id))
            Open(id);
        return TRUE;
    }
    return CCmdTarget::OnCmdMsg(id, code, extra, handlerInfo);
}
} // namespace quarnet
