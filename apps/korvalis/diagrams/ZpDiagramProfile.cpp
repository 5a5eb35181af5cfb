/*
 * Plots the temperatures along a line object against the position on that line. Each profile
 * source copies the samples of its object and hands them out one point at a time; a companion of
 * the main source draws the line's threshold as a level stroke over the same x range. Cursors hold
 * a sample index and go through the main source to turn it into a pixel and back, so curve,
 * threshold and cursors share one x axis. BeginPoints refreshes the samples that NextPoint then
 * walks, so it has to be called first.
 */
#include "korvalis/diagrams/ZpDiagramProfile.h"

#include "afx/SysParams.h"
#include "basalt/CoordinateSystem.h"
#include "kalo/core/TemperatureUnit.h"
#include "kalo/core/ValueTexts.h"
#include "korvalis/analysis/AnaDiagramValues.h"
#include "korvalis/analysis/AnaLineObj.h"
#include "korvalis/analysis/AnaObjectOwner.h"
#include "korvalis/analysis/AnaObjectQueries.h"
#include "korvalis/analysis/AnaProfObj.h"

#include <algorithm>
#include <cmath>

namespace quarnet
{
namespace
{
constexpr COLORREF kThresholdColor = 0x333333;

double RoundHalfAway(double v)
{
    return v < 0 ? -std::floor(-v + 0.5) : std::floor(v + 0.5);
}
} // namespace

// The inverse of SamplePosition. With 101 samples on a line of length 50, x = 10.2 gives 10.2 *
// 100 / 50 = 20.4, so index 20; without a length unit the same x gives 9.2, so index 9. A result
// in a length unit is not limited to the samples, which is why the cursor methods test or clamp
// the position before they index with it.
double ProfileSampleAtAxisValue(double x, int n, bool lengthUnit, double length)
{
    if (lengthUnit)
        return length != 0 ? RoundHalfAway(x * (n - 1) / length) : 0.0;
    // The inner max keeps the upper bound at 0 for an empty profile, because std::clamp needs a
    // lower bound that is not above the upper one.
    return std::clamp(RoundHalfAway(x - 1), 0.0, std::max(0.0, double(n - 1)));
}

CString CZpDiagramProfile::GetTitle() const
{
    return DiagramText("S0165", "Profile");
}

bool CZpDiagramProfile::AcceptsObject(AnaObject* object) const
{
    return IsLineObject(object);
}

// An object that is no line object leaves the diagram and its cursors as they were.
void CZpDiagramProfile::SetObject(AnaObject* object, const std::vector<AnaObject*>& documentObjects)
{
    if (!AcceptsObject(object))
        return;
    CZpDiagram::SetObject(object, documentObjects);
    DiagramProfileCursorFactory factory;
    CreateMarkerCursors(object, factory);
}

void CZpDiagramProfile::CreateSource(AnaObject* object, bool single, bool main, COLORREF color,
                                     CZpDiagramSourceList& list)
{
    if (single)
    {
        // A single curve gets temperature colours unless the object has chart data that turns them
        // off; otherwise the colour passed in stays.
        const CZpChart::ChartData* data = GetChartData(object, false);
        if (!data || data->temperature_colors)
            color = CZpDiagramSourceProf::kTemperatureColors;
    }
    auto* source = new CZpDiagramSourceProf(object, main, color);
    list.AddDataSource(source, main);
    // The threshold source keeps a plain pointer to the profile and asks it for range and
    // threshold, so it must not be used once the profile is gone.
    if (main)
        list.AddDataSource(new DiagramSourceProfThreshold(source), false);
}

std::vector<CZpDiagramSourceProf*> CZpDiagramProfile::GetProfileSources() const
{
    std::vector<CZpDiagramSourceProf*> out;
    for (IDiagramDataSource* source : GetSourceList().GetSourcesList())
        if (auto* profile = dynamic_cast<CZpDiagramSourceProf*>(source))
            out.push_back(profile);
    return out;
}

// Null when there is no main source or it is no profile; the cursor methods test for that.
CZpDiagramSourceProf* CZpDiagramProfile::GetMainProfileSource() const
{
    return dynamic_cast<CZpDiagramSourceProf*>(GetSourceList().GetMainSource());
}

CZpDiagramSourceProf::CZpDiagramSourceProf(AnaObject* object, bool thick, COLORREF color)
    : CZpDiagramSourceImpl(object), m_plotter(0, 0, DiagramScaled(thick ? 2 : 1))
{
    ApplySmoothing();
    SetCurveColor(color);
}

void CZpDiagramSourceProf::SetCurveColor(COLORREF color)
{
    if (color == kTemperatureColors)
    {
        m_plotter.SetColor(GetSysColor(COLOR_BTNTEXT));
        m_plotter.SetGradientColor(this, 1);
    }
    else
    {
        // The null source takes an earlier gradient off, so a curve can be switched in both
        // directions.
        m_plotter.SetGradientColor(nullptr, 1);
        m_plotter.SetColor(color);
    }
}

// Copies the object's temperatures anew on each call, so a reference from an earlier call shows
// the new content and its element addresses may change. An object without the diagram interface
// gives an empty list.
const std::vector<double>& CZpDiagramSourceProf::GetSamples()
{
    const auto* values = dynamic_cast<const IDiagramObject*>(m_object);
    m_samples = values ? values->GetProfileTemperatures() : std::vector<double>{};
    return m_samples;
}

bool CZpDiagramSourceProf::IsLengthUnit() const
{
    CCoordinateSystem* system = DiagramCoordinates(m_object);
    return system && system->IsCalibrated();
}

double CZpDiagramSourceProf::GetLineLength() const
{
    const auto* line = dynamic_cast<const AnaProfObj*>(m_object);
    return line ? line->GetLength() : 0.0;
}

// Relies on the sample count of the last GetSamples call. Five samples on a line of length 8 lie
// at 0, 2, 4, 6 and 8; without a length unit they lie at 1 to 5.
double CZpDiagramSourceProf::SamplePosition(int i)
{
    if (!IsLengthUnit())
        return i + 1;
    const int n = static_cast<int>(m_samples.size());
    // A line of one sample has no spacing: its one point sits at the start.
    return n > 1 ? GetLineLength() * i / (n - 1) : 0.0;
}

// Leaves the argument untouched when it returns false, so callers preset it.
bool CZpDiagramSourceProf::GetThreshold(double& threshold) const
{
    const auto* line = dynamic_cast<const AnaProfObj*>(m_object);
    if (!line || !line->HasThreshold())
        return false;
    threshold = line->GetThreshold();
    return true;
}

void CZpDiagramSourceProf::GetAxisInfo(int axis, int* flags, CString* unit, CString* caption)
{
    GetPositionAxisInfo(axis, flags, unit, caption);
}

bool CZpDiagramSourceProf::GetAxisRange(double& min, double& max, int axis)
{
    if (axis == 0)
    {
        const int n = static_cast<int>(GetSamples().size());
        if (IsLengthUnit())
        {
            min = 0;
            max = GetLineLength();
        }
        else
        {
            // Samples are numbered from 1 on this axis, which matches the first and last
            // SamplePosition.
            min = 1;
            max = n;
        }
        return true;
    }
    GetTemperatureRange(min, max);
    return true;
}

// The handle only says whether points remain. The place itself is in m_position, so one source can
// serve only one walk at a time.
DiagramPointHandle CZpDiagramSourceProf::BeginPoints()
{
    m_position = 0;
    return GetSamples().empty() ? 0 : 1;
}

// The handle drops to 0 together with the last point, not after it: with three samples the third
// call still delivers a value. Callers must use what they get even when the handle comes back as
// 0.
void CZpDiagramSourceProf::NextPoint(DiagramPointHandle& handle, double& x, double& low, double& high)
{
    const int n = static_cast<int>(m_samples.size());
    // Reached when the samples were refreshed to a shorter list during the walk; x, low and high
    // then keep the caller's values.
    if (m_position >= n)
    {
        handle = 0;
        m_position = 0;
        return;
    }
    x = SamplePosition(m_position);
    low = high = m_samples[static_cast<size_t>(m_position)];
    if (++m_position >= n)
    {
        handle = 0;
        m_position = 0;
    }
}

// Group 0 holds the summary rows 0 to 2 and the threshold as row 3; any other group describes the
// line by its end points, length and caption. False means that the row does not exist.
bool CZpDiagramSourceProf::GetInfoLine(int index, CString& caption, CString& value, COLORREF& color, int group)
{
    CThermo* thermo = m_object ? m_object->GetThermo() : nullptr;
    if (group == 0)
    {
        if (index < 3)
            return GetSummaryInfoLine(index, caption, value, color);
        double threshold = 0;
        switch (index)
        {
        case 3:
            if (!GetThreshold(threshold))
                return false;
            caption = DiagramText("QV002642", "Threshold");
            value = T2SU(thermo, threshold, 0, 1);
            color = kThresholdColor;
            return true;
        default:
            return false;
        }
    }
    switch (index)
    {
    case 0:
    {
        caption.Empty();
        value.Empty();
        const auto* line = dynamic_cast<const AnaBaseLineObj*>(m_object);
        if (line && line->GetPointCount() > 0)
        {
            const POINT& a = line->GetPoints().front();
            const POINT& b = line->GetPoints().back();
            value.Format("%d;%d %d;%d", static_cast<int>(a.x), static_cast<int>(a.y), static_cast<int>(b.x),
                         static_cast<int>(b.y));
        }
        return true;
    }
    case 1:
        caption = DiagramText("S0128", "Len") + ":";
        value.Format("%g %s", GetLineLength(), DiagramLengthUnit(m_object).GetString());
        return true;
    case 2:
        caption = GetObjectCaption(m_object, true);
        value.Empty();
        return true;
    default:
        return false;
    }
}

// The base class still sees a mode change, since its result is the update kind the window acts on.
int CZpDiagramSourceProf::OnAppMessage(const AppMessage& message)
{
    if (message.code == AppMsg::ModeChanged)
        ApplySmoothing();
    return CZpDiagramSourceImpl::OnAppMessage(message);
}

DiagramSourceProfThreshold::DiagramSourceProfThreshold(CZpDiagramSourceProf* profile)
    : CZpDiagramSourceImpl(profile->GetObject()), m_profile(profile), m_plotter(1, kThresholdColor, DiagramScaled(2))
{
    ApplySmoothing();
}

// Unit and caption stay as the caller passed them; the profile source describes the axes.
void DiagramSourceProfThreshold::GetAxisInfo(int /*axis*/, int* flags, CString* /*unit*/, CString* /*caption*/)
{
    if (flags)
        *flags = 0;
}

bool DiagramSourceProfThreshold::GetAxisRange(double& min, double& max, int axis)
{
    m_profile->GetAxisRange(min, max, axis);
    double t = 0;
    if (axis != 0 && m_profile->GetThreshold(t))
    {
        // A tenth of the range is kept free beyond the threshold. For 20 to 30 and a threshold of
        // 35 the margin is 1 and the range becomes 20 to 36; a threshold of 25 changes nothing.
        const double d = (max - min) / 10;
        min = std::min(min, t - d);
        max = std::max(max, t + d);
    }
    return true;
}

DiagramPointHandle DiagramSourceProfThreshold::BeginPoints()
{
    double t = 0;
    return m_profile->GetThreshold(t) ? 1 : 0;
}

// The handle names the end to deliver: 1 gives the left end and moves on to 2, 2 gives the right
// end and finishes with 0.
void DiagramSourceProfThreshold::NextPoint(DiagramPointHandle& handle, double& x, double& low, double& high)
{
    double min = 0, max = 0, t = 0;
    m_profile->GetAxisRange(min, max, 0);
    m_profile->GetThreshold(t);
    low = high = t;
    if (handle == 1)
    {
        x = min;
        handle = 2;
    }
    else
    {
        x = max;
        handle = 0;
    }
}

DiagramProfileCursor::DiagramProfileCursor(CZpDiagramProfile* diagram, AnaLineMarker* marker)
    : ZpDiagramLineCursor(diagram->GetColorer(), marker), m_diagram(diagram)
{
}

// The index counts only curves that have a sample at the cursor, taken in reverse order of adding.
// If the first of three is too short, row 0 belongs to the second, so no gap appears.
bool DiagramProfileCursor::GetInfoString(int index, CString& caption, CString& value, COLORREF& color)
{
    std::vector<CZpDiagramSourceProf*> sources = m_diagram->GetProfileSources();
    std::reverse(sources.begin(), sources.end());
    const double position = GetPosition();
    int row = 0;
    for (CZpDiagramSourceProf* source : sources)
    {
        const std::vector<double>& samples = source->GetSamples();
        // Written as a negation so that NaN, which fails both comparisons, is skipped as well.
        if (!(position >= 0 && position < double(samples.size())))
            continue;
        if (row++ != index)
            continue;
        GetLabel(caption);
        if (m_diagram->GetSourceList().GetSourcesList().size() > 1 && source->GetObject())
            caption += source->GetObject()->GetName(false);
        CThermo* thermo = source->GetObject() ? source->GetObject()->GetThermo() : nullptr;
        value = T2SU(thermo, samples[static_cast<size_t>(position)], 0, 1);
        color = source->GetCurveColor();
        return true;
    }
    return false;
}

COLORREF DiagramProfileCursor::GetColor()
{
    CZpDiagramSourceProf* main = m_diagram->GetMainProfileSource();
    AnaObject* object = m_diagram->GetObject();
    if (main && object)
    {
        const std::vector<double>& samples = main->GetSamples();
        if (!samples.empty())
        {
            const double p = std::clamp(GetPosition(), 0.0, double(samples.size() - 1));
            const double v = samples[static_cast<size_t>(p)];
            double lo = 0, hi = 0, avg = 0;
            object->GetMinMaxAvg(lo, hi, avg);
            // COLORREF holds blue in its high byte, so the minimum shows blue and the maximum red.
            // The minimum is tested first, so a line of equal temperatures shows blue.
            if (std::abs(v - lo) <= 1e-5)
                return 0xFF0000;
            if (std::abs(v - hi) <= 1e-5)
                return 0x0000FF;
        }
    }
    return ZpDiagramLineCursor::GetColor();
}

int DiagramProfileCursor::Position2I(double position, const IAxis* axis)
{
    CZpDiagramSourceProf* main = m_diagram->GetMainProfileSource();
    if (!axis || !main || !std::isfinite(position))
        return 0;
    // The clamp keeps the cast to int defined; the cast drops the fraction, so the cursor stands
    // on a whole sample.
    return axis->ValueToPixel(main->SamplePosition(static_cast<int>(std::clamp(position, -1e9, 1e9))));
}

double DiagramProfileCursor::I2Position(int pixel, const IAxis* axis)
{
    CZpDiagramSourceProf* main = m_diagram->GetMainProfileSource();
    if (!axis || !main)
        return 0;
    const int n = static_cast<int>(main->GetSamples().size());
    return ProfileSampleAtAxisValue(axis->PixelToValue(pixel), n, main->IsLengthUnit(), main->GetLineLength());
}

AnaObject* DiagramProfileCursor::GetObject()
{
    return m_diagram->GetObject();
}

// A diagram of another kind gives null, and SyncMarkerCursors then adds no cursor. The caller owns
// the first reference of a new cursor.
ZpDiagramLineCursor* DiagramProfileCursorFactory::CreateCursor(CZpDiagram* diagram, AnaLineMarker* marker)
{
    auto* profile = dynamic_cast<CZpDiagramProfile*>(diagram);
    return profile ? new DiagramProfileCursor(profile, marker) : nullptr;
}
} // namespace quarnet
