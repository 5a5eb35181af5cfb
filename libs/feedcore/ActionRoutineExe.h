#pragma once
// One running execution of an automation routine, made for one triggering of its condition. The
// program's executions derive from it and add what they do with the frames that follow.

#include "basalt/RefCount.h"

namespace quarnet
{
class ActionRoutineExe : public IRefCounterT<CRefCountMultiThreadModel>
{
protected:
    ActionRoutineExe() = default;
    ~ActionRoutineExe() override = default;
};
} // namespace quarnet
