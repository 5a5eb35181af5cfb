/*
 * Builds the folder's context menu from the shared analysis menu resource, translates it, fills
 * its first submenu with the sort entries and tracks it; the returned string is empty on every
 * path.
 */
#include "olvex/AnaFolderView.h"

#include "afx/Menu.h"
#include "afx/WinApp.h"
#include "basalt/DisplayMenu.h"
#include "basalt/TranslatorCSV.h"
#include "olvex/AnalysisMenus.h"

namespace quarnet
{
CString CAnaFolderView::OnFolderContextMenu(int x, int y)
{
    RegisterAnalysisMenus();
    CMenu menu;
    CMenu* folder = menu.LoadMenu(kAnalysisContextMenus) ? menu.GetSubMenu(kFolderPopup) : nullptr;
    if (!folder)
        return CString();
    CTranslatorCSV::Instance().TranslateMenu(folder);
    if (CMenu* arrange = folder->GetSubMenu(0))
        FillSortMenu(*arrange);
    // Without a main window the pane itself owns the menu.
    CWnd* main = AfxGetMainWnd();
    CDisplayMenuRegister::Instance().TrackPopupMenu(*folder, TPM_RIGHTBUTTON, x, y, main ? main : this);
    return CString();
}
} // namespace quarnet
