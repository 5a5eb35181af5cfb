#include "korvalis/shell/AppMessageSender.h"

#include "korvalis/shell/AppMessageHub.h"

namespace quarnet
{
AppMessageSender::AppMessageSender()
{
    // Reaching the hub here makes it outlive this sender, also when both are static objects.
    AppMessageHub::Instance();
}

AppMessageSender::~AppMessageSender()
{
    AppMessageHub::Instance().ForgetSource(this);
}

void AppMessageSender::OnAppMessageSent(const AppMessage&) {}

void AppMessageSender::SendAppMessage(int code, int param, void* data, AppMessageSender* source, int immediate)
{
    if (m_blocked)
        return;
    AppMessage message;
    message.code = code;
    message.param = param;
    message.data = data;
    message.source = source ? source : this;
    AppMessageHub::Instance().Dispatch(message, immediate);
}
} // namespace quarnet
