#pragma once
// The composed picture of the thermogram document for printing: the image with its palette scale
// at its standard size, laid out by a measuring pass and drawn by a second pass with the same code, and the printed
// page around it with the image's path as header and the maker's name, date and time as footer.

#include "gdi/Metafile.h"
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
    // The picture recorded as a metafile against dc with the styler in the mode (restored
    // afterwards); the caller deletes it. Null without an image or when the recording fails.
    HENHMETAFILE RenderToMetafile(CDC* dc, int stylerMode);
    // Prints the page: header, footer and the picture (a metafile against the screen, styler mode
    // 1) fitted between them, keeping its aspect. Nothing is printed for an empty page or when the
    // picture cannot be made.
    void PrintPage(CDC* dc, const CRect& page);

private:
    CRect Layout(CDC* dc, bool measureOnly);
    ThermoDoc* m_document;
};
} // namespace quarnet
