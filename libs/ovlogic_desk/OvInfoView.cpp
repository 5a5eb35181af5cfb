/*
 * Puts one item's preview, file details and notations on screen and keeps the preview current.
 * LoadItem and the temporary-item calls set m_item and m_temporary first and then run ShowItem,
 * which passes the item to the preview, tells the parent folder's measurement list and refills
 * both information pages. The preview registers as an event sink of the measurement it shows;
 * events merely invalidate it, and the next paint compares look versions to decide whether the
 * thumbnail has to be made again. The child windows live in Parts and get their handles in Create,
 * so several methods check for a handle first.
 */
#include "ovlogic_desk/OvInfoView.h"

#include "afx/CommonControls.h"
#include "afx/Controls.h"
#include "afx/Messages.h"
#include "afx/PaintDC.h"
#include "afx/SysParams.h"
#include "basalt/CaptionedChildWnd.h"
#include "basalt/RolloutContainer.h"
#include "basalt/TranslatorCSV.h"
#include "basalt_desk/ShellFolderView.h"
#include "gdi/Gdi.h"
#include "ovlogic/LegacyNotations.h"
#include "ovlogic_desk/LegacyNotationsEditor.h"
#include "ovlogic_desk/MeasurementPicture.h"

#include <sys/stat.h>

#include <algorithm>
#include <ctime>
#include <functional>

namespace quarnet
{
namespace
{
// Thumbnails are asked for at this size whatever the pane measures; Paint scales them, so resizing
// the pane makes no new one.
constexpr int kPreviewSize = 320;
constexpr int kTabHeight = 24;

// The preview: an image in its own palette and turned as it is (made again whenever it looks
// different), any other file as the desktop pictures it, else its name.
class CPreviewWnd : public CWnd, private PersistMeasurementEventSink
{
public:
    explicit CPreviewWnd(IPreviewNavigator* navigator) : m_navigator(navigator) {}
    ~CPreviewWnd() override
    {
        // The measurement is shared and can outlive this window, so the sink has to be taken off
        // before the window goes.
        Watch(nullptr);
        SetBitmap(nullptr);
    }

    bool HasPicture() const { return m_bitmap != nullptr; }

    void Show(const COvShellItemRef& item)
    {
        CMeasurementPtr measurement = item ? item->GetMeasurement() : nullptr;
        Watch(measurement);
        // Taken before the thumbnail is made: a look that changes in between leaves an older
        // version here, and the next paint makes the picture again.
        m_version = measurement ? measurement->GetLookVersion() : 0;
        HBITMAP picture = measurement ? MakeMeasurementThumbnail(*measurement, kPreviewSize) : nullptr;
        // Also reached when a measurement's own thumbnail could not be made. If this gives nothing
        // either, Paint falls back to the name.
        if (!picture && item)
            picture = ExtractItemThumbnail(*item, kPreviewSize);
        SetBitmap(picture);
        m_name = item ? item->GetDisplayName() : CString();
        if (m_hWnd)
            Invalidate(TRUE);
    }

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        if (message == WM_PAINT)
        {
            // Paint's CPaintDC validates the update region, so the base class must not handle the
            // message as well.
            Paint();
            return 0;
        }
        // Key messages go to the window with the focus, so a click has to take it before the arrow
        // keys can step through the items.
        if (message == WM_LBUTTONDOWN)
            SetFocus();
        if (message == WM_KEYDOWN && m_navigator && (wParam == VK_LEFT || wParam == VK_RIGHT))
        {
            const int direction = wParam == VK_LEFT ? IPreviewNavigator::kPrevious : IPreviewNavigator::kNext;
            BOOL enabled = FALSE, second = FALSE;
            m_navigator->CanNavigate(direction, enabled, second);
            if (enabled)
                m_navigator->Navigate(direction);
            // The arrow keys end here even when there is no item that way; the base class does not
            // see them.
            return 0;
        }
        return CWnd::WindowProc(message, wParam, lParam);
    }

private:
    void Watch(const CMeasurementPtr& measurement)
    {
        // Showing the same measurement again keeps the one registration instead of removing and
        // adding it.
        if (m_measurement == measurement)
            return;
        // The old measurement is left before m_measurement is overwritten, as that may release the
        // last reference to it.
        if (m_measurement)
            m_measurement->RemoveSink(this);
        m_measurement = measurement;
        if (m_measurement)
            m_measurement->AddSink(this);
    }

    int OnMeasurementEvent(CMeasurement*, int kind) override
    {
        // No background erase is needed, since Paint fills the whole client area itself. Events
        // can arrive before the window exists, hence the handle check.
        if (kind == eventLookChanged && m_hWnd)
            Invalidate(FALSE);
        return 1;
    }
    int OnShapeEvent(CMeasurement*, const MeasurementShapeEvent&) override { return 1; }
    int OnPaletteEvent(CMeasurement*, int) override
    {
        if (m_hWnd)
            Invalidate(FALSE);
        return 1;
    }

    // Takes over the handle: the bitmap is deleted when the next one replaces it or the window is
    // destroyed.
    void SetBitmap(HBITMAP bitmap)
    {
        if (m_bitmap)
            DeleteObject(m_bitmap);
        m_bitmap = bitmap;
    }

    void Paint()
    {
        // The image looks different since the picture was made (palette, turn, default palette).
        if (m_measurement && m_measurement->GetLookVersion() != m_version)
        {
            // Stored before the attempt, so a thumbnail that cannot be made leaves the old picture
            // up and is not tried again at every paint, only after the next change of look.
            m_version = m_measurement->GetLookVersion();
            if (HBITMAP picture = MakeMeasurementThumbnail(*m_measurement, kPreviewSize))
                SetBitmap(picture);
        }
        CPaintDC dc(this);
        CRect client;
        GetClientRect(&client);
        dc.FillSolidRect(&client, GetSysColor(COLOR_WINDOW));
        BITMAP info{};
        // The size check also keeps the divisions below from dividing by zero.
        if (m_bitmap && GetObject(m_bitmap, sizeof info, &info) != 0 && info.bmWidth > 0 && info.bmHeight > 0)
        {
            // Scaled to fit, keeping its aspect, centred.
            const double scale = std::min(static_cast<double>(client.Width()) / info.bmWidth,
                                          static_cast<double>(client.Height()) / info.bmHeight);
            // A 320 x 240 picture in a client area of 200 x 300 gets the scale min(0.625, 1.25) =
            // 0.625, so it is drawn 200 x 150 with 75 pixels free above and below. Scales over 1
            // enlarge it. At least one pixel is kept in a very flat or narrow pane.
            const int w = std::max(1, static_cast<int>(info.bmWidth * scale));
            const int h = std::max(1, static_cast<int>(info.bmHeight * scale));
            CDC memory;
            memory.CreateCompatibleDC(&dc);
            HGDIOBJ old = memory.SelectObject(static_cast<HGDIOBJ>(m_bitmap));
            dc.SetStretchBltMode(HALFTONE);
            dc.StretchBlt(client.left + (client.Width() - w) / 2, client.top + (client.Height() - h) / 2, w, h, &memory,
                          0, 0, info.bmWidth, info.bmHeight, SRCCOPY);
            // A bitmap still selected into a device context cannot be deleted, so SetBitmap
            // depends on it being released here.
            memory.SelectObject(old);
            return;
        }
        if (!m_name.IsEmpty())
        {
            dc.SetBkMode(TRANSPARENT);
            dc.SetTextColor(GetSysColor(COLOR_GRAYTEXT));
            // DT_NOPREFIX keeps an ampersand in a file name from being drawn as an underline.
            dc.DrawText(m_name, &client, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS);
        }
    }

    IPreviewNavigator* m_navigator;
    HBITMAP m_bitmap = nullptr;
    CString m_name;
    CMeasurementPtr m_measurement;
    int m_version = 0;
};

// The information part: a tab strip over the two rollout containers, one shown at a time.
class CInfoPartWnd : public CWnd
{
public:
    // Called with the index of the newly selected tab; while it is empty, tab changes are not
    // passed on.
    std::function<void(int)> onTab;
    CTabCtrl tabs;
    CRolloutContainer imageInfo, notations;

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        if (message == WM_SIZE)
            Place();
        if (message == WM_NOTIFY && lParam && reinterpret_cast<NMHDR*>(lParam)->code == TCN_SELCHANGE && onTab)
            onTab(tabs.GetCurSel());
        return CWnd::WindowProc(message, wParam, lParam);
    }

public:
    void Place()
    {
        // A size message can arrive before Create has made the tab strip; there is nothing to lay
        // out then.
        if (!m_hWnd || !tabs.GetSafeHwnd())
            return;
        CRect client;
        GetClientRect(&client);
        tabs.MoveWindow(0, 0, client.Width(), kTabHeight);
        // Both containers get the same rectangle, as one at a time is visible. In a client area
        // only 10 high the bottom is held at 24, which gives an empty rectangle rather than an
        // inverted one.
        const CRect below(0, kTabHeight, client.Width(), std::max(static_cast<int>(client.bottom), kTabHeight));
        imageInfo.MoveWindow(&below);
        notations.MoveWindow(&below);
    }
};
} // namespace

// Members are destroyed in reverse order, so the pages and the preview go before the windows
// declared above them that are their parents.
struct COvInfoView::Parts
{
    explicit Parts(IPreviewNavigator* navigator) : preview(navigator) {}
    CCaptionedChildWnd caption;
    CPreviewWnd preview;
    CInfoPartWnd info;
    CStatic details;
    // The notations tab's page: the item's own notations as lines.
    CLegacyNotationsPreviewWnd notes{1.0};
};

COvInfoView::COvInfoView(IPreviewNavigator* navigator)
    : m_navigator(navigator), m_parts(std::make_unique<Parts>(navigator))
{
}

// Defined here because deleting m_parts needs the complete Parts type, which the header only
// declares.
COvInfoView::~COvInfoView() = default;

BOOL COvInfoView::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id)
{
    if (!CFlatSplitterWnd::CreateEx(0, style, rect, parent, id))
        return FALSE;
    Parts& p = *m_parts;
    const CRect small(0, 0, 100, 100);
    // Parents come before their children, and the chain stops at the first failure. The notations
    // container is made without WS_VISIBLE; the SetVisibleTab call at the end decides which page
    // shows.
    if (!p.caption.Create(WS_CHILD | WS_VISIBLE, small, this, 1) ||
        !p.preview.CreateEx(0, "OvPreview", "", WS_CHILD | WS_VISIBLE | WS_TABSTOP, small, &p.caption, 1) ||
        !p.info.CreateEx(0, "OvInformationPart", "", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, small, this, 2) ||
        !p.info.tabs.Create(WS_CHILD | WS_VISIBLE, small, &p.info, 1) ||
        !p.info.imageInfo.Create(WS_VISIBLE, small, &p.info, 2) || !p.info.notations.Create(0, small, &p.info, 3) ||
        !p.details.Create("", WS_CHILD | SS_LEFT, CRect(0, 0, 100, 90), &p.info.imageInfo, 1) ||
        !p.notes.CreateEx(0, WS_CHILD, CRect(0, 0, 100, 160), &p.info.notations, 1))
        return FALSE;
    p.caption.SetClient(&p.preview);
    p.caption.SetCaption(TranslateText("OV0041", "Preview"));
    p.info.tabs.InsertItem(kTabImageInfo, TranslateText("OV0044", "Image Information"));
    p.info.tabs.InsertItem(kTabNotations, TranslateText("OV0045", "Notations"));
    p.info.imageInfo.AddPane(&p.details, 1, TranslateText("OV0046", "File"),
                             CRolloutContainer::kPaneCaption | CRolloutContainer::kPaneExpanded);
    p.info.notations.AddPane(&p.notes, 1, TranslateText("OVL0324", "Image Notations"),
                             CRolloutContainer::kPaneCaption | CRolloutContainer::kPaneExpanded);
    // The callback holds a plain this; it is stored in Parts, which this view owns, so it does not
    // outlive the view.
    p.info.onTab = [this](int tab) { SetVisibleTab(tab); };
    // The children were made with a provisional size, so they are laid out once now that all of
    // them exist.
    p.info.Place();
    SetPane(1, &p.caption);
    SetPane(2, &p.info);
    SetVisibleTab(m_tab);
    return TRUE;
}

void COvInfoView::SetVisibleTab(int tab)
{
    if (tab != kTabImageInfo && tab != kTabNotations)
        return;
    // Remembered before the handle check, so a tab chosen before Create is the one Create brings
    // up.
    m_tab = tab;
    Parts& p = *m_parts;
    if (!p.info.tabs.GetSafeHwnd())
        return;
    // After a click the strip already stands on this tab; only a call from code has to move it.
    if (p.info.tabs.GetCurSel() != tab)
        p.info.tabs.SetCurSel(tab);
    // SW_SHOWNA shows the page without activating it.
    p.info.imageInfo.ShowWindow(tab == kTabImageInfo ? SW_SHOWNA : SW_HIDE);
    p.info.notations.ShowWindow(tab == kTabNotations ? SW_SHOWNA : SW_HIDE);
}

CCaptionedChildWnd& COvInfoView::GetCaption()
{
    return m_parts->caption;
}

CRolloutContainer* COvInfoView::GetNotationsRollouts()
{
    // Null until Create has made the container, so callers have to check.
    return m_parts->info.notations.GetSafeHwnd() ? &m_parts->info.notations : nullptr;
}

CRolloutContainer* COvInfoView::GetImageInfoRollouts()
{
    return m_parts->info.imageInfo.GetSafeHwnd() ? &m_parts->info.imageInfo : nullptr;
}

BOOL COvInfoView::HasPreviewPicture() const
{
    return m_parts->preview.HasPicture();
}

CString COvInfoView::GetInformationText() const
{
    // A temporary item takes precedence over the loaded one. Folders, and files that stat cannot
    // find, give the display name alone.
    const COvShellItemRef& item = m_temporary ? m_temporary : m_item;
    if (!item)
        return CString();
    CString text = item->GetDisplayName();
    struct stat info
    {
    };
    if (!item->IsFolder() && ::stat(item->GetPath(), &info) == 0)
    {
        char when[32] = {};
        const time_t modified = info.st_mtime;
        struct tm local
        {
        };
        // If the time cannot be converted, the buffer stays empty and the size is still shown.
        if (localtime_r(&modified, &local))
            strftime(when, sizeof when, "%Y-%m-%d %H:%M", &local);
        CString line;
        line.Format("\n%lld bytes\n%s", static_cast<long long>(info.st_size), when);
        text += line;
    }
    return text;
}

void COvInfoView::ShowItem(const COvShellItemRef& item)
{
    // The details text below is built from m_temporary and m_item, not from the parameter, so
    // callers must set those before they call this.
    m_parts->preview.Show(item);
    // The folder's temperature scale shows the image previewed here.
    if (CMeasurementPtr measurement = item ? item->GetMeasurement() : nullptr)
        if (auto folder = std::dynamic_pointer_cast<COvFolderItem>(item->GetParent()))
            folder->GetMeasurementList().SignalShown(measurement.get(), measurement.get(), 1);
    if (m_parts->details.GetSafeHwnd())
        m_parts->details.SetWindowText(GetInformationText());
    // The notations saved beside the image (none for other items).
    const CMeasurementPtr measurement = item ? item->GetMeasurement() : nullptr;
    // Empty notations clear what the previous item left on the page.
    m_parts->notes.SetNotations(measurement ? measurement->GetNotations() : CLegacyNotations());
}

std::vector<CString> COvInfoView::GetNotationLines() const
{
    return m_parts->notes.GetLines();
}

void COvInfoView::LoadItem(const COvShellItemRef& item)
{
    m_item = item;
    // A temporary item left in place would still supply the details text of the newly loaded one.
    m_temporary.reset();
    ShowItem(item);
}

void COvInfoView::BeginTemporaryItem(const COvShellItemRef& item)
{
    m_temporary = item;
    ShowItem(item);
}

void COvInfoView::EndTemporaryItem()
{
    // Without a temporary item the loaded one is already showing, and its thumbnail need not be
    // made again.
    if (!m_temporary)
        return;
    m_temporary.reset();
    ShowItem(m_item);
}

// Looks at the loaded item only, even while a temporary one is shown over it.
BOOL COvInfoView::HasChanges(const std::vector<COvShellItemRef>& items) const
{
    if (!m_item)
        return FALSE;
    if (!items.empty() && std::find(items.begin(), items.end(), m_item) == items.end())
        return FALSE;
    const CMeasurementPtr measurement = m_item->GetMeasurement();
    return measurement && measurement->IsModified();
}

void COvInfoView::AcceptChanges()
{
    // The info view edits nothing on its own: what it shows is already the item's state.
}

// The view has no undo history of its own, so the caller's list is left as it is.
void COvInfoView::GetUndoManagers(std::vector<IUndoManager*>&) {}
} // namespace quarnet
