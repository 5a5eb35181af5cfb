/*
 * Records a range of the main story as an enhanced metafile and returns its bytes. The document is
 * laid out first, giving one box per unit under the same index, and the boxes of the range set the
 * height of the picture while the page sets its width. A Painter then goes through the units in
 * order and draws text, inline objects and anchored shapes, with Scale turning page points into
 * pixels. Controls are tried live first, then as their stored picture; other objects that cannot
 * be drawn get a grey frame. An empty range or a metafile that cannot be made gives an empty
 * string.
 */
#include "word/RangePicture.h"

#include "gdi/Gdi.h"
#include "gdi/Metafile.h"
#include "gdi/Picture.h"
#include "win/Geometry.h"
#include "word/Controls.h"
#include "word/Layout.h"
#include "word/Objects.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

namespace quarnet::word
{
namespace
{
// An inch has 914400 EMU and 72 points, so a shape 914400 wide comes to 72 points.
constexpr double kPictureEmuPerPoint = 12700.0;
// Metafile frames are measured in 0.01 mm, 2540 to the inch: a page 612 points wide gives 21590.
constexpr double kHimetricPerPoint = 2540.0 / 72.0;
// Text of the cell font: a little smaller than the line, standing on its foot.
constexpr double kTextHeight = 10.0; // points
constexpr double kTextDrop = 2.0;    // points from the top of the line to the top of the text

// Points of the page to pixels of the picture's reference, from the top of the range.
struct Scale
{
    // At 96 dpi this is 96 / 72 = 1.333. With originTop 72, a box whose top is at 100 points lies
    // 28 points down, at pixel 37.
    double pixelsPerPoint = 1;
    double originTop = 0;
    int Px(double points) const { return static_cast<int>(std::lround(points * pixelsPerPoint)); }
    // The shift is vertical only; horizontal positions stay measured from the left edge of the
    // page.
    int Y(double points) const { return Px(points - originTop); }
    RECT Rect(const LayoutBox& box) const
    {
        // Both edges are rounded from their own position instead of rounding the width, so
        // adjoining boxes meet. At 1.333 pixels per point a box from 10 to 20 points covers pixels
        // 13 to 27 and the next starts at 27; a rounded width of 13 would end at 26 and leave a
        // gap.
        return RECT{Px(box.left), Y(box.top), Px(box.left + box.width), Y(box.top + box.height)};
    }
};

// A picture file (PNG, JPEG, ...) stretched over the rectangle; false when it cannot be read.
bool DrawPictureBytes(HDC dc, const std::string& bytes, const RECT& at)
{
    gdi::Picture picture;
    if (bytes.empty() || !gdi::DecodePicture(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), picture) ||
        picture.width <= 0 || picture.height <= 0)
        return false;
    // All source formats are widened to 32-bit pixels here, so a single StretchDIBits call serves
    // them all and its rows need no padding.
    std::vector<uint32_t> bgra(static_cast<size_t>(picture.width) * static_cast<size_t>(picture.height));
    for (int y = 0; y < picture.height; ++y)
    {
        // Rows are found by the stride, which can exceed the bytes the pixels take.
        const uint8_t* row = picture.pixels.data() + static_cast<size_t>(y) * static_cast<size_t>(picture.stride);
        for (int x = 0; x < picture.width; ++x)
        {
            uint8_t b = 0, g = 0, r = 0;
            switch (picture.format)
            {
            case gdi::PictureFormat::Indexed8:
                // An index past the end of the palette leaves the pixel black instead of reading
                // beyond it.
                if (row[x] < picture.palette.size())
                {
                    const RGBQUAD& q = picture.palette[row[x]];
                    b = q.rgbBlue, g = q.rgbGreen, r = q.rgbRed;
                }
                break;
            case gdi::PictureFormat::Gray16:
            {
                uint16_t v = 0;
                std::memcpy(&v, row + 2 * x, 2);
                // The high byte is kept to bring 16-bit grey down to 8 bits: 0x8040 becomes 0x80.
                b = g = r = static_cast<uint8_t>(v >> 8);
                break;
            }
            case gdi::PictureFormat::Bgr24:
                b = row[3 * x], g = row[3 * x + 1], r = row[3 * x + 2];
                break;
            case gdi::PictureFormat::Bgra32:
                b = row[4 * x], g = row[4 * x + 1], r = row[4 * x + 2];
                break;
            }
            // Blue sits in the lowest byte and the top byte stays zero, the layout of a 32-bit
            // BI_RGB bitmap. Red 255, green 128, blue 0 gives 0x00FF8000.
            bgra[static_cast<size_t>(y) * static_cast<size_t>(picture.width) + static_cast<size_t>(x)] =
                uint32_t(b) | uint32_t(g) << 8 | uint32_t(r) << 16;
        }
    }
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = picture.width;
    info.bmiHeader.biHeight = -picture.height; // top-down
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    return StretchDIBits(dc, at.left, at.top, at.right - at.left, at.bottom - at.top, 0, 0, picture.width,
                         picture.height, bgra.data(), &info, DIB_RGB_COLORS, SRCCOPY) != 0;
}

// A control drawn as its own picture (a metafile of its extent) placed into the rectangle, as
// the control draws a picture from its own corner; what it draws beyond its extent is cut off.
bool DrawControlAt(IUnknown* control, HDC dc, const RECT& at)
{
    const int width = at.right - at.left, height = at.bottom - at.top;
    if (!control || width <= 0 || height <= 0)
        return false;
    // The floor of 1 keeps the divisor in MulDiv from being zero.
    const int dpi = std::max(1, GetDeviceCaps(dc, LOGPIXELSX));
    // Pixels become 0.01 mm: at 96 dpi a width of 96 pixels gives 2540, one inch.
    const RECT frame{0, 0, MulDiv(width, 2540, dpi), MulDiv(height, 2540, dpi)};
    HDC inner = CreateEnhMetaFile(dc, nullptr, &frame, "Control");
    if (!inner)
        return false;
    const bool drawn = DrawControl(control, inner, RECT{0, 0, width, height});
    // Closed even when nothing was drawn, because closing ends the recording and yields the handle
    // that has to be deleted.
    HENHMETAFILE picture = CloseEnhMetaFile(inner);
    if (!picture)
        return false;
    if (drawn)
    {
        // The clip is set between SaveDC and RestoreDC, so it holds for this control and not for
        // what is drawn after it.
        const int saved = SaveDC(dc);
        IntersectClipRect(dc, at.left, at.top, at.right, at.bottom);
        PlayEnhMetaFile(dc, picture, &at);
        RestoreDC(dc, saved);
    }
    DeleteEnhMetaFile(picture);
    return drawn;
}

// Where nothing can be drawn: a grey frame, so the place stays visible.
void DrawPlaceholder(HDC dc, const RECT& at)
{
    HPEN pen = CreatePen(PS_SOLID, 1, RGB(160, 160, 160));
    HGDIOBJ oldPen = SelectObject(dc, pen);
    // The null brush leaves the inside unpainted, so what lies beneath the frame still shows.
    HGDIOBJ oldBrush = SelectObject(dc, GetStockObject(NULL_BRUSH));
    Rectangle(dc, at.left, at.top, at.right, at.bottom);
    // The old brush and pen go back in before the pen is deleted, as GDI objects should not be
    // deleted while selected.
    SelectObject(dc, oldBrush);
    SelectObject(dc, oldPen);
    DeleteObject(pen);
}

// Draws single units into a device context it does not own. It keeps a regular and a bold font,
// each made at first use, so a long text does not create one per character.
class Painter
{
public:
    Painter(ControlHost& controls, HDC dc, const Scale& scale) : controls_(controls), dc_(dc), scale_(scale) {}

    void Inline(uint32_t id, const InlineInfo& info, const RECT& at)
    {
        // Control has already tried the control's stored picture when it returns false, so what
        // follows falls back to the inline object's own picture and then to the frame.
        if (info.control && Control(id, *info.control, at))
            return;
        if (!DrawPictureBytes(dc_, info.picture.bytes, at))
            DrawPlaceholder(dc_, at);
    }

    // A control draws itself; one that cannot shows the picture it left. False when neither can be
    // drawn.
    bool Control(uint32_t id, const ControlInfo& control, const RECT& at)
    {
        // A CallError from fetching or drawing the control is swallowed, so one failing control
        // does not end the whole picture and its stored image is used instead.
        try
        {
            if (DrawControlAt(controls_.Get(id, control), dc_, at))
                return true;
        }
        catch (const CallError&)
        {
        }
        return DrawPictureBytes(dc_, control.picture.bytes, at);
    }

    // A floating shape and, inside a group, its members, each offset from the group.
    void Shape(const ShapeInfo& shape, double left, double top)
    {
        // The position arrives in points while the shape's size is in EMU, so just the size is
        // converted.
        const LayoutBox box{left, top, static_cast<double>(shape.cx) / kPictureEmuPerPoint,
                            static_cast<double>(shape.cy) / kPictureEmuPerPoint};
        const RECT at = scale_.Rect(box);
        if (shape.picture)
        {
            if (!DrawPictureBytes(dc_, shape.picture->bytes, at))
                DrawPlaceholder(dc_, at);
        }
        else if (shape.text)
            DrawPlaceholder(dc_, at); // a text box's frame
        // Member offsets are in EMU from the group's corner and add up through nested groups: a
        // member at 127000 in a group at 100 points is drawn at 110 points. Members come after the
        // shape itself and so lie on top.
        for (const auto& member : shape.group)
            if (member)
                Shape(*member, left + static_cast<double>(member->left) / kPictureEmuPerPoint,
                      top + static_cast<double>(member->top) / kPictureEmuPerPoint);
    }

    void Character(const Unit& u, const LayoutBox& box)
    {
        const bool bold = (u.flags & kBold) != 0;
        HFONT& font = bold ? bold_ : regular_;
        // A negative height asks for the height of the characters without internal leading. At 96
        // dpi 10 points give -13.
        if (!font)
            font = CreateFont(-scale_.Px(kTextHeight), 0, 0, 0, bold ? FW_BOLD : FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0,
                              0, 0, 0, "Sans");
        SelectObject(dc_, font);
        // Word's automatic colour is black; others are 0x00BBGGRR as GDI takes them.
        SetTextColor(dc_, u.color == -16777216 ? RGB(0, 0, 0) : static_cast<COLORREF>(u.color & 0xFFFFFF));
        // One UTF-16 unit takes at most three bytes in UTF-8, so four are enough. The branches
        // below encode it by size.
        char utf8[4];
        int length = 0;
        const char16_t c = u.ch;
        if (c < 0x80)
            utf8[length++] = static_cast<char>(c);
        else if (c < 0x800)
        {
            // Two bytes, for example 0xE9 becomes 0xC3 0xA9.
            utf8[length++] = static_cast<char>(0xC0 | (c >> 6));
            utf8[length++] = static_cast<char>(0x80 | (c & 0x3F));
        }
        else if (c < 0xD800 || c > 0xDFFF)
        {
            // Three bytes, for example 0x20AC becomes 0xE2 0x82 0xAC.
            utf8[length++] = static_cast<char>(0xE0 | (c >> 12));
            utf8[length++] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            utf8[length++] = static_cast<char>(0x80 | (c & 0x3F));
        }
        else
            return; // half of a pair: the layout gives the pair two cells, nothing is drawn
        TextOut(dc_, scale_.Px(box.left), scale_.Y(box.top + kTextDrop), utf8, length);
    }

    ~Painter()
    {
        if (regular_)
            DeleteObject(regular_);
        if (bold_)
            DeleteObject(bold_);
    }
    // A copy would hold the same font handles and delete them a second time.
    Painter(const Painter&) = delete;
    Painter& operator=(const Painter&) = delete;

private:
    ControlHost& controls_;
    HDC dc_;
    Scale scale_;
    HFONT regular_ = nullptr;
    HFONT bold_ = nullptr;
};
} // namespace

std::string DrawRangePicture(Document& document, ControlHost& controls, long start, long end)
{
    Story& story = document.main;
    // The start is limited first and then serves as the lower bound of the end. In a story of 10
    // units, 8 to 3 becomes 8 to 8, which is empty, and 8 to 50 becomes 8 to 10.
    start = std::clamp(start, 0L, story.Length());
    end = std::clamp(end, start, story.Length());
    if (start >= end)
        return {};
    // The whole document is laid out, not just the range, so units stand where they do on the page
    // and boxes can be indexed by story position.
    const std::vector<LayoutBox> boxes = FlowLayout(document);
    // Both limits begin at the first unit's box, which exists because the range is not empty. The
    // loop widens them to the highest top and lowest bottom found.
    double top = boxes[static_cast<size_t>(start)].top, bottom = top;
    for (long i = start; i < end; ++i)
    {
        const LayoutBox& b = boxes[static_cast<size_t>(i)];
        top = std::min(top, b.top);
        bottom = std::max(bottom, b.top + b.height);
    }
    // The page width is in twentieths of a point: 12240 gives 612 points.
    const double width = LayoutPage(document).pageWidth / 20.0;
    // The frame in 0.01 mm, the drawing in the reference's pixels at the picture's scale.
    const RECT frame{0, 0, static_cast<LONG>(std::lround(width * kHimetricPerPoint)),
                     static_cast<LONG>(std::lround((bottom - top) * kHimetricPerPoint))};
    // Without a file name the metafile is kept in memory, and without a reference device the
    // display's resolution is used.
    HDC dc = CreateEnhMetaFile(nullptr, nullptr, &frame, "Range");
    if (!dc)
        return {};
    {
        Scale scale;
        scale.pixelsPerPoint = GetDeviceCaps(dc, LOGPIXELSX) / 72.0;
        scale.originTop = top;
        // White paper under everything, so the picture shows the page.
        HGDIOBJ oldBrush = SelectObject(dc, GetStockObject(WHITE_BRUSH));
        HGDIOBJ oldPen = SelectObject(dc, GetStockObject(NULL_PEN));
        // With the null pen a rectangle comes out one pixel short on the right and at the bottom,
        // which the added 1 makes up for.
        Rectangle(dc, 0, 0, scale.Px(width) + 1, scale.Px(bottom - top) + 1);
        SelectObject(dc, oldPen);
        SelectObject(dc, oldBrush);
        // Text is drawn without filling its background, so a character does not wipe out
        // neighbours or shapes already painted.
        SetBkMode(dc, TRANSPARENT);

        Painter painter(controls, dc, scale);
        // Story order is also painting order: a shape is drawn when its anchor is reached, and
        // later units go over it.
        for (long i = start; i < end; ++i)
        {
            const Unit& u = story.units[static_cast<size_t>(i)];
            const LayoutBox& box = boxes[static_cast<size_t>(i)];
            if (u.ch == kInline)
            {
                if (const InlineInfo* info = document.ObjectAs<InlineInfo>(u.object))
                    painter.Inline(u.object, *info, scale.Rect(box));
            }
            else if (u.ch == kAnchor)
            {
                if (auto* shape = document.ObjectAs<std::shared_ptr<ShapeInfo>>(u.object); shape && *shape)
                {
                    // The shape's place is worked out from its anchor's index i and the boxes of
                    // the whole document, so it need not lie inside the anchor's own box.
                    const LayoutBox at = ShapeBox(document, boxes, i, **shape);
                    // Control takes pixels, so the box is scaled here, whereas Shape takes points
                    // and scales them itself. Shape also steps in when a control could not be
                    // drawn.
                    if (!(*shape)->control || !painter.Control(u.object, *(*shape)->control, scale.Rect(at)))
                        painter.Shape(**shape, at.left, at.top);
                }
            }
            else if (u.ch > 0x20 && box.width > 0)
                painter.Character(u, box);
        }
    }
    // Closing ends the recording and makes dc invalid, so all drawing has to come before it.
    HENHMETAFILE metafile = CloseEnhMetaFile(dc);
    if (!metafile)
        return {};
    // Called without a buffer, GetEnhMetaFileBits returns the size needed; the second call fills
    // the string. A size of 0 leaves it empty.
    std::string bytes(GetEnhMetaFileBits(metafile, 0, nullptr), '\0');
    if (!bytes.empty())
        GetEnhMetaFileBits(metafile, static_cast<UINT>(bytes.size()), reinterpret_cast<LPBYTE>(bytes.data()));
    // The bytes have been copied out, so the result does not depend on the handle.
    DeleteEnhMetaFile(metafile);
    return bytes;
}
} // namespace quarnet::word
