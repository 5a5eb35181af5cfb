#pragma once
// The program's automation data of one live frame, attached to the frame's automation state as
// its extra data: the subtrahend override that the image-subtraction routine stores, which the
// subtraction filter prefers to its files, and the routines' entries.

#include "basalt/RefCount.h"
#include "kalo/core/AutomationState.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace quarnet
{
class CThermo;

// A common subtrahend and per-panel ones, each a thermogram or null.
struct SubtrahendOverride
{
    CRefcountPtr<CThermo> common;
    std::vector<CRefcountPtr<CThermo>> images;

    // -1: the common image; an index at or past the end of the list: null; else the element.
    CRefcountPtr<CThermo> Get(int index) const;
    // Takes the frame as a subtrahend: panel -1 a copy of the whole frame as the common one; a
    // panel from 0 a copy of that panel of the frame's composite image, the list grown to hold it
    // (new entries null). A panel the frame does not have, any other negative panel or a frame
    // that cannot be copied changes nothing. The other entries stay. True when an image was taken.
    bool SetFromFrame(int64_t panel, const CThermo* frame);
    // No common image and no panel image.
    bool IsEmpty() const;
};

// A result an automation routine attaches to a frame. Query(2) asks whether the frame is to be
// displayed (and measured) even when the live display would skip it.
class AutomationEntry
{
public:
    virtual ~AutomationEntry() = default;
    virtual bool Query(int what) const = 0;
};

inline constexpr int kAutomationQueryDisplay = 2;

class KaloAutomationExtra : public KaloAutomationStateExtraData
{
public:
    SubtrahendOverride subtrahends;
    std::vector<std::shared_ptr<const AutomationEntry>> entries;
};

// The frame's extra data: null for a null frame; a state and an empty extra are attached when the
// frame has none; null when the state carries extra data of another class.
KaloAutomationExtra* GetAutomationExtra(CThermo* frame);
// The extra data of the frame when it has one (nothing is attached), else null.
const KaloAutomationExtra* FindAutomationExtra(const CThermo* frame);
// The frame carries at least one automation entry (frames the live queue keeps before others).
bool HasAutomationEntries(const CThermo* frame);
// Some automation entry of the frame asks for the frame to be displayed.
bool AutomationWantsDisplay(const CThermo* frame);
} // namespace quarnet
