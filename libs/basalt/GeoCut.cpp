/*
 * Shortens a segment to the part beyond a rectangle and steps through separated text one word at a
 * time.
 */
#include "basalt/GeoCut.h"

#include <algorithm>

namespace quarnet
{
CGeoSegment Cut(const CGeoSegment& segment, const CGeoRect& rect)
{
    const CGeoRect r = rect.Normalized();
    if (!r.Contains(segment.a))
        return segment;
    if (r.Contains(segment.b))
        return CGeoSegment(segment.b, segment.b);
    // The largest parameter at which the segment is still inside: the exit through the nearest
    // edge in the direction of travel.
    const CGeoPoint d = segment.b - segment.a;
    // From (5, 5) to (25, 10) in a rectangle of 0 to 10 both ways, x allows 5 / 20 = 0.25 and y
    // allows 5 / 5 = 1, so the cut starts at (10, 6.25).
    double t = 1.0;
    const auto limit = [&t](double delta, double origin, double lo, double hi)
    {
        if (delta > 0)
            t = std::min(t, (hi - origin) / delta);
        else if (delta < 0)
            t = std::min(t, (lo - origin) / delta);
    };
    limit(d.x, segment.a.x, r.left, r.right);
    limit(d.y, segment.a.y, r.top, r.bottom);
    return CGeoSegment(segment.a + d * std::clamp(t, 0.0, 1.0), segment.b);
}

CString GetNextWord(const CString& text, int& pos, char separator)
{
    const int length = text.GetLength();
    if (pos < 0)
        pos = 0;
    if (pos >= length)
    {
        pos = length;
        return CString();
    }
    int end = text.Find(separator, pos);
    if (end < 0)
        end = length;
    CString word = text.Mid(pos, end - pos);
    // For "a;" pos becomes 2, the text's length, so a loop that runs while pos is below the length
    // sees no empty last word.
    pos = end < length ? end + 1 : length;
    return word;
}
} // namespace quarnet
