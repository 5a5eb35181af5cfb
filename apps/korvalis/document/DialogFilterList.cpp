/*
 * Edits the filter chain of an image or object in place: adding, inserting, modifying, removing
 * and the parent switch act on the live chain at once and are followed by EndFilterChange.
 * Cancelling therefore has to put things back, so the start takes a snapshot of the chain and
 * opens a multiple-change step in the undo history; OK keeps that step if something was modified,
 * Cancel drops it and restores the snapshot. New filters come by a detour: a button opens a menu,
 * the chosen entry arrives as a command, and that command creates the filter.
 */
#include "korvalis/document/DialogFilterList.h"

#include "afx/Controls.h"
#include "afx/Menu.h"
#include "afx/Resource.h"
#include "afx/View.h"
#include "basalt/DisplayMenu.h"
#include "basalt/TranslatorCSV.h"
#include "korvalis/analysis/AnaObject.h"
#include "korvalis/analysis/AnaObjectQueries.h"
#include "korvalis/analysis/UndoHistory.h"
#include "korvalis/document/AnalysisObjectDialogPosition.h"
#include "korvalis/document/FilterCommands.h"
#include "korvalis/document/FilterOutsideAccessDoc.h"
#include "korvalis/document/ThermoDoc.h"

#include <algorithm>
#include <mutex>
#include <vector>

namespace quarnet
{
namespace
{
void RegisterTemplate()
{
    static std::once_flag once;
    std::call_once(
        once,
        []
        {
            using D = CDialogFilterList;
            afx::RegisterDialog(
                nullptr,
                afx::DialogTemplate{
                    D::IDD,
                    "S0024_Filters",
                    0,
                    0,
                    226,
                    134,
                    WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_DLGFRAME,
                    "MS Shell Dlg",
                    8,
                    {
                        {"Static", 0xFFFF, "D0208_Filters combination:", 7, 7, 150, 9, 0},
                        {"ListBox", D::kList, "", 7, 18, 150, 90, WS_TABSTOP | WS_BORDER | WS_VSCROLL | LBS_NOTIFY},
                        {"Button", D::kAdd, "**(D0018_Add) ...", 166, 18, 53, 14, WS_GROUP | WS_TABSTOP},
                        {"Button", D::kInsert, "**(L0032_Insert) ...", 166, 36, 53, 14, WS_TABSTOP},
                        {"Button", D::kModify, "**(D0118_Modify) ...", 166, 54, 53, 14, WS_TABSTOP},
                        {"Button", D::kRemove, "D0019_Remove", 166, 72, 53, 14, WS_TABSTOP},
                        {"Button", D::kUseParent, "QV002498_Apply filters from image", 7, 114, 150, 10,
                         WS_TABSTOP | BS_AUTOCHECKBOX},
                        {"Button", IDOK, "D0000_OK", 166, 94, 53, 14, WS_GROUP | WS_TABSTOP | BS_DEFPUSHBUTTON},
                        {"Button", IDCANCEL, "D0001_Cancel", 166, 112, 53, 14, WS_TABSTOP},
                    }});
        });
}

// Takes the popup out of the menu that holds it, so that it belongs to the menu it goes into
// next (a menu destroys its popups with itself).
bool DetachPopup(CMenu& from, HMENU popup)
{
    // RemoveMenu, unlike DeleteMenu, leaves the popup alive. Only the top level is searched, by
    // position because a popup entry has no usable command ID; false means the popup was not found
    // or not removed.
    const int count = static_cast<int>(from.GetMenuItemCount());
    for (int i = 0; i < count; ++i)
    {
        CMenu* sub = from.GetSubMenu(i);
        if (sub && sub->GetSafeHmenu() == popup)
            return from.RemoveMenu(static_cast<UINT>(i), MF_BYPOSITION) != FALSE;
    }
    return false;
}

// With the popup flag set, command holds a submenu handle instead of a command ID, so code reading
// it has to test the flag first.
struct MenuEntry
{
    bool separator = false;
    UINT flags = 0;
    UINT_PTR command = 0;
    CString text;
};
} // namespace

BEGIN_MESSAGE_MAP(CDialogFilterList, CDialog)
ON_BN_CLICKED(CDialogFilterList::kAdd, OnAdd)
ON_BN_CLICKED(CDialogFilterList::kInsert, OnInsert)
ON_BN_CLICKED(CDialogFilterList::kModify, OnModify)
ON_BN_CLICKED(CDialogFilterList::kRemove, OnRemove)
ON_BN_CLICKED(CDialogFilterList::kUseParent, OnUseParent)
ON_LBN_SELCHANGE(CDialogFilterList::kList, OnSelChange)
ON_LBN_DBLCLK(CDialogFilterList::kList, OnDoubleClick)
END_MESSAGE_MAP()

CDialogFilterList::CDialogFilterList(ThermoDoc* document, AnaObject* object, CWnd* parent)
    : CDialog(IDD, parent), m_document(document), m_object(object)
{
    RegisterTemplate();
    // A null document leaves the chain null, so elsewhere a test of the chain is enough before the
    // document is used.
    if (m_document)
        m_chain = m_document->GetObjectFilterList(m_object, true);
    // A locked object, or the image while the automation runs, is shown but not changed.
    m_readOnly = IsAnalysisLocked(m_object);
}

CDialogFilterList::~CDialogFilterList() = default;

BOOL CDialogFilterList::OnInitDialog()
{
    CDialog::OnInitDialog();
    CTranslatorCSV::Instance().TranslateWindow(this);
    SetWindowText(GetObjectCaption(m_object, true));
    m_list.SubclassDlgItem(kList, this);

    if (m_chain)
    {
        // Filters the dialog does not offer (correction, constant averaging and offset,
        // subtraction) stay in the chain unlisted; their own commands edit them.
        for (const auto& filter : m_chain->GetFilters())
        {
            const AnaFilter::ClassInfo* info = filter ? filter->GetClassInfo() : nullptr;
            if (!info || !info->IsOffered(2))
                continue;
            const int item = m_list.AddString(filter->GetName());
            // The item holds a bare pointer, so an item must go whenever its filter leaves the
            // chain. The cast to AnaFilter* comes before the cast to an integer because
            // GetSelectedFilter turns the number back into exactly that type.
            m_list.SetItemData(item, reinterpret_cast<DWORD_PTR>(static_cast<AnaFilter*>(filter)));
        }
        if (m_list.GetCount() > 0)
            m_list.SetCurSel(0);
    }

    if (CWnd* useParent = GetDlgItem(kUseParent))
    {
        useParent->ShowWindow(m_object ? SW_SHOW : SW_HIDE);
        CheckDlgButton(kUseParent, m_chain && m_chain->GetUseParent() ? BST_CHECKED : BST_UNCHECKED);
    }

    CWnd* view = m_document ? m_document->GetView() : nullptr;
    if (view && view->GetSafeHwnd())
        AnalysisObjectDialogPosition(m_document, m_object).PlaceDialog(this);
    else
        CenterWindow(m_pParentWnd);

    UpdateButtons();
    if (m_chain)
    {
        // Both records must be made before the user can change the chain: the snapshot is what
        // OnCancel restores, the undo step is what OnOK completes.
        SaveFilterListSnapshot(m_snapshot, *m_chain);
        m_document->GetUndoHistory()->BeginMultipleFilterChange(m_object, *m_chain);
    }
    m_modified = false;
    return TRUE;
}

AnaFilter* CDialogFilterList::GetSelectedFilter() const
{
    const int selected = m_list.GetCurSel();
    return selected >= 0 ? reinterpret_cast<AnaFilter*>(m_list.GetItemData(selected)) : nullptr;
}

bool CDialogFilterList::CanModify() const
{
    const AnaFilter* filter = GetSelectedFilter();
    // Modifying asks for IsOffered(0), listing for IsOffered(2), so a filter can be listed and
    // removable without being modifiable.
    return !m_readOnly && filter && filter->GetClassInfo() && filter->GetClassInfo()->IsOffered(0);
}

void CDialogFilterList::UpdateButtons()
{
    const bool writable = !m_readOnly && m_chain;
    // Insert stays enabled with an empty list, where it acts like Add. The parent box and Cancel
    // are not touched here, so they remain usable on a locked target.
    for (UINT id : {kAdd, kInsert, static_cast<UINT>(IDOK)})
        if (CWnd* item = GetDlgItem(static_cast<int>(id)))
            item->EnableWindow(writable);
    if (CWnd* item = GetDlgItem(kModify))
        item->EnableWindow(CanModify());
    if (CWnd* item = GetDlgItem(kRemove))
        item->EnableWindow(writable && m_list.GetCount() > 0);
}

void CDialogFilterList::OnSelChange()
{
    UpdateButtons();
}

void CDialogFilterList::OnAdd()
{
    ShowFilterMenu(kAdd);
}

void CDialogFilterList::OnInsert()
{
    ShowFilterMenu(kInsert);
}

void CDialogFilterList::ShowFilterMenu(UINT button)
{
    if (m_readOnly || !m_chain)
        return;
    // The menu command does not tell which button opened the menu, so InsertByCommand looks here
    // to choose between adding and inserting.
    m_menuButton = button;
    CMenu resource;
    if (!resource.LoadMenu(AnaFilter::kMenuResource))
        return;

    // The classes the dialog lists and that apply to the target: first those without a place in
    // the second group, then, after a separator, those with one.
    std::vector<MenuEntry> entries;
    auto collect = [&](bool secondGroup)
    {
        for (const AnaFilter::ClassInfo* info : AnaFilter::ClassInfo::GetKnownClasses())
        {
            if (!info || !info->IsOffered(2) || info->IsOffered(1) != secondGroup || !info->IsApplicable(m_object))
                continue;
            CString key, caption;
            UINT_PTR command = 0;
            UINT flags = 0;
            info->GetMenuItem(&resource, key, caption, command, flags);
            if (key.IsEmpty() && caption.IsEmpty())
                continue;
            entries.push_back({false, flags, command, TranslateText(key, caption)});
        }
    };
    collect(false);
    entries.push_back({true, 0, 0, CString()});
    collect(true);

    CMenu popup;
    popup.CreatePopupMenu();
    for (const MenuEntry& entry : entries)
    {
        if (entry.separator)
            popup.AppendMenu(MF_SEPARATOR);
        else if (entry.flags & AnaFilter::kMenuPopup)
        {
            const auto sub = reinterpret_cast<HMENU>(entry.command);
            // The popup has to leave the resource menu first: that menu is destroyed at the end of
            // this method and would take a submenu still attached along. An entry that cannot be
            // detached is left out.
            if (!sub || !DetachPopup(resource, sub))
                continue;
            CTranslatorCSV::Instance().TranslateMenu(CMenu::FromHandle(sub));
            popup.AppendMenu(MF_POPUP | MF_STRING, entry.command, entry.text);
        }
        else
            popup.AppendMenu(MF_STRING, entry.command, entry.text);
    }

    // Commands inside submenus are collected along with the direct ones, so OnCmdMsg can recognise
    // both; those of the previous menu are dropped.
    m_menuCommands.clear();
    for (const MenuEntry& entry : entries)
    {
        if (entry.separator)
            continue;
        if (!(entry.flags & AnaFilter::kMenuPopup))
        {
            m_menuCommands.push_back(static_cast<UINT>(entry.command));
            continue;
        }
        CMenu* sub = CMenu::FromHandle(reinterpret_cast<HMENU>(entry.command));
        for (int i = 0; sub && i < static_cast<int>(sub->GetMenuItemCount()); ++i)
            m_menuCommands.push_back(sub->GetMenuItemID(i));
    }

    // Under the pressed button; the chosen entry comes back as a command message.
    CRect rect;
    if (CWnd* pressed = GetDlgItem(static_cast<int>(button)))
        pressed->GetWindowRect(&rect);
    CDisplayMenuRegister& display = CDisplayMenuRegister::Instance();
    if (display.GetImplementation())
        display.TrackPopupMenu(popup, kMenuFlags, rect.left, rect.bottom, this);
    else
        popup.TrackPopupMenu(kMenuFlags, rect.left, rect.bottom, this);
}

BOOL CDialogFilterList::OnCmdMsg(UINT nID, int nCode, void* pExtra, void* pHandlerInfo)
{
    // These commands have no entry in the message map, so their enabled state is answered here.
    // TRUE ends the routing; other messages and IDs go on to the base class.
    if (nCode == static_cast<int>(CN_UPDATE_COMMAND_UI) && pExtra &&
        std::find(m_menuCommands.begin(), m_menuCommands.end(), nID) != m_menuCommands.end())
    {
        static_cast<CCmdUI*>(pExtra)->Enable(!m_readOnly);
        return TRUE;
    }
    return CDialog::OnCmdMsg(nID, nCode, pExtra, pHandlerInfo);
}

BOOL CDialogFilterList::OnCommand(WPARAM wParam, LPARAM lParam)
{
    // Menus send their commands without a control; the dialog's own buttons keep theirs.
    const UINT id = LOWORD(wParam);
    // A control sends its own handle in lParam, a menu sends 0; the GetDlgItem test also keeps IDs
    // such as IDOK from being taken as filter commands. A command no filter class claims goes on
    // to the base class.
    if (lParam == 0 && HIWORD(wParam) == 0 && !GetDlgItem(static_cast<int>(id)) && InsertByCommand(id))
        return TRUE;
    return CDialog::OnCommand(wParam, lParam);
}

bool CDialogFilterList::InsertByCommand(UINT command)
{
    if (m_readOnly || !m_chain)
        return false;
    FilterOutsideAccessDoc access(m_document, m_document->GetThermo());
    CRefcountPtr<AnaFilter> created;
    for (const AnaFilter::ClassInfo* info : AnaFilter::ClassInfo::GetKnownClasses())
    {
        if (!info || !info->IsOffered(2))
            continue;
        created = info->CreateByCommand(this, nullptr, &access, command);
        if (created)
            break;
    }
    if (!created)
        return false;

    // Insert goes before the selected filter, in the chain and in the list; Add (or Insert with
    // nothing selected) at the filter's priority place in the chain and last in the list.
    int at = m_menuButton == kInsert ? m_list.GetCurSel() : -1;
    // The filter itself, not its index, marks the place in the chain, because unlisted filters
    // make the positions differ: with one unlisted filter at the front, list index 0 is chain
    // position 1.
    AnaFilter* before = at >= 0 ? reinterpret_cast<AnaFilter*>(m_list.GetItemData(at)) : nullptr;
    if (!before)
        at = -1;
    // The chain takes the filter before the list stores its bare pointer, so the pointer stays
    // valid when the local reference ends.
    m_chain->InsertBefore(created, before);
    EndFilterChange(m_document, m_object, false);

    // With three items and the second selected, Insert puts the new one at index 1 and moves the
    // old one to 2; Add puts it at index 3.
    const int item = at >= 0 ? m_list.InsertString(at, created->GetName()) : m_list.AddString(created->GetName());
    m_list.SetItemData(item, reinterpret_cast<DWORD_PTR>(static_cast<AnaFilter*>(created)));
    m_list.SetCurSel(item);
    m_list.SetFocus();
    m_modified = true;
    UpdateButtons();
    return true;
}

void CDialogFilterList::OnModify()
{
    if (!CanModify())
        return;
    const int selected = m_list.GetCurSel();
    // A counted reference keeps the filter alive while it is edited and while its item is
    // replaced.
    CRefcountPtr<AnaFilter> filter(GetSelectedFilter());
    FilterOutsideAccessDoc access(m_document, m_document->GetThermo());
    const bool confirmed = filter->Edit(m_object, this, nullptr, &access);
    // The area is filtered again and the views told also when the edit was cancelled.
    EndFilterChange(m_document, m_object, false);
    if (confirmed)
        m_modified = true;
    // A list box has no message to change an item's text, so the item is deleted and put back at
    // the same index. Deleting loses the item data and the selection, so both are set again.
    m_list.DeleteString(static_cast<UINT>(selected));
    const int item = m_list.InsertString(selected, filter->GetName());
    m_list.SetItemData(item, reinterpret_cast<DWORD_PTR>(static_cast<AnaFilter*>(filter)));
    m_list.SetCurSel(item);
    UpdateButtons();
}

void CDialogFilterList::OnDoubleClick()
{
    if (CanModify())
        OnModify();
}

void CDialogFilterList::OnRemove()
{
    if (m_readOnly || !m_chain)
        return;
    const int selected = m_list.GetCurSel();
    AnaFilter* filter = GetSelectedFilter();
    if (!filter)
        return;
    // Index and pointer are taken beforehand; after this call the pointer is not used again, since
    // the chain may have held the last reference.
    m_chain->Remove(filter);
    EndFilterChange(m_document, m_object, false);
    m_list.DeleteString(static_cast<UINT>(selected));
    const int count = m_list.GetCount();
    // The selection stays at the same index or moves to the new last item: removing index 2 of
    // three gives min(2, 1) = 1. Once the list is empty nothing is selected and UpdateButtons
    // disables Remove.
    if (count > 0)
        m_list.SetCurSel(std::min(selected, count - 1));
    m_modified = true;
    UpdateButtons();
}

void CDialogFilterList::OnUseParent()
{
    if (!m_chain)
        return;
    // The switch acts on the target at once and counts as a modification even when it is set back
    // again, so OK then still marks the document as modified.
    m_chain->SetUseParent(IsDlgButtonChecked(kUseParent) == BST_CHECKED ? 1 : 0);
    EndFilterChange(m_document, m_object, false);
    m_modified = true;
}

void CDialogFilterList::OnOK()
{
    // A locked target can only be looked at (the box shows its effect until the dialog closes):
    // nothing of it is kept, whichever way the dialog ends.
    if (m_readOnly)
    {
        OnCancel();
        return;
    }
    if (m_chain)
    {
        UndoHistory* undo = m_document->GetUndoHistory();
        // Without a modification the open undo step is dropped, so OK after merely looking leaves
        // no step behind and the document unmarked.
        if (m_modified)
        {
            undo->EndMultipleFilterChange(*m_chain);
            m_document->SetModifiedFlag(TRUE);
        }
        else
            undo->CancelMultipleFilterChange();
    }
    CDialog::OnOK();
}

void CDialogFilterList::OnCancel()
{
    if (m_chain)
    {
        // The step opened at the start is dropped in either case. The snapshot is restored only if
        // something was modified, and the target is then filtered once more.
        m_document->GetUndoHistory()->CancelMultipleFilterChange();
        if (m_modified)
        {
            RestoreFilterListSnapshot(m_snapshot, *m_chain, m_document->GetThermo());
            EndFilterChange(m_document, m_object, false);
        }
    }
    CDialog::OnCancel();
}

INT_PTR RunFilterListDialog(ThermoDoc* document, AnaObject* object, CWnd* view)
{
    // A missing document gives the same result as a cancelled dialog, so the caller needs no
    // separate case.
    if (!document)
        return IDCANCEL;
    CDialogFilterList dialog(document, object, view);
    return dialog.DoModal();
}
} // namespace quarnet
