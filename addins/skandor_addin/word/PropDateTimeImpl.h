#pragma once
// A date or a time of day held as an OLE automation date and edited as text in the user's date
// format or as hours, minutes and seconds. Formats: 1 time of day, 2 date, both as entered; 3 time
// of day and 4 date entered in local time and stored as UTC.

#include "basalt/DateTime.h"
#include "basalt/PropImpl.h"

namespace quarnet
{
template <class I = IPropString> class CPropDateTimeImpl : public CPropDoubleImpl<I>
{
public:
    enum : int
    {
        e_Time = 1,
        e_Date = 2,
        e_TimeUtc = 3,
        e_DateUtc = 4
    };

    CPropDateTimeImpl(const CString& tag, IPropComposite* parent, const CString& displayName,
                      const CString& description, int format)
        : CPropDoubleImpl<I>(tag, parent, displayName, description), m_format(format)
    {
    }

    int GetFormat() const { return m_format; }

    // The whole date survives a text stream.
    void SaveImpl(IOStream* stream) const override { stream->WriteDbl(this->m_number, 20); }

    CString GetEditValue() const override
    {
        CDateTime moment(this->m_number);
        if (m_format == e_TimeUtc || m_format == e_DateUtc)
            moment = moment.GetUTCAsLocal();
        if (m_format == e_Time || m_format == e_TimeUtc)
            return moment.GetTimeString(1);
        if (m_format == e_Date || m_format == e_DateUtc)
            return moment.GetDateString(-1);
        return CString();
    }
    CString GetDisplayValue() const override { return GetEditValue(); }

    // 0 (unchanged) for a text that is no time or date of the format.
    int SetEditValue(const CString& text, void* param) override
    {
        CDateTime moment;
        bool parsed = false;
        if (m_format == e_Time || m_format == e_TimeUtc)
            parsed = moment.SetFromStrings(CString(), text, -1);
        else if (m_format == e_Date || m_format == e_DateUtc)
            parsed = moment.SetFromStrings(text, CString(), -1);
        if (!parsed)
            return 0;
        if (m_format == e_TimeUtc || m_format == e_DateUtc)
            moment = moment.GetLocalAsUTC();
        return this->SetDouble(moment.GetOleDate(), param) ? 1 : 0;
    }
    int IsNumber() const override { return 0; }

private:
    int m_format;
};
} // namespace quarnet
