#pragma once
// Writes chosen frames of the document's image set in the program's native form, with the
// corrections and palette values on show: all into one sequence file through the imaging
// library's sequence writer, or each frame as an image file of its own in a new folder. Where the
// files go and how they are named is a recording location, edited in the save-sequence dialog
// and remembered in "CONFIG\SequenceSaver".

#include "basalt/RefCount.h"

#include <vector>

class CWnd;

namespace quarnet
{
class RecordingLocation;
class ThermoDoc;

// The remembered location; the default one (program's "Clips" folder, "record" names) when none
// or an unusable one is stored.
CRefcountPtr<RecordingLocation> LoadSequenceSaverLocation();
void SaveSequenceSaverLocation(const RecordingLocation& location);

class SequenceSaver
{
public:
    SequenceSaver(ThermoDoc* document, std::vector<int> frameIndices);

    // Shows the save-sequence dialog over the remembered location, stores a changed location and
    // saves. False when there is nothing to save, the dialog was cancelled or the user stopped
    // after a failed frame.
    bool Run(CWnd* parent);
    // Writes the frames to the location. False only when the user stopped after a failed frame
    // or the sequence file could not be completed.
    bool Save(const RecordingLocation& location, CWnd* parent);

    const std::vector<int>& GetFrameIndices() const { return m_indices; }

private:
    ThermoDoc* m_document;
    std::vector<int> m_indices;
};
} // namespace quarnet
