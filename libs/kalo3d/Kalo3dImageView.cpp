/*
 * Shows a thermogram as a surface that the mouse turns and zooms, and copies, exports and prints
 * that picture. SetThermo samples the temperatures once into m_field, and Coloured adds the
 * current range and palette at each rendering, so a scale change needs only a repaint.
 * RenderPicture supplies the pixels for the window, clipboard, file and printer, which therefore
 * share mode and orientation. Dragging and the wheel change m_orientation and then notify the
 * parent window.
 */
#include "kalo3d/Kalo3dImageView.h"
#include "basalt/GdiHelpers.h"

#include "afx/Clipboard.h"
#include "afx/CommonDialogs.h"
#include "afx/PaintDC.h"
#include "afx/PrintDialog.h"
#include "basalt/CustomException.h"
#include "basalt/SystemFontManager.h"
#include "basalt/TempSiblingFile.h"
#include "gdi/DC.h"
#include "gdi/Picture.h"
#include "gdi/Printer.h"
#include "kalo/core/Palette.h"
#include "kalo/core/Thermo.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace quarnet
{
namespace
{
constexpr COLORREF kBackground = RGB(255, 255, 255);


bool WriteFileBytes(const CString& path, const std::vector<uint8_t>& bytes)
{
    try
    {
        // The bytes go to a temporary file first and Commit is reached only after a complete
        // write, so a failure part way does not put a truncated picture at the path.
        CTempSiblingFile temp(path);
        FILE* file = std::fopen(temp.m_tempPath.GetString(), "wb");
        if (!file)
            return false;
        const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
        // Buffered bytes may reach the disk only at the close, so a failing fclose counts as a
        // failed write.
        const bool closed = std::fclose(file) == 0;
        if (!written || !closed)
            return false;
        temp.Commit();
        return true;
    }
    catch (const CException&)
    {
        return false;
    }
}
} // namespace

C3DKaloImageView::C3DKaloImageView() = default;

C3DKaloImageView::~C3DKaloImageView()
{
    // A scale that is still followed would otherwise go on calling a destroyed view.
    DetachScale();
}

BOOL C3DKaloImageView::Create(CWnd* parent, UINT id, DWORD style)
{
    return CWnd::Create(nullptr, nullptr, style, CRect(0, 0, 0, 0), parent, id);
}

void C3DKaloImageView::DetachScale()
{
    if (m_scale && m_following)
        m_scale->RemoveSink(*this);
    m_scale = nullptr;
    m_following = false;
}

// With follow zero the scale still supplies range and palette, but its changes do not repaint the
// view. The view never deletes the scale, so the scale must outlive its use here.
void C3DKaloImageView::SetPalScale(PalScale* scale, int follow)
{
    if (scale == m_scale && (follow != 0) == m_following)
        return;
    DetachScale();
    m_scale = scale;
    m_following = scale && follow;
    if (m_following)
        scale->AddSink(*this);
    if (GetSafeHwnd())
        Invalidate(FALSE);
}

void C3DKaloImageView::OnPalScaleChanged(PalScale&, const PalScaleEventData&)
{
    if (GetSafeHwnd())
        Invalidate(FALSE);
}

void C3DKaloImageView::OnPalScaleEnabledChanged(PalScale&)
{
    if (GetSafeHwnd())
        Invalidate(FALSE);
}

void C3DKaloImageView::SetThermo(CThermo* thermo, int)
{
    m_thermo = thermo;
    // The field holds copies of the values, so temperatures that change later show up only after
    // another SetThermo.
    m_field = BuildField(thermo);
    if (GetSafeHwnd())
        Invalidate(FALSE);
}

void C3DKaloImageView::SetDisplayMode(e_Kalo3dDisplayMode mode)
{
    m_mode = Kalo3dDisplayModeFromInt(mode);
    if (GetSafeHwnd())
        Invalidate(FALSE);
}

void C3DKaloImageView::SetSceneOrientation(const Kalo3dSceneOrientation& orientation)
{
    m_orientation = orientation;
    m_orientation.Normalize();
    if (GetSafeHwnd())
        Invalidate(FALSE);
}

Kalo3dHeightField C3DKaloImageView::BuildField(const CThermo* thermo)
{
    Kalo3dHeightField field;
    if (!thermo || thermo->m_width <= 0 || thermo->m_height <= 0 || !thermo->IsValidImage())
        return field;
    const int w = thermo->m_width, h = thermo->m_height;
    // The division rounds up, so the step is the smallest that brings the longer side within the
    // limit. If the limit were 256, a 640 by 480 image would get step (640 + 255) / 256 = 3.
    const int step = std::max(1, (std::max(w, h) + kKalo3dMaxMeshSide - 1) / kKalo3dMaxMeshSide);
    // The last row and column are always in the mesh, so its edges are the image's.
    field.width = (w - 1) / step + 1 + ((w - 1) % step ? 1 : 0);
    // An extra row is added when the step misses the last one. With h = 480 and step 3, 479 / 3 +
    // 1 = 160 rows end at row 477, and the remainder 2 adds row 161, which the clamp below places
    // at 479.
    field.height = (h - 1) / step + 1 + ((h - 1) % step ? 1 : 0);
    // A surface needs at least two points each way, so an image one pixel wide or high gives the
    // empty field.
    if (field.width < 2 || field.height < 2)
    {
        field.width = field.height = 0;
        return field;
    }
    field.values.resize(size_t(field.width) * size_t(field.height));
    for (int my = 0; my < field.height; ++my)
    {
        const int y = std::min(h - 1, my * step);
        for (int mx = 0; mx < field.width; ++mx)
        {
            const int x = std::min(w - 1, mx * step);
            const double v = thermo->m_temperatures ? thermo->m_temperatures[size_t(y) * size_t(w) + size_t(x)]
                                                    : thermo->GetPixelValueT_Work(x, y);
            // Invalid and non-finite temperatures all become NaN, the one mark for a missing
            // point; the range search in Coloured skips them.
            field.values[size_t(my) * size_t(field.width) + size_t(mx)] =
                std::isfinite(v) && v != InvalidTemperature() ? float(v) : std::nanf("");
        }
    }
    return field;
}

Kalo3dHeightField C3DKaloImageView::Coloured() const
{
    Kalo3dHeightField field = m_field;
    if (m_scale)
    {
        m_scale->GetRangeMinMax(field.rangeMin, field.rangeMax);
        KaloPalette palette;
        m_scale->GetPalette(palette);
        // The colours are copied because the palette object ends with this block.
        field.palette.assign(palette.GetColors(), palette.GetColors() + palette.GetCount());
    }
    else if (!field.values.empty())
    {
        // Without a scale the mesh spans its own values in grey.
        float lo = INFINITY, hi = -INFINITY;
        for (float v : field.values)
            if (std::isfinite(v))
            {
                lo = std::min(lo, v);
                hi = std::max(hi, v);
            }
        // When no value is finite, lo and hi are still infinite and the range becomes 0 to 1.
        field.rangeMin = std::isfinite(lo) ? lo : 0;
        field.rangeMax = std::isfinite(hi) ? hi : 1;
    }
    return field;
}

bool C3DKaloImageView::RenderPicture(int width, int height, std::vector<uint32_t>& pixels) const
{
    Kalo3dRender(Coloured(), m_mode, m_orientation, width, height, kBackground, pixels);
    // An empty pixel vector is the sign of failure that Paint, CopyImage, ExportImage and
    // PrintImage act on.
    return !pixels.empty();
}

void C3DKaloImageView::Paint()
{
    // The paint DC is created before any early return, because it validates the update region;
    // without it Windows would keep sending WM_PAINT.
    CPaintDC dc(this);
    CRect client;
    GetClientRect(&client);
    std::vector<uint32_t> pixels;
    if (!RenderPicture(client.Width(), client.Height(), pixels))
        return;
    const BITMAPINFO info = TopDownBitmapInfo(client.Width(), client.Height());
    ::SetDIBitsToDevice(dc.GetSafeHdc(), 0, 0, client.Width(), client.Height(), 0, 0, 0, client.Height(),
                        pixels.data(), &info, DIB_RGB_COLORS);
}

LRESULT C3DKaloImageView::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message)
    {
    case WM_PAINT:
        Paint();
        return 0;
    case WM_ERASEBKGND:
        // Paint covers the whole client area, so erasing it first would only cause flicker.
        return 1;
    case WM_LBUTTONDOWN:
        m_dragging = true;
        m_dragFrom = CPoint(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
        // Capture keeps the moves and the button release coming when the pointer leaves the
        // window.
        SetCapture();
        return 0;
    case WM_MOUSEMOVE:
        if (m_dragging && (wParam & MK_LBUTTON))
        {
            const CPoint at(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
            if (at != m_dragFrom)
            {
                // Each move turns the scene by the distance since the previous one, and the anchor
                // then follows: x going 10, 14, 20 gives 4 and then 6.
                m_orientation.Drag(at.x - m_dragFrom.x, at.y - m_dragFrom.y);
                m_dragFrom = at;
                Invalidate(FALSE);
                if (CWnd* parent = GetParent())
                    parent->SendMessage(WM_KALO3D_SCENE_CHANGED, 0, 0);
            }
        }
        return 0;
    case WM_LBUTTONUP:
        if (m_dragging)
        {
            // The flag is cleared first because releasing the capture sends WM_CAPTURECHANGED back
            // into this procedure.
            m_dragging = false;
            ::ReleaseCapture();
        }
        return 0;
    case WM_CAPTURECHANGED:
        // Losing the capture to another window ends the drag even though no button release
        // arrives.
        m_dragging = false;
        return 0;
    case WM_MOUSEWHEEL:
    {
        const int delta = GET_WHEEL_DELTA_WPARAM(wParam);
        if (delta)
        {
            const double before = m_orientation.zoom;
            // One wheel notch is 120, a factor of 1.1; two notches give 1.21 and one backwards
            // about 0.91. Finer wheels with smaller deltas zoom in proportion.
            m_orientation.zoom *= std::pow(1.1, delta / 120.0);
            m_orientation.Normalize();
            // The comparison comes after Normalize, so a step that leaves the zoom as it was
            // causes neither a repaint nor a message.
            if (m_orientation.zoom != before)
            {
                Invalidate(FALSE);
                if (CWnd* parent = GetParent())
                    parent->SendMessage(WM_KALO3D_SCENE_CHANGED, 0, 0);
            }
        }
        return 0;
    }
    default:
        break;
    }
    return CWnd::WindowProc(message, wParam, lParam);
}

bool C3DKaloImageView::CopyImage()
{
    CRect client(0, 0, 640, 480);
    if (GetSafeHwnd())
        GetClientRect(&client);
    std::vector<uint32_t> pixels;
    if (!RenderPicture(client.Width(), client.Height(), pixels))
        return false;
    BITMAPINFO info = TopDownBitmapInfo(client.Width(), client.Height());
    void* bits = nullptr;
    HBITMAP bitmap = ::CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (!bitmap || !bits)
    {
        if (bitmap)
            ::DeleteObject(bitmap);
        return false;
    }
    // Rows of 32-bit pixels need no padding, so the whole picture goes over in one copy.
    std::copy(pixels.begin(), pixels.end(), static_cast<uint32_t*>(bits));
    if (!::OpenClipboard(GetSafeHwnd()))
    {
        ::DeleteObject(bitmap);
        return false;
    }
    ::EmptyClipboard();
    const bool placed = ::SetClipboardData(CF_BITMAP, bitmap) != nullptr;
    ::CloseClipboard();
    // Once SetClipboardData succeeds the system owns the bitmap and it must not be deleted here;
    // after a failure it is still ours.
    if (!placed)
        ::DeleteObject(bitmap);
    return placed;
}

bool C3DKaloImageView::ExportImage(const CString& path, int format)
{
    if (path.IsEmpty() || (format != e_ExportPng && format != e_ExportJpeg))
        return false;
    CRect client(0, 0, 640, 480);
    if (GetSafeHwnd())
    {
        GetClientRect(&client);
        // A window without client area would give no picture, so the default size stands in.
        if (client.IsRectEmpty())
            client = CRect(0, 0, 640, 480);
    }
    std::vector<uint32_t> pixels;
    if (!RenderPicture(client.Width(), client.Height(), pixels))
        return false;
    gdi::Picture picture;
    if (!picture.Allocate(client.Width(), client.Height(), gdi::PictureFormat::Bgr24))
        return false;
    for (int y = 0; y < picture.height; ++y)
    {
        // Rows are found through the stride, since 24-bit rows may be padded.
        uint8_t* row = picture.pixels.data() + size_t(y) * size_t(picture.stride);
        for (int x = 0; x < picture.width; ++x)
        {
            const uint32_t p = pixels[size_t(y) * size_t(picture.width) + size_t(x)];
            // The lowest byte goes first and the top byte is dropped: 0x00112233 is stored as 33,
            // 22, 11.
            row[3 * x] = uint8_t(p);
            row[3 * x + 1] = uint8_t(p >> 8);
            row[3 * x + 2] = uint8_t(p >> 16);
        }
    }
    std::vector<uint8_t> bytes;
    if (!gdi::EncodePicture(picture, format == e_ExportPng ? gdi::PictureType::Png : gdi::PictureType::Jpeg, bytes))
        return false;
    return WriteFileBytes(path, bytes);
}

bool C3DKaloImageView::PrintImage(const CString& title, const CString& imagePath)
{
    CPrintDialog dialog(FALSE, PD_ALLPAGES | PD_RETURNDC | PD_NOPAGENUMS | PD_NOSELECTION | PD_HIDEPRINTTOFILE, this);
    if (dialog.DoModal() != IDOK)
        return false;
    HDC hdc = dialog.GetPrinterDC();
    if (!hdc)
        return false;
    CDC dc;
    dc.Attach(hdc);
    const CRect page(0, 0, dc.GetDeviceCaps(HORZRES), dc.GetDeviceCaps(VERTRES));
    DOCINFO doc{};
    doc.lpszDocName = title.GetString();
    bool printed = false;
    if (page.Width() > 0 && page.Height() > 0 && ::StartDoc(hdc, &doc) > 0)
    {
        if (::StartPage(hdc) > 0)
        {
            // The margin is a twelfth of the page width on all four sides: 400 on a page 4800
            // wide, with a gap of 100 between text and picture.
            const int margin = page.Width() / 12;
            CRect work(page.left + margin, page.top + margin, page.right - margin, page.bottom - margin);
            // The saved state lets RestoreDC take the font out of the DC again before the page
            // ends.
            const int saved = dc.SaveDC();
            if (CFont* font = CSystemFontManager::Instance().GetGUIFontTT(dc.GetDeviceCaps(LOGPIXELSY) / 72.0, 0))
                dc.SelectObject(font);
            dc.SetTextColor(RGB(0, 0, 0));
            dc.SetBkMode(TRANSPARENT);
            CRect line = work;
            // DrawText returns the height of the line, which moves the top of the free area down
            // for whatever follows.
            work.top += dc.DrawText(title, -1, &line, DT_SINGLELINE | DT_END_ELLIPSIS | DT_NOPREFIX);
            line = work;
            work.top += dc.DrawText(imagePath, -1, &line, DT_SINGLELINE | DT_END_ELLIPSIS | DT_NOPREFIX);
            work.top += margin / 4;
            // The picture at the window's aspect, rendered at the page's resolution (within limits).
            CRect client(0, 0, 640, 480);
            if (GetSafeHwnd())
            {
                GetClientRect(&client);
                if (client.IsRectEmpty())
                    client = CRect(0, 0, 640, 480);
            }
            int w = work.Width(), h = work.Height();
            // Cross-multiplying compares the two aspects without rounding, in 64 bits so that
            // large pages cannot overflow. For a 4000 by 6000 area and a 640 by 480 window,
            // 1,920,000 is not above 3,840,000, so the width stays and h = 4000 * 480 / 640 =
            // 3000.
            if (int64_t(w) * client.Height() > int64_t(h) * client.Width())
                w = int(int64_t(h) * client.Width() / client.Height());
            else
                h = int(int64_t(w) * client.Height() / client.Width());
            // The rendering is limited to about 2400 pixels on the longer side and stretched to
            // the page: 4000 by 3000 is rendered at about 2400 by 1800. Smaller pictures keep
            // their size, as reduce is at least 1.
            const double reduce = std::max(1.0, std::max(w, h) / 2400.0);
            const int rw = std::max(1, int(w / reduce)), rh = std::max(1, int(h / reduce));
            std::vector<uint32_t> pixels;
            // If the text lines leave no height, or nothing is rendered, the page goes out with
            // its text alone and still counts as printed.
            if (w > 0 && h > 0 && RenderPicture(rw, rh, pixels))
            {
                const BITMAPINFO info = TopDownBitmapInfo(rw, rh);
                ::StretchDIBits(hdc, work.left + (work.Width() - w) / 2, work.top, w, h, 0, 0, rw, rh, pixels.data(),
                                &info, DIB_RGB_COLORS, SRCCOPY);
            }
            dc.RestoreDC(saved);
            printed = ::EndPage(hdc) > 0;
        }
        // The document is closed normally only after its page ended well; a failed StartPage or
        // EndPage cancels the whole job.
        if (printed)
            printed = ::EndDoc(hdc) > 0;
        else
            ::AbortDoc(hdc);
    }
    dc.Detach();
    return printed;
}
} // namespace quarnet
