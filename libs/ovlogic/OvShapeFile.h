#pragma once
// The file of a measurement's shapes beside its image ("<image>.ovshapes"): one line per shape,
// "<kind> <id> <subkind> <excluded> <point count> <x> <y> ... [<text>]". Reading distrusts the
// file: a line that does not parse, a point count over the limit or a point far outside the image
// drops the line; the shapes that read well are kept.

#include "ovlogic/OvShape.h"
#include "win/String.h"

#include <cstddef>
#include <string>
#include <vector>

namespace quarnet
{
extern const char* const kShapeFileSuffix;
// More points than this in one shape make the line damaged.
constexpr int kMaxShapePoints = 4096;
// A shape file larger than this is not a shape file of ours.
constexpr size_t kMaxShapeFileSize = 16u << 20;

// A line of the file whose shape lies farther off the image than a shape of it can: one saved
// for a larger image that stood under the same name. It is kept in the file as it stands.
struct OutsideShapeLine
{
    int id = 0;
    // The shape's name as the line holds it (empty for none): new shapes are not given it.
    std::string name;
    std::string text;
};

// Parses the file's text; answers how many lines were dropped as damaged. With outside given, the
// whole lines of shapes far off the image go there instead of counting as damaged.
int ParseShapeText(const std::string& text, std::vector<COvShapePtr>& shapes, int width, int height,
                   std::vector<OutsideShapeLine>* outside = nullptr);
std::string FormatShapeText(const std::vector<COvShapePtr>& shapes);

// False when the file is missing or cannot be read (shapes empty then); a damaged file gives the
// shapes that parse.
bool ReadShapeFile(const CString& path, std::vector<COvShapePtr>& shapes, int width, int height);
// Written whole or not at all, with the lines kept outside the image after the shapes; nothing to
// write removes the file. False with the system's reason when the file could not be written.
bool WriteShapeFile(const CString& path, const std::vector<COvShapePtr>& shapes, CString* reason = nullptr,
                    const std::vector<OutsideShapeLine>& outside = {});
} // namespace quarnet
