/*
 * Keeps the real length and unit that a line stands for and draws it as a scale bar. GetFrame
 * turns the first and last vertices into a start, an angle and a length in view pixels; drawing
 * and the bounding box are laid out along a horizontal axis and then turned into place by that
 * frame. DrawShape passes the stored length and the pixel length to ComputeTicks, measures the
 * texts, and lets ChooseLabels drop those that would collide. SetLength and LoadProperty let only
 * positive finite lengths in, because the tick arithmetic divides by the length.
 */
#include "korvalis/analysis/AnaRulerObj.h"

#include "basalt/CoordinateSystem.h"
#include "basalt/KeyState.h"
#include "basalt/Stream.h"
#include "basalt/TranslatorCSV.h"
#include "basalt/WideText.h"
#include "gdi/DC.h"
#include "korvalis/analysis/DialogRulerObj.h"
#include "gdi/GdiPlus.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>

namespace quarnet
{
namespace
{
// The range test relies on the three ruler type ids being consecutive. Given to all three class
// infos, it makes the ruler kinds one family.
bool IsRulerFamily(const AnaObject* object)
{
    return object && object->GetType() >= e_Ruler && object->GetType() <= e_RulerVertical;
}

bool IsPositiveLength(double length)
{
    // Zero, negative, infinite and NaN lengths all fail, so log10 and the divisions below get a
    // usable number.
    return std::isfinite(length) && length > 0;
}

// Rulers longer than this many intervals (60 view pixels each) get no more ticks: a ruler of
// absurd coordinates must not stall drawing.
constexpr int kMaxIntervals = 10000;

// The unit list of the owner's coordinate system, or of an uncalibrated one without an owner.
const CCoordinateSystem& SystemOf(const AnaObjectOwner* owner)
{
    // Static, so that the reference returned for a missing owner or system stays valid after the
    // call.
    static const CCoordinateSystem pixels;
    const CCoordinateSystem* system =
        owner ? const_cast<AnaObjectOwner*>(owner)->GetCoordinateSystem() : nullptr;
    return system ? *system : pixels;
}

bool IsRulerUnit(const CCoordinateSystem& system, int unitIndex)
{
    // The range is tested before GetUnit is asked, and an index of -1 is refused here although
    // Initialise passes it to GetUnit directly.
    return unitIndex >= 0 && unitIndex < system.GetUnitCount() && system.GetUnit(unitIndex).IsUsable();
}

// The colour of rulers: that of object outlines (unlocked).
COLORREF RulerColor()
{
    return RGB(0xFF, 0xFF, 0xFF);
}

std::u16string Wide(const CString& text)
{
    std::u16string wide;
    // A failed conversion yields an empty text, so a half-converted one is never drawn.
    if (!Utf8ToWide(std::string(text.GetString()), wide))
        wide.clear();
    return wide;
}

} // namespace

// The arrowhead at the ruler's end: a filled head 4 pen widths wide, its base 7 widths back.
struct AnaRulerObj::ArrowCap
{
    ArrowCap()
    {
        Gdiplus::GraphicsPath head;
        // Cap coordinates are in pen widths with the line running towards positive y: the tip sits
        // at the line's end, the barbs lie 6 widths back, and the notch between them 4 back.
        const Gdiplus::PointF points[4] = {{0, 0}, {-2, -6}, {0, -4}, {2, -6}};
        head.AddPolygon(points, 4);
        cap = std::make_unique<Gdiplus::CustomLineCap>(&head, nullptr, Gdiplus::LineCapFlat, 7.0f);
    }
    std::unique_ptr<Gdiplus::CustomLineCap> cap;
};

// The ruler's frame of reference in the view: x along the ruler from its start, y to the right
// of its direction. Its length in view pixels comes back in length.
struct AnaRulerObj::Frame
{
    CGeoPoint start;
    double angleDegrees = 0;
    double length = 0;

    // The rotation must come before the translation, otherwise the start itself would swing around
    // the view's origin. With start (100, 50) and 90 degrees, the ruler point (10, 0) turns to (0,
    // 10) and lands at (100, 60).
    void Apply(Gdiplus::Matrix& m) const
    {
        m.Reset();
        m.Rotate(static_cast<Gdiplus::REAL>(angleDegrees), Gdiplus::MatrixOrderAppend);
        m.Translate(static_cast<Gdiplus::REAL>(start.x), static_cast<Gdiplus::REAL>(start.y),
                    Gdiplus::MatrixOrderAppend);
    }
};

const AnaObjectClassInfo& AnaRulerObj::GetClassInfo(int typeId)
{
    // The infos are function statics, so the returned references hold for the rest of the program.
    static const AnaObjectClassInfoImpl<AnaRulerObj> free(GetObjectTypeKey(e_Ruler), e_Ruler, &IsRulerFamily);
    static const AnaObjectClassInfoImpl<AnaRulerObj> horizontal(GetObjectTypeKey(e_RulerHorizontal),
                                                                e_RulerHorizontal, &IsRulerFamily);
    static const AnaObjectClassInfoImpl<AnaRulerObj> vertical(GetObjectTypeKey(e_RulerVertical), e_RulerVertical,
                                                              &IsRulerFamily);
    switch (typeId)
    {
    case e_RulerHorizontal:
        return horizontal;
    case e_RulerVertical:
        return vertical;
    default:
        return free;
    }
}

AnaRulerObj::AnaRulerObj(const AnaObjectClassInfo* info, AnaObjectOwner* owner, int index)
    : AnaBaseLineObj(info, owner, index)
{
    Initialise();
}

// The index -1 leaves the numbering to AnalysisObjects::AddObject, which gives the object the
// lowest free index of its family.
AnaRulerObj::AnaRulerObj(AnaObjectOwner* owner, int typeId, const CRect& rect)
    : AnaBaseLineObj(owner, -1, typeId, rect)
{
    Initialise();
}

// Defined here because the unique_ptr member needs the complete ArrowCap to delete it, and the
// header only declares that type.
AnaRulerObj::~AnaRulerObj() = default;

void AnaRulerObj::Initialise()
{
    // Rulers stay with their document: they are not copied with the selection.
    SetStateBit(e_StateCopyable, false);
    const CCoordinateSystem& system = SystemOf(GetOwner());
    // The member holds an index into the unit list, not a unit, so both choices go through
    // GetUnitIndex.
    if (!system.GetUnit(-1).IsUsable())
        m_unitIndex = system.GetUnitIndex(CCoordinateSystem::unitMeter);
    else
        m_unitIndex = system.GetUnitIndex(system.GetSelectedUnit());
    // The lookup result must pass the same test as a loaded index; otherwise the metre is taken.
    if (!IsRulerUnit(system, m_unitIndex))
        m_unitIndex = CCoordinateSystem::unitMeter;
}

// A single vertex gives a segment whose two ends coincide; no vertices give a default one.
CGeoSegment AnaRulerObj::GetSegment() const
{
    if (m_points.empty())
        return CGeoSegment();
    return CGeoSegment(CGeoPoint(m_points.front()), CGeoPoint(m_points.back()));
}

bool AnaRulerObj::SetLength(double length)
{
    if (!IsPositiveLength(length))
        return false;
    m_length = length;
    return true;
}

int AnaRulerObj::GetDecimals(double length)
{
    if (!IsPositiveLength(length))
        return 0;
    // Truncation goes towards zero: length 5 gives 0.70 - 2 = -1.30, so k is -1 and one decimal is
    // kept; 0.05 gives -3.30 and three decimals. From 100 upwards k is not negative and the result
    // is 0.
    const int k = static_cast<int>(std::trunc(std::log10(length) - 2));
    return std::max(0, -k);
}

// Splits the length into equal intervals of at least 60 pixels where there is room. Length 100
// over 190 pixels gives 3 intervals and no decimals: the values are 100, 67, 33 and 0, at x 190,
// 127, 62 and 0.
std::vector<AnaRulerObj::Tick> AnaRulerObj::ComputeTicks(double length, double viewLength)
{
    std::vector<Tick> ticks;
    if (!IsPositiveLength(length))
        return ticks;
    if (!std::isfinite(viewLength) || viewLength < 0)
        viewLength = 0;
    const double intervals = std::floor(viewLength / 60);
    // Clamping happens before the cast because a huge double does not fit an int. The lower bound
    // of 1 keeps both ends present and the division by n valid.
    const int n = static_cast<int>(std::clamp(intervals, 1.0, static_cast<double>(kMaxIntervals)));
    const int decimals = GetDecimals(length);
    // Past about 15 decimals rounding a double changes nothing.
    const double factor = decimals <= 15 ? std::pow(10.0, decimals) : 0;
    ticks.reserve(static_cast<size_t>(n) + 1);
    for (int i = n; i >= 0; --i)
    {
        Tick tick;
        // The end tick keeps the exact length while the others are rounded: a ruler of 12.345 has
        // whole numbers between its ends.
        if (i == n)
            tick.value = length;
        else
        {
            tick.value = i * length / n;
            if (factor > 0)
                tick.value = std::round(tick.value * factor) / factor;
        }
        // The place is computed from the rounded value, so a tick stands where its printed number
        // belongs and not at the exact fraction of the line.
        tick.x = static_cast<int>(std::trunc(tick.value / length * viewLength));
        tick.text.Format("%g", tick.value);
        ticks.push_back(tick);
    }
    return ticks;
}

// Works only on ticks ordered from the end to the start, as ComputeTicks returns them. With x 190,
// 127, 62, 0 and widths of 80, the first text begins at 150; the second ends at 167 and is
// dropped, the third ends at 102 and is drawn from 22, and the last ends at 40 and is dropped.
std::vector<bool> AnaRulerObj::ChooseLabels(const std::vector<Tick>& ticks, const std::vector<int>& widths)
{
    std::vector<bool> drawn(ticks.size(), false);
    int64_t lastStart = 0;
    for (size_t i = 0; i < ticks.size() && i < widths.size(); ++i)
    {
        const int64_t start = static_cast<int64_t>(ticks[i].x) - widths[i] / 2;
        const int64_t end = start + widths[i];
        if (i == 0 || end < lastStart - 3)
        {
            drawn[i] = true;
            lastStart = start;
        }
    }
    return drawn;
}

bool AnaRulerObj::IsVerticalConstrained() const
{
    return GetType() == e_RulerVertical || AnaBaseLineObj::IsVerticalConstrained();
}

bool AnaRulerObj::IsHorizontalConstrained() const
{
    return GetType() == e_RulerHorizontal || AnaBaseLineObj::IsHorizontalConstrained();
}

bool AnaRulerObj::IsOutside(const CRect& /*rect*/) const
{
    return false;
}

// The name depends on the axis role alone; a ruler without a role has an empty one.
CString AnaRulerObj::GetName(bool /*withMark*/) const
{
    switch (m_axisRole)
    {
    case roleX:
        return TranslateText("S0061", "x");
    case roleY:
        return TranslateText("S0062", "y");
    case roleBoth:
        return TranslateText("S0063", "xy");
    default:
        return CString();
    }
}

void AnaRulerObj::GetPropertyIds(std::vector<CString>& ids)
{
    ids.clear();
}

bool AnaRulerObj::GetCommandInfo(UINT command, CString& key, CString& text, UINT& flags)
{
    return GetPropertiesCommandInfo(command, key, text, flags);
}

void AnaRulerObj::GetDefaultCommand(UINT& command) const
{
    command = kCommandProperties;
}

void AnaRulerObj::ExecuteCommand(UINT command)
{
    if (command != kCommandProperties)
        return;
    AnaObjectOwner* owner = GetOwner();
    CWnd* parent = owner && owner->GetView() ? owner->GetView()->GetWindow() : nullptr;
    // The dialog works on this object, so the ruler has to stay alive until DoModal returns.
    CDialogRulerObj dialog(this, parent);
    dialog.DoModal();
}

// The record names must match the keys LoadProperty compares. The axis role is not written here.
void AnaRulerObj::SaveProperties(IOStream* stream) const
{
    AnaBaseLineObj::SaveProperties(stream);
    stream->BeginRecordOut("length");
    stream->WriteDbl(m_length, -1);
    stream->BeginRecordOut("unit");
    stream->WriteInt(m_unitIndex);
}

bool AnaRulerObj::LoadProperty(IIStream* stream, const CString& key)
{
    // The base class sees each key first; false at the end tells the caller that nobody took it.
    if (AnaBaseLineObj::LoadProperty(stream, key))
        return true;
    if (key == "length")
    {
        // A length that is no positive number would stand for nothing: the new ruler's length.
        const double length = stream->ReadDbl();
        m_length = IsPositiveLength(length) ? length : kDefaultLength;
        return true;
    }
    if (key == "unit")
    {
        // A unit outside the list, or the pixel, is no length unit: the metre.
        const int unit = stream->ReadInt();
        // The index is checked against the owner's current unit list. The value is read from the
        // stream even when it is then replaced.
        m_unitIndex = IsRulerUnit(SystemOf(GetOwner()), unit) ? unit : CCoordinateSystem::unitMeter;
        return true;
    }
    return false;
}

bool AnaRulerObj::GetFrame(Frame& frame) const
{
    if (m_points.size() < 2 || !GetOwner())
        return false;
    const CGeoPoint a(PointToView(m_points.front()));
    const CGeoPoint b(PointToView(m_points.back()));
    frame.start = a;
    frame.length = (b - a).Length();
    // View y grows downwards, so a line from (10, 10) to (10, 70) has length 60 and an angle of
    // +90 degrees.
    frame.angleDegrees = frame.length > 0 ? std::atan2(b.y - a.y, b.x - a.x) * 180.0 / M_PI : 0.0;
    return true;
}

// Builds a box in ruler coordinates with room for the length's text on all sides, turns its
// corners into the view and takes the upright rectangle around them. For 200 pixels and a text of
// 20 by 12 the box spans x -20 to 220 and y -14 to 17 before turning.
void AnaRulerObj::GetBoundingRect(CRect& rect, CDC* dc)
{
    Frame frame;
    if (!GetFrame(frame))
    {
        AnaBaseLineObj::GetBoundingRect(rect, dc);
        return;
    }
    CString text;
    text.Format("%g", m_length);
    const CSize size = GetCaptionSize(dc, text);
    const double w = size.cx, h = size.cy;
    Gdiplus::PointF corners[4] = {
        {static_cast<Gdiplus::REAL>(-w), static_cast<Gdiplus::REAL>(std::min(-h - 2, -5.0))},
        {static_cast<Gdiplus::REAL>(frame.length + w), static_cast<Gdiplus::REAL>(std::min(-h - 2, -5.0))},
        {static_cast<Gdiplus::REAL>(frame.length + w), static_cast<Gdiplus::REAL>(h + 5)},
        {static_cast<Gdiplus::REAL>(-w), static_cast<Gdiplus::REAL>(h + 5)},
    };
    Gdiplus::Matrix m;
    frame.Apply(m);
    m.TransformPoints(corners, 4);
    double left = corners[0].X, right = left, top = corners[0].Y, bottom = top;
    for (const Gdiplus::PointF& c : corners)
    {
        left = std::min<double>(left, c.X);
        right = std::max<double>(right, c.X);
        top = std::min<double>(top, c.Y);
        bottom = std::max<double>(bottom, c.Y);
    }
    // The limit keeps the cast within int and leaves room for the extra pixel added on each side.
    const auto clamp = [](double v)
    { return static_cast<int>(std::clamp(v, -1e9, 1e9)); };
    rect = CRect(clamp(std::floor(left)) - 1, clamp(std::floor(top)) - 1, clamp(std::ceil(right)) + 1,
                 clamp(std::ceil(bottom)) + 1);
}

void AnaRulerObj::DrawShape(CDC* dc, bool /*highlighted*/, bool fast)
{
    Frame frame;
    if (fast || !dc || !GetFrame(frame))
        return;
    const COLORREF color = RulerColor();
    Gdiplus::Color c;
    c.SetFromCOLORREF(color);
    Gdiplus::Graphics graphics(dc->GetSafeHdc());
    if (graphics.GetLastStatus() != Gdiplus::Ok)
        return;
    graphics.SetSmoothingMode(Gdiplus::SmoothingModeAntiAlias);
    Gdiplus::Matrix m;
    frame.Apply(m);
    // From here on Graphics coordinates are ruler coordinates: x along the line, negative y above
    // it. GetCaptionSize measures on the DC, which this transform does not affect.
    graphics.SetTransform(&m);
    // Ticks have their own pen because the arrowhead is set on the line's pen and would otherwise
    // end each tick as well.
    Gdiplus::Pen tickPen(c, 1.0f);
    Gdiplus::Pen linePen(c, 1.0f);
    Gdiplus::SolidBrush brush(c);
    Gdiplus::Font font(dc->GetSafeHdc());
    const double d = frame.length;

    // The main line, ending in the arrowhead when the ruler is long enough to show one.
    if (d > 20)
    {
        if (!m_arrowCap)
            m_arrowCap = std::make_unique<ArrowCap>();
        linePen.SetCustomEndCap(m_arrowCap->cap.get());
    }
    graphics.DrawLine(&linePen, 0.0f, 0.0f, static_cast<Gdiplus::REAL>(d), 0.0f);

    // Ticks from the end back to the start; texts only where they do not run into the one
    // drawn before.
    const std::vector<Tick> ticks = ComputeTicks(m_length, d);
    std::vector<int> widths;
    widths.reserve(ticks.size());
    for (const Tick& tick : ticks)
        widths.push_back(GetCaptionSize(dc, tick.text).cx);
    const std::vector<bool> labelled = ChooseLabels(ticks, widths);
    for (size_t i = 0; i < ticks.size(); ++i)
    {
        // The two end ticks cross the line, inner ones only reach down from it. Index 0 is the
        // arrow end.
        const bool end = i == 0 || i + 1 == ticks.size();
        const auto x = static_cast<Gdiplus::REAL>(ticks[i].x);
        graphics.DrawLine(&tickPen, x, end ? -5.0f : 0.0f, x, 5.0f);
        if (labelled[i] && font.IsAvailable())
        {
            const std::u16string text = Wide(ticks[i].text);
            // Uses the same halved width as ChooseLabels, so the text lands exactly where its
            // overlap was tested.
            const Gdiplus::PointF at(static_cast<Gdiplus::REAL>(ticks[i].x - widths[i] / 2), 5.0f);
            graphics.DrawString(text.c_str(), static_cast<INT>(text.size()), &font, at, &brush);
        }
    }

    // The name at the start and the unit at the end, above the line, when both fit.
    const CString name = GetName(true);
    const CString unit = SystemOf(GetOwner()).GetUnit(m_unitIndex).GetText(1);
    const CSize a = GetCaptionSize(dc, name);
    const CSize b = GetCaptionSize(dc, unit);
    // The unit begins 4 pixels before its right-aligned place, so this test leaves a gap of more
    // than 12 pixels between the two texts.
    if (d - 16 > static_cast<double>(a.cx) + b.cx && font.IsAvailable())
    {
        const std::u16string wideName = Wide(name);
        const std::u16string wideUnit = Wide(unit);
        graphics.DrawString(wideName.c_str(), static_cast<INT>(wideName.size()), &font,
                            Gdiplus::PointF(0.0f, static_cast<Gdiplus::REAL>(-a.cy - 2)), &brush);
        graphics.DrawString(wideUnit.c_str(), static_cast<INT>(wideUnit.size()), &font,
                            Gdiplus::PointF(static_cast<Gdiplus::REAL>(d - b.cx - 4),
                                            static_cast<Gdiplus::REAL>(-b.cy - 2)),
                            &brush);
    }
}

// Left empty because DrawShape already writes the ruler's texts.
void AnaRulerObj::DrawCaption(CDC* /*dc*/)
{
}
} // namespace quarnet
