/*
 * Shows a private copy of the document's thermogram in a 3D view and carries the window's state to
 * and from a collection. Application messages drive it: a new frame or picture leads to
 * UpdateImage, which clones the thermogram and hands the clone to the view, a reset closes the
 * window, and a collection being written makes it save its record. On reading, the registered
 * factory creates or finds the window and a small reader object forwards the record's fields to
 * it. The pointer behind OpenWindow ties these paths together: the constructor sets it and the
 * destructor clears it.
 */
#include "korvalis/shell/KaloImage3DWindow.h"

#include "afx/MDIFrameWnd.h"
#include "afx/Menu.h"
#include "afx/MessageBox.h"
#include "afx/Messages.h"
#include "afx/Resource.h"
#include "afx/WinApp.h"
#include "basalt/DisplayMenu.h"
#include "basalt/ExportFormat.h"
#include "basalt/SnapToGridWindow.h"
#include "basalt/TranslatorCSV.h"
#include "basalt_desk/ExportFileDialog.h"
#include "kalo/core/PalScaleFrontEnd.h"
#include "kalo/core/Thermo.h"
#include "kalo3d/Kalo3dImageView.h"
#include "korvalis/document/Collection.h"
#include "korvalis/document/CollectionThermoFramePlace.h"
#include "korvalis/document/ThermoDoc.h"
#include "korvalis/reports/AviExportSource.h"
#include "korvalis/reports/ExportFileFilter.h"
#include "korvalis/shell/ApplicationInfo.h"
#include "korvalis/shell/KorvalisApp.h"
#include "korvalis/shell/KorvalisResources.h"
#include "korvalis/shell/MainFrame.h"
#include "korvalis/shell/StaticRegistrations.h"
#include "xtp/CommandBar.h"
#include "xtp/CommandBars.h"
#include "xtp/ImageManager.h"
#include "xtp_addons/CommandBarUtils.h"
#include "xtp_addons/Translator.h"

#include <algorithm>
#include <iterator>

namespace quarnet
{
namespace
{
// The one shared slot for the open window, returned by reference so that the constructor and
// destructor can write it. It holds no ownership.
KaloImage3DWindow*& OpenWindow()
{
    static KaloImage3DWindow* window = nullptr;
    return window;
}

constexpr DWORD kChildStyle = WS_CHILD | WS_VISIBLE | WS_OVERLAPPEDWINDOW;

// Null when there is no main window or it is not an MDI frame, so callers have to test the result
// before using it.
CMDIFrameWnd* MainMdiFrame()
{
    return dynamic_cast<CMDIFrameWnd*>(AfxGetMainWnd());
}

// Reads the window's record from a collection: the window is created with the object (or the open
// one is taken) and the record's fields go to it. When reading fails a window made for the record
// goes again; otherwise it stays open and only this reader is deleted.
class KaloImage3DReader : public IPersistent
{
public:
    KaloImage3DReader(KaloImage3DWindow* window, IPersistentFactory* factory) : m_window(window)
    {
        m_factory = factory;
    }
    int IsComposite() const override { return 1; }
    void SaveImpl(IOStream* stream) const override
    {
        if (m_window)
            m_window->SaveImpl(stream);
    }
    // Without a window (none could be made) the record is read past, so the collection reads on.
    int LoadImpl(IIStream* stream, const CString& name) override
    {
        return m_window ? m_window->LoadImpl(stream, name) : 0;
    }
    void Load(IIStream* stream) override
    {
        IPersistent::Load(stream);
        // Reached only when the base Load returns normally. An exception leaves the flag false,
        // and that is how DeleteEmptyObject recognises a failed read.
        m_complete = true;
    }
    KaloImage3DWindow* m_window;
    // True only when the factory made the window for this record; a window that was already open
    // must survive a failed read.
    bool m_created = false;
    bool m_complete = false;
};

class KaloImage3DFactory : public IPersistentFactory
{
public:
    KaloImage3DFactory() { IPersistentFactory::Registry(this); }
    ~KaloImage3DFactory() override { IPersistentFactory::Unregistry(this); }
    CString GetPersistID() const override { return KaloImage3DWindow::kPersistentTag; }
    // The context is the collection being read.
    IPersistent* CreateEmptyObject(void* context) override
    {
        KaloImage3DWindow* before = KaloImage3DWindow::GetOpenWindow();
        KaloImage3DWindow* window = KaloImage3DWindow::Create(context);
        auto* reader = new KaloImage3DReader(window, this);
        // Create may return the window that was already open, so comparing with the pointer taken
        // before the call tells a new window from a reused one.
        reader->m_created = window && window != before;
        return reader;
    }
    void DeleteEmptyObject(IPersistent* object) override
    {
        auto* reader = dynamic_cast<KaloImage3DReader*>(object);
        if (!reader)
            return;
        // The comparison with OpenWindow comes last and dereferences nothing: if the window was
        // closed during the read, its pointer no longer matches the slot and it is not destroyed a
        // second time.
        if (!reader->m_complete && reader->m_created && reader->m_window && reader->m_window == OpenWindow())
            KaloImage3DWindow::DeleteEmpty(reader->m_window);
        delete reader;
    }
};
// Constructing this object registers the factory, and every window passes its address to the base
// class, so it has to outlive them.
KaloImage3DFactory g_factory;

// Draws the video frames of the 3D view: the document's current frame as the window shows it.
class AviExporterDrawer3DView : public IAviExporterDrawer
{
public:
    explicit AviExporterDrawer3DView(KaloImage3DWindow* window) : m_window(window) {}
    bool DrawFrame(ThermoDoc*, int width, int height, std::vector<uint32_t>& pixels) override
    {
        // The view draws the kept copy, not the document, so the copy has to be renewed before
        // each video frame or the same picture would repeat.
        m_window->UpdateImage();
        return m_window->GetView().RenderPicture(width, height, pixels);
    }

private:
    KaloImage3DWindow* m_window;
};

// An independent copy of the thermogram: its header and the pixel planes the view reads (raw
// values, signal values and displayed temperatures).
CRefcountPtr<CThermo> CloneThermo(const CThermo* source)
{
    // The header is assigned first and the planes follow. A thermogram without a positive width
    // and height yields a copy of the header alone.
    CRefcountPtr<CThermo> copy = CThermo::Create();
    copy->Assign(source);
    if (source->m_width <= 0 || source->m_height <= 0)
        return copy;
    const size_t pixels = size_t(source->m_width) * size_t(source->m_height);
    // Raw rows may be wider than the image, so whole rows are copied: a raw width of 648 with an
    // image of 640 x 480 copies 648 * 480 = 311040 values. The signal and temperature planes hold
    // exactly width * height values.
    if (source->m_raw && source->RawDataWidth() >= source->m_width && copy->AllocRawData())
        std::copy_n(source->m_raw, size_t(source->RawDataWidth()) * size_t(source->m_height), copy->m_raw);
    // The memory comes from the copy's own allocator, not the source's. When the allocation gives
    // null the plane is left out and the copy is still returned.
    if (source->m_signal && (copy->m_signal = copy->m_allocator->AllocDoubles(pixels)))
        std::copy_n(source->m_signal, pixels, copy->m_signal);
    if (source->m_temperatures && (copy->m_temperatures = copy->m_allocator->AllocDoubles(pixels)))
        std::copy_n(source->m_temperatures, pixels, copy->m_temperatures);
    return copy;
}

// The tool bar's 16 x 16 pictures, drawn once: copy, print, export and the three display modes.
afx::ImageResource ToolBarPictures()
{
    constexpr int size = 16, count = 6;
    afx::ImageResource strip;
    strip.width = size * count;
    strip.height = size;
    strip.argb.assign(size_t(strip.width) * size, 0);
    // The pictures lie side by side in one strip 96 pixels wide. Picture 2 at x = 3, y = 1 lands
    // at 1 * 96 + 2 * 16 + 3 = 131. The bounds test keeps a stray pixel from spilling into the
    // neighbouring picture.
    const auto set = [&](int picture, int x, int y, uint32_t argb)
    {
        if (x >= 0 && y >= 0 && x < size && y < size)
            strip.argb[size_t(y) * size_t(strip.width) + size_t(picture * size + x)] = argb;
    };
    // Right and bottom are inclusive, so a frame from 1 to 9 is nine pixels wide with its edge.
    const auto frame = [&](int picture, int l, int t, int r, int b, uint32_t edge, uint32_t fill)
    {
        for (int y = t; y <= b; ++y)
            for (int x = l; x <= r; ++x)
                set(picture, x, y, (x == l || x == r || y == t || y == b) ? edge : fill);
    };
    const uint32_t ink = 0xFF303030u, paper = 0xFFFFFFFFu, blue = 0xFF3C78B4u, hot = 0xFFE0601Cu;
    frame(0, 1, 1, 9, 11, ink, paper); // copy: two sheets
    frame(0, 5, 4, 14, 14, ink, paper);
    frame(1, 4, 1, 11, 6, ink, paper); // print: sheet over the printer
    frame(1, 1, 6, 14, 12, ink, 0xFFB0B0B0u);
    frame(1, 4, 10, 11, 14, ink, paper);
    frame(2, 1, 5, 10, 14, ink, paper); // export: sheet and arrow
    for (int i = 0; i < 8; ++i)
        set(2, 6 + i, 9 - i, blue), set(2, 7 + i, 9 - i, blue);
    for (int i = 0; i < 4; ++i)
        set(2, 11 + i, 2, blue), set(2, 14, 2 + i, blue);
    for (int y = 0; y < size; ++y) // the modes: a slanted field filled, as a grid, as dots
        for (int x = 0; x < size; ++x)
        {
            // Moves the left edge with the row to make the slant: row 3 starts at x = 6 and row 13
            // at x = 1. Here u counts from that edge, and 0 to 10 lies inside the field.
            const int u = x - (15 - y) / 2, v = y;
            if (u < 0 || u > 10 || v < 3 || v > 13)
                continue;
            const uint32_t c = u < 5 ? blue : hot;
            set(3, x, y, c);
            // Lines appear where either coordinate is a multiple of 3, dots where both are: u = 3,
            // v = 7 belongs to the grid only, u = 3, v = 6 to both.
            if (u % 3 == 0 || v % 3 == 0)
                set(4, x, y, c);
            if (u % 3 == 0 && v % 3 == 0)
                set(5, x, y, c);
        }
    return strip;
}

} // namespace

void SetWorkspaceDocumentModified(ThermoDoc* document)
{
    if (document)
        document->SetModifiedFlag(TRUE);
}

// Defined here so that the header gets by with a forward declaration of CThermo.
struct KaloImage3DWindow::Kept
{
    CRefcountPtr<CThermo> thermo;
};

BEGIN_MESSAGE_MAP(KaloImage3DWindow, MdiChildFrame)
ON_WM_CREATE()
ON_WM_MOVE()
ON_WM_GETMINMAXINFO()
ON_WM_CONTEXTMENU()
ON_MESSAGE(C3DKaloImageView::WM_KALO3D_SCENE_CHANGED, OnSceneChanged)
ON_COMMAND_RANGE(ID_3D_SURFACE, ID_3D_DOTS, OnDisplayMode)
ON_UPDATE_COMMAND_UI_RANGE(ID_3D_SURFACE, ID_3D_DOTS, OnUpdateDisplayMode)
ON_COMMAND(ID_3D_COPY, OnCopy)
ON_COMMAND(ID_3D_PRINT, OnPrint)
ON_COMMAND(ID_3D_EXPORT, OnExport)
END_MESSAGE_MAP()

KaloImage3DWindow::KaloImage3DWindow(ThermoDoc* document)
    : Base(document, WindowKind::Image3D, &g_factory), m_view(std::make_unique<C3DKaloImageView>()),
      m_kept(std::make_unique<Kept>())
{
    // The slot is filled before any window handle exists, which is why code that takes the window
    // from it also tests GetSafeHwnd.
    OpenWindow() = this;
    if (document)
        if (PalScaleFrontEnd* frontEnd = document->GetPalScaleFrontEnd())
            m_view->SetPalScale(frontEnd->GetPalScale(), 1);
}

KaloImage3DWindow::~KaloImage3DWindow()
{
    // Clears the slot only if it still names this object, so that a later window's entry is not
    // lost.
    if (OpenWindow() == this)
        OpenWindow() = nullptr;
}

KaloImage3DWindow* KaloImage3DWindow::GetOpenWindow()
{
    return OpenWindow();
}

CSize KaloImage3DWindow::MinimumSize()
{
    return CSize(GetScaledSizes().px340, GetScaledSizes().px270);
}

CThermo* KaloImage3DWindow::GetThermo() const
{
    // Null until the first UpdateImage, and again after an update for which the document had no
    // thermogram.
    return m_kept->thermo;
}

// The context has to be a CCollection or null, since the cast from a void pointer checks nothing.
// The collection's document is preferred, and the application's document is the fallback.
KaloImage3DWindow* KaloImage3DWindow::Create(void* context)
{
    ThermoDoc* document = nullptr;
    if (auto* collection = static_cast<CCollection*>(context))
        document = collection->GetDocument();
    if (!document)
        if (auto* app = dynamic_cast<KorvalisApp*>(AfxGetApp()))
            document = app->GetThermoDoc();
    if (!document)
        return nullptr;
    // A collection read while a 3D window is open takes that window.
    if (KaloImage3DWindow* open = OpenWindow(); open && open->GetDocument() == document && open->GetSafeHwnd())
        return open;
    auto* window = new KaloImage3DWindow(document);
    // The base class is named in full because the static Create of this class hides the inherited
    // one.
    if (!window->CMDIChildWnd::Create(nullptr, TranslateText("3S001", "3D Image"), kChildStyle, CFrameWnd::rectDefault,
                                      MainMdiFrame()))
    {
        if (window->GetSafeHwnd())
            window->DestroyWindow();
        else
            delete window;
        return nullptr;
    }
    return window;
}

void KaloImage3DWindow::DeleteEmpty(KaloImage3DWindow* window)
{
    if (!window)
        return;
    // A frame with a window deletes itself when its window is gone.
    if (window->GetSafeHwnd())
        window->DestroyWindow();
    else
        delete window;
}

BOOL KaloImage3DWindow::PreCreateWindow(CREATESTRUCT& cs)
{
    if (!Base::PreCreateWindow(cs))
        return FALSE;
    // Done after the base call so that it cannot bring the removed bits back. Clipping the
    // children keeps the frame from painting over the view and the bars.
    cs.style = (cs.style & ~static_cast<DWORD>(WS_MINIMIZEBOX)) | WS_CLIPCHILDREN;
    cs.dwExStyle &= ~static_cast<DWORD>(WS_EX_CLIENTEDGE);
    return TRUE;
}

void KaloImage3DWindow::DefaultPlacement(CREATESTRUCT& cs)
{
    const CSize minimum = MinimumSize();
    // One and a half times the minimum, rounded to the snapping grid: at 96 DPI 340 x 270 gives
    // 510 x 405 before rounding.
    const POINT size = SnapToGridWindowImpl::RoundToGrid(POINT{minimum.cx * 3 / 2, minimum.cy * 3 / 2});
    CRect place(0, 0, size.x, size.y);
    CMDIFrameWnd* frame = MainMdiFrame();
    const HWND workspace = frame && frame->m_hWndMDIClient ? frame->m_hWndMDIClient : nullptr;
    if (auto* main = dynamic_cast<CMainFrame*>(AfxGetMainWnd()))
    {
        // Centred in the main window's client area, which the bars and panes share with the workspace;
        // the child is placed in the workspace's own coordinates.
        place = main->CenteredRect(size.x, size.y);
        // The rectangle is passed as its two corner points, hence the count of 2.
        if (workspace)
            ::MapWindowPoints(main->GetSafeHwnd(), workspace, reinterpret_cast<POINT*>(&place), 2);
    }
    else if (workspace)
    {
        CRect client;
        ::GetClientRect(workspace, &client);
        place.OffsetRect((client.Width() - size.x) / 2, (client.Height() - size.y) / 2);
    }
    if (workspace)
    {
        // Wholly inside the workspace where it is large enough, else from its top left corner: its caption
        // buttons are never under a pane.
        CRect client;
        ::GetClientRect(workspace, &client);
        // Limits each corner coordinate, then shifts by the difference. In a client area 800 wide,
        // a window 510 wide at left 400 moves to 290; in one 400 wide the limit would be -110, so
        // 0 wins.
        place.OffsetRect(std::max<LONG>(0, std::min<LONG>(place.left, client.right - place.Width())) - place.left,
                         std::max<LONG>(0, std::min<LONG>(place.top, client.bottom - place.Height())) - place.top);
    }
    cs.x = place.left;
    cs.y = place.top;
    cs.cx = place.Width();
    cs.cy = place.Height();
}

// Registers the bar's commands, pictures and tips when no bar with this id is found, then builds
// the bar from them. Registration has to come first because LoadToolBar finds the bar by its id. A
// false result makes OnCreate fail and the window is not created.
bool KaloImage3DWindow::CreateToolBar()
{
    std::vector<UINT> ids;
    if (!quarnet::xtp::FindToolBar(kToolBarId, ids))
    {
        quarnet::xtp::RegisterToolBar(
            nullptr, kToolBarId, {ID_3D_COPY, ID_3D_PRINT, ID_3D_EXPORT, 0, ID_3D_SURFACE, ID_3D_LATTICE, ID_3D_DOTS});
        afx::RegisterBitmap(nullptr, kToolBarId, ToolBarPictures());
        // The display modes have a tool tip and no status text: the tip is what follows the line
        // break. Registered in the language in use: a tool tip shows its text as it stands.
        const CString surface = "\n" + TranslateText("QV001140", "Displays image as 3D surface.");
        const CString lattice = "\n" + TranslateText("QV001141", "Displays image as 3D lattice.");
        const CString dots = "\n" + TranslateText("QV001142", "Displays image as 3D dots.");
        afx::RegisterStrings(nullptr, {{ID_3D_SURFACE, surface.GetString()},
                                       {ID_3D_LATTICE, lattice.GetString()},
                                       {ID_3D_DOTS, dots.GetString()}});
    }
    if (!InitCommandBars() || !m_pCommandBars)
        return false;
    m_pCommandBars->EnableDocking();
    if (CXTPImageManager* images = m_pCommandBars->GetImageManager())
    {
        // The order has to match the pictures drawn by ToolBarPictures, where 0 is copy and 5 is
        // dots. The 0 in the registered command list has no picture and is left out.
        const UINT pictures[] = {ID_3D_COPY, ID_3D_PRINT, ID_3D_EXPORT, ID_3D_SURFACE, ID_3D_LATTICE, ID_3D_DOTS};
        images->SetIcons(kToolBarId, pictures, static_cast<int>(std::size(pictures)), CSize(16, 16));
    }
    CXTPToolBar* bar = m_pCommandBars->Add(CString(), xtpBarTop);
    if (!bar)
        return false;
    bar->EnableDocking(xtpFlagAlignTop);
    if (!bar->LoadToolBar(kToolBarId))
        return false;
    bar->ShowGripper(FALSE);
    SetIconSize(bar, 16, 1);
    // Runs after the bar has been loaded, so that its buttons exist when the command bars are
    // translated.
    CTranslator::instance().TranslateCommandBars(m_pCommandBars);
    return true;
}

int KaloImage3DWindow::OnCreate(LPCREATESTRUCT lpCreateStruct)
{
    if (MdiChildFrame::OnCreate(lpCreateStruct) == -1)
        return -1;
    if (!CreateToolBar())
        return -1;
    // The view takes the id that MFC reserves for the pane filling the space the bars leave free.
    // Returning -1 from here makes Windows abandon the creation.
    if (!m_view->Create(this, AFX_IDW_PANE_FIRST, WS_CHILD | WS_VISIBLE))
        return -1;
    UpdateImage();
    UpdateTitle();
    RepositionSite();
    return 0;
}

// Hands the view a fresh clone, so later changes to the document's pixels do not show until the
// next call. m_kept holds a reference beyond this function for GetThermo. Without a thermogram the
// view receives null and the previous copy is released.
void KaloImage3DWindow::UpdateImage()
{
    ThermoDoc* document = GetDocument();
    CThermo* current = document ? document->GetThermo() : nullptr;
    CRefcountPtr<CThermo> copy;
    if (current)
        copy = CloneThermo(current);
    m_kept->thermo = copy;
    // The document's palette front end may have been replaced since the last image.
    if (document)
        if (PalScaleFrontEnd* frontEnd = document->GetPalScaleFrontEnd())
            m_view->SetPalScale(frontEnd->GetPalScale(), 1);
    m_view->SetThermo(copy, 0);
}

void KaloImage3DWindow::UpdateTitle()
{
    CString title = TranslateText("3S001", "3D Image");
    title += " - ";
    if (ThermoDoc* document = GetDocument())
        title += document->GetImageFileName();
    SetWindowText(title);
}

void KaloImage3DWindow::OnAppMessage(const AppMessage& message)
{
    switch (message.code)
    {
    case AppMsg::CollectionResetting:
    case AppMsg::ImageSetRestarted:
        // Destroying the window also deletes this object, so nothing may touch a member afterwards
        // and the function returns at once.
        if (GetSafeHwnd())
            DestroyWindow();
        return;
    case AppMsg::FramePresented:
        UpdateImage();
        UpdateTitle();
        return;
    // The image file stays the same here, so unlike a newly presented frame these leave the title
    // alone.
    case AppMsg::PictureReplaced:
    case AppMsg::CompositeOrMaskChanged:
        UpdateImage();
        return;
    case AppMsg::CollectionWriting:
        // Other collections may be written too; only the one belonging to this window's document,
        // and only while it has a save stream, receives the record.
        if (auto* collection = dynamic_cast<CCollection*>(message.source))
            if (collection->GetDocument() == GetDocument())
                if (IOStream* stream = collection->GetSaveStream())
                    Save(stream);
        return;
    default:
        return;
    }
}

// Writes three named records that LoadImpl recognises by the same names, so a name has to change
// in both places. The cast is needed because GetPlace is not const.
void KaloImage3DWindow::SaveImpl(IOStream* stream) const
{
    stream->BeginRecordOut("wmm_place");
    stream->BeginCompositeOut();
    WindowPlaceInfo place;
    const_cast<KaloImage3DWindow*>(this)->GetPlace().GetNormalRect(place.position);
    place.Save(stream);
    stream->EndCompositeOut();
    stream->BeginRecordOut("display_mode");
    stream->WriteStr(ToString(m_view->GetDisplayMode()));
    stream->BeginRecordOut("scene_orientation");
    m_view->GetSceneOrientation().Save(stream);
}

// Answers 1 when the named record was consumed and 0 for a name it does not know, leaving that
// record to the caller.
int KaloImage3DWindow::LoadImpl(IIStream* stream, const CString& name)
{
    if (name == "wmm_place")
    {
        stream->BeginCompositeIn();
        WindowPlaceInfo place;
        place.Load(stream);
        place.ScaleToScreenDPI(GetStreamDPI(stream));
        // The place has been read from the stream by now even if there is no window to move, so
        // the next record starts at the right position.
        if (GetSafeHwnd())
            GetPlace().PlaceWindow(place);
        return 1;
    }
    if (name == "display_mode")
    {
        // A value of another kind is a damaged record: the surface.
        int kind = 0;
        const void* data = nullptr;
        int length = 0;
        stream->ReadValue(kind, data, length);
        CString text;
        // The stored length counts the terminating zero: a length of 8 gives 7 characters.
        if (kind == IStream::e_String && data && length > 0)
            text = CString(static_cast<const char*>(data), length - 1);
        else if (kind == IStream::e_Composite)
        {
            // A composite found in place of the text has to be read to its end, record by record,
            // or the following reads would start inside it.
            CString inner;
            while (stream->BeginRecordIn(inner))
                stream->SkipRecord();
        }
        m_view->SetDisplayMode(Kalo3dDisplayModeFromString(text));
        return 1;
    }
    if (name == "scene_orientation")
    {
        Kalo3dSceneOrientation orientation;
        orientation.Load(stream);
        m_view->SetSceneOrientation(orientation);
        return 1;
    }
    return 0;
}

void KaloImage3DWindow::OnMove(int x, int y)
{
    MdiChildFrame::OnMove(x, y);
    // Move messages can arrive while the frame is being created, before the view has its window.
    // FALSE repaints without erasing the background first.
    if (m_view->GetSafeHwnd())
        m_view->Invalidate(FALSE);
}

void KaloImage3DWindow::OnGetMinMaxInfo(MINMAXINFO* info)
{
    MdiChildFrame::OnGetMinMaxInfo(info);
    const CSize minimum = MinimumSize();
    // Set after the base call so that this minimum replaces whatever limit it left.
    info->ptMinTrackSize.x = minimum.cx;
    info->ptMinTrackSize.y = minimum.cy;
}

void KaloImage3DWindow::OnContextMenu(CWnd*, CPoint point)
{
    CMenu resource;
    if (!resource.LoadMenu(kContextMenuId))
        return;
    // Submenus are found by position, counted from zero, so adding or removing one before it in
    // the menu resource would bring up a different menu.
    CMenu* menu = resource.GetSubMenu(30);
    if (!menu)
        return;
    TrackTranslatedPopupMenu(*menu, TPM_RIGHTBUTTON, point, this, this);
}

LRESULT KaloImage3DWindow::OnSceneChanged(WPARAM, LPARAM)
{
    // The scene orientation is part of the saved record, so a change of it counts as a change of
    // the document.
    SetWorkspaceDocumentModified(GetDocument());
    return 0;
}

void KaloImage3DWindow::OnDisplayMode(UINT id)
{
    // The mode is the distance from the first id: 33485 - 33484 = 1 for the lattice. The three ids
    // therefore have to stay consecutive and in the order of the display modes.
    m_view->SetDisplayMode(Kalo3dDisplayModeFromInt(static_cast<int>(id - ID_3D_SURFACE)));
    SetWorkspaceDocumentModified(GetDocument());
}

void KaloImage3DWindow::OnUpdateDisplayMode(CCmdUI* ui)
{
    const CThermo* thermo = GetThermo();
    // Judges the kept copy, which is what the view draws, and not the document's present
    // thermogram.
    ui->Enable(thermo && thermo->IsValidImage() && thermo->m_width > 0 && thermo->m_height > 0);
    ui->SetCheck(static_cast<int>(ui->m_nID - ID_3D_SURFACE) == m_view->GetDisplayMode() ? 1 : 0);
}

void KaloImage3DWindow::OnCopy()
{
    m_view->CopyImage();
}

void KaloImage3DWindow::OnPrint()
{
    // Stays empty when no application information can be created; printing goes on without a
    // company name.
    CString company;
    if (CRefcountPtr<IApplicationInfo> info = CreateApplicationInfo())
        company = info->GetCompanyName();
    ThermoDoc* document = GetDocument();
    m_view->PrintImage(company, document ? document->GetImagePath() : CString());
}

void KaloImage3DWindow::OnExport()
{
    ThermoDoc* document = GetDocument();
    const ExportFileFilter filter = CreateExportFileFilter(ExportKind::Png | ExportKind::Jpeg | ExportKind::Avi);
    int index = filter.index;
    CString path;
    if (!ExportFileDialog(this, filter.filter, index, document ? document->GetImageFileName() : CString(), path))
        return;
    // Stored only after the dialog was confirmed, so cancelling leaves the remembered choice as it
    // was.
    filter.Remember(index);
    const int dot = path.ReverseFind('.');
    // The extension of the chosen path decides the format, not the selected filter entry:
    // "scan.b.png" is looked up as "png". A path without a dot is looked up with an empty
    // extension.
    const int format = static_cast<int>(FormatByExt(dot >= 0 ? path.Mid(dot + 1) : CString()));
    if (format == ExportKind::Avi)
    {
        // Lives on the stack, so the export has to be finished with it when the call returns. The
        // frames take the size of the view's client area.
        AviExporterDrawer3DView drawer(this);
        CRect client;
        m_view->GetClientRect(&client);
        ExportDrawerVideo(document, &drawer, path, client.Size(), true);
        return;
    }
    // Two failures share this message box: a nonzero format means that writing failed, 0 that the
    // extension stands for no known format.
    if (!m_view->ExportImage(path, format))
        AfxMessageBox(format ? "The picture could not be written to \"" + path + "\"."
                             : "\"" + path + "\" names no picture format that can be exported (PNG or JPEG).",
                      MB_OK | MB_ICONEXCLAMATION);
}

bool CanShowImage3D(ThermoDoc* document)
{
    const CThermo* thermo = document ? document->GetThermo() : nullptr;
    return thermo && thermo->m_raw;
}

void ShowImage3DWindow(ThermoDoc* document)
{
    // An open window is only activated; the document passed in is not looked at in that case.
    if (KaloImage3DWindow* open = OpenWindow(); open && open->GetSafeHwnd())
    {
        if (CMDIFrameWnd* main = MainMdiFrame())
            main->MDIActivate(open);
        open->BringWindowToTop();
        return;
    }
    if (!document)
        return;
    auto* window = new KaloImage3DWindow(document);
    const CSize minimum = KaloImage3DWindow::MinimumSize();
    CRect rect(0, 0, minimum.cx, minimum.cy);
    WindowPlaceInfo place;
    // A remembered place replaces the minimum size at the origin, which serves only when nothing
    // was stored for this kind of window.
    if (WindowPlacementMemory::Instance().FindPlace(WindowKind::Image3D, window, place))
        rect = place.position;
    if (!window->CMDIChildWnd::Create(nullptr, TranslateText("3S001", "3D Image"), kChildStyle, rect, MainMdiFrame()))
    {
        if (window->GetSafeHwnd())
            window->DestroyWindow();
        else
            delete window;
    }
}
} // namespace quarnet
