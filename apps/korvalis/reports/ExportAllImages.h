#pragma once
// Every frame of the document's image set exported into a folder in one format, each file named
// after its image with the format's extension added ("a.jpg" as PNG becomes "a.jpg.png").

#include "korvalis/shell/AppMessageSubscriber.h"
#include "win/String.h"

#include <vector>

namespace quarnet
{
class CPreloadImage;
class ImageSequence;
class ThermoDoc;

// The file names of the images that the set drops while this lives: showing an image that cannot
// be read drops it (and the unreadable ones after it) from the set.
class DroppedFrameImages : public AppMessageSubscriber
{
public:
    explicit DroppedFrameImages(ImageSequence* set) : m_set(set) {}
    void OnAppMessage(const AppMessage& message) override;

    std::vector<CString> names;

private:
    ImageSequence* m_set;
};

// The folder browser of the shell, owned by the main frame; true when a folder was chosen.
bool AskExportFolder(CString& path);
// Format 1 PNG, 2 JPEG, 4 text, 8 CSV, 16 binary, 64 metafile, 128 MATLAB. The picture formats
// ask for placement and scale first. A failing frame (one that cannot be shown or written) asks
// whether to go on; frames that leave the set while it runs are neither skipped nor written
// twice; a cancel in the main window's wait box stops after the current frame. The success
// message shows only when nothing stopped the run.
void ExportAllImages(ThermoDoc* document, int format);
// Shows the image again after a run over the frames, where it now stands in the set; nothing
// when it left the set.
void ShowFrameImageAgain(ThermoDoc* document, CPreloadImage* image);
} // namespace quarnet
