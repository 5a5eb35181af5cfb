#include "feedcore/ActionRoutineSetPlainPersist.h"

#include "basalt/IStreamText.h"
#include "basalt/OStreamText.h"
#include "feedcore/ActionRoutineFactory.h"
#include "feedcore/ActionRoutineSet.h"

#include <vector>

namespace quarnet
{
namespace
{
constexpr const char* kRoutineRecord = "routine";
constexpr const char* kRoutineTypeKey = "type";

// Reads the value of a record whose name was read; true when it is a composite (whose begin
// marker is then consumed). Any other value is read and dropped.
bool EnterRoutineComposite(IIStream& stream)
{
    int kind = 0;
    const void* data = nullptr;
    int length = 0;
    stream.ReadValue(kind, data, length);
    return kind == IStream::e_Composite;
}

void SaveRoutineRecords(const ActionRoutineSet& set, IOStream& stream)
{
    for (const auto& routine : set.GetRoutines())
    {
        stream.BeginRecordOut(kRoutineRecord);
        stream.BeginCompositeOut();
        stream.BeginRecordOut(kRoutineTypeKey);
        stream.WriteStr(routine->GetTypeName());
        routine->SaveImpl(&stream);
        stream.EndCompositeOut();
    }
}

// Reads the records of one routine's composite (its begin marker consumed) up to its end. Null
// for a routine that cannot be made; its whole composite is read all the same. Records before the
// type cannot be given to a routine yet and are skipped.
CRefcountPtr<ActionRoutine> ReadRoutineRecordBody(IIStream& stream, const ActionRoutineFactory* factory)
{
    CRefcountPtr<ActionRoutine> routine;
    bool typeRead = false;
    CString record;
    while (stream.BeginRecordIn(record))
    {
        if (record == kRoutineTypeKey && !typeRead)
        {
            typeRead = true;
            const CString type = stream.ReadStr();
            if (factory && !type.IsEmpty() && factory->Create(type, routine) && routine)
            {
                routine->SetTriggerCondition(CString());
                routine->BeforeLoadImpl();
            }
            else
                routine = nullptr;
        }
        else if (!routine || !routine->LoadImpl(&stream, record))
            stream.SkipRecord();
    }
    if (routine)
        routine->AfterLoadImpl();
    return routine;
}

void LoadRoutineRecords(ActionRoutineSet& set, IIStream& stream, const ActionRoutineFactory* factory, int& skipped)
{
    // The set is emptied first, so that a damaged record leaves no routines of an earlier read.
    set.Clear();
    skipped = 0;
    std::vector<CRefcountPtr<ActionRoutine>> read;
    CString record;
    while (stream.BeginRecordIn(record))
    {
        if (record != kRoutineRecord)
        {
            stream.SkipRecord();
            ++skipped;
            continue;
        }
        if (!EnterRoutineComposite(stream))
        {
            ++skipped;
            continue;
        }
        CRefcountPtr<ActionRoutine> routine = ReadRoutineRecordBody(stream, factory);
        if (routine)
            read.push_back(routine);
        else
            ++skipped;
    }
    for (const auto& routine : read)
        set.Add(routine);
}
} // namespace

ActionRoutineSetPlainPersist::ActionRoutineSetPlainPersist(ActionRoutineSet* set, ActionRoutineFactory* factory)
    : m_set(set), m_factory(factory)
{
}

ActionRoutineSetPlainPersist::~ActionRoutineSetPlainPersist() = default;

void ActionRoutineSetPlainPersist::SaveImpl(IOStream* stream) const
{
    if (m_set)
        SaveRoutineRecords(*m_set, *stream);
}

int ActionRoutineSetPlainPersist::LoadImpl(IIStream*, const CString&)
{
    // Records are read as a whole by Load.
    return 0;
}

void ActionRoutineSetPlainPersist::Load(IIStream* stream)
{
    m_skipped = 0;
    if (!m_set)
    {
        PlainPersist::Load(stream);
        return;
    }
    m_set->Clear();
    stream->BeginCompositeIn();
    LoadRoutineRecords(*m_set, *stream, m_factory, m_skipped);
}

CString WriteActionRoutineSetText(const ActionRoutineSet& set)
{
    COStreamText stream;
    SaveRoutineRecords(set, stream);
    return stream.GetString();
}

void ReadActionRoutineSetText(ActionRoutineSet& set, const CString& text, const CString& sourceName,
                              ActionRoutineFactory* factory, int* skipped)
{
    int dropped = 0;
    CString trimmed = text;
    trimmed.Trim();
    if (trimmed.IsEmpty())
        set.Clear();
    else
    {
        set.Clear();
        CIStreamText stream;
        stream.OpenFromString(text, sourceName);
        LoadRoutineRecords(set, stream, factory, dropped);
    }
    if (skipped)
        *skipped = dropped;
}
} // namespace quarnet
