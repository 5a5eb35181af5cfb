// Feeds arbitrary text to the reader of stored routine sets; whatever it reads must write back to a
// text that reads as the same set. Two routine types stand in for the program's: one with plain
// keys, one with a nested "params" record, as the program's routines store theirs.
#include "basalt/Stream.h"
#include "feedcore/ActionRoutine.h"
#include "feedcore/ActionRoutineFactory.h"
#include "feedcore/ActionRoutineSet.h"
#include "feedcore/ActionRoutineSetPlainPersist.h"
#include "win/Exception.h"

#include <cstdint>
#include <cstdlib>

namespace
{
using quarnet::ActionConstIO;
using quarnet::ActionRoutine;
using quarnet::ActionRoutinePanel;
using quarnet::CRefcountPtr;
using quarnet::IIStream;
using quarnet::IOStream;

// The one setting is a flat key beside the base routine's own records. LoadImpl is given the name
// of a record that has already been begun and reads the single value behind it.
class FuzzPlainRoutine : public ActionRoutine
{
public:
    CString GetTypeName() const override { return "plain"; }
    CString GetDisplayName() const override { return "Plain"; }
    ActionRoutinePanel* CreateDialog(CWnd*, const ActionConstIO&) override { return nullptr; }
    bool Validate(ActionRoutinePanel*) override { return true; }
    CString GetDescription() const override { return "plain"; }
    // Sets the value that a text without "image_panel" must read as; without this a load would
    // keep whatever the object held before.
    void BeforeLoadImpl() override { m_panel = -1; }
    void SaveImpl(IOStream* stream) const override
    {
        ActionRoutine::SaveImpl(stream);
        stream->BeginRecordOut("image_panel");
        stream->WriteInt(m_panel);
    }
    // The base class sees the name first, and a nonzero answer means it has taken the value.
    // Returning 0 tells the caller that the value is still unread, so nothing may be read from the
    // stream on that path.
    int LoadImpl(IIStream* stream, const CString& name) override
    {
        if (ActionRoutine::LoadImpl(stream, name))
            return 1;
        if (name != "image_panel")
            return 0;
        m_panel = stream->ReadInt();
        return 1;
    }

private:
    int m_panel = -1;
};

class FuzzNestedRoutine : public ActionRoutine
{
public:
    CString GetTypeName() const override { return "nested"; }
    CString GetDisplayName() const override { return "Nested"; }
    ActionRoutinePanel* CreateDialog(CWnd*, const ActionConstIO&) override { return nullptr; }
    bool Validate(ActionRoutinePanel*) override { return true; }
    CString GetDescription() const override { return "nested"; }
    void BeforeLoadImpl() override
    {
        m_location = "snapshot";
        m_options = 0;
    }
    void SaveImpl(IOStream* stream) const override
    {
        ActionRoutine::SaveImpl(stream);
        // Both settings go inside one composite, so BeginCompositeOut and EndCompositeOut must
        // stay paired, and LoadImpl has to open the same level before it can see "location" or
        // "options".
        stream->BeginRecordOut("params");
        stream->BeginCompositeOut();
        stream->BeginRecordOut("location");
        stream->WriteStr(m_location);
        stream->BeginRecordOut("options");
        stream->WriteInt(m_options);
        stream->EndCompositeOut();
    }
    int LoadImpl(IIStream* stream, const CString& name) override
    {
        if (ActionRoutine::LoadImpl(stream, name))
            return 1;
        if (name != "params")
            return 0;
        stream->BeginCompositeIn();
        CString key;
        // The keys may come in any order, and a missing one keeps the value set by BeforeLoadImpl.
        // An unknown key has to be skipped together with its value, or the next BeginRecordIn
        // would not start at a record.
        while (stream->BeginRecordIn(key))
        {
            if (key == "location")
                m_location = stream->ReadStr();
            else if (key == "options")
                m_options = stream->ReadInt();
            else
                stream->SkipRecord();
        }
        return 1;
    }

private:
    CString m_location = "snapshot";
    int m_options = 0;
};

class FuzzRoutineFactory : public quarnet::ActionRoutineFactory
{
public:
    void GetTypeNames(std::vector<CString>& names) const override
    {
        names.push_back("plain");
        names.push_back("nested");
    }
    CString GetTypeDisplayName(const CString& type) const override
    {
        return type == "plain" ? "Plain" : type == "nested" ? "Nested" : "";
    }
    // An unknown type is answered with false and leaves the caller's pointer as it was, so odd
    // type names in the input end here without an exception.
    bool Create(const CString& type, CRefcountPtr<ActionRoutine>& routine) const override
    {
        if (type == "plain")
            routine = new FuzzPlainRoutine;
        else if (type == "nested")
            routine = new FuzzNestedRoutine;
        else
            return false;
        return true;
    }
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace quarnet;
    // The length is passed because the fuzzer's bytes carry no terminating null.
    const CString text(reinterpret_cast<const char*>(data), static_cast<int>(size));
    CRefcountPtr<ActionRoutineFactory> factory(new FuzzRoutineFactory);
    CRefcountPtr<ActionRoutineSet> set(new ActionRoutineSet);
    try
    {
        ReadActionRoutineSetText(*set, text, "Fuzz", factory);
    }
    catch (CException* e)
    {
        e->Delete();
        if (!set->IsEmpty())
            std::abort(); // a damaged text leaves no half-read set behind
        return 0;
    }
    // The input cannot serve for the comparison, since it may hold skipped records and free
    // spacing. The first written text is the normal form, which a second read and write must
    // reproduce exactly.
    const CString written = WriteActionRoutineSetText(*set);
    CRefcountPtr<ActionRoutineSet> again(new ActionRoutineSet);
    try
    {
        ReadActionRoutineSetText(*again, written, "Fuzz", factory);
    }
    catch (CException* e)
    {
        e->Delete();
        std::abort();
    }
    // The texts are compared as well as the counts, because a changed setting would leave the
    // count the same.
    if (again->GetCount() != set->GetCount() || WriteActionRoutineSetText(*again) != written)
        std::abort();
    return 0;
}
