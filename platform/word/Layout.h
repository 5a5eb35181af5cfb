#pragma once
// A simple flow layout of a document's main text, enough to say where a range or a shape stands
// in the document's window and which character lies under the mouse: one fixed character cell,
// lines wrapped at the right margin, pictures inline at their extent, pages stacked one under
// the other.

#include "word/Model.h"

#include <vector>

namespace quarnet::word
{
// A box in points, from the top left corner of the first page.
struct LayoutBox
{
    double left = 0, top = 0, width = 0, height = 0;
};

constexpr double kLayoutCharWidth = 6.0;   // points
constexpr double kLayoutLineHeight = 14.0; // points

// The page on which the layout sets all text: that of the first section.
SectionInfo LayoutPage(Document& document);
// One box per character of the main story (markers and hidden field codes get no width).
std::vector<LayoutBox> FlowLayout(Document& document);
// Where a floating shape anchored at a position of the main story stands: off the page's left
// margin and the top of its anchor's paragraph, at its own extent.
LayoutBox ShapeBox(Document& document, const std::vector<LayoutBox>& boxes, long anchor, const ShapeInfo& shape);
// The character under a point (in points): the nearest one on the nearest line; -1 for an
// empty story.
long HitTest(const std::vector<LayoutBox>& boxes, double x, double y);
} // namespace quarnet::word
