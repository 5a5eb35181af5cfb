/*
 * Converts coordinates between typed text, decimal degrees and degrees, minutes and seconds, and
 * measures distances between positions. Parse sends each text through ParseCoordinate, which
 * splits it into number tokens and a hemisphere letter, checks them and joins them into one signed
 * value. ToDMS goes the other way for both axes, which differ only in their letters. South and
 * west are negative throughout.
 */
#include "basalt/GPSCoordinates.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <string>
#include <string_view>
#include <vector>

namespace quarnet
{
namespace
{
constexpr double kEarthRadiusMetres = 6371008.8;
constexpr double kPi = 3.14159265358979323846;
const char kDegreeSign[] = "\xC2\xB0";

CDMSCoord ToDMS(double value, char positive, char negative)
{
    CDMSCoord dms;
    dms.hemisphere = value < 0 ? negative : positive;
    // Whole hundredths of a second, so that the parts never round up to 60.
    const long long hundredths = std::llround(std::fabs(value) * 360000.0);
    dms.degrees = static_cast<int>(hundredths / 360000);
    dms.minutes = static_cast<int>(hundredths / 6000 % 60);
    dms.seconds = static_cast<double>(hundredths % 6000) / 100.0;
    return dms;
}

bool ReadNumber(std::string_view text, double& value)
{
    // std::from_chars does not accept a leading plus sign.
    if (!text.empty() && text.front() == '+')
        text.remove_prefix(1);
    if (text.empty())
        return false;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole token must be used up, so "48x" fails, and infinities that from_chars would accept
    // are refused.
    return error == std::errc() && end == text.data() + text.size() && std::isfinite(value);
}

// One coordinate; `positive` and `negative` are its hemisphere letters.
bool ParseCoordinate(const CString& input, char positive, char negative, double limit, double& result)
{
    std::string text(input.GetString(), static_cast<size_t>(input.GetLength()));
    // Degree, minute and second marks separate numbers as blanks do.
    for (const char* mark : {kDegreeSign, "\xE2\x80\xB2", "\xE2\x80\xB3", "'", "\"", "\t"})
        for (size_t at = text.find(mark); at != std::string::npos; at = text.find(mark, at))
            text.replace(at, std::string_view(mark).size(), " ");
    std::vector<std::string> tokens;
    char hemisphere = 0;
    bool letterLast = false; // the letter came after the numbers: nothing may follow it
    size_t at = 0;
    while (at < text.size())
    {
        if (text[at] == ' ')
        {
            ++at;
            continue;
        }
        const char c = static_cast<char>(std::toupper(static_cast<unsigned char>(text[at])));
        if (c == positive || c == negative)
        {
            // One letter, first or last.
            if (hemisphere)
                return false;
            hemisphere = c;
            letterLast = !tokens.empty();
            ++at;
            continue;
        }
        // A token ends at a blank or at a hemisphere letter, so "48.1173N" splits without a space.
        size_t end = at;
        while (end < text.size() && text[end] != ' ' &&
               std::toupper(static_cast<unsigned char>(text[end])) != positive &&
               std::toupper(static_cast<unsigned char>(text[end])) != negative)
            ++end;
        if (letterLast)
            return false; // numbers on both sides of the letter
        tokens.emplace_back(text, at, end - at);
        at = end;
    }
    if (tokens.empty() || tokens.size() > 3)
        return false;
    // Parts that were not typed stay 0, so one formula serves decimal degrees, degrees with
    // minutes, and all three.
    double parts[3] = {0, 0, 0};
    for (size_t i = 0; i < tokens.size(); ++i)
        if (!ReadNumber(tokens[i], parts[i]))
            return false;
    // The sign is taken from the text, because "-0 30" has a first part of minus zero, which does
    // not compare below 0; it still has to give -0.5.
    const bool negativeNumber = !tokens[0].empty() && tokens[0][0] == '-';
    if (negativeNumber && hemisphere)
        return false;
    for (size_t i = 1; i < tokens.size(); ++i)
    {
        if (parts[i] < 0 || parts[i] >= 60)
            return false;
        // Only the last part may have decimals.
        if (i + 1 < tokens.size() && parts[i] != std::floor(parts[i]))
            return false;
    }
    // Degrees with decimals are accepted only on their own: "48.5 30" fails.
    if (tokens.size() > 1 && parts[0] != std::floor(parts[0]))
        return false;
    double value = std::fabs(parts[0]) + parts[1] / 60.0 + parts[2] / 3600.0;
    // Tested on the magnitude, before the sign is applied, so one limit serves both hemispheres:
    // "90" passes and "90 0 1" does not.
    if (value > limit)
        return false;
    if (negativeNumber || hemisphere == negative)
        value = -value;
    result = value;
    return true;
}
} // namespace

CString CDMSCoord::ToString() const
{
    CString text;
    text.Format("%d%s%02d'%05.2f\" %c", degrees, kDegreeSign, minutes, seconds, hemisphere);
    return text;
}

CDMSCoord LatitudeToDMS(double latitude)
{
    return ToDMS(latitude, 'N', 'S');
}

CDMSCoord LongitudeToDMS(double longitude)
{
    return ToDMS(longitude, 'E', 'W');
}

CGPSCoordinates::CGPSCoordinates(double latitude, double longitude) : m_latitude(latitude), m_longitude(longitude) {}

bool CGPSCoordinates::IsValid() const
{
    // A NaN fails these comparisons, so it counts as not valid, as does the initial 1000.
    return std::fabs(m_latitude) <= 90 && std::fabs(m_longitude) <= 180;
}

double CGPSCoordinates::DistanceTo(const CGPSCoordinates& other) const
{
    if (!IsValid() || !other.IsValid())
        return -1;
    const double toRadians = kPi / 180.0;
    const double phi1 = m_latitude * toRadians;
    const double phi2 = other.m_latitude * toRadians;
    const double dPhi = phi2 - phi1;
    const double dLambda = (other.m_longitude - m_longitude) * toRadians;
    // The haversine formula; one degree along a meridian comes out at about 111195 metres.
    const double a = std::sin(dPhi / 2) * std::sin(dPhi / 2) +
                     std::cos(phi1) * std::cos(phi2) * std::sin(dLambda / 2) * std::sin(dLambda / 2);
    // For nearly opposite points rounding can lift a just above 1, where asin would return NaN.
    return 2 * kEarthRadiusMetres * std::asin(std::sqrt(std::min(1.0, a)));
}

bool CGPSCoordinates::Parse(const CString& latitude, const CString& longitude)
{
    double lat = 0;
    double lon = 0;
    // Both texts are read into locals first, so a bad longitude does not leave a new latitude
    // behind.
    if (!ParseCoordinate(latitude, 'N', 'S', 90, lat) || !ParseCoordinate(longitude, 'E', 'W', 180, lon))
        return false;
    m_latitude = lat;
    m_longitude = lon;
    return true;
}
} // namespace quarnet
