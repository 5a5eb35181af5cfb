#pragma once
// Event records handed from a record-based event source to its sinks.

#include <cstdint>

namespace quarnet
{

// Every delivery ends with exactly one Release of its record: a record allocated for that one
// delivery (auto-delete set) is deleted then, one owned by someone else is left alone.
class CEventData
{
public:
    CEventData(unsigned kind, void* param, int autoDelete) : m_kind(kind), m_param(param), m_autoDelete(autoDelete) {}
    virtual ~CEventData() = default;

    virtual void Release()
    {
        if (m_autoDelete)
            delete this;
    }

    // What happened; the codes belong to the class that raises the event.
    unsigned m_kind;
    // Passed through unchanged from whoever caused the change, so a sink can recognise its own changes.
    void* m_param;
    int m_autoDelete;
};

// Property events. Kinds: 1 value changed, 2 read-only state changed, 3 visibility changed,
// 6 the child at the index is about to be removed, 7 a child of a composite raised an event or
// was added (child index and nested event set), 9 children were swapped.
class CPropEventData : public CEventData
{
public:
    enum
    {
        kindValueChanged = 1,
        kindReadOnlyChanged = 2,
        kindVisibilityChanged = 3,
        kindChildRemoving = 6,
        kindChildEvent = 7,
        kindChildrenSwapped = 9
    };

    CPropEventData(unsigned kind, void* param, int autoDelete, int64_t childIndex = -1,
                   CPropEventData* nested = nullptr)
        : CEventData(kind, param, autoDelete), m_childIndex(childIndex), m_nested(nested)
    {
    }

    uint64_t m_value = 0;
    int64_t m_childIndex;
    // The child's own record, borrowed for the delivery.
    CPropEventData* m_nested;
};

} // namespace quarnet
