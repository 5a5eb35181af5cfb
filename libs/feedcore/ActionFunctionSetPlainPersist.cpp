/*
 * Writes the conditions of a set as nested records and rebuilds them from such records. Saving
 * goes through SaveActionConditionSet, which hands each condition to WriteConditionRecordBody.
 * Loading mirrors it: LoadActionConditionSet collects what ReadConditionRecordBody builds and
 * changes the set only after the stream has been read to the end of the level. Both body functions
 * call themselves for the condition inside a filter. The text functions and the persist class put
 * their own streams around the same pair.
 */
#include "feedcore/ActionFunctionSetPlainPersist.h"

#include "basalt/IStreamText.h"
#include "basalt/OStreamText.h"
#include "feedcore/ActionFunctionFactory.h"
#include "feedcore/ActionFunctionSet.h"
#include "feedcore/DecoratedActionCondition.h"
#include "feedcore/ThermoProbeNames.h"

#include <vector>

namespace quarnet
{
namespace
{
void WriteConditionRecordBody(IOStream& stream, const ActionCondition& condition)
{
    // The type goes out first because the reader can create the condition, and so take its params,
    // only once it knows the type.
    stream.BeginRecordOut("type");
    stream.WriteStr(condition.GetClassId());
    stream.BeginRecordOut("name");
    stream.WriteStr(condition.GetName());
    stream.BeginRecordOut("params");
    stream.BeginCompositeOut();
    condition.SaveParams(stream);
    if (const auto* decorated = dynamic_cast<const DecoratedActionCondition*>(&condition))
        if (const ActionCondition* inner = decorated->GetInner())
        {
            stream.BeginRecordOut("inner");
            stream.BeginCompositeOut();
            // The wrapped condition is written inside the still open params composite, after the
            // filter's own settings, which is where the reader looks for it.
            WriteConditionRecordBody(stream, *inner);
            stream.EndCompositeOut();
        }
    stream.EndCompositeOut();
}

// Reads the value of a record whose name was read; true when it is a composite (whose begin
// marker is then consumed). Any other value is read and dropped.
bool EnterConditionComposite(IIStream& stream)
{
    int kind = 0;
    const void* data = nullptr;
    int length = 0;
    // The value is consumed whatever its kind, so a caller that gets false goes on to the next
    // record without SkipRecord.
    stream.ReadValue(kind, data, length);
    return kind == IStream::e_Composite;
}

// Makes the condition that the stored settings are then loaded into; null when the type cannot be
// made. Filters are built here directly and other types come from the factory, so without a
// factory only a filter can be made.
CRefcountPtr<ActionCondition> MakeStoredCondition(const CString& type, const CString& name, bool nested,
                                                  ActionFunctionSurrounding* surrounding,
                                                  ActionFunctionFactory* factory)
{
    if (type == DecoratedActionCondition::StaticClassId())
    {
        // A filter is put around a condition of another kind, never around a second filter.
        if (nested)
            return {};
        // The filter starts without a wrapped condition. ReadConditionRecordBody sets it at the
        // end, or drops the filter when none was read.
        CRefcountPtr<ActionCondition> made(new DecoratedActionCondition(nullptr, 0));
        made->SetName(name);
        made->SetSurrounding(surrounding);
        return made;
    }
    CRefcountPtr<ActionFunction> function;
    if (!factory || type.IsEmpty() || !factory->CreateNamed(type, name, surrounding, function))
        return {};
    // The cast yields null when the factory's product is not a condition, and the callers treat
    // that like an unknown type.
    return CRefcountPtr<ActionCondition>(dynamic_cast<ActionCondition*>(static_cast<ActionFunction*>(function)));
}

// Reads the records of a condition's composite (the begin marker consumed) up to its end. Null
// for a condition that cannot be used (its whole composite is read all the same).
CRefcountPtr<ActionCondition> ReadConditionRecordBody(IIStream& stream, bool nested,
                                                      ActionFunctionSurrounding* surrounding,
                                                      ActionFunctionFactory* factory)
{
    CString type;
    CString name;
    // Makes the first type record win, so that type cannot change after the condition was made
    // from it; a repeated one is skipped.
    bool typeRead = false;
    CRefcountPtr<ActionCondition> condition;
    CRefcountPtr<ActionCondition> inner;
    CString record;
    while (stream.BeginRecordIn(record))
    {
        if (record == "type" && !typeRead)
        {
            type = stream.ReadStr();
            typeRead = true;
        }
        else if (record == "name")
            name = stream.ReadStr();
        else if (record == "params" && !condition && typeRead)
        {
            condition = MakeStoredCondition(type, name, nested, surrounding, factory);
            if (!condition)
            {
                // The params value is still unread here, unlike after EnterConditionComposite, so
                // it has to be skipped explicitly.
                stream.SkipRecord();
                continue;
            }
            // When the params value is not a composite, the condition stays and keeps the settings
            // it was created with.
            if (!EnterConditionComposite(stream))
                continue;
            const bool decorated = type == DecoratedActionCondition::StaticClassId();
            CString key;
            while (stream.BeginRecordIn(key))
            {
                // Only a filter claims the key "inner"; for other types it goes to LoadParam like
                // any other key. A second "inner" is tried only if the first gave nothing usable.
                if (decorated && key == "inner" && !inner)
                {
                    // Passing true for nested limits the recursion to one level. For a filter
                    // within a filter, the inner call gets null from MakeStoredCondition, skips
                    // the params and returns null, so the outer filter ends up without a wrapped
                    // condition and is dropped as well.
                    if (EnterConditionComposite(stream))
                        inner = ReadConditionRecordBody(stream, true, surrounding, factory);
                }
                else if (!condition->LoadParam(stream, key))
                    stream.SkipRecord();
            }
        }
        else
            stream.SkipRecord();
    }
    // A record with only a type and a name, or with its params ahead of the type, still gives a
    // condition, with the settings it is created with.
    if (!condition && typeRead)
        condition = MakeStoredCondition(type, name, nested, surrounding, factory);
    if (!condition)
        return {};
    if (auto* decorated = dynamic_cast<DecoratedActionCondition*>(static_cast<ActionCondition*>(condition)))
    {
        if (!inner)
            return {};
        decorated->SetInner(inner);
    }
    // The name record may follow params, in which case the condition was created with an empty
    // name. Setting it again makes the order of the two irrelevant.
    condition->SetName(name);
    return condition;
}
} // namespace

void SaveActionConditionSet(const ActionConditionSet& set, IOStream& stream)
{
    for (const auto& function : set.GetFunctions())
    {
        if (IsConstCondition(function->GetName()))
            continue;
        const auto* condition = dynamic_cast<const ActionCondition*>(static_cast<ActionFunction*>(function));
        if (!condition)
            continue;
        stream.BeginRecordOut("condition");
        stream.BeginCompositeOut();
        WriteConditionRecordBody(stream, *condition);
        stream.EndCompositeOut();
    }
}

void LoadActionConditionSet(ActionConditionSet& set, IIStream& stream, ActionFunctionSurrounding* surrounding,
                            ActionFunctionFactory* factory, int* skipped)
{
    // Everything is read before the set changes, so that malformed text leaves it as it was.
    std::vector<CRefcountPtr<ActionCondition>> read;
    // Counts records of this level only; unknown keys skipped inside a condition are not included.
    int dropped = 0;
    CString record;
    while (stream.BeginRecordIn(record))
    {
        if (record != "condition")
        {
            stream.SkipRecord();
            ++dropped;
            continue;
        }
        if (!EnterConditionComposite(stream))
        {
            ++dropped;
            continue;
        }
        CRefcountPtr<ActionCondition> condition = ReadConditionRecordBody(stream, false, surrounding, factory);
        // The null test comes first because the name is taken from the condition. Names are
        // compared with those already accepted, so the first of two equal names stays: the records
        // Hot, Hot and an unknown one give one condition and a count of 2.
        bool usable = condition && CheckFunctionNameSyntax(condition->GetName(), nullptr);
        for (size_t i = 0; usable && i < read.size(); ++i)
            usable = !IsSameActionFunction(read[i]->GetName(), condition->GetName());
        if (usable)
            read.push_back(condition);
        else
            ++dropped;
    }
    set.Clear();
    for (const auto& condition : read)
        set.Add(condition);
    // Reached only when reading succeeded; if the stream throws, the caller's count keeps its
    // former value.
    if (skipped)
        *skipped = dropped;
}

CString WriteActionConditionSetText(const ActionConditionSet& set)
{
    COStreamText stream;
    SaveActionConditionSet(set, stream);
    return stream.GetString();
}

void ReadActionConditionSetText(ActionConditionSet& set, const CString& text, const CString& sourceName,
                                ActionFunctionSurrounding* surrounding, ActionFunctionFactory* factory)
{
    // The trimmed copy only decides whether there is any text, so blanks alone clear the set too.
    // The stream gets the text as it was passed.
    CString trimmed = text;
    trimmed.Trim();
    if (trimmed.IsEmpty())
    {
        set.Clear();
        return;
    }
    CIStreamText stream;
    stream.OpenFromString(text, sourceName);
    LoadActionConditionSet(set, stream, surrounding, factory);
}

ActionFunctionSetPlainPersist::ActionFunctionSetPlainPersist(ActionFunctionSet* set,
                                                             ActionFunctionSurrounding* surrounding,
                                                             ActionFunctionFactory* factory)
    : m_set(set), m_surrounding(surrounding), m_factory(factory)
{
}

ActionFunctionSetPlainPersist::~ActionFunctionSetPlainPersist() = default;

void ActionFunctionSetPlainPersist::SaveImpl(IOStream* stream) const
{
    if (const auto* conditions = dynamic_cast<const ActionConditionSet*>(static_cast<ActionFunctionSet*>(m_set)))
        SaveActionConditionSet(*conditions, *stream);
}

int ActionFunctionSetPlainPersist::LoadImpl(IIStream*, const CString&)
{
    // Records are read as a whole by Load.
    return 0;
}

void ActionFunctionSetPlainPersist::Load(IIStream* stream)
{
    // The begin marker is taken here because LoadActionConditionSet reads records of the current
    // level and expects to be inside the composite.
    stream->BeginCompositeIn();
    if (auto* conditions = dynamic_cast<ActionConditionSet*>(static_cast<ActionFunctionSet*>(m_set)))
        LoadActionConditionSet(*conditions, *stream, m_surrounding, m_factory);
    else
    {
        // For a set of another kind the records are still read through, so that the stream is past
        // them for whatever is loaded next.
        CString name;
        while (stream->BeginRecordIn(name))
            stream->SkipRecord();
    }
}
} // namespace quarnet
