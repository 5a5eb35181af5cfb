// Feeds arbitrary text to the reader of stored condition sets; whatever it reads must write back
// to a text that reads as the same set.
#include "feedcore/ActionConditionFactory.h"
#include "feedcore/ActionConditionSelfSet.h"
#include "feedcore/ActionFunctionSetPlainPersist.h"
#include "feedcore/RealtimeFactory.h"
#include "win/Exception.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace quarnet;
    const CString text(reinterpret_cast<const char*>(data), static_cast<int>(size));
    ActionFunctionFactory* factory = &RealtimeFactory::Instance().GetActionConditionFactory();
    CRefcountPtr<ActionConditionSelfSet> self(new ActionConditionSelfSet);
    try
    {
        ReadActionConditionSetText(*self->ConditionSet(), text, "Fuzz", self, factory);
    }
    catch (CException* e)
    {
        e->Delete();
        return 0;
    }
    const CString written = WriteActionConditionSetText(*self->ConditionSet());
    CRefcountPtr<ActionConditionSelfSet> again(new ActionConditionSelfSet);
    try
    {
        ReadActionConditionSetText(*again->ConditionSet(), written, "Fuzz", again, factory);
    }
    catch (CException* e)
    {
        e->Delete();
        std::abort();
    }
    if (WriteActionConditionSetText(*again->ConditionSet()) != written)
        std::abort();
    return 0;
}
