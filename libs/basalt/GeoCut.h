#pragma once
// Cutting segments at rectangles and splitting word lists: small helpers of drawing code that
// hangs arrows on boxes and of records that keep lists as text.

#include "basalt/Geo.h"
#include "win/String.h"

namespace quarnet
{
// The part of the segment that lies outside the rectangle, for a segment that starts inside it:
// a keeps its end b and starts where the segment leaves the rectangle. A segment that starts
// outside comes back unchanged; one that lies wholly inside becomes the point b.
CGeoSegment Cut(const CGeoSegment& segment, const CGeoRect& rect);

// The next word of the text from position pos up to the separator (or the end): the word, pos
// then after the separator. At the end of the text the word is empty and pos stays there.
CString GetNextWord(const CString& text, int& pos, char separator);
} // namespace quarnet
