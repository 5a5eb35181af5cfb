/*
 * Puts a text box with an arrow beside another analysis object and fills it with values of that
 * object. The label stores an anchor point and the box's offset from it, both in image
 * coordinates; drawing, hit testing and handles turn them into a view rectangle through
 * GetBoxRect, which first brings the measured text up to date. When the object or the view
 * changes, messages drop the measured layout, and the next question about the box measures again.
 * While a LabelTextFloor lives, a shared list of placed boxes also moves labels apart inside the
 * picture. The rest stores the label in a stream, keeps the user's default look in the profile and
 * turns property values into text.
 */
#include "korvalis/analysis/AnaLabelObj.h"
#include "korvalis/analysis/LabelTextFloor.h"

#include "afx/PaintDC.h"
#include "afx/WinApp.h"
#include "basalt/DecimalByLocale.h"
#include "basalt/GeoCut.h"
#include "basalt/ImageTransformGeo.h"
#include "basalt/OutlinedText.h"
#include "basalt/ScreenDPIInfo.h"
#include "basalt/Stream.h"
#include "basalt/SystemFontManager.h"
#include "com/Bstr.h"
#include "gdi/DC.h"
#include "gdi/GdiPlus.h"
#include "kalo/core/KaloFusion.h"
#include "kalo/core/ReferenceTemperature.h"
#include "kalo/core/TemperatureDifference.h"
#include "kalo/core/TemperatureUnit.h"
#include "kalo/core/Thermo.h"
#include "kalo/core/ValueTexts.h"
#include "korvalis/analysis/AnaObjectQueries.h"
#include "korvalis/analysis/AnaPointObj.h"
#include "korvalis/analysis/LabelObjectDialog.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <mutex>

namespace quarnet
{
namespace
{
// One value shared by all labels. Zero means that no fixed-size picture is being drawn; above zero
// it is the smallest font factor, and it also switches BoxRectFromLayout and ArrowEnds to the
// placing rules for pictures.
double& LabelTextFloorShare()
{
    static double share = 0;
    return share;
}
} // namespace

// The label boxes placed so far in the fixed-size picture being drawn, so that the labels stand
// apart there.
struct AnaLabelObj::PicturePlacement
{
    // Compared by address only, to find a label's own entry; nothing is read through it.
    const AnaLabelObj* label;
    CRect box;
};

// PlaceBoxInPicture fills this list as boxes are asked for, and LabelTextFloor empties it when it
// begins and when it ends, so no place outlives its picture.
std::vector<AnaLabelObj::PicturePlacement>& AnaLabelObj::PicturePlacements()
{
    static std::vector<PicturePlacement> placed;
    return placed;
}

namespace
{

// The share of the GUI font a label's text takes: the zoom ratio times the label's own scale, not
// below the floor of the picture being drawn.
double LabelFontFactor(double zoomRatio, double scale)
{
    double factor = zoomRatio * scale;
    // A product that is zero, negative or not finite gives no usable font size and counts as 1.
    // Zoom ratio 0.5 with scale 1.5 gives 0.75, which a floor of 1 raises to 1.
    if (!std::isfinite(factor) || factor <= 0)
        factor = 1.0;
    return std::max(factor, LabelTextFloorShare());
}
} // namespace

namespace
{
constexpr const char* kDefaultsSection = "CONFIG\\Labels";

// Messages the label hears.
constexpr int kMsgFrameSelected = 16;
constexpr int kMsgObjectAdded = 26;
constexpr int kMsgObjectChanged = 27;
constexpr int kMsgObjectDragged = 28;
constexpr int kMsgTransformChanged = 45;
constexpr int kMsgActuatorChanged = 48;
constexpr int kMsgAlarmRangeSet = 49;
constexpr int kMsgReferenceChanged = 51;
constexpr int kMsgCompositeChanged = 52;

constexpr UINT kLabelCursor = 334;
constexpr DWORD kOpaque = 0xFF000000;
// A property with this bit, when it is the label's sole line, is shown without its name; see
// BuildLines.
constexpr unsigned kFlagValueOnly = 0x10;
// Sends a value through the temperature formatting of FormatPropertyValue, where a reference
// temperature may be subtracted.
constexpr unsigned kFlagTemperature = 0x20;

// The id that OnAlarmRangeSet adds to or removes from the displayed properties as the object's
// alarm goes on or off.
const char* const kAlarmProperty = "alarm";

// Read through GetLabelDefaults, which fills it on the first call; SaveLabelDefaults replaces it
// as a whole.
LabelAppearance g_defaults;
std::once_flag g_defaultsRead;

// ARGB keeps red in bits 16 to 23, a COLORREF keeps it in the lowest byte, so the bytes have to be
// reordered rather than masked: 0xFFFF0000 becomes 0x000000FF. The alpha is lost.
COLORREF ArgbToRgb(DWORD argb)
{
    return RGB((argb >> 16) & 0xFF, (argb >> 8) & 0xFF, argb & 0xFF);
}

// The way back for a colour without alpha, which becomes fully opaque: RGB(255, 0, 0) gives
// 0xFFFF0000.
DWORD RgbToOpaqueArgb(COLORREF rgb)
{
    return kOpaque | (static_cast<DWORD>(GetRValue(rgb)) << 16) | (static_cast<DWORD>(GetGValue(rgb)) << 8) |
           GetBValue(rgb);
}

// Alpha 0 alone counts as transparent; a fill with any other alpha is painted.
bool IsTransparent(DWORD argb)
{
    return (argb >> 24) == 0;
}

int ClampScalePercent(int percent)
{
    return std::clamp(percent, AnaLabelObj::kMinScalePercent, AnaLabelObj::kMaxScalePercent);
}

// Reads what WritePoint wrote: one binary value of two doubles, x then y, 16 bytes. The copy with
// memcpy makes no demand on the alignment of the stream's buffer.
CGeoPoint ReadPoint(IIStream* stream)
{
    int kind = 0;
    const void* data = nullptr;
    int length = 0;
    stream->ReadValue(kind, data, length);
    stream->Check(kind == IStream::e_Binary && length == 2 * static_cast<int>(sizeof(double)) && data);
    double xy[2];
    std::memcpy(xy, data, sizeof xy);
    stream->Check(std::isfinite(xy[0]) && std::isfinite(xy[1]));
    return CGeoPoint(xy[0], xy[1]);
}

void WritePoint(IOStream* stream, const char* key, const CGeoPoint& p)
{
    const double xy[2] = {p.x, p.y};
    stream->BeginRecordOut(key);
    stream->WriteBin(xy, sizeof xy, IOStream::e_PackNone);
}

double ReadFiniteDouble(IIStream* stream)
{
    const double v = stream->ReadDbl();
    stream->Check(std::isfinite(v));
    return v;
}

// LoadProperty splits this text at the commas again, so an id must not hold one.
CString JoinIds(const std::vector<CString>& ids)
{
    CString text;
    for (size_t i = 0; i < ids.size(); ++i)
    {
        if (i)
            text += ",";
        text += ids[i];
    }
    return text;
}

// The font and the DC the label measures with: the given one or a client DC of the view window
// (the screen's without a window).
class MeasuringDC
{
public:
    MeasuringDC(CDC* dc, AnaObjectOwner* owner, CFont* font)
    {
        if (!dc)
        {
            // A CClientDC on a null window covers the whole screen, so text can be measured before
            // there is a view.
            CWnd* window = owner && owner->GetView() ? owner->GetView()->GetWindow() : nullptr;
            m_own = std::make_unique<CClientDC>(window);
            dc = m_own.get();
        }
        m_dc = dc;
        m_oldFont = font ? m_dc->SelectObject(font) : nullptr;
    }
    // The body runs before the members are destroyed, so the old font goes back while a DC of the
    // object's own still exists.
    ~MeasuringDC()
    {
        if (m_oldFont)
            m_dc->SelectObject(m_oldFont);
    }
    CDC* operator->() const { return m_dc; }
    CDC* Get() const { return m_dc; }

private:
    // Stays null when the caller gave a DC, which then remains the caller's.
    std::unique_ptr<CClientDC> m_own;
    CDC* m_dc = nullptr;
    CFont* m_oldFont = nullptr;
};

// A label box moved back into the picture, its left and top edges winning when it is larger.
CRect LabelBoxMovedIn(CRect box, const CRect& picture)
{
    // The moves are worked out in 64 bits because callers pass edges near half the int range. In a
    // picture from 0 to 100, a box from 90 to 130 moves by -30.
    int64_t dx = 0, dy = 0;
    if (box.right > picture.right)
        dx = int64_t(picture.right) - box.right;
    // This test looks at the box as already moved, which lets the left edge win: a box from 90 to
    // 230 would start at -40 after the first step, so the move becomes -90 and it starts at 0.
    if (int64_t(box.left) + dx < picture.left)
        dx = int64_t(picture.left) - box.left;
    if (box.bottom > picture.bottom)
        dy = int64_t(picture.bottom) - box.bottom;
    if (int64_t(box.top) + dy < picture.top)
        dy = int64_t(picture.top) - box.top;
    box.OffsetRect(static_cast<int>(dx), static_cast<int>(dy));
    return box;
}

bool LabelBoxInside(const CRect& box, const CRect& picture)
{
    return box.left >= picture.left && box.top >= picture.top && box.right <= picture.right &&
           box.bottom <= picture.bottom;
}

// The places of a label box beside its object (the object's shape and caption) that leave the object
// free: above it, as far above it as the box was meant to stand below it and at least 4 pixels, moved in
// sideways only; then at its middle height left and right of it, moved in up or down only.
std::array<CRect, 3> LabelBoxesBesideObject(const CRect& box, const CRect& picture, const CRect& object)
{
    // Stands for no limit along one axis. Half the int range leaves room for the arithmetic in
    // LabelBoxMovedIn.
    constexpr int kFar = std::numeric_limits<int>::max() / 2;
    // With an object from 40 to 60 and a box from 70 to 90 the gap is 10, and the box above runs
    // from 10 to 30. A box that overlaps its object gives a negative distance, which the 4
    // replaces.
    const int64_t gap = std::max<int64_t>(4, int64_t(box.top) - object.bottom);
    CRect above = box;
    above.OffsetRect(0, static_cast<int>(int64_t(object.top) - gap - box.bottom));
    above = LabelBoxMovedIn(above, CRect(picture.left, -kFar, picture.right, kFar));
    CRect left = box, right = box;
    // Half the difference of the two edge sums moves the box's middle onto the object's: object 40
    // to 60, box 70 to 90 gives (100 - 160) / 2 = -30, so the box also runs from 40 to 60.
    const int64_t middle = (int64_t(object.top) + object.bottom - box.top - box.bottom) / 2;
    left.OffsetRect(static_cast<int>(int64_t(object.left) - 4 - box.right), static_cast<int>(middle));
    right.OffsetRect(static_cast<int>(int64_t(object.right) + 4 - box.left), static_cast<int>(middle));
    left = LabelBoxMovedIn(left, CRect(-kFar, picture.top, kFar, picture.bottom));
    right = LabelBoxMovedIn(right, CRect(-kFar, picture.top, kFar, picture.bottom));
    return {above, left, right};
}

// Where a label box that is to be seen stands in the picture (view coordinates), on screen as in the
// report pictures: where it is when it lies inside. Past the picture's bottom, above its object when
// there is room there; else, and past the other edges, the nearest place inside.
CRect LabelBoxInsidePicture(const CRect& box, const CRect& picture, const CRect& object)
{
    if (LabelBoxInside(box, picture))
        return box;
    // An empty object rectangle means no extent is known, so there is nothing to stand above. A
    // place above that sticks out of the top is refused too, and the box is then just moved in.
    if (box.bottom > picture.bottom && !object.IsRectEmpty())
        if (const CRect above = LabelBoxesBesideObject(box, picture, object)[0]; LabelBoxInside(above, picture))
            return above;
    return LabelBoxMovedIn(box, picture);
}
} // namespace

// ---- defaults ----

LabelAppearance ReadLabelDefaults()
{
    LabelAppearance a;
    CWinApp* app = AfxGetApp();
    if (!app)
        return a;
    // The second values hold when the profile has no entry: an opaque red arrow, a transparent
    // fill and opaque white text. The casts carry the colour's bits through the int interface.
    a.show = app->GetProfileInt(kDefaultsSection, "ShowLabel", 1) != 0;
    a.showArrow = app->GetProfileInt(kDefaultsSection, "ShowArrow", 1) != 0;
    a.arrowColor = app->GetProfileInt(kDefaultsSection, "ArrowColor", static_cast<int>(0xFFFF0000u));
    a.fillColor = app->GetProfileInt(kDefaultsSection, "FillColor", 0);
    a.textColor = app->GetProfileInt(kDefaultsSection, "TextColor", static_cast<int>(0xFFFFFFFFu));
    // A stored scale outside what the dialog offers is taken at the nearest end of its range.
    a.scale = ClampScalePercent(static_cast<int>(app->GetProfileInt(kDefaultsSection, "Scale", 100))) / 100.0;
    return a;
}

// The profile is read at the first call and not again, so a later change made there by other means
// is not seen in this run.
const LabelAppearance& GetLabelDefaults()
{
    std::call_once(g_defaultsRead, [] { g_defaults = ReadLabelDefaults(); });
    return g_defaults;
}

void SaveLabelDefaults(const LabelAppearance& appearance)
{
    // Uses up the one-time read first. Otherwise a first GetLabelDefaults after this call would
    // read the profile over the values just set, and without an application object they would be
    // lost.
    GetLabelDefaults();
    g_defaults = appearance;
    CWinApp* app = AfxGetApp();
    if (!app)
        return;
    app->WriteProfileInt(kDefaultsSection, "ShowLabel", appearance.show ? 1 : 0);
    app->WriteProfileInt(kDefaultsSection, "ShowArrow", appearance.showArrow ? 1 : 0);
    app->WriteProfileInt(kDefaultsSection, "ArrowColor", static_cast<int>(appearance.arrowColor));
    app->WriteProfileInt(kDefaultsSection, "FillColor", static_cast<int>(appearance.fillColor));
    app->WriteProfileInt(kDefaultsSection, "TextColor", static_cast<int>(appearance.textColor));
    app->WriteProfileInt(kDefaultsSection, "Scale", static_cast<int>(std::lround(appearance.scale * 100)));
}

// ---- construction ----

const AnaObjectClassInfo& AnaLabelObj::GetClassInfoStatic()
{
    static const AnaObjectClassInfoImpl<AnaLabelObj> info(GetObjectTypeKey(e_Label), e_Label, nullptr);
    return info;
}

AnaLabelObj::AnaLabelObj(const AnaObjectClassInfo* info, AnaObjectOwner* owner, int index)
    : AnaObject(info, owner, index)
{
    Init();
}

// CreateLabel attaches the label to its object only after this constructor, so GetLabeledObject
// cannot find the object yet. That is why the object is handed to each step here.
AnaLabelObj::AnaLabelObj(AnaObjectOwner* owner, AnaObject* labeled) : AnaObject(owner, -1, e_Label, CRect())
{
    Init();
    if (!labeled)
        return;
    std::vector<AnaObjectPropertyInfo> list;
    labeled->GetProperties(list);
    // A property needs both bits to be shown from the start.
    for (const AnaObjectPropertyInfo& p : list)
        if ((p.flags & AnaObjectPropertyInfo::e_Base) && (p.flags & AnaObjectPropertyInfo::e_Labelable))
            m_displayedProperties.push_back(p.id);
    // The box wherever the object wants it, measured without a DC, inside the picture; the arrow to the
    // nearest point.
    UpdateLayoutFor(labeled, nullptr);
    const CSize size = GetBoxSize();
    CRect rect(0, 0, size.cx, size.cy);
    labeled->PlaceLabelRect(rect);
    // Of the rectangle only the centre is kept; the size comes from the measured text each time.
    const CPoint c = rect.CenterPoint();
    PlaceAt(labeled, CGeoPoint(c.x, c.y));
    KeepBoxInPicture(labeled);
}

AnaLabelObj::~AnaLabelObj() = default;

void AnaLabelObj::Init()
{
    m_appearance = GetLabelDefaults();
    // The default's show setting decides in CreateLabelIfEnabled whether a label is made. A label
    // that exists starts visible whatever the default says, or DeleteHiddenLabels would collect
    // it.
    m_appearance.show = true;
    SetStateBit(e_StateCopyable, true);
    SetStateBit(e_StateDragUpdated, true);
    InvalidateLayout();
    // The arrowhead: a dart whose tip is the line's end, the line stopping 7 widths short of it.
    Gdiplus::GraphicsPath head;
    // One unit is one pen width: the dart is 4 wide and 6 long, with a notch 4 behind the tip.
    const Gdiplus::PointF dart[] = {{0, 0}, {-2, -6}, {0, -4}, {2, -6}};
    head.AddPolygon(dart, 4);
    m_arrowCap = std::make_shared<Gdiplus::CustomLineCap>(&head, nullptr, Gdiplus::LineCapFlat, 7.0f);
}

// ---- plain operations ----

void AnaLabelObj::SetCaption(const CString& caption)
{
    if (caption != m_caption)
    {
        m_caption = caption;
        InvalidateLayout();
    }
}

void AnaLabelObj::SetDisplayedProperties(const std::vector<CString>& ids)
{
    // The order of the ids is the order of the lines, so the same ids in another order count as a
    // change.
    if (ids != m_displayedProperties)
    {
        m_displayedProperties = ids;
        InvalidateLayout();
    }
}

void AnaLabelObj::SetAppearance(const LabelAppearance& appearance)
{
    m_appearance = appearance;
    // GetScalePercent rounds the scale to an integer, which has no meaningful result for a NaN or
    // an infinity.
    if (!std::isfinite(m_appearance.scale))
        m_appearance.scale = 1.0;
    InvalidateLayout();
}

int AnaLabelObj::GetScalePercent() const
{
    // Rounds rather than cuts, because a percentage divided by 100 is seldom exact: 1.15 * 100
    // comes out just below 115 and would be cut to 114.
    return static_cast<int>(std::lround(m_appearance.scale * 100));
}

void AnaLabelObj::SetScale(int percent)
{
    percent = ClampScalePercent(percent);
    // Compared in whole percents, so a scale that already rounds to the wanted one keeps its exact
    // value and its layout.
    if (percent != GetScalePercent())
    {
        m_appearance.scale = percent / 100.0;
        InvalidateLayout();
    }
}

void AnaLabelObj::InvalidateView()
{
    if (AnaObjectView* view = GetOwner() ? GetOwner()->GetView() : nullptr)
        view->InvalidateObject(this, 0);
}

void AnaLabelObj::Refresh()
{
    if (!GetLabeledObject())
        return;
    // The view is told twice: first for the area the label covers as last laid out, then, with the
    // layout dropped, for the area it will cover. With one call the old or the new box could stay
    // unpainted.
    InvalidateView();
    InvalidateLayout();
    InvalidateView();
}

// The owner is asked each time which object the label belongs to. A label reported as its own
// object counts as having none, which keeps the calls on the labeled object from coming back here.
AnaObject* AnaLabelObj::GetLabeledObject() const
{
    AnaObjectOwner* owner = GetOwner();
    AnaObject* labeled = owner ? owner->GetLabeledObject(const_cast<AnaLabelObj*>(this)) : nullptr;
    return labeled == this ? nullptr : labeled;
}

// The base class rectangle is a one-pixel square at the anchor, not the box. It has to follow each
// change of the anchor, since Move measures a shift by its corner.
void AnaLabelObj::FollowAnchor()
{
    const CPoint p = m_anchor.point.Floor();
    SetRect(CRect(p.x, p.y, p.x + 1, p.y + 1));
}

// A floor can only raise the one in force: within a floor of 1.2, one of 0.9 leaves 1.2 standing.
// The value found here is put back by the destructor, so nested floors must end in reverse order.
LabelTextFloor::LabelTextFloor(double minimumScale) : m_previous(LabelTextFloorShare())
{
    if (std::isfinite(minimumScale) && minimumScale > m_previous)
        LabelTextFloorShare() = minimumScale;
    // A picture's labels find their places anew.
    AnaLabelObj::ForgetPicturePlacements();
}

LabelTextFloor::~LabelTextFloor()
{
    LabelTextFloorShare() = m_previous;
    AnaLabelObj::ForgetPicturePlacements();
}

void AnaLabelObj::ForgetPicturePlacements()
{
    PicturePlacements().clear();
}

double LabelTextFloor::Current()
{
    return LabelTextFloorShare();
}

// 1 at the standard zoom, so a zoom of 2 against a standard of 4 gives 0.5. Without an owner or a
// usable zoom the text keeps its plain size.
double AnaLabelObj::CurrentZoomRatio() const
{
    AnaObjectOwner* owner = GetOwner();
    if (!owner)
        return 1.0;
    const double standard = owner->GetStandardZoom();
    const double ratio = standard > 0 ? owner->GetZoom() / standard : 1.0;
    return std::isfinite(ratio) && ratio > 0 ? ratio : 1.0;
}

CGeoPoint AnaLabelObj::AnchorToView(const CGeoPoint& offset) const
{
    return AnchorToView(m_anchor, offset);
}

// The offset is added in image coordinates, before the transform, so the box's distance from its
// anchor grows with the zoom. The shift to a pixel's centre is in view pixels and has to come
// after it.
CGeoPoint AnaLabelObj::AnchorToView(const AnaObjectAnchor& anchor, const CGeoPoint& offset) const
{
    const ImageTransform* transform = GetOwner() ? GetOwner()->GetImageTransform() : nullptr;
    CGeoPoint p = ImageGeo2View(transform, anchor.point + offset, ImageTransform::kMapAll);
    if (anchor.pixelCenter)
    {
        const int shift = PixelCenterShift(transform);
        p = p + CGeoPoint(shift, shift);
    }
    return p;
}

// Undoes the transform alone. The pixel centre shift that AnchorToView adds is not taken off here;
// KeepBoxInPicture subtracts it before its point comes back through PlaceAt.
CGeoPoint AnaLabelObj::ViewToImage(const CGeoPoint& view) const
{
    const ImageTransform* transform = GetOwner() ? GetOwner()->GetImageTransform() : nullptr;
    return View2ImageGeo(transform, view, ImageTransform::kMapAll);
}

// Anchor plus offset gives the wanted centre again, whichever point the object picks: centre (50,
// 20) with nearest point (40, 30) stores the offset (10, -10).
void AnaLabelObj::PlaceAt(AnaObject* labeled, const CGeoPoint& viewCentre)
{
    const CGeoPoint c = ViewToImage(viewCentre);
    AnaObjectAnchor anchor;
    anchor.point = c;
    labeled->GetNearestPoint(c, anchor);
    m_anchor = anchor;
    m_boxOffset = c - m_anchor.point;
    FollowAnchor();
}

// Holds the box's centre still in the image while the anchor moves to the object's point nearest
// to it. The offset is therefore computed again from the same centre.
void AnaLabelObj::Reanchor(AnaObject* labeled)
{
    if (!labeled)
        return;
    // A loaded label without a stored position has only its offset. The object's centre stands in
    // as the anchor so that the offset has something to start from.
    if (m_anchorPending)
    {
        const CPoint centre = labeled->GetCenter();
        m_anchor.point = ViewToImage(CGeoPoint(centre.x, centre.y));
        m_anchorPending = false;
    }
    const CGeoPoint c = m_anchor.point + m_boxOffset;
    AnaObjectAnchor anchor;
    anchor.point = c;
    labeled->GetNearestPoint(c, anchor);
    m_anchor = anchor;
    m_boxOffset = c - m_anchor.point;
    FollowAnchor();
    KeepBoxInPicture(labeled);
}

void AnaLabelObj::KeepBoxInPicture(AnaObject* labeled)
{
    const CRect picture = PictureInView();
    if (picture.IsRectEmpty())
        return;
    // BoxAt works from the measured sizes, so the layout must be current first. The object is
    // passed on because the label may not be attached yet.
    UpdateLayoutFor(labeled, nullptr);
    const CGeoPoint centre = AnchorToView(m_boxOffset);
    const CRect box = BoxAt(centre.Floor());
    const CRect kept = LabelBoxInsidePicture(box, picture, ObjectExtentInView(labeled, nullptr));
    if (kept == box)
        return;
    // The whole-pixel move is added to the unrounded centre, so its fraction is kept and repeated
    // calls do not make the box creep.
    CGeoPoint moved = centre + CGeoPoint(kept.left - box.left, kept.top - box.top);
    if (m_anchor.pixelCenter)
    {
        // AnchorToView put this shift into the centre; left in, PlaceAt would store it as part of
        // the offset.
        const int shift = PixelCenterShift(GetOwner() ? GetOwner()->GetImageTransform() : nullptr);
        moved = moved - CGeoPoint(shift, shift);
    }
    PlaceAt(labeled, moved);
}

CRect AnaLabelObj::PictureInView() const
{
    const CThermo* thermo = GetThermo();
    // An empty rectangle tells the callers that there is no picture to keep to, and they leave the
    // box where it is.
    if (!thermo || thermo->m_width <= 0 || thermo->m_height <= 0)
        return CRect();
    // The image's rectangle in view coordinates, whatever way the view turns it.
    const ImageTransform* transform = GetOwner() ? GetOwner()->GetImageTransform() : nullptr;
    // All four corners are mapped because a turned or mirrored view can make any of them the
    // leftmost or topmost.
    double left = HUGE_VAL, top = HUGE_VAL, right = -HUGE_VAL, bottom = -HUGE_VAL;
    for (const CGeoPoint& corner : {CGeoPoint(0, 0), CGeoPoint(thermo->m_width, 0), CGeoPoint(0, thermo->m_height),
                                    CGeoPoint(thermo->m_width, thermo->m_height)})
    {
        const CGeoPoint p = ImageGeo2View(transform, corner, ImageTransform::kMapAll);
        left = std::min(left, p.x);
        top = std::min(top, p.y);
        right = std::max(right, p.x);
        bottom = std::max(bottom, p.y);
    }
    // The limit keeps the corners well within the int range for the conversions below.
    if (!std::isfinite(left) || !std::isfinite(top) || !std::isfinite(right) || !std::isfinite(bottom) ||
        std::max({std::fabs(left), std::fabs(top), std::fabs(right), std::fabs(bottom)}) > 1e9)
        return CRect();
    // Rounds inwards, so the rectangle does not reach past the image: 10.3 to 99.7 becomes 11 to
    // 99.
    return CRect(static_cast<int>(std::ceil(left)), static_cast<int>(std::ceil(top)),
                 static_cast<int>(std::floor(right)), static_cast<int>(std::floor(bottom)));
}

CRect AnaLabelObj::ObjectExtentInView(AnaObject* labeled, CDC* dc) const
{
    CRect extent;
    if (!labeled || !GetOwner())
        return extent;
    GetOwner()->ImageToViewRect(extent, labeled->GetRect());
    extent.NormalizeRect();
    MeasuringDC measure(dc, GetOwner(), nullptr);
    CRect caption = labeled->GetCaptionBox(measure.Get());
    caption.NormalizeRect();
    if (!caption.IsRectEmpty())
        extent.UnionRect(extent, caption);
    return extent;
}

// Carries the anchor along when the object is moved or resized, then lets Reanchor find the
// nearest point for the box. The two rectangles are in the anchor's image coordinates.
void AnaLabelObj::FollowObject(AnaObject* labeled, const CRect& before, const CRect& after)
{
    if (!labeled)
        return;
    if (m_anchorPending)
    {
        // No anchor of its own yet: it is taken from the object as it is now.
        Reanchor(labeled);
        return;
    }
    CRect from = before;
    CRect to = after;
    from.NormalizeRect();
    to.NormalizeRect();
    // Along each axis the old extent maps onto the new one; an object without extent there moves
    // its point with its centre.
    const auto map = [](double v, double from0, double from1, double to0, double to1)
    {
        // Without this the division below would be by zero. A point going from 10..10 to 14..18
        // moves by (32 - 20) / 2 = 6. Otherwise the position is scaled: in 10..30 becoming 20..60,
        // 15 maps to 30.
        if (from1 == from0)
            return v + (to0 + to1 - from0 - from1) / 2;
        return to0 + (v - from0) * (to1 - to0) / (from1 - from0);
    };
    m_anchor.point = CGeoPoint(map(m_anchor.point.x, from.left, from.right, to.left, to.right),
                               map(m_anchor.point.y, from.top, from.bottom, to.top, to.bottom));
    Reanchor(labeled);
}

// ---- layout ----

void AnaLabelObj::BuildLines(AnaObject* labeled)
{
    m_lines.clear();
    // An object that is not complete shows its caption alone, without any values.
    if (!labeled->TestState(e_StateComplete))
    {
        m_lines.push_back({CString(), GetObjectCaption(labeled, true)});
        return;
    }
    std::vector<AnaObjectPropertyInfo> infos;
    for (const CString& id : m_displayedProperties)
    {
        AnaObjectPropertyInfo info;
        // An id the object does not know gives no line, but stays in the list of displayed
        // properties.
        if (labeled->GetPropertyInfo(id, info))
            infos.push_back(info);
    }
    AnaObjectOwner* owner = GetOwner();
    const CThermo* thermo = GetThermo();
    const CReferenceTemperature* reference = owner ? owner->GetReferenceTemperature() : nullptr;
    if (infos.size() == 1 && (infos[0].flags & kFlagValueOnly))
    {
        m_lines.push_back({CString(), FormatPropertyValue(thermo, reference, infos[0], true)});
        return;
    }
    for (const AnaObjectPropertyInfo& info : infos)
    {
        const CString& name = info.shortCaption.IsEmpty() ? info.caption : info.shortCaption;
        m_lines.push_back({name + ": ", FormatPropertyValue(thermo, reference, info, true)});
    }
}

void AnaLabelObj::Measure(CDC* dc)
{
    // The font is the one DrawShape draws with; measuring with another would make box and text
    // disagree.
    MeasuringDC measure(dc, GetOwner(), GetFont());
    m_titleWidth = 0;
    m_titleHeight = 0;
    if (!m_caption.IsEmpty())
    {
        const CSize size = measure->GetTextExtent(m_caption);
        m_titleWidth = size.cx;
        m_titleHeight = static_cast<int>(std::ceil(0.8 * size.cy));
    }
    m_captionWidth = 0;
    m_valueWidth = 0;
    m_lineHeight = 0;
    double total = 0;
    for (const Line& line : m_lines)
    {
        m_captionWidth = std::max(m_captionWidth, static_cast<int>(measure->GetTextExtent(line.caption).cx));
        // An empty value is measured as a space so that its line still has a height. Names and
        // values are measured apart because the values start in a column of their own.
        const CSize value = measure->GetTextExtent(line.value.IsEmpty() ? CString(" ") : line.value);
        m_valueWidth = std::max(m_valueWidth, static_cast<int>(value.cx));
        // Lines are set at 0.8 of the text height: a height of 20 takes 16, and three lines take
        // 48. The height stays a double so that rounding does not add up over the lines.
        const double h = 0.8 * value.cy;
        m_lineHeight = std::max(m_lineHeight, h);
        total += h;
    }
    m_linesHeight = static_cast<int>(std::lround(total));
}

void AnaLabelObj::UpdateLayout(CDC* dc)
{
    UpdateLayoutFor(GetLabeledObject(), dc);
}

void AnaLabelObj::UpdateLayoutFor(AnaObject* labeled, CDC* dc)
{
    // The layout holds for the size of the text it was measured with.
    const double factor = LabelFontFactor(CurrentZoomRatio(), m_appearance.scale);
    // The font factor is the key of the measured layout. Zoom, scale and the picture's floor all
    // enter it, so a change in any of them measures again, while a different DC alone does not.
    if (m_layoutZoom == factor)
        return;
    // Leaves the key as it was, so the next call tries again once there is an object.
    if (!labeled)
        return;
    BuildLines(labeled);
    Measure(dc);
    m_layoutZoom = factor;
}

CSize AnaLabelObj::GetBoxSize() const
{
    // The 4 added to the width is the margin of 2 pixels on each side that DrawShape keeps. A
    // title of 30 by 13 over lines of 50 by 32 gives 54 by 47, with 2 between title and lines.
    const int w = std::max(m_titleWidth, m_captionWidth + m_valueWidth);
    int h = m_linesHeight + m_titleHeight;
    if (m_linesHeight > 0 && m_titleHeight > 0)
        h += 2;
    // A label with next to no text still gets a box large enough to see and to grab.
    if (w < 10 && h < 10)
        return CSize(14, 10);
    return CSize(w + 4, h);
}

CGeoPoint AnaLabelObj::BoxCentreInView() const
{
    const CGeoPoint centre = AnchorToView(m_boxOffset);
    // The text's size as the zoom gives it, and as drawn: larger while a fixed-size picture sets a
    // floor. The object's own marks (a spot's cross and name) keep their size in every picture, so
    // the box keeps its distance to them only when that distance grows with its text.
    const double natural = CurrentZoomRatio() * m_appearance.scale;
    const double used = LabelFontFactor(CurrentZoomRatio(), m_appearance.scale);
    if (!std::isfinite(natural) || natural <= 0 || !(used > natural))
        return centre;
    const CGeoPoint anchor = AnchorToView(CGeoPoint());
    // With zoom ratio 0.5, scale 1 and a floor of 1 the text is drawn twice its natural size, so a
    // box 20 pixels from its anchor moves out to 40.
    return anchor + (centre - anchor) * (used / natural);
}

CRect AnaLabelObj::PlaceBoxInPicture(const CRect& natural) const
{
    // Placed already in this picture: the same place for every question about it.
    std::vector<PicturePlacement>& placed = PicturePlacements();
    // Drawing and arrow both ask for the box, and the answer must not change between them. A
    // different size means a new layout, for which the label is placed again.
    for (const PicturePlacement& p : placed)
        if (p.label == this && p.box.Size() == natural.Size())
            return p.box;
    const CRect picture = PictureInView();
    if (picture.IsRectEmpty())
        return natural;

    // What a box must leave free: the boxes of the labels placed before it, and the spots' marks
    // and names.
    std::vector<CRect> taken;
    for (const PicturePlacement& p : placed)
        if (p.label != this)
            taken.push_back(p.box);
    // The first entries of taken are label boxes and the rest are spot marks; the fallback below
    // tests only the first group.
    const size_t labels = taken.size();
    if (AnaObjectOwner* owner = GetOwner())
    {
        MeasuringDC measure(nullptr, owner, nullptr);
        for (AnaObject* object : owner->GetObjects())
            if (object && object != this && IsPointObject(object))
            {
                CRect marks = object->GetCaptionBox(measure.Get());
                marks.NormalizeRect();
                taken.push_back(marks);
            }
    }
    const auto inside = [&](const CRect& box) { return LabelBoxInside(box, picture); };
    const auto free = [&](const CRect& box)
    {
        // IntersectRect finds nothing in common for boxes that merely touch or for empty
        // rectangles, so a spot without a caption blocks nothing.
        CRect common;
        return std::none_of(taken.begin(), taken.end(), [&](const CRect& t) { return common.IntersectRect(box, t); });
    };
    const auto movedIn = [&](const CRect& box) { return LabelBoxMovedIn(box, picture); };
    // Where it stands; when that is outside or not free, beside its object, above it first; then on the other side of
    // its object's middle (across, beside, both), as it is and each moved back in: the first that is
    // inside and free, else the first moved in that leaves the other labels free, else its own place
    // moved in.
    AnaObject* labeled = GetLabeledObject();
    const CPoint middle = labeled ? labeled->GetCenter() : natural.CenterPoint();
    const auto mirrored = [&](bool horizontally, bool vertically)
    {
        CRect box = natural;
        // Reflects the box about the object's middle: a box from 60 to 80 with the middle at 50
        // moves by 100 - 140 = -40 and runs from 20 to 40.
        if (horizontally)
            box.OffsetRect(static_cast<int>(2 * int64_t(middle.x) - (int64_t(box.left) + box.right)), 0);
        if (vertically)
            box.OffsetRect(0, static_cast<int>(2 * int64_t(middle.y) - (int64_t(box.top) + box.bottom)));
        return box;
    };
    const CRect ways[] = {natural, mirrored(false, true), mirrored(true, false), mirrored(true, true)};
    std::vector<CRect> candidates(std::begin(ways), std::end(ways));
    // These come last, so each place as it is gets its chance before one that was pushed in from
    // an edge.
    for (const CRect& way : ways)
        candidates.push_back(movedIn(way));
    const CRect object = ObjectExtentInView(labeled, nullptr);
    if (!(inside(natural) && free(natural)) && !object.IsRectEmpty())
    {
        const std::array<CRect, 3> beside = LabelBoxesBesideObject(natural, picture, object);
        // Goes right behind the natural place, ahead of the mirrored ones. The search takes the
        // first that fits, so the order of this list is the order of preference.
        candidates.insert(candidates.begin() + 1, beside.begin(), beside.end());
    }
    // Counted from the end because the places beside the object may or may not have been inserted:
    // 11 candidates give 7, 8 give 4.
    const size_t firstMovedIn = candidates.size() - std::size(ways);
    CRect chosen = movedIn(natural);
    if (const auto best = std::find_if(candidates.begin(), candidates.end(),
                                       [&](const CRect& box) { return inside(box) && free(box); });
        best != candidates.end())
        chosen = *best;
    else
    {
        // Nothing was both inside and free. Now spot marks may be covered, but other labels still
        // may not; failing that too, the natural place moved in stands.
        for (size_t i = firstMovedIn; i < candidates.size(); ++i)
        {
            CRect common;
            const bool apart = std::none_of(taken.begin(), taken.begin() + static_cast<std::ptrdiff_t>(labels),
                                            [&](const CRect& t) { return common.IntersectRect(candidates[i], t); });
            if (apart)
            {
                chosen = candidates[i];
                break;
            }
        }
    }
    // Keeps a single entry per label when its size has changed. Labels asked later must leave this
    // box free, so the result depends on the order in which labels are asked.
    std::erase_if(placed, [this](const PicturePlacement& p) { return p.label == this; });
    placed.push_back({this, chosen});
    return chosen;
}

// Takes the horizontal edges from one centred rectangle and the vertical ones from the other. The
// size is the measured one, so the layout has to be current.
CRect AnaLabelObj::BoxAt(const CPoint& centre) const
{
    const CSize size = GetBoxSize();
    const CRect h = CenterRectH(centre.x, 0, size);
    const CRect v = CenterRectV(0, centre.y, size);
    return CRect(h.left, v.top, h.right, v.bottom);
}

// Does not measure, so it relies on UpdateLayout having run, as GetBoxRect sees to.
CRect AnaLabelObj::BoxRectFromLayout() const
{
    const CRect box = BoxAt(BoxCentreInView().Floor());
    return LabelTextFloorShare() > 0 ? PlaceBoxInPicture(box) : box;
}

CRect AnaLabelObj::GetBoxRect(CDC* dc)
{
    UpdateLayout(dc);
    return BoxRectFromLayout();
}

// Two equal points stand for no arrow; DrawShape tests for that.
std::pair<CPoint, CPoint> AnaLabelObj::ArrowEnds(const CRect& box) const
{
    const CPoint s = box.CenterPoint();
    AnaObjectAnchor anchor = m_anchor;
    // A box that a fixed-size picture moved to stay inside points to the object's point nearest to
    // where it stands now.
    if (LabelTextFloorShare() > 0)
        if (AnaObject* labeled = GetLabeledObject())
        {
            // The box is compared with the place it would have by itself; a difference means
            // PlaceBoxInPicture moved it. The new anchor goes into a local copy, so the stored one
            // is untouched by drawing a picture.
            if (BoxAt(BoxCentreInView().Floor()) != box)
            {
                const CGeoPoint at = ViewToImage(CGeoPoint(s.x, s.y));
                anchor.point = at;
                labeled->GetNearestPoint(at, anchor);
            }
        }
    const CGeoPoint end = AnchorToView(anchor, CGeoPoint());
    const std::pair<CPoint, CPoint> none{s, s};
    const CGeoRect area(box);
    // The anchor lies under the box, so there is nothing to point at.
    if (area.Contains(end))
        return none;
    const CGeoSegment cut = Cut(CGeoSegment(CGeoPoint(s.x, s.y), end), area);
    const double length = cut.Length();
    // The arrow starts 4 pixels along the cut and stops the anchor's margin, at least 4, before
    // its end. A length of 30 with margin 0 runs from 4 to 26.
    const double c = std::max(anchor.margin, 4);
    // Too short for both gaps, as 7 is with margin 0. Written as a negated comparison, it also
    // turns away a NaN length before the division.
    if (!(length >= c + 4))
        return none;
    const CGeoPoint d = (cut.b - cut.a) * (1.0 / length);
    return {(cut.a + d * 4.0).Floor(), (cut.a + d * (length - c)).Floor()};
}

std::pair<CPoint, CPoint> AnaLabelObj::GetArrow(CDC* dc)
{
    return ArrowEnds(GetBoxRect(dc));
}

// An active actuator wins over an alarm, and both win over the label's own colours. Both also
// force an opaque fill, so a label that is otherwise transparent gets a painted box.
void AnaLabelObj::GetDrawColours(AnaObject* labeled, DWORD& fill, DWORD& text) const
{
    fill = m_appearance.fillColor;
    text = m_appearance.textColor;
    if (!labeled)
        return;
    const AnaObjectActuatorStatus& actuator = labeled->GetActuatorStatus();
    if (actuator.active)
    {
        fill = static_cast<DWORD>(actuator.value1) | kOpaque;
        text = static_cast<DWORD>(actuator.value2) | kOpaque;
        return;
    }
    const CAlarmRange& range = labeled->GetAlarmRange();
    if (!range.IsAlarmEnabled())
        return;
    double minimum = 0, maximum = 0, average = 0;
    labeled->GetMinMaxAvg(minimum, maximum, average);
    // With the object's values inside the range, the label keeps its own colours.
    const CAlarmRange::State state = range.GetAlarmState(minimum, maximum);
    if (state == CAlarmRange::e_Below || state == CAlarmRange::e_Above)
    {
        fill = RgbToOpaqueArgb(AlarmRangeTypeToColor(0, state == CAlarmRange::e_Above ? 1 : 0));
        text = 0xFFFFFFFF;
    }
}

// ---- AnaObject ----

bool AnaLabelObj::HitTest(const CPoint& viewPoint, int& distance)
{
    CRect box = GetBoxRect(nullptr);
    box.NormalizeRect();
    if (!box.PtInRect(viewPoint))
        return false;
    // The distance to the nearest edge: in a box of 40 by 20, the point (5, 8) gives 5. The arrow
    // does not count as part of the label here.
    distance = std::min(std::min(viewPoint.x - box.left, box.right - viewPoint.x),
                        std::min(viewPoint.y - box.top, box.bottom - viewPoint.y));
    return true;
}

int AnaLabelObj::HitTestHandle(const CPoint& viewPoint, bool /*enabled*/)
{
    // Tried from 1 upwards, so a corner is found before handle 5, whose rectangle is the whole
    // box. Zero means none was hit.
    for (int i = 1; i <= GetHandleCount(); ++i)
    {
        CRect r = GetHandleRect(i);
        r.NormalizeRect();
        r.InflateRect(1, 1);
        if (r.PtInRect(viewPoint))
            return i;
    }
    return 0;
}

bool AnaLabelObj::Move(const CRect& start, const CPoint& from, const CPoint& to)
{
    const CPoint before = GetRect().TopLeft();
    if (!AnaObject::Move(start, from, to))
        return false;
    const CPoint after = GetRect().TopLeft();
    // The base class moves the one-pixel rectangle in whole units; adding that difference to the
    // exact anchor keeps its fraction. The offset is unchanged, so the box goes along.
    m_anchor.point = m_anchor.point + CGeoPoint(after.x - before.x, after.y - before.y);
    FollowAnchor();
    return true;
}

bool AnaLabelObj::MoveHandle(int handle, const CPoint& handleStart, const CPoint& mouseDown, const CPoint& mouseNow)
{
    // Only the box itself can be dragged; the corners 1 to 4 mark the selection.
    if (handle != 5)
        return false;
    AnaObject* labeled = GetLabeledObject();
    if (!labeled)
        return true;
    const CPoint c = handleStart + (mouseNow - mouseDown);
    // Picks a new anchor for each position, so the arrow slides along the object while the box is
    // dragged.
    PlaceAt(labeled, CGeoPoint(c.x, c.y));
    return true;
}

CPoint AnaLabelObj::GetHandlePoint(int i) const
{
    // The cast is needed because GetBoxRect may have to measure the text again, which changes the
    // stored layout.
    CRect box = const_cast<AnaLabelObj*>(this)->GetBoxRect(nullptr);
    if (i == 5)
        return box.CenterPoint();
    const int grow = CScreenDPIInfo::Instance().ToScreenDPI(2);
    box.InflateRect(grow, grow);
    switch (i)
    {
    case 1:
        return box.TopLeft();
    case 2:
        // The right and bottom edges of a CRect lie just outside it, hence the 1 taken off.
        return CPoint(box.right - 1, box.top);
    case 3:
        return CPoint(box.right - 1, box.bottom - 1);
    case 4:
        return CPoint(box.left, box.bottom - 1);
    default:
        return CPoint(0, 0);
    }
}

CRect AnaLabelObj::GetHandleRect(int i) const
{
    if (i == 5)
        return const_cast<AnaLabelObj*>(this)->GetBoxRect(nullptr);
    return AnaObject::GetHandleRect(i);
}

HCURSOR AnaLabelObj::GetHandleCursor(int /*i*/) const
{
    CWinApp* app = AfxGetApp();
    return app ? app->LoadCursor(kLabelCursor) : AnaObject::GetHandleCursor(0);
}

bool AnaLabelObj::TestState(int n) const
{
    return n == e_StateKeyMovable ? false : AnaObject::TestState(n);
}

CString AnaLabelObj::GetName(bool /*withMark*/) const
{
    return CString();
}

bool AnaLabelObj::GetCommandInfo(UINT command, CString& key, CString& text, UINT& flags)
{
    return GetPropertiesCommandInfo(command, key, text, flags);
}

void AnaLabelObj::ExecuteCommand(UINT command)
{
    if (command != kCommandProperties)
        return;
    AnaObjectOwner* owner = GetOwner();
    CWnd* parent = owner && owner->GetView() ? owner->GetView()->GetWindow() : nullptr;
    LabelObjectDialog dialog(this, parent);
    // The dialog may have turned the label off, so this very label can be among those deleted. The
    // owner was fetched beforehand, and no member may be used after this call.
    if (dialog.DoModal() == IDOK)
        DeleteHiddenLabels(owner);
}

// Keeps the alarm line in step with the object's alarm. The search comes first so that setting a
// range twice does not add the line twice.
void AnaLabelObj::OnAlarmRangeSet(AnaObject* labeled)
{
    const auto it = std::find(m_displayedProperties.begin(), m_displayedProperties.end(), CString(kAlarmProperty));
    const bool shown = it != m_displayedProperties.end();
    if (labeled->GetAlarmRange().IsAlarmEnabled())
    {
        if (!shown)
            m_displayedProperties.push_back(kAlarmProperty);
    }
    else if (shown)
        m_displayedProperties.erase(it);
    InvalidateLayout();
    InvalidateView();
}

void AnaLabelObj::OnAppMessage(int code, int /*parameter*/, void* data)
{
    auto* object = static_cast<AnaObject*>(data);
    AnaObjectOwner* owner = GetOwner();
    // True when the message is about the very object this label belongs to.
    const bool ours = object && object != this && owner && owner->IsLabelOf(object, this);
    switch (code)
    {
    case kMsgFrameSelected:
    case kMsgTransformChanged:
        InvalidateLayout();
        break;
    case kMsgObjectAdded:
        if (ours)
        {
            InvalidateView();
            InvalidateLayout();
            // An anchor still pending after loading is settled here, when the object is there to
            // ask. The view is told before and after because the box may move.
            Reanchor(object);
            InvalidateView();
        }
        break;
    case kMsgObjectChanged:
    case kMsgObjectDragged:
        // A message without an object is taken to concern this label as well.
        if (ours || !object)
            Refresh();
        break;
    case kMsgActuatorChanged:
        if (ours)
        {
            // The actuator can change the label's colours, see GetDrawColours, so it has to be
            // painted again.
            InvalidateView();
            InvalidateLayout();
            InvalidateView();
        }
        break;
    case kMsgAlarmRangeSet:
        if (ours)
            OnAlarmRangeSet(object);
        break;
    case kMsgReferenceChanged:
    case kMsgCompositeChanged:
        Refresh();
        break;
    default:
        break;
    }
}

void AnaLabelObj::Load(IIStream* stream)
{
    // Set before the stored properties are read, since LoadProperty clears it when a position
    // turns up.
    m_anchorPending = true;
    // SaveProperties leaves out a scale of 100 percent, a visible arrow, an empty caption and a
    // zero margin. They must be reset here, or the user's defaults taken in Init would stand in
    // for what was left out.
    m_appearance.scale = 1.0;
    m_appearance.show = true;
    m_appearance.showArrow = true;
    m_caption.Empty();
    m_anchor.margin = 0;
    AnaObject::Load(stream);
    if (GetLabeledObject())
        InvalidateLayout();
    // The base class rectangle may not match the anchor just read, so it is set again at the end.
    FollowAnchor();
}

void AnaLabelObj::SaveProperties(IOStream* stream) const
{
    AnaObject::SaveProperties(stream);
    WritePoint(stream, "position", m_anchor.point);
    if (m_anchor.margin != 0)
    {
        stream->BeginRecordOut("pos_offset");
        stream->WriteInt(m_anchor.margin);
    }
    // Written in either case, unlike the margin, because Load does not reset it.
    stream->BeginRecordOut("pos_pixel_center");
    stream->WriteBool(m_anchor.pixelCenter ? 1 : 0);
    WritePoint(stream, "box_offset", m_boxOffset);
    if (GetScalePercent() != 100)
    {
        stream->BeginRecordOut("scale");
        stream->WriteInt(GetScalePercent());
    }
    stream->BeginRecordOut("color_arrow");
    // Colours travel as signed integers with the same bits: 0xFFFFFFFF is written as -1 and cast
    // back in LoadProperty.
    stream->WriteInt(static_cast<int>(m_appearance.arrowColor));
    stream->BeginRecordOut("color_fill");
    stream->WriteInt(static_cast<int>(m_appearance.fillColor));
    stream->BeginRecordOut("color_text");
    stream->WriteInt(static_cast<int>(m_appearance.textColor));
    if (!m_appearance.showArrow)
    {
        stream->BeginRecordOut("show_arrow");
        stream->WriteBool(0);
    }
    if (!m_caption.IsEmpty())
    {
        stream->BeginRecordOut("text_caption");
        stream->WriteStr(m_caption);
    }
    stream->BeginRecordOut("displayed_props");
    stream->WriteStr(JoinIds(m_displayedProperties));
}

bool AnaLabelObj::LoadProperty(IIStream* stream, const CString& key)
{
    // The base class has first claim on a key. False at the end tells the caller that the key
    // belongs to neither.
    if (AnaObject::LoadProperty(stream, key))
        return true;
    if (key == "position")
    {
        m_anchor.point = ReadPoint(stream);
        m_anchorPending = false;
    }
    else if (key == "object_position_x")
    {
        // The position and the offset may also come one coordinate to a record. SaveProperties
        // writes them as pairs, so these keys are only read.
        m_anchor.point.x = ReadFiniteDouble(stream);
        m_anchorPending = false;
    }
    else if (key == "object_position_y")
    {
        m_anchor.point.y = ReadFiniteDouble(stream);
        m_anchorPending = false;
    }
    else if (key == "pos_offset")
        m_anchor.margin = stream->ReadInt();
    else if (key == "pos_pixel_center")
        m_anchor.pixelCenter = stream->ReadBool() != 0;
    else if (key == "box_offset")
        m_boxOffset = ReadPoint(stream);
    else if (key == "label_offset_x")
        m_boxOffset.x = ReadFiniteDouble(stream);
    else if (key == "label_offset_y")
        m_boxOffset.y = ReadFiniteDouble(stream);
    else if (key == "scale")
        SetScale(stream->ReadInt());
    else if (key == "color_arrow")
        m_appearance.arrowColor = static_cast<DWORD>(stream->ReadInt());
    else if (key == "color_fill")
        m_appearance.fillColor = static_cast<DWORD>(stream->ReadInt());
    else if (key == "color_text")
        m_appearance.textColor = static_cast<DWORD>(stream->ReadInt());
    else if (key == "show_arrow")
        m_appearance.showArrow = stream->ReadBool() != 0;
    else if (key == "text_caption")
        m_caption = stream->ReadStr();
    else if (key == "displayed_props")
    {
        const CString text = stream->ReadStr();
        std::vector<CString> ids;
        int pos = 0;
        for (;;)
        {
            // An empty word ends the list, so nothing after it would be read.
            CString id = GetNextWord(text, pos, ',');
            if (id.IsEmpty())
                break;
            ids.push_back(id);
        }
        m_displayedProperties = std::move(ids);
    }
    else
        return false;
    InvalidateLayout();
    return true;
}

bool AnaLabelObj::IsOutside(const CRect& /*rect*/) const
{
    // The rectangle held by the base class is one pixel at the anchor and tells nothing about
    // where the box stands, so it is not consulted.
    return false;
}

CFont* AnaLabelObj::GetFont() const
{
    // Uses the same factor that UpdateLayoutFor keeps as its key, so a font of another size comes
    // with a new measurement.
    return CSystemFontManager::Instance().GetGUIFontTT(LabelFontFactor(CurrentZoomRatio(), m_appearance.scale), 0);
}

void AnaLabelObj::GetBoundingRect(CRect& rect, CDC* dc)
{
    const CRect box = GetBoxRect(dc);
    const auto [s, e] = ArrowEnds(box);
    rect = CRect(s, e);
    rect.NormalizeRect();
    // The corners of the line do not cover the arrowhead, which reaches 2 pen widths to each side,
    // nor the soft edge of the smoothed line.
    rect.InflateRect(3, 3);
    rect.UnionRect(rect, box);
    for (int i = 1; i <= GetHandleCount(); ++i)
    {
        // The corner handles stand a little outside the box and would leave traces if they were
        // not counted in.
        CRect h = GetHandleRect(i);
        h.NormalizeRect();
        rect.UnionRect(rect, h);
    }
}

void AnaLabelObj::DrawShape(CDC* dc, bool /*highlighted*/, bool fast)
{
    if (fast || !dc || !m_appearance.show)
        return;
    const CRect box = GetBoxRect(dc);
    DWORD fill = 0, text = 0;
    GetDrawColours(GetLabeledObject(), fill, text);
    const bool filled = !IsTransparent(fill);
    if (filled)
    {
        // The block ends the GDI+ object before GDI draws text on the same DC; GDI+ may hold back
        // its output until then.
        Gdiplus::Graphics graphics(dc->GetSafeHdc());
        Gdiplus::SolidBrush brush(Gdiplus::Color(static_cast<Gdiplus::ARGB>(fill)));
        graphics.FillRectangle(&brush, box.left, box.top, box.Width(), box.Height());
    }

    MeasuringDC draw(dc, GetOwner(), GetFont());
    const int left = box.left + 2;
    const int right = box.right - 2;
    const double lift = m_lineHeight / 0.8 * 0.1;
    const UINT format = DT_LEFT | DT_TOP | DT_SINGLELINE | DT_NOCLIP | DT_NOPREFIX;
    const COLORREF textRgb = ArgbToRgb(text);
    const COLORREF outlineRgb = ArgbToRgb(m_appearance.fillColor);
    const auto put = [&](const CString& s, int x, double y)
    {
        if (s.IsEmpty())
            return;
        const int top = static_cast<int>(std::floor(y));
        // The rectangle is at least one pixel wide even when the text starts at the right margin;
        // DT_NOCLIP lets the text run past it.
        DrawStringOutlined(dc, s, CRect(x, top, std::max(right, x + 1), top + box.Height() + 1), format, textRgb,
                           outlineRgb, !filled);
    };
    put(m_caption, left, box.top - lift);
    for (size_t i = 0; i < m_lines.size(); ++i)
    {
        // Each line's place is computed from the top and rounded down only in put, so rounding
        // errors do not pile up.
        double y = box.top + m_titleHeight - lift + static_cast<double>(i) * m_lineHeight;
        // The same gap that GetBoxSize adds between title and lines; the two must change together.
        if (m_titleHeight > 0)
            y += 2;
        put(m_lines[i].caption, left, y);
        put(m_lines[i].value, left + m_captionWidth, y);
    }

    const auto [s, e] = ArrowEnds(box);
    if (!m_appearance.showArrow || s == e)
        return;
    Gdiplus::Graphics graphics(dc->GetSafeHdc());
    graphics.SetSmoothingMode(Gdiplus::SmoothingModeAntiAlias);
    Gdiplus::Pen pen(Gdiplus::Color(static_cast<Gdiplus::ARGB>(m_appearance.arrowColor)), 1.0f);
    // The line stops 7 widths before its end to make room for the head, so a shorter arrow is
    // drawn as a plain line.
    if (m_arrowCap && Distance(CGeoPoint(s.x, s.y), CGeoPoint(e.x, e.y)) >= 10)
        pen.SetCustomEndCap(m_arrowCap.get());
    graphics.DrawLine(&pen, s.x, s.y, e.x, e.y);
}

// The text is drawn by DrawShape, so there is no separate caption to draw.
void AnaLabelObj::DrawCaption(CDC* /*dc*/) {}

// ---- free functions ----

AnaLabelObj* CreateLabel(AnaObject* object)
{
    if (!object || !object->CanBeLabeled())
        return nullptr;
    AnaObjectOwner* owner = object->GetOwner();
    auto* label = new AnaLabelObj(owner, object);
    // Without an owner the label is still returned, but attached to nothing, and its
    // GetLabeledObject gives null.
    if (owner)
        owner->AttachLabel(object, label);
    return label;
}

AnaLabelObj* CreateLabelIfEnabled(AnaObject* object)
{
    return GetLabelDefaults().show ? CreateLabel(object) : nullptr;
}

void DeleteHiddenLabels(AnaObjectOwner* owner)
{
    if (!owner)
        return;
    // Collected first and deleted together, since deleting while walking the owner's list would
    // change it underfoot.
    std::vector<AnaObject*> hidden;
    for (AnaObject* object : owner->GetObjects())
        if (auto* label = dynamic_cast<AnaLabelObj*>(object); label && !label->GetAppearance().show)
            hidden.push_back(label);
    if (!hidden.empty())
        owner->DeleteObjects(hidden);
}

CString FormatPropertyValue(const CThermo* thermo, const CReferenceTemperature* reference,
                            const AnaObjectPropertyInfo& info, bool withUnit)
{
    // Values are shown with the user's decimal separator.
    CDecimalByLocale decimals(0);
    CString text;
    const CComVariant& value = info.value;
    const bool isReal = value.vt == VT_R4 || value.vt == VT_R8;
    if (isReal)
    {
        const double v = value.vt == VT_R4 ? static_cast<double>(value.fltVal) : value.dblVal;
        if (info.flags & kFlagTemperature)
        {
            // The mark for an unset value must not enter the subtraction, or it would come out
            // looking like a measured difference.
            if (v != AnaPointObj::UnsetValue() && reference && reference->GetEnabled())
            {
                // The reference is stored in kelvin while the value is already in the current
                // unit, so it is converted first: 25 in Celsius against 293.15 K gives 5, shown
                // with a plus sign and between slashes.
                const double d = v - KelvinToCurrentUnit(reference->GetTemperature());
                text = T2SU_NC(thermo, d, -1, withUnit ? 1 : 0);
                if (withUnit)
                {
                    if (d > 0)
                        text = "+" + text;
                    text = "/" + text + "/";
                }
            }
            else
                text = T2SU(thermo, v, -1, withUnit ? 1 : 0);
            // Temperatures leave here because their unit has been dealt with by the calls above;
            // going on could append info.unit as well.
            return text;
        }
        if (info.flags & AnaObjectPropertyInfo::e_AmbientNumber)
            text = T2S(thermo, v);
        else if (info.flags & AnaObjectPropertyInfo::e_EmissivityNumber)
            text = Emissivity2S(v);
        else
            text.Format("%g", v);
    }
    // Values that are not real numbers, such as integers and strings, get their text from the
    // system's conversion. When that fails the text stays empty and gets no unit.
    if (text.IsEmpty())
    {
        CComVariant converted;
        if (SUCCEEDED(VariantChangeType(&converted, &value, 0, VT_BSTR)) && converted.vt == VT_BSTR)
            text = com::StringFromBstr(converted.bstrVal);
    }
    if (withUnit && !text.IsEmpty() && !info.unit.IsEmpty())
        text += PrepareUnit(info.unit);
    return text;
}
} // namespace quarnet
