#pragma once
// The actions of the undo history. Objects are kept as their records (type key, then the object's
// composite) and filters as one record named by the filter's tag, in memory streams; they are
// found again by type id and index, filters by their chain and position.

#include "basalt/StreamMemory.h"
#include "kalo/core/KaloVisualLayerInfo.h"
#include "korvalis/analysis/AnaObjectClassInfo.h"
#include "korvalis/analysis/UndoHistory.h"
#include "korvalis/filters/AnaFilterList.h"

#include <memory>
#include <vector>

namespace quarnet
{
// Objects of a recorded list that the history keeps: spots of hot and cold seeking are left out,
// and so are their labels when the spot is in the same list.
std::vector<AnaObject*> FilterUndoObjects(const std::vector<AnaObject*>& objects);

// A memory stream that is written anew each time (a rewritten stream keeps no tail of an earlier,
// longer content) and rewound for reading.
class UndoSnapshot
{
public:
    // A new empty stream to write into; null when none could be made.
    CStreamMemory* Restart();
    // The stream rewound for reading; null when nothing was written.
    CStreamMemory* Rewind();

private:
    std::unique_ptr<CStreamMemory> m_stream;
};

// The base of the three object actions: the ids of the persistent objects it was made for, in
// their order, and two snapshots.
class UndoActionObj : public UndoAction
{
public:
    UndoActionObj(UndoDocument* document, const std::vector<AnaObject*>& objects);
    // False when no persistent object was given (nothing to record).
    bool HasObjects() const { return !m_ids.empty(); }
    const std::vector<AnaObjectId>& GetIds() const { return m_ids; }

protected:
    // The objects the ids name now; ids without an object are skipped.
    std::vector<AnaObject*> Resolve() const;
    // The objects' records into the snapshot (written anew); an object that fails is left out.
    static void Write(const std::vector<AnaObject*>& objects, UndoSnapshot& snapshot);
    // Makes the objects of the snapshot anew and adds them; reading stops at the first failure.
    std::vector<AnaObject*> Recreate(UndoSnapshot& snapshot);
    // Each object reads its record back from the snapshot.
    void ReadInto(UndoSnapshot& snapshot, const std::vector<AnaObject*>& objects);
    void Remove(const std::vector<AnaObject*>& objects);
    void ClearSelection();
    void Reselect(const std::vector<AnaObject*>& objects);

    UndoDocument* m_document;
    std::vector<AnaObjectId> m_ids;
    UndoSnapshot m_a;
    UndoSnapshot m_b;
};

class UndoActionObjNew : public UndoActionObj
{
public:
    UndoActionObjNew(UndoDocument* document, const std::vector<AnaObject*>& objects);
    void Undo() override;
    void Redo() override;
};

class UndoActionObjDel : public UndoActionObj
{
public:
    UndoActionObjDel(UndoDocument* document, const std::vector<AnaObject*>& objects);
    void Undo() override;
    void Redo() override;
};

class UndoActionObjChange : public UndoActionObj
{
public:
    UndoActionObjChange(UndoDocument* document, const std::vector<AnaObject*>& objects);
    // The state after the change.
    void Commit();
    void Undo() override;
    void Redo() override;
};

// The base of the three filter actions: the chain (type id 0: the image's; else the object's
// with that type id and index), the filter's position in it and two snapshots.
class UndoActionFilter : public UndoAction
{
public:
    UndoActionFilter(UndoDocument* document, AnaObject* object, AnaFilter* filter);
    int GetObjectType() const { return m_type; }
    int GetObjectIndex() const { return m_index; }
    int GetPosition() const { return m_position; }

protected:
    // The chain and the object; false when the object or its chain is gone.
    bool ResolveChain(AnaFilterList*& list, AnaObject*& object) const;
    // The filter at the recorded position; null when the chain holds none there.
    AnaFilter* ResolveFilter() const;
    static void WriteFilter(const AnaFilter* filter, UndoSnapshot& snapshot);
    void InsertFromSnapshot(UndoSnapshot& snapshot);
    void RemoveAtPosition();
    void LoadIntoFilter(UndoSnapshot& snapshot);
    void Announce(AnaObject* object);

    UndoDocument* m_document;
    int m_type = 0;
    int m_index = 0;
    int m_position = -1;
    UndoSnapshot m_a;
    UndoSnapshot m_b;
};

class UndoActionFilterNew : public UndoActionFilter
{
public:
    UndoActionFilterNew(UndoDocument* document, AnaObject* object, AnaFilter* filter);
    void Undo() override;
    void Redo() override;
};

class UndoActionFilterDel : public UndoActionFilter
{
public:
    UndoActionFilterDel(UndoDocument* document, AnaObject* object, AnaFilter* filter);
    void Undo() override;
    void Redo() override;
};

class UndoActionFilterChange : public UndoActionFilter
{
public:
    UndoActionFilterChange(UndoDocument* document, AnaObject* object, AnaFilter* filter);
    void Commit();
    void Undo() override;
    void Redo() override;
};

// A whole chain before and after (the filter-list dialog's session as one step).
class UndoActionMultipleFilter : public UndoAction
{
public:
    UndoActionMultipleFilter(UndoDocument* document, AnaObject* object, const AnaFilterList& list);
    void Commit(const AnaFilterList& list);
    void Undo() override;
    void Redo() override;

private:
    void Restore(FilterListSnapshot& snapshot);

    UndoDocument* m_document;
    int m_type = 0;
    int m_index = 0;
    FilterListSnapshot m_before;
    FilterListSnapshot m_after;
};

class UndoActionVisualLayerInfo : public UndoAction
{
public:
    UndoActionVisualLayerInfo(UndoDocument* document, const CKaloVisualLayerInfo& before);
    void Undo() override;
    void Redo() override;

private:
    UndoDocument* m_document;
    CKaloVisualLayerInfo m_before;
    CKaloVisualLayerInfo m_after;
};

class UndoActionExtrema : public UndoAction
{
public:
    UndoActionExtrema(UndoDocument* document, const ExtremaParameters& before);
    void Undo() override;
    void Redo() override;

private:
    UndoDocument* m_document;
    ExtremaParameters m_before;
    ExtremaParameters m_after;
};

// The image's range of interest before and after, as the range answers its limits.
class UndoActionImagePixelMask : public UndoAction
{
public:
    explicit UndoActionImagePixelMask(UndoDocument* document);
    void Commit();
    void Undo() override;
    void Redo() override;

private:
    struct State
    {
        int limits = 0;
        double min = 0;
        double max = -1;
    };
    void Apply(const State& state);

    UndoDocument* m_document;
    State m_before;
    State m_after;
};
} // namespace quarnet
