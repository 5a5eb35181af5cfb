/*
 * Turns double clicks, context menus and commands on the analysis view into actions on its shapes
 * and image, and sets up the tools, their groups and the split buttons. A shape's command n
 * travels as ID_SHAPE_COMMAND_FIRST + n: BuildShapeMenu passes that base to the shape, and
 * OnCommand and OnUpdateCommand subtract it again. The commands carry no shape; they act on the
 * selected shape of the focused measurement, so a right click selects and focuses the shape it
 * hits before the menu opens. Each execution stands between NotifyShapeCommand with FALSE and with
 * TRUE.
 */
#include "olvex/AnaToolManager.h"

#include "afx/CmdTarget.h"
#include "afx/Menu.h"
#include "afx/Messages.h"
#include "afx/WinApp.h"
#include "afx/Wnd.h"
#include "basalt/DisplayMenu.h"
#include "basalt/TranslatorCSV.h"
#include "olvex/AnalysisMenus.h"
#include "ovlogic/Measurement.h"
#include "ovlogic_desk/OvAnalysisView.h"
#include "xtp/CommandBar.h"
#include "xtp/Control.h"

#include <algorithm>

namespace quarnet
{
namespace
{
bool IsKeyboardRequest(CPoint point)
{
    // Windows sends WM_CONTEXTMENU with (-1, -1) when the menu is asked for from the keyboard, so
    // there is no mouse position to test.
    return point.x == -1 && point.y == -1;
}
} // namespace

CAnaToolSelect::CAnaToolSelect(CWnd* owner, int imagePopup) : m_owner(owner), m_imagePopup(imagePopup)
{
    RegisterAnalysisMenus();
}

CAnaToolSelect::~CAnaToolSelect() = default;

CWnd* CAnaToolSelect::Owner() const
{
    return m_owner ? m_owner : AfxGetMainWnd();
}

BOOL CAnaToolSelect::OnLButtonDblClk(UINT flags, CPoint point)
{
    // The base tool sees the double click first; its result is not used.
    COvToolSelect::OnLButtonDblClk(flags, point);
    if (!m_view)
        return FALSE;
    OvAnalysisHitInfo hit;
    PersistMeasurement* image = m_view->HitTestEx(point, hit);
    CMeasurement* measurement = image && image->LoadImage() ? image : nullptr;
    if (!measurement)
        return FALSE;
    COvShapeViewInfoImpl info;
    if (!m_view->GetViewInfo(measurement, info))
        return FALSE;
    if (COvShapePtr shape = measurement->ShapeCollection().HitTest(point, info))
    {
        const int command = shape->GetDefaultCommand();
        // A negative default means there is nothing to run; the upper bound is 33011 - 32982 = 29.
        if (command >= 0 && command <= static_cast<int>(ID_SHAPE_COMMAND_LAST - ID_SHAPE_COMMAND_FIRST))
        {
            m_view->NotifyShapeCommand(shape.get(), FALSE);
            shape->ExecuteCommand(command, info, nullptr);
            m_view->NotifyShapeCommand(shape.get(), TRUE);
        }
        // Reached even when the shape has no default command to run, so a double click on a shape
        // does not open the image parameters beneath it.
        SetMenuShown(TRUE);
        return TRUE;
    }
    if (hit.part == OvAnalysisHitInfo::partImage)
    {
        // SendMessage returns only after the owner has handled the command, so the parameters are
        // dealt with before this method goes on.
        if (CWnd* owner = Owner())
            owner->SendMessage(WM_COMMAND, MAKEWPARAM(ID_IMAGE_PARAMETERS, 0), 0);
        SetMenuShown(TRUE);
        return TRUE;
    }
    return FALSE;
}

// The returned popup is part of the menu loaded into resource, so resource must live until
// tracking ends; ShowImageMenu keeps it on its stack for that.
CMenu* CAnaToolSelect::BuildImageMenu(CMenu& resource) const
{
    CMenu* menu = resource.LoadMenu(kAnalysisContextMenus) ? resource.GetSubMenu(m_imagePopup) : nullptr;
    if (!menu)
        return nullptr;
    CTranslatorCSV::Instance().TranslateMenu(menu);
    menu->SetDefaultItem(ID_IMAGE_PARAMETERS);
    return menu;
}

CMenu* CAnaToolSelect::BuildShapeMenu(CMenu& resource, const COvShape& shape) const
{
    CMenu* menu = resource.LoadMenu(kAnalysisContextMenus) ? resource.GetSubMenu(kShapePopup) : nullptr;
    if (!menu)
        return nullptr;
    // Translated before the shape adds its commands, so only the resource's entries pass through
    // the translator.
    CTranslatorCSV::Instance().TranslateMenu(menu);
    // The shape's own commands come first, apart from Delete by a separator.
    const int inserted = std::clamp(shape.InsertCommands(menu, 0, ID_SHAPE_COMMAND_FIRST), 0,
                                    static_cast<int>(ID_SHAPE_COMMAND_LAST - ID_SHAPE_COMMAND_FIRST + 1));
    // The count is held to 0 to 30 (33011 - 32982 + 1). Three commands take positions 0 to 2, and
    // the separator goes to position 3.
    if (inserted > 0)
        menu->InsertMenu(static_cast<UINT>(inserted), MF_BYPOSITION | MF_SEPARATOR);
    const int command = shape.GetDefaultCommand();
    // Only a command that was really inserted can be the default: with three inserted, command 2
    // marks id 32984.
    if (command >= 0 && command < inserted)
        menu->SetDefaultItem(ID_SHAPE_COMMAND_FIRST + static_cast<UINT>(command));
    return menu;
}

void CAnaToolSelect::ShowImageMenu(CPoint screen)
{
    CMenu resource;
    if (CMenu* menu = BuildImageMenu(resource))
    {
        SetMenuShown(TRUE);
        CDisplayMenuRegister::Instance().TrackPopupMenu(*menu, TPM_RIGHTBUTTON, screen.x, screen.y, Owner());
    }
}

void CAnaToolSelect::ShowShapeMenu(const COvShapePtr& shape, CPoint screen)
{
    // The shape is held while its menu is up, even when something deletes it meanwhile; the
    // command chosen then finds the selection anew.
    CMenu resource;
    if (CMenu* menu = BuildShapeMenu(resource, *shape))
    {
        SetMenuShown(TRUE);
        CDisplayMenuRegister::Instance().TrackPopupMenu(*menu, TPM_RIGHTBUTTON, screen.x, screen.y, Owner());
    }
}

BOOL CAnaToolSelect::OnContextMenu(CWnd*, CPoint point)
{
    if (!m_view)
        return FALSE;
    m_view->SetFocus();
    CMeasurement* measurement = nullptr;
    COvShapePtr shape;
    const bool keyboard = IsKeyboardRequest(point);
    if (keyboard)
        measurement = m_view->GetFocusedMeasurement();
    else
    {
        // The point arrives in screen coordinates, which the menu needs later; the hit tests work
        // on a client copy.
        CPoint client = point;
        m_view->ScreenToClient(&client);
        OvAnalysisHitInfo hit;
        PersistMeasurement* image = m_view->HitTestEx(client, hit);
        // Outside the image area the tool has no menu: the frame offers its own (the notations
        // and the visual part have theirs there).
        if (!image || hit.part != OvAnalysisHitInfo::partImage)
            return FALSE;
        // An image that does not load leaves the measurement null, and the image menu is shown all
        // the same.
        measurement = image->LoadImage() ? image : nullptr;
        COvShapeViewInfoImpl info;
        if (measurement && m_view->GetViewInfo(measurement, info))
            if ((shape = measurement->ShapeCollection().HitTest(client, info)))
            {
                measurement->ShapeCollection().Select(shape->GetId());
                measurement->ShapeCollection().SetFocused(shape->GetId());
                m_view->InvalidateImage(measurement);
            }
    }
    // Also applies to a right click beside the shapes: while one is selected, its menu opens
    // rather than the image's.
    if (!shape && measurement)
        shape = measurement->ShapeCollection().GetSelectedShape();
    if (shape)
    {
        CPoint at = point;
        COvShapeViewInfoImpl info;
        if (keyboard && m_view->GetViewInfo(measurement, info))
        {
            // Half a pixel is added to aim at the middle of the centre pixel: pixel 10 spans 10 to
            // 11, so its middle is 10.5.
            const CPoint centre = shape->GetCenter();
            at = info.ImageToClient(centre.x + 0.5, centre.y + 0.5);
            m_view->ClientToScreen(&at);
        }
        ShowShapeMenu(shape, at);
        return TRUE;
    }
    CPoint at = point;
    if (keyboard)
    {
        // With no shape, the keyboard menu opens at the image's top left corner. A corner scrolled
        // out to (-40, 120) on the screen becomes (0, 120).
        const CRect image = m_view->GetImageRect(m_view->GetFocusedImage());
        at = image.TopLeft();
        m_view->ClientToScreen(&at);
        at.x = std::max<LONG>(at.x, 0);
        at.y = std::max<LONG>(at.y, 0);
    }
    ShowImageMenu(at);
    return TRUE;
}

BOOL CAnaToolSelect::OnCommand(UINT id)
{
    if (id < ID_SHAPE_COMMAND_FIRST || id > ID_SHAPE_COMMAND_LAST)
        return COvToolSelect::OnCommand(id);
    CMeasurement* measurement = m_view ? m_view->GetFocusedMeasurement() : nullptr;
    COvShapePtr shape = measurement ? measurement->ShapeCollection().GetSelectedShape() : nullptr;
    COvShapeViewInfoImpl info;
    if (!shape || !m_view->GetViewInfo(measurement, info))
        return TRUE; // the shape went away meanwhile: nothing to do
    // The local pointer holds the shape, so the second notification still has an object even if
    // the command removes it from the collection.
    m_view->NotifyShapeCommand(shape.get(), FALSE);
    shape->ExecuteCommand(static_cast<int>(id - ID_SHAPE_COMMAND_FIRST), info, nullptr);
    m_view->NotifyShapeCommand(shape.get(), TRUE);
    return TRUE;
}

BOOL CAnaToolSelect::OnUpdateCommand(UINT id, CCmdUI* cmdUI)
{
    if (id < ID_SHAPE_COMMAND_FIRST || id > ID_SHAPE_COMMAND_LAST)
        return COvToolSelect::OnUpdateCommand(id, cmdUI);
    const CMeasurement* measurement = m_view ? m_view->GetFocusedMeasurement() : nullptr;
    COvShapePtr shape = measurement ? measurement->ShapeCollection().GetSelectedShape() : nullptr;
    // Without a cmdUI there is nothing to enable; TRUE still claims the id for this tool, whether
    // or not a shape is selected.
    if (!cmdUI)
        return TRUE;
    if (shape)
        shape->UpdateCommand(static_cast<int>(id - ID_SHAPE_COMMAND_FIRST), cmdUI);
    else
        cmdUI->Enable(FALSE);
    return TRUE;
}

void CAnaToolGroupSpots::GetMenu(UINT& resource, int& submenu) const
{
    resource = kToolGroupMenus;
    submenu = 0;
}

void CAnaToolGroupLines::GetMenu(UINT& resource, int& submenu) const
{
    resource = kToolGroupMenus;
    submenu = 1;
}

void CAnaToolGroupAreas::GetMenu(UINT& resource, int& submenu) const
{
    resource = kToolGroupMenus;
    // Areas are submenu 3 and notes submenu 2, so the indexes do not follow the order in which the
    // groups are registered.
    submenu = 3;
}

void CAnaToolGroupNotes::GetMenu(UINT& resource, int& submenu) const
{
    resource = kToolGroupMenus;
    submenu = 2;
}

CAnaToolManager::CAnaToolManager(CWnd* owner, int imagePopup)
{
    RegisterAnalysisMenus();
    RegisterTool(new CAnaToolSelect(owner, imagePopup));
    RegisterTool(new CAnaToolConnect());
    RegisterTool(new CAnaToolSpot());
    RegisterTool(new CAnaToolFreeLine());
    RegisterTool(new CAnaToolHorizontalLine());
    RegisterTool(new CAnaToolVerticalLine());
    RegisterTool(new CAnaToolPolyline());
    RegisterTool(new CAnaToolRectangle());
    RegisterTool(new CAnaToolEllipse());
    RegisterTool(new CAnaToolPolygon());
    RegisterTool(new CAnaToolNote());
    RegisterTool(new CAnaToolArrow());
    RegisterGroup(new CAnaToolGroupSpots());
    RegisterGroup(new CAnaToolGroupLines());
    RegisterGroup(new CAnaToolGroupAreas());
    RegisterGroup(new CAnaToolGroupNotes());
}
bool CAnaToolManager::AddGroupButtons(CXTPControls* controls, std::initializer_list<UINT> groups)
{
    // A refused button ends the loop with false, and the buttons added before it stay. An id
    // without a registered group still gets a button, but no menu, icon or tool tip from here.
    for (UINT group : groups)
    {
        auto* popup =
            dynamic_cast<CXTPControlPopup*>(controls->Add(xtpControlSplitButtonPopup, static_cast<int>(group)));
        if (!popup)
            return false;
        // The group's menu: a submenu of a menu resource, prepared by the group.
        if (COvToolGroup* g = GetGroup(group))
        {
            UINT resource = 0;
            int submenu = 0;
            g->GetMenu(resource, submenu);
            CMenu menu;
            if (menu.LoadMenu(resource))
                if (CMenu* sub = menu.GetSubMenu(submenu))
                {
                    // The group adjusts the entries before the button's command bar is set from
                    // them.
                    g->PrepareMenu(sub);
                    popup->SetCommandBar(sub);
                }
            popup->SetIconId(static_cast<int>(g->GetCurrentTool()));
            // The tool tip names the tool the button places, as its entry in the menu does.
            if (CXTPCommandBar* bar = popup->GetCommandBar())
                if (CXTPControl* entry = bar->GetControls()->FindControl(static_cast<int>(g->GetCurrentTool())))
                {
                    // The caption loses its shortcut text and its mnemonic mark: "&Ellipse\tE"
                    // becomes "&Ellipse", then "Ellipse".
                    CString name = entry->GetCaption();
                    if (const int tab = name.Find('\t'); tab >= 0)
                        name = name.Left(tab);
                    name.Remove('&');
                    popup->SetTooltip(name);
                }
        }
    }
    return true;
}
} // namespace quarnet
