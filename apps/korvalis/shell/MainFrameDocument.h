#pragma once
// What the main window asks of the thermogram document: whether its image set holds images and
// where they are held, the kind of its workflow, its frame and view, and the skip-close flag of a
// direct print. The document installs its lookup; without one there is no document.

#include "win/String.h"

class CFrameWnd;
class CView;

namespace quarnet
{
class IMainFrameDocument
{
public:
    virtual ~IMainFrameDocument() = default;
    virtual bool IsImageSetEmpty() const = 0;
    // Some image of the set is held in memory rather than read from a file (frames taken live).
    virtual bool HasImagesInMemory() const = 0;
    // "Individual Frames", "Sequence" ...
    virtual CString GetWorkflowKindText() const = 0;
    // The document's MDI child frame and its view; null when it has none.
    virtual CFrameWnd* GetFrame() const = 0;
    virtual CView* GetView() const = 0;
    // The next close of the document only clears the flag.
    virtual void SetSkipClose(bool skip) = 0;
};

// The thermogram document when one exists, else null.
using ThermoDocumentLookup = IMainFrameDocument* (*)();
void SetThermoDocumentLookup(ThermoDocumentLookup lookup);
IMainFrameDocument* GetThermoDocument();
} // namespace quarnet
