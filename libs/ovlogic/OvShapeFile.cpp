/*
 * Turns a measurement's shapes into lines of text and back, and reads and writes the file that
 * holds them. On reading, each line goes through ParseLine, which takes the fields off the front
 * of a shrinking view, has MakeShape build the object and fills it only after the numbers pass
 * their ranges. ParseShapeText then sorts the results into kept shapes, lines set aside for a
 * larger image, and a count of damaged ones, and keeps ids unique across the first two.
 * FormatShapeText writes the same field order that ParseLine expects, so the two must change
 * together.
 */
#include "ovlogic/OvShapeFile.h"

#include "ovlogic/MeasurementFiles.h"
#include "win/RegularFile.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

namespace quarnet
{
const char* const kShapeFileSuffix = ".ovshapes";

namespace
{
constexpr const char* kHeader = "ovshapes 1";

// Takes one number off the front of rest, which is left at the character that ended it. That must
// be a space, a '|' or the end, so "12 5" and "12|x" both give 12 while "12a" fails. A number too
// large for long long fails as well. On failure rest may already have moved on, so callers give up
// the line.
bool ReadInt(std::string_view& rest, long long& value)
{
    while (!rest.empty() && rest.front() == ' ')
        rest.remove_prefix(1);
    const auto [end, error] = std::from_chars(rest.data(), rest.data() + rest.size(), value);
    if (error != std::errc() || end == rest.data())
        return false;
    rest.remove_prefix(static_cast<size_t>(end - rest.data()));
    return rest.empty() || rest.front() == ' ' || rest.front() == '|';
}

bool ReadWord(std::string_view& rest, std::string& word)
{
    while (!rest.empty() && rest.front() == ' ')
        rest.remove_prefix(1);
    const size_t end = rest.find_first_of(" |");
    word = std::string(rest.substr(0, end));
    rest.remove_prefix(end == std::string_view::npos ? rest.size() : end);
    return !word.empty();
}

// The subkind is checked before the cast to int, so a huge number from the file can't wrap into a
// valid one. Null means that the kind is unknown or the subkind is not one of that kind.
COvShapePtr MakeShape(long long kind, long long subkind)
{
    switch (kind)
    {
    case COvShape::kindSpot:
        return subkind == 0 ? std::make_shared<COvShapeSpot>() : nullptr;
    case COvShape::kindLine:
        return subkind >= COvShapeLine::lineFree && subkind <= COvShapeLine::linePoly
                   ? std::make_shared<COvShapeLine>(static_cast<int>(subkind))
                   : nullptr;
    case COvShape::kindArea:
        return subkind >= COvShapeArea::areaRectangle && subkind <= COvShapeArea::areaPolygon
                   ? std::make_shared<COvShapeArea>(static_cast<int>(subkind))
                   : nullptr;
    case COvShape::kindNote:
        return subkind == 0 || subkind == 1 ? std::make_shared<COvShapeNote>(subkind == 1 ? TRUE : FALSE) : nullptr;
    default:
        return nullptr;
    }
}

// The inverse of MakeShape's choice. A note is turned round here: an arrow is written as 0 and any
// other note as 1, and MakeShape passes TRUE for 1. A spot has no subkinds and gives 0.
int SubkindOf(const COvShape& shape)
{
    if (auto* line = dynamic_cast<const COvShapeLine*>(&shape))
        return line->GetLineKind();
    if (auto* area = dynamic_cast<const COvShapeArea*>(&shape))
        return area->GetAreaKind();
    if (auto* note = dynamic_cast<const COvShapeNote*>(&shape))
        return note->IsArrow() ? 0 : 1;
    return 0;
}

// The number of points a shape of the kind needs: at least, at most.
std::pair<size_t, size_t> PointRange(long long kind, long long subkind)
{
    switch (kind)
    {
    case COvShape::kindSpot:
        return {1, 1};
    case COvShape::kindLine:
        return subkind == COvShapeLine::linePoly ? std::pair<size_t, size_t>{2, kMaxShapePoints}
                                                 : std::pair<size_t, size_t>{2, 2};
    case COvShape::kindArea:
        return subkind == COvShapeArea::areaPolygon ? std::pair<size_t, size_t>{3, kMaxShapePoints}
                                                    : std::pair<size_t, size_t>{2, 2};
    // Notes come here, with one or two points. Unknown kinds do too, but ParseLine refuses those
    // because MakeShape gave null.
    default:
        return {1, 2};
    }
}

// Parses one line; null when it is damaged, or (outside set) when it is whole but lies farther
// off the image than shapes of this image can.
COvShapePtr ParseLine(std::string_view line, int width, int height, bool* outside = nullptr)
{
    if (outside)
        *outside = false;
    long long kind = 0, id = 0, subkind = 0, flags = 0, count = 0;
    std::string name;
    if (!ReadInt(line, kind) || !ReadInt(line, id) || !ReadInt(line, subkind) || !ReadInt(line, flags) ||
        !ReadWord(line, name) || !ReadInt(line, count))
        return nullptr;
    COvShapePtr shape = MakeShape(kind, subkind);
    const auto [least, most] = PointRange(kind, subkind);
    // The count is bounded before any point is read, so a damaged count can't make the loop below
    // run long or the vector grow large.
    if (!shape || id <= 0 || id > 1000000000 || count < static_cast<long long>(least) ||
        count > static_cast<long long>(most))
        return nullptr;
    // Points may lie a little off the image (a shape dragged to the edge), not anywhere; no image
    // is larger than the bounds of an image of unknown size.
    constexpr long long kAnyImage = 1000000;
    // An image 640 wide allows x from -1280 to 1280; with a width of 0 the limit is the general
    // bound of 1000000. The 2LL keeps the doubling in 64 bits.
    const long long limitX = width > 0 ? 2LL * width : kAnyImage, limitY = height > 0 ? 2LL * height : kAnyImage;
    std::vector<CPoint> points;
    bool off = false;
    for (long long i = 0; i < count; ++i)
    {
        long long x = 0, y = 0;
        if (!ReadInt(line, x) || !ReadInt(line, y) || x < -kAnyImage || x > kAnyImage || y < -kAnyImage ||
            y > kAnyImage)
            return nullptr;
        // Only remembered here, since the rest of the line must still parse: a broken number
        // further on makes the line damaged and not outside.
        off = off || x < -limitX || x > limitX || y < -limitY || y > limitY;
        points.emplace_back(static_cast<int>(x), static_cast<int>(y));
    }
    while (!line.empty() && line.front() == ' ')
        line.remove_prefix(1);
    // Text starts after the first '|' and runs to the end of the line, so it may hold spaces and
    // further bars. Anything else left after the last point, such as an extra number, makes the
    // line damaged.
    if (!line.empty())
    {
        if (line.front() != '|')
            return nullptr;
        shape->SetText(CString(std::string(line.substr(1)).c_str()));
    }
    shape->SetId(COvShapeId(static_cast<int>(id)));
    shape->SetName(name == "-" ? CString() : CString(name.c_str()));
    shape->SetExcluded((flags & 1) ? TRUE : FALSE);
    if (auto* area = dynamic_cast<COvShapeArea*>(shape.get()))
        area->SetShowExtremes((flags & 2) ? TRUE : FALSE);
    shape->SetPoints(std::move(points));
    if (off)
    {
        if (outside)
            *outside = true;
        return nullptr;
    }
    return shape;
}
} // namespace

int ParseShapeText(const std::string& text, std::vector<COvShapePtr>& shapes, int width, int height,
                   std::vector<OutsideShapeLine>* outside)
{
    shapes.clear();
    if (outside)
        outside->clear();
    std::istringstream in(text);
    std::string line;
    // Without the header nothing below it is read, and the whole text counts as one damaged line.
    // Empty text counts as none.
    if (!std::getline(in, line) || line.rfind(kHeader, 0) != 0)
        return text.empty() ? 0 : 1;
    int damaged = 0;
    while (std::getline(in, line))
    {
        // Lines ending in CR LF keep their '\r' after getline; left in place it would become part
        // of a note's text or spoil the last number.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.empty())
            continue;
        bool off = false;
        // Without a list for outside lines off stays false, so such a line comes back as a plain
        // null and is counted as damaged below.
        COvShapePtr shape = ParseLine(line, width, height, outside ? &off : nullptr);
        if (off)
        {
            // Whole, but of a larger image: kept as it stands (its id and name stay taken).
            long long kind = 0, id = 0, subkind = 0, flags = 0;
            std::string name;
            std::string_view rest(line);
            // These reads repeat ones that ParseLine has just done on the same line, so their
            // results need no check. The id was also held to 1 to 1000000000 there, which makes
            // the cast to int below exact.
            ReadInt(rest, kind);
            ReadInt(rest, id);
            ReadInt(rest, subkind);
            ReadInt(rest, flags);
            ReadWord(rest, name);
            const bool taken = std::any_of(shapes.begin(), shapes.end(),
                                           [id](const COvShapePtr& kept) { return kept->GetId().Value() == id; }) ||
                               std::any_of(outside->begin(), outside->end(),
                                           [id](const OutsideShapeLine& kept) { return kept.id == id; });
            // An id already used by a kept shape or by another outside line makes this line
            // damaged, so the first line with an id wins.
            if (taken)
                ++damaged;
            else
                outside->push_back({static_cast<int>(id), name == "-" ? std::string() : name, line});
            continue;
        }
        // Two shapes with one id would make undo and the diagram mix them up: the second is
        // damaged.
        bool duplicate = false;
        for (const COvShapePtr& kept : shapes)
            duplicate = duplicate || (shape && kept->GetId() == shape->GetId());
        // The outside lines go back into the file next to the shapes, so their ids count as used
        // here too.
        if (outside)
            for (const OutsideShapeLine& kept : *outside)
                duplicate = duplicate || (shape && kept.id == shape->GetId().Value());
        if (!shape || duplicate)
            ++damaged;
        else
            shapes.push_back(std::move(shape));
    }
    return damaged;
}

// Null entries are skipped. The result always holds the header, even for no shapes, so that
// ParseShapeText accepts it.
std::string FormatShapeText(const std::vector<COvShapePtr>& shapes)
{
    std::ostringstream out;
    out << kHeader << '\n';
    for (const COvShapePtr& shape : shapes)
    {
        if (!shape)
            continue;
        // Bit 1 is excluded and bit 2 is an area that shows its extremes: an excluded area with
        // extremes gives 3, and ParseLine tests the same two bits.
        int flags = shape->IsExcluded() ? 1 : 0;
        if (auto* area = dynamic_cast<const COvShapeArea*>(shape.get()); area && area->GetShowExtremes())
            flags |= 2;
        std::string name = shape->GetName().GetString();
        // The name is one word in the file, so characters that would end the word or the line
        // become '_'. "Roof left" is written as "Roof_left" and reads back that way.
        for (char& c : name)
            if (c == ' ' || c == '|' || c == '\n' || c == '\r')
                c = '_';
        out << shape->GetKind() << ' ' << shape->GetId().Value() << ' ' << SubkindOf(*shape) << ' ' << flags << ' '
            << (name.empty() ? "-" : name) << ' ' << shape->GetPoints().size();
        for (const CPoint& p : shape->GetPoints())
            out << ' ' << p.x << ' ' << p.y;
        if (!shape->GetText().IsEmpty())
        {
            std::string text = shape->GetText().GetString();
            // A line break in the text would split the shape over two lines, so it becomes a
            // space. A '|' may stay, because only the first one separates.
            for (char& c : text)
                if (c == '\n' || c == '\r')
                    c = ' ';
            out << " |" << text;
        }
        out << '\n';
    }
    return out.str();
}

bool ReadShapeFile(const CString& path, std::vector<COvShapePtr>& shapes, int width, int height)
{
    shapes.clear();
    // A regular file only, and the open never waits (a FIFO under the shape file's name).
    std::string text;
    int error = 0;
    if (!win::ReadRegularFile(path, kMaxShapeFileSize, text, error))
        return false;
    // The count of damaged lines is not passed on: true says that the file was read, not that each
    // line was good.
    ParseShapeText(text, shapes, width, height);
    return true;
}

bool WriteShapeFile(const CString& path, const std::vector<COvShapePtr>& shapes, CString* reason,
                    const std::vector<OutsideShapeLine>& outside)
{
    CString why;
    std::string text = FormatShapeText(shapes);
    // Each outside line goes out just as ParseShapeText stored it, with only the line end added
    // again.
    for (const OutsideShapeLine& line : outside)
        text += line.text + "\n";
    // A file with the header alone is not written: both lists must be empty before the file is
    // removed, so outside lines by themselves keep it.
    const bool written =
        shapes.empty() && outside.empty() ? RemoveFileIfPresent(path, why) : WriteFileReplacing(path, text, why);
    if (!written && reason)
        *reason = why;
    return written;
}
} // namespace quarnet
