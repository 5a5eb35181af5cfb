/*
 * Paints a report clipart in one of three ways: its picture, an error notice or a placeholder.
 * Drawing enters through the common Draw, which hands the target straight to the painter's Paint
 * or, for a plain metafile, lets Paint work on a temporary bitmap and stretches that into the
 * target. The error and placeholder painters first fill a shaded background, then draw the shared
 * chart icon, and place their text by the icon size which that step returns. Text passes from the
 * ANSI code page to UTF-16 on its way to GDI+.
 */
#include "skandor_addin/content/ReportClipartPainter.h"

#include "afx/Resource.h"
#include "afx/WinApp.h"
#include "basalt/SystemFontManager.h"
#include "basalt/TranslatorCSV.h"
#include "basalt/Utils.h"
#include "gdi/GdiPlus.h"
#include "skandor_logic/ReportClipartScheme.h"
#include "win/CodePage.h"

#include <algorithm>
#include <cstdint>
#include <mutex>
#include <vector>

namespace quarnet
{
namespace
{
// A rasterised drawing larger than this on either side is painted at this size: a metafile
// target of a hostile extent must not cost gigabytes.
constexpr int kMaxDrawingSide = 8192;

// The chart icon: a small area chart on a grid, 30 x 30.
afx::ImageResource ChartIcon()
{
    // The side must match the length of the heights table below, which gives one column height for
    // each x.
    constexpr int kSide = 30;
    afx::ImageResource image;
    image.width = kSide;
    image.height = kSide;
    image.argb.assign(kSide * kSide, 0xFFFFFFFF);
    const int heights[kSide] = {6,  8,  10, 12, 13, 14, 14, 13, 12, 12, 13, 15, 17, 19, 20,
                                20, 19, 17, 16, 16, 17, 19, 21, 22, 23, 23, 22, 21, 20, 20};
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x)
        {
            // The tests run from front to back, the first match winning: axes cover the area, the
            // area covers the grid. In column 1 the height is 8, so the edge is at level 7 (y =
            // 22), levels 1 to 6 are filled, and level 0 belongs to the axis. The grid rows are y
            // = 5, 11, 17 and 23, which continue the spacing of the axis at y = 29.
            uint32_t& p = image.argb[static_cast<size_t>(y) * kSide + x];
            const int level = kSide - 1 - y; // 0 at the bottom row
            if (x == 0 || y == kSide - 1)
                p = 0xFF404040; // axes
            else if (level < heights[x] - 1)
                p = 0xFF6FA0D8; // the area
            else if (level == heights[x] - 1)
                p = 0xFF1F4E9A; // its edge
            else if (x % 6 == 0 || y % 6 == 5)
                p = 0xFFC8C8C8; // grid
        }
    return image;
}

// Converts in two passes, the first only measuring. The length is passed explicitly, so the count
// has no terminator in it; the extra zero element supplies one. Empty text or a failed conversion
// gives a vector holding just the terminator, so data() can be used as a string in either case.
std::vector<WCHAR> Wide(const CString& text)
{
    const int n = MultiByteToWideChar(CP_ACP, 0, text.GetString(), text.GetLength(), nullptr, 0);
    std::vector<WCHAR> out(static_cast<size_t>(std::max(n, 0)) + 1, 0);
    if (n > 0)
        MultiByteToWideChar(CP_ACP, 0, text.GetString(), text.GetLength(), out.data(), n);
    return out;
}

void DrawText(Gdiplus::Graphics& graphics, const CString& text, const Gdiplus::Font& font, const Gdiplus::RectF& rect,
              const Gdiplus::StringFormat& format, const Gdiplus::Brush& brush)
{
    const std::vector<WCHAR> wide = Wide(text);
    // The terminator is not part of the length, hence size minus one.
    graphics.DrawString(wide.data(), static_cast<INT>(wide.size() - 1), &font, rect, &format, &brush);
}

// A font of the user interface's face at the size in points; the generic sans-serif family when
// the face cannot be had.
std::unique_ptr<Gdiplus::Font> MakeFont(float points, int style)
{
    const CString face = CSystemFontManager::Instance().GetGUILogFontTT().faceName;
    const std::vector<WCHAR> wide = Wide(face);
    Gdiplus::FontFamily family(wide.data());
    std::unique_ptr<Gdiplus::Font> font;
    // Both the family and the font made from it are checked, as either can fail; each failure
    // falls through to the generic family.
    if (family.IsAvailable())
    {
        font = std::make_unique<Gdiplus::Font>(&family, points, style, Gdiplus::UnitPoint);
        if (font->IsAvailable())
            return font;
    }
    return std::make_unique<Gdiplus::Font>(Gdiplus::FontFamily::GenericSansSerif(), points, style, Gdiplus::UnitPoint);
}

// COLORREF keeps red in the lowest byte while GDI+ wants it above green and blue, so the bytes are
// swapped and full alpha is added: 0x00336699 becomes 0xFF996633.
DWORD OpaqueArgb(COLORREF colour)
{
    return 0xFF000000u | (static_cast<DWORD>(GetRValue(colour)) << 16) | (static_cast<DWORD>(GetGValue(colour)) << 8) |
           GetBValue(colour);
}
} // namespace

// ---- the common entry ----

void CReportClipartPainter::Draw(HDC hdc, SIZE size)
{
    // Only the old metafile type is rasterised; an enhanced metafile reports another object type
    // and is drawn into directly, like a screen or a memory context.
    if (GetObjectType(hdc) != OBJ_METADC)
    {
        Gdiplus::Graphics graphics(hdc);
        Paint(graphics, size.cx, size.cy);
        return;
    }
    // Each side is limited on its own. A metafile picture for a 5000 x 3000 target asks for 10000
    // x 6000 and is painted at 8192 x 6000; the final stretch to 5000 x 3000 restores the
    // proportions. A zero or negative side ends as 0 and nothing is drawn.
    SIZE drawing = GetDrawingSize(size);
    drawing.cx = std::clamp<LONG>(drawing.cx, 0, kMaxDrawingSide);
    drawing.cy = std::clamp<LONG>(drawing.cy, 0, kMaxDrawingSide);
    if (drawing.cx == 0 || drawing.cy == 0)
        return;
    HDC memory = CreateCompatibleDC(nullptr);
    if (!memory)
        return;
    // A true-colour bitmap, as one compatible with the screen is.
    HBITMAP bitmap = CreateBitmap(drawing.cx, drawing.cy, 1, 32, nullptr);
    if (bitmap)
    {
        // The inner block ends the life of the graphics before the bitmap is read, so that its
        // drawing is complete and the context released. Afterwards the old bitmap is selected back
        // first, because a bitmap still selected into a context cannot be deleted.
        HGDIOBJ old = SelectObject(memory, bitmap);
        {
            Gdiplus::Graphics graphics(memory);
            Paint(graphics, drawing.cx, drawing.cy);
        }
        StretchBlt(hdc, 0, 0, size.cx, size.cy, memory, 0, 0, drawing.cx, drawing.cy, SRCCOPY);
        SelectObject(memory, old);
        DeleteObject(bitmap);
    }
    DeleteDC(memory);
}

// ---- the picture ----

void CPictureClipartPainter::Paint(Gdiplus::Graphics& graphics, int width, int height)
{
    // The proportions of the image are not kept: it fills the given width and height. Without an
    // image nothing is painted.
    graphics.SetInterpolationMode(Gdiplus::InterpolationModeNearestNeighbor);
    if (m_image)
        graphics.DrawImage(m_image, 0, 0, width, height);
}

SIZE CPictureClipartPainter::GetDrawingSize(SIZE size) const
{
    // {B96B3CAC-0728-11D3-9D7B-0000F81EF32E}
    static const GUID kEmf = {0xB96B3CAC, 0x0728, 0x11D3, {0x9D, 0x7B, 0x00, 0x00, 0xF8, 0x1E, 0xF3, 0x2E}};
    // If there is no image or its format cannot be read, the size stays as given; only the
    // enhanced metafile format doubles it.
    GUID format{};
    if (m_image && m_image->GetRawFormat(&format) == Gdiplus::Ok && IsEqualGUID(format, kEmf))
        return SIZE{size.cx * 2, size.cy * 2};
    return size;
}

// ---- icon and background ----

CIconClipartPainter::CIconClipartPainter()
{
    // The icon is registered once for the process, before the first load by its id; each painter
    // then loads its own copy. If loading fails, m_icon stays null and the painters go on without
    // an icon.
    static std::once_flag registered;
    std::call_once(registered, [] { afx::RegisterBitmap(nullptr, kClipartChartBitmapId, ChartIcon()); });
    HBITMAP bitmap =
        ::LoadBitmap(AfxGetResourceHandle(), reinterpret_cast<LPCSTR>(static_cast<uintptr_t>(kClipartChartBitmapId)));
    if (!bitmap)
        return;
    // FromHBITMAP copies the pixels, so the GDI bitmap can be deleted at once. It may also return
    // an object in a failed state, which is dropped here so that a non-null m_icon means a usable
    // one.
    m_icon.reset(Gdiplus::Bitmap::FromHBITMAP(bitmap, nullptr));
    DeleteObject(bitmap);
    if (m_icon && m_icon->GetLastStatus() != Gdiplus::Ok)
        m_icon.reset();
}

CIconClipartPainter::~CIconClipartPainter() = default;

SIZE CIconClipartPainter::IconSize() const
{
    if (!m_icon)
        return SIZE{0, 0};
    return SIZE{static_cast<LONG>(m_icon->GetWidth()), static_cast<LONG>(m_icon->GetHeight())};
}

SIZE CIconClipartPainter::DrawIcon(Gdiplus::Graphics& graphics)
{
    const SIZE size = IconSize();
    // The size is given explicitly because GDI+ would otherwise scale the icon by its resolution
    // against that of the target.
    if (m_icon)
        graphics.DrawImage(m_icon.get(), 10, 10, size.cx, size.cy);
    return size;
}

void CIconClipartPainter::FillBackground(Gdiplus::Graphics& graphics, int width, int height, DWORD surround)
{
    // The path is the same rectangle that is filled below; a path gradient paints nothing outside
    // its path.
    Gdiplus::GraphicsPath path;
    path.AddRectangle(Gdiplus::Rect(0, 0, width, height));
    Gdiplus::PathGradientBrush brush(&path);
    brush.SetCenterColor(Gdiplus::Color(0xFFFFFFFF));
    Gdiplus::Color colour(surround);
    // SetSurroundColors takes the count by pointer and may write to it. A single colour serves the
    // whole edge.
    INT count = 1;
    brush.SetSurroundColors(&colour, &count);
    // Positions run from the edge (0) to the centre (1), and factors give the share of the centre
    // colour. White thus reaches one half at 40% of the way inwards: with 0xFFFF8080 at the edge,
    // green and blue are there about 0xBF.
    const Gdiplus::REAL factors[] = {0.0f, 0.5f, 1.0f};
    const Gdiplus::REAL positions[] = {0.0f, 0.4f, 1.0f};
    brush.SetBlend(factors, positions, 3);
    graphics.FillRectangle(&brush, 0, 0, width, height);
}

// ---- the error picture ----

CErrorClipartPainter::Layout CErrorClipartPainter::GetLayout(int width, int height, SIZE icon)
{
    // For 300 x 120 with a 30 x 30 icon the title gets x 50, y 10, 240 x 50 and the message x 10,
    // y 70, 280 x 40, so both keep 10 from the right edge and the message ends 10 above the
    // bottom. With that icon the message needs a picture of at least 100 x 80.
    const float w = static_cast<float>(width), h = static_cast<float>(height);
    const float iw = static_cast<float>(icon.cx), ih = static_cast<float>(icon.cy);
    Layout l{};
    l.titleX = 10 + iw + 10;
    l.titleY = 10;
    l.titleWidth = (w - 20) - iw - 10;
    l.titleHeight = std::max(ih, (h - 20) * 0.5f);
    l.messageX = 10;
    l.messageY = l.titleHeight + 20;
    l.messageWidth = w - 20;
    l.messageHeight = 10 + (h - 20) - (l.titleHeight + 20);
    if (l.messageWidth < 80 || l.messageHeight < 20)
        l.messageX = l.messageY = l.messageWidth = l.messageHeight = 0;
    return l;
}

void CErrorClipartPainter::Paint(Gdiplus::Graphics& graphics, int width, int height)
{
    FillBackground(graphics, width, height, 0xFFFF8080);
    const SIZE icon = DrawIcon(graphics);
    const Layout l = GetLayout(width, height, icon);
    const Gdiplus::SolidBrush text(Gdiplus::Color(0xFF800000));
    const std::unique_ptr<Gdiplus::Font> titleFont = MakeFont(10, Gdiplus::FontStyleBold);
    const Gdiplus::StringFormat topLeft;
    DrawText(graphics, m_title, *titleFont, Gdiplus::RectF(l.titleX, l.titleY, l.titleWidth, l.titleHeight), topLeft,
             text);
    // An empty rectangle would let the text run from the corner unbounded: the message is left out.
    if (l.messageWidth <= 0 || l.messageHeight <= 0)
        return;
    const std::unique_ptr<Gdiplus::Font> messageFont = MakeFont(8, Gdiplus::FontStyleRegular);
    Gdiplus::StringFormat bottom;
    // The message sits on the bottom of its rectangle, so a short one stays away from the title.
    bottom.SetLineAlignment(Gdiplus::StringAlignmentFar);
    DrawText(graphics, m_message, *messageFont, Gdiplus::RectF(l.messageX, l.messageY, l.messageWidth, l.messageHeight),
             bottom, text);
}

// ---- the placeholder ----

CPlaceholderClipartPainter::CPlaceholderClipartPainter(const CReportClipartTraits& traits)
    : m_traits(new CReportClipartTraits(traits))
{
}

CPlaceholderClipartPainter::~CPlaceholderClipartPainter() = default;

CString CPlaceholderClipartPainter::GetCaption(const CReportClipartTraits& traits)
{
    // An option that is set but not allowed for this kind is left out. With both shown,
    // untranslated, the result is the caption followed by " (no temp. scale, PiP)"; with none, the
    // brackets are left out too.
    const DWORD shown = traits.GetOptions() & traits.GetAllowedOptions();
    CString list;
    if (shown & kClipartNoScale)
        list += CTranslatorCSV::Instance().Translate("QV001444", "no temp. scale");
    if (shown & kClipartPictureInPicture)
    {
        if (!list.IsEmpty())
            list += ", ";
        list += CTranslatorCSV::Instance().Translate("QV001445", "PiP");
    }
    CString caption = traits.GetCaption();
    if (!list.IsEmpty())
        caption += " (" + list + ")";
    return caption;
}

CString CPlaceholderClipartPainter::GetNumber(const CReportClipartTraits& traits)
{
    return IntToString(traits.GetImageIndex() + 1);
}

void CPlaceholderClipartPainter::Paint(Gdiplus::Graphics& graphics, int width, int height)
{
    // The traits' first colour shades the edges and the second draws both texts.
    FillBackground(graphics, width, height, OpaqueArgb(m_traits->GetFirstColor()));
    const SIZE icon = DrawIcon(graphics);
    const float w = static_cast<float>(width), h = static_cast<float>(height);
    const Gdiplus::SolidBrush text(Gdiplus::Color(OpaqueArgb(m_traits->GetSecondColor())));
    const std::unique_ptr<Gdiplus::Font> captionFont = MakeFont(14, Gdiplus::FontStyleRegular);
    const Gdiplus::StringFormat topLeft;
    // With a 30 pixel wide icon the caption starts at x 50 and is w - 60 wide, which leaves 10
    // free at the right; it also ends 10 above the bottom.
    DrawText(
        graphics, GetCaption(*m_traits), *captionFont,
        Gdiplus::RectF(static_cast<float>(icon.cx) + 20, 14, (w - 20) - static_cast<float>(icon.cx) - 10, (h - 20) - 4),
        topLeft, text);
    const std::unique_ptr<Gdiplus::Font> numberFont = MakeFont(64, Gdiplus::FontStyleRegular);
    Gdiplus::StringFormat centred;
    centred.SetAlignment(Gdiplus::StringAlignmentCenter);
    centred.SetLineAlignment(Gdiplus::StringAlignmentCenter);
    // The number is centred in the whole picture, not in what the caption leaves free, and is
    // drawn last, so it lies over the caption where they meet.
    DrawText(graphics, GetNumber(*m_traits), *numberFont, Gdiplus::RectF(0, 0, w, h), centred, text);
}
} // namespace quarnet
