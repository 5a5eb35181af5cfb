#pragma once
// How often alarm e-mails may go out, shared by every mail sender of the process. A rule is a list
// of limits separated by ',' or ';', each "count/period": at most count e-mails within any period.
// A period is a number with an optional unit: "s" (the default), "min", "h" or "d" (also "m" for
// minutes). Blanks are ignored. Example: "1/30s, 10/1h, 50/1d". An empty rule sends everything.
// The time is the process tick count, so tests drive it with their clock.

#include "win/String.h"

#include <cstdint>
#include <deque>
#include <mutex>
#include <vector>

namespace quarnet
{
class MailAlarmFrequencyLimiter
{
public:
    // The largest count of one limit (the limiter keeps one time per e-mail of the largest count).
    static constexpr uint32_t kMaxCount = 100000;
    // The longest period of one limit: a year.
    static constexpr uint64_t kMaxPeriodMilliseconds = 366ull * 24 * 3600 * 1000;

    struct Limit
    {
        uint32_t count = 0;
        uint64_t periodMilliseconds = 0;
    };

    // Parses a rule; false with why in error (and limits untouched) when it is not valid.
    static bool ParseRule(const CString& rule, std::vector<Limit>& limits, CString* error = nullptr);

    // Takes a new rule and forgets the e-mails counted so far. A rule that is not valid is refused
    // with why in error, and then nothing is limited (a bad setting must not silence the alarms).
    bool SetRule(const CString& rule, CString* error = nullptr);
    CString GetRule() const;

    // Whether an e-mail may go out now; when it may, it is counted.
    bool Allow();
    // Forgets the e-mails counted so far.
    void Reset();

private:
    mutable std::mutex m_lock;
    CString m_rule;
    std::vector<Limit> m_limits;
    // Tick counts of the e-mails let through, oldest first, no more than the largest count.
    std::deque<uint64_t> m_sent;
};
} // namespace quarnet
