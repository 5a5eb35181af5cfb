/*
 * Decides whether an alarm e-mail may go out under a rule such as "1/30s, 10/1h". ParseRule cuts
 * the text into limits, SetRule stores them, and Allow checks them against one shared list of send
 * times. The rule, the limits and the times are guarded by one mutex, so several threads may use
 * the same limiter. An empty list of limits lets everything pass.
 */
#include "omnikit/MailAlarmFrequencyLimiter.h"

#include "win/Time.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <string>
#include <string_view>

namespace quarnet
{
namespace
{
std::string_view TrimMailRulePart(std::string_view text)
{
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front())))
        text.remove_prefix(1);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back())))
        text.remove_suffix(1);
    return text;
}

// Milliseconds of a unit name; 0 for an unknown one.
uint64_t MailRuleUnitMilliseconds(std::string_view unit)
{
    std::string lower(unit);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); });
    if (lower.empty() || lower == "s" || lower == "sec")
        return 1000;
    if (lower == "m" || lower == "min")
        return 60 * 1000;
    if (lower == "h")
        return 3600 * 1000;
    if (lower == "d")
        return 24 * 3600 * 1000;
    return 0;
}

bool ParseMailRuleLimit(std::string_view text, MailAlarmFrequencyLimiter::Limit& limit, std::string& error)
{
    const size_t slash = text.find('/');
    if (slash == std::string_view::npos)
    {
        error = "\"" + std::string(text) + "\" is not of the form count/period";
        return false;
    }
    const std::string_view countText = TrimMailRulePart(text.substr(0, slash));
    const std::string_view periodText = TrimMailRulePart(text.substr(slash + 1));
    uint32_t count = 0;
    auto [countEnd, countError] = std::from_chars(countText.data(), countText.data() + countText.size(), count);
    if (countText.empty() || countError != std::errc() || countEnd != countText.data() + countText.size() ||
        count == 0 || count > MailAlarmFrequencyLimiter::kMaxCount)
    {
        error = "the count \"" + std::string(countText) + "\" is not a whole number from 1 to " +
                std::to_string(MailAlarmFrequencyLimiter::kMaxCount);
        return false;
    }
    uint64_t amount = 0;
    auto [amountEnd, amountError] = std::from_chars(periodText.data(), periodText.data() + periodText.size(), amount);
    const size_t digits = static_cast<size_t>(amountEnd - periodText.data());
    const uint64_t unit = MailRuleUnitMilliseconds(TrimMailRulePart(periodText.substr(digits)));
    // Dividing the maximum by the unit avoids an overflow in amount * unit. For hours the bound is
    // 8784, so "2/1h" gives 3600000 ms while "1/8785h" is refused. The amount is unsigned, so a
    // minus sign is refused as well.
    if (periodText.empty() || amountError != std::errc() || digits == 0 || amount == 0 || unit == 0 ||
        amount > MailAlarmFrequencyLimiter::kMaxPeriodMilliseconds / unit)
    {
        error = "the period \"" + std::string(periodText) +
                "\" is not a positive whole number of s, min, h or d up to a year";
        return false;
    }
    limit.count = count;
    limit.periodMilliseconds = amount * unit;
    return true;
}
} // namespace

bool MailAlarmFrequencyLimiter::ParseRule(const CString& rule, std::vector<Limit>& limits, CString* error)
{
    // The limits collect in a local list, so a bad part late in the rule leaves the caller's list
    // as it was.
    std::vector<Limit> parsed;
    const std::string text(rule.GetString());
    size_t start = 0;
    while (start <= text.size())
    {
        size_t end = text.find_first_of(",;", start);
        if (end == std::string::npos)
            end = text.size();
        const std::string_view part = TrimMailRulePart(std::string_view(text).substr(start, end - start));
        if (!part.empty())
        {
            Limit limit;
            std::string why;
            if (!ParseMailRuleLimit(part, limit, why))
            {
                if (error)
                    *error = CString(why.c_str());
                return false;
            }
            parsed.push_back(limit);
        }
        start = end + 1;
    }
    limits = std::move(parsed);
    return true;
}

bool MailAlarmFrequencyLimiter::SetRule(const CString& rule, CString* error)
{
    std::vector<Limit> limits;
    const bool valid = ParseRule(rule, limits, error);
    // After a refused rule limits is still empty, and Allow then lets everything through. Parsing
    // is done before the lock is taken, so Allow does not wait for it.
    std::lock_guard guard(m_lock);
    m_rule = valid ? rule : CString();
    m_limits = std::move(limits);
    m_sent.clear();
    return valid;
}

CString MailAlarmFrequencyLimiter::GetRule() const
{
    std::lock_guard guard(m_lock);
    return m_rule;
}

bool MailAlarmFrequencyLimiter::Allow()
{
    std::lock_guard guard(m_lock);
    if (m_limits.empty())
        return true;
    const uint64_t now = GetTickCount64();
    size_t kept = 0;
    for (const Limit& limit : m_limits)
    {
        // The e-mails sent within the period before now, counted from the newest.
        size_t within = 0;
        // The times are in ascending order, so the walk from the newest can stop at the first one
        // outside the period. With "1/30s" and an e-mail at 0, a request at 29999 ms is refused
        // and one at 30000 ms passes.
        for (auto it = m_sent.rbegin(); it != m_sent.rend() && now - *it < limit.periodMilliseconds; ++it)
            ++within;
        if (within >= limit.count)
            return false;
        kept = std::max<size_t>(kept, limit.count);
    }
    // An e-mail is counted only after it has passed every limit, so refused requests do not
    // prolong the wait. Keeping as many times as the largest count is enough, since a limit
    // refuses as soon as it sees its own count.
    m_sent.push_back(now);
    while (m_sent.size() > kept)
        m_sent.pop_front();
    return true;
}

void MailAlarmFrequencyLimiter::Reset()
{
    std::lock_guard guard(m_lock);
    m_sent.clear();
}
} // namespace quarnet
