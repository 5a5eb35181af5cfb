/*
 * Gathers the values of several measured objects frame by frame and serves them as trend curves,
 * statistics and CSV lines. TrendDataObjectList sorts the objects and gives each a position and a
 * range of slots in a flat record of values per frame. CollectAll clones the objects and fills the
 * records through EvaluateFrame; GetFrameValues then hands them out and fills a missing one on
 * demand. The clones keep the repositioning of automatic spots away from the document's own
 * objects. CZpTrendSourceObjectValue draws one value of one object from the collector, and its
 * message handler drops stale results through Invalidate.
 */
#include "korvalis/diagrams/TrendDataCollectorMultiObject.h"

#include "afx/Cursor.h"
#include "afx/WinApp.h"
#include "basalt/CSV.h"
#include "basalt/DecimalByLocale.h"
#include "basalt/ScreenDPIInfo.h"
#include "basalt/UserInfo.h"
#include "kalo/core/PreloadImage.h"
#include "kalo/core/TemperatureUnit.h"
#include "kalo/core/Thermo.h"
#include "korvalis/analysis/AnaObject.h"
#include "korvalis/analysis/AnaObjectClassInfo.h"
#include "korvalis/analysis/AnaObjectQueries.h"
#include "korvalis/analysis/AnaPointObj.h"
#include "korvalis/diagrams/ZpTrendSelectedObjects.h"
#include "korvalis/diagrams/ZpTrendTime.h"
#include "korvalis/document/AnaObjectOwnerThermoDoc.h"
#include "korvalis/document/FilterOutsideAccessDoc.h"
#include "korvalis/document/ThermoDoc.h"
#include "korvalis/filters/AnaFilterList.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <limits>

namespace quarnet
{
namespace
{
constexpr COLORREF kObjectColors[6] = {0x007FFF, 0x7FA300, 0x7F00FF, 0xFF7F00, 0xFF007F, 0x00A3A3};
constexpr COLORREF kValueColors[3] = {0xC04040, 0x4040C1, 0x40C040};

// Index order is minimum, maximum, average, the same order in which the area Evaluate fills its
// slots; an index other than 1 or 2 reads as the minimum.
CString ValueWord(int valueIndex)
{
    if (valueIndex == 1)
        return DiagramText("S0055", "Max");
    if (valueIndex == 2)
        return DiagramText("S0054", "Avg");
    return DiagramText("S0053", "Min");
}

IUserInfo* ProgressDisplay()
{
    return dynamic_cast<IUserInfo*>(AfxGetMainWnd());
}
} // namespace

// The addition and second remainder bring negative positions into range: position 7 gives entry 1,
// and -1 gives -1 + 6 = 5.
COLORREF TrendObjectColor(int position)
{
    return kObjectColors[((position % 6) + 6) % 6];
}

COLORREF TrendValueColor(int valueIndex)
{
    return kValueColors[((valueIndex % 3) + 3) % 3];
}

// ---- trended objects

TrendDataObject::~TrendDataObject() = default;

bool TrendDataObject::GetAutoSpotKind(bool&, int&) const
{
    return false;
}

// Evaluation works on this clone, so moving it leaves the document's object alone. Without a
// clone, Evaluate writes nothing.
void TrendDataObject::CloneFor(AnaObjectOwner* owner)
{
    m_clone.reset();
    if (m_object)
        m_clone.reset(m_object->Clone(owner));
}

// The index encodes the kind of spot: from kFirstHotIndex up to kFirstColdIndex it is a hot one,
// from there on a cold one, and below both an ordinary spot. The place counts from zero, so
// kFirstColdIndex + 2 gives cold with place 2. On false both outputs stay untouched.
bool TrendDataObjectPoint::GetAutoSpotKind(bool& hot, int& place) const
{
    const int index = m_object ? m_object->GetIndex() : 0;
    if (index < AnaPointObj::kFirstHotIndex)
        return false;
    hot = index < AnaPointObj::kFirstColdIndex;
    place = index - (hot ? AnaPointObj::kFirstHotIndex : AnaPointObj::kFirstColdIndex);
    return true;
}

void TrendDataObjectPoint::SetPosition(const POINT& point)
{
    if (auto* spot = dynamic_cast<AnaPointObj*>(m_clone.get()))
        spot->SetPosition(point);
}

CString TrendDataObjectPoint::GetName(int, int form) const
{
    return form == 1 ? GetObjectCaption(m_object, true) : GetObjectName(m_object);
}

TrendCurveStyle TrendDataObjectPoint::GetCurveStyle(int position, int) const
{
    return TrendCurveStyle{TrendObjectColor(position), 1.0, 0};
}

// The object's filters are applied before the value is read. Without a point clone the slot keeps
// the 0.0 that EvaluateFrame put there.
void TrendDataObjectPoint::Evaluate(ThermoPicture& picture, AnaFilterList* imageFilters, FilterOutsideAccess* access,
                                    double* values, int)
{
    auto* spot = dynamic_cast<AnaPointObj*>(m_clone.get());
    if (!spot)
        return;
    picture.ApplyObjectFilters(spot, imageFilters, access);
    values[0] = spot->GetValue();
}

CString TrendDataObjectArea::GetName(int valueIndex, int form) const
{
    if (form == 1)
        return GetObjectCaption(m_object, true) + " " + ValueWord(valueIndex);
    return GetObjectName(m_object) + "-" + ValueWord(valueIndex);
}

// The first object shows the plain value colours; later ones mix 60 percent of the object colour
// with 40 percent of the value colour per channel, cutting off fractions. Channels of 200 and 100
// give 120 + 40 = 160.
TrendCurveStyle TrendDataObjectArea::GetCurveStyle(int position, int valueIndex) const
{
    const COLORREF value = TrendValueColor(valueIndex);
    if (position == 0)
        return TrendCurveStyle{value, 1.4, 0};
    const COLORREF object = TrendObjectColor(position);
    const auto mix = [](int a, int b) { return static_cast<int>(0.6 * a + 0.4 * b); };
    const COLORREF color = RGB(mix(GetRValue(object), GetRValue(value)), mix(GetGValue(object), GetGValue(value)),
                               mix(GetBValue(object), GetBValue(value)));
    return TrendCurveStyle{color, 1.4, 0};
}

// Fills three adjacent slots with minimum, maximum and average, so the caller must provide room
// for all three.
void TrendDataObjectArea::Evaluate(ThermoPicture& picture, AnaFilterList* imageFilters, FilterOutsideAccess* access,
                                   double* values, int)
{
    if (!m_clone)
        return;
    picture.ApplyObjectFilters(m_clone.get(), imageFilters, access);
    m_clone->GetMinMaxAvg(values[0], values[1], values[2]);
}

// ---- object list

void TrendDataObjectList::Build(const std::vector<AnaObject*>& objects)
{
    // Build appends to the lists without clearing them, so it suits a list that is still empty, as
    // in the constructors.
    std::vector<AnaObject*> sorted;
    for (AnaObject* object : objects)
        if (object)
            sorted.push_back(object);
    // Objects are grouped by base type and ordered by index within it. The stable sort keeps the
    // given order for equal keys.
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const AnaObject* a, const AnaObject* b)
                     {
                         const int ta = GetAnaObjectBaseType(a->GetType()), tb = GetAnaObjectBaseType(b->GetType());
                         return ta != tb ? ta < tb : a->GetIndex() < b->GetIndex();
                     });
    for (AnaObject* object : sorted)
    {
        std::unique_ptr<TrendDataObject> trended;
        const int base = GetAnaObjectBaseType(object->GetType());
        if (IsPointObject(object))
            trended = std::make_unique<TrendDataObjectPoint>(object);
        else if (base == 8 || base == 3)
            trended = std::make_unique<TrendDataObjectArea>(object);
        else
            continue;
        // The offset is taken before the count is added: value counts of 1, 1 and 3 give offsets
        // 0, 1 and 2 and a total of 5. Objects of other kinds are skipped above and take no
        // position.
        m_offsets.push_back(m_total);
        m_total += trended->GetValueCount();
        m_objects.push_back(std::move(trended));
        m_documentObjects.push_back(object);
    }
}

// The entry is emptied rather than erased, so the positions and offsets of the other objects, and
// the records already collected, stay valid.
void TrendDataObjectList::Remove(AnaObject* object)
{
    for (size_t i = 0; i < m_objects.size(); ++i)
        if (object && m_documentObjects[i] == object)
        {
            m_objects[i].reset();
            m_documentObjects[i] = nullptr;
        }
}

TrendDataObject* TrendDataObjectList::GetTrended(int position) const
{
    return position >= 0 && position < GetCount() ? m_objects[static_cast<size_t>(position)].get() : nullptr;
}

AnaObject* TrendDataObjectList::GetObject(int position) const
{
    return position >= 0 && position < GetCount() ? m_documentObjects[static_cast<size_t>(position)] : nullptr;
}

// A removed object keeps its offset; a position out of range gives 0, which is also the first
// object's offset, so the result alone does not show whether the position was valid.
int TrendDataObjectList::GetOffset(int position) const
{
    return position >= 0 && position < GetCount() ? m_offsets[static_cast<size_t>(position)] : 0;
}

// ---- collector

TrendDataCollectorMultiObject::TrendDataCollectorMultiObject(ThermoDoc* document,
                                                             const std::vector<AnaObject*>& objects)
    : TrendDataCollector(document), m_allocator(document->GetSharedAllocator())
{
    m_list.Build(objects);
}

TrendDataCollectorMultiObject::TrendDataCollectorMultiObject(ThermoDoc* document,
                                                             const CZpTrendSelectedObjects& selection)
    : TrendDataCollector(document), m_allocator(document->GetSharedAllocator())
{
    std::vector<AnaObject*> objects;
    selection.ResolveObjects(document, objects);
    m_list.Build(objects);
}

TrendDataCollectorMultiObject::~TrendDataCollectorMultiObject() = default;

// The list holds plain pointers to the document's objects, so an object must be dropped from it
// when its removal is announced.
void TrendDataCollectorMultiObject::OnAppMessage(const AppMessage& message)
{
    if (message.code == AppMsg::ObjectRemoving)
        m_list.Remove(static_cast<AnaObject*>(message.data));
}

// Returns the kind the caller should act on. New data makes both the collected records and the
// statistics stale; a change of appearance discards only the statistics but is still reported as
// e_UpdateData. Other kinds pass through unchanged.
int TrendDataCollectorMultiObject::Invalidate(int kind)
{
    if (kind == e_UpdateData)
    {
        m_collected = 0;
        m_statistics = 0;
        return e_UpdateData;
    }
    if (kind == e_UpdateAppearance)
    {
        m_statistics = 0;
        return e_UpdateData;
    }
    return kind;
}

bool TrendDataCollectorMultiObject::HasAutoSpots() const
{
    for (int i = 0; i < m_list.GetCount(); ++i)
    {
        bool hot = false;
        int place = 0;
        if (TrendDataObject* trended = m_list.GetTrended(i); trended && trended->GetAutoSpotKind(hot, place))
            return true;
    }
    return false;
}

// Limits how much of each frame is loaded. Automatic spots can land anywhere, so they need the
// whole image; otherwise the region covers the objects and their filter margins, and is empty when
// no object is left.
CRect TrendDataCollectorMultiObject::LoadRegion() const
{
    if (HasAutoSpots())
    {
        CThermo* thermo = GetDocument()->GetThermo();
        return thermo ? thermo->GetImageRect() : CRect();
    }
    CRect region;
    for (int i = 0; i < m_list.GetCount(); ++i)
        if (AnaObject* object = m_list.GetObject(i))
        {
            CRect rect = object->GetRect();
            // InflateRect would shrink a rectangle whose sides are swapped, so it is normalised
            // first. With a margin of 2, the span 10 to 20 becomes 8 to 22.
            rect.NormalizeRect();
            const int margin = object->GetFilterList() ? object->GetFilterList()->GetMargin() : 0;
            rect.InflateRect(margin, margin);
            if (region.IsRectEmpty())
                region = rect;
            else
                region.UnionRect(region, rect);
        }
    return region;
}

// On false the record is left as it was; an empty one then tells GetFrameValues that the frame
// could not be read. The clones must exist before this call.
bool TrendDataCollectorMultiObject::EvaluateFrame(int frame, data_object& record)
{
    FrameLoadContext context;
    context.flags = 1;
    context.allocator = m_allocator;
    context.region = LoadRegion();
    CRefcountPtr<ThermoPicture> picture = GetDocument()->CreateFramePicture(frame, context);
    if (!picture || !picture->GetThermo())
        return false;
    ++m_evaluations;
    ThermoDoc* document = GetDocument();
    CThermo* thermo = picture->GetThermo();
    if (HasAutoSpots())
    {
        // The extremes are sought anew in each frame, and the clones are moved before any value is
        // read.
        std::vector<CPoint> hot, cold;
        document->GetAnalysisExtrema()->Seek(thermo, hot, cold);
        PlaceAutomaticSpots(hot, cold);
    }
    // Starts every slot at 0.0, so the slots of removed objects stay defined and the offsets of
    // the rest still fit.
    record.values.assign(static_cast<size_t>(m_list.GetTotal()), 0.0);
    FilterOutsideAccessDoc access(document, thermo);
    for (int i = 0; i < m_list.GetCount(); ++i)
        if (TrendDataObject* trended = m_list.GetTrended(i))
            trended->Evaluate(*picture, document->GetFilterList(), &access, record.values.data() + m_list.GetOffset(i),
                              frame);
    return true;
}

void TrendDataCollectorMultiObject::PlaceAutomaticSpots(const std::vector<CPoint>& hot, const std::vector<CPoint>& cold)
{
    for (int i = 0; i < m_list.GetCount(); ++i)
    {
        TrendDataObject* trended = m_list.GetTrended(i);
        bool isHot = false;
        int place = 0;
        if (!trended || !trended->GetAutoSpotKind(isHot, place))
            continue;
        const std::vector<CPoint>& found = isHot ? hot : cold;
        // A spot whose place was not found on this frame keeps its previous position.
        if (place >= 0 && place < static_cast<int>(found.size()))
            trended->SetPosition(found[static_cast<size_t>(place)]);
    }
}

void TrendDataCollectorMultiObject::CollectAll()
{
    if (m_collected)
        return;
    // Set before the work starts, so a nested call returns at once instead of collecting again.
    m_collected = 1;
    CWaitCursor wait;
    IUserInfo* progress = ProgressDisplay();
    if (progress)
        progress->BeginProgress(DiagramText("S0078", "Plotting"), 0, 100);
    // Fresh clones pick up the current state of the objects, and must be made before the first
    // EvaluateFrame.
    for (int i = 0; i < m_list.GetCount(); ++i)
        if (TrendDataObject* trended = m_list.GetTrended(i))
            trended->CloneFor(GetOwner());
    bool cancelled = false;
    const int count = GetDocument()->GetImageSequence()->GetFrameCount();
    for (int i = 0; i < count; ++i)
    {
        auto* record = static_cast<data_object*>(GetSampledFrameData(i));
        if (!record)
            continue;
        // After a cancel the loop runs on only to mark the remaining records. With 100 frames and
        // a cancel at index 40, the records up to 40 keep their values and those from 41 to 99
        // become invalid.
        record->invalid = cancelled ? 1 : 0;
        if (cancelled)
            continue;
        // Clearing first keeps values of an earlier collection from surviving when the frame
        // cannot be evaluated.
        record->values.clear();
        EvaluateFrame(i, *record);
        if (progress && !progress->Progress(static_cast<double>(i) * 100.0 / count))
            cancelled = true;
    }
    if (progress)
        progress->Progress(100);
}

// Ends in one of three states: invalid for a missing record or a cancelled frame, unreadable when
// evaluation yields nothing, or values. The returned pointer refers to the stored record, and
// state may be null.
const std::vector<double>* TrendDataCollectorMultiObject::GetFrameValues(int frame, FrameState* state)
{
    CollectAll();
    auto* record = static_cast<data_object*>(GetOrCreateFrameData(frame));
    if (!record || record->invalid)
    {
        if (state)
            *state = FrameInvalid;
        return nullptr;
    }
    // Catches frames that the collecting pass left without values; they are evaluated when asked
    // for.
    if (record->values.empty())
        EvaluateFrame(frame, *record);
    if (record->values.empty())
    {
        // The picture could not be made: no values (not 0 K); asked again next time.
        if (state)
            *state = FrameUnreadable;
        return nullptr;
    }
    if (state)
        *state = FrameValues;
    return &record->values;
}

// A removed object reports FrameInvalid, the same as a cancelled frame. On false the value is left
// untouched.
bool TrendDataCollectorMultiObject::GetValue(int frame, int position, int valueIndex, double& value, FrameState* state)
{
    if (!m_list.GetObject(position))
    {
        if (state)
            *state = FrameInvalid;
        return false;
    }
    const std::vector<double>* values = GetFrameValues(frame, state);
    if (!values)
        return false;
    // Offset 2 and value index 1, for example, address slot 3.
    const size_t at = static_cast<size_t>(m_list.GetOffset(position) + valueIndex);
    value = at < values->size() ? (*values)[at] : 0.0;
    return true;
}

// Runs over the frames from GetFirstFrame in steps of GetStep, which must be positive for the loop
// to end. The result stays until Invalidate clears the flag.
void TrendDataCollectorMultiObject::ComputeStatistics()
{
    if (m_statistics)
        return;
    m_statistics = 1;
    CollectAll();
    m_table.assign(static_cast<size_t>(m_list.GetCount()), {});
    // The extreme start values are replaced by the first real value, and a count of 0 marks an
    // entry that never received one. A removed object gets no entries.
    for (int i = 0; i < m_list.GetCount(); ++i)
        if (TrendDataObject* trended = m_list.GetTrended(i))
            m_table[static_cast<size_t>(i)].assign(static_cast<size_t>(trended->GetValueCount()),
                                                   Statistic{DBL_MAX, -DBL_MAX, 0.0, 0});
    const int count = GetDocument()->GetImageSequence()->GetFrameCount();
    for (int frame = GetFirstFrame(); frame < count; frame += GetStep())
    {
        FrameState state = FrameValues;
        const std::vector<double>* values = GetFrameValues(frame, &state);
        // An invalid frame ends the statistics, since a cancel marks the frames after it as well;
        // an unreadable frame is merely left out.
        if (state == FrameInvalid)
            break;
        if (!values)
            continue;
        for (int i = 0; i < m_list.GetCount(); ++i)
        {
            if (!m_list.GetObject(i))
                continue;
            std::vector<Statistic>& records = m_table[static_cast<size_t>(i)];
            for (size_t v = 0; v < records.size(); ++v)
            {
                const size_t at = static_cast<size_t>(m_list.GetOffset(i)) + v;
                const double value = at < values->size() ? (*values)[at] : 0.0;
                Statistic& s = records[v];
                s.min = std::min(s.min, value);
                s.max = std::max(s.max, value);
                s.sum += value;
                ++s.count;
            }
        }
    }
}

// Outputs are 0 whenever the result is false. Values of 20, 22 and 27 give 20, 27 and 69 / 3 = 23.
bool TrendDataCollectorMultiObject::GetStatistics(int position, int valueIndex, double& min, double& max, double& avg)
{
    ComputeStatistics();
    min = max = avg = 0;
    if (position < 0 || position >= static_cast<int>(m_table.size()))
        return false;
    const std::vector<Statistic>& records = m_table[static_cast<size_t>(position)];
    if (valueIndex < 0 || valueIndex >= static_cast<int>(records.size()))
        return false;
    const Statistic& s = records[static_cast<size_t>(valueIndex)];
    if (s.count <= 0)
        return false;
    min = s.min;
    max = s.max;
    avg = s.sum / static_cast<double>(s.count);
    return true;
}

// The average is the mean of the averages of the chosen curves, each with equal weight whatever
// its number of frames: 20 and 30 give 25. Curves without statistics are left out.
bool TrendDataCollectorMultiObject::GetOverallStatistics(const TrendValueMap& map, double& min, double& max,
                                                         double& avg)
{
    double lo = DBL_MAX, hi = -DBL_MAX, sum = 0;
    int pairs = 0;
    for (const auto& [position, indexes] : map)
        for (int valueIndex : indexes)
        {
            double a = 0, b = 0, c = 0;
            if (!GetStatistics(position, valueIndex, a, b, c))
                continue;
            lo = std::min(lo, a);
            hi = std::max(hi, b);
            sum += c;
            ++pairs;
        }
    if (pairs == 0)
    {
        min = max = avg = 0;
        return false;
    }
    min = lo;
    max = hi;
    avg = sum / pairs;
    return true;
}

CString TrendDataCollectorMultiObject::GetValueName(int position, int valueIndex, bool withUnit) const
{
    TrendDataObject* trended = m_list.GetTrended(position);
    if (!trended)
        return CString();
    CString name = trended->GetName(valueIndex, withUnit ? 1 : 0);
    if (withUnit)
        name += " " + ValueUnit(trended->GetObject()->GetThermo());
    return name;
}

TrendCurveStyle TrendDataCollectorMultiObject::GetCurveStyle(int position, int valueIndex) const
{
    TrendDataObject* trended = m_list.GetTrended(position);
    return trended ? trended->GetCurveStyle(position, valueIndex) : TrendCurveStyle{0, 1.0, 0};
}

// Builds two lists of equal length, one entry per run of neighbouring objects of the same type.
// Names in a run are joined without a separator, so A1 and A2 become A1A2, and the caption turns
// plural from the second object on. Removed objects do not break a run.
void TrendDataCollectorMultiObject::GetObjectNames(std::vector<CString>& captions, std::vector<CString>& names) const
{
    captions.clear();
    names.clear();
    int runType = 0, runLength = 0;
    for (int i = 0; i < m_list.GetCount(); ++i)
    {
        AnaObject* object = m_list.GetObject(i);
        if (!object)
            continue;
        if (runLength > 0 && object->GetType() == runType)
        {
            names.back() += object->GetName(false);
            ++runLength;
            captions.back() = GetKindPluralCaption(GetAnaObjectBaseType(runType));
            continue;
        }
        runType = object->GetType();
        runLength = 1;
        captions.push_back(GetObjectTypeCaption(runType));
        names.push_back(object->GetName(false));
    }
}

// Walks all frames in steps of one, unlike the statistics; GetFrameValues evaluates those without
// values on demand.
void TrendDataCollectorMultiObject::WriteCsv(CCSVBase& csv)
{
    std::vector<CString> line{DiagramText("S0142", "Frame"), DiagramText("S0079", "Time"), DiagramText("ID026", "ms")};
    for (int i = 0; i < m_list.GetCount(); ++i)
        if (TrendDataObject* trended = m_list.GetTrended(i))
            for (int v = 0; v < trended->GetValueCount(); ++v)
                line.push_back(GetValueName(i, v, true));
    csv.WriteLine(line);
    ImageSequence& frames = *GetDocument()->GetImageSequence();
    CThermo* shown = GetDocument()->GetThermo();
    const int count = frames.GetFrameCount();
    for (int frame = 0; frame < count; ++frame)
    {
        line.clear();
        char number[16];
        std::snprintf(number, sizeof(number), "%d", frame + 1);
        const DATE local = TrendUtcToLocal(frames.GetFrameTime(frame));
        line.push_back(number);
        line.push_back(TrendTimeText(local, 0));
        line.push_back(TrendMSecText(local));
        FrameState state = FrameValues;
        const std::vector<double>* values = GetFrameValues(frame, &state);
        // The export stops at the first invalid frame, keeping the lines already written.
        if (state == FrameInvalid)
            return;
        for (int i = 0; i < m_list.GetCount(); ++i)
        {
            TrendDataObject* trended = m_list.GetTrended(i);
            if (!trended)
                continue;
            // Columns follow the same walk over positions and values as the heading, so the two
            // must be changed together.
            for (int v = 0; v < trended->GetValueCount(); ++v)
            {
                const size_t at = static_cast<size_t>(m_list.GetOffset(i) + v);
                // A frame that could not be read keeps its line with empty values.
                line.push_back(values ? T2S(shown, at < values->size() ? (*values)[at] : 0.0) : CString());
            }
        }
        csv.WriteLine(line);
    }
}

// ---- source

CZpTrendSourceObjectValue::CZpTrendSourceObjectValue(TrendDataCollectorMultiObject* collector, int position,
                                                     int valueIndex, const TrendValueMap& map)
    : CZpTrendSource(collector->GetObject(position), collector), m_multi(collector), m_position(position),
      m_valueIndex(valueIndex), m_map(map)
{
    ApplySmoothing();
    const TrendCurveStyle style = collector->GetCurveStyle(position, valueIndex);
    m_plotter->SetColor(style.color);
    // The engine draws whole pixels: the scaled width is rounded, at least 1.
    const double width = CScreenDPIInfo::Instance().ToScreenDPI(style.width);
    // A scaled width of 2.1 gives 2, and 0.4 gives 1 instead of 0.
    m_plotter->SetWidth(std::max(1, static_cast<int>(std::lround(width))));
    m_plotter->SetDashStyle(style.dash);
}

// Axis 0 is left to the base class. On auto scale the value axis gets 5 percent of the span on
// both sides: 20 to 30 becomes 19.5 to 30.5. With equal extremes the margin is 0.
bool CZpTrendSourceObjectValue::GetAxisRange(double& min, double& max, int axis)
{
    if (axis == 0)
        return CZpTrendSource::GetAxisRange(min, max, axis);
    if (GetBoundType() == e_BoundAutoScale)
    {
        double lo = 0, hi = 0, avg = 0;
        m_multi->GetStatistics(m_position, m_valueIndex, lo, hi, avg);
        const double margin = (hi - lo) * 0.05;
        min = lo - margin;
        max = hi + margin;
    }
    else
        GetColorRange(min, max);
    return true;
}

void CZpTrendSourceObjectValue::NextPoint(DiagramPointHandle& handle, double& x, double& low, double& high)
{
    // Points the engine cannot place (not finite) are left out of the curve: a frame that could not
    // be read gives none and the curve goes on; a frame passed over after a cancel ends the curve.
    const double none = std::numeric_limits<double>::quiet_NaN();
    // Read before the base call, because that call may move m_next on; the value must belong to
    // the frame of this point.
    const int frame = m_next;
    CZpTrendSource::NextPoint(handle, x, low, high);
    double value = 0;
    TrendDataCollectorMultiObject::FrameState state = TrendDataCollectorMultiObject::FrameValues;
    if (m_multi->GetValue(frame, m_position, m_valueIndex, value, &state))
    {
        low = high = value;
        return;
    }
    low = high = none;
    if (state == TrendDataCollectorMultiObject::FrameInvalid)
    {
        // A removed object ends up here too, so its curve stops at once.
        handle = 0;
        m_next = 0;
    }
}

// Group 0 describes the overall statistics of the curves in the map; other groups list the object
// names, one line per run, until the index runs past the end and the result is false.
bool CZpTrendSourceObjectValue::GetInfoLine(int index, CString& caption, CString& value, COLORREF& color, int group)
{
    CDecimalByLocale decimals(0);
    if (group == 0)
    {
        double lo = 0, hi = 0, avg = 0;
        m_multi->GetOverallStatistics(m_map, lo, hi, avg);
        CThermo* thermo = m_multi->GetDocument()->GetThermo();
        return DescribeOverallExtreme(index, thermo, lo, hi, avg, caption, value, color);
    }
    std::vector<CString> captions, names;
    m_multi->GetObjectNames(captions, names);
    if (index < 0 || index >= static_cast<int>(names.size()))
        return false;
    caption = captions[static_cast<size_t>(index)];
    value = names[static_cast<size_t>(index)];
    return true;
}

// The base class decides the kind first; Invalidate then drops stale results before the kind is
// passed on.
int CZpTrendSourceObjectValue::OnAppMessage(const AppMessage& message)
{
    const int kind = m_multi->Invalidate(CZpTrendSource::OnAppMessage(message));
    if (message.code == AppMsg::ModeChanged)
        ApplySmoothing();
    return kind;
}

// The result is true even without a value; the text is then empty while colour and name are still
// set.
bool CZpTrendSourceObjectValue::GetValueAt(int frame, CString& value, CString& name, COLORREF& color)
{
    color = m_plotter->GetColor();
    name = m_multi->GetValueName(m_position, m_valueIndex, false);
    double v = 0;
    if (m_multi->GetValue(frame, m_position, m_valueIndex, v))
    {
        CDecimalByLocale decimals(0);
        CPreloadImage* image = m_multi->GetDocument()->GetImageSequence()->GetFrame(frame);
        // The frame's own header is preferred for formatting, with the document's CThermo as the
        // fallback.
        const CThermo* header = image ? image->GetHeader() : nullptr;
        value = T2SU(header ? header : m_multi->GetDocument()->GetThermo(), v, -1, 1);
    }
    else
        value.Empty();
    return true;
}
} // namespace quarnet
