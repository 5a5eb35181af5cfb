#pragma once
// The program-wide table of shared stylers. Each slot expects one styler interface; a styler of
// another interface is refused, so a window that asks a slot always gets what it expects.

#include "basalt/ControlStyler.h"

namespace quarnet
{
class CSharedControlStylers
{
public:
    enum Slot
    {
        kControlStyler = 0,
        kSplitterStyler = 2,
    };

    static CSharedControlStylers& Instance();

    // Puts the styler into the slot, releasing the one there before. FALSE (and nothing changes)
    // for an unknown slot or a styler that is not of the slot's interface; null empties the slot.
    BOOL SetStyler(int slot, IStylerBase* styler);
    // The styler of the slot; null when none is registered.
    IStylerBase* GetStyler(int slot) const;
    IControlStyler* GetControlStyler() const;
    ISplitterStyler* GetSplitterStyler() const;

private:
    CSharedControlStylers() = default;
    static constexpr int kSlots = 3;
    CRefcountPtr<IStylerBase> m_slots[kSlots];
};
} // namespace quarnet
