/*
 * Supplies the data side of a trend diagram. A collector keeps one record per sampled frame inside
 * the document's image sequence, under a key of its own, so that several collectors can share the
 * same frames. A source walks the frames from the collector's first one in the collector's step
 * and gives the diagram x values, labels and axis texts. In sort order 1 a time axis maker turns
 * frames into x values; otherwise x is the frame number counted from one. Messages go to the
 * collector first, then the source answers what the diagram has to update.
 */
#include "korvalis/diagrams/ZpTrend.h"

#include "afx/WinApp.h"
#include "basalt/DecimalByLocale.h"
#include "basalt/RefCount.h"
#include "kalo/core/PreloadImage.h"
#include "kalo/core/TemperatureUnit.h"
#include "kalo/core/Thermo.h"
#include "kalo/core/ValueTexts.h"
#include "korvalis/analysis/AnaObjectQueries.h"
#include "korvalis/diagrams/ZpTrendCursor.h"
#include "korvalis/diagrams/ZpTrendTime.h"
#include "korvalis/document/AnaObjectOwnerThermoDoc.h"
#include "korvalis/document/ThermoDoc.h"
#include "korvalis/shell/KorvalisApp.h"

#include <cstdio>

namespace quarnet
{
bool IsTrendRealtimeLive()
{
    // With no application object, or one of another class, the cast gives null and the answer is
    // false.
    auto* app = dynamic_cast<KorvalisApp*>(AfxGetApp());
    return app && app->GetApplicationMode().GetMode() == CApplicationMode::Realtime &&
           app->GetApplicationMode().IsLive() != 0;
}

// ---- collector

TrendDataCollector::TrendDataCollector(ThermoDoc* document)
    : m_document(document), m_owner(std::make_unique<AnaObjectOwnerThermoDoc>(document, false)),
      m_key(document->GetImageSequence()->NextSerial())
{
}

TrendDataCollector::~TrendDataCollector()
{
    // A window may outlive its document; the records went with the document's frames then.
    if (ThermoDoc::GetLastCreated() == m_document)
        m_document->GetImageSequence()->ClearFrameData(m_key);
}

const CThermo* TrendDataCollector::GetFrameThermo(int frame) const
{
    CPreloadImage* image = m_document->GetImageSequence()->GetFrame(frame);
    return image ? image->GetHeader() : nullptr;
}

IDestroyable* TrendDataCollector::FindFrameData(int frame) const
{
    return m_document->GetImageSequence()->GetFrameData(frame, m_key);
}

IDestroyable* TrendDataCollector::GetOrCreateFrameData(int frame, int* created)
{
    // Cleared first, so that an early return also reports correctly; it becomes 1 only when this
    // call stored a record.
    if (created)
        *created = 0;
    ImageSequence* frames = m_document->GetImageSequence();
    if (frame < 0 || frame >= frames->GetFrameCount())
        return nullptr;
    if (IDestroyable* data = frames->GetFrameData(frame, m_key))
        return data;
    frames->SetFrameData(frame, m_key, CreateFrameData());
    if (created)
        *created = 1;
    // The record is read back from the sequence, so the caller gets what is actually stored there.
    return frames->GetFrameData(frame, m_key);
}

IDestroyable* TrendDataCollector::GetSampledFrameData(int frame)
{
    if (IDestroyable* data = FindFrameData(frame))
        return data;
    // An existing record is returned even off the sampling grid, but new ones are made only on it.
    // With first frame 2 and step 3, frames 2, 5 and 8 qualify, while 6 leaves a remainder of 1
    // and gives null. The step must not be zero.
    if (frame < m_first || (frame - m_first) % m_step != 0)
        return nullptr;
    return GetOrCreateFrameData(frame);
}

// ---- time axes

double CZpTrendTimeAxisMakerAbsolute::GetTime(int frame, const ImageSequence& frames) const
{
    return frames.GetFrameTime(frame);
}

int CZpTrendTimeAxisMakerAbsolute::FindFrame(double x, const ImageSequence& frames) const
{
    int i = 0;
    // Stops at the first frame later than x and steps back one, which gives the last frame at or
    // before x. This relies on ascending times. With times 10, 20 and 30, x = 25 gives frame 1, 99
    // gives frame 2, and 5 gives frame 0, as does an empty list.
    while (i < frames.GetFrameCount() && !(frames.GetFrameTime(i) > x))
        ++i;
    return i - 1 < 0 ? 0 : i - 1;
}

CString CZpTrendTimeAxisMakerAbsolute::FormatTime(int frame, const ImageSequence& frames) const
{
    // Only the text is converted to local time; GetTime and FindFrame work with the stored values.
    return TrendTimeText(TrendUtcToLocal(frames.GetFrameTime(frame)), 1);
}

CString CZpTrendTimeAxisMakerAbsolute::GetAxisTitle() const
{
    return DiagramText("S0079", "Time");
}

int CZpTrendTimeAxisMakerRelative::GetUnit(const ImageSequence& frames, CString* word)
{
    const int count = frames.GetFrameCount();
    // Frame times count in days, so 86400 turns the span into seconds. One frame or none spans 0
    // and ends up with seconds.
    const double span = count > 0 ? (frames.GetFrameTime(count - 1) - frames.GetFrameTime(0)) * 86400.0 : 0.0;
    struct Step
    {
        double below;
        int unit;
        const char* key;
        const char* text;
    };
    // A unit is kept until the span reaches eight of the next larger one: 480 seconds are 8
    // minutes, 28800 are 8 hours, 691200 are 8 days and 20736000 are 240 days, or 8 months of 30
    // days. The comparison is strict, so exactly 480 seconds already gives minutes.
    static const Step steps[] = {{480.0, 1, "S0136", "seconds"},
                                 {28800.0, 60, "S0137", "minutes"},
                                 {691200.0, 3600, "S0138", "hours"},
                                 {20736000.0, 86400, "S0139", "days"}};
    for (const Step& step : steps)
        if (span < step.below)
        {
            if (word)
                *word = DiagramText(step.key, step.text);
            return step.unit;
        }
    if (word)
        *word = DiagramText("S0140", "months");
    // A month counts as 30 days of 86400 seconds.
    return 2592000;
}

double CZpTrendTimeAxisMakerRelative::GetTime(int frame, const ImageSequence& frames) const
{
    // The unit depends on the span of the whole sequence, so the x values of old frames change
    // when added frames push the span over a limit. In a span of 600 seconds the unit is 60, and a
    // frame 90 seconds after the first lies at 1.5.
    const int unit = GetUnit(frames, nullptr);
    return (frames.GetFrameTime(frame) * 86400.0 - frames.GetFrameTime(0) * 86400.0) / unit;
}

int CZpTrendTimeAxisMakerRelative::FindFrame(double x, const ImageSequence& frames) const
{
    // Reverses GetTime: in minutes, 1.5 becomes 90 seconds after the first frame. The search then
    // works as on the absolute axis.
    const double target = GetUnit(frames, nullptr) * x + frames.GetFrameTime(0) * 86400.0;
    int i = 0;
    while (i < frames.GetFrameCount() && !(frames.GetFrameTime(i) * 86400.0 > target))
        ++i;
    return i - 1 < 0 ? 0 : i - 1;
}

CString CZpTrendTimeAxisMakerRelative::FormatTime(int frame, const ImageSequence& frames) const
{
    CDecimalByLocale decimals(0);
    char text[64];
    std::snprintf(text, sizeof(text), "%.1f", GetTime(frame, frames));
    return CString(text);
}

CString CZpTrendTimeAxisMakerRelative::GetUnitText(const ImageSequence& frames) const
{
    CString word;
    GetUnit(frames, &word);
    return "(" + word + ")";
}

CString CZpTrendTimeAxisMakerRelative::GetAxisTitle() const
{
    return DiagramText("S0141", "Time Difference");
}

// ---- source

CZpTrendSource::CZpTrendSource(AnaObject* object, TrendDataCollector* collector)
    : CZpDiagramSourceImpl(object), m_plotter(std::make_unique<CPlotterLine>(0, RGB(0, 0, 255), 1)),
      m_collector(collector)
{
    // Absolute time is the default, both without an application object and without a stored entry.
    int type = 1;
    if (CWinApp* app = AfxGetApp())
        type = static_cast<int>(app->GetProfileInt(kTrendConfigSection, kTrendTimeAxisEntry, 1));
    // This also writes the type back, so creating a source stores the default when no entry exists
    // yet.
    SetTimeAxisType(type);
}

CZpTrendSource::~CZpTrendSource() = default;

ImageSequence* CZpTrendSource::GetFrames() const
{
    return m_collector->GetDocument()->GetImageSequence();
}

void CZpTrendSource::SetTimeAxisType(int type)
{
    // Any value other than 1 selects the relative axis, and the value is stored as given.
    if (type == 1)
        m_maker = std::make_unique<CZpTrendTimeAxisMakerAbsolute>();
    else
        m_maker = std::make_unique<CZpTrendTimeAxisMakerRelative>();
    if (CWinApp* app = AfxGetApp())
        app->WriteProfileInt(kTrendConfigSection, kTrendTimeAxisEntry, type);
}

int CZpTrendSource::GetTimeAxisType() const
{
    return m_maker->GetType();
}

double CZpTrendSource::XOfFrame(int frame) const
{
    const ImageSequence& frames = *GetFrames();
    // Counting from one matches the range 1 to frame count that GetAxisRange gives in this case.
    return frames.GetSortOrder() == 1 ? m_maker->GetTime(frame, frames) : frame + 1.0;
}

void CZpTrendSource::GetAxisInfo(int axis, int* flags, CString* unit, CString* caption)
{
    ThermoDoc* document = m_collector->GetDocument();
    // For the other axes only unit and caption are filled in; flags keeps the caller's value.
    if (axis != 0)
    {
        CThermo* thermo = document->GetThermo();
        if (unit)
            *unit = ValueUnit(thermo);
        if (caption)
            *caption = ValueName(thermo, 0);
        return;
    }
    const ImageSequence& frames = *document->GetImageSequence();
    if (frames.GetSortOrder() == 1)
    {
        if (flags)
            *flags = 0x40000 + m_maker->IsDateAxis();
        if (unit)
            *unit = m_maker->GetUnitText(frames);
        if (caption)
            *caption = m_maker->GetAxisTitle();
        return;
    }
    if (flags)
        *flags = 0x40000;
    if (unit)
        unit->Empty();
    if (caption)
        *caption = DiagramText("S0135", "Frame Index");
}

bool CZpTrendSource::GetAxisRange(double& min, double& max, int axis)
{
    // The other axes leave min and max as the caller passed them, yet still answer true.
    if (axis != 0)
        return true;
    const ImageSequence& frames = *GetFrames();
    const int count = frames.GetFrameCount();
    if (frames.GetSortOrder() == 1)
    {
        // An empty list has no first or last frame: the axis then spans nothing.
        min = count > 0 ? m_maker->GetTime(0, frames) : 0.0;
        max = count > 0 ? m_maker->GetTime(count - 1, frames) : 0.0;
    }
    else
    {
        min = 1;
        max = count;
    }
    return true;
}

DiagramPointHandle CZpTrendSource::BeginPoints()
{
    m_next = m_collector->GetFirstFrame();
    // The handle is only a token that is not zero; the position itself is in m_next. A source can
    // therefore serve just one walk at a time, and a second BeginPoints restarts the first.
    return m_next < GetFrames()->GetFrameCount() ? reinterpret_cast<DiagramPointHandle>(&m_next) : 0;
}

void CZpTrendSource::NextPoint(DiagramPointHandle& handle, double& x, double&, double&)
{
    x = XOfFrame(m_next);
    // x must be taken before this step. With first frame 0, step 3 and 8 frames the walk visits 0,
    // 3 and 6, then reaches 9 and ends by zeroing the handle.
    m_next += m_collector->GetStep();
    if (m_next >= GetFrames()->GetFrameCount())
    {
        handle = 0;
        m_next = 0;
    }
}

bool CZpTrendSource::GetXLabel(int frame, CString& value, CString& name)
{
    const ImageSequence& frames = *GetFrames();
    if (frames.GetSortOrder() == 1)
    {
        value = m_maker->FormatTime(frame, frames);
        name = DiagramText("S0079", "Time");
    }
    else
    {
        char text[16];
        std::snprintf(text, sizeof(text), "%d", frame + 1);
        value = text;
        name = DiagramText("S0142", "Frame");
    }
    return true;
}

int CZpTrendSource::OnAppMessage(const AppMessage& message)
{
    m_collector->OnAppMessage(message);
    // While live, insertions and removals ask for no redraw, because FramePresented does so then;
    // otherwise the roles are swapped.
    const auto insertedKind = [] { return IsTrendRealtimeLive() ? e_UpdateNothing : e_UpdateAppearance; };
    switch (message.code)
    {
    case AppMsg::ImagesInserted:
        return insertedKind();
    case AppMsg::ImagesRemoved:
        // Fewer than two frames make no trend, so the source asks to be removed.
        return GetFrames()->GetFrameCount() < 2 ? e_UpdateRemove : insertedKind();
    case AppMsg::SortOrderChanged:
        return e_UpdateData;
    case AppMsg::FramePresented:
        return IsTrendRealtimeLive() ? e_UpdateAppearance : e_UpdateNothing;
    case AppMsg::ModeChanged:
        return e_UpdateAppearance;
    case AppMsg::ObjectChanged:
    {
        auto* named = static_cast<AnaObject*>(message.data);
        // A message without an object is not tied to another one, so it is treated as possibly
        // concerning this source.
        if (named && named != m_object)
            return e_UpdateNothing;
        if (message.param == 0)
            return IsExtremaSpot(named) ? e_UpdateNothing : e_UpdateData;
        if (message.param == 4 || message.param == 6)
            return e_UpdateNothing;
        return e_UpdateData;
    }
    case AppMsg::ObjectRemoving:
        return message.data == m_object ? e_UpdateRemove : e_UpdateNothing;
    case AppMsg::CompositeOrMaskChanged:
        return e_UpdateData;
    default:
        return e_UpdateNothing;
    }
}

int CZpTrendSource::GetPaletteUpdateKind(bool, bool second)
{
    // The first flag has no effect. The second matters only while the bounds follow the image
    // scale.
    return second && GetBoundType() == e_BoundImageScale ? e_UpdateData : e_UpdateNothing;
}

// ---- diagram

CString CZpTrend::GetCaption() const
{
    return FormatObjectTitle(GetTitle(), GetObject());
}

CZpTrendCursor* CZpTrend::MakeCursor()
{
    // Older cursors go first, so that the diagram is left with the new one alone.
    ClearCursors();
    auto* cursor = new CZpTrendCursor(this);
    AddCursor(cursor);
    // Gives up this function's own reference, so the returned pointer is borrowed and lasts only
    // as long as the diagram keeps the cursor.
    cursor->Release();
    return cursor;
}

CZpTrendSource* CZpTrend::GetMainTrendSource() const
{
    // Null when there is no main source or it is of another kind, so callers have to check.
    return dynamic_cast<CZpTrendSource*>(GetSourceList().GetMainSource());
}
} // namespace quarnet
