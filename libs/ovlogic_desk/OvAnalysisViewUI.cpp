/*
 * Carries out the commands a frame offers for the analysis view and sets the enabled and checked
 * state of their menu items and buttons. Image and shape commands ask the view for its focused
 * measurement each time they run, and do nothing when there is none. Tool choices go to the tool
 * manager instead, after which the command bars take over each group's current tool as icon and
 * tip. Adding, selecting or deleting shapes here ends with a redraw request to the view. The sort
 * choice and the two visual switches are kept in this object, and the update handlers read them
 * back as check marks.
 */
#include "ovlogic_desk/OvAnalysisViewUI.h"

#include "afx/CmdTarget.h"
#include "afx/Menu.h"
#include "basalt/TranslatorCSV.h"
#include "kalo/core/Thermo.h"
#include "kalo/types/Kalo.h"
#include "ovlogic/Measurement.h"
#include "ovlogic/OvKaloImageInfo.h"
#include "ovlogic/OvShape.h"
#include "ovlogic_desk/OvAnalysisView.h"
#include "ovlogic_desk/OvStepWork.h"
#include "ovlogic_desk/OvToolManager.h"
#include "xtp/CommandBar.h"
#include "xtp/CommandBars.h"
#include "xtp/Control.h"

#include <algorithm>
#include <cstring>
#include <unordered_map>

namespace quarnet
{
namespace
{
// The analysis view as the window a shape command works in.
class CViewClient : public IOvClient2View
{
public:
    explicit CViewClient(COvAnalysisView& view) : m_view(view) {}
    CWnd* GetWindow() override { return &m_view; }
    // Client and view coordinates count as the same here, so each conversion hands its input back
    // unchanged.
    CPoint ClientToView(CPoint point) override { return point; }
    void ClientToView(double&, double&) override {}
    CRect ClientToView(const CRect& rect) override { return rect; }
    int GetViewKind() override { return 1; }

private:
    COvAnalysisView& m_view;
};

// The date the image was taken: from its thermogram while the program holds it read, else from its
// file's header alone (the pixels are not read); false without one.
bool ReadImageDate(const CMeasurement& image, double& date)
{
    // Owns the thermogram created below for as long as the plain pointer next to it is in use; it
    // stays empty when the image already has one.
    CRefcountPtr<CThermo> header;
    const CThermo* thermo = image.GetThermo();
    if (!thermo)
    {
        header = CThermo::Create();
        if (!CKalo::Load(header, image.GetPath(), 0, nullptr, nullptr))
            return false;
        thermo = header;
    }
    // The date field has a meaning only while its presence flag is set, so the flag is tested
    // before the value is copied out.
    if (!(thermo->m_presence & CThermo::pfDateTime))
        return false;
    date = thermo->m_dateTime;
    return true;
}

// The whole image as one area, for the searches over all its pixels.
OvShapeValues WholeImage(const CThermo* thermo)
{
    COvShapeArea all(COvShapeArea::areaRectangle);
    // The corners are pixel positions and both belong to the area, hence the minus one: a 640 x
    // 480 image gives (0, 0) to (639, 479).
    all.SetPoints({CPoint(0, 0), CPoint(thermo->m_width - 1, thermo->m_height - 1)});
    return all.GetValues(thermo);
}

// Walks the controls of a bar and, by recursion, the popups below them, and changes each control
// whose id is the group's, as one group may have several buttons. A popup that reports the very
// list being walked is skipped, and the depth limit ends the descent after nine levels (0 to 8),
// so bars that refer to each other cannot recurse without end.
void SetGroupIcon(CXTPControls* controls, UINT groupId, int iconId, int depth = 0)
{
    if (!controls || depth > 8)
        return;
    for (int i = 0; i < controls->GetCount(); ++i)
        if (CXTPControl* control = controls->GetAt(i))
        {
            if (static_cast<UINT>(control->GetID()) == groupId)
            {
                // A tool's command id is also its icon id and its entry's id in the group's menu,
                // so the one number serves for the picture here and for the search below.
                control->SetIconId(iconId);
                // Its tool tip names the tool it places, as the tool's entry in its menu does.
                if (CXTPCommandBar* menu = control->GetCommandBar())
                    if (CXTPControl* entry = menu->GetControls()->FindControl(iconId))
                    {
                        CString name = entry->GetCaption();
                        // A menu caption may carry a shortcut after a tab and an ampersand before
                        // its access key: "&Spot\tCtrl+1" becomes "Spot".
                        if (const int tab = name.Find('\t'); tab >= 0)
                            name = name.Left(tab);
                        name.Remove('&');
                        control->SetTooltip(name);
                    }
            }
            // The popups below a control (a menu bar's menus) may hold the group's button too.
            if (CXTPCommandBar* popup = control->GetCommandBar(); popup && popup->GetControls() != controls)
                SetGroupIcon(popup->GetControls(), groupId, iconId, depth + 1);
        }
}
} // namespace

COvAnalysisViewUI::COvAnalysisViewUI(COvAnalysisView& view, COvToolManager& tools) : m_view(view), m_tools(tools) {}

COvAnalysisViewUI::~COvAnalysisViewUI() = default;

CMeasurement* COvAnalysisViewUI::Focused() const
{
    return m_view.GetFocusedMeasurement();
}

// --- tools ---

void COvAnalysisViewUI::SelectTool(CXTPCommandBars* bars, UINT id)
{
    // The bars are walked only when the tool manager reports success; otherwise the icons stay as
    // they are.
    if (m_tools.SetActiveTool(id))
        UpdateGroupIcons(bars);
}

void COvAnalysisViewUI::SelectSubTool(CXTPCommandBars* bars, UINT id)
{
    SelectTool(bars, id);
}

void COvAnalysisViewUI::SelectToolGroup(CXTPCommandBars* bars, UINT groupId)
{
    // An id that belongs to no group is ignored and the active tool stays.
    if (COvToolGroup* group = m_tools.GetGroup(groupId))
        SelectTool(bars, group->GetCurrentTool());
}

void COvAnalysisViewUI::UpdateTool(CCmdUI* cmdUI) const
{
    if (!cmdUI)
        return;
    // Enabling depends on the tool manager knowing the id, whether or not an image is focused.
    cmdUI->Enable(m_tools.GetTool(cmdUI->m_nID) != nullptr);
    cmdUI->SetCheck(m_tools.GetActiveToolId() == cmdUI->m_nID ? 1 : 0);
}

void COvAnalysisViewUI::UpdateToolGroup(CCmdUI* cmdUI) const
{
    if (!cmdUI)
        return;
    const COvToolGroup* group = m_tools.GetGroup(cmdUI->m_nID);
    cmdUI->Enable(group != nullptr);
    // The group's button is checked for whichever of its tools is active, while the tool's own
    // menu entry is checked by UpdateTool.
    cmdUI->SetCheck(group && group->ContainsTool(m_tools.GetActiveToolId()) ? 1 : 0);
}

void COvAnalysisViewUI::UpdateGroupIcons(CXTPCommandBars* bars) const
{
    if (!bars)
        return;
    // A group's button shows its current tool's picture (the image manager holds one per command).
    for (const auto& group : m_tools.GetGroups())
        for (int i = 0; i < bars->GetCount(); ++i)
            if (CXTPToolBar* bar = bars->GetAt(i))
                SetGroupIcon(bar->GetControls(), group->GetCommandId(), static_cast<int>(group->GetCurrentTool()));
}

// --- shapes ---

void COvAnalysisViewUI::SelectAllShapes()
{
    SelectShapes(COvShape::kindAny);
}

void COvAnalysisViewUI::DeleteAllShapes()
{
    DeleteShapes(COvShape::kindAny);
}

void COvAnalysisViewUI::DeleteSelectedShapes()
{
    if (CMeasurement* m = Focused())
    {
        m->DeleteShapes(m->ShapeCollection().GetSelected());
        m_view.InvalidateImage(m);
    }
}

void COvAnalysisViewUI::SelectShapes(int kind)
{
    if (CMeasurement* m = Focused())
    {
        m->ShapeCollection().SelectKind(kind);
        m_view.InvalidateImage(m);
    }
}

void COvAnalysisViewUI::DeleteShapes(int kind)
{
    CMeasurement* m = Focused();
    if (!m)
        return;
    // The shapes are gathered first and deleted in one call, so the walk over the collection has
    // ended before the collection changes. The list holds shared pointers, which keep the shapes
    // alive until then.
    std::vector<COvShapePtr> doomed;
    for (const COvShapePtr& shape : m->ShapeCollection().GetShapes())
        if (kind == COvShape::kindAny || shape->GetKind() == kind)
            doomed.push_back(shape);
    m->DeleteShapes(doomed);
    m_view.InvalidateImage(m);
}

void COvAnalysisViewUI::OnUpdateWhenShapes(CCmdUI* cmdUI, int kind) const
{
    if (cmdUI)
    {
        const CMeasurement* m = Focused();
        cmdUI->Enable(m && m->ShapeCollection().CountOfKind(kind) > 0);
    }
}

void COvAnalysisViewUI::OnUpdateWhenSelected(CCmdUI* cmdUI) const
{
    if (cmdUI)
    {
        const CMeasurement* m = Focused();
        cmdUI->Enable(m && m->ShapeCollection().GetSelectedShape() != nullptr);
    }
}

void COvAnalysisViewUI::OnUpdateWhenFocusedMeasurement(CCmdUI* cmdUI) const
{
    if (cmdUI)
        cmdUI->Enable(Focused() != nullptr);
}

BOOL COvAnalysisViewUI::ExecuteShapeCommand(UINT id)
{
    CMeasurement* m = Focused();
    // Both ends of the range are valid. The check comes before the subtraction further down
    // because the ids are unsigned, and a smaller id would wrap round to a huge number.
    if (!m || id < kFirstShapeCommand || id > kLastShapeCommand)
        return FALSE;
    // This pointer shares ownership, so the shape still exists for the second notification even if
    // the command takes it out of the collection.
    COvShapePtr shape = m->ShapeCollection().GetSelectedShape();
    COvShapeViewInfoImpl info;
    if (!shape || !m_view.GetViewInfo(m, info))
        return FALSE;
    CViewClient client(m_view);
    // The view is told before (FALSE) and after (TRUE) the command. The early returns all lie
    // above this line, so a first notice is followed by its second whether the command reports
    // success or not.
    m_view.NotifyShapeCommand(shape.get(), FALSE);
    // The shape receives its own command number counted from zero: 32982 becomes 0 and 33011
    // becomes 29.
    const BOOL done = shape->ExecuteCommand(static_cast<int>(id - kFirstShapeCommand), info, &client);
    m_view.NotifyShapeCommand(shape.get(), TRUE);
    return done;
}

void COvAnalysisViewUI::UpdateShapeCommand(CCmdUI* cmdUI) const
{
    if (!cmdUI)
        return;
    const CMeasurement* m = Focused();
    COvShapePtr shape = m ? m->ShapeCollection().GetSelectedShape() : nullptr;
    // Without a selected shape, or outside the range, the item is disabled here; in the other
    // cases the shape itself decides about its state.
    if (!shape || cmdUI->m_nID < kFirstShapeCommand || cmdUI->m_nID > kLastShapeCommand)
    {
        cmdUI->Enable(FALSE);
        return;
    }
    shape->UpdateCommand(static_cast<int>(cmdUI->m_nID - kFirstShapeCommand), cmdUI);
}

// --- sorting ---

void COvAnalysisViewUI::Sort(UINT id)
{
    if (id != ID_SORT_BY_NAME && id != ID_SORT_BY_DATE)
        return;
    // Stored before the list is fetched, so the choice and its check mark hold even while the view
    // has no images.
    m_sort = id;
    // A copy of the pointer, not a reference to the view's own: the list must outlive the date
    // reading, during which the view may go or take another list.
    const MeasurementOrderPtr order = m_view.GetMeasurements();
    if (!order)
        return;
    if (id == ID_SORT_BY_NAME)
        order->Sort([](const CMeasurement& a, const CMeasurement& b)
                    { return a.GetDisplayName().CompareNoCase(b.GetDisplayName()) < 0; });
    else
    {
        // The dates first, one image after the other, the program answering meanwhile.
        std::vector<CMeasurementPtr> images;
        // The dates are keyed by the image's address. The vector above holds each image until the
        // sort is over, so an address cannot pass to another image while it serves as a key.
        std::unordered_map<const CMeasurement*, double> dates;
        COvStepWork work(TranslateText("OVL0142", "Sorting by date"), order->GetCount(), &m_view);
        for (int i = 0; i < order->GetCount(); ++i)
        {
            if (CMeasurementPtr image = order->GetPtrAt(i))
            {
                // An image whose date cannot be read gets no entry in the map; the missing entry,
                // not a date of 0, is what marks it as undated.
                if (double date = 0; ReadImageDate(*image, date))
                    dates.emplace(image.get(), date);
                images.push_back(std::move(image));
            }
            // The view went meanwhile: nothing of it is touched any more.
            if (!work.Done(i + 1))
                return;
        }
        // The view shows other images now: the dates were read for nothing.
        if (m_view.GetMeasurements() != order)
            return;
        // Images without a date (damaged ones) go last.
        order->Sort(
            [&dates](const CMeasurement& a, const CMeasurement& b)
            {
                // If just one of the two has a date, that one comes first; two undated images
                // compare as equal, which keeps the order consistent as a sort needs. With A dated
                // 10, B undated and C dated 5, the result is C, A, B.
                const auto da = dates.find(&a), db = dates.find(&b);
                if ((da != dates.end()) != (db != dates.end()))
                    return da != dates.end();
                return da != dates.end() && da->second < db->second;
            });
    }
    // Sorting has changed the list in place; handing it back to the view makes the view take up
    // the new order.
    m_view.SetMeasurements(order, 0);
}

void COvAnalysisViewUI::UpdateSort(CCmdUI* cmdUI) const
{
    if (!cmdUI)
        return;
    const MeasurementOrderPtr& order = m_view.GetMeasurements();
    cmdUI->Enable(order && order->GetCount() > 1);
    cmdUI->SetCheck(cmdUI->m_nID == m_sort ? 1 : 0);
}

void COvAnalysisViewUI::FillSortMenu(CMenu* menu, int flags) const
{
    if (!menu || !menu->GetSafeHmenu())
        return;
    // The separator needs both the flag and an entry above it, so an empty menu does not begin
    // with a line.
    if ((flags & 1) && menu->GetMenuItemCount() > 0)
        menu->AppendMenu(MF_SEPARATOR);
    menu->AppendMenu(MF_STRING | (m_sort == ID_SORT_BY_NAME ? MF_CHECKED : 0), ID_SORT_BY_NAME,
                     TranslateText("OVL0140", "Sort by Name"));
    menu->AppendMenu(MF_STRING | (m_sort == ID_SORT_BY_DATE ? MF_CHECKED : 0), ID_SORT_BY_DATE,
                     TranslateText("OVL0141", "Sort by Date"));
}

// --- image analysis ---

void COvAnalysisViewUI::ShowImageParametersUI()
{
    CMeasurement* m = Focused();
    COvKaloImageInfo* info = m ? m->KaloImageInfo() : nullptr;
    if (!info)
        return;
    // The owner shows the measurement's properties with the emissivity focused.
    m_view.Request(OvAnalysisViewEventSink::requestProperties, m,
                   info->FindSubPropIndex(COvKaloImageInfo::kEmissivity));
}

void COvAnalysisViewUI::OnUpdateImageParametersUI(CCmdUI* cmdUI) const
{
    OnUpdateWhenFocusedMeasurement(cmdUI);
}

void COvAnalysisViewUI::VisualLayerUI()
{
    const CMeasurement* m = Focused();
    if (!m || !m->GetVisualLayerInfo())
        return;
    // Fusion and enhanced details exclude each other. With enhanced details on, a first call sets
    // fusion, clears the other switch and asks for visualFusion; a second call leaves both off and
    // asks for visualNone.
    m_fusion = !m_fusion;
    if (m_fusion)
        m_msx = FALSE;
    m_view.SetVisualMode(m_fusion ? COvAnalysisView::visualFusion : COvAnalysisView::visualNone);
}

void COvAnalysisViewUI::UpdateVisualLayerUI(CCmdUI* cmdUI) const
{
    if (!cmdUI)
        return;
    const CMeasurement* m = Focused();
    // The enabled state comes from the focused image, but the check mark comes from a switch that
    // is shared by all images of the view.
    cmdUI->Enable(m && m->GetVisualLayerInfo());
    cmdUI->SetCheck(m_fusion ? 1 : 0);
}

void COvAnalysisViewUI::VisualMSX()
{
    const CMeasurement* m = Focused();
    if (!m || !m->GetVisualLayerInfo())
        return;
    // The mirror of VisualLayerUI: turning this switch on clears fusion, so the single mode passed
    // to the view matches both flags.
    m_msx = !m_msx;
    if (m_msx)
        m_fusion = FALSE;
    m_view.SetVisualMode(m_msx ? COvAnalysisView::visualEdges : COvAnalysisView::visualNone);
}

void COvAnalysisViewUI::UpdateVisualMSXUI(CCmdUI* cmdUI) const
{
    if (!cmdUI)
        return;
    const CMeasurement* m = Focused();
    cmdUI->Enable(m && m->GetVisualLayerInfo());
    cmdUI->SetCheck(m_msx ? 1 : 0);
}

void COvAnalysisViewUI::FindHottestSpot()
{
    CMeasurement* m = Focused();
    const CThermo* thermo = m ? m->GetThermo() : nullptr;
    if (!thermo)
        return;
    const OvShapeValues values = WholeImage(thermo);
    // Without a valid result the position of the maximum means nothing, so no spot is added.
    if (!values.valid)
        return;
    auto spot = m->AddShape(std::make_shared<COvShapeSpot>(values.maxAt));
    // The spot is selected by the id of the shape AddShape returned, so it has to be in the
    // collection first.
    m->ShapeCollection().Select(spot->GetId());
    m->ShapeCollection().SetFocused(spot->GetId());
    m_view.InvalidateImage(m);
}

void COvAnalysisViewUI::FindHotSpots()
{
    CMeasurement* m = Focused();
    const CThermo* thermo = m ? m->GetThermo() : nullptr;
    if (!thermo)
        return;
    // One search over the pixels yields both extremes, so the two spots come from the same values.
    const OvShapeValues values = WholeImage(thermo);
    if (!values.valid)
        return;
    auto hot = m->AddShape(std::make_shared<COvShapeSpot>(values.maxAt));
    auto cold = m->AddShape(std::make_shared<COvShapeSpot>(values.minAt));
    m->ShapeCollection().Select(hot->GetId());
    m->ShapeCollection().Select(cold->GetId(), TRUE);
    m_view.InvalidateImage(m);
}

void COvAnalysisViewUI::DewPointUI()
{
    // The dew point is one of the image's parameters: its properties open on it.
    CMeasurement* m = Focused();
    // Without a focused image or its parameters no request is sent.
    COvKaloImageInfo* info = m ? m->KaloImageInfo() : nullptr;
    if (info)
        m_view.Request(OvAnalysisViewEventSink::requestProperties, m,
                       info->FindSubPropIndex(COvKaloImageInfo::kAmbient));
}
} // namespace quarnet
