#pragma once
// Sends alarm e-mails on a thread of its own, one at a time: an e-mail handed over while another
// is still on its way is skipped, one that the frequency rule refuses is not sent; every outcome
// goes to the result handler. The sender lives as long as its last holder; ending it waits for the
// e-mail in progress (bounded by the timeouts), so an e-mail handed over is never cut off.

#include "basalt/RefCount.h"
#include "omnikit/MailAlarmSender.h"

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

namespace quarnet
{
class OverlappedMailAlarmSender : public IRefCounterT<CRefCountMultiThreadModel>
{
public:
    // The handler is held until the sender ends.
    OverlappedMailAlarmSender(const CustomMailServerParams& server, OverlappedMailAlarmResultHandler* handler);

    // Seconds to connect and for the whole e-mail; for the e-mails handed over from now on.
    void SetTimeouts(long connectSeconds, long totalSeconds);
    // The authorities' file the server's certificate is verified against (CMailAlarmSender::SetCaFile).
    void SetCaFile(const CString& path);

    // Hands the e-mail over and returns at once; the outcome comes through the handler.
    void Send(const CString& addresses, const CString& subject, const CString& body, const std::vector<uint8_t>& jpeg);

    // An e-mail is on its way.
    bool IsBusy() const;
    // Waits until no e-mail is on its way; false when the time ran out first.
    bool WaitIdle(unsigned long milliseconds) const;

protected:
    ~OverlappedMailAlarmSender() override;

private:
    struct Job
    {
        CString addresses;
        CString subject;
        CString body;
        std::vector<uint8_t> jpeg;
    };
    void Run();

    CMailAlarmSender m_sender;
    CRefcountPtr<OverlappedMailAlarmResultHandler> m_handler;
    mutable std::mutex m_lock;
    mutable std::condition_variable m_changed;
    bool m_busy = false;
    bool m_stopping = false;
    Job m_job;
    std::thread m_thread;
};
} // namespace quarnet
