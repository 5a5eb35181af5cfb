#pragma once
// Analysis objects of a thermogram and the ordered list that holds them. The list owns its
// objects; it tells the document about additions and removals through the notifier the document
// installs (object added 26, current object 29, removing 30, removed 31).

#include "korvalis/analysis/AnaObject.h"
#include "korvalis/analysis/AnaObjectClassInfo.h"
#include "korvalis/analysis/ExtremaParameters.h"
#include "win/Geometry.h"
#include "win/Types.h"

#include <functional>
#include <memory>
#include <vector>

class CDC;

namespace quarnet
{
class AnaFilter;
class AnaFilterList;
class IIStream;
class IOStream;

class AnalysisObjects
{
public:
    using Notifier = std::function<void(int code, int param, void* data)>;

    AnalysisObjects() = default;
    ~AnalysisObjects();
    AnalysisObjects(const AnalysisObjects&) = delete;
    AnalysisObjects& operator=(const AnalysisObjects&) = delete;

    void SetNotifier(Notifier notifier) { m_notifier = std::move(notifier); }

    int GetCount() const { return static_cast<int>(m_objects.size()); }
    AnaObject* GetAt(int i) const { return m_objects[static_cast<size_t>(i)].get(); }
    // Takes over the object; an index of -1 becomes the smallest free one of its family.
    void AddObject(AnaObject* object);
    // Takes over the objects in order, then announces each (26, param 1 while more follow).
    void AddObjects(const std::vector<AnaObject*>& objects);
    // Deletes the object; false when the list does not hold it.
    bool RemoveObject(AnaObject* object);
    // Deletes every object.
    void Clear();
    AnaObject* FindObjectByTypeIndex(int type, int index) const;
    // The active object when it passes the test, else the first object that does; null for none.
    template <class Test> AnaObject* FindActiveOrFirst(Test test) const
    {
        if (m_active && test(m_active))
            return m_active;
        for (const auto& object : m_objects)
            if (test(object.get()))
                return object.get();
        return nullptr;
    }
    AnaObject* GetActiveObject() const { return m_active; }
    void SetActiveObject(AnaObject* object);

    // The objects in their order.
    std::vector<AnaObject*> GetObjects() const;
    // The list rebuilt so that labels follow their objects: labels (base type 22) are dropped from
    // it and each object is followed by the labels linked to it.
    static std::vector<AnaObject*> AddLabels(const std::vector<AnaObject*>& list);
    // The selection; objects the list does not hold are left out. A removed object leaves it.
    const std::vector<AnaObject*>& GetSelection() const { return m_selection; }
    void SetSelection(const std::vector<AnaObject*>& selection);
    // Selection-state bits of an object: in the selection (2), the active object (1).
    enum : int
    {
        e_SelectionActive = 1,
        e_SelectionSelected = 2
    };
    int GetSelectionState(const AnaObject* object) const;

private:
    void Notify(int code, int param, void* data)
    {
        if (m_notifier)
            m_notifier(code, param, data);
    }
    std::vector<std::unique_ptr<AnaObject>> m_objects;
    std::vector<AnaObject*> m_selection;
    AnaObject* m_active = nullptr;
    Notifier m_notifier;
};

// Whether the selected objects all belong to one type family.
bool IsSelectionOneGroup(const std::vector<AnaObject*>& selection);

// The range of interest of a thermogram; reset shows the whole image.
class ImageRangeOI
{
public:
    static const char* PersistentTag() { return "pixel_mask_image_roi"; }
    // The record "pixel_mask_image_roi" and its composite.
    void Save(IOStream* stream) const;
    // The value of that record (its name already read).
    void Load(IIStream* stream);
    bool operator==(const ImageRangeOI& o) const
    {
        return m_enabled == o.m_enabled && m_left == o.m_left && m_top == o.m_top && m_right == o.m_right &&
               m_bottom == o.m_bottom;
    }
    void Reset()
    {
        m_enabled = false;
        m_left = m_top = m_right = m_bottom = 0;
    }
    bool IsEnabled() const { return m_enabled; }
    void Set(int left, int top, int right, int bottom)
    {
        m_enabled = true;
        m_left = left;
        m_top = top;
        m_right = right;
        m_bottom = bottom;
    }
    bool m_enabled = false;
    int m_left = 0, m_top = 0, m_right = 0, m_bottom = 0;
};

// Undo steps of the analysis: each recorded step names what changed (a filter added to, removed
// from or changed in the chain of an object or, for no object, of the image).
class UndoHistory
{
public:
    enum StepKind : int
    {
        e_Other = 0,
        e_FilterNew = 1,
        e_FilterDeleted = 2,
        e_FilterChange = 3,
        e_ObjectChange = 4
    };
    struct Step
    {
        int kind = e_Other;
        AnaObject* object = nullptr;
        const AnaFilter* filter = nullptr;
    };
    void Clear()
    {
        m_steps.clear();
        m_pending = {};
        m_hasPending = false;
        m_pendingObjects.clear();
        m_objectChanges.clear();
    }
    int GetStepCount() const { return static_cast<int>(m_steps.size()); }
    const std::vector<Step>& GetSteps() const { return m_steps; }
    void AddStep() { m_steps.push_back(Step{}); }
    // A filter change begins: a change still pending is dropped.
    void BeginFilterChange(AnaObject* object, const AnaFilter* filter)
    {
        m_pending = Step{e_FilterChange, object, filter};
        m_hasPending = true;
    }
    // The pending change becomes a step (commit set) or is dropped.
    void EndFilterChange(int commit)
    {
        if (m_hasPending && commit)
            m_steps.push_back(m_pending);
        m_hasPending = false;
    }
    void AddFilterNew(AnaObject* object, const AnaFilter* filter) { m_steps.push_back(Step{e_FilterNew, object, filter}); }
    void AddFilterDeleted(AnaObject* object, const AnaFilter* filter)
    {
        m_steps.push_back(Step{e_FilterDeleted, object, filter});
    }
    // A change of several objects at once (hidden states among them) begins; a change still
    // pending is dropped. EndObjectChange makes it one step (commit set) or drops it.
    void BeginObjectChange(const std::vector<AnaObject*>& objects)
    {
        m_pending = Step{e_ObjectChange, nullptr, nullptr};
        m_hasPending = true;
        m_pendingObjects = objects;
    }
    void EndObjectChange(int commit)
    {
        if (m_hasPending && commit && m_pending.kind == e_ObjectChange)
            m_objectChanges.push_back(m_pendingObjects);
        m_pendingObjects.clear();
        EndFilterChange(commit);
    }
    // The objects of each committed object change, oldest first.
    const std::vector<std::vector<AnaObject*>>& GetObjectChanges() const { return m_objectChanges; }
    // Steps naming the object go when it is deleted.
    void ForgetObject(const AnaObject* object)
    {
        for (auto& objects : m_objectChanges)
            std::erase(objects, object);
        std::erase(m_pendingObjects, object);
        std::erase_if(m_steps, [object](const Step& step) { return step.object == object; });
        if (m_hasPending && m_pending.object == object)
            m_hasPending = false;
    }

private:
    std::vector<Step> m_steps;
    Step m_pending;
    bool m_hasPending = false;
    std::vector<AnaObject*> m_pendingObjects;
    std::vector<std::vector<AnaObject*>> m_objectChanges;
};

// Settings of the automatic hot and cold spots.
class AnalysisExtrema
{
public:
    int m_enabled = 0;
    // The seek parameters of the document's hot and cold spots.
    const ExtremaParameters& GetParameters() const { return m_parameters; }
    void SetParameters(const ExtremaParameters& parameters) { m_parameters = parameters; }

private:
    ExtremaParameters m_parameters;
};
} // namespace quarnet
