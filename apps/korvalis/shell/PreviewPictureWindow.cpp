#include "korvalis/shell/PreviewPictureWindow.h"

#include "afx/MDIFrameWnd.h"
#include "afx/Menu.h"
#include "afx/MessageBox.h"
#include "afx/WinApp.h"
#include "basalt/DisplayMenu.h"
#include "basalt/FileDialogFilters.h"
#include "basalt/RunLaterQueue.h"
#include "basalt/ScreenDPIInfo.h"
#include "basalt/TranslatorCSV.h"
#include "basalt/Utils.h"
#include "kalo/core/PreloadImage.h"
#include "kalo/core/Thermo.h"
#include "kalo/types/KaloSq.h"
#include "kalo/types/VisualImage.h"
#include "korvalis/document/Collection.h"
#include "korvalis/document/CollectionThermoFramePlace.h"
#include "korvalis/document/FilePreviewDialog.h"
#include "korvalis/document/ImageSequence.h"
#include "korvalis/document/PreviewPictureWindowFinder.h"
#include "korvalis/document/ThermoDoc.h"
#include "korvalis/document/ThermoPicture.h"
#include "korvalis/reports/DialogClipFormat.h"
#include "korvalis/reports/ExportDrawing.h"
#include "korvalis/shell/ApplicationMode.h"
#include "korvalis/shell/FileFilters.h"
#include "korvalis/shell/KorvalisApp.h"
#include "korvalis/shell/KorvalisResources.h"
#include "korvalis/shell/PreviewPictureView.h"
#include "korvalis/shell/VisualTheme.h"
#include "korvalis/shell/WindowPlacementMemory.h"
#include "korvalis/shell/WindowWithPlace.h"
#include "win/Exception.h"
#include "win/FileSystem.h"
#include "xtp/CommandBar.h"
#include "xtp/CommandBars.h"
#include "xtp/CommandBarsSiteBase.h"
#include "xtp/ImageManager.h"
#include "xtp_addons/Translator.h"

#include <algorithm>
#include <typeinfo>

namespace quarnet
{
namespace
{
constexpr UINT ID_PREVIEW_ACTIVATE = 33032;
constexpr UINT ID_PREVIEW_NEW_WINDOW = 32929;
constexpr UINT ID_PREVIEW_NEXT = 33315;
constexpr UINT ID_PREVIEW_PREVIOUS = 33316;
constexpr UINT ID_PREVIEW_OPEN = 33022;
constexpr UINT ID_PREVIEW_DELETE = 32792;
constexpr UINT ID_PREVIEW_COPY = 57634;
constexpr UINT ID_PREVIEW_EXPORT = 32910;
constexpr int kPopupIndex = 9;
constexpr UINT kViewId = 0xE900;

// Windows alive now, so a record reader that gives a window back cannot free one twice.
std::vector<PreviewPictureWindow*>& LiveWindows()
{
    static std::vector<PreviewPictureWindow*> live;
    return live;
}

bool IsLive(const PreviewPictureWindow* window)
{
    const auto& live = LiveWindows();
    return std::find(live.begin(), live.end(), window) != live.end();
}

CString FileNameOf(const CString& path)
{
    const std::string text = path.GetString();
    const size_t slash = text.find_last_of("/\\");
    return CString(slash == std::string::npos ? text.c_str() : text.c_str() + slash + 1);
}

bool SamePath(const CString& a, const CString& b)
{
    return a.CompareNoCase(b) == 0;
}

// A picture that owns its image.
class PreviewPictureBase : public PreviewPicture
{
public:
    explicit PreviewPictureBase(CImageBase* image) : m_image(image) {}
    ~PreviewPictureBase() override { delete m_image; }
    CImageBase* GetImage() override { return m_image; }
    // The photograph itself serves for the edge detail.
    bool GetFusionImage(const CDIBWrapper*& out) override
    {
        auto* visual = dynamic_cast<CVisualImage*>(m_image);
        out = visual ? visual->GetDIB() : nullptr;
        return out != nullptr;
    }

private:
    CImageBase* m_image;
};

class PreviewPictureThermo : public PreviewPicture
{
public:
    explicit PreviewPictureThermo(ThermoPicture* picture) : m_picture(picture) {}
    CImageBase* GetImage() override { return m_picture; }
    bool GetFusionImage(const CDIBWrapper*&) override { return false; }

private:
    CRefcountPtr<ThermoPicture> m_picture;
};

class PreviewPictureVisualItem : public PreviewPictureItem
{
public:
    explicit PreviewPictureVisualItem(const CString& path) : m_path(path) {}
    CString GetPath() override { return m_path; }
    bool IsVisual() override { return true; }
    bool Show(PreviewPictureWindow* window) override { return window->SetVisualImage(m_path, 0); }

protected:
    CString m_path;
};

// A photo kept as the encoded bytes read from a document record.
class PreviewPictureVisualStoredItem : public PreviewPictureVisualItem
{
public:
    PreviewPictureVisualStoredItem(const CString& path, const void* data, size_t size)
        : PreviewPictureVisualItem(path),
          m_bytes(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + size)
    {
    }
    bool Show(PreviewPictureWindow* window) override
    {
        return window->SetVisualImageFromStream(m_path, m_bytes.data(), m_bytes.size());
    }

private:
    std::vector<uint8_t> m_bytes;
};

class PreviewPictureInfraredItem : public PreviewPictureItem
{
public:
    explicit PreviewPictureInfraredItem(CPreloadImage* image) : m_image(image) {}
    CString GetPath() override { return m_image ? m_image->GetPath() : CString(); }
    bool IsVisual() override { return false; }
    bool Show(PreviewPictureWindow* window) override { return m_image && window->SetPreloadImage(m_image); }
    CPreloadImage* GetImage() const { return m_image; }
    void SetImage(CPreloadImage* image) { m_image = image; }

private:
    CRefcountPtr<CPreloadImage> m_image;
};

CRefcountPtr<PreviewPictureItem> MakeVisualItem(const CString& path)
{
    if (!CVisualImage::IsVisualImage(path, 1))
        return {};
    return CRefcountPtr<PreviewPictureItem>(new PreviewPictureVisualItem(path));
}

CRefcountPtr<PreviewPictureItem> MakeInfraredItem(const CString& path)
{
    if (CKaloSqManager::IsSequence(path))
        return {};
    CRefcountPtr<CPreloadImage> image;
    try
    {
        image = CPreloadImage::CreateSingleImage(path);
    }
    catch (CException* e)
    {
        e->Delete();
        return {};
    }
    catch (const std::exception&)
    {
        return {};
    }
    if (!image || !image->IsValid())
        return {};
    return CRefcountPtr<PreviewPictureItem>(new PreviewPictureInfraredItem(image));
}

// The record of a window's place in a collection, applied as soon as it is read.
class PreviewWindowPosition : public IPersistent
{
public:
    static constexpr const char* kTag = "preview_wpos";
    PreviewWindowPosition() { m_factory = &PreviewPlacementStore::Factory(); }
    PreviewWindowPosition(const CString& path, const WindowPlaceInfo& place) : m_path(path), m_place(place)
    {
        m_factory = &PreviewPlacementStore::Factory();
    }

    int IsComposite() const override { return 1; }
    void SaveImpl(IOStream* stream) const override
    {
        stream->BeginRecordOut("picture_path");
        stream->WriteStr(m_path);
        stream->BeginRecordOut("wmm_place");
        stream->BeginCompositeOut();
        m_place.Save(stream);
        stream->EndCompositeOut();
    }
    int LoadImpl(IIStream* stream, const CString& name) override
    {
        if (name == "picture_path")
            m_path = stream->ReadStr();
        else if (name == "wmm_place")
        {
            stream->BeginCompositeIn();
            m_place.Load(stream);
            m_place.ScaleToScreenDPI(GetStreamDPI(stream));
        }
        else
            return 0;
        return 1;
    }
    void Load(IIStream* stream) override
    {
        IPersistent::Load(stream);
        Apply();
    }

    void Apply() const
    {
        if (PreviewPictureWindow* window = FindPreviewWindowByPath(m_path))
        {
            if (window->GetSafeHwnd())
                if (WindowWithPlace* place = window->GetPlace())
                    place->PlaceWindow(m_place);
            return;
        }
        PreviewPlacementStore::Instance().Put(m_path, m_place);
    }

private:
    CString m_path;
    WindowPlaceInfo m_place;
};
} // namespace

// ----------------------------------------------------------------------------------------------

PreviewPlacementStore& PreviewPlacementStore::Instance()
{
    static PreviewPlacementStore store;
    return store;
}

void PreviewPlacementStore::Put(const CString& path, const WindowPlaceInfo& place)
{
    m_places[path] = place;
}

bool PreviewPlacementStore::Take(const CString& path, WindowPlaceInfo& place)
{
    const auto it = m_places.find(path);
    if (it == m_places.end())
        return false;
    place = it->second;
    m_places.erase(it);
    return true;
}

IPersistentFactory& PreviewPlacementStore::Factory()
{
    static CPersistentFactoryT<PreviewWindowPosition> factory(PreviewWindowPosition::kTag);
    return factory;
}

// ----------------------------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(PreviewPictureWindow, MdiChildFrame)
ON_WM_CREATE()
ON_WM_CLOSE()
ON_WM_DESTROY()
ON_WM_CONTEXTMENU()
ON_COMMAND(ID_PREVIEW_ACTIVATE, OnActivateItem)
ON_UPDATE_COMMAND_UI(ID_PREVIEW_ACTIVATE, OnUpdateActivate)
ON_COMMAND(ID_PREVIEW_NEW_WINDOW, OnShowInNewWindow)
ON_UPDATE_COMMAND_UI(ID_PREVIEW_NEW_WINDOW, OnUpdateShowInNewWindow)
ON_COMMAND(ID_PREVIEW_NEXT, OnNext)
ON_UPDATE_COMMAND_UI(ID_PREVIEW_NEXT, OnUpdateNext)
ON_COMMAND(ID_PREVIEW_PREVIOUS, OnPrevious)
ON_UPDATE_COMMAND_UI(ID_PREVIEW_PREVIOUS, OnUpdatePrevious)
ON_COMMAND(ID_PREVIEW_OPEN, OnOpen)
ON_UPDATE_COMMAND_UI(ID_PREVIEW_OPEN, OnUpdateAlways)
ON_COMMAND(ID_PREVIEW_DELETE, OnDelete)
ON_UPDATE_COMMAND_UI(ID_PREVIEW_DELETE, OnUpdateDelete)
ON_COMMAND(ID_PREVIEW_COPY, OnCopy)
ON_UPDATE_COMMAND_UI(ID_PREVIEW_COPY, OnUpdateAlways)
ON_COMMAND(ID_PREVIEW_EXPORT, OnExport)
ON_UPDATE_COMMAND_UI(ID_PREVIEW_EXPORT, OnUpdateAlways)
END_MESSAGE_MAP()

PreviewPictureWindow::PreviewPictureWindow(ThermoDoc* document)
    : m_document(document), m_place(std::make_unique<WindowWithPlace>(this, WindowKind::PreviewPicture))
{
    m_factory = &Factory();
    LiveWindows().push_back(this);
}

PreviewPictureWindow::~PreviewPictureWindow()
{
    std::erase(LiveWindows(), this);
    if (m_view && !m_view->GetSafeHwnd())
        delete m_view;
    m_commandBars.reset();
}

IPersistentFactory& PreviewPictureWindow::Factory()
{
    class WindowFactory : public IPersistentFactory
    {
    public:
        WindowFactory() { IPersistentFactory::Registry(this); }
        ~WindowFactory() override { IPersistentFactory::Unregistry(this); }
        CString GetPersistID() const override { return kPersistTag; }
        IPersistent* CreateEmptyObject(void*) override { return new PreviewPictureWindow(ThermoDoc::GetLastCreated()); }
        // A window that has deleted itself after reading is not freed again.
        void DeleteEmptyObject(IPersistent* object) override
        {
            auto* window = dynamic_cast<PreviewPictureWindow*>(object);
            if (window && IsLive(window))
                DestroyWindowOrDelete(window);
        }
    };
    static WindowFactory factory;
    return factory;
}

// ---------------------------------------------------------------------------------------- items

void PreviewPictureWindow::InsertItem(PreviewPictureItem* item)
{
    for (const auto& existing : m_items)
        if (existing->IsVisual() == item->IsVisual() && existing->GetPath() == item->GetPath())
            return;
    m_items.emplace_back(item);
}

bool PreviewPictureWindow::AddItem(const CString& path, bool visual)
{
    if (path.IsEmpty())
        return false;
    CRefcountPtr<PreviewPictureItem> item = visual ? MakeVisualItem(path) : MakeInfraredItem(path);
    if (!item)
        item = visual ? MakeInfraredItem(path) : MakeVisualItem(path);
    if (!item)
        return false;
    InsertItem(item);
    return true;
}

std::vector<CRefcountPtr<PreviewPictureItem>>::iterator PreviewPictureWindow::FindItem(const CString& path, bool visual)
{
    auto it = std::find_if(m_items.begin(), m_items.end(),
                           [&](const CRefcountPtr<PreviewPictureItem>& item)
                           { return item->IsVisual() == visual && SamePath(item->GetPath(), path); });
    if (it != m_items.end())
        return it;
    return std::find_if(m_items.begin(), m_items.end(),
                        [&](const CRefcountPtr<PreviewPictureItem>& item) { return SamePath(item->GetPath(), path); });
}

void PreviewPictureWindow::RemoveItem(PreviewPictureItem* item)
{
    std::erase_if(m_items, [&](const CRefcountPtr<PreviewPictureItem>& p)
                  { return static_cast<PreviewPictureItem*>(p) == item; });
}

bool PreviewPictureWindow::ShowItem(const CString& path, bool visual)
{
    auto it = FindItem(path, visual);
    if (it == m_items.end())
        return false;
    CRefcountPtr<PreviewPictureItem> item = *it;
    if (!item->Show(this))
    {
        RemoveItem(item);
        return false;
    }
    m_origin = 0;
    if (m_document)
        m_document->SetModifiedFlag(TRUE);
    return true;
}

bool PreviewPictureWindow::IsItemOnShow(PreviewPictureItem* item) const
{
    if (!m_picture || !item)
        return false;
    auto* self = const_cast<PreviewPictureWindow*>(this);
    auto it = self->FindItem(GetPicturePath(), IsVisualPreviewWindow(this));
    return it != self->m_items.end() && static_cast<PreviewPictureItem*>(*it) == item;
}

CRefcountPtr<PreviewPictureItem> PreviewPictureWindow::GetNeighbourItem(bool next)
{
    if (m_items.empty())
        return {};
    auto it = m_picture ? FindItem(GetPicturePath(), IsVisualPreviewWindow(this)) : m_items.end();
    if (it == m_items.end())
        return m_items.front();
    if (next)
        return (it + 1) == m_items.end() ? CRefcountPtr<PreviewPictureItem>() : *(it + 1);
    return it == m_items.begin() ? CRefcountPtr<PreviewPictureItem>() : *(it - 1);
}

// -------------------------------------------------------------------------------------- setters

bool PreviewPictureWindow::SetVisualImage(const CString& path, int flags)
{
    auto* image = new CVisualImage;
    if (!image->Load(path))
    {
        delete image;
        return false;
    }
    CRefcountPtr<PreviewPicture> picture(new PreviewPictureBase(image));
    if (!ShowPicture(picture, true))
        return false;
    m_visualSourcePath = path;
    m_origin = flags;
    return true;
}

bool PreviewPictureWindow::SetVisualImageFromStream(const CString& path, const void* data, size_t size)
{
    auto* image = new CVisualImage;
    if (!image->Load(data, size, path))
    {
        delete image;
        return false;
    }
    CRefcountPtr<PreviewPicture> picture(new PreviewPictureBase(image));
    if (!ShowPicture(picture, true))
        return false;
    m_visualSourcePath.Empty();
    m_origin = 0;
    return true;
}

bool PreviewPictureWindow::SetSnapshotImage(CImageBase* image)
{
    if (!image)
        return false;
    CRefcountPtr<PreviewPicture> picture(new PreviewPictureBase(image));
    if (!ShowPicture(picture, true))
        return false;
    m_visualSourcePath.Empty();
    m_origin = OriginSnapshot;
    return true;
}

bool PreviewPictureWindow::SetThermoDibImage(const CString& name, CThermo* thermo, int flags)
{
    CVisualImage* image = CreateVisualImageThermoDib(name, thermo);
    if (!image)
        return false;
    if (flags & OriginQuiet)
        if (auto* shown = dynamic_cast<CVisualImage*>(GetPicture()); shown && shown->IsSame(*image))
        {
            delete image;
            return true;
        }
    CRefcountPtr<PreviewPicture> picture(new PreviewPictureBase(image));
    if (!ShowPicture(picture, (flags & OriginQuiet) == 0))
        return false;
    m_visualSourcePath.Empty();
    m_origin = flags;
    return true;
}

bool PreviewPictureWindow::SetPreloadImage(CPreloadImage* image)
{
    if (!image)
        return false;
    CRefcountPtr<ThermoPicture> picture;
    try
    {
        picture = ThermoPicture::CreateFromPreloadImage(image);
    }
    catch (CException* e)
    {
        e->Delete();
    }
    catch (const std::exception&)
    {
    }
    if (!picture)
        return false;
    return SetThermoPicture(picture);
}

bool PreviewPictureWindow::SetThermoPicture(ThermoPicture* thermoPicture)
{
    if (!thermoPicture)
        return false;
    CRefcountPtr<PreviewPicture> picture(new PreviewPictureThermo(thermoPicture));
    if (!ShowPicture(picture, true))
        return false;
    m_visualSourcePath.Empty();
    m_origin = 0;
    return true;
}

bool PreviewPictureWindow::ShowPicture(PreviewPicture* picture, bool title)
{
    CRefcountPtr<PreviewPicture> keep(picture);
    m_picture = picture;
    if (!m_hWnd)
    {
        if (!CreateFrame())
        {
            m_picture = nullptr;
            return false;
        }
        if (m_pendingPlace)
        {
            m_place->PlaceWindow(m_pending);
            m_pendingPlace = false;
        }
        WindowPlaceInfo stored;
        if (PreviewPlacementStore::Instance().Take(GetPicturePath(), stored))
            m_place->PlaceWindow(stored);
        // Shown without activation once the message loop runs; at once when there is no queue.
        const HWND hwnd = m_hWnd;
        auto show = [hwnd]
        {
            if (::IsWindow(hwnd))
                ::SetWindowPos(hwnd, nullptr, 0, 0, 0, 0,
                               SWP_SHOWWINDOW | SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE | SWP_NOZORDER);
        };
        if (!CRunLaterQueue::Post(show))
            show();
    }
    if (m_view && m_view->GetSafeHwnd())
        m_view->Invalidate(FALSE);
    SendAppMessage(AppMsg::PreviewPictureShown, 1, nullptr);
    if (title)
    {
        CString text;
        text.Format(TranslateText("**(S0105_View) - %s").GetString(), FileNameOf(GetPicturePath()).GetString());
        SetWindowText(text);
        SendAppMessage(AppMsg::ChildWindowChanged, 2, nullptr);
    }
    return true;
}

// -------------------------------------------------------------------------------------- queries

CImageBase* PreviewPictureWindow::GetPicture() const
{
    return m_picture ? m_picture->GetImage() : nullptr;
}

bool PreviewPictureWindow::GetFusionImage(const CDIBWrapper*& out) const
{
    return m_picture ? m_picture->GetFusionImage(out) : false;
}

CString PreviewPictureWindow::GetPicturePath() const
{
    CImageBase* image = GetPicture();
    return image ? image->GetPath() : CString();
}

CString PreviewPictureWindow::GetVisualItemPath() const
{
    if (IsVisualPreviewWindow(this))
        return GetPicturePath();
    for (const auto& item : m_items)
        if (item->IsVisual())
            return item->GetPath();
    return CString();
}

void PreviewPictureWindow::UpdateNow()
{
    if (m_view && m_view->GetSafeHwnd())
        m_view->RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
}

CSize PreviewPictureWindow::GetDrawingSize()
{
    if (CImageBase* image = GetPicture())
        return CSize(image->GetWidth(), image->GetHeight());
    CRect client(0, 0, 0, 0);
    if (m_view && m_view->GetSafeHwnd())
        m_view->GetClientRect(&client);
    return CSize(client.Width(), client.Height());
}

void PreviewPictureWindow::DrawDrawing(CDC* dc, const CRect& rect)
{
    if (!dc)
        return;
    const IVisualTheme* theme = GetVisualTheme();
    const COLORREF background = theme ? theme->GetBackgroundColor(m_hWnd && IsZoomed()) : 0x808080;
    if (CImageBase* image = GetPicture())
        image->Draw(dc, rect, SRCCOPY, 1, background);
    else
        dc->FillSolidRect(rect, background);
}

// ------------------------------------------------------------------------------------- creation

bool PreviewPictureWindow::CreateFrame()
{
    auto* main = dynamic_cast<CMDIFrameWnd*>(AfxGetMainWnd());
    if (!main)
        return false;
    return Create(nullptr, nullptr, WS_CHILD | WS_OVERLAPPEDWINDOW, rectDefault, main) != FALSE;
}

BOOL PreviewPictureWindow::PreCreateWindow(CREATESTRUCT& cs)
{
    if (!MdiChildFrame::PreCreateWindow(cs))
        return FALSE;
    cs.dwExStyle &= ~static_cast<DWORD>(WS_EX_CLIENTEDGE);
    return TRUE;
}

bool PreviewPictureWindow::CreateToolBar()
{
    std::vector<UINT> ids;
    if (!quarnet::xtp::FindToolBar(kToolBarId, ids))
        quarnet::xtp::RegisterToolBar(
            nullptr, kToolBarId, {ID_PREVIEW_PREVIOUS, ID_PREVIEW_NEXT, 0, ID_PREVIEW_DELETE, 0, ID_PREVIEW_ACTIVATE});
    m_commandBars.reset(CXTPCommandBars::CreateCommandBars());
    if (!m_commandBars)
        return false;
    m_commandBars->SetSite(this);
    m_commandBars->EnableDocking();
    if (CXTPImageManager* images = m_commandBars->GetImageManager())
    {
        RegisterKorvalisResources();
        const std::vector<UINT> pictures = PreviewBarPictureIds();
        images->SetIcons(kPreviewBarBitmapId, pictures.data(), static_cast<int>(pictures.size()), CSize(16, 16));
    }
    CXTPToolBar* bar = m_commandBars->Add("", xtpBarTop);
    if (!bar)
        return false;
    bar->EnableDocking(32);
    bar->ShowGripper(FALSE);
    bar->SetIconSize(CSize(16, 16));
    if (!bar->LoadToolBar(kToolBarId))
        return false;
    CTranslator::instance().TranslateCommandBars(m_commandBars.get());
    return true;
}

int PreviewPictureWindow::OnCreate(LPCREATESTRUCT lpCreateStruct)
{
    if (MdiChildFrame::OnCreate(lpCreateStruct) == -1)
        return -1;
    if (!CreateToolBar())
        return -1;
    if (!m_view)
        m_view = new PreviewPictureView(this);
    CRect client;
    GetClientRect(&client);
    if (!m_view->Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE | WS_DISABLED, client, this, kViewId))
        return -1;
    RecalcLayout();
    PlaceInitially();
    SendAppMessage(AppMsg::ChildWindowChanged, 0, nullptr);
    return 0;
}

void PreviewPictureWindow::PlaceInitially()
{
    WindowPlaceInfo remembered;
    if (WindowPlacementMemory::Instance().FindPlace(WindowKind::PreviewPicture, this, remembered))
    {
        m_place->PlaceWindow(remembered);
        return;
    }
    CWnd* frame = m_document ? m_document->GetFrame() : nullptr;
    auto* main = dynamic_cast<CMDIFrameWnd*>(AfxGetMainWnd());
    if (!frame || !frame->GetSafeHwnd() || !main)
        return;
    // Beside the document's frame, at its size.
    CRect beside;
    frame->GetWindowRect(&beside);
    beside.OffsetRect(beside.Width(), 0);
    CWnd* client = CWnd::FromHandle(main->m_hWndMDIClient);
    if (client)
        client->ScreenToClient(&beside);
    SetSnappedWindowPos(beside.left, beside.top, beside.Width(), beside.Height(), SWP_NOACTIVATE | SWP_NOZORDER);
    if (client)
    {
        CRect bounds;
        client->GetWindowRect(&bounds);
        EnsureWindowInRect(m_hWnd, bounds);
    }
}

void PreviewPictureWindow::RecalcLayout(BOOL notify)
{
    if (m_commandBars)
        quarnet::xtp::LayoutSite(this);
    else
        MdiChildFrame::RecalcLayout(notify);
}

LRESULT PreviewPictureWindow::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    const LRESULT result = MdiChildFrame::WindowProc(message, wParam, lParam);
    if (message == WM_DESTROY && m_commandBars)
        m_commandBars->RemoveAll();
    return result;
}

BOOL PreviewPictureWindow::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    // The end of a move or resize that the placement memory records changes the stored places.
    if (m_place && m_place->OnFrameMessage(message))
        if (ThermoDoc* doc = ThermoDoc::GetLastCreated())
            doc->SetModifiedFlag(TRUE);
    if (message == WM_LBUTTONDBLCLK)
    {
        OnActivateItem();
        return TRUE;
    }
    return MdiChildFrame::OnWndMsg(message, wParam, lParam, pResult);
}

void PreviewPictureWindow::OnClose()
{
    SendAppMessage(AppMsg::PreviewPictureShown, 2, nullptr);
    MdiChildFrame::OnClose();
}

void PreviewPictureWindow::OnDestroy()
{
    SendAppMessage(AppMsg::ChildWindowChanged, 1, nullptr);
    MdiChildFrame::OnDestroy();
}

void PreviewPictureWindow::PostNcDestroy()
{
    // The view went with its window; the frame deletes itself.
    m_view = nullptr;
    MdiChildFrame::PostNcDestroy();
}

void PreviewPictureWindow::OnContextMenu(CWnd*, POINT point)
{
    TrackPopup(point);
}

void PreviewPictureWindow::TrackPopup(POINT point)
{
    CMenu resource;
    if (!resource.LoadMenu(kContextMenuId))
        return;
    CMenu* menu = resource.GetSubMenu(kPopupIndex);
    if (!menu)
        return;
    menu->SetDefaultItem(ID_PREVIEW_ACTIVATE);
    CWnd* owner = AfxGetMainWnd() ? AfxGetMainWnd() : this;
    const UINT command =
        static_cast<UINT>(TrackTranslatedPopupMenu(*menu, TPM_RIGHTBUTTON | TPM_RETURNCMD, point, this, owner));
    if (command)
        SendMessage(WM_COMMAND, command, 0);
}

// ------------------------------------------------------------------------------------- commands

namespace
{
PreviewPictureInfraredItem* InfraredItemOnShow(PreviewPictureWindow* window)
{
    if (!window->GetPicture() || IsVisualPreviewWindow(window) || window->IsSnapshotWindow())
        return nullptr;
    for (const auto& item : window->GetItems())
        if (!item->IsVisual() && window->IsItemOnShow(item))
            return static_cast<PreviewPictureInfraredItem*>(static_cast<PreviewPictureItem*>(item));
    return nullptr;
}

bool IsAnalysisMode()
{
    auto* app = dynamic_cast<KorvalisApp*>(AfxGetApp());
    return app && app->GetApplicationMode().GetMode() == CApplicationMode::Analysis;
}
} // namespace

bool PreviewPictureWindow::CanActivateItem() const
{
    auto* self = const_cast<PreviewPictureWindow*>(this);
    return m_document && IsAnalysisMode() && InfraredItemOnShow(self);
}

void PreviewPictureWindow::OnActivateItem()
{
    if (!CanActivateItem())
        return;
    PreviewPictureInfraredItem* item = InfraredItemOnShow(this);
    ImageSequence* set = m_document->GetImageSequence();
    CRefcountPtr<CPreloadImage> replaced = set->ReplaceFrame(m_document->GetCurrentFrameIndex(), item->GetImage());
    if (!replaced)
        return;
    CRefcountPtr<PreviewPictureItem> hold(item);
    const auto& changed = set->GetChangedIndices();
    m_document->SelectFrameSilently(changed.empty() ? m_document->GetCurrentFrameIndex() : changed.front());
    item->SetImage(replaced);
    if (item->Show(this))
        m_origin = 0;
}

bool PreviewPictureWindow::CanShowInNewWindow() const
{
    const CString path = GetPicturePath();
    return !path.IsEmpty() && ::GetFileAttributes(path) != INVALID_FILE_ATTRIBUTES;
}

void PreviewPictureWindow::OnShowInNewWindow()
{
    if (!CanShowInNewWindow())
        return;
    if (auto* main = dynamic_cast<CMDIFrameWnd*>(AfxGetMainWnd()))
    {
        BOOL maximized = FALSE;
        if (CMDIChildWnd* active = main->MDIGetActive(&maximized); active && maximized)
            main->MDIRestore(active);
    }
    const CString path = GetPicturePath();
    const bool visual = IsVisualPreviewWindow(this);
    auto* window = new PreviewPictureWindow(m_document);
    if (!window->AddItem(path, visual) || !window->ShowItem(path, visual))
    {
        DestroyWindowOrDelete(window);
        return;
    }
    window->BringWindowToTop();
    window->ShowWindow(SW_SHOW);
    if (m_items.size() >= 2)
        OnDelete();
}

bool PreviewPictureWindow::CanStep(bool next)
{
    return GetNeighbourItem(next) != nullptr;
}

void PreviewPictureWindow::OnNext()
{
    if (CRefcountPtr<PreviewPictureItem> item = GetNeighbourItem(true))
        ShowItem(item->GetPath(), item->IsVisual());
}

void PreviewPictureWindow::OnPrevious()
{
    if (CRefcountPtr<PreviewPictureItem> item = GetNeighbourItem(false))
        ShowItem(item->GetPath(), item->IsVisual());
}

bool PreviewPictureWindow::CanDelete() const
{
    if (m_items.size() >= 2)
        return true;
    return m_items.size() == 1 && !IsItemOnShow(m_items.front());
}

void PreviewPictureWindow::OnDelete()
{
    if (m_items.empty())
        return;
    auto current = m_picture ? FindItem(GetPicturePath(), IsVisualPreviewWindow(this)) : m_items.end();
    if (current == m_items.end())
    {
        CRefcountPtr<PreviewPictureItem> first = m_items.front();
        ShowItem(first->GetPath(), first->IsVisual());
        return;
    }
    if (m_items.size() < 2)
        return;
    CRefcountPtr<PreviewPictureItem> neighbour = GetNeighbourItem(true);
    if (!neighbour)
        neighbour = GetNeighbourItem(false);
    RemoveItem(*current);
    if (neighbour)
        ShowItem(neighbour->GetPath(), neighbour->IsVisual());
}

void PreviewPictureWindow::OnOpen()
{
    CString filter;
    int allSupported = 0;
    BuildOpenFileFilter(OpenInfraredImages, filter, allSupported);
    filter += CVisualImage::GetOpenFilter();
    filter += TranslateText("**(S0071_All files) (*.*)");
    filter += "|*.*||";
    CFilePreviewDialog dialog(TRUE, nullptr, nullptr, OFN_HIDEREADONLY, filter, this);
    dialog.m_ofn.nFilterIndex = static_cast<DWORD>(CountFileDialogFilters(filter));
    dialog.EnableVisualImageOption();
    if (dialog.DoModal() != IDOK)
        return;
    const CString path = dialog.GetPathName();
    const bool visual = dialog.IsVisualImageRequested();
    if (AddItem(path, visual))
        ShowItem(path, visual);
}

void PreviewPictureWindow::OnCopy()
{
    // The drawing goes to the clipboard on white, in the format the copy format dialog gives.
    CDialogClipFormat dialog(this);
    if (dialog.DoModal() != IDOK)
        return;
    const CDrawingExporter exporter(this, 0xFFFFFF);
    if (dialog.GetClipFormat() == 1)
        exporter.CopyMetafile(m_hWnd);
    else
        exporter.CopyBitmapToClipboard(m_hWnd);
}

void PreviewPictureWindow::OnExport()
{
    ExportDrawing(this);
}

void PreviewPictureWindow::OnUpdateActivate(CCmdUI* cmdUI)
{
    cmdUI->Enable(CanActivateItem());
}

void PreviewPictureWindow::OnUpdateShowInNewWindow(CCmdUI* cmdUI)
{
    cmdUI->Enable(CanShowInNewWindow());
}

void PreviewPictureWindow::OnUpdateNext(CCmdUI* cmdUI)
{
    cmdUI->Enable(CanStep(true));
}

void PreviewPictureWindow::OnUpdatePrevious(CCmdUI* cmdUI)
{
    cmdUI->Enable(CanStep(false));
}

void PreviewPictureWindow::OnUpdateDelete(CCmdUI* cmdUI)
{
    cmdUI->Enable(CanDelete());
}

void PreviewPictureWindow::OnUpdateAlways(CCmdUI* cmdUI)
{
    cmdUI->Enable(TRUE);
}

// -------------------------------------------------------------------------------------- storage

CRect PreviewPictureWindow::NormalRect() const
{
    RECT rect{0, 0, 0, 0};
    if (m_hWnd && m_place)
        m_place->GetNormalRect(rect);
    return CRect(rect);
}

void PreviewPictureWindow::SaveImpl(IOStream* stream) const
{
    if (IsVisualPreviewWindow(this))
    {
        stream->BeginRecordOut("visual_data_origin");
        stream->WriteStr(GetPicturePath());
        std::vector<uint8_t> bytes;
        auto* self = const_cast<PreviewPictureWindow*>(this);
        CDrawingExporter(self, 0xFFFFFF).SaveBitmap(bytes, CDrawingExporter::FormatJpeg, self->GetDrawingSize());
        stream->BeginRecordOut("visual_data");
        stream->WriteBin(bytes.data(), static_cast<int>(bytes.size()), IOStream::e_PackNone);
    }
    else
    {
        stream->BeginRecordOut("infrared_path");
        stream->WriteStr(GetPicturePath());
    }
    WindowPlaceInfo place;
    place.position = NormalRect();
    stream->BeginRecordOut("wmm_place");
    stream->BeginCompositeOut();
    place.Save(stream);
    stream->EndCompositeOut();
}

void PreviewPictureWindow::ReadPlace(IIStream* stream)
{
    stream->BeginCompositeIn();
    WindowPlaceInfo place;
    place.Load(stream);
    place.ScaleToScreenDPI(GetStreamDPI(stream));
    if (m_hWnd)
        m_place->PlaceWindow(place);
    else
    {
        m_pending = place;
        m_pendingPlace = true;
    }
}

int PreviewPictureWindow::LoadImpl(IIStream* stream, const CString& name)
{
    if (name == "path" || name == "infrared_path" || name == "visual_path")
    {
        const CString path = stream->ReadStr();
        if (!FindPreviewWindowByPath(path))
            AddItem(path, name == "visual_path");
    }
    else if (name == "visual_data_origin")
        m_originPath = stream->ReadStr();
    else if (name == "visual_data")
    {
        const void* data = nullptr;
        int length = 0;
        stream->ReadBin(data, length);
        if ((m_originPath.IsEmpty() || !FindPreviewWindowByPath(m_originPath)) && data && length > 0)
        {
            // Bytes that hold no picture give no item.
            CVisualImage probe;
            if (probe.Load(data, static_cast<size_t>(length), m_originPath))
                InsertItem(new PreviewPictureVisualStoredItem(m_originPath, data, static_cast<size_t>(length)));
            m_originPath.Empty();
        }
    }
    else if (name == "wmm_place")
        ReadPlace(stream);
    else
        return 0;
    return 1;
}

void PreviewPictureWindow::Load(IIStream* stream)
{
    m_document = ThermoDoc::GetLastCreated();
    IPersistent::Load(stream);
    bool shown = false;
    if (!m_items.empty())
    {
        CRefcountPtr<PreviewPictureItem> first = m_items.front();
        shown = ShowItem(first->GetPath(), true);
    }
    if (!shown)
        DestroyWindowOrDelete(this);
}

// ------------------------------------------------------------------------------------- messages

void PreviewPictureWindow::OnAppMessage(const AppMessage& message)
{
    switch (message.code)
    {
    case AppMsg::CollectionWriting:
        if (auto* collection = dynamic_cast<CCollection*>(message.source))
            if (IOStream* stream = collection->GetSaveStream())
                PreviewWindowPosition(GetPicturePath(),
                                      [&]
                                      {
                                          WindowPlaceInfo place;
                                          place.position = NormalRect();
                                          return place;
                                      }())
                    .Save(stream);
        break;
    case AppMsg::FirstFramePresented:
        if (auto* doc = dynamic_cast<ThermoDoc*>(message.source))
            m_document = doc;
        break;
    case AppMsg::ImageSetRestarted:
        // Closed at once, so the restarted set finds no window of the old one.
        m_document = nullptr;
        if (m_hWnd)
            SendMessage(WM_CLOSE);
        else
            delete this;
        break;
    case AppMsg::WindowCensus:
        if (auto* finder = dynamic_cast<PreviewPictureWindowFinder*>(message.source))
        {
            const bool visual = IsVisualPreviewWindow(this);
            if ((message.param == KindVisual && !visual) || (message.param == KindOther && visual))
                break;
            finder->AddAnswer(this);
        }
        break;
    case AppMsg::VisualLayerChanged:
        if (IsVisualPreviewWindow(this) && m_view && m_view->GetSafeHwnd())
            m_view->Invalidate(FALSE);
        break;
    default:
        break;
    }
}

// ------------------------------------------------------------------------------- free functions

std::vector<PreviewPictureWindow*> FindPreviewPictureWindows(int kind)
{
    PreviewPictureWindowFinder finder;
    finder.FindWindows(kind);
    std::vector<PreviewPictureWindow*> windows;
    for (IPersistent* answer : finder.GetAnswers())
        if (auto* window = dynamic_cast<PreviewPictureWindow*>(answer))
            windows.push_back(window);
    if (kind == PreviewPictureWindow::KindAll)
        std::stable_partition(windows.begin(), windows.end(),
                              [](PreviewPictureWindow* w) { return IsVisualPreviewWindow(w); });
    return windows;
}

PreviewPictureWindow* FindPreviewPictureWindow(int kind)
{
    const auto windows = FindPreviewPictureWindows(kind);
    return windows.empty() ? nullptr : windows.front();
}

PreviewPictureWindow* FindSnapshotPreviewWindow()
{
    for (PreviewPictureWindow* window : FindPreviewPictureWindows(PreviewPictureWindow::KindAll))
        if (window->IsSnapshotWindow())
            return window;
    return nullptr;
}

PreviewPictureWindow* FindVisualPictureWindow()
{
    for (PreviewPictureWindow* window : FindPreviewPictureWindows(PreviewPictureWindow::KindVisual))
        if (window->GetPicture())
            return window;
    return nullptr;
}

PreviewPictureWindow* FindPreviewWindowByPath(const CString& path)
{
    for (PreviewPictureWindow* window : FindPreviewPictureWindows(PreviewPictureWindow::KindAll))
        if (SamePath(window->GetPicturePath(), path))
            return window;
    return nullptr;
}

void ClosePreviewWindowsExcept(const CString& path)
{
    bool kept = false;
    for (PreviewPictureWindow* window : FindPreviewPictureWindows(PreviewPictureWindow::KindAll))
    {
        if (!kept && SamePath(window->GetPicturePath(), path))
        {
            kept = true;
            continue;
        }
        if (window->GetSafeHwnd())
            window->SendMessage(WM_CLOSE);
    }
}

void DestroyWindowOrDelete(PreviewPictureWindow* window)
{
    if (!window)
        return;
    if (window->GetSafeHwnd())
        window->DestroyWindow();
    else
        delete window;
}

void DestroyPreviewPictureWindow(PreviewPictureWindow* window)
{
    if (window && window->GetItems().empty())
        DestroyWindowOrDelete(window);
}

bool OpenFilesInPreviewWindows(ThermoDoc* document, const std::vector<CString>& paths, bool visual, bool forced)
{
    PreviewPictureWindow* windows[2] = {FindPreviewPictureWindow(PreviewPictureWindow::KindVisual),
                                        FindPreviewPictureWindow(PreviewPictureWindow::KindOther)};
    bool made[2] = {false, false};
    for (int i = 0; i < 2; ++i)
        if (!windows[i])
        {
            windows[i] = new PreviewPictureWindow(document);
            made[i] = true;
        }
    CString first[2];
    bool sequence = false;
    for (const CString& path : paths)
    {
        const int order[2] = {visual ? 0 : 1, visual ? 1 : 0};
        bool taken = false;
        for (int i : order)
            if (windows[i]->AddItem(path, i == 0))
            {
                if (first[i].IsEmpty())
                    first[i] = path;
                taken = true;
                break;
            }
        if (!taken && CKaloSqManager::IsSequence(path))
            sequence = true;
    }
    bool any = false;
    for (int i = 0; i < 2; ++i)
    {
        if (!first[i].IsEmpty() && windows[i]->ShowItem(first[i], i == 0))
        {
            any = true;
            windows[i]->BringWindowToTop();
            windows[i]->SetWindowPos(nullptr, 0, 0, 0, 0, SWP_SHOWWINDOW | SWP_NOACTIVATE | SWP_NOMOVE | SWP_NOSIZE);
        }
        else if (made[i])
            DestroyWindowOrDelete(windows[i]);
    }
    if (any)
        return true;
    if (!sequence)
        AfxMessageBox(TranslateText("S0073", "The format of selected images is not recognized."), MB_ICONERROR);
    else if (forced)
        AfxMessageBox(TranslateText("QV002167", "Image sequence cannot be opened because acquisition is running."),
                      MB_ICONERROR);
    else
        AfxMessageBox(TranslateText("QV002168", "Image sequence cannot be opened in preview."), MB_ICONERROR);
    return false;
}

bool IsVisualPreviewWindow(const PreviewPictureWindow* window)
{
    if (!window || window->IsSnapshotWindow())
        return false;
    CImageBase* image = window->GetPicture();
    if (!image)
        return false;
    const std::type_info& type = typeid(*image);
    return type == typeid(CVisualImage) || type == typeid(CVisualImageThermoDib) ||
           type == typeid(CVisualImageCompositeThermoDib);
}
} // namespace quarnet
