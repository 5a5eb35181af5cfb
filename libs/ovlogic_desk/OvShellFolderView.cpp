#include "ovlogic_desk/OvShellFolderView.h"

#include "afx/MessageBox.h"
#include "basalt_desk/Shell.h"
#include "ovlogic_desk/MeasurementPicture.h"
#include "ovlogic_desk/NotationsBriefcaseDialog.h"
#include "ovlogic_desk/OvFolderViewFilter.h"
#include "ovlogic_desk/OvNewItems.h"
#include "ovlogic_desk/OvShell.h"

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace quarnet
{
namespace
{
// Room for an item's name under its thumbnail, the gaps around it and a scroll bar.
constexpr int kLabelHeight = 20;
constexpr int kItemMargin = 8;
constexpr int kScrollBar = 16;
} // namespace

BEGIN_MESSAGE_MAP(OvShellFolderView, CShellFolderView)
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

void OvShellFolderView::SetFilter(IOvFolderViewFilter* filter)
{
    if (m_filter == filter)
        return;
    m_filter = filter;
    Refresh();
}

CSize OvShellFolderView::GetBestSize() const
{
    const int side = GetThumbnailSize() + 2 * kItemMargin;
    return CSize(side + kScrollBar, side + kLabelHeight + kScrollBar);
}

void OvShellFolderView::FillSortMenu(CMenu& menu) const
{
    static const char* const names[kSortKeyCount] = {"Name", "Size", "Type", "Date Modified"};
    for (int key = 0; key < kSortKeyCount; ++key)
        menu.AppendMenu(MF_STRING, kFirstSortCommand + static_cast<UINT>(key), names[key]);
}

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
    cmdUI->Enable(key < kSortKeyCount);
    cmdUI->SetRadio(key == m_sortKey);
}

CShellItemPtr OvShellFolderView::MakeNewFolder()
{
    CShellItemPtr folder = GetFolder();
    CShell* shell = folder ? folder->GetShell() : nullptr;
    std::error_code error;
    if (!shell || !std::filesystem::is_directory(folder->GetPath().GetString(), error))
        return nullptr;
    for (int number = 1; number <= 1000; ++number)
    {
        CString name = "New Folder";
        if (number > 1)
            name.Format("New Folder (%d)", number);
        const std::filesystem::path path = std::filesystem::path(folder->GetPath().GetString()) / name.GetString();
        if (std::filesystem::exists(path, error))
            continue;
        if (!std::filesystem::create_directory(path, error))
            return nullptr;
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
        Keyed k{item, item->IsFolder() != FALSE, 0, CString(), item->GetDisplayName()};
        struct stat info
        {
        };
        if ((m_sortKey == kSortSize || m_sortKey == kSortDate) && ::stat(item->GetPath().GetString(), &info) == 0)
            k.number = m_sortKey == kSortSize ? (k.folder ? 0 : static_cast<long long>(info.st_size))
                                              : static_cast<long long>(info.st_mtim.tv_sec);
        if (m_sortKey == kSortType && !k.folder)
        {
            const CString name = item->GetSystemName();
            const int dot = name.ReverseFind('.');
            k.text = dot > 0 ? name.Mid(dot + 1) : CString();
        }
        k.name.MakeLower();
        k.text.MakeLower();
        keyed.push_back(std::move(k));
    }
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

std::function<HBITMAP(int)> OvShellFolderView::ThumbnailMaker(const CShellItem& item) const
{
    const auto* organiserItem = dynamic_cast<const COvShellItem*>(&item);
    CMeasurementPtr measurement = organiserItem ? organiserItem->GetMeasurement() : nullptr;
    if (!measurement)
        return CShellFolderView::ThumbnailMaker(item);
    std::function<HBITMAP(int)> desktop = CShellFolderView::ThumbnailMaker(item);
    return [path = measurement->GetPath(), look = GetMeasurementLook(*measurement), desktop](int size)
    {
        HBITMAP bitmap = MakeThermogramThumbnail(path, size, look);
        return bitmap ? bitmap : desktop(size);
    };
}

BOOL OvShellFolderView::IsItemHidden(const CShellItem& item) const
{
    // What the organiser keeps for an image (its analysis, its palette) belongs to the image's
    // entry, not to one of its own.
    if (dynamic_cast<const COvSettingsItem*>(&item) || dynamic_cast<const COvCollectionItem*>(&item))
        return TRUE;
    if (m_filter && m_filter->IsReplaceBaseHidden())
        return m_filter->IsItemHidden(item);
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
