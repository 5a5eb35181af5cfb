#pragma once
// AVI video export of the document's image set, each frame drawn by a frame drawer. The AVI writer
// is not in this version: the export says "AVI video export is not available in this version." and
// writes nothing.

#include <cstdint>
#include <vector>

namespace quarnet
{
class ThermoDoc;

// Draws the document's current frame for the video (rows top-down, each 0x00RRGGBB).
class IAviExporterDrawer
{
public:
    virtual ~IAviExporterDrawer() = default;
    virtual bool DrawFrame(ThermoDoc* document, int width, int height, std::vector<uint32_t>& pixels) = 0;
};

// Exports the frames of the document's image set as a video drawn by the drawer; whether the
// export ran.
bool AviExportSource(ThermoDoc* document, IAviExporterDrawer* drawer);
} // namespace quarnet
