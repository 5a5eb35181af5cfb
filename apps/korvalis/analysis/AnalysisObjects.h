#pragma once
// The analysis objects of a thermogram document and the container that holds, numbers, selects,
// groups and labels them; with the document's range of interest and hot and cold spot settings.

#include "basalt/Persistent.h"
#include "korvalis/analysis/AnaObject.h"
#include "korvalis/analysis/AnaObjectClassInfo.h"
#include "korvalis/analysis/ExtremaParameters.h"
#include "korvalis/analysis/ImageRangeOI.h"
#include "win/Geometry.h"
#include "win/Types.h"

#include <functional>
#include <map>
#include <memory>
#include <vector>

class CDC;

namespace quarnet
{
class AnaFilter;
class AnaFilterList;
class IIStream;
class IOStream;

// The document's analysis objects. The container owns them and keeps them in list order: objects
// of one type id stand together, ascending by index, and the runs of types follow the order in
// which the types first appeared. New objects are numbered in their family, the others are
// renumbered within their category when objects come and go. It keeps the selection and the
// active object, ties objects into groups ("group_id" records) and labels to their objects
// ("labeled_object" records), and announces list changes through the document's message sender
// (29 active object changed, 30 before a removal, 31 after it, 32 objects renumbered).
class AnalysisObjects
{
public:
    using Notifier = std::function<void(int code, int param, void* data)>;
    using Redrawer = std::function<void(const std::vector<AnaObject*>& objects)>;
    using Predicate = std::function<bool(const AnaObject*)>;

    // The group an object belongs to (-1: none); stored as "group_id".
    class group_data : public IPersistent
    {
    public:
        explicit group_data(int index = -1);
        int IsComposite() const override { return 1; }
        void SaveImpl(IOStream* stream) const override;
        int LoadImpl(IIStream* stream, const CString& name) override;
        int m_index;
    };
    // The object a label stands for, by type id and index; stored as "labeled_object" with the
    // type's key.
    class label_data : public IPersistent
    {
    public:
        label_data(int type = 0, int index = 0);
        int IsComposite() const override { return 1; }
        void SaveImpl(IOStream* stream) const override;
        int LoadImpl(IIStream* stream, const CString& name) override;
        int m_type;
        int m_index;
    };

    AnalysisObjects() = default;
    ~AnalysisObjects();
    AnalysisObjects(const AnalysisObjects&) = delete;
    AnalysisObjects& operator=(const AnalysisObjects&) = delete;

    // The document's message sender and the redraw of renumbered objects in its view.
    void SetNotifier(Notifier notifier) { m_notifier = std::move(notifier); }
    void SetRedrawer(Redrawer redrawer) { m_redrawer = std::move(redrawer); }

    const std::vector<AnaObject*>& GetObjects() const { return m_objects; }
    int GetCount() const { return static_cast<int>(m_objects.size()); }
    AnaObject* GetAt(int i) const { return m_objects[static_cast<size_t>(i)]; }
    bool Contains(const AnaObject* object) const;

    // Takes the object over, numbers it when its index is -1, inserts it at its place in the list
    // and renumbers its category. Sends nothing: the callers announce new objects (26).
    void AddObject(AnaObject* object);
    void AddObjects(const std::vector<AnaObject*>& objects);
    // Removes the object (30, 31, and 29 when it was the active one; last: no more objects of the
    // batch follow), renumbers its category and, with del, deletes it. False when the list does
    // not hold it.
    bool RemoveObject(AnaObject* object, bool last = true, bool del = true);
    void RemoveObjects(const std::vector<AnaObject*>& objects, bool del);
    void RemoveMatching(const Predicate& predicate);
    // Deletes every object; the selection and the active object are emptied; no message.
    void Clear();

    AnaObject* FindObject(int index, const Predicate& predicate) const;
    AnaObject* FindObjectByTypeIndex(int type, int index) const;
    AnaObject* FindObjectById(const AnaObjectId& id) const;
    AnaObject* FindActiveOrFirst(const Predicate& predicate) const;
    void CollectObjects(std::vector<AnaObject*>& out, const Predicate& predicate) const;
    static void FilterObjects(const std::vector<AnaObject*>& list, const Predicate& predicate,
                              std::vector<AnaObject*>& out);
    int CountObjects(const Predicate& predicate) const;
    static bool CollectMeasurableObjects(AnaObjectOwner* owner, std::vector<AnaObject*>& out);
    // The visible object hit at the view point with the smallest distance (the earlier on a tie).
    AnaObject* HitTestObjects(const CPoint& viewPoint) const;
    // The smallest index 0 .. n (n objects) not used by an object that passes the predicate.
    int NextFreeIndex(const Predicate& predicate) const;

    // The active object; none when it is hidden.
    AnaObject* GetActiveObject() const;
    // See the notes in the source; returns the previous active object unless 29 was sent.
    AnaObject* SetActiveObject(AnaObject* object, bool clearSelection = true, bool notify = true);
    void SelectWithGroup(AnaObject* object);
    void Select(AnaObject* object, bool on);
    void SetSelected(AnaObject* object, bool on);
    void SelectAll();
    // The selection's objects that the list holds, without duplicates (a compatibility helper of
    // the document's tests and commands).
    void SetSelection(const std::vector<AnaObject*>& selection);
    enum : int
    {
        e_SelectionActive = 1,
        e_SelectionSelected = 2
    };
    int GetSelectionState(const AnaObject* object) const;
    const std::vector<AnaObject*>& GetSelection() const { return m_selection; }

    // Groups (group set) or ungroups the objects of the list; labels are left out.
    void SetGroup(std::vector<AnaObject*> list, bool group);
    // A group number that no object of the container uses yet (above every number the container
    // holds, loaded ones included); taken, so the next call gives another one.
    int TakeGroupNumber();
    // Group numbers start again from the first (for a container emptied for a new image set).
    void ForgetGroupNumbers() { m_groupCounter = 0; }
    bool IsOneGroup(std::vector<AnaObject*> list) const;

    void AttachLabel(AnaObject* object, AnaObject* label);
    AnaObject* FindLabel(const AnaObject* object) const;
    AnaObject* GetLabeledObject(const AnaObject* label) const;
    static bool IsLabelOf(const AnaObject* object, const AnaObject* label);
    // A pasted label follows its pasted object: the map takes the (type id, old index) of each
    // pasted object to its new index.
    static void RemapLabel(AnaObject* label, const std::map<std::pair<int, int>, int>& indexMap);
    static void RemoveLabels(std::vector<AnaObject*>& list);
    // Labels taken out, then each object followed by its label.
    void AddLabels(std::vector<AnaObject*>& list) const;
    bool CanEdit(const AnaObject* object) const;
    // Moves a spot to an image point (hot and cold seeking): the area is refreshed without an undo
    // step, the spot's label follows by the same view offset, and app message 27 is sent for the
    // label (parameter 0) and for the spot (the given parameter).
    void MoveSpotTo(AnaObject* object, const CPoint& imagePoint, int parameter);

private:
    enum class Renumbering
    {
        added,
        removed
    };
    void Renumber(AnaObject* object, Renumbering mode);
    void Notify(int code, int param, void* data);

    std::vector<AnaObject*> m_objects;
    std::vector<AnaObject*> m_selection;
    AnaObject* m_active = nullptr;
    int m_groupCounter = 0;
    Notifier m_notifier;
    Redrawer m_redrawer;
};

// Whether the selected objects all belong to one type family.
bool IsSelectionOneGroup(const std::vector<AnaObject*>& selection);
} // namespace quarnet
