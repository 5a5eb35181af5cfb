/*
 * Draws how temperature varies along one area or line over all frames of the document, as minimum,
 * maximum and average curves. The object is cut into boxes along its length; the collector
 * evaluates a private clone of it on each frame, keeps the boxes on the frame and folds them into
 * one envelope. The sources turn that envelope, or the record of the current frame, into curve
 * points, and the cursor maps between box index and axis position. Evaluation is lazy: the first
 * query for a count, extent or value starts the pass over the frames, and a data change makes the
 * next query start it again.
 */
#include "korvalis/diagrams/ZpTrendBoxLine.h"

#include "afx/Cursor.h"
#include "afx/WinApp.h"
#include "basalt/CoordinateSystem.h"
#include "basalt/DecimalByLocale.h"
#include "basalt/ScreenDPIInfo.h"
#include "basalt/UserInfo.h"
#include "kalo/core/TemperatureUnit.h"
#include "kalo/core/Thermo.h"
#include "kalo/core/ValueTexts.h"
#include "korvalis/analysis/AnaDiagramValues.h"
#include "korvalis/analysis/AnaHistObj.h"
#include "korvalis/analysis/AnaLineObj.h"
#include "korvalis/analysis/AnaObjectQueries.h"
#include "korvalis/analysis/AnaProfObj.h"
#include "korvalis/document/AnaObjectOwnerThermoDoc.h"
#include "korvalis/document/FilterOutsideAccessDoc.h"
#include "korvalis/document/ThermoDoc.h"
#include "korvalis/filters/AnaFilterList.h"
#include "korvalis/shell/KorvalisApp.h"
#include "win/Exception.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <limits>

namespace quarnet
{
namespace
{
// Indexed by curve kind: 0 minimum, 1 maximum, 2 average. COLORREF keeps red in the low byte, so
// 0xC04040 is a blue and 0x4040C1 a red.
constexpr COLORREF kEnvelopeColors[4] = {0xC04040, 0x4040C1, 0x40C040, 0x0080FF};
constexpr COLORREF kFrameCurveColors[4] = {0xC05050, 0x5050C0, 0x38A038, 0x0080FF};

// Null when there is no main window or it does not offer IUserInfo, so callers must test the
// result.
IUserInfo* ProgressDisplay()
{
    return dynamic_cast<IUserInfo*>(AfxGetMainWnd());
}

bool IsRealtimeMode()
{
    auto* app = dynamic_cast<KorvalisApp*>(AfxGetApp());
    return app && app->GetApplicationMode().GetMode() == CApplicationMode::Realtime;
}

// Length per pixel and the unit of the object's coordinate system; pixels without one.
void ScaleOf(AnaObject* object, double& perPixelX, double& perPixelY, bool& pixelUnit, CString& unitText)
{
    CCoordinateSystem* system = DiagramCoordinates(object);
    perPixelX = system ? system->GetScaleX() : 1.0;
    perPixelY = system ? system->GetScaleY() : 1.0;
    // A system that exists but is not calibrated also counts as pixels; its scale factors and unit
    // text are still handed out.
    pixelUnit = !system || !system->IsCalibrated();
    unitText = system ? system->GetUnit(-1).GetText(1) : CUnit().GetText(1);
}

// Gives an empty list, not an error, for a null object or one without diagram values.
std::vector<double> ProfileSamples(const AnaObject* object)
{
    const auto* values = dynamic_cast<const IDiagramObject*>(object);
    return values ? values->GetProfileTemperatures() : std::vector<double>{};
}
} // namespace

// ---- box-set descriptions

CString TrendDataCollectorBoxEnvelope::CBoxSetObjectInfoHist::GetName() const
{
    return DiagramText("S0183", "Box Line Trend");
}

// The rectangle comes from the working object, but the scan direction is read from the document's
// object. Both must be present, otherwise the scan counts as horizontal.
bool TrendDataCollectorBoxEnvelope::CBoxSetObjectInfoHist::IsVerticalScan() const
{
    const auto* area = dynamic_cast<const AnaRectObj*>(m_documentObject);
    return m_object && area && area->IsVerticalScan();
}

// The object's rectangle cut to the image. For an image 0 to 10 wide, a rectangle from -5 to 20
// becomes 0 to 10; one wholly to the right collapses to 10 to 10 and so has no width. Without a
// thermogram argument the object's own is used, and without either the rectangle stays uncut.
CRect TrendDataCollectorBoxEnvelope::CBoxSetObjectInfoHist::BoxRect(const CThermo* thermo) const
{
    if (!m_object)
        return CRect();
    CRect rect = m_object->GetRect();
    rect.NormalizeRect();
    if (!thermo)
        thermo = m_object->GetThermo();
    if (thermo)
    {
        const CRect image = thermo->GetImageRect();
        rect.left = std::clamp(rect.left, image.left, image.right);
        rect.right = std::clamp(rect.right, image.left, image.right);
        rect.top = std::clamp(rect.top, image.top, image.bottom);
        rect.bottom = std::clamp(rect.bottom, image.top, image.bottom);
    }
    return rect;
}

int TrendDataCollectorBoxEnvelope::CBoxSetObjectInfoHist::GetBoxCount() const
{
    if (!m_object)
        return 0;
    const CRect rect = BoxRect(nullptr);
    return std::max(0, IsVerticalScan() ? rect.Height() : rect.Width());
}

// Makes one box per pixel step along the scan. A horizontal scan over an area 4 wide and 3 high
// gives 4 boxes of 3 pixels each; a column holding 20, 22 and 27 gives min 20, max 27 and avg 23.
// No object, no thermogram or no length leaves the list empty.
void TrendDataCollectorBoxEnvelope::CBoxSetObjectInfoHist::ComputeBoxes(std::vector<BoxLineBox>& boxes,
                                                                        const CThermo* thermo) const
{
    boxes.clear();
    if (!m_object || !thermo)
        return;
    const CRect rect = BoxRect(thermo);
    const bool vertical = IsVerticalScan();
    // Boxes run along the scan; each gathers the pixels across it.
    const int along = vertical ? rect.Height() : rect.Width();
    const int across = vertical ? rect.Width() : rect.Height();
    if (along < 1)
        return;
    boxes.reserve(static_cast<size_t>(along));
    for (int i = 0; i < along; ++i)
    {
        // Inverted start values let the first pixel set both limits. They must not leave this
        // loop, which is why a box without pixels is set to zeros below.
        BoxLineBox box{DBL_MAX, -DBL_MAX, 0.0};
        double sum = 0;
        for (int j = 0; j < across; ++j)
        {
            const int x = vertical ? rect.left + j : rect.left + i;
            const int y = vertical ? rect.top + i : rect.top + j;
            const double value = thermo->GetPixelValueT_Work(x, y);
            box.min = std::min(box.min, value);
            box.max = std::max(box.max, value);
            sum += value;
        }
        if (across > 0)
            box.avg = sum / across;
        else
            box.min = box.max = 0;
        boxes.push_back(box);
    }
}

void TrendDataCollectorBoxEnvelope::CBoxSetObjectInfoHist::GetExtent(double& length, bool& pixelUnit,
                                                                     CString& unitText) const
{
    length = 0;
    pixelUnit = true;
    unitText.Empty();
    if (!m_object)
        return;
    double perX = 1, perY = 1;
    ScaleOf(m_documentObject, perX, perY, pixelUnit, unitText);
    const CRect rect = BoxRect(nullptr);
    // The length follows the scan: a horizontal scan 50 pixels wide at 0.2 per pixel gives 10.
    length = IsVerticalScan() ? rect.Height() * perY : rect.Width() * perX;
}

CString TrendDataCollectorBoxEnvelope::CBoxSetObjectInfoProf::GetName() const
{
    return DiagramText("QV000027", "Profile Trend Envelope");
}

int TrendDataCollectorBoxEnvelope::CBoxSetObjectInfoProf::GetBoxCount() const
{
    return m_object ? static_cast<int>(ProfileSamples(m_object).size()) : 0;
}

// Each sample along the line is a box of its own with min, max and avg equal, so the envelope's
// spread comes only from the differences between frames. The thermogram argument is ignored:
// values are read from the object, and ComputeFrame applies the filters to the clone before
// calling this.
void TrendDataCollectorBoxEnvelope::CBoxSetObjectInfoProf::ComputeBoxes(std::vector<BoxLineBox>& boxes,
                                                                        const CThermo*) const
{
    boxes.clear();
    for (double sample : ProfileSamples(m_object))
        boxes.push_back(BoxLineBox{sample, sample, sample});
}

void TrendDataCollectorBoxEnvelope::CBoxSetObjectInfoProf::GetExtent(double& length, bool& pixelUnit,
                                                                     CString& unitText) const
{
    length = 0;
    pixelUnit = true;
    unitText.Empty();
    if (!m_object)
        return;
    double perX = 1, perY = 1;
    // Called for the unit and the pixel flag only; the length is taken from the line object
    // itself, as a line may run at any angle.
    ScaleOf(m_documentObject, perX, perY, pixelUnit, unitText);
    const auto* line = dynamic_cast<const AnaProfObj*>(m_documentObject);
    length = line ? line->GetLength() : 0.0;
}

// ---- collector

bool TrendDataCollectorBoxEnvelope::IsBoxSetObject(const AnaObject* object)
{
    return object && (AnaHistObj::IsPlainRectArea(object) || IsLineObject(object));
}

// The document must not be null, since its allocator is taken here. The description is chosen once
// by object type; the clone it works on is set later, by CollectAll.
TrendDataCollectorBoxEnvelope::TrendDataCollectorBoxEnvelope(ThermoDoc* document, AnaObject* object)
    : TrendDataCollector(document), m_object(object), m_allocator(document->GetSharedAllocator())
{
    if (AnaHistObj::IsPlainRectArea(object))
        m_description = new CBoxSetObjectInfoHist(object);
    else if (object && IsLineObject(object))
        m_description = new CBoxSetObjectInfoProf(object);
    else
        AfxThrowMemoryException();
}

TrendDataCollectorBoxEnvelope::~TrendDataCollectorBoxEnvelope()
{
    // The clone goes away with the collector, so the description must not keep pointing to it.
    if (m_description)
        m_description->SetObject(nullptr);
}

// Fills the record with the boxes of one frame, evaluated on the clone. The boxes are cleared
// first, so a frame that cannot be loaded leaves an empty record, which adds nothing to any box of
// the envelope.
bool TrendDataCollectorBoxEnvelope::ComputeFrame(int frame, BoxSetFrameData& record)
{
    record.boxes.clear();
    if (!m_clone)
        return false;
    ThermoDoc* document = GetDocument();
    CRect region = m_object->GetRect();
    region.NormalizeRect();
    // Filters read neighbouring pixels, so the loaded region is widened by their margin. With a
    // margin of 2, a region from 10 to 20 is loaded from 8 to 22, and the pixels at the object's
    // edge still have their neighbours.
    const int margin = m_object->GetFilterList() ? m_object->GetFilterList()->GetMargin() : 0;
    region.InflateRect(margin, margin);
    FrameLoadContext context;
    context.flags = 1;
    context.allocator = m_allocator;
    context.region = region;
    CRefcountPtr<ThermoPicture> picture = document->CreateFramePicture(frame, context);
    if (!picture || !picture->GetThermo())
        return false;
    ++m_evaluations;
    CThermo* thermo = picture->GetThermo();
    FilterOutsideAccessDoc access(document, thermo);
    // The filters must run before ComputeBoxes, which reads the filtered result.
    picture->ApplyObjectFilters(m_clone.get(), document->GetFilterList(), &access);
    m_description->ComputeBoxes(record.boxes, thermo);
    return true;
}

// Evaluates every frame once and builds the envelope; later calls return at once until
// CombineUpdateKind clears the flag. Nearly all queries go through here, so the first one may take
// long and show progress.
void TrendDataCollectorBoxEnvelope::CollectAll()
{
    if (m_collected)
        return;
    // Set before the work starts: Accumulate below asks for the box count and the frame records,
    // and both call CollectAll again. Setting it at the end would recurse without end.
    m_collected = 1;
    m_statsValid = 0;
    CWaitCursor wait;
    IUserInfo* progress = ProgressDisplay();
    if (progress)
        progress->BeginProgress(DiagramText("S0078", "Plotting"), 0, 100);
    // An object that cannot be copied gives no boxes (the diagram stays empty) rather than an error
    // thrown out of painting.
    std::unique_ptr<AnaObject> clone(m_object ? m_object->Clone(GetOwner()) : nullptr);
    // The description moves to the new clone before m_clone is replaced, because that assignment
    // destroys the previous clone.
    m_description->SetObject(clone.get());
    m_clone = std::move(clone);
    bool stopped = false;
    const int count = GetDocument()->GetImageSequence()->GetFrameCount();
    for (int i = 0; i < count; ++i)
    {
        auto* record = static_cast<BoxSetFrameData*>(GetOrCreateFrameData(i));
        if (!record)
            continue;
        // Records survive from an earlier pass, so the mark is written both ways. Once the user
        // stops, the remaining frames are still visited to empty and mark them, which keeps stale
        // boxes out of the envelope.
        record->skipped = stopped ? 1 : 0;
        if (stopped)
        {
            record->boxes.clear();
            continue;
        }
        ComputeFrame(i, *record);
        // The percentage follows the frame index: frame 50 of 200 reports 25. A false answer means
        // stop, and takes effect from the next frame on.
        if (progress && !progress->Progress(static_cast<double>(i) * 100.0 / count))
            stopped = true;
    }
    Accumulate();
    if (progress)
        progress->Progress(100);
}

// After the collection a record can only be new if its frame had none so far; it is computed at
// once, so callers do not get an unfilled record. Null for a frame out of range.
BoxSetFrameData* TrendDataCollectorBoxEnvelope::GetFrameBoxes(int frame)
{
    CollectAll();
    int created = 0;
    auto* record = static_cast<BoxSetFrameData*>(GetOrCreateFrameData(frame, &created));
    if (record && created)
        ComputeFrame(frame, *record);
    return record;
}

// Folds one record into the envelope. The avg field holds a running sum here and is divided only
// in GetEnvelopeBox. A record with fewer boxes than the envelope contributes to the leading ones
// only, so contributions are counted per box.
void TrendDataCollectorBoxEnvelope::Merge(const BoxSetFrameData& record, size_t count)
{
    const size_t n = std::min(count, std::min(record.boxes.size(), m_envelope.size()));
    for (size_t j = 0; j < n; ++j)
    {
        const BoxLineBox& box = record.boxes[j];
        BoxLineBox& into = m_envelope[j];
        into.min = std::min(into.min, box.min);
        into.max = std::max(into.max, box.max);
        into.avg += box.avg;
        ++m_counts[j];
    }
    // Counts records, including those without boxes, so a value above zero does not prove that any
    // given box has data.
    ++m_merged;
}

// Rebuilds the envelope from the records on the frames, without evaluating those that already have
// one. Skipped frames stay out.
void TrendDataCollectorBoxEnvelope::Accumulate()
{
    const int n = GetBoxCount();
    m_envelope.assign(static_cast<size_t>(n), BoxLineBox{DBL_MAX, -DBL_MAX, 0.0});
    m_counts.assign(static_cast<size_t>(n), 0);
    m_merged = 0;
    m_statsValid = 0;
    const int count = GetDocument()->GetImageSequence()->GetFrameCount();
    for (int i = 0; i < count; ++i)
        if (BoxSetFrameData* record = GetFrameBoxes(i); record && !record->skipped)
            Merge(*record, static_cast<size_t>(n));
}

// Adds new frames to the existing envelope, which saves the pass over all the others. A frame must
// not be in the envelope yet: merging it twice would count its average twice.
void TrendDataCollectorBoxEnvelope::MergeFrames(const std::vector<int>& frames)
{
    // Before the first collection every frame is evaluated anyway.
    if (!m_collected)
        return;
    for (int frame : frames)
    {
        auto* record = static_cast<BoxSetFrameData*>(GetOrCreateFrameData(frame));
        if (!record)
            continue;
        // A frame merged here is evaluated now, even if the pass was stopped earlier.
        record->skipped = 0;
        ComputeFrame(frame, *record);
        Merge(*record, m_envelope.size());
    }
    m_statsValid = 0;
}

// Three frames with averages 20, 22 and 27 for a box have the sum 69 and a count of 3, which gives
// 23. False means the box has no value, and out is left untouched.
bool TrendDataCollectorBoxEnvelope::GetEnvelopeBox(int box, BoxLineBox& out)
{
    CollectAll();
    if (m_merged == 0 || box < 0 || box >= static_cast<int>(m_envelope.size()))
        return false;
    // A box no frame held (its frames could not be read) has no value rather than a diluted one.
    const int count = m_counts[static_cast<size_t>(box)];
    if (count == 0)
        return false;
    const BoxLineBox& e = m_envelope[static_cast<size_t>(box)];
    out = BoxLineBox{e.min, e.max, e.avg / count};
    return true;
}

// Minimum and maximum over all boxes, and the mean of the box averages, in which each box weighs
// the same however many frames it has. The result is cached; without any box all three are 0.
void TrendDataCollectorBoxEnvelope::GetOverallStats(double& min, double& max, double& avg)
{
    if (!m_statsValid)
    {
        CollectAll();
        // Set only after CollectAll, which clears this flag when it runs.
        m_statsValid = 1;
        m_statsMin = m_statsMax = m_statsAvg = 0;
        double lo = DBL_MAX, hi = -DBL_MAX, sum = 0;
        int boxes = 0;
        const int n = GetBoxCount();
        for (int j = 0; j < n; ++j)
        {
            BoxLineBox box;
            if (!GetEnvelopeBox(j, box))
                continue;
            lo = std::min(lo, box.min);
            hi = std::max(hi, box.max);
            sum += box.avg;
            ++boxes;
        }
        if (boxes > 0)
        {
            m_statsMin = lo;
            m_statsMax = hi;
            m_statsAvg = sum / boxes;
        }
    }
    min = m_statsMin;
    max = m_statsMax;
    avg = m_statsAvg;
}

int TrendDataCollectorBoxEnvelope::GetBoxCount()
{
    // The description works on the clone, which exists only after the collection.
    CollectAll();
    return m_description->GetBoxCount();
}

void TrendDataCollectorBoxEnvelope::GetExtent(double& length, bool& pixelUnit, CString& unitText)
{
    CollectAll();
    m_description->GetExtent(length, pixelUnit, unitText);
}

// Answers false past the last line, so a caller can count up until then. For a line object index 0
// is moved to 1 and gives the length; an area has the scan direction first and one line more.
bool TrendDataCollectorBoxEnvelope::GetDescriptionLine(int index, CString& caption, CString& value)
{
    // Lines have no scan direction: their lines start with the length.
    if (!m_description->HasScanDirection())
        ++index;
    switch (index)
    {
    case 0:
        caption = DiagramText("S0134", "Scan") + ":";
        value = m_description->IsVerticalScan() ? DiagramText("S0132", "vertical") : DiagramText("S0133", "horizontal");
        return true;
    case 1:
    {
        double length = 0;
        bool pixelUnit = true;
        CString unit;
        GetExtent(length, pixelUnit, unit);
        CDecimalByLocale decimals(0);
        caption = DiagramText("S0128", "Len") + ":";
        value.Format("%g %s", length, unit.GetString());
        return true;
    }
    case 2:
        caption = GetObjectCaption(m_object, true);
        value.Empty();
        return true;
    default:
        return false;
    }
}

CString TrendDataCollectorBoxEnvelope::GetTitle() const
{
    return m_description->GetName();
}

// Decides what a source's update means for the shared data. A data change seen by an envelope
// curve discards the collection, so the next query evaluates all frames again; a frame curve
// leaves it in place. An appearance change drops only the cached statistics but is passed on as a
// data update.
int TrendDataCollectorBoxEnvelope::CombineUpdateKind(bool frameCurve, int kind)
{
    if (kind == e_UpdateData)
    {
        if (!frameCurve)
        {
            m_collected = 0;
            m_statsValid = 0;
        }
        return e_UpdateData;
    }
    if (kind == e_UpdateAppearance)
    {
        m_statsValid = 0;
        return e_UpdateData;
    }
    return kind;
}

// ---- source

CZpTrendSourceBoxLines::CZpTrendSourceBoxLines(TrendDataCollectorBoxEnvelope* collector, int kind, bool frameCurve)
    : CZpTrendSource(collector->GetObject(), collector), m_boxes(collector), m_kind(kind), m_frameCurve(frameCurve)
{
    ApplySmoothing();
    // The double remainder keeps the index within 0 to 3 for negative kinds too: -1 gives -1, then
    // 3.
    const size_t slot = static_cast<size_t>(((kind % 4) + 4) % 4);
    m_plotter->SetColor(frameCurve ? kFrameCurveColors[slot] : kEnvelopeColors[slot]);
    // The engine draws whole pixels: the scaled width is rounded, at least 1.
    const double width = CScreenDPIInfo::Instance().ToScreenDPI(frameCurve ? 1.6 : 1.0);
    m_plotter->SetWidth(std::max(1, static_cast<int>(std::lround(width))));
}

// Axis 0 runs along the object and the others show values. Each output pointer may be null.
void CZpTrendSourceBoxLines::GetAxisInfo(int axis, int* flags, CString* unit, CString* caption)
{
    if (flags)
        *flags = 0;
    if (axis != 0)
    {
        CThermo* thermo = m_boxes->GetDocument()->GetThermo();
        if (unit)
            *unit = ValueUnit(thermo);
        if (caption)
            *caption = ValueName(thermo, 0);
        return;
    }
    if (flags)
        *flags |= 0x40000;
    if (unit)
    {
        CCoordinateSystem* system = DiagramCoordinates(m_boxes->GetObject());
        *unit = system ? system->GetUnit(-1).GetText(1) : CUnit().GetText(1);
    }
    if (caption)
        caption->Empty();
}

bool CZpTrendSourceBoxLines::GetAxisRange(double& min, double& max, int axis)
{
    if (axis == 0)
    {
        const int n = m_boxes->GetBoxCount();
        // Ten boxes in pixels give 1 to 10; with a calibrated length of 18 they give 0 to 18.
        // Without boxes both ends are 0.
        min = BoxPosition(0);
        max = BoxPosition(std::max(n - 1, 0));
        return true;
    }
    if (GetBoundType() == e_BoundAutoScale)
    {
        double lo = 0, hi = 0, avg = 0;
        m_boxes->GetOverallStats(lo, hi, avg);
        // Leaves 5 percent of the span free at each end: 20 to 30 is shown as 19.5 to 30.5.
        const double margin = (hi - lo) * 0.05;
        min = lo - margin;
        max = hi + margin;
    }
    else
        GetColorRange(min, max);
    return true;
}

// The handle is only a non-zero mark that a walk is running. The position lives in the source, so
// one source supports one walk at a time. Zero means there is nothing to draw.
DiagramPointHandle CZpTrendSourceBoxLines::BeginPoints()
{
    m_index = 0;
    return m_boxes->GetBoxCount() != 0 ? reinterpret_cast<DiagramPointHandle>(&m_index) : 0;
}

void CZpTrendSourceBoxLines::NextPoint(DiagramPointHandle& handle, double& x, double& low, double& high)
{
    x = BoxPosition(m_index);
    double value = 0;
    if (GetBoxValue(m_index, value))
    {
        low = high = value;
        ++m_index;
        if (m_index < m_boxes->GetBoxCount())
            return;
    }
    else
        // A point the engine cannot place: the curve ends without it.
        low = high = std::numeric_limits<double>::quiet_NaN();
    // The last point is delivered together with a zero handle: with three boxes the third call
    // returns box 2 and ends the walk.
    m_index = 0;
    handle = 0;
}

bool CZpTrendSourceBoxLines::GetInfoLine(int index, CString& caption, CString& value, COLORREF& color, int group)
{
    // Any group but 0 describes the object. Group 0 shows the overall values of the envelope, also
    // when the source is a frame curve.
    if (group != 0)
        return m_boxes->GetDescriptionLine(index, caption, value);
    double lo = 0, hi = 0, avg = 0;
    m_boxes->GetOverallStats(lo, hi, avg);
    CDecimalByLocale decimals(0);
    CThermo* thermo = m_boxes->GetDocument()->GetThermo();
    return DescribeOverallExtreme(index, thermo, lo, hi, avg, caption, value, color);
}

int CZpTrendSourceBoxLines::OnAppMessage(const AppMessage& message)
{
    // The base answers first; the cases below can only add work to the collector or replace its
    // answer.
    int kind = CZpTrendSource::OnAppMessage(message);
    switch (message.code)
    {
    case AppMsg::ImagesInserted:
        // The envelope's minimum curve merges the new frames, once for the diagram.
        if (!m_frameCurve && m_kind == 0)
            m_boxes->MergeFrames(GetFrames()->GetChangedIndices());
        break;
    case AppMsg::ImagesRemoved:
        // A minimum or maximum cannot be taken back out of the envelope, so it is rebuilt from the
        // remaining records. The test for a finished collection matters, because Accumulate would
        // otherwise start one.
        if (!m_frameCurve && m_kind == 0 && !IsRealtimeMode() && m_boxes->IsCollected())
            m_boxes->Accumulate();
        break;
    case AppMsg::FramePresented:
        // Showing another frame changes only the curves of the current frame; the envelope covers
        // all frames anyway.
        if (m_frameCurve)
            kind = e_UpdateData;
        break;
    case AppMsg::ModeChanged:
        ApplySmoothing();
        break;
    case AppMsg::DiagramObjectChanged:
        if (message.data == m_boxes->GetObject())
            kind = e_UpdateData;
        break;
    case AppMsg::CoordinateSystemChanged:
        kind = e_UpdateData;
        break;
    default:
        break;
    }
    return m_boxes->CombineUpdateKind(m_frameCurve, kind);
}

// Reads from the current frame's record or from the envelope. False means there is no value at
// this box, and value is then left untouched.
bool CZpTrendSourceBoxLines::GetBoxValue(int box, double& value)
{
    BoxLineBox found;
    if (m_frameCurve)
    {
        // A live picture (no frame index) has no boxes.
        BoxSetFrameData* record = m_boxes->GetFrameBoxes(m_boxes->GetDocument()->GetCurrentFrameIndex());
        if (!record || record->skipped || box < 0 || box >= static_cast<int>(record->boxes.size()))
            return false;
        found = record->boxes[static_cast<size_t>(box)];
    }
    else if (!m_boxes->GetEnvelopeBox(box, found))
        return false;
    value = m_kind == 0 ? found.min : m_kind == 1 ? found.max : found.avg;
    return true;
}

// Always answers true: a box without a value still gives its name and colour, with an empty text.
// The star marks curves of the current frame.
bool CZpTrendSourceBoxLines::GetValueAtBox(int box, CString& value, CString& name, COLORREF& color)
{
    color = m_plotter->GetColor();
    switch (m_kind)
    {
    case 0:
        name = DiagramText("S0053", "Min");
        break;
    case 1:
        name = DiagramText("S0055", "Max");
        break;
    case 2:
        name = DiagramText("S0054", "Avg");
        break;
    default:
        name = DiagramText("S0193", "Val");
        break;
    }
    if (m_frameCurve)
        name += "*";
    double v = 0;
    if (GetBoxValue(box, v))
    {
        CDecimalByLocale decimals(0);
        value = T2SU(m_boxes->GetDocument()->GetThermo(), v, -1, 1);
    }
    else
        value.Empty();
    return true;
}

// In pixels box 3 lies at 4, as counting starts at 1. With a calibrated length the boxes spread
// evenly from 0 to the full length: 9 boxes over 16 are 2 apart, so box 3 lies at 6.
double CZpTrendSourceBoxLines::BoxPosition(int box)
{
    const int n = m_boxes->GetBoxCount();
    if (n == 0)
        return 0;
    double length = 0;
    bool pixelUnit = true;
    CString unit;
    m_boxes->GetExtent(length, pixelUnit, unit);
    if (pixelUnit)
        return box + 1.0;
    // A single box has no spacing: it sits at the start.
    return n > 1 ? box * length / (n - 1) : 0.0;
}

// The reverse of BoxPosition, rounded down to the box at or before x. With 9 boxes over a length
// of 16, both 6 and 7.9 give box 3. Positions beyond the ends give the first or last box.
int CZpTrendSourceBoxLines::PositionToBox(double x)
{
    const int n = m_boxes->GetBoxCount();
    double length = 0;
    bool pixelUnit = true;
    CString unit;
    m_boxes->GetExtent(length, pixelUnit, unit);
    // Guards the steps below: without boxes the clamp limits would be reversed, a zero length
    // would divide by zero, and a NaN cannot be converted to an index.
    if (n == 0 || length <= 0.00001 || !std::isfinite(x))
        return 0;
    if (pixelUnit)
        return static_cast<int>(std::clamp(std::trunc(x - 1), 0.0, double(n - 1)));
    const double at = std::clamp(x, 0.0, length);
    return std::min(static_cast<int>(at / length * (n - 1)), n - 1);
}

// ---- diagram

CZpTrendBoxLine::CZpTrendBoxLine(ThermoDoc* document, CDiagramColorer* colorer)
    : CZpDiagram(colorer), m_document(document)
{
}

CZpTrendBoxLine::~CZpTrendBoxLine()
{
    // The sources and cursors read the collector: they go first.
    ClearCursors();
    GetSourceList().DestroyAll();
}

bool CZpTrendBoxLine::AcceptsObject(AnaObject* object) const
{
    return TrendDataCollectorBoxEnvelope::IsBoxSetObject(object);
}

CString CZpTrendBoxLine::GetTitle() const
{
    return m_collector ? m_collector->GetTitle() : CZpDiagram::GetTitle();
}

CString CZpTrendBoxLine::GetCaption() const
{
    return FormatObjectTitle(GetTitle(), GetObject());
}

// An object that is not accepted leaves the diagram as it was. Otherwise everything is rebuilt,
// and any frame curves go with the old sources.
void CZpTrendBoxLine::SetObject(AnaObject* object, const std::vector<AnaObject*>&)
{
    if (!AcceptsObject(object))
        return;
    m_object = object;
    // The sources hold plain pointers to the collector and must go before it is replaced.
    GetSourceList().DestroyAll();
    m_collector.reset();
    m_collector = std::make_unique<TrendDataCollectorBoxEnvelope>(m_document, object);
    // The maximum curve is the main source, the one the cursor uses to convert positions.
    GetSourceList().AddDataSource(new CZpTrendSourceBoxLines(m_collector.get(), 1, false), true);
    GetSourceList().AddDataSource(new CZpTrendSourceBoxLines(m_collector.get(), 0, false), false);
    GetSourceList().AddDataSource(new CZpTrendSourceBoxLines(m_collector.get(), 2, false), false);
    EnsureCursor();
    ApplyChartData(object);
}

CZpTrendSourceBoxLines* CZpTrendBoxLine::GetMainBoxSource() const
{
    return dynamic_cast<CZpTrendSourceBoxLines*>(GetSourceList().GetMainSource());
}

void CZpTrendBoxLine::SetFrameCurve(int kind, bool on)
{
    if (!m_collector)
        return;
    CZpTrendSourceBoxLines* existing = FindFrameCurve(kind);
    // Nothing to do when the curve is already in the wanted state, so a kind never gets a second
    // frame curve here.
    if (on == (existing != nullptr))
        return;
    if (on)
        GetSourceList().AddDataSource(new CZpTrendSourceBoxLines(m_collector.get(), kind, true), false);
    else
    {
        // Taken off the list first, so that the list does not hold a deleted source.
        GetSourceList().RemoveDataSource(existing);
        delete existing;
    }
}

CZpTrendSourceBoxLines* CZpTrendBoxLine::FindFrameCurve(int kind) const
{
    for (IDiagramDataSource* s : GetSourceList().GetSourcesList())
        if (auto* source = dynamic_cast<CZpTrendSourceBoxLines*>(s);
            source && source->IsFrameCurve() && source->GetKind() == kind)
            return source;
    return nullptr;
}

void CZpTrendBoxLine::SetScanDirection(bool vertical)
{
    // The type test makes the static cast valid; for lines, and when no object is set, the call
    // does nothing.
    if (AnaHistObj::IsPlainRectArea(m_object))
        static_cast<AnaRectObj*>(m_object)->SetVerticalScan(vertical);
}

bool CZpTrendBoxLine::IsVerticalScan() const
{
    return m_collector && m_collector->GetDescription()->IsVerticalScan();
}

void CZpTrendBoxLine::EnsureCursor()
{
    auto* line = dynamic_cast<AnaLineObj*>(m_object);
    if (!line || line->GetMarkerCount() == 0)
    {
        // A cursor of another object's marker does not belong to this one.
        ClearCursors();
        return;
    }
    // The cursor stands at the first marker, bound to it.
    AnaLineMarker* marker = line->GetMarker(0);
    ClearCursors();
    auto* cursor = new TrendBoxLineCursor(this, marker);
    cursor->SetPosition(marker->GetPosition());
    AddCursor(cursor);
    // Gives up the reference from creation; from here on the diagram's cursor list keeps the
    // cursor.
    cursor->Release();
}

// ---- cursor

TrendBoxLineCursor::TrendBoxLineCursor(CZpTrendBoxLine* diagram, AnaLineMarker* marker)
    : ZpDiagramLineCursor(diagram->GetColorer(), marker), m_diagram(diagram)
{
}

// The position is a box index, not an axis value, and is limited to the boxes present now, since
// their number can shrink. Without boxes it is 0.
double TrendBoxLineCursor::GetPosition()
{
    TrendDataCollectorBoxEnvelope* collector = m_diagram->GetCollector();
    const int n = collector ? collector->GetBoxCount() : 0;
    return std::clamp(CDiagramCursor::GetPosition(), 0.0, double(std::max(n - 1, 0)));
}

int TrendBoxLineCursor::Position2I(double position, const IAxis* axis)
{
    CZpTrendSourceBoxLines* main = m_diagram->GetMainBoxSource();
    if (!axis || !main || !std::isfinite(position))
        return 0;
    // The upper limit keeps the conversion to int in range. Fractions are dropped, so 3.7 is drawn
    // at box 3.
    const double box = std::clamp(position, 0.0, 1e9);
    return axis->ValueToPixel(main->BoxPosition(static_cast<int>(box)));
}

// Snaps the pixel to a whole box, so a dragged cursor moves from box to box.
double TrendBoxLineCursor::I2Position(int pixel, const IAxis* axis)
{
    CZpTrendSourceBoxLines* main = m_diagram->GetMainBoxSource();
    TrendDataCollectorBoxEnvelope* collector = m_diagram->GetCollector();
    if (!axis || !main || !collector)
        return 0;
    const int n = collector->GetBoxCount();
    return std::min(main->PositionToBox(axis->PixelToValue(pixel)), std::max(n - 1, 0));
}

// One line per curve, in the order of the source list; an index past the end answers false.
bool TrendBoxLineCursor::GetInfoString(int index, CString& caption, CString& value, COLORREF& color)
{
    const std::vector<IDiagramDataSource*>& sources = m_diagram->GetSourceList().GetSourcesList();
    if (index < 0 || index >= static_cast<int>(sources.size()))
        return false;
    auto* source = dynamic_cast<CZpTrendSourceBoxLines*>(sources[static_cast<size_t>(index)]);
    return source && source->GetValueAtBox(static_cast<int>(GetPosition()), value, caption, color);
}

// Only lines carry the marker this cursor is bound to, so for an area the answer is null.
AnaObject* TrendBoxLineCursor::GetObject()
{
    AnaObject* object = m_diagram->GetObject();
    return dynamic_cast<AnaLineObj*>(object) ? object : nullptr;
}
} // namespace quarnet
