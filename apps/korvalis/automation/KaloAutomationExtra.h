#pragma once
// The program's automation data of one live frame, attached to the frame's automation state as
// its extra data: for now the subtrahend override that the image-subtraction routine stores, which
// the subtraction filter prefers to its files.

#include "basalt/RefCount.h"
#include "kalo/core/AutomationState.h"

#include <vector>

namespace quarnet
{
class CThermo;

// A common subtrahend and per-image ones, each a thermogram or null.
struct SubtrahendImages
{
    CRefcountPtr<CThermo> common;
    std::vector<CRefcountPtr<CThermo>> images;

    // -1: the common image; an index at or past the end of the list: null; else the element.
    CRefcountPtr<CThermo> Get(int index) const;
};

class KaloAutomationExtra : public KaloAutomationStateExtraData
{
public:
    SubtrahendImages subtrahends;
};

// The frame's extra data: null for a null frame; a state and an empty extra are attached when the
// frame has none; null when the state carries extra data of another class.
KaloAutomationExtra* GetAutomationExtra(CThermo* frame);
// The extra data of the frame when it has one (nothing is attached), else null.
const KaloAutomationExtra* FindAutomationExtra(const CThermo* frame);
} // namespace quarnet
