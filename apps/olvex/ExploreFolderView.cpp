#include "olvex/ExploreFolderView.h"

#include "afx/WinApp.h"
#include "basalt/TranslatorCSV.h"
#include "basalt_desk/ShellMenu.h"
#include "olvex/ExplorePrintView.h"
#include "ovlogic_desk/OvShell.h"

#include <algorithm>

namespace quarnet
{
namespace
{
constexpr int kReportGroup = 1;

void PostToMainWindow(UINT command)
{
    if (CWnd* main = AfxGetMainWnd(); main && main->GetSafeHwnd())
        main->PostMessage(WM_COMMAND, command, 0);
}
} // namespace

CExploreFolderView::CExploreFolderView(IOvBrowser* browser, const CString& name) : m_browser(browser), m_name(name) {}

CExploreFolderView::~CExploreFolderView() = default;

void CExploreFolderView::QueryMenu(IShellMenuHandler& handler, CShellMenu& menu, UINT flags)
{
    // 1. The base's entries; a menu with flags gets nothing more.
    OvShellFolderView::QueryMenu(handler, menu, flags);
    if (flags)
        return;
    // 3. The report, when an infrared image is among the items.
    const std::vector<CShellItemPtr>& items = handler.GetItems();
    const CShiCriterionItemWithMeasurement infrared;
    if (std::any_of(items.begin(), items.end(),
                    [&](const CShellItemPtr& item) { return item && infrared.Check(*item); }))
    {
        CString text;
        if (items.size() == 1)
        {
            text = TranslateText("**(OV0106_Create &Report for Image) ...");
            RemoveMenuItemUnderline(text);
        }
        else
            text = TranslateText("**(OV0199_Create Report for Selection) ...");
        menu.InsertItem(kReportGroup, "report", text, &handler);
    }
    // 4. Printing of the selection.
    if (CanPrint(TRUE))
        menu.InsertItem(kReportGroup, "print", TranslateText("**(OV0200_Print Selection) ..."), &handler);
}

BOOL CExploreFolderView::InvokeVerb(IShellMenuHandler& handler, const CString& verb)
{
    static const struct
    {
        const char* verb;
        UINT command;
    } posted[] = {{"report", kReportCommand}, {"export", kExportCommand}, {"convert_zvki", kConvertCommand}};
    for (const auto& entry : posted)
        if (verb == entry.verb)
        {
            PostToMainWindow(entry.command);
            return TRUE;
        }
    return OvShellFolderView::InvokeVerb(handler, verb);
}
} // namespace quarnet
