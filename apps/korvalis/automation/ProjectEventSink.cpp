/*
 * Keeps one process-wide list of raw sink pointers and calls the registered ones when the current
 * project changes.
 */
#include "korvalis/automation/ProjectEventSink.h"

#include <algorithm>
#include <vector>

namespace quarnet
{
namespace
{
std::vector<ProjectEventSink*>& Sinks()
{
    // Built on the first call, so registering works however early in start-up it happens.
    static std::vector<ProjectEventSink*> sinks;
    return sinks;
}
} // namespace

void AddProjectEventSink(ProjectEventSink* sink)
{
    auto& sinks = Sinks();
    if (sink && std::find(sinks.begin(), sinks.end(), sink) == sinks.end())
        sinks.push_back(sink);
}

void RemoveProjectEventSink(ProjectEventSink* sink)
{
    auto& sinks = Sinks();
    sinks.erase(std::remove(sinks.begin(), sinks.end(), sink), sinks.end());
}

void FireCurrentProjectChanged()
{
    // A copy: a sink may unregister (or register another) while it is told.
    const std::vector<ProjectEventSink*> copy = Sinks();
    // The second lookup uses the live list, so a sink removed by an earlier one is skipped.
    for (ProjectEventSink* sink : copy)
        if (std::find(Sinks().begin(), Sinks().end(), sink) != Sinks().end())
            sink->OnCurrentProjectChanged();
}
} // namespace quarnet
