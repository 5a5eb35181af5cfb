#include "basalt_desk/ShellFolderView.h"

#include "afx/Cursor.h"
#include "afx/MessageBox.h"
#include "afx/Messages.h"
#include "basalt_desk/Shell.h"
#include "basalt_desk/ShellDropTarget.h"
#include "com/Activation.h"
#include "com/ComPtr.h"
#include "com/Persist.h"
#include "gdi/Gdi.h"
#include "gdi/GdiPlus.h"
#include "gdi/Picture.h"
#include "shell/ExtractImage.h"
#include "shell/ShellVerbs.h"
#include "win/CodePage.h"

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <ctime>
#include <fstream>

namespace quarnet
{
namespace
{
// The desktop's thumbnail extractor of thermograms and sequences.
// {06D94B45-C4A5-46E2-AFFC-10F9279B5F84}
const CLSID kThermogramThumbnails = {0x06D94B45, 0xC4A5, 0x46E2, {0xAF, 0xFC, 0x10, 0xF9, 0x27, 0x9B, 0x5F, 0x84}};

std::u16string Widen(const CString& text)
{
    const int n = MultiByteToWideChar(CP_UTF8, 0, text.GetString(), -1, nullptr, 0);
    if (n <= 0)
        return {};
    std::u16string wide(static_cast<size_t>(n), u'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.GetString(), -1, wide.data(), n);
    wide.resize(static_cast<size_t>(n - 1));
    return wide;
}

// A plain picture for items without a thumbnail: a folder or a sheet, on a clear ground.
std::vector<uint32_t> IconPixels(int size, bool folder)
{
    std::vector<uint32_t> pixels(static_cast<size_t>(size) * static_cast<size_t>(size), 0x00000000u);
    const int inset = size / 8;
    for (int y = inset; y < size - inset; ++y)
        for (int x = inset; x < size - inset; ++x)
        {
            const bool edge = x == inset || y == inset || x == size - inset - 1 || y == size - inset - 1;
            uint32_t colour = folder ? 0xFFF2C94Cu : 0xFFFFFFFFu;
            if (edge)
                colour = folder ? 0xFFB8912Au : 0xFF808080u;
            pixels[static_cast<size_t>(y) * static_cast<size_t>(size) + static_cast<size_t>(x)] = colour;
        }
    return pixels;
}

CString SizeText(const CShellItem& item)
{
    struct stat info
    {
    };
    if (item.IsFolder() || ::stat(item.GetPath().GetString(), &info) != 0)
        return CString();
    CString text;
    const long long kb = (static_cast<long long>(info.st_size) + 1023) / 1024;
    text.Format("%lld KB", kb);
    return text;
}

CString DateText(const CShellItem& item)
{
    struct stat info
    {
    };
    if (::stat(item.GetPath().GetString(), &info) != 0)
        return CString();
    std::tm local{};
    localtime_r(&info.st_mtim.tv_sec, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M", &local);
    return text;
}

CString KindText(const CShellItem& item)
{
    if (item.IsFolder())
        return "Folder";
    const CString name = item.GetSystemName();
    const int dot = name.ReverseFind('.');
    if (dot <= 0)
        return "File";
    CString ext = name.Mid(dot + 1);
    ext.MakeUpper();
    return ext + " File";
}
} // namespace

BEGIN_MESSAGE_MAP(CShellFolderView, CWnd)
ON_WM_SIZE()
ON_NOTIFY(LVN_BEGINLABELEDIT, CShellFolderView::IDC_SHELL_LIST, OnBeginLabelEdit)
ON_NOTIFY(LVN_ENDLABELEDIT, CShellFolderView::IDC_SHELL_LIST, OnEndLabelEdit)
ON_NOTIFY(NM_RCLICK, CShellFolderView::IDC_SHELL_LIST, OnRightClick)
ON_NOTIFY(NM_DBLCLK, CShellFolderView::IDC_SHELL_LIST, OnDoubleClick)
ON_NOTIFY(NM_RETURN, CShellFolderView::IDC_SHELL_LIST, OnDoubleClick)
ON_UPDATE_COMMAND_UI_RANGE(kShellMenuFirstId, kShellMenuLastId, OnUpdateShellVerb)
END_MESSAGE_MAP()

CShellFolderView::CShellFolderView() = default;

CShellFolderView::~CShellFolderView()
{
    m_dropTarget.reset();
    if (m_folder)
        m_folder->RemoveSink(this);
}

BOOL CShellFolderView::Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID)
{
    if (!CWnd::Create(nullptr, nullptr, dwStyle, rect, pParentWnd, nID))
        return FALSE;
    const RECT inside{0, 0, rect.right - rect.left, rect.bottom - rect.top};
    if (!m_list.Create(WS_CHILD | WS_VISIBLE | LVS_REPORT | LVS_EDITLABELS | LVS_SHOWSELALWAYS, inside, this,
                       IDC_SHELL_LIST))
        return FALSE;
    m_list.InsertColumn(0, "Name", LVCFMT_LEFT, 200);
    m_list.InsertColumn(1, "Size", LVCFMT_RIGHT, 70);
    m_list.InsertColumn(2, "Type", LVCFMT_LEFT, 90);
    m_list.InsertColumn(3, "Date Modified", LVCFMT_LEFT, 120);
    SetViewType(m_viewType);
    m_dropTarget = std::make_unique<CShellDropTarget>([this](POINT at) { return DropHitTest(at); });
    m_dropTarget->Register(&m_list);
    return TRUE;
}

LRESULT CShellFolderView::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    LRESULT result = 0;
    if (m_messageSink && m_messageSink->OnViewMessage(message, wParam, lParam, &result))
        return result;
    return CWnd::WindowProc(message, wParam, lParam);
}

void CShellFolderView::OnSize(UINT nType, int cx, int cy)
{
    CWnd::OnSize(nType, cx, cy);
    if (m_list.GetSafeHwnd())
        m_list.MoveWindow(0, 0, cx, cy);
}

void CShellFolderView::SetFolder(CShellItemPtr folder)
{
    if (m_folder)
        m_folder->RemoveSink(this);
    m_folder = std::move(folder);
    // The folder is read anew: what was read of it while nobody watched it (the folder tree reads a
    // new folder's children as it appears) may be out of date.
    if (m_folder)
    {
        m_folder->AddSink(this);
        m_folder->DropChildren();
    }
    Fill();
    TellUnreadable();
}

void CShellFolderView::Refresh()
{
    if (m_folder)
        m_folder->DropChildren();
    Fill();
    TellUnreadable();
}

void CShellFolderView::TellUnreadable()
{
    // Said where the user opened the folder; changes read later do not repeat it.
    if (m_folder && m_list.GetSafeHwnd() && !m_folder->GetChildrenError().IsEmpty())
        ::MessageBox(GetSafeHwnd(), m_folder->GetChildrenError(), nullptr, MB_OK | MB_ICONERROR);
}

void CShellFolderView::SetViewType(int viewType)
{
    m_viewType = std::clamp(viewType, static_cast<int>(vtIcons), static_cast<int>(vtThumbnails));
    if (!m_list.GetSafeHwnd())
        return;
    const DWORD style = m_viewType == vtDetails ? LVS_REPORT : m_viewType == vtList ? LVS_LIST : LVS_ICON;
    m_list.ModifyStyle(0x3, style);
    Fill();
}

void CShellFolderView::SetThumbnailSize(int size)
{
    m_thumbnailSize = std::clamp(size, 16, 256);
    if (m_viewType == vtThumbnails)
        Fill();
}

BOOL CShellFolderView::IsItemHidden(const CShellItem&) const
{
    return FALSE;
}

int CShellFolderView::IconOf(const CShellItem& item)
{
    int cx = 0, cy = 0;
    m_images->GetIconSize(cx, cy);
    const std::vector<uint32_t> pixels = IconPixels(cx, item.IsFolder());
    return m_images->Add(pixels.data(), pixels.size());
}

HBITMAP ExtractThermogramThumbnail(const CShellItem& item, int size)
{
    if (item.IsFolder())
        return nullptr;
    CComPtr<IPersistFile> file;
    if (FAILED(CoCreateInstance(kThermogramThumbnails, nullptr, CLSCTX_INPROC_SERVER, IID_IPersistFile,
                                reinterpret_cast<void**>(&file))))
        return nullptr;
    CComPtr<IExtractImage> extractor;
    const std::u16string path = Widen(item.GetPath());
    if (path.empty() || FAILED(file->QueryInterface(IID_IExtractImage, reinterpret_cast<void**>(&extractor))) ||
        FAILED(file->Load(path.c_str(), 0)))
        return nullptr;
    WCHAR location[MAX_PATH + 1] = {};
    DWORD priority = IEI_PRIORITY_NORMAL;
    DWORD flags = IEIFLAG_ASPECT | IEIFLAG_OFFLINE;
    const SIZE requested{size, size};
    HBITMAP bitmap = nullptr;
    if (FAILED(extractor->GetLocation(location, MAX_PATH + 1, &priority, &requested, 32, &flags)) ||
        FAILED(extractor->Extract(&bitmap)))
        return nullptr;
    return bitmap;
}

HBITMAP ExtractPictureThumbnail(const CShellItem& item, int size)
{
    if (item.IsFolder() || size <= 0)
        return nullptr;
    // Only a file that starts as a picture is decoded at all.
    {
        std::ifstream file(item.GetPath().GetString(), std::ios::binary);
        uint8_t head[64] = {};
        file.read(reinterpret_cast<char*>(head), sizeof head);
        if (gdi::DetectPicture(head, static_cast<size_t>(file.gcount())) == gdi::PictureType::Unknown)
            return nullptr;
    }
    const std::u16string path = Widen(item.GetPath());
    Gdiplus::Bitmap picture(reinterpret_cast<const WCHAR*>(path.c_str()));
    const int width = static_cast<int>(picture.GetWidth());
    const int height = static_cast<int>(picture.GetHeight());
    if (picture.GetLastStatus() != Gdiplus::Ok || width <= 0 || height <= 0)
        return nullptr;
    // The largest size of the picture's aspect that fits, each side rounded half away from zero.
    const double scale = std::min(1.0 * size / width, 1.0 * size / height);
    const int w = std::clamp(static_cast<int>(std::lround(width * scale)), 1, size);
    const int h = std::clamp(static_cast<int>(std::lround(height * scale)), 1, size);
    Gdiplus::Bitmap thumbnail(w, h, PixelFormat32bppARGB);
    {
        Gdiplus::Graphics graphics(&thumbnail);
        graphics.SetInterpolationMode(Gdiplus::InterpolationModeHighQuality);
        if (graphics.DrawImage(&picture, 0, 0, w, h) != Gdiplus::Ok)
            return nullptr;
    }
    HBITMAP bitmap = nullptr;
    if (thumbnail.GetHBITMAP(Gdiplus::Color(255, 255, 255), &bitmap) != Gdiplus::Ok)
        return nullptr;
    return bitmap;
}

HBITMAP ExtractItemThumbnail(const CShellItem& item, int size)
{
    if (HBITMAP bitmap = ExtractThermogramThumbnail(item, size))
        return bitmap;
    return ExtractPictureThumbnail(item, size);
}

std::function<HBITMAP(int)> CShellFolderView::ThumbnailMaker(const CShellItem& item) const
{
    std::shared_ptr<const CShellItem> held = item.shared_from_this();
    return [held](int size) { return ExtractItemThumbnail(*held, size); };
}

int CShellFolderView::ThumbnailOf(const CShellItem& item)
{
    HBITMAP bitmap = ThumbnailMaker(item)(m_thumbnailSize);
    if (!bitmap)
        return -1;
    BITMAP description{};
    int index = -1;
    if (GetObject(bitmap, sizeof description, &description) != 0 && description.bmWidth > 0 &&
        description.bmHeight > 0 && description.bmWidth <= m_thumbnailSize && description.bmHeight <= m_thumbnailSize)
    {
        const int w = description.bmWidth;
        const int h = description.bmHeight;
        std::vector<uint32_t> bgra(static_cast<size_t>(w) * static_cast<size_t>(h));
        BITMAPINFO info{};
        info.bmiHeader = {sizeof(BITMAPINFOHEADER), w, -h, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
        HDC dc = CreateCompatibleDC(nullptr);
        const int lines = GetDIBits(dc, bitmap, 0, static_cast<UINT>(h), bgra.data(), &info, DIB_RGB_COLORS);
        DeleteDC(dc);
        if (lines == h)
        {
            // Centred in the square cell, the rest left clear.
            const int size = m_thumbnailSize;
            std::vector<uint32_t> cell(static_cast<size_t>(size) * static_cast<size_t>(size), 0);
            const int left = (size - w) / 2;
            const int top = (size - h) / 2;
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x)
                    cell[static_cast<size_t>(y + top) * static_cast<size_t>(size) + static_cast<size_t>(x + left)] =
                        0xFF000000u |
                        (bgra[static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)] & 0x00FFFFFFu);
            index = m_images->Add(cell.data(), cell.size());
        }
    }
    DeleteObject(bitmap);
    return index;
}

void CShellFolderView::Fill()
{
    m_items.clear();
    m_thumbnailed.clear();
    if (!m_list.GetSafeHwnd())
        return;
    m_list.DeleteAllItems();
    const int size = m_viewType == vtThumbnails ? m_thumbnailSize : m_viewType == vtIcons ? 32 : 16;
    m_list.SetImageList(nullptr, LVSIL_SMALL);
    m_images = std::make_unique<CImageList>();
    m_images->Create(size, size, ILC_COLOR32, 0, 8);
    m_list.SetImageList(m_images.get(), LVSIL_SMALL);
    if (!m_folder)
        return;
    std::vector<CShellItemPtr> shown;
    for (const CShellItemPtr& item : m_folder->GetChildren())
        if (!IsItemHidden(*item))
            shown.push_back(item);
    SortItems(shown);
    for (const CShellItemPtr& item : shown)
    {
        int image = m_viewType == vtThumbnails ? ThumbnailOf(*item) : -1;
        m_thumbnailed.push_back(image >= 0);
        if (image < 0)
            image = IconOf(*item);
        const int row = m_list.InsertItem(m_list.GetItemCount(), item->GetDisplayName(), image);
        m_list.SetItemData(row, reinterpret_cast<DWORD_PTR>(item.get()));
        m_list.SetItemText(row, 1, SizeText(*item));
        m_list.SetItemText(row, 2, KindText(*item));
        m_list.SetItemText(row, 3, DateText(*item));
        m_items.push_back(item);
    }
}

CShellItemPtr CShellFolderView::GetItemPtr(int index) const
{
    return index >= 0 && index < GetItemCount() ? m_items[static_cast<size_t>(index)] : nullptr;
}

bool CShellFolderView::HasThumbnail(int index) const
{
    return index >= 0 && index < static_cast<int>(m_thumbnailed.size()) && m_thumbnailed[static_cast<size_t>(index)];
}

int CShellFolderView::FindItem(const CShellItem& item) const
{
    for (size_t i = 0; i < m_items.size(); ++i)
        if (m_items[i].get() == &item || CPidl::BinaryEqual(m_items[i]->CreateFullPidl(), item.CreateFullPidl()))
            return static_cast<int>(i);
    return -1;
}

std::vector<CShellItemPtr> CShellFolderView::GetSelectedItems() const
{
    std::vector<CShellItemPtr> out;
    for (int i = m_list.GetNextItem(-1, LVNI_SELECTED); i >= 0; i = m_list.GetNextItem(i, LVNI_SELECTED))
        if (CShellItemPtr item = GetItemPtr(i))
            out.push_back(item);
    return out;
}

BOOL CShellFolderView::SelectItemPtr(const CShellItemPtr& item)
{
    const int index = item ? FindItem(*item) : -1;
    if (index < 0)
        return FALSE;
    for (int i = 0; i < GetItemCount(); ++i)
        m_list.SetItemState(i, i == index ? LVIS_SELECTED | LVIS_FOCUSED : 0, LVIS_SELECTED | LVIS_FOCUSED);
    m_list.EnsureVisible(index, FALSE);
    return TRUE;
}

void CShellFolderView::QueryMenu(IShellMenuHandler& handler, CShellMenu& menu, UINT flags)
{
    handler.QueryMenu(menu, flags);
}

BOOL CShellFolderView::InvokeVerb(IShellMenuHandler&, const CString&)
{
    return FALSE;
}

CString CShellFolderView::ShowContextMenu(int x, int y)
{
    std::vector<CShellItemPtr> items = GetSelectedItems();
    // With nothing selected, the menu is the folder's own.
    if (items.empty())
        return OnFolderContextMenu(x, y);
    CShellItemMenuHandler handler;
    handler.SetItems(items);
    CShellMenu menu;
    CreateContextMenuFor(menu, handler, 0);
    return menu.Track(this, x, y, this);
}

void CShellFolderView::CreateContextMenuFor(CShellMenu& menu, IShellMenuHandler& handler, UINT flags)
{
    QueryMenu(handler, menu, flags);
}

CString CShellFolderView::OnFolderContextMenu(int x, int y)
{
    if (!m_folder)
        return CString();
    CShellItemMenuHandler handler;
    handler.SetItems({m_folder});
    CShellMenu menu;
    QueryMenu(handler, menu, 0);
    return menu.Track(this, x, y, this);
}

void CShellFolderView::OnUpdateShellVerb(CCmdUI* pCmdUI)
{
    pCmdUI->Enable(TRUE);
}

void CShellFolderView::OnRightClick(NMHDR*, LRESULT* result)
{
    POINT at{};
    GetCursorPos(&at);
    ShowContextMenu(at.x, at.y);
    *result = 1;
}

void CShellFolderView::OnDoubleClick(NMHDR*, LRESULT* result)
{
    *result = 0;
    const std::vector<CShellItemPtr> items = GetSelectedItems();
    if (items.size() == 1)
        items.front()->Open(0);
}

BOOL CShellFolderView::EditItemLabel(const CShellItemPtr& item)
{
    const int index = item ? FindItem(*item) : -1;
    return index >= 0 ? m_list.EditLabel(index) : FALSE;
}

void CShellFolderView::OnBeginLabelEdit(NMHDR* hdr, LRESULT* result)
{
    auto* info = reinterpret_cast<NMLVDISPINFO*>(hdr);
    const CShellItemPtr item = GetItemPtr(info->item.iItem);
    *result = !item || !item->CheckSysAttributes(SFGAO_CANRENAME);
}

void CShellFolderView::OnEndLabelEdit(NMHDR* hdr, LRESULT* result)
{
    auto* info = reinterpret_cast<NMLVDISPINFO*>(hdr);
    *result = FALSE;
    const CShellItemPtr item = GetItemPtr(info->item.iItem);
    if (!item || !info->item.pszText)
        return;
    const CString name = info->item.pszText;
    if (name == item->GetSystemName())
        return;
    LPITEMIDLIST renamed = nullptr;
    if (FAILED(shell::RenameItem(GetSafeHwnd(), item->CreateFullPidl(), name, &renamed)))
        return;
    CPidl list;
    list.Attach(renamed);
    if (CShellItemPtr fresh = item->GetShell() ? item->GetShell()->BindToObject(list, TRUE) : nullptr)
    {
        m_items[static_cast<size_t>(info->item.iItem)] = fresh;
        m_list.SetItemData(info->item.iItem, reinterpret_cast<DWORD_PTR>(fresh.get()));
    }
    *result = TRUE;
}

HRESULT CShellFolderView::DropItems(const std::vector<CShellItemPtr>& items, BOOL move)
{
    if (!m_folder || items.empty() || !m_folder->CheckSysAttributes(SFGAO_DROPTARGET))
        return E_INVALIDARG;
    std::vector<CPidl> held;
    held.reserve(items.size()); // the lists point into these: no reallocation
    std::vector<LPCITEMIDLIST> lists;
    for (const CShellItemPtr& item : items)
        if (item)
            lists.push_back(held.emplace_back(item->CreateFullPidl()));
    return shell::DropItems(GetSafeHwnd(), lists, m_folder->CreateFullPidl(), move != FALSE);
}

CShellItemPtr CShellFolderView::DropHitTest(POINT point)
{
    const CShellItemPtr row = GetItemPtr(m_list.HitTest(point));
    return row && row->IsFolder() ? row : m_folder;
}

int CShellFolderView::OnEvent(const CShellItem* source, CShellItemEvent* event)
{
    if (event->kind == CShellItemEvent::e_SelectRequest)
    {
        if (!event->items.empty() && event->requester != this)
        {
            if (event->select)
                SelectItemPtr(event->items.front());
        }
        return 1;
    }
    if (source == m_folder.get())
    {
        // Keep the selection across the new reading.
        const std::vector<CShellItemPtr> selected = GetSelectedItems();
        Fill();
        for (const CShellItemPtr& item : selected)
        {
            const int index = FindItem(*item);
            if (index >= 0)
                m_list.SetItemState(index, LVIS_SELECTED, LVIS_SELECTED);
        }
    }
    return 1;
}
} // namespace quarnet
