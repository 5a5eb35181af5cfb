/*
 * Judges a measurement against its alarm limits and moves those limits to and from a record
 * stream. GetAlarmState takes the decision, and GetAlarmStateCaption only puts it into words. Load
 * finds the fields by the names Save writes, in any order, so a name must change in both.
 */
#include "kalo/core/AlarmRange.h"

#include "basalt/Stream.h"
#include "basalt/TranslatorCSV.h"

#include <cmath>

namespace quarnet
{
CAlarmRange::State CAlarmRange::GetAlarmState(double minimum, double maximum) const
{
    if (!IsAlarmEnabled())
        return e_Off;
    // Below wins when both limits are crossed: limits 10 and 30 with values from 5 to 40 give
    // Below. A value equal to a limit is still OK.
    if (m_lowerOn && minimum < m_lower)
        return e_Below;
    if (m_upperOn && maximum > m_upper)
        return e_Above;
    return e_Ok;
}

CString CAlarmRange::GetAlarmStateCaption(const CThermo* /*thermo*/, double minimum, double maximum) const
{
    switch (GetAlarmState(minimum, maximum))
    {
    case e_Ok:
        return TranslateText("OK");
    case e_Below:
        return TranslateText("Below");
    case e_Above:
        return TranslateText("Above");
    default:
        return CString();
    }
}

void CAlarmRange::Save(IOStream* stream) const
{
    stream->BeginRecordOut(PersistentTag());
    stream->BeginCompositeOut();
    stream->BeginRecordOut("lower_on");
    stream->WriteBool(m_lowerOn ? 1 : 0);
    stream->BeginRecordOut("lower");
    stream->WriteDbl(m_lower);
    stream->BeginRecordOut("upper_on");
    stream->WriteBool(m_upperOn ? 1 : 0);
    stream->BeginRecordOut("upper");
    stream->WriteDbl(m_upper);
    stream->EndCompositeOut();
}

void CAlarmRange::Load(IIStream* stream)
{
    // Fields are gathered in a fresh range, so one missing from the record gets its default, not
    // the old value.
    CAlarmRange read;
    stream->BeginCompositeIn();
    CString name;
    while (stream->BeginRecordIn(name))
    {
        if (name == "lower_on")
            read.m_lowerOn = stream->ReadBool() != 0;
        else if (name == "upper_on")
            read.m_upperOn = stream->ReadBool() != 0;
        else if (name == "lower" || name == "upper")
        {
            const double value = stream->ReadDbl();
            stream->Check(std::isfinite(value));
            (name == "lower" ? read.m_lower : read.m_upper) = value;
        }
        else
            stream->SkipRecord();
    }
    *this = read;
}
} // namespace quarnet
