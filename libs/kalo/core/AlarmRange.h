#pragma once
// The alarm limits of a measurement: a lower and an upper limit, each switched on alone. A value
// below the lower or above the upper limit raises the alarm. The limits are in the current unit.

#include "win/String.h"

namespace quarnet
{
class CThermo;
class IIStream;
class IOStream;

class CAlarmRange
{
public:
    enum State : int
    {
        e_Off = 0,
        e_Ok = 1,
        e_Below = 2,
        e_Above = 3
    };

    bool IsAlarmEnabled() const { return m_lowerOn || m_upperOn; }
    bool IsLowerEnabled() const { return m_lowerOn; }
    bool IsUpperEnabled() const { return m_upperOn; }
    double GetLower() const { return m_lower; }
    double GetUpper() const { return m_upper; }
    void SetLower(bool on, double value)
    {
        m_lowerOn = on;
        m_lower = value;
    }
    void SetUpper(bool on, double value)
    {
        m_upperOn = on;
        m_upper = value;
    }
    // The state for a measurement whose minimum and maximum are given.
    State GetAlarmState(double minimum, double maximum) const;
    // Its caption: empty while off, else "OK", "Below" or "Above" (translated).
    CString GetAlarmStateCaption(const CThermo* thermo, double minimum, double maximum) const;

    // The record "alarm_range" and its composite ("lower_on", "lower", "upper_on", "upper").
    void Save(IOStream* stream) const;
    // The value of that record (its name already read); limits that are no finite numbers are
    // refused with the stream's format error, the range then unchanged.
    void Load(IIStream* stream);
    static const char* PersistentTag() { return "alarm_range"; }

    bool operator==(const CAlarmRange& o) const
    {
        return m_lowerOn == o.m_lowerOn && m_upperOn == o.m_upperOn && m_lower == o.m_lower && m_upper == o.m_upper;
    }

private:
    bool m_lowerOn = false;
    bool m_upperOn = false;
    double m_lower = 0;
    double m_upper = 0;
};
} // namespace quarnet
