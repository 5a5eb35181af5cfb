// The view's context menu and double-click: the image menu or the active object's menu of the
// context-menu resource with the view's items added, and the remembered command on a double-click.
#include "afx/Menu.h"
#include "afx/WinApp.h"
#include "basalt/DisplayMenu.h"
#include "basalt/TranslatorCSV.h"
#include "korvalis/analysis/AnaObjectQueries.h"
#include "korvalis/document/ThermoCommandTarget.h"
#include "korvalis/document/ThermoDoc.h"
#include "korvalis/document/ThermoView.h"
#include "korvalis/shell/KorvalisResources.h"

namespace quarnet
{
namespace
{
// Translates the captions in place and calls itself for submenus. Items are addressed by position
// because one that opens a submenu has no command id of its own. A null menu ends the loop at
// once.
void TranslateMenuTexts(CMenu* menu)
{
    for (int i = 0; menu && i < static_cast<int>(menu->GetMenuItemCount()); ++i)
    {
        const UINT id = menu->GetMenuItemID(i);
        // A separator reports id 0 and has no text to translate; an item that opens a submenu
        // reports -1.
        if (id == 0)
            continue;
        CString text;
        menu->GetMenuString(static_cast<UINT>(i), text, MF_BYPOSITION);
        if (id == static_cast<UINT>(-1))
        {
            CMenu* sub = menu->GetSubMenu(i);
            TranslateMenuTexts(sub);
            menu->ModifyMenu(static_cast<UINT>(i), MF_BYPOSITION | MF_POPUP, reinterpret_cast<UINT_PTR>(sub->m_hMenu),
                             TranslateText(text));
        }
        else
            menu->ModifyMenu(static_cast<UINT>(i), MF_BYPOSITION | MF_STRING, id, TranslateText(text));
    }
}
} // namespace

int ThermoCommandTarget::ShowContextMenu(const CPoint& screenPoint)
{
    ThermoDoc* doc = GetDocument();
    if (!doc || !m_view)
        return 0;
    AnaObject* object = GetActiveObject();
    CMenu resource;
    if (!resource.LoadMenu(kContextMenuId))
        return 0;
    // Popup 16 serves an active object, popup 0 the bare image. Both belong to the loaded
    // resource, which therefore has to live until tracking ends.
    CMenu* menu = resource.GetSubMenu(object ? 16 : 0);
    if (!menu)
        return 0;
    TranslateMenuTexts(menu);
    if (object && !IsLineObject(object) && !IsAreaObject(object))
        menu->DeleteMenu(ID_THERMO_EXPORT, MF_BYCOMMAND);
    // Runs after the translation, so the added items do not pass through TranslateMenuTexts, and
    // before the default is chosen, so that an added command can become the default item.
    AddContextMenuCommands(doc, menu, &resource, object ? ID_THERMO_UNGROUP : ID_THERMO_HIDE_SHOW_OBJECTS, object);
    menu->SetDefaultItem(GetDefaultCommand(object));

    CPoint point = screenPoint;
    // Windows sends (-1, -1) when the keyboard opened the menu, so there is no mouse position to
    // use.
    if (point.x == -1 && point.y == -1)
    {
        CRect rect;
        m_view->GetWindowRect(&rect);
        point = rect.CenterPoint();
    }
    CWnd* owner = AfxGetMainWnd() ? AfxGetMainWnd() : m_view;
    if (CDisplayMenuRegister::Instance().GetImplementation())
        return CDisplayMenuRegister::Instance().TrackPopupMenu(*menu, TPM_RIGHTBUTTON, point.x, point.y, owner);
    return menu->TrackPopupMenu(TPM_RIGHTBUTTON, point.x, point.y, owner);
}
} // namespace quarnet
