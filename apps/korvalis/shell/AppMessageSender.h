#pragma once
// Base of every object that sends application messages.

#include "korvalis/shell/AppMessage.h"

namespace quarnet
{
class AppMessageSender
{
public:
    AppMessageSender();
    // Queued messages of this sender lose their source and are dropped when their turn comes.
    virtual ~AppMessageSender();
    AppMessageSender(const AppMessageSender&) = delete;
    AppMessageSender& operator=(const AppMessageSender&) = delete;

    // Called on a message's source after every subscriber has received it.
    virtual void OnAppMessageSent(const AppMessage& message);

    // While on, every message sent through this sender is dropped without trace (not queued).
    void BlockSending(int on) { m_blocked = on; }

    // `source` defaults to this sender. A message sent with immediate 0 while a delivery is
    // running waits until the outermost delivery has finished; otherwise it is delivered now.
    void SendAppMessage(int code, int param, void* data, AppMessageSender* source = nullptr, int immediate = 1);

private:
    int m_blocked = 0;
};
} // namespace quarnet
