/*
 * Paints a thermogram in layers through the document's active transform, and renders drawers into
 * bitmaps and metafiles. A paint starts with the plain or fused picture and adds composite frames,
 * the caption, the pixel grid and the analysis objects, so that later layers lie on top. Fitted
 * painting runs the same path: it lends the document a temporary transform, moves the viewport
 * origin and puts both back afterwards. Rendering asks a drawer for its size with a null device
 * context first, then draws again into a target of that size.
 */
#include "korvalis/document/ThermoImagePainter.h"

#include "afx/PaintDC.h"
#include "afx/View.h"
#include "basalt/DrawingHelpers.h"
#include "basalt/GdiStyler.h"
#include "basalt/ScreenDPIInfo.h"
#include "gdi/Metafile.h"
#include "kalo/core/CompositeThermo.h"
#include "korvalis/analysis/AnalysisObjects.h"
#include "korvalis/document/ThermoDoc.h"
#include "korvalis/document/ThermoDrawer.h"
#include "korvalis/document/ThermoFusion.h"
#include "korvalis/reports/ReportPictureSettings.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace quarnet
{
namespace
{
// The thermogram on show, or null when it has no size to draw.
CThermo* DrawableThermo(ThermoDoc* document)
{
    // A size of zero counts as no thermogram here, so the scaling and aspect code that relies on
    // this check gets positive dimensions.
    CThermo* thermo = document ? document->GetThermo() : nullptr;
    return (thermo && thermo->m_width > 0 && thermo->m_height > 0) ? thermo : nullptr;
}

// The picture text drawn over pictures: this program draws none.
CString GetPictureCaptionText()
{
    return CString();
}
} // namespace

int ThermoImagePainter::ZoomPercent(const ImageTransform& transform)
{
    // A transform without a usable scale reports 100, which also keeps a zero denominator out of
    // the division.
    if (!transform.m_scale || transform.m_scaleDenominator <= 0)
        return 100;
    // The product is formed in 64 bits so that large numerators cannot overflow, and the quotient
    // is cut, not rounded: 640/320 gives 200 and 2/3 gives 66.
    return static_cast<int>(int64_t{100} * transform.m_scaleNumerator / transform.m_scaleDenominator);
}

void ThermoImagePainter::Paint(CDC* dc, CRect clip)
{
    CThermo* thermo = DrawableThermo(m_document);
    ThermoPicture* picture = m_document ? m_document->GetPicture() : nullptr;
    if (!dc || !thermo || !picture)
        return;
    ThermoFusionDrawer fusion(m_document);
    CKaloVisualLayerInfo info;
    const ImageTransform& transform = *m_document->GetTransform();
    const CRect image(0, 0, thermo->m_width, thermo->m_height);
    const CRect imageRect = transform.ImageToView(image, ImageTransform::kMapAll);

    // The order of the tests matters: info is filled by GetVisualLayerInfo before its fields are
    // read. With range type 0, alpha 255 and no MSX the infrared picture would cover the photo
    // completely, so that case takes the cheaper plain path.
    const bool fused = !(m_flags & PaintNoFusion) && fusion.HasVisualPicture() &&
                       m_document->GetVisualLayerInfo(info) &&
                       (info.m_opaqueRangeType != 0 || info.m_alphaLevel < 255 || info.m_msxAlpha > 0);
    if (fused)
        DrawFusedImage(dc, thermo, fusion, RotateFlipCode(transform), imageRect, clip, info);
    else
    {
        // Only the clip is drawn, from a source a little larger so that partly covered pixels
        // at its edges are complete.
        CRect source;
        m_document->ViewToImageRect(source, clip);
        source.InflateRect(2, 2);
        source = Bound(source, image);
        if (!source.IsRectEmpty())
            picture->DrawTransformed(dc, source, transform);
    }
    // PaintCompositeFrames tests the PaintFrames flag itself, while the static PaintZoomGrid knows
    // no flags and is guarded here.
    PaintCompositeFrames(dc);
    PaintCaption(dc, imageRect);
    if (m_flags & PaintFrames)
        PaintZoomGrid(dc, ZoomPercent(transform));
    PaintObjects(dc);
}

void ThermoImagePainter::PaintCompositeFrames(CDC* dc)
{
    if (!(m_flags & PaintFrames))
        return;
    CThermo* thermo = DrawableThermo(m_document);
    const CompositeThermo* composite = m_document->GetCompositeImage();
    if (!thermo || !composite)
        return;
    const auto& parts = composite->Images();
    // Frames tell the parts in use from those left out, so a single part or a composite with all
    // parts in use gets none.
    if (parts.size() < 2 || composite->AllInUse())
        return;
    // The pen grows with the screen resolution: a converted value of 1.0 gives a width of 3, and
    // 1.5 gives 4.
    const int width = static_cast<int>(CScreenDPIInfo::Instance().ToScreenDPI(1.0) * 2 + 1);
    CPen pen(PS_SOLID, width, RGB(0, 255, 0));
    CBrush hollow;
    // Rectangle fills its inside with the selected brush; the hollow one leaves the picture
    // visible within the frame.
    CreateHollowBrush(hollow);
    CPen* oldPen = dc->SelectObject(&pen);
    CBrush* oldBrush = dc->SelectObject(&hollow);
    const ImageTransform& transform = *m_document->GetTransform();
    for (const ThermoLayout& part : parts)
        if (part.inUse)
            dc->Rectangle(transform.ImageToView(part.rect, ImageTransform::kMapAll));
    // The old objects go back in before pen and hollow are destroyed, because GDI does not
    // properly delete an object still selected into a device context.
    dc->SelectObject(oldBrush);
    dc->SelectObject(oldPen);
}

void ThermoImagePainter::PaintCaption(CDC* dc, const CRect& imageRect)
{
    const CString text = GetPictureCaptionText();
    if (text.IsEmpty())
        return;
    const int saved = dc->SaveDC();
    const double zoom = ZoomPercent(*m_document->GetTransform()) / 100.0;
    dc->SetBkMode(TRANSPARENT);
    dc->SetBkColor(RGB(0, 0, 0));
    dc->SetTextColor(RGB(255, 255, 255));
    CRect rect(imageRect);
    rect.left += static_cast<int>(3.0 * zoom);
    dc->DrawText(text, text.GetLength(), &rect, DT_SINGLELINE);
    dc->RestoreDC(saved);
}

void ThermoImagePainter::PaintZoomGrid(CDC* dc, int zoomPercent)
{
    // Only whole multiples of 100 give every image pixel the same whole number of view pixels, so
    // 500 and 600 draw a grid while 550 does not.
    if (!dc || zoomPercent < 500 || zoomPercent % 100 != 0)
        return;
    const int step = zoomPercent / 100;
    // With the viewport origin at zero the clip box is read in device coordinates, and the former
    // origin remains as the point from which the grid is counted.
    const CPoint origin = dc->SetViewportOrg(0, 0);
    CRect box;
    dc->GetClipBox(&box);
    box.InflateRect(1, 1);
    CPen pen(PS_SOLID, 0, RGB(0xE5, 0xE5, 0xE5));
    CPen* oldPen = dc->SelectObject(&pen);
    // The pen is combined with the picture by a bitwise AND: white turns into 0xE5E5E5, while
    // black stays black.
    const int oldRop = dc->SetROP2(R2_MASKPEN);
    // The start is moved to a pixel border. With step 5, origin 3 and a left edge of 11, the
    // remainder is 3 and the first line is at 8, one step from the origin. A negative remainder
    // moves the start to the right instead, still onto a border.
    for (int x = box.left - ((box.left - origin.x) % step); x < box.right; x += step)
    {
        dc->MoveTo(x, box.top);
        // LineTo leaves out its end point, hence the one added.
        dc->LineTo(x, box.bottom + 1);
    }
    for (int y = box.top - ((box.top - origin.y) % step); y < box.bottom; y += step)
    {
        dc->MoveTo(box.left, y);
        dc->LineTo(box.right + 1, y);
    }
    dc->SetROP2(oldRop);
    dc->SelectObject(oldPen);
    dc->SetViewportOrg(origin.x, origin.y);
}

void ThermoImagePainter::PaintObjects(CDC* dc)
{
    AnalysisObjects* list = m_document->GetAnalysisObjects();
    if (!list)
        return;
    const std::vector<AnaObject*> objects = list->GetObjects();
    const bool oneGroup = IsSelectionOneGroup(list->GetSelection());
    for (AnaObject* object : objects)
    {
        if (object->TestState(AnaObject::e_StateHidden))
            continue;
        const int state = list->GetSelectionState(object);
        // Without PaintHandles a selected object is drawn like an unselected one, which suits
        // output that should not show the selection.
        const bool selected = (state & AnalysisObjects::e_SelectionSelected) && (m_flags & PaintHandles);
        object->Draw(dc, selected, (m_flags & PaintObjectOption) != 0);
        if (selected)
        {
            // The active object gets black handles; the other selected ones are grey when the
            // selection is one group and white otherwise.
            const COLORREF color = (state & AnalysisObjects::e_SelectionActive) ? RGB(0, 0, 0)
                                   : oneGroup                                   ? RGB(0x7F, 0x7F, 0x7F)
                                                                                : RGB(0xFF, 0xFF, 0xFF);
            object->DrawHandles(dc, color);
        }
    }
    // Link lines lie above all objects.
    for (AnaObject* object : objects)
    {
        if (object->TestState(AnaObject::e_StateHidden))
            continue;
        for (AnaObject* linked : object->GetLinkedObjects())
            if (linked && !linked->TestState(AnaObject::e_StateHidden))
                DrawFocusLine(dc, object->GetCenter(), linked->GetCenter());
    }
}

bool ThermoImagePainter::FitTransformToRect(const CRect& rect, ImageTransform& out, CPoint& origin) const
{
    CThermo* thermo = DrawableThermo(m_document);
    if (!thermo || rect.Width() <= 0 || rect.Height() <= 0)
        return false;
    const ImageTransform& active = *m_document->GetTransform();
    int w = thermo->m_width;
    int h = thermo->m_height;
    // A quarter turn swaps the sides seen in the view, so the fit has to use the turned size.
    if (active.IsAxisSwitch())
        std::swap(w, h);
    const CRect fitted = KeepRectAspectRatio(rect, w, h);
    if (fitted.Width() <= 0 || fitted.Height() <= 0)
        return false;
    out = active;
    // The scale is fitted width over turned image width. A 320 by 240 image turned by a quarter
    // has w = 240; fitted to 360 by 480 it gets 360/240, or 150 percent.
    out.SetScale(fitted.Width(), w);
    origin = fitted.TopLeft();
    return true;
}

CRect ThermoImagePainter::GetFittedImageRect(const CRect& rect) const
{
    CThermo* thermo = DrawableThermo(m_document);
    ImageTransform transform(1000, 1000);
    CPoint origin;
    if (!thermo || !FitTransformToRect(rect, transform, origin))
        return CRect();
    CRect mapped = transform.ImageToView(CRect(0, 0, thermo->m_width, thermo->m_height), ImageTransform::kMapAll);
    // The transform holds only orientation and scale for the fit; the position is returned
    // separately and added here, as PaintFitted does with the viewport origin.
    mapped.OffsetRect(origin);
    return mapped;
}

void ThermoImagePainter::PaintFitted(CDC* dc, const CRect& rect)
{
    ImageTransform fitted;
    CPoint origin;
    if (!dc || !FitTransformToRect(rect, fitted, origin))
        return;
    // The document points to a local transform during the paint, so the previous one must be back
    // before this function returns.
    ImageTransform* previous = m_document->SetTransform(&fitted);
    const CPoint oldOrigin = dc->SetViewportOrg(origin.x, origin.y);
    Paint(dc, CRect(0, 0, rect.Width(), rect.Height()));
    dc->SetViewportOrg(oldOrigin.x, oldOrigin.y);
    m_document->SetTransform(previous);
}

// Returns a newly allocated drawer that the caller has to delete. Kinds 0, 1 and 3 have their own
// cases; every other value gets the standard drawer with mode 2.
ThermoDrawerWithScale* ThermoDocDisplay::CreateDrawer(int kind) const
{
    const COLORREF background = GetReportBackgroundColor();
    switch (kind)
    {
    case 0:
        return new ThermoDrawerClient(m_document, background);
    case 1:
        return new ThermoDrawerStandard(m_document, 0, background);
    case 3:
        return new ThermoDrawerStandard(m_document, 1, background);
    default:
        return new ThermoDrawerStandard(m_document, 2, background);
    }
}

HBITMAP ThermoDocDisplay::RenderToBitmap(ThermoDrawerWithScale& drawer, bool withScale) const
{
    CRect rect;
    // The null device context makes this a measuring pass that sets rect; the second Draw needs
    // that size.
    drawer.Draw(rect, nullptr, withScale);
    if (rect.Width() <= 0 || rect.Height() <= 0)
        return nullptr;
    CClientDC client(m_document ? m_document->GetView() : nullptr);
    CDC memory;
    if (!memory.CreateCompatibleDC(&client))
        return nullptr;
    CBitmap bitmap;
    // Compatibility is taken from the client DC, because a fresh memory DC holds a monochrome
    // bitmap and would give a monochrome result.
    if (!bitmap.CreateCompatibleBitmap(&client, rect.Width(), rect.Height()))
        return nullptr;
    CBitmap* old = memory.SelectObject(&bitmap);
    drawer.Draw(rect, &memory, withScale);
    memory.SelectObject(old);
    // Detach hands the handle to the caller, who must delete it; the bitmap was deselected first
    // so that it can be used elsewhere.
    return static_cast<HBITMAP>(bitmap.Detach());
}

HENHMETAFILE ThermoDocDisplay::RenderToMetafile(ThermoDrawerWithScale& drawer, bool withScale,
                                                const char* fileName) const
{
    // Set before the measuring pass so that measuring and recording run in the same mode.
    RestoreGdiStylerMode mode(CGdiStyler::mode_metafile);
    CRect rect;
    drawer.Draw(rect, nullptr, withScale);
    if (rect.Width() <= 0 || rect.Height() <= 0)
        return nullptr;
    CClientDC client(m_document ? m_document->GetView() : nullptr);
    // CreateEnhMetaFile expects its frame in hundredths of a millimetre, not in pixels.
    const CRect frame = ConvertTo001mm(client.GetSafeHdc(), rect);
    HDC recording = CreateEnhMetaFile(client.GetSafeHdc(), fileName, &frame, nullptr);
    if (!recording)
        return nullptr;
    CDC metafile;
    metafile.Attach(recording);
    drawer.Draw(rect, &metafile, withScale);
    // CloseEnhMetaFile ends the life of the recording handle, so the wrapper must let go of it
    // first or its destructor would delete it again. The returned metafile belongs to the caller.
    metafile.Detach();
    return CloseEnhMetaFile(recording);
}
} // namespace quarnet
