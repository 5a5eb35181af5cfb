#pragma once
// Writes chosen frames of the document's image set into a folder the user picks, each in its own
// native format. This is the least form: frames that are files of their own are copied under
// their file names; frames inside a sequence file, and files already present in the folder, are
// left out and counted in the closing message.

#include "win/String.h"

#include <vector>

class CWnd;

namespace quarnet
{
class ThermoDoc;

class SequenceSaver
{
public:
    SequenceSaver(ThermoDoc* document, std::vector<int> frameIndices);

    // Asks for the folder, then writes. The number of frames written; -1 when the user cancelled.
    int Run(CWnd* parent);

    const std::vector<int>& GetFrameIndices() const { return m_indices; }

private:
    ThermoDoc* m_document;
    std::vector<int> m_indices;
};
} // namespace quarnet
