/*
 * Fills a property inspector from the document's thermogram and keeps its own height equal to what
 * the entries need. Application messages set or clear the document and end in Invalidate, which
 * calls Refresh at once when the window is visible; otherwise m_stale waits for OnShowWindow.
 * Refresh clears that flag, restarts the timer that throttles played frames, and either swaps the
 * composite property or updates its values.
 */
#include "korvalis/shell/ImageMetadataWindow.h"

#include "basalt/TranslatorCSV.h"
#include "korvalis/document/ThermoDoc.h"
#include "korvalis/shell/AppMessage.h"
#include "korvalis/shell/MetadataCompositeProp.h"

namespace quarnet
{
BEGIN_MESSAGE_MAP(ImageMetadataWindow, CWnd)
ON_WM_CREATE()
ON_WM_GETMINMAXINFO()
ON_WM_SIZE()
ON_WM_SHOWWINDOW()
END_MESSAGE_MAP()

ImageMetadataWindow::ImageMetadataWindow() : AppMessageSubscriber(1) {}

ImageMetadataWindow::~ImageMetadataWindow()
{
    // The composite is declared after the inspector and so destroyed before it; without this call
    // the inspector would still point at a deleted property.
    m_inspector.SetActiveProperty(nullptr);
}

BOOL ImageMetadataWindow::Create(CWnd* parent)
{
    const RECT rect{0, 0, 200, 200};
    return CWnd::CreateEx(0, "KorvalisImageMetadata", "", WS_CHILD, rect, parent, kWindowId);
}

int ImageMetadataWindow::OnCreate(LPCREATESTRUCT create)
{
    if (CWnd::OnCreate(create) == -1)
        return -1;
    SetWindowText(TranslateText("QV001638", "Image Metadata"));
    CRect client;
    GetClientRect(&client);
    if (!m_inspector.Create(WS_CHILD | WS_VISIBLE | WS_TABSTOP, client, this, kInspectorId))
        return -1;
    m_inspector.SetStyler(this);
    return 0;
}

int ImageMetadataWindow::GetSize(int index)
{
    return index == kNameColumnShare ? 50 : CPropertyInspector::Styler::GetSize(index);
}

void ImageMetadataWindow::OnGetMinMaxInfo(MINMAXINFO* info)
{
    if (!info)
        return;
    info->ptMinTrackSize.x = kMinTrackWidth;
    info->ptMaxTrackSize.x = kMaxTrackWidth;
}

void ImageMetadataWindow::OnSize(UINT type, int cx, int cy)
{
    CWnd::OnSize(type, cx, cy);
    // A size message can arrive before OnCreate has made the inspector.
    if (m_inspector.GetSafeHwnd())
        m_inspector.MoveWindow(0, 0, cx, cy);
}

void ImageMetadataWindow::OnShowWindow(BOOL show, UINT status)
{
    CWnd::OnShowWindow(show, status);
    if (show && m_stale)
        Refresh();
}

void ImageMetadataWindow::Invalidate()
{
    m_stale = true;
    if (GetSafeHwnd() && IsWindowVisible())
        Refresh();
}

void ImageMetadataWindow::Refresh()
{
    m_stale = false;
    m_sinceRefresh.Reset();
    ++m_refreshes;
    const CThermo* thermo = m_document ? m_document->GetThermo() : nullptr;
    if (!thermo)
    {
        m_inspector.SetActiveProperty(nullptr);
        m_composite.reset();
    }
    else if (!m_composite || !m_composite->Matches(thermo))
    {
        auto fresh = std::make_unique<MetadataCompositeProp>(thermo);
        m_inspector.SetActiveProperty(fresh.get());
        m_composite = std::move(fresh); // the old composite goes after the inspector let go of it
    }
    else
        m_inspector.RefreshValues();
    if (!GetSafeHwnd())
        return;
    const CSize needed = m_inspector.ApproximateViewRect(m_composite ? m_composite->GetPropCount() : 0);
    CRect now;
    GetWindowRect(&now);
    // The parent is asked for a new layout only when the height differs, so frames that merely
    // change values move nothing.
    if (needed.cy != now.Height())
    {
        SetWindowPos(nullptr, 0, 0, now.Width(), needed.cy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        if (CWnd* parent = GetParent())
            parent->SendMessage(kMsgChildResized, 0, 0);
    }
}

void ImageMetadataWindow::OnAppMessage(const AppMessage& message)
{
    switch (message.code)
    {
    case AppMsg::FramePresented:
        // With a refresh at 0 ms, frames at 40 and 80 ms are dropped and one at 120 ms refreshes.
        if (m_sinceRefresh.GetElapsed() >= kRefreshIntervalMs)
            Invalidate();
        break;
    case AppMsg::FirstFramePresented:
        // A source that is no ThermoDoc gives null, which empties the page.
        m_document = dynamic_cast<ThermoDoc*>(message.source);
        Invalidate();
        break;
    case AppMsg::ImageSetRestarted:
        m_document = nullptr;
        Invalidate();
        break;
    default:
        break;
    }
}
} // namespace quarnet
