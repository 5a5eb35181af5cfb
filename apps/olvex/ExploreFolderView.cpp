/*
 * Shows a folder of the organiser and turns what the user does there into printing, analyser
 * calls, context menus and moves to other folders. Printing goes through a hidden print view, made
 * on first need and loaded with the folder and its printable items before each command. Menu
 * entries carry a verb that comes back through InvokeVerb, which opens a frame of group members,
 * posts a command to the main window or leaves the verb to the base class. Entering a folder is
 * split in two: the target is kept in a member and a posted message does the browsing later.
 */
#include "olvex/ExploreFolderView.h"

#include "afx/WinApp.h"
#include "basalt/DisplayMenu.h"
#include "basalt/TranslatorCSV.h"
#include "basalt_desk/ShellMenu.h"
#include "olvex/Analyzer.h"
#include "olvex/AnalyzerMenuHandler.h"
#include "olvex/AttachmentsFrame.h"
#include "olvex/ExplorePrintView.h"
#include "olvex/OlvexReportDataProvider.h"
#include "olvex/OlvexResources.h"
#include "olvex/OvView.h"
#include "olvex/StackFrame.h"
#include "ovlogic_desk/OvItemGroup.h"
#include "ovlogic_desk/OvShell.h"
#include "skandor_logic/ReportTemplate.h"
#include "skandor_logic/ReportTemplateEditor.h"
#include "skandor_logic/ReportTemplateUI.h"
#include "skandor_logic/WordReportServer.h"

#include <algorithm>

namespace quarnet
{
namespace
{
// Group numbers for the entries QueryMenu inserts; the report and print entries share one.
constexpr int kReportGroup = 1;
constexpr int kGroupMembersGroup = 5;
// The folder's context menu among the popups of the organiser view's menu.
constexpr int kFolderMenuIndex = 2;
// Position, counted from 0, of the popup that BuildNewMenu takes out of the same menu resource.
constexpr int kNewMenuIndex = 3;
// The "New" submenu of the folder's context menu.
constexpr int kFolderNewIndex = 3;
// BuildNewMenu looks for this number to drop the entry, so it has to match the one in the menu
// resource.
constexpr UINT kNewReportTemplateCommand = 53369;

// Posting lets the caller return before the command runs, so a menu verb is finished by the time
// its command starts. Without a main window the command is dropped.
void PostToMainWindow(UINT command)
{
    if (CWnd* main = AfxGetMainWnd(); main && main->GetSafeHwnd())
        main->PostMessage(WM_COMMAND, command, 0);
}
} // namespace

// The analyser commands use ranges of a single number because a range handler is given the
// command's number; that lets one OnAnalyzer serve both analysers. Double click and Enter in the
// list share OnOpenItem.
BEGIN_MESSAGE_MAP(CExploreFolderView, OvShellFolderView)
ON_COMMAND(CExploreFolderView::kPrintCommand, OnPrint)
ON_COMMAND(CExploreFolderView::kPrintSelectionCommand, OnPrintSelection)
ON_COMMAND(CExploreFolderView::kPrintPreviewCommand, OnPrintPreview)
ON_UPDATE_COMMAND_UI(CExploreFolderView::kPrintPreviewCommand, OnUpdatePrintPreview)
ON_COMMAND(CExploreFolderView::kPrintSelectionPreviewCommand, OnPrintSelectionPreview)
ON_NOTIFY(NM_DBLCLK, CShellFolderView::IDC_SHELL_LIST, OnOpenItem)
ON_NOTIFY(NM_RETURN, CShellFolderView::IDC_SHELL_LIST, OnOpenItem)
ON_MESSAGE(CExploreFolderView::kEnterFolderMessage, OnEnterFolder)
ON_COMMAND(CExploreFolderView::kUpOneLevelCommand, OnUpOneLevel)
ON_UPDATE_COMMAND_UI(CExploreFolderView::kUpOneLevelCommand, OnUpdateUpOneLevel)
ON_COMMAND_RANGE(KorvalisAnalyzer::kCommand, KorvalisAnalyzer::kCommand, OnAnalyzer)
ON_COMMAND_RANGE(VeltroAnalyzer::kCommand, VeltroAnalyzer::kCommand, OnAnalyzer)
ON_UPDATE_COMMAND_UI(KorvalisAnalyzer::kCommand, OnUpdateAnalyzer)
ON_UPDATE_COMMAND_UI(VeltroAnalyzer::kCommand, OnUpdateAnalyzer)
ON_COMMAND(kNewReportTemplateCommand, OnNewReportTemplate)
ON_UPDATE_COMMAND_UI(kNewReportTemplateCommand, OnUpdateNewReportTemplate)
END_MESSAGE_MAP()

CExploreFolderView::CExploreFolderView(IOvBrowser* browser, const CString& name) : m_browser(browser), m_name(name) {}

// The print view's window is closed here, while its object still exists; the object itself goes
// afterwards with the member that owns it.
CExploreFolderView::~CExploreFolderView()
{
    if (m_printView && m_printView->GetSafeHwnd())
        m_printView->DestroyWindow();
}

// Makes the print view at the first call and returns the same one from then on. This view must
// have its window by then, as it is passed as the parent. A failed creation leaves the member
// empty, so the next call tries again. The pointer stays owned by this object.
CExplorePrintView* CExploreFolderView::GetPrintView()
{
    if (m_printView)
        return m_printView.get();
    if (!m_hWnd)
        return nullptr;
    auto view = std::make_unique<CExplorePrintView>();
    if (!view->CreateHidden(this, 3))
        return nullptr;
    m_printView = std::move(view);
    return m_printView.get();
}

// Collects from the selection or from the whole list, in list order. A selection of a stack with
// three images, one infrared image and one plain folder gives four entries: the stack's images are
// taken without the infrared test, and the folder drops out.
std::vector<COvShellItemRef> CExploreFolderView::PrintableItems(BOOL selection) const
{
    std::vector<COvShellItemRef> items;
    const CShiCriterionItemWithMeasurement infrared;
    const auto take = [&](const CShellItemPtr& item)
    {
        if (!item)
            return;
        // A stack prints every one of its images.
        if (IsMeasurementStackItem(*item))
            for (COvShellItemRef& image : GetStackImages(*item))
                items.push_back(std::move(image));
        else if (infrared.Check(*item))
            if (auto typed = std::dynamic_pointer_cast<COvShellItem>(item))
                items.push_back(std::move(typed));
    };
    if (selection)
        for (const CShellItemPtr& item : GetSelectedItems())
            take(item);
    else
        for (int i = 0; i < GetItemCount(); ++i)
            take(GetItemPtr(i));
    return items;
}

// Asking has a side effect: the first call for a suitable folder creates the hidden print view.
// The folder and view are tested first, so the items are not gathered when printing is impossible
// anyway.
BOOL CExploreFolderView::CanPrint(BOOL selection)
{
    if (!std::dynamic_pointer_cast<COvFolderItem>(GetFolder()) || !GetPrintView())
        return FALSE;
    return !PrintableItems(selection).empty();
}

// TRUE means that m_printView exists and holds the folder and items, which is what Print relies on
// when it uses the member directly. A folder of another type gives FALSE without creating a view.
BOOL CExploreFolderView::PreparePrintView(BOOL selection)
{
    auto folder = std::dynamic_pointer_cast<COvFolderItem>(GetFolder());
    CExplorePrintView* view = folder ? GetPrintView() : nullptr;
    return view && view->Prepare(folder, PrintableItems(selection));
}

void CExploreFolderView::Print(BOOL selection, BOOL preview)
{
    // The command is sent and not posted, so the print view handles it with the items just
    // prepared, before anything else can load it anew.
    if (PreparePrintView(selection))
        m_printView->SendMessage(WM_COMMAND, preview ? ID_FILE_PRINT_PREVIEW : ID_FILE_PRINT, 0);
}

void CExploreFolderView::OnPrint()
{
    Print(FALSE, FALSE);
}

void CExploreFolderView::OnPrintSelection()
{
    Print(TRUE, FALSE);
}

void CExploreFolderView::OnPrintPreview()
{
    Print(FALSE, TRUE);
}

void CExploreFolderView::OnUpdatePrintPreview(CCmdUI* cmdUI)
{
    cmdUI->Enable(CanPrint(FALSE));
}

void CExploreFolderView::OnPrintSelectionPreview()
{
    Print(TRUE, TRUE);
}

// An item of another type is entered as a null pointer, so the result has the length and order of
// the selection.
std::vector<COvShellItemRef> CExploreFolderView::SelectedOvItems() const
{
    std::vector<COvShellItemRef> items;
    for (const CShellItemPtr& item : GetSelectedItems())
        items.push_back(std::dynamic_pointer_cast<COvShellItem>(item));
    return items;
}

void CExploreFolderView::OnAnalyzer(UINT id)
{
    if (IAnalyzer* analyzer = FindAnalyzerByCommand(id))
        analyzer->Analyze(SelectedOvItems());
}

// The selection is gathered again at each update, in the same way as for the command itself, so
// the entry's state and the later call judge the same kind of list.
void CExploreFolderView::OnUpdateAnalyzer(CCmdUI* cmdUI)
{
    IAnalyzer* analyzer = FindAnalyzerByCommand(cmdUI->m_nID);
    cmdUI->Enable(analyzer && analyzer->CanAnalyze(SelectedOvItems()));
}

void CExploreFolderView::CreateContextMenuFor(CShellMenu& menu, IShellMenuHandler& handler, UINT flags)
{
    OvShellFolderView::CreateContextMenuFor(menu, handler, flags);
    // The handler is kept in a member so that it outlives this call along with the menu entries it
    // adds; the next context menu replaces it. It may be null for items no analyser menu is made
    // for.
    m_analyzerHandler = CAnalyzerMenuHandler::Create(handler.GetItems());
    if (m_analyzerHandler)
        m_analyzerHandler->QueryMenu(menu, flags);
}

// The verbs inserted here must match the strings in InvokeVerb exactly, as a verb it does not know
// goes on to the base class.
void CExploreFolderView::QueryMenu(IShellMenuHandler& handler, CShellMenu& menu, UINT flags)
{
    // 1. The base's entries; a menu with flags gets nothing more.
    OvShellFolderView::QueryMenu(handler, menu, flags);
    if (flags)
        return;
    const std::vector<CShellItemPtr>& items = handler.GetItems();
    // 2. The members of a single item's group or stack.
    if (IsHandleLinked() && items.size() == 1 && items.front())
    {
        auto item = std::dynamic_pointer_cast<COvShellItem>(items.front());
        if (item && (item->GetCnnxGroup() || IsMeasurementStackItem(*item)))
            menu.InsertItem(kGroupMembersGroup, "group_members", TranslateText("**(OV0198_Grouped Items) ..."),
                            &handler);
    }
    // 3. The report, when an infrared image is among the items.
    const CShiCriterionItemWithMeasurement infrared;
    // One infrared image among the items is enough for the report entry; the number of items
    // decides just the caption.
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

// Hands the resource's "New" popup over to the caller's menu, which owns it after success. If
// loading fails, the caller's menu is left as it was. The entries are gone through from the end
// because a deletion moves the later ones up: after deleting position 2, the old 3 stands at 2 and
// has already been checked.
BOOL CExploreFolderView::BuildNewMenu(const COvFolderItemRef& folder, CMenu& menu)
{
    CMenu resource;
    if (!resource.LoadMenu(kExploreViewResource))
        return FALSE;
    CMenu* made = resource.GetSubMenu(kNewMenuIndex);
    if (!made)
        return FALSE;
    CTranslatorCSV::Instance().TranslateMenu(made);
    // A report template is made only in a folder of report templates.
    if (!std::dynamic_pointer_cast<COvReportTemplateFolder>(folder))
        for (int i = static_cast<int>(made->GetMenuItemCount()) - 1; i >= 0; --i)
            if (made->GetMenuItemID(i) == kNewReportTemplateCommand)
                made->DeleteMenu(static_cast<UINT>(i), MF_BYPOSITION);
    // RemoveMenu takes the popup out of its parent without destroying it, where DeleteMenu would
    // destroy it. Without this step the popup would be destroyed along with the resource menu and
    // the caller would hold a dead handle.
    HMENU detached = made->m_hMenu;
    resource.RemoveMenu(kNewMenuIndex, MF_BYPOSITION);
    // Attach replaces the handle the object holds, so a menu it already had is destroyed first.
    menu.DestroyMenu();
    return menu.Attach(detached);
}

CString CExploreFolderView::OnFolderContextMenu(int x, int y)
{
    CMenu menu;
    CMenu* folder = menu.LoadMenu(kExploreViewResource) ? menu.GetSubMenu(kFolderMenuIndex) : nullptr;
    if (!folder)
        return CString();
    CTranslatorCSV::Instance().TranslateMenu(folder);
    if (CMenu* arrange = folder->GetSubMenu(0))
        FillSortMenu(*arrange);
    // What can be created depends on the folder, so the submenu from the resource is emptied and
    // filled again from BuildNewMenu. If that fails, the submenu stays empty.
    if (CMenu* made = folder->GetSubMenu(kFolderNewIndex))
    {
        while (made->GetMenuItemCount() > 0)
            made->DeleteMenu(0, MF_BYPOSITION);
        CMenu fresh;
        if (BuildNewMenu(std::dynamic_pointer_cast<COvFolderItem>(GetFolder()), fresh))
            for (int k = 0; k < static_cast<int>(fresh.GetMenuItemCount()); ++k)
            {
                CString text;
                fresh.GetMenuString(static_cast<UINT>(k), text, MF_BYPOSITION);
                // The command number and text are all that is copied; a nested popup or a check
                // mark would not come over.
                made->AppendMenu(MF_STRING, fresh.GetMenuItemID(k), text);
            }
    }
    CWnd* main = AfxGetMainWnd();
    // The main window is named as owner so that the chosen command goes to it; this view stands in
    // when there is none.
    CDisplayMenuRegister::Instance().TrackPopupMenu(*folder, TPM_RIGHTBUTTON, x, y, main ? main : this);
    return CString();
}

// The stack test comes first, so an item that is a stack and also has a group opens as a stack.
// The caller gets a pointer to look at and must not delete it; null means that nothing was opened.
CFrameWnd* CExploreFolderView::OpenGroupMembers(const CShellItemPtr& item)
{
    auto ovItem = std::dynamic_pointer_cast<COvShellItem>(item);
    if (!ovItem)
        return nullptr;
    // Each frame deletes itself when it cannot open and when its window is gone.
    if (IsMeasurementStackItem(*ovItem))
    {
        auto* frame = new OvStackFrame(m_browser);
        return frame->Open(this, ovItem) ? frame : nullptr;
    }
    auto* frame = new COvAttachmentsFrame(m_browser);
    return frame->Open(this, ovItem) ? frame : nullptr;
}

BOOL CExploreFolderView::InvokeVerb(IShellMenuHandler& handler, const CString& verb)
{
    if (verb == "group_members")
    {
        OpenGroupMembers(handler.GetItem());
        return TRUE;
    }
    // These verbs run as ordinary commands of the main window. Note that "print" leads to the
    // preview of the selection and not straight to the printer.
    static const struct
    {
        const char* verb;
        UINT command;
    } posted[] = {{"report", kReportCommand},
                  {"export", kExportCommand},
                  {"convert_zvki", kConvertCommand},
                  {"print", kPrintSelectionPreviewCommand}};
    for (const auto& entry : posted)
        if (verb == entry.verb)
        {
            PostToMainWindow(entry.command);
            return TRUE;
        }
    return OvShellFolderView::InvokeVerb(handler, verb);
}

void CExploreFolderView::OnOpenItem(NMHDR* hdr, LRESULT* result)
{
    const std::vector<CShellItemPtr> items = GetSelectedItems();
    if (items.size() == 1 && items.front()->IsFolder() && m_browser)
    {
        auto folder = std::dynamic_pointer_cast<COvShellItem>(items.front());
        if (folder && CanExploreItem(folder))
        {
            *result = 0;
            // The list is still inside its own notification here, and browsing changes what this
            // view shows. The folder is therefore stored and entered from a posted message, after
            // the notification has returned.
            m_folderToEnter = folder;
            PostMessage(kEnterFolderMessage, 0, 0);
            return;
        }
    }
    OnDoubleClick(hdr, result);
}

LRESULT CExploreFolderView::OnEnterFolder(WPARAM, LPARAM)
{
    // The target is taken out of the member before browsing, so a second message still in the
    // queue finds nothing and does no harm to the new location. The local reference keeps the
    // folder alive during the call.
    COvShellItemRef folder = std::move(m_folderToEnter);
    m_folderToEnter.reset();
    if (folder && m_browser)
        m_browser->Browse(folder);
    return 0;
}

void CExploreFolderView::OnNewReportTemplate()
{
    // Two things are needed before the template dialog can start: a folder of report templates and
    // a path in the file system where the new file can go.
    auto folder = std::dynamic_pointer_cast<COvReportTemplateFolder>(GetFolder());
    CString path;
    if (!folder || !folder->GetSystemPath(path))
        return;
    // The new template takes its fields from the organiser's report data.
    CRefcountPtr<IReportDataProvider> provider;
    COlvexReportDataProvider::CreateProvider(provider);
    CRefcountPtr<CReportTemplate> created;
    if (CReportTemplateUI::CreateNew(provider, CWordReportServer::Instance(), CString(), path, created,
                                     m_templateEditor))
    {
        // The list is refreshed first so that the new file has a row to select. The selection is
        // skipped when no template object came back or the folder has no shell to look up its
        // path.
        Refresh();
        if (CShellItemPtr made = created && GetFolder() && GetFolder()->GetShell()
                                     ? GetFolder()->GetShell()->BindToSystemPath(created->GetPath(), TRUE)
                                     : nullptr)
            SelectItemPtr(made);
    }
}

// Tests for the same folder type as the command itself, so the entry is grey wherever the command
// would return at once.
void CExploreFolderView::OnUpdateNewReportTemplate(CCmdUI* cmdUI)
{
    cmdUI->Enable(std::dynamic_pointer_cast<COvReportTemplateFolder>(GetFolder()) != nullptr);
}
} // namespace quarnet

namespace quarnet
{
// Shares the stored target and the posted message with OnOpenItem. If both are used before the
// message arrives, the later target replaces the earlier one.
void CExploreFolderView::OnUpOneLevel()
{
    const CShellItemPtr folder = GetFolder();
    auto parent = std::dynamic_pointer_cast<COvShellItem>(folder ? folder->GetParent() : nullptr);
    if (!parent || !m_browser)
        return;
    m_folderToEnter = parent;
    PostMessage(kEnterFolderMessage, 0, 0);
}

void CExploreFolderView::OnUpdateUpOneLevel(CCmdUI* cmdUI)
{
    const CShellItemPtr folder = GetFolder();
    // A folder without a parent, the top of the tree, turns the command grey, as does a view
    // without a browser.
    cmdUI->Enable(m_browser && folder && folder->GetParent());
}
} // namespace quarnet
