/*
 * Builds, queries, lists and stores point tables made of two ordered maps, one per lookup
 * direction. AddPoint tests each new point against its neighbours by key and drops it when it
 * breaks the direction; Convert then works on the middles of the y ranges kept at each key. The
 * two maps are filled by separate AddPoint calls, and Load makes both calls for each stored pair
 * because Save writes the forward map alone. The listing methods share one cursor, so only one
 * listing can run at a time.
 */
#include "basalt/ConversionTable.h"

#include "win/Exception.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <vector>

namespace quarnet
{
namespace
{
double Middle(const std::pair<double, double>& range)
{
    return (range.first + range.second) / 2;
}
} // namespace

void CConversionTable::AddPoint(int map, double x, double y)
{
    if (std::isnan(x) || std::isnan(y))
        return; // a NaN key would break the map's order
    PointMap& points = Map(map);
    const double s = m_direction == 1 ? 1.0 : -1.0;
    if (points.empty())
    {
        points.emplace(x, std::make_pair(y, y));
        return;
    }
    auto after = points.upper_bound(x);
    auto at = points.find(x);
    // A range already kept at x is not its own neighbour, so the search for the point before
    // starts ahead of it.
    auto beforeEnd = at != points.end() ? at : after; // points before x end here
    // With direction 1 and points (1, 10) and (3, 30), y = 20 at x = 2 fits, while y = 35 exceeds
    // 30 and is dropped. Equal values pass, so level stretches are allowed.
    const bool fitsBefore = beforeEnd == points.begin() || s * y >= s * std::prev(beforeEnd)->second.second;
    const bool fitsAfter = after == points.end() || s * y <= s * after->second.first;
    if (!fitsBefore || !fitsAfter)
        return;
    if (at != points.end())
    {
        at->second.first = std::min(at->second.first, y);
        at->second.second = std::max(at->second.second, y);
    }
    else
    {
        points.emplace_hint(after, x, std::make_pair(y, y));
    }
}

double CConversionTable::Convert(int map, double value) const
{
    const PointMap& points = Map(map);
    if (points.empty())
        return 0;
    // One point gives no slope, so its y answers for every value.
    if (points.size() == 1)
        return Middle(points.begin()->second);
    // Picks the two points whose line is used; values outside the table take the first or last
    // pair. With (0, 0) and (10, 100), 12 gives 0 + 100 * 12 / 10 = 120. Map keys are distinct, so
    // x2 - x1 is not zero.
    auto second = points.lower_bound(value);
    if (second == points.end())
        second = std::prev(points.end());
    else if (second == points.begin())
        second = std::next(points.begin());
    const auto first = std::prev(second);
    const double x1 = first->first, x2 = second->first;
    const double y1 = Middle(first->second), y2 = Middle(second->second);
    return y1 + (y2 - y1) * (value - x1) / (x2 - x1);
}

bool CConversionTable::SameAs(const CConversionTable& other) const
{
    return m_forward == other.m_forward;
}

void CConversionTable::Begin(int map)
{
    // The map is remembered with the cursor because AtEnd may compare an iterator only with the
    // end of its own map.
    m_cursorMap = map == e_Reverse ? 1 : 0;
    m_cursor = Map(m_cursorMap).begin();
}

bool CConversionTable::AtEnd() const
{
    return m_cursor == Map(m_cursorMap).end();
}

void CConversionTable::Next()
{
    if (!AtEnd())
        ++m_cursor;
}

void CConversionTable::GetPoint(double* key, double* value) const
{
    if (AtEnd())
        return;
    if (key)
        *key = m_cursor->first;
    if (value)
        *value = Middle(m_cursor->second);
}

void CConversionTable::Save(IOStream* stream) const
{
    std::vector<double> data;
    data.reserve(2 * m_forward.size());
    // A range shrinks to its middle here: (10, 20) is stored as 15, so a reloaded table can differ
    // under SameAs.
    for (const auto& [x, range] : m_forward)
    {
        data.push_back(x);
        data.push_back(Middle(range));
    }
    stream->BeginCompositeOut();
    stream->BeginRecordOut("size");
    stream->WriteInt(static_cast<int>(m_forward.size()));
    stream->BeginRecordOut("data");
    stream->WriteBin(data.data(), static_cast<int>(data.size() * sizeof(double)), IOStream::e_PackDefault);
    stream->EndCompositeOut();
}

void CConversionTable::Load(IIStream* stream)
{
    stream->BeginCompositeIn();
    const CString path = stream->GetPath();
    auto fail = [&]()
    { AfxThrowArchiveException(CArchiveException::badIndex, path.IsEmpty() ? nullptr : path.GetString()); };
    int64_t size = -1; // "data" before "size" is refused
    CString name;
    while (stream->BeginRecordIn(name))
    {
        if (name == "size")
        {
            int kind = 0, length = 0;
            const void* data = nullptr;
            stream->ReadValue(kind, data, length);
            if (kind != IStream::e_Int || length != 4 || data == nullptr)
                fail();
            int value = 0;
            std::memcpy(&value, data, 4);
            size = value;
        }
        else if (name == "data")
        {
            int kind = 0, length = 0;
            const void* data = nullptr;
            stream->ReadValue(kind, data, length);
            // The product is taken in 64 bits, so a huge size cannot wrap round to match length; a
            // size of 3 needs 48 bytes.
            if (kind != IStream::e_Binary || size < 0 || int64_t(length) != 16 * size || (length > 0 && !data))
                fail();
            m_forward.clear();
            m_reverse.clear();
            // Clearing invalidated iterators to the old points, so the cursor is parked at the end
            // until the next Begin.
            m_cursor = Map(m_cursorMap).end();
            const unsigned char* bytes = static_cast<const unsigned char*>(data);
            for (int64_t i = 0; i < size; ++i)
            {
                double x, y;
                std::memcpy(&x, bytes + 16 * i, 8);
                std::memcpy(&y, bytes + 16 * i + 8, 8);
                // The direction is not part of the stored data: the one set before Load decides
                // which points survive.
                AddPoint(e_Forward, x, y);
                AddPoint(e_Reverse, y, x);
            }
        }
        else
        {
            stream->SkipRecord();
        }
    }
}

} // namespace quarnet
