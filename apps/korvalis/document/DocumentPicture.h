#pragma once
// The composed picture of the thermogram document for the clipboard and for printing: the image
// with its palette scale, to its right the image information table and the spot value table, and
// below the image the profile diagram of a line object and the histogram diagram of an area object.
// It is laid out by a measuring pass and drawn by a second pass with the same code, into a bitmap,
// a metafile or a printed page with the image's path as header and the maker's name, date and time
// as footer.

#include "gdi/Metafile.h"
#include "win/Geometry.h"
#include "win/Types.h"

#include <functional>
#include <optional>
#include <vector>

class CDC;

namespace quarnet
{
class AnaObject;
class CDiagramColorer;
class CZpDiagram;
class ThermoDoc;

// A table picture beside the image: its colour, its size in the device context it was made for,
// and its drawing into a rectangle of that size.
struct DocumentPictureTable
{
    COLORREF color = RGB(255, 255, 255);
    CSize size{0, 0};
    std::function<void(CDC* dc, const CRect& rect)> draw;
};

// Where the tables come from: the image information window and the spot value table of the
// analysis-objects pane. A table that cannot be made (nullopt) is left out.
class IDocumentPictureTables
{
public:
    virtual ~IDocumentPictureTables() = default;
    // Whether the image information window is visible; its table is used only then.
    virtual bool IsInformationVisible() = 0;
    // Applies the information window's pending updates.
    virtual void FlushInformationUpdates() = 0;
    // The information table with its style set to (0, 1, 0, 1), coloured with background when given.
    virtual std::optional<DocumentPictureTable> CreateInformationTable(CDC* dc, const COLORREF* background) = 0;
    // The spot value table, coloured with background when given.
    virtual std::optional<DocumentPictureTable> CreateSpotTable(CDC* dc, const COLORREF* background) = 0;
};
// Installs the table sources (null: pictures have no tables); answers the previous ones.
IDocumentPictureTables* SetDocumentPictureTables(IDocumentPictureTables* tables);
// Installs the program's table sources with the image information page (null: takes them back).
class CameraInfoWindow;
void InstallDocumentPictureInformation(CameraInfoWindow* window);

// The first object of the list for which the test holds, else null.
template <class Test> AnaObject* FindFirstObject(const std::vector<AnaObject*>& objects, Test test)
{
    for (AnaObject* object : objects)
        if (test(object))
            return object;
    return nullptr;
}

class DocumentPicture
{
public:
    // The size of a diagram below the image when nothing narrows it.
    static constexpr int kDiagramWidth = 474;
    static constexpr int kDiagramHeight = 180;

    explicit DocumentPicture(ThermoDoc* document) : m_document(document) {}

    // The picture's rectangle, origin (0, 0); empty without an image.
    CRect Measure(CDC* dc);
    // Measures and draws into dc at (0, 0).
    void Draw(CDC* dc);
    // The picture in a bitmap compatible with dc; the caller deletes it. Null without an image or
    // when no bitmap can be made.
    HBITMAP RenderToBitmap(CDC* dc);
    // The picture recorded as a metafile against dc with the styler in the mode (restored
    // afterwards); the caller deletes it. Null without an image or when the recording fails.
    HENHMETAFILE RenderToMetafile(CDC* dc, int stylerMode);
    // Prints the page: header, footer and the picture (a metafile against the screen, styler mode
    // 1) fitted between them, keeping its aspect. Nothing is printed for an empty page or when the
    // picture cannot be made.
    void PrintPage(CDC* dc, const CRect& page);

    // Diagram index (0, 1, ...) of the document: the profile of the active or first line object
    // first, then the histogram of the active or first area object. False (and nothing made) past
    // the last; otherwise the caller frees the diagram with DestroyDiagram.
    bool CreateDiagram(int index, CZpDiagram*& diagram, AnaObject*& object);
    static void DestroyDiagram(CZpDiagram* diagram);

    // Where the layout placed the parts in its last pass (for the page and the tests).
    struct Parts
    {
        CRect image;
        std::vector<CRect> tables;
        std::vector<CRect> diagrams;
    };
    const Parts& GetParts() const { return m_parts; }

private:
    void Layout(CDC* dc, CRect& r, bool measureOnly);
    ThermoDoc* m_document;
    Parts m_parts;
};
} // namespace quarnet
