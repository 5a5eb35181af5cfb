/*
 * Turns an apparent temperature into an emissivity by way of a small sorted table, and carries
 * that table to and from a stream. A table comes in through SetPoints or Load; both test it with
 * IsValidTable and sort it before it becomes m_points, and T2E relies on that ascending order in
 * kelvin. Load fills local variables and assigns the members last, so a failed check leaves the
 * object as it was.
 */
#include "kalo_desk/DynamicEmissivity.h"

#include "basalt/Stream.h"
#include "kalo/core/TemperatureUnit.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>

namespace quarnet
{
namespace
{
constexpr const char* kPointsKey = "points"; // binary: {temperature K, emissivity} doubles per point

void SortByTemperature(std::vector<CDynamicEmissivity::Point>& points)
{
    std::sort(points.begin(), points.end(),
              [](const CDynamicEmissivity::Point& a, const CDynamicEmissivity::Point& b) {
                  return a.temperature < b.temperature;
              });
}
} // namespace

CDynamicEmissivity::CDynamicEmissivity(int kind) : m_kind(kind)
{
    if (kind == 1)
        m_points = {{293.15, 0.95}};
}

CString CDynamicEmissivity::GetPersistenceId() const
{
    return "adaptive_emissivity";
}

void CDynamicEmissivity::Save(IOStream* stream) const
{
    std::vector<double> flat;
    flat.reserve(m_points.size() * 2);
    for (const Point& p : m_points)
    {
        flat.push_back(p.temperature);
        flat.push_back(p.emissivity);
    }
    stream->BeginCompositeOut();
    stream->BeginRecordOut("kind");
    stream->WriteInt(m_kind);
    // An empty table is saved as its kind alone, because Load refuses a points record of zero
    // length; when the record is absent, Load ends with no points.
    if (!flat.empty())
    {
        stream->BeginRecordOut(kPointsKey);
        stream->WriteBin(flat.data(), int(flat.size() * sizeof(double)), IOStream::e_PackNone);
    }
    stream->EndCompositeOut();
}

void CDynamicEmissivity::Load(IIStream* stream)
{
    int kind = m_kind;
    std::vector<Point> points;
    bool seenPoints = false;
    stream->BeginCompositeIn();
    CString name;
    while (stream->BeginRecordIn(name))
    {
        if (name == "kind")
            kind = stream->ReadInt();
        else if (name == kPointsKey)
        {
            stream->Check(!seenPoints);
            seenPoints = true;
            const void* data = nullptr;
            int length = 0;
            stream->ReadBin(data, length);
            constexpr int kPointBytes = 2 * sizeof(double);
            // Whole points only: 40 bytes are refused since 40 % 16 leaves 8, and 8 points set the
            // upper limit at 128 bytes.
            stream->Check(length > 0 && length % kPointBytes == 0 && size_t(length / kPointBytes) <= kMaxPoints);
            points.resize(size_t(length / kPointBytes));
            for (size_t i = 0; i < points.size(); ++i)
            {
                // Copied bytewise, so the buffer need not be aligned for doubles.
                std::memcpy(&points[i].temperature, static_cast<const char*>(data) + i * kPointBytes, sizeof(double));
                std::memcpy(&points[i].emissivity, static_cast<const char*>(data) + i * kPointBytes + sizeof(double),
                            sizeof(double));
            }
            stream->Check(IsValidTable(points));
        }
        else
            stream->SkipRecord();
    }
    SortByTemperature(points);
    m_kind = kind;
    m_points = std::move(points);
}

double CDynamicEmissivity::T2E(double temperature) const
{
    // NaN has to be caught here: it would fail both end tests below and make upper_bound return
    // end(), which must not be dereferenced.
    if (m_points.empty() || !std::isfinite(temperature))
        return 1.0;
    const double t = CurrentUnitToKelvin(temperature);
    if (t <= m_points.front().temperature)
        return m_points.front().emissivity;
    if (t >= m_points.back().temperature)
        return m_points.back().emissivity;
    // t lies strictly between the ends here, so both neighbours exist, and a.temperature <= t <
    // b.temperature keeps the divisor above zero. With {300, 0.9} and {400, 0.8}, 350 K gives f =
    // 0.5 and the result 0.85.
    const auto upper = std::upper_bound(m_points.begin(), m_points.end(), t,
                                        [](double value, const Point& p) { return value < p.temperature; });
    const Point& b = *upper;
    const Point& a = *(upper - 1);
    const double f = (t - a.temperature) / (b.temperature - a.temperature);
    return a.emissivity + f * (b.emissivity - a.emissivity);
}

void CDynamicEmissivity::SetPoints(std::vector<Point> points)
{
    if (!IsValidTable(points))
        throw std::invalid_argument("not a usable adaptive-emissivity table");
    SortByTemperature(points);
    m_points = std::move(points);
}

bool CDynamicEmissivity::IsValidTable(const std::vector<Point>& points)
{
    if (points.size() > kMaxPoints)
        return false;
    for (size_t i = 0; i < points.size(); ++i)
    {
        const Point& p = points[i];
        if (!std::isfinite(p.temperature) || p.temperature <= 0 || !std::isfinite(p.emissivity) ||
            p.emissivity < 0.01 || p.emissivity > 1.0)
            return false;
        // Two emissivities at one temperature would make the result depend on how the sort happens
        // to place them. Comparing pairs works on unsorted input, which is how Load and SetPoints
        // pass it.
        for (size_t j = 0; j < i; ++j)
            if (points[j].temperature == p.temperature)
                return false;
    }
    return true;
}
} // namespace quarnet
