/*
 * Draws the profile of one part of an analysis object and, for a profile cross, runs a second
 * window of the same class for part 1. The main window creates, retargets and discards this
 * companion in SyncCompanion, which runs after painting and when another object is shown. The two
 * windows point at each other through m_companion and m_owner, and these links are cleared before
 * either side goes. Markers and colors belong to the drawn part, while m_whole keeps the object
 * that part was taken from.
 */
#include "korvalis/diagrams/ZpDiagramWndProfile.h"

#include "afx/Menu.h"
#include "korvalis/analysis/AnaLineObj.h"
#include "korvalis/analysis/AnaObject.h"
#include "korvalis/analysis/AnaObjectClassInfo.h"
#include "korvalis/analysis/AnalysisObjects.h"
#include "korvalis/document/ThermoDoc.h"

#include <algorithm>

namespace quarnet
{
namespace
{
CZpDiagramWindowFactory<CZpDiagramWndProfile> g_factory("profile_window");

std::vector<AnaObject*> DocumentObjects(ThermoDoc* document)
{
    AnalysisObjects* objects = document ? document->GetAnalysisObjects() : nullptr;
    return objects ? objects->GetObjects() : std::vector<AnaObject*>{};
}

AnaObject* PartOf(AnaObject* object, int part)
{
    return object ? object->GetPart(part) : nullptr;
}
} // namespace

CZpDiagramWndProfile::CZpDiagramWndProfile(ThermoDoc* document, AnaObject* object, int part)
    : CZpDiagramWindow(document), m_profile(&m_colorer), m_ownTable(&m_colorer), m_ownStyler(&m_profile, &m_ownTable),
      m_whole(object), m_part(part)
{
    m_factory = &g_factory;
    m_diagram = &m_profile;
    m_table = &m_ownTable;
    m_styler = &m_ownStyler;
    // The whole object is remembered even if it yields no such part; the diagram then stays empty.
    if (AnaObject* line = PartOf(object, part))
        m_profile.SetObject(line, DocumentObjects(document));
    InvalidateObject(false, false);
}

CZpDiagramWndProfile::~CZpDiagramWndProfile()
{
    // Either window can go first. The comparison with this leaves an owner alone that has already
    // let go of this window or taken another companion.
    if (m_owner && m_owner->m_companion == this)
        m_owner->m_companion = nullptr;
    if (m_companion)
        m_companion->m_owner = nullptr;
}

bool CZpDiagramWndProfile::HasCapability(int kind) const
{
    // A companion is not saved: the factory passes no part, so it would come back as a part 0
    // window, while SyncCompanion creates the companion anew anyway.
    if (kind == CapSaved)
        return m_part == 0;
    return kind >= 0 && kind <= 2;
}

void CZpDiagramWndProfile::ShowObject(AnaObject* object)
{
    // The part is tested, not the whole, because the diagram draws a single line. Showing the same
    // object again in a part 0 window does nothing.
    if (!object || !m_profile.AcceptsObject(PartOf(object, 0)) || (object == m_whole && m_part == 0))
        return;
    m_whole = object;
    m_part = 0;
    m_profile.SetObject(PartOf(object, 0), DocumentObjects(LiveDocument()));
    CZpDiagramWindow::ShowObject(object);
    // Before the native window exists no companion is made; the first paint catches up on it.
    if (m_hWnd)
        SyncCompanion();
}

void CZpDiagramWndProfile::GetDescription(CString& title, AnaObject*& object, int& part)
{
    title = m_profile.GetTitle();
    // The caller gets the whole object, not the drawn line; part tells which line of it is meant.
    object = m_whole;
    part = m_part;
}

CZpDiagramWindow* CZpDiagramWndProfile::CreateWindowFor(ThermoDoc* document, AnaObject* object, int)
{
    if (!object || !m_profile.AcceptsObject(PartOf(object, 0)))
        return nullptr;
    // The new window is given part 0 whatever part was asked for, since a cross brings up its
    // second line by itself.
    auto* window = new CZpDiagramWndProfile(document, object, 0);
    if (!window->CreateAndShow(0))
    {
        DiscardDiagramWindow(window);
        return nullptr;
    }
    return window;
}

void CZpDiagramWndProfile::BuildContextMenu(CMenu& menu)
{
    menu.InsertMenu(4, MF_BYPOSITION | MF_SEPARATOR, 0, static_cast<LPCTSTR>(nullptr));
    menu.InsertMenu(5, MF_BYPOSITION | MF_STRING, kCmdAddCursor, "S0168_Add Cursor");
    menu.InsertMenu(6, MF_BYPOSITION | MF_STRING, kCmdRemoveCursor, "S0167_Remove Cursor");
    // This entry is placed by command, not position, so it lands directly before the details entry
    // wherever the insertions above have moved that.
    menu.InsertMenu(kCmdShowDetails, MF_BYCOMMAND | MF_STRING, kCmdTemperatureColors, "M0164_Temperature Colors");
}

void CZpDiagramWndProfile::SyncCursors()
{
    DiagramProfileCursorFactory factory;
    SyncMarkerCursors(this, m_profile.GetObject(), factory);
}

bool CZpDiagramWndProfile::SampleAtPoint(const CPoint& point, int& sample)
{
    CZpDiagramSourceProf* main = m_profile.GetMainProfileSource();
    if (!main)
        return false;
    const int n = static_cast<int>(main->GetSamples().size());
    // An empty profile must leave here, since the clamp below would otherwise get an upper bound
    // of -1 under its lower bound of 0.
    if (n == 0)
        return false;
    const double x = m_profile.GetXAxis().PixelToValue(point.x);
    // The index a dragged cursor takes there, so that the new marker lands under the pointer.
    const double index = ProfileSampleAtAxisValue(x, n, main->IsLengthUnit(), main->GetLineLength());
    // The cast cuts off the fraction after clamping: with 100 samples, 3.7 gives 3, -0.4 gives 0
    // and 120.0 gives 99.
    sample = static_cast<int>(std::clamp(index, 0.0, double(n - 1)));
    return true;
}

void CZpDiagramWndProfile::AddCursorAt(const CPoint& point)
{
    int sample = 0;
    if (SampleAtPoint(point, sample))
        AddLineMarker(dynamic_cast<AnaLineObj*>(m_profile.GetObject()), sample);
}

void CZpDiagramWndProfile::RemoveCursorAt(const CPoint& point)
{
    RemoveLineMarkerAt(m_profile, dynamic_cast<AnaLineObj*>(m_profile.GetObject()), point);
}

bool CZpDiagramWndProfile::QueryKindCommand(UINT id, bool& enabled, bool& checked)
{
    const CPoint point = GetContextPoint();
    switch (id)
    {
    case kCmdAddCursor:
        enabled = m_profile.GetPlotRect().PtInRect(point) && !m_profile.GetCursorAtPoint(point, nullptr);
        checked = false;
        return true;
    case kCmdRemoveCursor:
        enabled = m_profile.GetCursorAtPoint(point, nullptr) != nullptr;
        checked = false;
        return true;
    case kCmdTemperatureColors:
    {
        enabled = m_profile.GetProfileSources().size() == 1;
        const CZpChart::ChartData* data = GetChartData(m_profile.GetObject(), false);
        // Missing chart data counts as temperature colors switched on. With more than one source
        // the entry is disabled and unchecked whatever the data says.
        checked = enabled && (!data || data->temperature_colors);
        return true;
    }
    default:
        return false;
    }
}

bool CZpDiagramWndProfile::RunKindCommand(UINT id)
{
    switch (id)
    {
    case kCmdAddCursor:
        AddCursorAt(GetContextPoint());
        return true;
    case kCmdRemoveCursor:
        RemoveCursorAt(GetContextPoint());
        return true;
    case kCmdTemperatureColors:
    {
        CZpChart::ChartData* data = GetChartData(m_profile.GetObject(), true);
        if (!data)
            return true;
        // The stored flag is flipped first and the curve color derived from it, so that the object
        // and the visible curve agree.
        data->temperature_colors = !data->temperature_colors;
        if (CZpDiagramSourceProf* main = m_profile.GetMainProfileSource())
            main->SetCurveColor(data->temperature_colors ? CZpDiagramSourceProf::kTemperatureColors
                                                         : kDiagramMainColor);
        m_profile.OnDataSourceChange(e_UpdateAppearance, true);
        Repaint();
        MarkModified();
        return true;
    }
    default:
        return false;
    }
}

void CZpDiagramWndProfile::OnDoubleClick(const CPoint& point)
{
    if (!m_profile.GetPlotRect().PtInRect(point))
        return;
    if (m_profile.GetCursorAtPoint(point, nullptr))
        RemoveCursorAt(point);
    else
        AddCursorAt(point);
}

void CZpDiagramWndProfile::AfterPaint()
{
    // Repeating this after a paint is cheap: once the companion shows the right object,
    // SyncCompanion returns without doing anything.
    SyncCompanion();
}

void CZpDiagramWndProfile::SyncCompanion()
{
    if (m_whole && m_whole->GetType() == e_ProfCross)
    {
        // A companion must not make a companion of its own, or each new window would open another.
        if (m_part == 1)
            return;
        if (m_companion)
        {
            if (m_companion->m_whole != m_whole)
            {
                // The fields are set directly and the base version is called by its qualified
                // name, because this class's own ShowObject would turn the companion into a part 0
                // window.
                m_companion->m_whole = m_whole;
                m_companion->m_profile.SetObject(PartOf(m_whole, 1), DocumentObjects(LiveDocument()));
                m_companion->CZpDiagramWindow::ShowObject(m_whole);
            }
            return;
        }
        auto* companion = new CZpDiagramWndProfile(LiveDocument(), m_whole, 1);
        // The links are set only after success, so a failure leaves nothing to undo and the next
        // paint tries again.
        if (!companion->CreateAndShow(SWP_NOACTIVATE))
        {
            DiscardDiagramWindow(companion);
            return;
        }
        companion->m_owner = this;
        m_companion = companion;
        companion->SetShowTable(GetShowTable());
        companion->ShowWindow(SW_SHOWNOACTIVATE);
        return;
    }
    if (m_companion)
    {
        CZpDiagramWndProfile* companion = m_companion;
        // Both links are cut before the discard, so that code running during the companion's
        // destruction finds no way back to this window.
        m_companion = nullptr;
        companion->m_owner = nullptr;
        DiscardDiagramWindow(companion);
    }
}

BOOL CZpDiagramWndProfile::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    // The companion is discarded before the base handles the message, while this window can still
    // be used.
    if (message == WM_DESTROY && m_companion)
    {
        CZpDiagramWndProfile* companion = m_companion;
        m_companion = nullptr;
        companion->m_owner = nullptr;
        DiscardDiagramWindow(companion);
    }
    return CZpDiagramWindow::OnWndMsg(message, wParam, lParam, pResult);
}
} // namespace quarnet
