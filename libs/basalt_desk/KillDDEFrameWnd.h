#pragma once
// Ends the hidden frame window that a shell DDE start leaves behind. The shell's DDE starts do not
// exist on this system: the call is recorded only.

namespace quarnet
{
class CKillDDEFrameWnd
{
public:
    static void KillDDE();
};
} // namespace quarnet
