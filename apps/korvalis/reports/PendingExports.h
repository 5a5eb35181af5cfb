#pragma once
// The exports and picture copies whose parts are not in this version. Each shows "... is not
// available in this version." and reports that nothing was done.

#include "win/Types.h"

#include <vector>

class CDC;
class CWnd;

namespace quarnet
{
class ThermoDoc;

// The document picture to the clipboard, as a metafile or a bitmap.
bool CopyDocumentPicture(ThermoDoc* document, CDC* dc, bool metafile);
// The window's drawing into a picture file the user chooses.
bool ExportDrawing(CWnd* window);
// Every frame of the document's image set into a chosen folder: format 1 PNG, 2 JPEG, 4 text
// table, 8 CSV table, 16 binary data, 128 MATLAB file.
bool ExportAllImages(ThermoDoc* document, int format);
// The frames of the image set as an AVI video.
bool ExportSequenceAvi(ThermoDoc* document);
} // namespace quarnet
