/*
 * Converts lists of measurement ids to one stored text and back, and collects ids from measured
 * values or a set. ToString escapes each item after it is formatted, and FromString removes that
 * escaping before the item is parsed, so both directions must change together.
 */
#include "feedcore/ThermoProbeMeasurementId.h"

#include "feedcore/ActionMeasurementSet.h"

#include <string>

namespace quarnet
{
// A source "a;b" measured by its maximum is stored as "a\;b :max".
CString ToString(const std::vector<ThermoProbeMeasurementId>& ids)
{
    std::string text;
    for (size_t i = 0; i < ids.size(); ++i)
    {
        if (i)
            text += ';';
        const CString item = MakeThermoProbeMeasurementSource(ids[i]);
        for (const char c : std::string(item.GetString()))
        {
            if (c == ';' || c == '\\')
                text += '\\';
            text += c;
        }
    }
    return CString(text.c_str());
}

bool FromString(const CString& text, std::vector<ThermoProbeMeasurementId>& ids)
{
    // Items collect here and are swapped in at the end, so a failure halfway leaves the caller's
    // list alone.
    std::vector<ThermoProbeMeasurementId> result;
    const std::string source(text.GetString());
    // Without this exit the final flush would parse an empty item and fail.
    if (source.empty())
    {
        ids.clear();
        return true;
    }
    std::string item;
    auto flush = [&]()
    {
        ThermoProbeMeasurementId id;
        if (!ParseThermoProbeMeasurementSource(CString(item.c_str()), id))
            return false;
        result.push_back(id);
        item.clear();
        return true;
    };
    for (size_t i = 0; i < source.size(); ++i)
    {
        const char c = source[i];
        if (c == '\\')
        {
            // An escape must be followed by the character it protects.
            if (i + 1 >= source.size())
                return false;
            item += source[++i];
        }
        else if (c == ';')
        {
            if (!flush())
                return false;
        }
        else
            item += c;
    }
    // The last item has no separator behind it. A trailing ";" leaves an empty item here, so "a
    // :max;" is rejected.
    if (!flush())
        return false;
    ids.swap(result);
    return true;
}

std::vector<ThermoProbeMeasurementId> FromMeasurementValues(const std::vector<KaloMeasurementValue>& values)
{
    std::vector<ThermoProbeMeasurementId> ids;
    ids.reserve(values.size());
    for (const KaloMeasurementValue& value : values)
    {
        if (value.measurement < 0 || value.measurement >= e_ThermoProbeMeasurementCount)
            continue;
        ids.push_back({value.source, static_cast<e_ThermoProbeMeasurement>(value.measurement)});
    }
    return ids;
}

std::vector<ThermoProbeMeasurementId> GetMeasureIds(const ActionMeasurementSet& set)
{
    return set.GetIds();
}
} // namespace quarnet
