#pragma once
// Every frame of the document's image set exported into a folder in one format, each file named
// after its image with the format's extension added ("a.jpg" as PNG becomes "a.jpg.png").

#include "win/String.h"

namespace quarnet
{
class ThermoDoc;

// The folder browser of the shell, owned by the main frame; true when a folder was chosen.
bool AskExportFolder(CString& path);
// Format 1 PNG, 2 JPEG, 4 text, 8 CSV, 16 binary, 64 metafile, 128 MATLAB. The picture formats
// ask for placement and scale first. A failing frame asks whether to go on; the success message
// shows only when nothing stopped the run.
void ExportAllImages(ThermoDoc* document, int format);
} // namespace quarnet
