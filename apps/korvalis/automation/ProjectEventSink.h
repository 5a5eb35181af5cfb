#pragma once
// Observers of the project manager: told when another acquisition project becomes the current one.
// The list lives beside the manager so that observers can register before the manager makes its
// start-up choice (the main window registers in its constructor).

namespace quarnet
{
class ProjectEventSink
{
public:
    virtual ~ProjectEventSink() = default;
    // The current project changed.
    virtual void OnCurrentProjectChanged() = 0;
};

// Registering twice or removing an unknown sink does nothing.
void AddProjectEventSink(ProjectEventSink* sink);
void RemoveProjectEventSink(ProjectEventSink* sink);
// Tells every registered sink, in registration order; a sink may remove itself meanwhile.
void FireCurrentProjectChanged();
} // namespace quarnet
