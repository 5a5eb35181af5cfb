/*
 * Measures the temperature of a single image pixel, marks it on the view with an X, and works back
 * from an entered temperature to an emissivity. The position lives in the base class rectangle in
 * image pixels; marker, caption and handle points are derived from it in view pixels through the
 * owner. Calculate stores the reading in m_value, and the statistics and the value property repeat
 * it until the next Calculate. The index decides whether the spot is manual, hot or cold, which
 * governs its name, whether it can be moved and what is saved.
 */
#include "korvalis/analysis/AnaPointObj.h"
#include "korvalis/analysis/AnaObjectClassInfo.h"
#include "korvalis/analysis/AnaObjectPosition.h"
#include "korvalis/analysis/AnaObjectQueries.h"
#include "korvalis/analysis/CaptionBoxOnView.h"

#include "afx/Dialog.h"
#include "afx/MessageBox.h"
#include "afx/PaintDC.h"
#include "afx/Wnd.h"
#include "basalt/DialogEnter.h"
#include "basalt/GdiStyler.h"
#include "basalt/ScreenDPIInfo.h"
#include "basalt/Stream.h"
#include "basalt/TranslatorCSV.h"
#include "gdi/DC.h"
#include "kalo/core/CompositeThermo.h"
#include "kalo/core/CorrectParameterSet.h"
#include "kalo/core/TemperatureUnit.h"
#include "kalo/core/Thermo.h"
#include "korvalis/filters/AnaFilterList.h"
#include "korvalis/filters/EmissivityConversion.h"
#include "korvalis/filters/ThermoCorrectionScope.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

namespace quarnet
{
namespace
{

int MarkerRadius()
{
    return CScreenDPIInfo::Instance().ToScreenDPI(4);
}

COLORREF ContourColor(bool locked)
{
    return locked ? RGB(0xCC, 0xCC, 0xCC) : RGB(0xFF, 0xFF, 0xFF);
}
} // namespace

double AnaPointObj::UnsetValue()
{
    return std::numeric_limits<double>::denorm_min();
}

bool AnaPointObj::IsUnset(double value)
{
    // Comparing the bits keeps a real 0.0 apart from the marker even where the processor is set to
    // treat denormal numbers as zero; a floating-point comparison could then take them as equal.
    uint64_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    return bits == 1;
}

const AnaObjectClassInfo& AnaPointObj::GetClassInfoStatic()
{
    static const AnaObjectClassInfoImpl<AnaPointObj> info(GetObjectTypeKey(e_Point), e_Point, &IsManualSpot);
    return info;
}

AnaPointObj::AnaPointObj(const AnaObjectClassInfo* info, AnaObjectOwner* owner, int index)
    : AnaObject(info, owner, index), m_value(UnsetValue())
{
    SetStateBit(e_StateDragUpdated, true);
}

AnaPointObj::AnaPointObj(AnaObjectOwner* owner, int index, const POINT& imagePoint)
    : AnaObject(owner, index, e_Point, CRect(imagePoint.x, imagePoint.y, imagePoint.x + 1, imagePoint.y + 1)),
      m_value(UnsetValue())
{
    SetStateBit(e_StateDragUpdated, true);
}

CPoint AnaPointObj::GetPosition() const
{
    const CRect r = GetRect();
    return CPoint(r.left, r.top);
}

void AnaPointObj::SetPosition(const POINT& p)
{
    // Right and bottom are exclusive, so one more than the position makes a rectangle of exactly
    // one pixel.
    SetRect(CRect(p.x, p.y, p.x + 1, p.y + 1));
}

CRect AnaPointObj::GetMarkerRect() const
{
    // Starting from the image position gives a defined result without an owner, though in image
    // pixels. With a centre of (100, 50) and a radius of 4 the square is (96, 46, 104, 54).
    CPoint centre = GetPosition();
    if (GetOwner())
        GetOwner()->ImageToViewPixelCenter(centre, GetPosition());
    const int r = MarkerRadius();
    return CRect(centre.x - r, centre.y - r, centre.x + r, centre.y + r);
}
int AnaPointObj::HitTestHandle(const CPoint&, bool)
{
    // The four handle points are numbered from 1, so 0 names none of them: the spot is dragged as
    // a whole and not by a corner.
    return 0;
}

bool AnaPointObj::Move(const CRect& startRect, const CPoint& from, const CPoint& to)
{
    // Automatic spots are refused before the base class can change the rectangle.
    if (IsAutomatic())
        return false;
    if (!AnaObject::Move(startRect, from, to))
        return false;
    // Keeps the top left corner the base class arrived at and forces the rectangle back to one
    // pixel, which the rest of the class relies on.
    SetPosition(GetPosition());
    return true;
}

void AnaPointObj::Calculate(CThermo* thermo)
{
    // Resetting first means that each early return below leaves the no-value marker and not the
    // reading of an earlier image.
    m_value = UnsetValue();
    if (!thermo)
        return;
    const CRect image(0, 0, thermo->m_width, thermo->m_height);
    const CPoint p = GetPosition();
    const double* temperatures = thermo->m_temperatures;
    // PtInRect leaves out the right and bottom edges and rejects negative coordinates, so the
    // index below stays within the image. A spot at x equal to the width has no value.
    if (!image.PtInRect(p) || !temperatures)
        return;
    // Rows lie one after another: in an image 320 wide, the spot (10, 2) reads element 2 * 320 +
    // 10 = 650.
    m_value = temperatures[static_cast<size_t>(p.y) * static_cast<size_t>(image.Width()) + static_cast<size_t>(p.x)];
}

bool AnaPointObj::Link(AnaObject* object, bool add)
{
    // The type test applies to adding and removing alike. A null object passes it and is left to
    // SetLinked.
    if (object && GetAnaObjectBaseType(object->GetType()) != e_Point)
        return false;
    return SetLinked(object, add);
}

int AnaPointObj::GetHandleCount() const
{
    return 4;
}

void AnaPointObj::GetMinMaxAvg(double& minimum, double& maximum, double& average)
{
    // One pixel is its own minimum, maximum and average. The no-value marker is passed on as it
    // is, so callers have to test for it with IsUnset.
    minimum = maximum = average = m_value;
}

void AnaPointObj::CopyPixels(double* target, const double* source, int targetRowLength, int sourceRowLength,
                             const CRect& rect)
{
    const CPoint p = GetPosition();
    // Negative coordinates are ruled out separately because rect itself may start below zero, and
    // the casts to size_t would turn them into huge offsets. The caller must choose rect so that
    // it fits both buffers.
    if (!target || !source || !rect.PtInRect(p) || p.x < 0 || p.y < 0)
        return;
    // Target and source may have different row lengths, so the same pixel can have a different
    // offset in each.
    target[static_cast<size_t>(p.y) * static_cast<size_t>(targetRowLength) + static_cast<size_t>(p.x)] =
        source[static_cast<size_t>(p.y) * static_cast<size_t>(sourceRowLength) + static_cast<size_t>(p.x)];
}

bool AnaPointObj::TestState(int state) const
{
    // Automatic spots never count as editable, in line with Move refusing them.
    if (state == e_StateEditable)
        return AnaObject::TestState(state) && !IsAutomatic();
    return AnaObject::TestState(state);
}

CString AnaPointObj::GetName(bool withMark) const
{
    const int index = GetIndex();
    // From here k is the number within the spot's own range, so hot and cold spots each start
    // again at the first letter.
    int64_t k = index;
    char base = 'A';
    if (IsColdSpot())
    {
        k = static_cast<int64_t>(index) - kFirstColdIndex;
        base = 'a';
    }
    else if (IsHotSpot())
        k = static_cast<int64_t>(index) - kFirstHotIndex;
    CString name;
    if (k <= 25)
        name += static_cast<char>(base + k);
    else
    {
        // After the 26 single letters come a letter and a digit: k = 26 gives A0, 35 gives A9 and
        // 36 gives B0. The first cold spot becomes "a!" and the first hot one "A!".
        name += static_cast<char>(base + (k - 26) / 10);
        name += static_cast<char>('0' + (k - 26) % 10);
    }
    if (IsAutomatic())
        name += '!';
    if (withMark && GetFilterList() && !GetFilterList()->IsEmpty())
        name = FilterMark() + name;
    return name;
}

bool AnaPointObj::HasName(const CString& text) const
{
    // Asterisks are dropped on both sides, so "A*" matches the spot A. Case still counts, since it
    // is what separates the cold spot "a!" from the hot spot "A!".
    CString a = text, b = GetName(false);
    a.Remove('*');
    b.Remove('*');
    return a == b;
}

CPoint AnaPointObj::GetCenter() const
{
    CPoint centre = GetPosition();
    if (GetOwner())
        GetOwner()->ImageToViewPixelCenter(centre, GetPosition());
    return centre;
}

// The second number is the first index of the range the spot belongs to, so all spots of one kind
// share a category whatever their own index.
std::pair<int, int> AnaPointObj::GetCategory() const
{
    if (IsColdSpot())
        return {e_Point, kFirstColdIndex};
    if (IsHotSpot())
        return {e_Point, kFirstHotIndex};
    return {e_Point, 0};
}
void AnaPointObj::PlaceLabelRect(CRect& rect)
{
    const CRect box = GetCaptionBoxOnView();
    const CPoint centre = GetCenter();
    const int width = rect.Width(), height = rect.Height();
    const int left = centre.x - width / 2;
    // The label keeps its size, is centred on the spot and starts 5 pixels below the caption box.
    // A label 40 wide on a spot at x = 100 begins at 80.
    const int top = box.bottom + 5;
    rect = CRect(left, top, left + width, top + height);
}

CPoint AnaPointObj::GetHandlePoint(int handle) const
{
    // Corners run clockwise from the top left, each two pixels inside the box. Right and bottom
    // are exclusive, hence -3: a box from 0 to 20 ends at pixel 19, and its handle sits at 17.
    const CRect box = GetCaptionBoxOnView();
    switch (handle)
    {
    case 1:
        return CPoint(box.left + 2, box.top + 2);
    case 2:
        return CPoint(box.right - 3, box.top + 2);
    case 3:
        return CPoint(box.right - 3, box.bottom - 3);
    case 4:
        return CPoint(box.left + 2, box.bottom - 3);
    default:
        return CPoint(0, 0);
    }
}

void AnaPointObj::SaveProperties(IOStream* stream) const
{
    AnaObject::SaveProperties(stream);
    WritePositionRecord(stream, {GetPosition()});
    // The kind is written for automatic spots only; a record without it belongs to a manual spot.
    if (IsAutomatic())
    {
        stream->BeginRecordOut("hotspot_type");
        stream->WriteStr(IsColdSpot() ? "cold" : "hot");
    }
}

bool AnaPointObj::LoadProperty(IIStream* stream, const CString& key)
{
    // The base class gets the first look at each key. A false result means that nobody took it,
    // and nothing has been read here for it.
    if (AnaObject::LoadProperty(stream, key))
        return true;
    if (key != "position")
        return false;
    const std::vector<POINT> points = ReadPositionValue(stream);
    // The count is checked before points[0] is used, because an empty list has no such element.
    stream->Check(points.size() == 1);
    const POINT p = points[0];
    SetPosition(p);
    return true;
}

CRect AnaPointObj::GetCaptionRect(CDC* dc)
{
    const CSize size = GetCaptionSize(dc, CString());
    const CRect marker = GetMarkerRect();
    const int centreY = (marker.top + marker.bottom) / 2;
    const int top = centreY - size.cy / 2;
    const int d = MarkerRadius();
    CSize total(0, 0);
    if (AnaObjectView* view = GetOwner() ? GetOwner()->GetView() : nullptr)
        total = view->GetTotalSize();
    int left = 0;
    // The caption goes to the right if more than 5 pixels would remain beyond it. With the marker
    // at 96 to 104, a caption 50 wide and a radius of 4, a view 200 wide gives left = 108; one 150
    // wide gives 96 - 4 - 50 = 42. The 64-bit arithmetic keeps the comparison from overflowing.
    if (static_cast<int64_t>(total.cx) - marker.right > static_cast<int64_t>(size.cx) + 5)
        left = marker.right + d;
    else
        left = marker.left - d - size.cx;
    return CRect(left, top, left + size.cx, top + size.cy);
}

void AnaPointObj::GetBoundingRect(CRect& rect, CDC* dc)
{
    CRect caption = GetCaptionRect(dc);
    caption.NormalizeRect();
    rect.UnionRect(GetMarkerRect(), caption);
    // The strokes in DrawShape reach past the marker square, through the pen width and the dark
    // outline, so the area needs a margin.
    rect.InflateRect(4, 4);
}

void AnaPointObj::DrawShape(CDC* dc, bool /*highlighted*/, bool fast)
{
    if (!dc || !GetOwner())
        return;
    const double standard = GetOwner()->GetStandardZoom();
    const double scale = standard > 0 ? GetOwner()->GetZoom() / standard : 1.0;
    CGdiStyler* styler = CGdiStyler::Instance();
    const int p = styler->GetContourPenWidth(scale);
    CPen outline, objectPen;
    outline.CreatePen(PS_SOLID, 1, RGB(0, 0, 0));
    objectPen.CreatePen(PS_SOLID, 1, ContourColor(TestState(e_StateLocked)));
    const CRect marker = GetMarkerRect();
    const auto drawX = [dc](const CRect& r, int offset)
    {
        dc->MoveTo(r.left + offset, r.top);
        // LineTo leaves out its end point, so each diagonal aims one pixel further to include the
        // corner itself.
        dc->LineTo(r.right + 1 + offset, r.bottom + 1);
        dc->MoveTo(r.left + offset, r.bottom);
        dc->LineTo(r.right + 1 + offset, r.top - 1);
    };
    // The thickness is built from p lines side by side, one pixel apart: p = 3 gives the offsets
    // -1, 0 and 1, p = 4 gives -2 to 1.
    const int e = -(p / 2), f = (p + 1) / 2;
    CPen* previous = dc->SelectObject(&objectPen);
    if (!fast)
    {
        // The outline is q lines on each side of the coloured strokes. For p = 3, q is 1 and the
        // dark lines fall at -2 and +2, just outside the coloured -1 to 1.
        const int q = p / 2 < 2 ? 1 : p / 2;
        dc->SelectObject(&outline);
        CRect left = marker, right = marker;
        left.OffsetRect(-q, 0);
        right.OffsetRect(q, 0);
        for (int o = e; o <= e + q - 1; ++o)
            drawX(left, o);
        for (int o = f - q; o <= f - 1; ++o)
            drawX(right, o);
        dc->SelectObject(&objectPen);
    }
    for (int o = e; o <= f - 1; ++o)
        drawX(marker, o);
    // The DC must let go of the local pens before they are destroyed at the end of the method.
    dc->SelectObject(previous);
}

void AnaPointObj::GetPropertyIds(std::vector<CString>& ids)
{
    std::vector<CString> base;
    AnaObject::GetPropertyIds(base);
    ids.clear();
    ids.push_back("value");
    ids.insert(ids.end(), base.begin(), base.end());
}

bool AnaPointObj::GetCommandInfo(UINT command, CString& textKey, CString& defaultText, UINT& flags)
{
    if (command == kCommandTemperature)
    {
        textKey = "ID008";
        defaultText = "Temperature";
        const CThermo* thermo = GetThermo();
        flags = thermo && (thermo->m_presence & CThermo::pfEmissivity) ? 0 : 2;
        return true;
    }
    // Conversion is offered for automatic spots only; a manual spot falls through to false.
    if (command == kCommandConvertToPoints && IsAutomatic())
    {
        textKey = "S0049";
        defaultText = "Convert To Points";
        flags = 0;
        return true;
    }
    return false;
}

void AnaPointObj::ExecuteCommand(UINT command)
{
    if (command == kCommandTemperature)
        EnterTemperature();
    else if (command == kCommandConvertToPoints && GetOwner())
        GetOwner()->SendAppMessage(40, 0, this);
}

CRect AnaPointObj::GetCaptionBoxOnView() const
{
    // The namespace is spelled out because this member hides the free function of the same name,
    // which takes a non-const object.
    return quarnet::GetCaptionBoxOnView(*const_cast<AnaPointObj*>(this));
}

void AnaPointObj::GetNearestPoint(const CGeoPoint& imagePoint, AnaObjectAnchor& anchor)
{
    anchor.pixelCenter = true;
    anchor.point = imagePoint;
    AnaObjectOwner* owner = GetOwner();
    if (!owner)
        return;
    // Through whole view pixels: the owner converts integer points.
    CPoint view;
    owner->ImageToViewPoint(
        view, CPoint(static_cast<int>(std::lround(imagePoint.x)), static_cast<int>(std::lround(imagePoint.y))));
    const CRect box = GetCaptionBoxOnView();
    // A point inside the box is its own anchor, so the values set at the top stand.
    if (box.PtInRect(view))
        return;
    const CGeoPoint from(view), centre(GetCenter());
    // Walk from the marker centre towards the point up to the edge of the caption box.
    const CGeoPoint d = from - centre;
    double t = 1.0;
    // Lowers t, the fraction of the way at which the line leaves the box on one axis; the smaller
    // of both axes wins. With the centre at x = 100, the right edge at 150 and the point at 200, t
    // = 50 / 100 = 0.5. An axis without movement sets no limit, which also avoids a division by
    // zero.
    const auto limit = [&t](double delta, double origin, double lo, double hi)
    {
        if (delta > 0)
            t = std::min(t, (hi - origin) / delta);
        else if (delta < 0)
            t = std::min(t, (lo - origin) / delta);
    };
    limit(d.x, centre.x, box.left, box.right);
    limit(d.y, centre.y, box.top, box.bottom);
    // A centre outside the box can make t negative; the clamp keeps the edge point between centre
    // and target.
    t = std::clamp(t, 0.0, 1.0);
    const CGeoPoint edge = centre + d * t;
    // The margin is the rest of the way from the box edge to the point, in view pixels: 100 - 50 =
    // 50 in the example above.
    anchor.margin = static_cast<int>(std::ceil(d.Length() - (edge - centre).Length()));
    CPoint image;
    owner->ViewToImagePoint(image, edge.Round());
    anchor.point = CGeoPoint(image);
}

bool AnaPointObj::GetPropertyInfo(const CString& id, AnaObjectPropertyInfo& info)
{
    if (id != "value")
        return AnaObject::GetPropertyInfo(id, info);
    info.id = id;
    info.caption = TranslateText("S0051", "Value");
    info.shortCaption = TranslateText("S0193", "Val");
    info.value = CComVariant(m_value);
    info.unit = ValueUnit(GetThermo());
    info.flags = 63;
    return true;
}

bool AnaPointObj::FindEmissivityFor(CThermo* thermo, const CCorrectParameterSet& set, double wanted,
                                    double& emissivity) const
{
    const CPoint p = GetPosition();
    if (!thermo || !CRect(0, 0, thermo->m_width, thermo->m_height).PtInRect(p))
        return false;
    // The image the spot's pixel belongs to; a part without a thermogram of its own is read
    // through the composite's.
    const CompositeThermo composite = CompositeThermo::Of(thermo);
    CThermo* image = const_cast<CThermo*>(composite.GetImage(composite.GetImageSource(p.x, p.y)));
    if (!image)
        image = thermo;
    if (!image->m_raw)
        return false;
    // Has to be in place before the conversion is built and stay alive through the search, so that
    // both work under the given set.
    ThermoCorrectionScope scope(image, set);
    // Up to the largest emissivity the image accepts (above 1 for some); a value no emissivity
    // gives is counted as invalid.
    EmissivityConversion conversion(image, nullptr, wanted, 0);
    const double found =
        (image->m_valueFlags & kValueFlagSolveEmissivity)
            ? SolveEmissivityForTemperature(conversion, p.x, p.y)
            : conversion.EmissivityFromRaw(
                  image->m_raw[static_cast<size_t>(p.y) * static_cast<size_t>(image->RawDataWidth()) + p.x]);
    if (conversion.GetInvalidCount() != 0 || !std::isfinite(found))
        return false;
    emissivity = found;
    return true;
}

void AnaPointObj::EnterTemperature()
{
    AnaObjectOwner* owner = GetOwner();
    CThermo* thermo = GetThermo();
    if (!owner || !thermo)
        return;
    const CString title =
        TranslateText("ID008", "Temperature") + " - " + TranslateText("OV0299", "Spot") + " " + GetName(false);
    CWnd* parent = owner->GetView() ? owner->GetView()->GetWindow() : nullptr;
    CDialogEnter dialog(title, T2S(thermo, m_value), parent);
    dialog.SetNumeric(true);
    if (dialog.DoModal() != IDOK)
        return;
    double wanted = 0;
    // The limits are 0 K and 1,000,000 K in the unit being shown, for example -273.15 and
    // 999726.85 in Celsius. Taking min and max below makes the test independent of which one
    // converts to the larger number.
    const double lowest = KelvinToCurrentUnit(0.0), highest = KelvinToCurrentUnit(1000000.0);
    if (!dialog.GetNumber(wanted) || wanted < std::min(lowest, highest) || wanted > std::max(lowest, highest))
    {
        AfxMessageBox(TranslateText("S0050", "Please, enter a correct temperature value."), MB_ICONEXCLAMATION);
        return;
    }
    // A copy of the set that applies to the spot; the emissivity is found under it.
    CCorrectParameterSet set(thermo, CString());
    // Each parameter is offered every parameter of the current set, so nothing depends on their
    // positions in the two lists. Without a current set the values taken from the thermogram stay.
    if (const CCorrectParameterSet* current = GetCorrectionParameters())
        for (int i = 0; i < set.GetParameterCount(); ++i)
            for (int k = 0; k < current->GetParameterCount(); ++k)
                set.GetParameter(i)->AssignFrom(current->GetParameter(k), nullptr);
    double emissivity = 0;
    if (!FindEmissivityFor(thermo, set, wanted, emissivity))
    {
        AfxMessageBox(TranslateText("S0064", "Invalid input."), MB_ICONEXCLAMATION);
        return;
    }
    // The emissivity goes into the same set the search used, so the other parameters it was found
    // under are stored with it. Until this point nothing has changed, so cancelling or a failed
    // search leaves the spot as it was.
    for (int i = 0; i < set.GetParameterCount(); ++i)
        if (auto* e = dynamic_cast<CCorrectEmissivity*>(set.GetParameter(i)))
            e->SetDouble(emissivity, nullptr);
    owner->SetObjectCorrection(this, set);
    owner->SetModified();
}
} // namespace quarnet
