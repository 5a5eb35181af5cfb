#pragma once
// The undo history of a thermogram document: the user's changes to analysis objects, filters, the
// visual layer, the hot and cold spot settings and the range of interest, each kept as an action
// that can undo and redo itself. Actions name objects by type id and index, never by address, so
// they stay valid while objects are deleted and made anew. The history reaches the document only
// through UndoDocument.

#include "korvalis/analysis/ExtremaParameters.h"
#include "win/Geometry.h"

#include <memory>
#include <vector>

namespace quarnet
{
class AnaFilter;
class AnaFilterList;
class AnaObject;
class AnaObjectOwner;
class AnalysisObjects;
class CThermo;
struct CKaloVisualLayerInfo;
class UndoActionObjChange;
class UndoActionFilterChange;
class UndoActionMultipleFilter;
class UndoActionImagePixelMask;

// The part of the image a replay changes: the whole image, or a rectangle in image coordinates.
struct UndoChangeArea
{
    int wholeImage = 0;
    CRect rect;
};

// What the actions need of their document.
class UndoDocument
{
public:
    virtual ~UndoDocument() = default;

    // The object container and the owner objects are read for.
    virtual AnalysisObjects* GetObjects() = 0;
    virtual AnaObjectOwner* GetOwner() = 0;
    // The thermogram filters are made for; may be null.
    virtual const CThermo* GetThermo() = 0;
    // The filter chain of the object; the image's chain for none. Null when there is none.
    virtual AnaFilterList* GetFilterList(AnaObject* object) = 0;
    // The union of the objects' image rectangles.
    virtual UndoChangeArea CollectChangeArea(const std::vector<AnaObject*>& objects) = 0;
    // Recomputes the area and the changed objects (filters, measurements) and shows them.
    virtual void RefreshArea(const UndoChangeArea& area, const std::vector<AnaObject*>& changed) = 0;
    // Invalidates the objects in the view.
    virtual void RedrawObjects(const std::vector<AnaObject*>& objects) = 0;
    // Invalidates the whole view.
    virtual void InvalidateView() = 0;
    virtual void SendAppMessage(int code, int parameter, void* data) = 0;
    // The visual-layer settings; false (info untouched) when none are known.
    virtual bool GetVisualLayerInfo(CKaloVisualLayerInfo& info) = 0;
    // Stores the settings and marks the document modified.
    virtual void SetVisualLayerInfo(const CKaloVisualLayerInfo& info) = 0;
    // The hot and cold spot seeking parameters.
    virtual ExtremaParameters GetExtremaParameters() = 0;
    virtual void SetExtremaParameters(const ExtremaParameters& parameters) = 0;
    // The image's range of interest as it answers its limits, and setting them back.
    virtual void GetRangeOfInterest(int& limits, double& min, double& max) = 0;
    virtual void SetRangeOfInterest(int limits, double min, double max) = 0;
};

// One recorded change.
class UndoAction
{
public:
    UndoAction() = default;
    UndoAction(const UndoAction&) = delete;
    UndoAction& operator=(const UndoAction&) = delete;
    virtual ~UndoAction() = default;
    virtual void Undo() = 0;
    virtual void Redo() = 0;
};

class UndoHistory
{
public:
    explicit UndoHistory(UndoDocument* document);
    ~UndoHistory();
    UndoHistory(const UndoHistory&) = delete;
    UndoHistory& operator=(const UndoHistory&) = delete;

    // --- recording; each call that records an action first empties the redo stack ---
    // After new objects were added.
    void AddObjectsNew(const std::vector<AnaObject*>& objects);
    // Before objects are deleted.
    void AddObjectsDeleted(const std::vector<AnaObject*>& objects);
    // A change of the objects begins (the redo stack is kept); a pending one is dropped.
    void BeginObjectChange(const std::vector<AnaObject*>& objects);
    // The pending change is recorded (commit) or dropped; none is pending afterwards.
    void EndObjectChange(bool commit);
    // After a filter was added to the object's chain (none: the image's).
    void AddFilterNew(AnaObject* object, AnaFilter* filter);
    // Before a filter is removed from the chain.
    void AddFilterDeleted(AnaObject* object, AnaFilter* filter);
    // A change of the filter's parameters begins; the redo stack is emptied at once.
    void BeginFilterChange(AnaObject* object, AnaFilter* filter);
    void EndFilterChange(bool commit);
    // Everything done to the chain until the end is one step (the redo stack is kept until then).
    void BeginMultipleFilterChange(AnaObject* object, AnaFilterList& list);
    void EndMultipleFilterChange(AnaFilterList& list);
    void CancelMultipleFilterChange();
    // After the visual-layer settings changed; the previous settings are given.
    void AddVisualLayerChange(const CKaloVisualLayerInfo& previous);
    // After the hot and cold spot parameters changed; the previous parameters are given.
    void AddExtremaChange(const ExtremaParameters& previous);
    // A change of an area's mask (an object change of that object) or, for none, of the image's
    // range of interest (an action not yet recorded). The action goes back to EndPixelMaskChange.
    UndoAction* BeginPixelMaskChange(AnaObject* object);
    void EndPixelMaskChange(UndoAction* action, bool commit);

    // --- replaying ---
    bool CanUndo() const { return !m_undo.empty(); }
    bool CanRedo() const { return !m_redo.empty(); }
    void Undo();
    void Redo();
    // Deletes the actions of both stacks; pending changes stay.
    void Clear();
    int GetUndoCount() const { return static_cast<int>(m_undo.size()); }
    int GetRedoCount() const { return static_cast<int>(m_redo.size()); }

private:
    void Push(std::unique_ptr<UndoAction> action);
    void ClearRedo();

    UndoDocument* m_document;
    std::vector<std::unique_ptr<UndoAction>> m_undo;
    std::vector<std::unique_ptr<UndoAction>> m_redo;
    std::unique_ptr<UndoActionObjChange> m_objectChange;
    std::unique_ptr<UndoActionFilterChange> m_filterChange;
    std::unique_ptr<UndoActionMultipleFilter> m_multipleFilterChange;
    // Range-of-interest changes handed out by BeginPixelMaskChange and not yet ended; an action
    // given back that is neither one of these nor the pending object change is left alone.
    std::vector<std::unique_ptr<UndoActionImagePixelMask>> m_maskChanges;
};
} // namespace quarnet
