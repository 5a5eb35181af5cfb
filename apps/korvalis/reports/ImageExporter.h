#pragma once
// Writes what a thermogram view shows, or the thermogram's data, to a file in one of the export
// formats (e_ExportFormat): a PNG or JPEG picture, an enhanced metafile, a text or CSV table, a
// binary dump or a MATLAB file; renders the picture into a stream for report frames and onto the
// clipboard.
//
// Placement selects the drawer that lays the picture out: 0 what the view shows, 1 standard size,
// 3 enlarged standard size, 2 and any other value the original size.

#include "win/Geometry.h"
#include "win/String.h"
#include "win/Types.h"

#include <functional>

class CDC;
struct IStream;
struct HDC__;
typedef HDC__* HDC;
typedef char16_t OLECHAR;
typedef OLECHAR* BSTR;

namespace quarnet
{
class AnaObject;
class CThermo;
class ThermoDoc;

class ImageExporter
{
public:
    // A non-zero option makes the table exports write the active line's profile or the active
    // area's pixels instead of the whole thermogram.
    explicit ImageExporter(ThermoDoc* document, int option = 0);

    // Non-zero on success. Picture formats fail silently; a table, binary or MATLAB export that
    // fails shows its reason in an error box; unknown formats fail without writing.
    int ExportToFile(const CString& path, int format, int placement, int includeScale);
    // PNG or JPEG through the picture encoder; 64 is passed on to SaveMetafile.
    bool SaveWithEncoder(const CString& path, int format, int placement, int includeScale);
    // The same PNG or JPEG picture into the stream (no metafile).
    bool SaveWithEncoder(::IStream* stream, int format, int placement, int includeScale);
    bool SaveMetafile(const CString& path, int placement, int includeScale);
    // The picture at a fixed output size on the report background into the stream: a metafile
    // for format 64, else a picture of the encoder of the format.
    static bool SaveToStream(ThermoDoc* document, ::IStream* stream, int format, CSize outputSize, int includeScale);

    // errorText (may be null) is emptied first and receives the reason of a failure.
    int ExportText(const CString& path, bool isText, CString* errorText);
    int ExportBinary(const CString& path, CString* errorText);
    int ExportMatlab(const CString& path, CString* errorText);

    // The picture of the placement on the clipboard: clip format 0 a bitmap, 1 an enhanced
    // metafile; false for other formats or when the clipboard cannot be had.
    bool CopyToClipboard(int placement, int clipFormat, int includeScale);

    ThermoDoc* GetDocument() const { return m_document; }

private:
    // The picture of the placement through the encoder into the file or the stream.
    bool EncodePicture(int format, int placement, int includeScale, const CString* path, ::IStream* stream);

    ThermoDoc* m_document;
    int m_option;
};

// The whole thermogram without a view: 4 text, 8 CSV, 16 binary; other formats false.
bool ExportThermoData(CThermo* thermo, const CString& path, int format);
// A table whose first line holds width and height, then one line per image row.
bool ExportThermoText(CThermo* thermo, const CString& path, bool isText, CString* errorText);
bool ExportThermoBinary(CThermo* thermo, const CString& path, CString* errorText);
// A line's profile: "Length" and the count, then per point "x;y" (one cell) and the value.
int ExportLineProfileCsv(AnaObject* line, const CString& path, bool isText, CString* errorText);
// An area's bounding rectangle: left, top, width, height, then one line per row with the values
// inside the area and "x" (text) or an empty cell (CSV) outside. 0 without writing for an empty
// rectangle.
int ExportAreaCsv(AnaObject* area, const CString& path, bool isText, CString* errorText);

// The document picture with details on the clipboard: 0 a bitmap compatible with dc on white,
// 1 an enhanced metafile.
bool CopyDocumentPicture(ThermoDoc* document, CDC* dc, int clipFormat);

// A GDI+ metafile (EMF+ dual) recorded into the stream: its frame is `frame` in the reference's
// pixels, and paint draws the picture through the metafile graphics' device context. True when the
// recording started and its bytes reached the stream.
bool RecordMetafileToStream(::IStream* stream, HDC reference, const CRect& frame,
                            const std::function<void(CDC&)>& paint);

// A new BSTR of the text read in the ANSI code page; null for null text or a failed conversion.
BSTR AnsiToBstr(const char* text);
} // namespace quarnet
