/*
 * Routes the document's diagram and trend commands, deciding whether each can run and opening its
 * window. OnCmdMsg answers the framework's state queries through IsEnabled and its clicks through
 * CanOpen followed by Open. Both paths rest on ObjectOfKind, which maps a command to the active or
 * first analysis object that it can show. Plain diagrams reuse an open window of their class,
 * while trends get a new window each time. The document is marked modified only after a window has
 * been obtained.
 */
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
#include "korvalis/diagrams/ZpTrendMinMax.h"
#include "korvalis/diagrams/ZpTrendMixed.h"
#include "korvalis/diagrams/ZpTrendWndBoxLine.h"
#include "korvalis/document/ImageSequence.h"
#include "korvalis/document/ImageWorkflow.h"
#include "korvalis/document/ThermoDoc.h"
#include "xtp/CommandBars.h"
#include "xtp/FrameWnd.h"

namespace quarnet
{
namespace
{
// The result doubles as the availability test: null means no document, no object list, no fitting
// object or an unknown command.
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
        // Stricter than the histogram command: only the e_HistRect type fits, not every area
        // object.
        return objects->FindActiveOrFirst([](const AnaObject* o) { return o->GetType() == e_HistRect; });
    case ThermoCommandTargetDiagrams::kCmdPointTrend:
        return objects->FindActiveOrFirst([](const AnaObject* o) { return IsPointObject(o); });
    case ThermoCommandTargetDiagrams::kCmdAreaTrend:
        return objects->FindActiveOrFirst([](const AnaObject* o) { return IsAreaObject(o) || IsLineObject(o); });
    case ThermoCommandTargetDiagrams::kCmdMixedTrend:
        return objects->FindActiveOrFirst([](const AnaObject* o)
                                          { return IsPointObject(o) || IsLineObject(o) || IsAreaObject(o); });
    case ThermoCommandTargetDiagrams::kCmdBoxLineTrend:
        return objects->FindActiveOrFirst([](const AnaObject* o) { return AnaHistObj::IsPlainRectArea(o); });
    case ThermoCommandTargetDiagrams::kCmdProfileTrendEnvelope:
        return objects->FindActiveOrFirst([](const AnaObject* o) { return IsLineObject(o); });
    default:
        return nullptr;
    }
}

// MDIGetActive also reports whether the active child is maximised, so a child in normal state is
// left alone, as is a main window that is not an MDI frame.
void RestoreMaximisedChild()
{
    if (auto* main = dynamic_cast<CMDIFrameWnd*>(AfxGetMainWnd()))
    {
        BOOL maximized = FALSE;
        if (CMDIChildWnd* active = main->MDIGetActive(&maximized); active && maximized)
            main->MDIRestore(active);
    }
}

bool IsTrend(UINT id)
{
    return id == ThermoCommandTargetDiagrams::kCmdPointTrend || id == ThermoCommandTargetDiagrams::kCmdAreaTrend ||
           id == ThermoCommandTargetDiagrams::kCmdMixedTrend || id == ThermoCommandTargetDiagrams::kCmdBoxLineTrend ||
           id == ThermoCommandTargetDiagrams::kCmdProfileTrendEnvelope;
}

bool IsDiagramCommand(UINT id)
{
    return id == ThermoCommandTargetDiagrams::kCmdProfile || id == ThermoCommandTargetDiagrams::kCmdHistogram ||
           id == ThermoCommandTargetDiagrams::kCmdEnvelope || IsTrend(id);
}

// A trend needs frames to run over: a sequence of at least two.
bool HasFramesForTrend(ThermoDoc* document)
{
    // The document must not be null here; CanOpen tests it before calling.
    ImageWorkflow* workflow = document->GetWorkflow();
    return workflow && workflow->GetType() == 1 && document->GetImageSequence()->GetFrameCount() >= 2;
}

// The MDI and SDI frames are separate classes, so each needs its own cast; any other main window,
// or none, gives null.
CXTPCommandBars* MainCommandBars()
{
    CWnd* main = AfxGetMainWnd();
    if (auto* mdi = dynamic_cast<CXTPMDIFrameWnd*>(main))
        return mdi->GetCommandBars();
    if (auto* sdi = dynamic_cast<CXTPFrameWnd*>(main))
        return sdi->GetCommandBars();
    return nullptr;
}

// An open window of the same class takes precedence, and then the object is not used, so it may be
// null. A failed cast in Open also arrives here as null and opens nothing unless such a window
// exists.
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

// A new trend window shown for the document; the window is destroyed again when it cannot be shown.
CZpDiagramWindow* ShowTrend(CZpDiagramWindow* window)
{
    if (!window->CreateAndShow(SWP_SHOWWINDOW))
    {
        DiscardDiagramWindow(window);
        return nullptr;
    }
    return window;
}

// The objects are chosen before the window is created, so a refused selection discards it without
// ever showing it. The points trend comes through here too, as a kind of CZpTrendWndMixed.
CZpDiagramWindow* OpenMixedTrend(CZpTrendWndMixed* window)
{
    if (!window->SelectObjects())
    {
        DiscardDiagramWindow(window);
        return nullptr;
    }
    return ShowTrend(window);
}
} // namespace

// The order matters: HasFramesForTrend needs a document, so the null test comes first.
bool ThermoCommandTargetDiagrams::CanOpen(UINT id) const
{
    if (!m_document || IsAutomationModeActive())
        return false;
    if (IsTrend(id) && !HasFramesForTrend(m_document))
        return false;
    return ObjectOfKind(m_document, id) != nullptr;
}

// xtpControlError as the type matches controls of any type; the two TRUE arguments limit the
// search to visible controls and extend it into nested bars.
bool ThermoCommandTargetDiagrams::IsEnabled(UINT id) const
{
    // Without a main frame's bars (a document opened without the shell) only the document decides.
    if (CXTPCommandBars* bars = MainCommandBars())
        if (!bars->FindControl(xtpControlError, static_cast<int>(id), TRUE, TRUE))
            return false;
    return CanOpen(id);
}

// Automation mode and the frame count are not tested here, so a caller that must respect them asks
// CanOpen first, as OnCmdMsg does.
bool ThermoCommandTargetDiagrams::Open(UINT id)
{
    if (!m_document)
        return false;
    // The box-line trends do nothing at all without an object of their kind.
    if ((id == kCmdBoxLineTrend || id == kCmdProfileTrendEnvelope) && !ObjectOfKind(m_document, id))
        return false;
    // Comes after the guards above, so a refused box-line command leaves the windows as they were.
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
    case kCmdPointTrend:
        // The point and mixed trends do not get the object found above; SelectObjects settles what
        // they show.
        window = OpenMixedTrend(new CZpTrendWndPoints(m_document, nullptr));
        break;
    case kCmdMixedTrend:
        window = OpenMixedTrend(new CZpTrendWndMixed(m_document, 0));
        break;
    case kCmdAreaTrend:
        window = ShowTrend(new CZpTrendWndMinMax(m_document, object));
        break;
    case kCmdBoxLineTrend:
    case kCmdProfileTrendEnvelope:
        window = ShowTrend(new CZpTrendWndBoxLine(m_document, object));
        break;
    default:
        return false;
    }
    if (!window)
        return false;
    m_document->SetModifiedFlag(TRUE);
    return true;
}

// Returning TRUE ends the routing of a command, so diagram commands are claimed even when nothing
// can be opened; other identifiers and codes go on to the base class.
BOOL ThermoCommandTargetDiagrams::OnCmdMsg(UINT id, int code, void* extra, void* handlerInfo)
{
    // The "Graphs" bar button only opens its menu: it is enabled while any diagram of the menu can
    // be opened.
    if (id == kCmdGraphs && code == static_cast<int>(CN_UPDATE_COMMAND_UI))
    {
        if (extra)
        {
            bool any = false;
            // Once one command proves available, the others are no longer queried.
            for (UINT each : {kCmdProfile, kCmdHistogram, kCmdEnvelope, kCmdPointTrend, kCmdMixedTrend,
                              kCmdProfileTrendEnvelope, kCmdAreaTrend, kCmdBoxLineTrend})
                if (!any && IsEnabled(each))
                    any = true;
            static_cast<CCmdUI*>(extra)->Enable(any);
        }
        return TRUE;
    }
    if (!IsDiagramCommand(id))
        return CCmdTarget::OnCmdMsg(id, code, extra, handlerInfo);
    if (code == static_cast<int>(CN_UPDATE_COMMAND_UI))
    {
        if (extra)
            static_cast<CCmdUI*>(extra)->Enable(IsEnabled(id));
        return TRUE;
    }
    if (code == static_cast<int>(CN_COMMAND))
    {
        // A non-null handlerInfo means the framework is only asking whether a handler exists, so
        // nothing may open then.
        if (!handlerInfo && CanOpen(id))
            Open(id);
        return TRUE;
    }
    return CCmdTarget::OnCmdMsg(id, code, extra, handlerInfo);
}
} // namespace quarnet
