/*
 * Decides which entries of a folder the organiser's view shows, in what order and with which
 * thumbnails, and carries out the edit, sort and new-item commands on them. Edit commands from the
 * menus, from the list's keys and from a selection's context menu meet in RunEditCommand, which
 * asks IsEditCommandEnabled before it does anything. What the desktop shell can do itself goes on
 * to RunVerb, which runs the verb and then has the shell polled so that the views catch up. Images
 * may hold unsaved changes and may belong to groups, so cutting, deleting, pasting and renaming
 * have extra steps around the plain file operation. Settings that affect the listing, the filter
 * and the sort key, take effect through Refresh.
 */
#include "ovlogic_desk/OvShellFolderView.h"

#include "afx/MessageBox.h"
#include "afx/Messages.h"
#include "basalt/TranslatorCSV.h"
#include "basalt_desk/Shell.h"
#include "ovlogic_desk/MeasurementPicture.h"
#include "ovlogic_desk/NotationsBriefcaseDialog.h"
#include "ovlogic_desk/OvConvertManager.h"
#include "ovlogic_desk/OvFolderViewFilter.h"
#include "ovlogic_desk/OvItemGroup.h"
#include "ovlogic_desk/OvNewItems.h"
#include "ovlogic_desk/OvOrganiserFiles.h"
#include "ovlogic_desk/OvShell.h"
#include "shell/ShellVerbs.h"

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <system_error>

namespace quarnet
{
namespace
{
// Room for an item's name under its thumbnail, the gaps around it and a scroll bar.
constexpr int kLabelHeight = 20;
constexpr int kItemMargin = 8;
constexpr int kScrollBar = 16;
// How far a name may widen an item beyond the side of its picture; GetBestSize cuts the width off
// there.
constexpr int kMaxNameWidth = 320;

// The menu groups of the organiser's entries in an item's context menu.
constexpr int kConvertGroup = 1;
constexpr int kRenameGroup = 4;

// The edit commands that are shell verbs on the selection, with what every item must allow.
struct OvEditVerb
{
    UINT id;
    const char* verb;
    ULONG attribute;
};
// Both IsEditCommandEnabled and RunEditCommand look ids up here, so a new plain verb needs only a
// line in this table and its id in the message map. An id that is neither here nor in the switch
// of IsEditCommandEnabled counts as disabled.
constexpr OvEditVerb kOvEditVerbs[] = {{OvShellFolderView::kDeleteCommand, "delete", SFGAO_CANDELETE},
                                       {OvShellFolderView::kCopyCommand, "copy", SFGAO_CANCOPY},
                                       {OvShellFolderView::kCutCommand, "cut", SFGAO_CANMOVE}};

// The context menu's verbs that run as the edit commands do.
struct OvVerbCommand
{
    const char* verb;
    UINT id;
};
// The verb strings are compared exactly in InvokeVerb, so "rename" and "disconnect_visual" have to
// stay the same as those QueryMenu inserts.
constexpr OvVerbCommand kOvVerbCommands[] = {{"copy", OvShellFolderView::kCopyCommand},
                                             {"cut", OvShellFolderView::kCutCommand},
                                             {"delete", OvShellFolderView::kDeleteCommand},
                                             {"rename", OvShellFolderView::kRenameCommand},
                                             {"properties", OvShellFolderView::kPropertiesCommand},
                                             {"disconnect_visual", OvShellFolderView::kDisconnectCommand}};

// An item that is not a COvShellItem has no group to ask for and counts as not grouped.
bool IsGrouped(const CShellItemPtr& item)
{
    auto ovItem = std::dynamic_pointer_cast<COvShellItem>(item);
    return ovItem && ovItem->GetCnnxGroup() != nullptr;
}

// Items of other types are dropped, so the result can be shorter than the input and its positions
// do not match the input's.
std::vector<COvShellItemRef> OvItemsOf(const std::vector<CShellItemPtr>& items)
{
    std::vector<COvShellItemRef> out;
    for (const CShellItemPtr& item : items)
        if (auto ovItem = std::dynamic_pointer_cast<COvShellItem>(item))
            out.push_back(std::move(ovItem));
    return out;
}

// The names in a folder now.
std::set<std::string> NamesIn(const CString& folder)
{
    std::set<std::string> names;
    std::error_code ec;
    // The error_code overloads keep this from throwing on a read error: a folder that cannot be
    // opened gives an empty set, and an error on the way ends the loop with the names found so
    // far.
    for (std::filesystem::directory_iterator it(folder.GetString(), ec), end; !ec && it != end; it.increment(ec))
        names.insert(it->path().filename().string());
    return names;
}
} // namespace

// A single command is written as a range of one where its handler takes the id, because ON_COMMAND
// gives a handler no id. Each edit command needs an entry in both the command and the update maps:
// the first runs it, the second greys it out.
BEGIN_MESSAGE_MAP(OvShellFolderView, CShellFolderView)
ON_COMMAND_RANGE(OvShellFolderView::kDeleteCommand, OvShellFolderView::kPropertiesCommand, OnEditCommand)
ON_COMMAND_RANGE(OvShellFolderView::kPasteConnectCommand, OvShellFolderView::kInvertSelectionCommand, OnEditCommand)
ON_COMMAND_RANGE(OvShellFolderView::kRefreshCommand, OvShellFolderView::kRefreshCommand, OnEditCommand)
ON_COMMAND_RANGE(OvShellFolderView::kCopyCommand, OvShellFolderView::kCutCommand, OnEditCommand)
ON_COMMAND_RANGE(OvShellFolderView::kPasteCommand, OvShellFolderView::kPasteCommand, OnEditCommand)
ON_COMMAND_RANGE(OvShellFolderView::kSelectAllCommand, OvShellFolderView::kSelectAllCommand, OnEditCommand)
ON_UPDATE_COMMAND_UI_RANGE(OvShellFolderView::kDeleteCommand, OvShellFolderView::kPropertiesCommand,
                           OnUpdateEditCommand)
ON_UPDATE_COMMAND_UI_RANGE(OvShellFolderView::kPasteConnectCommand, OvShellFolderView::kInvertSelectionCommand,
                           OnUpdateEditCommand)
ON_UPDATE_COMMAND_UI(OvShellFolderView::kRefreshCommand, OnUpdateEditCommand)
ON_UPDATE_COMMAND_UI_RANGE(OvShellFolderView::kCopyCommand, OvShellFolderView::kCutCommand, OnUpdateEditCommand)
ON_UPDATE_COMMAND_UI(OvShellFolderView::kPasteCommand, OnUpdateEditCommand)
ON_UPDATE_COMMAND_UI(OvShellFolderView::kSelectAllCommand, OnUpdateEditCommand)
ON_NOTIFY(LVN_KEYDOWN, CShellFolderView::IDC_SHELL_LIST, OnListKeyDown)
ON_COMMAND_RANGE(OvShellFolderView::kFirstSortCommand, OvShellFolderView::kLastSortCommand, OnSort)
ON_UPDATE_COMMAND_UI_RANGE(OvShellFolderView::kFirstSortCommand, OvShellFolderView::kLastSortCommand, OnUpdateSort)
ON_COMMAND(OvShellFolderView::kNewFolderCommand, OnNewFolder)
ON_UPDATE_COMMAND_UI(OvShellFolderView::kNewFolderCommand, OnUpdateNewFolder)
ON_COMMAND_RANGE(OvShellFolderView::kNewTemplatesCommand, OvShellFolderView::kNewBriefcaseNotationsCommand, OnNewItem)
ON_UPDATE_COMMAND_UI_RANGE(OvShellFolderView::kNewTemplatesCommand, OvShellFolderView::kNewBriefcaseNotationsCommand,
                           OnUpdateNewFolder)
END_MESSAGE_MAP()

OvShellFolderView::OvShellFolderView()
{
    SetViewType(GetDefaultViewType());
}

OvShellFolderView::~OvShellFolderView() = default;

// Null is allowed and leaves just the built-in rules of IsItemHidden. Only the pointer is
// compared, so passing the same filter again after its settings have changed does not list the
// folder anew; that takes a Refresh.
void OvShellFolderView::SetFilter(IOvFolderViewFilter* filter)
{
    if (m_filter == filter)
        return;
    m_filter = filter;
    Refresh();
}

// With a thumbnail size of 96 the side is 96 + 2 * 8 = 112. Names 200 wide give 200 + 16 = 216 by
// 112 + 20 + 16 = 148; names 600 wide are held to 112 + 320 = 432, which gives a width of 448.
CSize OvShellFolderView::GetBestSize() const
{
    const int side = GetThumbnailSize() + 2 * kItemMargin;
    // Wide enough for the names beside the pictures, up to a few pictures' width (a longer name is
    // cut at the end of that).
    const int names = std::min(GetNamesWidth(), side + kMaxNameWidth);
    return CSize(std::max(side, names) + kScrollBar, side + kLabelHeight + kScrollBar);
}

// A name's place in the array is its sort key, and the key is added to kFirstSortCommand to make
// the command id; OnSort subtracts it again. The names must stay in the order of the key values,
// and a key added to kSortKeyCount without a name here would leave a null pointer in the array.
void OvShellFolderView::FillSortMenu(CMenu& menu) const
{
    static const char* const names[kSortKeyCount] = {"Name", "Size", "Type", "Date Modified"};
    for (int key = 0; key < kSortKeyCount; ++key)
        menu.AppendMenu(MF_STRING, kFirstSortCommand + static_cast<UINT>(key), names[key]);
}

// A key out of range is ignored, and so is the current one: choosing the same key twice does not
// reverse the order.
void OvShellFolderView::SetSortKey(int key)
{
    if (key < 0 || key >= kSortKeyCount || key == m_sortKey)
        return;
    m_sortKey = key;
    Refresh();
}

void OvShellFolderView::OnSort(UINT id)
{
    SetSortKey(static_cast<int>(id - kFirstSortCommand));
}

void OvShellFolderView::OnUpdateSort(CCmdUI* cmdUI)
{
    const int key = static_cast<int>(cmdUI->m_nID - kFirstSortCommand);
    // An id in the sort range that has no key behind it is greyed out, which agrees with
    // SetSortKey ignoring it.
    cmdUI->Enable(key < kSortKeyCount);
    cmdUI->SetRadio(key == m_sortKey);
}

// Gives null when the folder is not a directory on disk, when the new one cannot be created, or
// when the thousand names tried are all taken. Otherwise the new folder is selected and its label
// opened for editing, so that the user can name it at once.
CShellItemPtr OvShellFolderView::MakeNewFolder()
{
    CShellItemPtr folder = GetFolder();
    CShell* shell = folder ? folder->GetShell() : nullptr;
    std::error_code error;
    if (!shell || !std::filesystem::is_directory(folder->GetPath().GetString(), error))
        return nullptr;
    for (int number = 1; number <= 1000; ++number)
    {
        // The first try has no number. If "New Folder" and "New Folder (2)" exist, the third turn
        // makes "New Folder (3)".
        CString name = "New Folder";
        if (number > 1)
            name.Format("New Folder (%d)", number);
        const std::filesystem::path path = std::filesystem::path(folder->GetPath().GetString()) / name.GetString();
        if (std::filesystem::exists(path, error))
            continue;
        // create_directory also gives false, without an error, if a directory of that name has
        // appeared since the check above; that ends in null too, rather than in handing out a
        // folder made by someone else.
        if (!std::filesystem::create_directory(path, error))
            return nullptr;
        // The list has to be read again first, so that it has an entry for the new folder to
        // select and edit. OnNewItem keeps the same order.
        Refresh();
        CShellItemPtr made = shell->BindToSystemPath(path.string().c_str(), TRUE);
        if (made && SelectItemPtr(made))
            EditItemLabel(made);
        return made;
    }
    return nullptr;
}

void OvShellFolderView::OnNewFolder()
{
    MakeNewFolder();
}

// Each way of making an item gives back the new item, or null with a text in error. Any id other
// than the first two takes the branch that lets the user pick a notation set from the briefcase;
// leaving that dialog without a choice ends the command quietly.
void OvShellFolderView::OnNewItem(UINT id)
{
    auto folder = std::dynamic_pointer_cast<COvFolderItem>(GetFolder());
    if (!folder)
        return;
    CString error;
    CShellItemPtr made;
    if (id == kNewTemplatesCommand)
        made = MakeFolderTemplates(*folder, error);
    else if (id == kNewNotationsCommand)
        made = MakeFolderNotations(*folder, error);
    else if (auto* shell = dynamic_cast<COvShell*>(folder->GetShell()))
    {
        CNotationsBriefcaseDialog briefcase(shell, CNotationsBriefcaseDialog::modeSelect, this);
        if (briefcase.DoModal() != IDOK || !briefcase.GetSelectedNotationItem())
            return;
        made = CopyNotationSet(*folder, *briefcase.GetSelectedNotationItem(), error);
    }
    // Null with an empty error stays silent. That also covers a folder whose shell is not a
    // COvShell, where none of the branches ran.
    if (!made)
    {
        if (!error.IsEmpty())
            AfxMessageBox(error, MB_ICONERROR | MB_OK);
        return;
    }
    Refresh();
    SelectItemPtr(made);
}

void OvShellFolderView::OnUpdateNewFolder(CCmdUI* cmdUI)
{
    std::error_code error;
    const CShellItemPtr folder = GetFolder();
    cmdUI->Enable(folder && std::filesystem::is_directory(folder->GetPath().GetString(), error));
}

// Collects the sort values of each item once, so that the comparisons touch neither the disk nor
// the items. Values the current key does not use stay 0 or empty, compare equal and let the
// decision fall through to the name; one comparison therefore serves all the keys.
void OvShellFolderView::SortItems(std::vector<CShellItemPtr>& items) const
{
    struct Keyed
    {
        CShellItemPtr item;
        bool folder;
        long long number; // size or modification time
        CString text;     // extension
        CString name;
    };
    std::vector<Keyed> keyed;
    keyed.reserve(items.size());
    for (CShellItemPtr& item : items)
    {
        // The item pointer is copied here, so items stays intact until the sorted order is written
        // back over it at the end.
        Keyed k{item, item->IsFolder() != FALSE, 0, CString(), item->GetDisplayName()};
        struct stat info
        {
        };
        // A file that cannot be read keeps 0 and so sorts as if it were empty or very old. Folders
        // count as size 0, which leaves them in order of name when sorting by size.
        if ((m_sortKey == kSortSize || m_sortKey == kSortDate) && ::stat(item->GetPath().GetString(), &info) == 0)
            k.number = m_sortKey == kSortSize ? (k.folder ? 0 : static_cast<long long>(info.st_size))
                                              : static_cast<long long>(info.st_mtim.tv_sec);
        if (m_sortKey == kSortType && !k.folder)
        {
            const CString name = item->GetSystemName();
            const int dot = name.ReverseFind('.');
            // Only the last extension counts: "scan.tar.gz" gives "gz". A dot in first place
            // starts a hidden name, not an extension, so ".profile" gives an empty text and sorts
            // ahead of the files that have one.
            k.text = dot > 0 ? name.Mid(dot + 1) : CString();
        }
        k.name.MakeLower();
        k.text.MakeLower();
        keyed.push_back(std::move(k));
    }
    // Folders come first under each key. Names are compared in lower case, so "A.jpg" and "a.jpg"
    // tie, and the stable sort keeps them in the order they came in. By size, b.jpg with 5 bytes
    // comes before a.jpg with 10.
    std::stable_sort(keyed.begin(), keyed.end(),
                     [](const Keyed& a, const Keyed& b)
                     {
                         if (a.folder != b.folder)
                             return a.folder;
                         if (a.number != b.number)
                             return a.number < b.number;
                         if (a.text != b.text)
                             return a.text < b.text;
                         return a.name < b.name;
                     });
    for (size_t i = 0; i < keyed.size(); ++i)
        items[i] = std::move(keyed[i].item);
}

// Gives a function that draws the thumbnail later. The measurement's path and look are copied into
// it, so the picture shows the look as it was at this call and not a change made afterwards.
std::function<HBITMAP(int)> OvShellFolderView::ThumbnailMaker(const CShellItem& item) const
{
    const auto* organiserItem = dynamic_cast<const COvShellItem*>(&item);
    CMeasurementPtr measurement = organiserItem ? organiserItem->GetMeasurement() : nullptr;
    if (!measurement)
        return CShellFolderView::ThumbnailMaker(item);
    // Kept as a fallback: if the thermogram cannot be drawn, the base view's thumbnail is used
    // instead of none.
    std::function<HBITMAP(int)> desktop = CShellFolderView::ThumbnailMaker(item);
    return [path = measurement->GetPath(), look = GetMeasurementLook(*measurement), desktop](int size)
    {
        HBITMAP bitmap = MakeThermogramThumbnail(path, size, look);
        return bitmap ? bitmap : desktop(size);
    };
}

// The order of the tests matters. Organiser files are dealt with before the filter is asked, so a
// filter cannot bring them back while their image exists; after that a filter may take over the
// whole decision or only add to what is hidden.
BOOL OvShellFolderView::IsItemHidden(const CShellItem& item) const
{
    // What the organiser keeps for an image (its analysis, its turn, its palette) belongs to the
    // image's entry and goes with it; one whose image is gone is shown, so that it can be seen and
    // deleted.
    CString image;
    if (!item.IsFolder() && SplitOrganiserFileName(item.GetSystemName(), &image))
    {
        const CShellItemPtr folder = GetFolder();
        std::error_code ec;
        if (folder && std::filesystem::is_regular_file((folder->GetPath() + "/" + image).GetString(), ec))
            return TRUE;
    }
    // Such a filter decides alone: the rule for names starting with a dot and the settings further
    // down are not applied.
    if (m_filter && m_filter->IsReplaceBaseHidden())
        return m_filter->IsItemHidden(item);
    // From here on the filter can only hide more. A FALSE from it is not final, as the tests below
    // may still hide the item.
    if (m_filter && m_filter->IsItemHidden(item))
        return TRUE;
    const CString name = item.GetDisplayName();
    if (!name.IsEmpty() && name[0] == '.')
        return TRUE;
    if (!m_filter)
        return FALSE;
    if (item.IsFolder())
        return m_filter->IsHidden(e_hidden_folders);
    if (!IsMeasurementFileName(item.GetPath()))
        return m_filter->IsHidden(e_hidden_other_files);
    return FALSE;
}
} // namespace quarnet

namespace quarnet
{
// Tells whether a command can run now, for greying out the menus as well as for the check at the
// start of RunEditCommand. Without a folder nothing is enabled. Refresh and the selection commands
// are answered first because they do not depend on what is selected.
BOOL OvShellFolderView::IsEditCommandEnabled(UINT id) const
{
    const CShellItemPtr folder = GetFolder();
    if (!folder)
        return FALSE;
    if (id == kRefreshCommand)
        return TRUE;
    if (id == kSelectAllCommand || id == kInvertSelectionCommand)
        return GetItemCount() > 0;
    const std::vector<CShellItemPtr> selected = GetSelectedItems();
    switch (id)
    {
    // A plain paste goes into the folder itself, so the selection plays no part: the folder must
    // accept drops and the clipboard must hold items.
    case kPasteCommand:
        return folder->CheckSysAttributes(SFGAO_DROPTARGET) && shell::ClipboardHasItems();
    case kPasteConnectCommand:
        // The pasted items are connected to the one selected infrared image.
        return selected.size() == 1 && CShiCriterionItemWithMeasurement().Check(*selected.front()) &&
               IsEditCommandEnabled(kPasteCommand);
    // One grouped item among the selected is enough, since Disconnect passes over those without a
    // group.
    case kDisconnectCommand:
        return std::any_of(selected.begin(), selected.end(), IsGrouped);
    case kRenameCommand:
        return selected.size() == 1 && selected.front()->CheckSysAttributes(SFGAO_CANRENAME);
    case kPropertiesCommand:
        // Without a selection, the folder's own.
        return selected.size() <= 1 &&
               (selected.empty() ? folder : selected.front())->CheckSysAttributes(SFGAO_HASPROPSHEET);
    default:
        break;
    }
    // The test for an empty selection is needed because all_of is true for an empty range, which
    // would enable copy, cut and delete with nothing selected.
    for (const OvEditVerb& verb : kOvEditVerbs)
        if (verb.id == id)
            return !selected.empty() &&
                   std::all_of(selected.begin(), selected.end(),
                               [&verb](const CShellItemPtr& item) { return item->CheckSysAttributes(verb.attribute); });
    return FALSE;
}

// Checks the command again because keys and context menu verbs arrive here without passing the
// menu's update handlers. FALSE means that it was refused or that a step such as saving, renaming
// or connecting failed. For plain shell verbs TRUE says only that the verb was handed on, as the
// result of RunVerb is not looked at here.
BOOL OvShellFolderView::RunEditCommand(UINT id)
{
    if (!IsEditCommandEnabled(id))
        return FALSE;
    const CShellItemPtr folder = GetFolder();
    const std::vector<CShellItemPtr> selected = GetSelectedItems();
    CListCtrl& list = GetListCtrl();
    switch (id)
    {
    case kRefreshCommand:
        Refresh();
        return TRUE;
    case kSelectAllCommand:
        // An index of -1 makes the list control apply the state to all its items at once.
        list.SetItemState(-1, LVIS_SELECTED, LVIS_SELECTED);
        return TRUE;
    case kInvertSelectionCommand:
        for (int i = 0; i < GetItemCount(); ++i)
            list.SetItemState(i, list.GetItemState(i, LVIS_SELECTED) ? 0 : LVIS_SELECTED, LVIS_SELECTED);
        return TRUE;
    case kRenameCommand:
        return EditItemLabel(selected.front());
    case kPropertiesCommand:
        RunVerb({selected.empty() ? folder : selected.front()}, "properties");
        return TRUE;
    case kPasteCommand:
        RunVerb({folder}, "paste");
        return TRUE;
    case kPasteConnectCommand:
        return PasteAndConnect();
    case kDisconnectCommand:
        return Disconnect(selected);
    // Leaving the switch here leads on to the table at the end, which runs the "cut" verb. When
    // saving fails the cut is called off, so nothing reaches the clipboard.
    case kCutCommand:
        // What is cut moves when it is pasted: what it holds unsaved is saved now.
        if (!PrepareToMove(selected))
            return FALSE;
        break;
    default:
        break;
    }
    if (id == kDeleteCommand)
    {
        // Images deleted here, and those in the folders deleted here, take their unsaved changes
        // with them: nothing is left to save of a file that is gone on the user's word. The question
        // says so, and the changes are let go before the views hear that the files are gone.
        const shell::ScopedDeleteNote note(UnsavedChangesNote(selected));
        auto* shell = dynamic_cast<COvShell*>(folder ? folder->GetShell() : nullptr);
        // The lambda may hold selected by reference because RunVerb calls it before returning and
        // does not keep it.
        RunVerb(selected, "delete",
                [shell, &selected]
                {
                    std::vector<CString> paths;
                    for (const CShellItemPtr& item : selected)
                        paths.push_back(item->GetPath());
                    if (shell)
                        shell->ForgetDeletedItems(paths);
                });
        return TRUE;
    }
    // Only copy and cut get this far; delete and the commands of the switch have already returned.
    for (const OvEditVerb& verb : kOvEditVerbs)
        if (verb.id == id)
            RunVerb(selected, verb.verb);
    return TRUE;
}

// An empty text means that there is nothing to warn of. One changed image is named and several are
// counted: with three images selected and two of them modified, the text speaks of 2. An image for
// which the folder finds no measurement counts as unchanged.
CString OvShellFolderView::UnsavedChangesNote(const std::vector<CShellItemPtr>& items) const
{
    auto folder = std::dynamic_pointer_cast<COvFolderItem>(GetFolder());
    if (!folder)
        return CString();
    std::vector<CString> changed;
    for (const CShellItemPtr& item : items)
        if (item && !item->IsFolder())
            if (const CMeasurementPtr m = folder->FindMeasurement(item->GetPath()); m && m->IsModified())
                changed.push_back(item->GetDisplayName());
    if (changed.empty())
        return CString();
    if (changed.size() == 1)
        return FillTextPlaces(TranslateText("OVL0334", "The unsaved changes of \"%s\" are dropped with it."),
                              {changed.front()});
    CString count;
    count.Format("%d", static_cast<int>(changed.size()));
    return FillTextPlaces(TranslateText("OVL0335", "The unsaved changes of %s of these images are dropped with them."),
                          {count});
}

// Runs a shell verb on the items and waits for nothing else: done, if given, is called after the
// verb whatever its outcome, and before Poll, so that its work is finished when the views are told
// of the change. Success is judged by the shell's last verb error, read at the very end.
HRESULT OvShellFolderView::RunVerb(const std::vector<CShellItemPtr>& items, const CString& verb,
                                   const std::function<void()>& done)
{
    CShellItemMenuHandler handler;
    handler.SetItems(items);
    handler.InvokeVerb(verb, this);
    if (done)
        done();
    // The views of the folders that changed hear of it now, not on the loop's next turn.
    if (const CShellItemPtr folder = GetFolder(); folder && folder->GetShell())
        folder->GetShell()->Poll();
    return shell::GetLastVerbError().IsEmpty() ? S_OK : E_FAIL;
}

// The paste does not say which files it made, so they are found by comparing the folder's names
// before and after it. With m.jpg selected and a.jpg and b.jpg beside it, pasting b.jpg cut from
// here and c.jpg from elsewhere connects b.jpg and c.jpg to m.jpg, while a.jpg is left alone.
BOOL OvShellFolderView::PasteAndConnect()
{
    const CShellItemPtr folder = GetFolder();
    const std::vector<CShellItemPtr> selected = GetSelectedItems();
    if (!folder || selected.size() != 1)
        return FALSE;
    const CShellItemPtr master = selected.front();
    const CString folderPath = folder->GetPath();
    // What was cut from this folder stays where it is and is connected as it is; everything else
    // that the paste brings is new in the folder (an image's organiser files are not members).
    bool cut = false;
    std::set<std::string> staying;
    for (LPITEMIDLIST list : shell::ReadClipboardItems(&cut))
    {
        CString path;
        // Only a cut can leave a file in place. A copy made into its own folder gets a new name,
        // which the comparison finds without help.
        if (cut && shell::PathFromIdList(list, path))
        {
            const std::filesystem::path file(path.GetString());
            if (file.parent_path().string() == folderPath.GetString())
                staying.insert(file.filename().string());
        }
        // The lists read from the clipboard belong to this loop; a continue added above this line
        // would leak one.
        ILFree(list);
    }
    // Must be taken before the paste, or the new names could not be told from the old.
    const std::set<std::string> before = NamesIn(folderPath);
    if (FAILED(RunVerb({folder}, "paste")))
        return FALSE;
    std::vector<CShellItemPtr> members;
    for (const std::string& name : NamesIn(folderPath))
    {
        // Passes over names that were there before and were not cut from here, the image to
        // connect to, dot files and organiser files.
        if ((before.count(name) && !staying.count(name)) || name == master->GetSystemName().GetString() ||
            name.front() == '.' || SplitOrganiserFileName(name.c_str()))
            continue;
        if (CShellItemPtr member = folder->GetShell()->BindToSystemPath((folderPath + "/" + name.c_str()), TRUE))
            members.push_back(member);
    }
    // The paste itself worked and there is just nothing to connect, so this counts as success.
    if (members.empty())
        return TRUE;
    // The paste is not undone when connecting fails: the files stay in the folder without a group.
    if (!COvItemGroup::Connect(*master, members))
    {
        ::MessageBox(GetSafeHwnd(), "The pasted items could not be connected: the folder's groups cannot be written.",
                     nullptr, MB_OK | MB_ICONERROR);
        return FALSE;
    }
    Refresh();
    return TRUE;
}

// Goes on after a failure so that the other items still leave their groups, and shows one message
// at the end instead of one for each item. The group is asked for anew on each turn, so what an
// earlier disconnection changed is taken into account.
BOOL OvShellFolderView::Disconnect(const std::vector<CShellItemPtr>& items)
{
    bool failed = false;
    for (const CShellItemPtr& item : items)
        if (auto ovItem = std::dynamic_pointer_cast<COvShellItem>(item))
            if (auto group = ovItem->GetCnnxGroup())
                failed |= !group->Disconnect({item});
    if (failed)
        ::MessageBox(GetSafeHwnd(), "Some items could not be disconnected: the folder's groups cannot be written.",
                     nullptr, MB_OK | MB_ICONERROR);
    // Needed after a failure too, since some of the items may have left their groups.
    Refresh();
    return failed ? FALSE : TRUE;
}

void OvShellFolderView::OnEditCommand(UINT id)
{
    RunEditCommand(id);
}

void OvShellFolderView::OnUpdateEditCommand(CCmdUI* cmdUI)
{
    cmdUI->Enable(IsEditCommandEnabled(cmdUI->m_nID));
}

void OvShellFolderView::OnListKeyDown(NMHDR* hdr, LRESULT* result)
{
    // The keys the organiser's menus show for the edit commands, while the list has the focus.
    const UINT key = reinterpret_cast<NMLVKEYDOWN*>(hdr)->wVKey;
    // The high bit of GetKeyState says that the key is down; the low bit is only its toggle state.
    const bool control = (GetKeyState(VK_CONTROL) & 0x8000) != 0;
    const bool shift = (GetKeyState(VK_SHIFT) & 0x8000) != 0;
    // Letter keys have the code of their capital letter, so the table can be written with
    // characters. The entries count only with Control held and Shift up.
    static const struct
    {
        UINT key;
        UINT id;
    } controlKeys[] = {{'C', kCopyCommand},         {'X', kCutCommand},        {'V', kPasteCommand},
                       {'G', kPasteConnectCommand}, {'D', kDisconnectCommand}, {'I', kInvertSelectionCommand}};
    // Stays 0 for a key that has no command here, and the list then handles the key itself. A key
    // that does have one is reported as handled even if RunEditCommand refuses it.
    UINT id = 0;
    if (key == VK_DELETE && !control && !shift)
        id = kDeleteCommand;
    for (const auto& entry : controlKeys)
        if (control && !shift && key == entry.key)
            id = entry.id;
    *result = id ? 1 : 0;
    if (id)
        RunEditCommand(id);
}

// The base class fills the menu first and the organiser's entries are added to it. Rename and
// disconnect follow the same conditions as IsEditCommandEnabled, so that an entry offered for the
// selection is not refused when it is chosen.
void OvShellFolderView::QueryMenu(IShellMenuHandler& handler, CShellMenu& menu, UINT flags)
{
    CShellFolderView::QueryMenu(handler, menu, flags);
    const std::vector<CShellItemPtr>& items = handler.GetItems();
    // The folder's own menu gets nothing more, nor does a menu with flags.
    if (flags || items.empty() || (items.size() == 1 && items.front() == GetFolder()))
        return;
    if (items.size() == 1 && items.front()->CheckSysAttributes(SFGAO_CANRENAME))
        menu.InsertItem(kRenameGroup, "rename", TranslateText("D0117_Rename"), &handler);
    if (std::any_of(items.begin(), items.end(), IsGrouped))
        menu.InsertItem(kRenameGroup, "disconnect_visual", TranslateText("OV0196_Disconnect"), &handler);
    // The two converters are asked only about the organiser's own items; others in the selection
    // are left out of the question.
    const std::vector<COvShellItemRef> ovItems = OvItemsOf(items);
    if (COvConvertZVKManager::CanConvert(ovItems))
        menu.InsertItem(kConvertGroup, "convert_zvki", TranslateText("**(OV0442_Convert to ZVKI) ..."), &handler);
    if (COvConvertManager::CanConvert(ovItems))
        menu.InsertItem(kConvertGroup, "export", TranslateText("**(OV0443_Export) ..."), &handler);
}

// The two item lists must match in content and order for the menu to count as the selection's.
// TRUE is given back even if the command was refused, so the verb is not tried a second time by
// the handler. Verbs missing from the table, such as "export", go to the base class.
BOOL OvShellFolderView::InvokeVerb(IShellMenuHandler& handler, const CString& verb)
{
    // A menu of the selection runs its verbs as the commands do; others (a folder's own menu, a
    // sub-folder to paste into) go to their handler.
    if (handler.GetItems() == GetSelectedItems())
        for (const OvVerbCommand& entry : kOvVerbCommands)
            if (verb == entry.verb)
            {
                RunEditCommand(entry.id);
                return TRUE;
            }
    return CShellFolderView::InvokeVerb(handler, verb);
}

// Stops at the first image that cannot be saved, and those saved before it stay saved. A folder of
// another type, or an item without a measurement, has nothing to save and does not stand in the
// way.
BOOL OvShellFolderView::PrepareToMove(const std::vector<CShellItemPtr>& items)
{
    auto folder = std::dynamic_pointer_cast<COvFolderItem>(GetFolder());
    if (!folder)
        return TRUE;
    for (const CShellItemPtr& item : items)
    {
        const CMeasurementPtr measurement = folder->FindMeasurement(item->GetPath());
        if (measurement && measurement->IsModified() && !measurement->Save())
        {
            ::MessageBox(GetSafeHwnd(),
                         "The changes to \"" + item->GetDisplayName() +
                             "\" cannot be saved, so it stays where it is, under its name.",
                         nullptr, MB_OK | MB_ICONERROR);
            return FALSE;
        }
    }
    return TRUE;
}

// Groups refer to files by name, so the new name has to be entered there or the file would drop
// out of its group. A failure brings only a warning; the rename itself stands.
void OvShellFolderView::OnItemRenamed(const CShellItemPtr& before, const CShellItemPtr& after)
{
    if (const CShellItemPtr folder = GetFolder())
        if (!RenameGroupedFile(folder->GetPath(), before->GetSystemName(), after->GetSystemName()))
            ::MessageBox(GetSafeHwnd(),
                         "\"" + after->GetDisplayName() + "\" left its group: the folder's groups cannot be written.",
                         nullptr, MB_OK | MB_ICONWARNING);
}

// Extends the base stamps with what else an image's picture depends on: its unsaved look and the
// times of its organiser files. A change in one of these gives another text for the same image. A
// stamp the base left empty stays empty.
void OvShellFolderView::GetThumbnailStamps(const std::vector<CShellItemPtr>& items, std::vector<CString>& stamps) const
{
    CShellFolderView::GetThumbnailStamps(items, stamps);
    const CShellItemPtr folder = GetFolder();
    if (!folder)
        return;
    // Read once for the whole folder and then looked up by file name, instead of searching the
    // disk for each item.
    const std::map<CString, std::vector<CString>> organiser = GetFolderOrganiserFiles(folder->GetPath());
    for (size_t i = 0; i < items.size() && i < stamps.size(); ++i)
    {
        // A turn or palette changed and not saved yet shows in the thumbnail too.
        if (const auto* organiserItem = dynamic_cast<const COvShellItem*>(items[i].get());
            organiserItem && !stamps[i].IsEmpty())
            if (CMeasurementPtr measurement = organiserItem->GetMeasurement())
            {
                const MeasurementLook look = GetMeasurementLook(*measurement);
                // The palette goes in as a hash, which keeps the stamp short. The standard
                // promises equal std::hash values for equal strings only within one run of the
                // program.
                stamps[i].AppendFormat(";look %d %zx", look.turns, std::hash<std::string>{}(look.palette));
            }
        const auto files = organiser.find(items[i]->GetSystemName());
        if (stamps[i].IsEmpty() || files == organiser.end())
            continue;
        for (const CString& file : files->second)
        {
            struct stat info
            {
            };
            // Nanoseconds are padded to nine digits, as in ";1700000000.000000005", so that two
            // saves within one second still differ. A file that cannot be read adds nothing.
            if (::stat(file.GetString(), &info) == 0)
                stamps[i].AppendFormat(";%lld.%09ld", static_cast<long long>(info.st_mtim.tv_sec),
                                       static_cast<long>(info.st_mtim.tv_nsec));
        }
    }
}
} // namespace quarnet
