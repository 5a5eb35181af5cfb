/*
 * Sets the main story on pages of one fixed size in a single pass and answers questions about the
 * result. FlowLayout turns units into boxes of the same index, and ShapeBox and HitTest read that
 * vector without laying out anything themselves. The boxes know nothing of later edits, so a
 * changed story has to be flowed again before the next lookup.
 */
#include "word/Layout.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace quarnet::word
{
namespace
{
// Drawings are measured in EMU, 914400 to the inch, and a point is 1/72 inch: a shape 914400 wide
// comes out at 72 points.
constexpr double kEmuPerPoint = 12700.0;
constexpr double kTwipsPerPoint = 20.0;
} // namespace

SectionInfo LayoutPage(Document& document)
{
    // The page of the first section gives the frame for all (pages differ rarely in reports).
    for (const Unit& u : document.main.units)
        if (u.ch == kBreak && u.object != 0)
        {
            if (const SectionInfo* s = document.ObjectAs<SectionInfo>(u.object))
                return *s;
            break;
        }
    return document.lastSection;
}

LayoutBox ShapeBox(Document& document, const std::vector<LayoutBox>& boxes, long anchor, const ShapeInfo& shape)
{
    const Story& main = document.main;
    LayoutBox box;
    box.left = LayoutPage(document).marginLeft / kTwipsPerPoint + static_cast<double>(shape.left) / kEmuPerPoint;
    // An anchor outside the story falls back to position 0.
    const long paragraph = anchor >= 0 && anchor < main.Length() ? main.Paragraph(anchor).first : 0;
    box.top = (static_cast<size_t>(paragraph) < boxes.size() ? boxes[static_cast<size_t>(paragraph)].top : 0) +
              static_cast<double>(shape.top) / kEmuPerPoint;
    box.width = static_cast<double>(shape.cx) / kEmuPerPoint;
    box.height = static_cast<double>(shape.cy) / kEmuPerPoint;
    return box;
}

std::vector<LayoutBox> FlowLayout(Document& document)
{
    const Story& story = document.main;
    std::vector<LayoutBox> boxes(story.units.size());
    const SectionInfo page = LayoutPage(document);
    const double pageWidth = page.pageWidth / kTwipsPerPoint, pageHeight = page.pageHeight / kTwipsPerPoint;
    const double left = page.marginLeft / kTwipsPerPoint, top = page.marginTop / kTwipsPerPoint;
    // Leaves room for at least one character cell and, below, one line, even where the margins use
    // up the page.
    const double right = std::max(left + kLayoutCharWidth, pageWidth - page.marginRight / kTwipsPerPoint);
    const double bottom = std::max(top + kLayoutLineHeight, pageHeight - page.marginBottom / kTwipsPerPoint);

    double pageTop = 0, y = top, x = left;
    std::vector<size_t> line; // characters of the line being set
    double lineHeight = kLayoutLineHeight;
    auto endLine = [&](bool newPage)
    {
        // The second test keeps a line that is already first on its page where it is; a picture
        // taller than the page would gain nothing by moving on.
        if (y + lineHeight > pageTop + bottom && y > pageTop + top)
        {
            pageTop += pageHeight;
            y = pageTop + top;
        }
        // Everything on the line stands on its foot.
        for (size_t i : line)
        {
            // Known only now, since a later picture may have raised the line: at a line height of
            // 40, a 14 point character sits 26 below the line's top.
            boxes[i].top = y + lineHeight - boxes[i].height;
        }
        y += lineHeight;
        if (newPage)
        {
            pageTop += pageHeight;
            y = pageTop + top;
        }
        line.clear();
        lineHeight = kLayoutLineHeight;
        x = left;
    };

    int fieldCode = 0; // depth of field codes being passed (their text is not shown)
    for (size_t i = 0; i < story.units.size(); ++i)
    {
        const Unit& u = story.units[i];
        double width = kLayoutCharWidth, height = kLayoutLineHeight;
        bool ends = false, newPage = false;
        switch (u.ch)
        {
        case kFieldBegin:
            ++fieldCode;
            width = 0;
            break;
        case kFieldSeparator:
            fieldCode = std::max(0, fieldCode - 1);
            width = 0;
            break;
        case kFieldEnd:
            width = 0;
            break;
        case kAnchor:
            width = 0;
            break;
        case kInline:
            if (const InlineInfo* info = document.ObjectAs<InlineInfo>(u.object))
            {
                width = std::max(0.0, static_cast<double>(info->picture.cx) / kEmuPerPoint);
                height = std::max(0.0, static_cast<double>(info->picture.cy) / kEmuPerPoint);
            }
            break;
        case kParagraph:
        case kCellEnd:
            ends = true;
            break;
        case kBreak:
        {
            ends = true;
            const SectionInfo* s = u.object ? document.ObjectAs<SectionInfo>(u.object) : nullptr;
            // A break without section data is a page break; a section break starts a new page
            // unless it is continuous.
            newPage = s == nullptr || s->start != SectionStart::Continuous;
            break;
        }
        default:
            break;
        }
        if (fieldCode > 0 && u.ch != kFieldBegin)
            width = 0;
        // An item too wide for any line is set alone on one, because an empty line is not ended
        // first.
        if (width > 0 && x + width > right && !line.empty())
            endLine(false);
        boxes[i] = LayoutBox{x, 0, width, width > 0 || ends ? height : kLayoutLineHeight};
        line.push_back(i);
        lineHeight = std::max(lineHeight, boxes[i].height);
        x += width;
        if (ends)
            endLine(newPage);
    }
    if (!line.empty())
        endLine(false);
    return boxes;
}

long HitTest(const std::vector<LayoutBox>& boxes, double x, double y)
{
    long best = -1;
    double bestLine = std::numeric_limits<double>::max(), bestAcross = std::numeric_limits<double>::max();
    for (size_t i = 0; i < boxes.size(); ++i)
    {
        const LayoutBox& b = boxes[i];
        const double down = y < b.top ? b.top - y : (y > b.top + b.height ? y - b.top - b.height : 0);
        // The right edge belongs to the next character. With boxes at 72 to 78 and 78 to 84, x =
        // 78 is 0.001 from the first and 0 from the second, so the second wins; zero-width markers
        // lose to visible text in the same way.
        const double across = x < b.left ? b.left - x : (x >= b.left + b.width ? x - b.left - b.width + 0.001 : 0);
        if (down < bestLine || (down == bestLine && across < bestAcross))
        {
            best = static_cast<long>(i);
            bestLine = down;
            bestAcross = across;
        }
    }
    return best;
}
} // namespace quarnet::word
