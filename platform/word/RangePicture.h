#pragma once
// The picture of a range of the main text as the layout places it (Range.EnhMetaFileBits): the
// range's lines across the page, its text in the layout's character cells, its pictures and
// controls at their extent (a control draws itself), and the floating shapes anchored in it.

#include "word/Model.h"

#include <string>

namespace quarnet::word
{
class ControlHost;

// The picture as the bytes of an enhanced metafile (platform/gdi's format); its frame is the page's
// width by the height of the range's lines, from the top of its first line. Empty for an empty
// range. Controls are started through the host when they do not run yet.
std::string DrawRangePicture(Document& document, ControlHost& controls, long start, long end);
} // namespace quarnet::word
