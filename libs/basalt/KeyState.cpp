/*
 * Tests the high bit of GetKeyState, set while the key is down; the low bit is the toggle state.
 */
#include "basalt/KeyState.h"

#include "afx/Messages.h"
#include "afx/Wnd.h"

namespace quarnet
{
bool IsControlDown()
{
    return (::GetKeyState(VK_CONTROL) & 0x8000) != 0;
}

bool IsShiftDown()
{
    return (::GetKeyState(VK_SHIFT) & 0x8000) != 0;
}
} // namespace quarnet
