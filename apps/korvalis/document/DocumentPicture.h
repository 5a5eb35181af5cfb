#pragma once
// The composed picture of the thermogram document for printing: the image at its standard size,
// laid out by a measuring pass and drawn by a second pass with the same code, and the printed
// page around it with the image's path as header and the maker's name, date and time as footer.

#include "win/Geometry.h"
#include "win/Types.h"

class CDC;

namespace quarnet
{
class ThermoDoc;

class DocumentPicture
{
public:
    explicit DocumentPicture(ThermoDoc* document) : m_document(document) {}

    // The picture's rectangle, origin (0, 0); empty without an image.
    CRect Measure(CDC* dc);
    // Measures and draws into dc at (0, 0).
    void Draw(CDC* dc);
    // Prints the page: header, footer and the picture fitted between them, keeping its aspect.
    // Nothing is printed for an empty page or an empty picture.
    void PrintPage(CDC* dc, const CRect& page);

    // The largest rectangle of aspect w : h inside r, centred.
    static CRect KeepAspect(const CRect& r, int w, int h);

private:
    CRect Layout(CDC* dc, bool measureOnly, const CRect& target);
    ThermoDoc* m_document;
};
} // namespace quarnet
