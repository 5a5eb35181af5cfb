#pragma once
// The application mode: analysis of stored images, realtime (a live camera feeds the document),
// subtraction or composition. Realtime mode carries a second state, live or held. Every real
// change is broadcast as message 22 so that windows, dialogs and automation parts can follow.

#include "korvalis/shell/AppMessageSender.h"
#include "win/String.h"

namespace quarnet
{
class CApplicationMode : public AppMessageSender
{
public:
    enum
    {
        Analysis = 0,
        Realtime = 1,
        Subtraction = 2,
        Composition = 3,
    };

    int GetMode() const { return m_mode; }
    int IsLive() const { return m_live; }

    // Stores and broadcasts only when the mode differs or the live flag differs in truth value
    // (a live value of 2 where 1 is stored changes nothing).
    void SetMode(int mode, int live);

    // Sends message 22 with the current mode, immediately. Also called when an automation
    // session starts or ends, so receivers re-evaluate with an unchanged mode.
    void NotifyModeChanged();

    // The translated display name of the current mode; a value outside the four modes gives the
    // analysis name.
    CString GetModeName() const;

private:
    int m_mode = Analysis;
    int m_live = 1;
};

// The program is in realtime mode and shows the live image (not held).
bool IsLiveRealtime();
} // namespace quarnet
