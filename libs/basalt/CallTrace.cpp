#include "basalt/CallTrace.h"

#include <mutex>

namespace quarnet
{
namespace
{
struct Trace
{
    std::mutex lock;
    std::vector<CString> entries;
};
Trace& TheTrace()
{
    // Never destroyed: stand-ins may be called from static destructors at process exit.
    static Trace* trace = new Trace;
    return *trace;
}
} // namespace

void TraceCall(const CString& entry)
{
    Trace& t = TheTrace();
    std::lock_guard<std::mutex> guard(t.lock);
    // Bounded, so a long-running program does not grow it without end.
    if (t.entries.size() >= 100000)
        t.entries.erase(t.entries.begin(), t.entries.begin() + 50000);
    t.entries.push_back(entry);
}

std::vector<CString> GetCallTrace()
{
    Trace& t = TheTrace();
    std::lock_guard<std::mutex> guard(t.lock);
    return t.entries;
}

void ClearCallTrace()
{
    Trace& t = TheTrace();
    std::lock_guard<std::mutex> guard(t.lock);
    t.entries.clear();
}
} // namespace quarnet
