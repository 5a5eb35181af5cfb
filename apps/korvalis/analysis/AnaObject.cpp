/*
 * Implements the shared behaviour of analysis objects: hit testing, moving, drawing, property
 * rows, links and storage in records. The rectangle is kept in image pixels, while hit tests,
 * handles and drawing work in view coordinates, converted through the owner; without an owner most
 * methods fall back to the raw rectangle, defaults or null. Saving runs from WriteObject through
 * Save to SaveProperties, and reading goes back through ReadObject or ReadInto, Load and
 * LoadProperty, which subclasses extend key by key. Links are plain pointers held on one side, so
 * the free functions at the end search the document's list for the other direction.
 */
#include "korvalis/analysis/AnaObject.h"

#include "afx/Cursor.h"
#include "afx/PaintDC.h"
#include "afx/Wnd.h"
#include "basalt/DrawingHelpers.h"
#include "basalt/GdiStyler.h"
#include "basalt/OutlinedText.h"
#include "basalt/Persistent.h"
#include "basalt/ScreenDPIInfo.h"
#include "basalt/Stream.h"
#include "basalt/StreamMemory.h"
#include "basalt/SystemFontManager.h"
#include "basalt/TranslatorCSV.h"
#include "gdi/DC.h"
#include "win/Exception.h"
#include "kalo/core/CorrectParameterSet.h"
#include "kalo/core/TemperatureUnit.h"
#include "kalo/core/ValueTexts.h"
#include "kalo/core/Thermo.h"
#include "korvalis/analysis/AnaObjectChildRecords.h"
#include "korvalis/filters/AnaFilterList.h"
#include "korvalis/filters/ObjectCorrection.h"
#include "korvalis/filters/TempOffsetChain.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>

namespace quarnet
{
namespace
{
constexpr int kMsgActuatorChanged = 48;
constexpr int kMsgAlarmChanged = 49;

// Null until SetAnalysisLockQuery installs a function; IsAnalysisLocked consults it when it is
// given no object.
bool (*g_lockQuery)() = nullptr;

// Sorts links by type id, then by index. Objects equal in both count as equivalent, and SetLinked
// puts the newcomer after them.
bool LinkOrder(const AnaObject* a, const AnaObject* b)
{
    if (a->GetType() != b->GetType())
        return a->GetType() < b->GetType();
    return a->GetIndex() < b->GetIndex();
}

// Decides by base type, so derived type ids count too. It gates both the property ids an object
// lists and the saving of its alarm range.
bool IsMeasuringFamily(int typeId)
{
    const int base = GetAnaObjectBaseType(typeId);
    return base == e_Point || base == e_ProfLine || base == e_HistRect;
}

COLORREF ContourColor(bool locked)
{
    return locked ? RGB(0xCC, 0xCC, 0xCC) : RGB(0xFF, 0xFF, 0xFF);
}

// Works on a copy, so the caller's rectangle keeps its orientation. PtInRect, IntersectRect and
// UnionRect expect left <= right and top <= bottom, which a rectangle dragged backwards does not
// give.
CRect Normalized(CRect r)
{
    r.NormalizeRect();
    return r;
}

// The rectangle grown by d on every side, held within the integers (vertices may lie anywhere).
CRect InflatedWithin(const CRect& r, int d)
{
    // The sums are made in 64 bits and clamped afterwards: with left at INT32_MIN and d = 4 an int
    // subtraction would overflow, here left simply stays at INT32_MIN.
    const auto clamp = [](int64_t v) { return static_cast<int>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); };
    return CRect(clamp(int64_t{r.left} - d), clamp(int64_t{r.top} - d), clamp(int64_t{r.right} + d),
                 clamp(int64_t{r.bottom} + d));
}
} // namespace

const char* const AnaObject::key_index = "index";
const char* const AnaObject::key_hidden = "hidden";
const char* const AnaObject::key_filters = "filters";
const char* const AnaObject::key_alarm_range = "alarm_range";

const CString& AnaObject::FilterMark()
{
    static const CString mark("'");
    return mark;
}

AnaObject::AnaObject(const AnaObjectClassInfo* info, AnaObjectOwner* owner, int index)
    : m_type(info ? info->GetType() : 0), m_index(index), m_info(info), m_owner(owner),
      m_filters(std::make_unique<AnaFilterList>(owner ? owner->GetFilterContext() : nullptr))
{
}

// Finds the class info from the type id, the reverse of the other constructor, which takes the
// type id from the class info (0 when that is null).
AnaObject::AnaObject(AnaObjectOwner* owner, int index, int typeId, const CRect& rect)
    : m_rect(rect), m_type(typeId), m_index(index), m_info(AnaObjectClassInfo::FindSafe(typeId)), m_owner(owner),
      m_filters(std::make_unique<AnaFilterList>(owner ? owner->GetFilterContext() : nullptr))
{
}

// Defined here because the header only forward-declares AnaFilterList and IPersistent, and the
// unique_ptr members need the complete types to delete them.
AnaObject::~AnaObject() = default;

// Writes the object into a memory stream and reads it back as a new one, so the copy carries what
// the record carries: links and the actuator status are not in the base part. An object without
// the persistent bit writes nothing and yields null. The caller owns the result.
AnaObject* AnaObject::Clone(AnaObjectOwner* owner) const
{
    try
    {
        CStreamMemory stream;
        WriteObject(&stream);
        stream.SeekBegin();
        std::unique_ptr<AnaObject> copy;
        if (!ReadObject(owner, &stream, copy))
            return nullptr;
        return copy.release();
    }
    catch (CException* e)
    {
        // These exceptions are thrown as pointers, so the handler has to free them; the half-read
        // copy is freed by its unique_ptr.
        e->Delete();
        return nullptr;
    }
    catch (...)
    {
        return nullptr;
    }
}

// Accepts a point anywhere in the box around shape, handles and caption. On a miss distance keeps
// its old value.
bool AnaObject::HitTest(const CPoint& viewPoint, int& distance)
{
    CRect box;
    CWnd* window = m_owner && m_owner->GetView() ? m_owner->GetView()->GetWindow() : nullptr;
    if (window)
    {
        // With a window the caption is measured on a real device context; without one
        // GetCaptionRect gets a null DC.
        CClientDC dc(window);
        box = Normalized(GetCaptionBox(&dc));
    }
    else
        box = Normalized(GetCaptionBox(nullptr));
    if (!box.PtInRect(viewPoint))
        return false;
    // Distance to the nearest edge, seen from inside. For a box from (10,20) to (50,40) and the
    // point (15,30) the gaps are 5, 35, 10 and 10, so the result is 5.
    distance = std::min(std::min(viewPoint.x - box.left, box.right - viewPoint.x),
                        std::min(viewPoint.y - box.top, box.bottom - viewPoint.y));
    return true;
}

// Handles are tried in ascending order, so where two overlap the lower number wins.
int AnaObject::HitTestHandle(const CPoint& viewPoint, bool enabled)
{
    if (!enabled)
        return 0;
    const int count = GetHandleCount();
    for (int i = 1; i <= count; ++i)
    {
        CRect r = Normalized(GetHandleRect(i));
        // One extra pixel on each side makes the handle easier to catch than its drawn square.
        r.InflateRect(1, 1);
        if (r.PtInRect(viewPoint))
            return i;
    }
    return 0;
}

// The offset is applied to the start rectangle, not to the current one, so rounding in the
// view-to-image conversion does not add up over repeated calls during a drag.
bool AnaObject::Move(const CRect& start, const CPoint& from, const CPoint& to)
{
    if (!m_owner)
        return false;
    CPoint a, b;
    m_owner->ViewToImagePoint(a, from);
    m_owner->ViewToImagePoint(b, to);
    // IsOutside tests m_rect itself, so the new position has to be stored first and taken back if
    // it is refused.
    const CRect old = m_rect;
    m_rect = start;
    m_rect.OffsetRect(b.x - a.x, b.y - a.y);
    CThermo* thermo = GetThermo();
    // Without a thermogram the image rectangle is empty, nothing can intersect it, and the move is
    // refused.
    const CRect image = thermo ? CRect(0, 0, thermo->m_width, thermo->m_height) : CRect();
    if (IsOutside(image))
    {
        m_rect = old;
        return false;
    }
    return true;
}

// Sets up the device context, lets DrawShape and DrawCaption paint with it, and puts every changed
// setting back. Subclasses that override those two can rely on the contour pen, hollow brush, text
// colour and font being selected. A fast draw leaves out the caption.
void AnaObject::Draw(CDC* dc, bool highlighted, bool fast)
{
    if (!dc)
        return;
    const bool locked = TestState(e_StateLocked);
    const COLORREF contour = ContourColor(locked);
    const UINT oldAlign = dc->SetTextAlign(TA_LEFT);
    const int oldRop = dc->SetROP2(R2_COPYPEN);
    const int oldMode = dc->SetBkMode(TRANSPARENT);
    const COLORREF oldBk = dc->SetBkColor(RGB(0, 0, 0));
    const COLORREF oldText = dc->SetTextColor(contour);
    // Zoom relative to the standard zoom, which sets the pen width; it stays 1 without an owner or
    // with a standard zoom that is not positive, which also avoids dividing by zero.
    double ratio = 1.0;
    if (m_owner && m_owner->GetStandardZoom() > 0)
        ratio = m_owner->GetZoom() / m_owner->GetStandardZoom();
    CGdiStyler* styler = CGdiStyler::Instance();
    CPen pen;
    styler->CreateHatchedPen(pen, styler->GetContourPenWidth(ratio), contour);
    CBrush brush;
    CreateHollowBrush(brush);
    CPen* oldPen = dc->SelectObject(&pen);
    CBrush* oldBrush = dc->SelectObject(&brush);
    CFont* font = GetFont();
    CFont* oldFont = font ? dc->SelectObject(font) : nullptr;
    DrawShape(dc, highlighted, fast);
    if (!fast)
        DrawCaption(dc);
    if (oldFont)
        dc->SelectObject(oldFont);
    // The old brush and pen must be back in the DC before the local ones are destroyed, since GDI
    // does not delete an object that is still selected.
    dc->SelectObject(oldBrush);
    dc->SelectObject(oldPen);
    dc->SetTextColor(oldText);
    dc->SetBkColor(oldBk);
    dc->SetBkMode(oldMode);
    dc->SetROP2(oldRop);
    dc->SetTextAlign(oldAlign);
}

void AnaObject::DrawHandles(CDC* dc, COLORREF color)
{
    if (!dc)
        return;
    CBrush brush(color);
    CPen pen(PS_SOLID, 1, RGB(0, 0, 0));
    CPen* oldPen = dc->SelectObject(&pen);
    CBrush* oldBrush = dc->SelectObject(&brush);
    const int count = GetHandleCount();
    for (int i = 1; i <= count; ++i)
        if (IsHandleVisible(i))
            dc->Rectangle(GetHandleRect(i));
    dc->SelectObject(oldBrush);
    dc->SelectObject(oldPen);
}

// Run once the object's content is in place, as ReadObject does after Load, because the property
// ids depend on type, thermogram and filters. The has-properties bit is derived here and is not
// refreshed by GetProperties.
void AnaObject::OnAdded()
{
    SetStateBit(e_StateComplete, true);
    m_propertyIds.clear();
    GetPropertyIds(m_propertyIds);
    SetStateBit(e_StateHasProperties, !m_propertyIds.empty());
}

// One property must carry both flags. The base GetPropertyInfo sets e_Base alone, so the answer is
// false until a subclass adds e_Labelable to a property.
bool AnaObject::CanBeLabeled()
{
    std::vector<AnaObjectPropertyInfo> list;
    GetProperties(list);
    return std::any_of(list.begin(), list.end(), [](const AnaObjectPropertyInfo& info) {
        return (info.flags & AnaObjectPropertyInfo::e_Base) && (info.flags & AnaObjectPropertyInfo::e_Labelable);
    });
}

// Keeps the label's size and puts its top left corner on the centre of the object's box: a 40 x 20
// label and a centre of (100,50) give (100,50) to (140,70).
void AnaObject::PlaceLabelRect(CRect& rect)
{
    const CRect box = GetCaptionBox(nullptr);
    rect.OffsetRect(box.CenterPoint() - rect.TopLeft());
}

HCURSOR AnaObject::GetHandleCursor(int /*i*/) const
{
    return ::LoadIcon(nullptr, MAKEINTRESOURCE(32641));
}

CRect AnaObject::GetHandleRect(int i) const
{
    const CPoint p = GetHandlePoint(i);
    const int r = CScreenDPIInfo::Instance().ToScreenDPI(2);
    // The right and bottom edges are exclusive, so the + 1 centres the square on the point: with r
    // = 2 and p.x = 10 it runs from 8 to 13 and covers pixels 8 to 12.
    return CRect(p.x - r, p.y - r, p.x + r + 1, p.y + r + 1);
}

// The base measures nothing and reports zeros; the alarm row in GetPropertyInfo takes its values
// from here.
void AnaObject::GetMinMaxAvg(double& minimum, double& maximum, double& average)
{
    minimum = maximum = average = 0;
}

// Most states are plain bits, but some are worked out on each call, so read states through this
// method and not from GetStateWord. Locking masks the editable state without clearing its bit, so
// unlocking brings it back.
bool AnaObject::TestState(int n) const
{
    switch (n)
    {
    case e_StateDegenerate:
    {
        // Multiplied in 64 bits, as 50000 x 50000 exceeds an int; the absolute value covers
        // rectangles that are not normalized. A 1 x 1 or a zero-width rectangle is degenerate, a 1
        // x 2 one is not.
        const long long area = static_cast<long long>(m_rect.Width()) * m_rect.Height();
        return std::llabs(area) <= 1;
    }
    case e_StateEditable:
        return (m_state & (1u << e_StateEditable)) && !(m_state & (1u << e_StateLocked));
    case e_StateKeyMovable:
        return TestState(e_StateEditable);
    case e_StateLocked:
        return (m_state & (1u << e_StateLocked)) != 0;
    default:
        // The range check comes first because shifting by a negative count or by 32 and more is
        // undefined.
        return n >= 0 && n < 32 && (m_state & (1u << n)) != 0;
    }
}

// The always-hidden bit wins: SetHidden(false) on such an object leaves it hidden.
void AnaObject::SetHidden(bool hidden)
{
    SetStateBit(e_StateHidden, hidden || (m_state & (1u << e_StateAlwaysHidden)));
}

// Selects the object's font first, so that text is measured with the font Draw uses.
CRect AnaObject::GetCaptionBox(CDC* dc)
{
    CRect rect;
    CFont* font = GetFont();
    CFont* old = dc && font ? dc->SelectObject(font) : nullptr;
    GetBoundingRect(rect, dc);
    if (old)
        dc->SelectObject(old);
    return rect;
}

// Index 0 reads "1", and the unset index -1 reads "0". The sum is made in 64 bits so the highest
// int does not overflow.
CString AnaObject::GetName(bool withMark) const
{
    CString name;
    name.Format("%lld", static_cast<long long>(m_index) + 1);
    if (withMark && !GetFilterList()->IsEmpty())
        name = FilterMark() + name;
    return name;
}

// Compares without the filter mark and without regard to case, so adding filters does not change
// which name matches.
bool AnaObject::HasName(const CString& text) const
{
    return GetName(false).CompareNoCase(text) == 0;
}

// Returns a view point: the mean of the handle points, or the converted middle of the rectangle
// when there are no handles. Integer division drops the fraction, so an image rectangle from 10 to
// 21 has its middle at 15.
CPoint AnaObject::GetCenter() const
{
    const int count = GetHandleCount();
    if (count <= 0)
    {
        const CPoint c((m_rect.left + m_rect.right) / 2, (m_rect.top + m_rect.bottom) / 2);
        CPoint out = c;
        if (m_owner)
            m_owner->ImageToViewPoint(out, c);
        return out;
    }
    long long x = 0, y = 0;
    for (int i = 1; i <= count; ++i)
    {
        const CPoint p = GetHandlePoint(i);
        x += p.x;
        y += p.y;
    }
    return CPoint(static_cast<int>(x / count), static_cast<int>(y / count));
}

// The order of the ids is the order of the rows GetProperties returns. Emissivity and ambient
// appear only if the thermogram's presence flags include them.
void AnaObject::GetPropertyIds(std::vector<CString>& ids)
{
    ids.clear();
    if (!IsMeasuringFamily(m_type))
        return;
    if (const CThermo* thermo = GetThermo())
    {
        if (thermo->m_presence & CThermo::pfEmissivity)
            ids.push_back("emis");
        if (thermo->m_presence & CThermo::pfAmbient)
            ids.push_back("ambient");
    }
    for (const CString& name : GetExtraCorrectionParameterNames(GetCorrectionParameters()))
        ids.push_back(name);
    ids.push_back("alarm");
    ids.push_back("alarm_actuator");
    ids.push_back("temp_offset");
}

// Fills one row for an id. False means the id is unknown, and GetProperties then drops it; id and
// flags have been written by then all the same.
bool AnaObject::GetPropertyInfo(const CString& id, AnaObjectPropertyInfo& info)
{
    info.id = id;
    info.flags = AnaObjectPropertyInfo::e_Base;
    CThermo* thermo = GetThermo();
    if (id == "emis" || id == "ambient")
    {
        const bool emis = id == "emis";
        if (emis)
        {
            info.caption = EmissivityName(thermo, 0);
            info.shortCaption = EmissivityName(thermo, 1);
        }
        else
        {
            info.caption = AmbientName(thermo);
            info.shortCaption = AmbientPropName(thermo, 1);
            info.unit = ValueUnit(thermo);
        }
        double minimum = 0, maximum = 0;
        const AnaFilterEmissivity* filter = FindEmissivityFilterInDocument(this, GetOwner());
        // Without an applicable filter the row is kept, with its captions but no value.
        if (!filter)
            return true;
        if (emis)
            filter->GetEmissivityRange(minimum, maximum, thermo);
        else
            filter->GetAmbientRange(minimum, maximum, thermo);
        // A spread of 0.01 or more is shown as text, a smaller one as a single number, the middle:
        // 0.950 to 0.955 gives 0.9525, with a flag saying the value is numeric. The negated test
        // also sends NaN to the text branch.
        if (!(maximum - minimum < 0.01))
            info.value = (emis ? FormatEmissivityText(filter, thermo) : FormatAmbientText(filter, thermo)).GetString();
        else
        {
            info.value = (minimum + maximum) / 2;
            info.flags |= emis ? AnaObjectPropertyInfo::e_EmissivityNumber : AnaObjectPropertyInfo::e_AmbientNumber;
        }
        return true;
    }
    if (id == "alarm")
    {
        info.caption = TranslateText("QV000097", "Alarm Range");
        info.shortCaption = TranslateText("QV000121", "Alarm");
        double minimum = 0, maximum = 0, average = 0;
        GetMinMaxAvg(minimum, maximum, average);
        info.value = m_alarm.GetAlarmStateCaption(thermo, minimum, maximum).GetString();
        return true;
    }
    if (id == "alarm_actuator")
    {
        info.caption = TranslateText("QV001771", "Alarms & Signals");
        if (m_actuator.attached)
        {
            info.shortCaption = m_actuator.actuatorName;
            info.value = m_actuator.stateText.GetString();
        }
        else
            info.shortCaption = TranslateText("QV001772", "Not attached");
        return true;
    }
    if (id == "temp_offset")
    {
        info.caption = TranslateText("OV0290", "Temp. offset");
        info.shortCaption = TranslateText("OV0290A", "Offset");
        info.value = FormatTemperatureOffset(GetFilterList(), GetThermo()).GetString();
        return true;
    }
    CString caption, shortCaption, value;
    // Tried last, so a correction parameter with the same name as one of the fixed ids is never
    // reached.
    if (GetExtraCorrectionParameterTexts(GetCorrectionParameters(), id, caption, shortCaption, value))
    {
        info.caption = caption;
        info.shortCaption = shortCaption;
        info.value = value.GetString();
        return true;
    }
    return false;
}

void AnaObject::Save(IOStream* stream) const
{
    stream->BeginCompositeOut();
    SaveProperties(stream);
    stream->EndCompositeOut();
}

// Filters and child records are emptied first, because a record leaves them out when there are
// none and old ones would otherwise survive. BeginLoad and EndLoad bracket the reading for
// subclasses.
void AnaObject::Load(IIStream* stream)
{
    GetFilterList()->RemoveAll();
    m_children.clear();
    BeginLoad(stream);
    stream->BeginCompositeIn();
    CString key;
    while (stream->BeginRecordIn(key))
        if (!LoadProperty(stream, key))
            stream->SkipRecord();
    EndLoad(stream);
}

// Writes the index in every case and the rest only where it differs from the default. A subclass
// that adds keys must take them in LoadProperty too.
void AnaObject::SaveProperties(IOStream* stream) const
{
    stream->BeginRecordOut(key_index);
    stream->WriteInt(m_index);
    if (TestState(e_StateHidden))
    {
        stream->BeginRecordOut(key_hidden);
        stream->WriteBool(1);
    }
    if (!GetFilterList()->IsEmpty())
    {
        stream->BeginRecordOut(key_filters);
        GetFilterList()->Save(stream);
    }
    if (IsMeasuringFamily(m_type) && m_alarm.IsAlarmEnabled())
        m_alarm.Save(stream);
    for (const auto& [name, record] : m_children)
        record->Save(stream);
}

// Returning false hands the record back to Load, which skips it, so nothing may have been read
// from it by then.
bool AnaObject::LoadProperty(IIStream* stream, const CString& key)
{
    if (key == key_index)
    {
        SetIndex(stream->ReadInt());
        return true;
    }
    if (key == key_hidden)
    {
        SetHidden(stream->ReadBool() != 0);
        return true;
    }
    if (key == key_filters)
    {
        GetFilterList()->Load(stream, GetThermo());
        return true;
    }
    if (key == key_alarm_range)
    {
        m_alarm.Load(stream);
        return true;
    }
    // Only the records registered as object children are taken: other factories hand out shared
    // or document-owned objects that an object must not own.
    if (!IsObjectChildRecord(key))
        return false;
    IPersistentFactory* factory = IPersistentFactory::Find(key);
    if (!factory)
        return false;
    // The object becomes the owner of the created record.
    AttachPersistent(IPersistentFactory::Create(factory, stream, this));
    return true;
}

CSize AnaObject::GetCaptionSize(CDC* dc, const CString& text) const
{
    if (!dc)
        return CSize(0, 0);
    CString measured = text.IsEmpty() ? GetName(true) : text;
    // The extra letter leaves some room beside the text, so the width is larger than the text
    // needs.
    measured += "X";
    CRect r(0, 0, 0, 0);
    dc->DrawText(measured, &r, DT_SINGLELINE | DT_CALCRECT);
    return CSize(r.Width(), r.Height());
}

// Rectangles that merely touch, such as 0 to 10 and 10 to 20, count as outside, and so does
// anything compared with an empty rectangle.
bool AnaObject::IsOutside(const CRect& rect) const
{
    CRect common;
    return !common.IntersectRect(Normalized(m_rect), Normalized(rect));
}

CFont* AnaObject::GetFont() const
{
    return CSystemFontManager::Instance().GetGUIFontTT(1, 0);
}

// Starts from the rectangle in view coordinates and widens it by each handle, with a margin of 4,
// and by the caption.
void AnaObject::GetBoundingRect(CRect& rect, CDC* dc)
{
    rect.SetRectEmpty();
    if (m_owner)
        m_owner->ImageToViewRect(rect, m_rect);
    else
        rect = m_rect;
    rect.NormalizeRect();
    const int count = GetHandleCount();
    for (int i = 1; i <= count; ++i)
    {
        rect.UnionRect(rect, InflatedWithin(Normalized(GetHandleRect(i)), 4));
    }
    const CRect caption = Normalized(GetCaptionRect(dc));
    if (!caption.IsRectEmpty())
        rect.UnionRect(rect, caption);
}

// Relies on the font and transparent background that Draw has selected.
void AnaObject::DrawCaption(CDC* dc)
{
    if (!dc)
        return;
    const CRect r = GetCaptionRect(dc);
    DrawStringOutlined(dc, GetName(true), r, DT_SINGLELINE | DT_NOCLIP, ContourColor(TestState(e_StateLocked)),
                       RGB(0, 0, 0), true);
}

// Falls back to the key for the type id when there is no class info or its name is empty.
// ReadObject looks the class up by this key.
CString AnaObject::TypeKey() const
{
    return m_info && !m_info->GetName().IsEmpty() ? m_info->GetName() : GetObjectTypeKey(m_type);
}

CThermo* AnaObject::GetThermo() const
{
    return m_owner ? m_owner->GetThermo() : nullptr;
}

CRect AnaObject::GetBoundingRect()
{
    CRect rect;
    GetBoundingRect(rect, nullptr);
    return rect;
}

CCorrectParameterSet* AnaObject::GetCorrectionParameters() const
{
    AnaFilterEmissivity* filter = FindEmissivityFilterInDocument(this, GetOwner());
    return filter ? filter->GetCorrectParameterSet() : nullptr;
}

bool AnaObject::GetEmissivityAndAmbient(double& emissivity, double& ambient) const
{
    const AnaFilterEmissivity* filter = FindEmissivityFilterInDocument(this, GetOwner());
    if (!filter)
        return false;
    filter->GetMeanEmissivityAndAmbient(emissivity, ambient, GetThermo());
    return true;
}

// Changes this side only; the other object is not told. Adding returns false for null or an
// existing link, while removing returns true even if there was no such link. Linked objects are
// not owned.
bool AnaObject::SetLinked(AnaObject* object, bool add)
{
    if (add)
    {
        if (!object || std::find(m_links.begin(), m_links.end(), object) != m_links.end())
            return false;
        m_links.insert(std::upper_bound(m_links.begin(), m_links.end(), object, LinkOrder), object);
        return true;
    }
    if (!object)
    {
        m_links.clear();
        return true;
    }
    std::erase(m_links, object);
    return true;
}

void AnaObject::AttachPersistent(IPersistent* record)
{
    if (!record)
        return;
    // Ownership is taken before the factory is checked, so a record without a factory is freed
    // instead of leaking.
    std::unique_ptr<IPersistent> owned(record);
    IPersistentFactory* factory = record->GetFactory();
    if (!factory)
        return;
    m_children[factory->GetPersistID()] = std::move(owned);
}

// The object keeps ownership; the pointer ends when a record of the same name is attached or Load
// clears the children.
IPersistent* AnaObject::FindPersistent(const CString& name) const
{
    const auto it = m_children.find(name);
    return it == m_children.end() ? nullptr : it->second.get();
}

// An equal status returns early, so repeated reports send no message. SetAlarmRange, in contrast,
// announces every call.
void AnaObject::SetActuatorState(const AnaObjectActuatorStatus& status)
{
    if (status == m_actuator)
        return;
    m_actuator = status;
    if (m_owner)
        m_owner->SendAppMessage(kMsgActuatorChanged, 0, this);
}

void AnaObject::SetAlarmRange(const CAlarmRange& range)
{
    m_alarm = range;
    if (m_owner)
        m_owner->SendAppMessage(kMsgAlarmChanged, 0, this);
}

// Asks for the ids afresh, since filters or thermogram may have changed. The count can be smaller
// than the number of ids, as refused ones are left out.
int AnaObject::GetProperties(std::vector<AnaObjectPropertyInfo>& list)
{
    m_propertyIds.clear();
    GetPropertyIds(m_propertyIds);
    list.clear();
    for (const CString& id : m_propertyIds)
    {
        AnaObjectPropertyInfo info;
        if (GetPropertyInfo(id, info))
            list.push_back(std::move(info));
    }
    return static_cast<int>(list.size());
}

void AnaObject::WriteObject(IOStream* stream) const
{
    if (!TestState(e_StatePersistent))
        return;
    stream->BeginRecordOut(TypeKey());
    Save(stream);
}

// The new object stays in a local pointer until it has loaded, so an exception frees it and leaves
// the output null. It starts with index -1, which the index record replaces.
bool AnaObject::ReadObject(AnaObjectOwner* owner, IIStream* stream, std::unique_ptr<AnaObject>& object)
{
    object.reset();
    CString key;
    if (!stream->BeginRecordIn(key))
        return false;
    const AnaObjectClassInfo* info = FindAnaObjectClass(key);
    // Must precede the next line, which dereferences info; an unknown key ends here with the
    // stream's error.
    stream->Check(info != nullptr);
    std::unique_ptr<AnaObject> created(info->Create(owner, -1));
    stream->Check(created != nullptr);
    created->Load(stream);
    created->OnAdded();
    object = std::move(created);
    return true;
}

// Expects a record written by an object with the same type key. Links and actuator status are not
// reset here.
void AnaObject::ReadInto(IIStream* stream)
{
    if (!TestState(e_StatePersistent))
        return;
    CString key;
    stream->Check(stream->BeginRecordIn(key) && key == TypeKey());
    // The record leaves out what is at its default (shown, no alarm range): those come back first,
    // or an object read back into would keep a state its record does not have.
    SetHidden(false);
    m_alarm = CAlarmRange();
    Load(stream);
}

// Looks in a's links only, so the order of arguments matters. An object counts as linked to
// itself.
bool IsLinkedTo(const AnaObject* a, const AnaObject* b)
{
    if (!a || !b)
        return false;
    if (a == b)
        return true;
    const auto& links = a->GetLinkedObjects();
    return std::find(links.begin(), links.end(), b) != links.end();
}

bool AreLinked(const AnaObject* a, const AnaObject* b)
{
    return IsLinkedTo(a, b) || IsLinkedTo(b, a);
}

// True for a link in either direction. The object itself is excluded from the search because
// IsLinkedTo would answer true for it.
bool HasLinks(const AnaObject* object, const std::vector<AnaObject*>& list)
{
    if (!object)
        return false;
    if (!object->GetLinkedObjects().empty())
        return true;
    return std::any_of(list.begin(), list.end(),
                       [object](const AnaObject* other) { return other != object && IsLinkedTo(other, object); });
}

void CollectObjectsLinkingTo(const AnaObject* object, const std::vector<AnaObject*>& list,
                             std::vector<AnaObject*>& out)
{
    if (!object)
        return;
    for (AnaObject* other : list)
        if (other && other != object && !other->TestState(AnaObject::e_StateRemoved) && IsLinkedTo(other, object))
            out.push_back(other);
}

// Appends to out without clearing it, incoming links first and then outgoing ones; a pair linked
// both ways therefore puts the same object in twice. Removed objects are left out.
void CollectLinkedObjects(const AnaObject* object, const std::vector<AnaObject*>& list, std::vector<AnaObject*>& out)
{
    if (!object)
        return;
    CollectObjectsLinkingTo(object, list, out);
    for (AnaObject* linked : object->GetLinkedObjects())
        if (linked && !linked->TestState(AnaObject::e_StateRemoved))
            out.push_back(linked);
}

// Clears the object's own links and then its entry in each listed object. It goes through the
// virtual Link, whose base version does nothing, so it works for types that override Link.
void UnlinkFromAll(AnaObject* object, const std::vector<AnaObject*>& list)
{
    if (!object)
        return;
    object->Link(nullptr, false);
    for (AnaObject* other : list)
        if (other)
            other->Link(object, false);
}

bool IsAnalysisLocked(const AnaObject* object)
{
    if (object)
        return object->TestState(AnaObject::e_StateLocked);
    return g_lockQuery && g_lockQuery();
}

// Passing null takes the query away again, and IsAnalysisLocked(nullptr) then answers false.
void SetAnalysisLockQuery(bool (*query)())
{
    g_lockQuery = query;
}
// For any other command the outputs stay untouched.
bool AnaObject::GetPropertiesCommandInfo(UINT command, CString& key, CString& text, UINT& flags)
{
    if (command != kCommandProperties)
        return false;
    key = "S0060";
    text = "Properties";
    flags = 0;
    return true;
}
} // namespace quarnet
