/*
 * Reads and changes the scale of the document's image transform and keeps a chosen image point in
 * place meanwhile. Zoom commands pick a percentage, SetZoomPercent limits it and writes it through
 * a TransformChange, and that guard tells the application and the views when it goes out of scope.
 * ZoomAnchor brackets such a change: Begin records the image point under the anchor, End scrolls
 * until the point lies there again.
 */
#include "korvalis/document/ViewTransform.h"

#include "afx/Wnd.h"
#include "basalt/ImageTransform.h"
#include "basalt/ScreenDPIInfo.h"
#include "basalt/TranslatorCSV.h"
#include "basalt/UScrollView.h"
#include "kalo/core/CompositeThermo.h"
#include "kalo/core/ImageZoom.h"
#include "korvalis/document/ThermoDoc.h"
#include "korvalis/shell/AppMessage.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace quarnet
{
namespace
{
// Must stay in ascending order: the searches for the minimum, next and previous level stop at the
// first match.
constexpr int kLevels[ThermoDocDisplay::kLevelCount] = {10, 25, 50, 75, 100, 150, 200, 300, 400, 600, 1000, 2000};

// The view hint of a transform change.
constexpr LPARAM kHintTransform = 5;

double ScreenDpiFactor()
{
    return CScreenDPIInfo::Instance().GetDPIX() / 96.0;
}
} // namespace

int ThermoDocDisplay::GetZoomLevel(int index)
{
    return IsZoomLevelIndex(index) ? kLevels[index] : 0;
}

int ThermoDocDisplay::GetZoomPercent() const
{
    int n = 1, d = 1;
    m_document->GetTransform()->GetScale(n, d);
    // Multiplies in 64 bits so that a large numerator cannot overflow, and drops the fraction: a
    // scale of 1/3 reads as 33.
    return static_cast<int>(static_cast<int64_t>(n) * 100 / d);
}

void ThermoDocDisplay::SetZoomPercent(int percent)
{
    percent = std::min(std::max(percent, GetMinZoomPercent()), kMaxZoomPercent);
    // The guard announces the change in its destructor, at the end of this method, when the new
    // scale is already set.
    TransformChange change(m_document);
    change.GetTransform()->SetScale(percent, 100);
}

void ThermoDocDisplay::SetZoomFactor(double factor)
{
    // Not-a-number and absurd factors go to the limits instead of an undefined conversion.
    const double percent = factor * 100.0;
    int p = 0;
    // The 0 is only a placeholder for "as small as possible"; SetZoomPercent raises it to the
    // minimum level.
    if (std::isnan(percent) || percent <= 0)
        p = 0;
    else if (percent >= kMaxZoomPercent)
        p = kMaxZoomPercent;
    else
        p = static_cast<int>(percent);
    SetZoomPercent(p);
}

int ThermoDocDisplay::GetStandardZoomPercent() const
{
    // The first part of a composite thermogram sets the size (a plain thermogram is its one part).
    CSize size = m_document->GetImageRect().Size();
    if (const CompositeThermo* composite = m_document->GetCompositeImage())
        if (!composite->Images().empty())
            size = composite->Images().front().rect.Size();
    const double factor = GetImageStandardZoom(size, ScreenDpiFactor());
    // The cap keeps the conversion to int defined for a huge factor; a factor of 1.5 gives 150.
    return static_cast<int>(std::min(factor * 100.0, static_cast<double>(std::numeric_limits<int>::max())));
}

bool ThermoDocDisplay::ZoomLevelFits(int level) const
{
    // Tries the level on a copy, so the document's own transform stays as it is and nothing is
    // announced. At 96 DPI and without a turn, a 160 × 120 image gives 16 × 12 at 10 percent and
    // fails, but 40 × 30 at 25 percent and fits.
    ImageTransform scaled = *m_document->GetTransform();
    scaled.SetScale(level, 100);
    const CRect r = scaled.ImageToView(m_document->GetImageRect(), ImageTransform::kMapAll);
    const CScreenDPIInfo& dpi = CScreenDPIInfo::Instance();
    return r.Width() >= dpi.ToScreenDPI(32) && r.Height() >= dpi.ToScreenDPI(16);
}

int ThermoDocDisplay::GetMinZoomPercent() const
{
    for (int level : kLevels)
        if (ZoomLevelFits(level))
            return level;
    // An image too small for even the largest level still gets a usable lower limit, 10 percent.
    return kLevels[0];
}

int ThermoDocDisplay::ClampZoomPercent(int percent) const
{
    return std::min(std::max(percent, GetMinZoomPercent()), GetMaxZoomPercent());
}

int ThermoDocDisplay::GetNextZoomLevel() const
{
    const int current = GetZoomPercent();
    // The current zoom need not be a level itself: from 110 the next one is 150. At 2000 none is
    // left and the result is 0.
    for (int level : kLevels)
        if (level > current)
            return level;
    return 0;
}

int ThermoDocDisplay::GetPreviousZoomLevel() const
{
    const int current = GetZoomPercent();
    // Searches downwards, so from 110 the first candidate is 100. Once a level is too small for
    // the image, the lower ones fail as well and the result is 0.
    for (int i = kLevelCount - 1; i >= 0; --i)
        if (kLevels[i] < current && ZoomLevelFits(kLevels[i]))
            return kLevels[i];
    return 0;
}

void ThermoDocDisplay::ZoomIn()
{
    if (const int level = GetNextZoomLevel())
        SetZoomPercent(level);
}

void ThermoDocDisplay::ZoomOut()
{
    if (const int level = GetPreviousZoomLevel())
        SetZoomPercent(level);
}

void ThermoDocDisplay::ZoomStandard()
{
    SetZoomPercent(GetStandardZoomPercent());
}

bool ThermoDocDisplay::GetZoomComboText(int index, CString& text) const
{
    if (index == 0)
    {
        text = TranslateText("OV0401", "Standard");
        return true;
    }
    // Entry 0 is taken by "Standard", so the levels are shifted by one: entry 1 is 10%, entry 12
    // is 2000%. For an entry that is refused, text is left untouched.
    if (index < 1 || index > kLevelCount || !ZoomLevelFits(kLevels[index - 1]))
        return false;
    text.Format("%i%%", kLevels[index - 1]);
    return true;
}

TransformChange::~TransformChange()
{
    if (m_document)
        Finish(0);
}

ImageTransform* TransformChange::GetTransform() const
{
    return m_document ? m_document->GetTransform() : nullptr;
}

void TransformChange::Finish(int silent)
{
    if (silent || !m_document)
        return;
    ThermoDoc* document = m_document;
    // Unbinds before announcing, so neither a second Finish nor the destructor announces the
    // change again. GetTransform returns null from here on.
    m_document = nullptr;
    document->SendAppMessage(AppMsg::ViewTransformChanged, 0, nullptr);
    document->UpdateAllViews(nullptr, kHintTransform);
}

ThermoDoc* ZoomAnchor::Document() const
{
    return m_view ? dynamic_cast<ThermoDoc*>(m_view->GetDocument()) : nullptr;
}

ThermoDocDisplay ZoomAnchor::GetDisplay() const
{
    return ThermoDocDisplay(Document());
}

void ZoomAnchor::Begin(const CPoint& point)
{
    ThermoDoc* document = Document();
    if (!document || !m_view->m_hWnd)
        return;
    // Windows lets only one window be locked at a time, so the call can fail. The result is kept
    // so that End releases only a lock taken here.
    m_locked = m_view->LockWindowUpdate() != FALSE;
    m_anchor = point;
    if (point == CPoint(-1, -1))
    {
        CRect client;
        m_view->GetClientRect(&client);
        m_anchor = client.CenterPoint();
    }
    // The anchor itself stays in client coordinates for End; only this copy is converted to view
    // and then to image coordinates.
    POINT viewPoint = m_anchor;
    m_view->ClientToView(viewPoint);
    document->ViewToImagePoint(m_imagePoint, viewPoint);
}

void ZoomAnchor::End()
{
    ThermoDoc* document = Document();
    if (!document || !m_view->m_hWnd)
        return;
    CPoint viewPoint;
    document->ImageToViewPoint(viewPoint, m_imagePoint);
    if (m_locked)
        m_view->UnlockWindowUpdate();
    m_locked = false;
    // Where the point lies now, less its place in the window, is the scroll position wanted: a
    // point now at (900, 600) with the anchor at (200, 100) needs (700, 500).
    m_view->ScrollToPosition(CPoint(viewPoint.x - m_anchor.x, viewPoint.y - m_anchor.y), 1);
}
} // namespace quarnet
