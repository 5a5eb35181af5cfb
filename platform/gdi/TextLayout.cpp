// DrawText: line breaking, alignment, ellipsis and prefix characters, in device units.
#include "gdi/detail/FontEngine.h"

#include <algorithm>
#include <string>
#include <vector>

namespace quarnet::gdi::detail
{
namespace
{

// Byte offsets of the code points of UTF-8 text (invalid bytes count as one each).
std::vector<size_t> CodePointStarts(std::string_view s)
{
    // A lead byte only promises a length. Continuation bytes are consumed only while they really
    // follow, so a cut sequence ends early and the next character keeps its own start: E2 82 41
    // gives offsets 0 and 2.
    std::vector<size_t> starts;
    for (size_t i = 0; i < s.size();)
    {
        starts.push_back(i);
        const auto c = static_cast<unsigned char>(s[i]);
        size_t n = 1;
        if (c >= 0xF0)
            n = 4;
        else if (c >= 0xE0)
            n = 3;
        else if (c >= 0xC0)
            n = 2;
        size_t k = 1;
        while (k < n && i + k < s.size() && (static_cast<unsigned char>(s[i + k]) & 0xC0) == 0x80)
            ++k;
        i += k;
    }
    return starts;
}

// "&x" shows x (the mnemonic), "&&" shows one "&".
std::string RemovePrefixes(std::string_view s)
{
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size(); ++i)
    {
        // Pairs are taken from the left, so "&&&x" becomes "&x"; a single "&" at the end of the
        // text is dropped.
        if (s[i] == '&')
        {
            if (i + 1 < s.size() && s[i + 1] == '&')
            {
                out += '&';
                ++i;
            }
            continue;
        }
        out += s[i];
    }
    return out;
}

// Pads each tab to the next multiple of 8 columns, at least one space: in "ab\tc" the tab becomes
// 6 spaces. A line break restarts the count, since this runs before the text is split into lines.
std::string ExpandTabs(std::string_view s)
{
    std::string out;
    size_t column = 0;
    for (char c : s)
    {
        if (c == '\t')
        {
            const size_t spaces = 8 - column % 8;
            out.append(spaces, ' ');
            column += spaces;
            continue;
        }
        out += c;
        column = (c == '\n' || c == '\r') ? 0 : column + 1;
    }
    return out;
}

int Width(const LOGFONTA& font, std::string_view s)
{
    SIZE size{0, 0};
    MeasureText(font, s, size);
    return size.cx;
}

std::string TrimRight(std::string s)
{
    while (!s.empty() && s.back() == ' ')
        s.pop_back();
    return s;
}

// Breaks one paragraph into lines no wider than width at spaces; a word wider than the line
// stands alone.
void WrapParagraph(const LOGFONTA& font, const std::string& paragraph, int width, std::vector<std::string>& lines)
{
    std::string line;
    size_t i = 0;
    bool any = false;
    while (i < paragraph.size())
    {
        // A piece is a word with the spaces before it, so "ab  cd" splits into "ab" and "  cd".
        // Spacing inside a line is kept, while spaces at a break can be dropped.
        size_t j = i;
        while (j < paragraph.size() && paragraph[j] == ' ')
            ++j;
        while (j < paragraph.size() && paragraph[j] != ' ')
            ++j;
        const std::string word = paragraph.substr(i, j - i);
        const std::string candidate = line + word;
        // An empty line takes the piece without measuring it, which is how an overlong word gets a
        // line to itself. Trailing spaces don't count towards the width.
        if (line.empty() || Width(font, TrimRight(candidate)) <= width)
            line = candidate;
        else
        {
            lines.push_back(TrimRight(line));
            any = true;
            size_t k = 0;
            while (k < word.size() && word[k] == ' ')
                ++k;
            line = word.substr(k);
        }
        i = j;
    }
    // An empty paragraph still adds one empty line, so blank lines keep their height. If only
    // spaces followed the last break, nothing is added.
    if (!line.empty() || !any)
        lines.push_back(TrimRight(line));
}

// The longest start of s that fits in width together with "...".
std::string WithEllipsis(const LOGFONTA& font, const std::string& s, int width)
{
    const std::vector<size_t> starts = CodePointStarts(s);
    // Bisects on the number of code points kept, so a UTF-8 sequence is never split. If not even
    // one fits, the result is "..." alone, whatever its width.
    size_t lo = 0;
    size_t hi = starts.size();
    while (lo < hi)
    {
        // Rounding up is needed for the loop to end: with lo 2 and hi 3, rounding down would try 2
        // again and again.
        const size_t mid = (lo + hi + 1) / 2;
        const size_t bytes = mid < starts.size() ? starts[mid] : s.size();
        if (Width(font, s.substr(0, bytes) + "...") <= width)
            lo = mid;
        else
            hi = mid - 1;
    }
    const size_t bytes = lo < starts.size() ? starts[lo] : s.size();
    return s.substr(0, bytes) + "...";
}

} // namespace

int DrawTextDevice(Backend* backend, const LOGFONTA& font, std::string_view text, RECT& rect, UINT format,
                   const DrawState& state)
{
    TEXTMETRICA tm{};
    if (!MeasureFont(font, tm))
        return 0;
    const int lineHeight = tm.tmHeight + ((format & DT_EXTERNALLEADING) ? tm.tmExternalLeading : 0);
    std::string s(text);
    if (!(format & DT_NOPREFIX))
        s = RemovePrefixes(s);
    if (format & DT_EXPANDTABS)
        s = ExpandTabs(s);
    const int width = rect.right - rect.left;

    std::vector<std::string> lines;
    // Line breaks are removed without leaving a space, and DT_WORDBREAK has no effect here.
    if (format & DT_SINGLELINE)
    {
        std::string one;
        for (char c : s)
            if (c != '\r' && c != '\n')
                one += c;
        lines.push_back(one);
    }
    else
    {
        std::vector<std::string> paragraphs;
        std::string current;
        for (size_t i = 0; i < s.size(); ++i)
        {
            if (s[i] == '\r' || s[i] == '\n')
            {
                paragraphs.push_back(current);
                current.clear();
                if (s[i] == '\r' && i + 1 < s.size() && s[i + 1] == '\n')
                    ++i;
                continue;
            }
            current += s[i];
        }
        // Added even when empty, so there is at least one line: empty text is one line high, and
        // "a\r\n" gives two lines.
        paragraphs.push_back(current);
        for (const std::string& p : paragraphs)
        {
            if (format & DT_WORDBREAK)
                WrapParagraph(font, p, width, lines);
            else
                lines.push_back(p);
        }
    }

    const bool calc = (format & DT_CALCRECT) != 0;
    std::vector<int> widths;
    int widest = 0;
    for (std::string& line : lines)
    {
        int w = Width(font, line);
        // DT_CALCRECT measures the uncut text, so lines are shortened only when laying out for
        // drawing.
        if (!calc && (format & DT_END_ELLIPSIS) && w > width)
        {
            line = WithEllipsis(font, line, width);
            w = Width(font, line);
        }
        widths.push_back(w);
        widest = std::max(widest, w);
    }
    const int total = lineHeight * static_cast<int>(lines.size());
    if (calc)
    {
        // Wrapped text keeps the given right edge unless a single word sticks out: for width 100,
        // a widest line of 60 changes nothing, one of 130 widens the rectangle to 130.
        if (!(format & DT_WORDBREAK) || widest > width)
            rect.right = rect.left + widest;
        rect.bottom = rect.top + total;
        return total;
    }

    int y = rect.top;
    if (format & DT_SINGLELINE)
    {
        // DT_VCENTER wins over DT_BOTTOM. A line taller than the rectangle starts above its top.
        if (format & DT_VCENTER)
            y = rect.top + (rect.bottom - rect.top - lineHeight) / 2;
        else if (format & DT_BOTTOM)
            y = rect.bottom - lineHeight;
    }
    const int top = y;
    for (size_t i = 0; i < lines.size(); ++i, y += lineHeight)
    {
        // Skipped lines still advance y, and without a backend the returned height is the same.
        if (!backend || lines[i].empty())
            continue;
        TextRun run;
        run.x = rect.left;
        if (format & DT_CENTER)
            run.x = rect.left + (width - widths[i]) / 2;
        else if (format & DT_RIGHT)
            run.x = rect.right - widths[i];
        run.y = y;
        // Alignment is already worked into x, so the run is placed by its top-left corner.
        run.align = TA_LEFT | TA_TOP;
        run.text = lines[i];
        run.font = font;
        if (!(format & DT_NOCLIP))
        {
            run.hasClipRect = true;
            run.clipRect = rect;
        }
        backend->Text(run, state);
    }
    // For a rectangle from 10 to 40 and a 16-pixel line, DT_VCENTER starts at 17 and returns 23;
    // DT_BOTTOM starts at 24 and returns 30.
    if ((format & DT_SINGLELINE) && (format & (DT_VCENTER | DT_BOTTOM)))
        return top + total - rect.top;
    return total;
}

} // namespace quarnet::gdi::detail
