#pragma once
// A value on one of the scales a thermogram's pixels can be shown on (temperature, object signal,
// digital counts), remembering which. A value entered by the user for one image can then be taken
// over for another image or another scale, and it survives a change of the temperature unit when
// it is saved and read back.

#include "win/String.h"

namespace quarnet
{
class CThermo;
class IIStream;
class IOStream;

// The scales of pixel values; a thermogram shows one of them at a time.
enum e_PixelValueType
{
    e_PixelTemperature = 1,
    e_PixelSignal = 2,
    e_PixelCounts = 4
};

// The scale the thermogram's pixels currently hold; temperatures for a null thermogram.
int GetPixelValueType(const CThermo* thermo);

class t_value
{
public:
    t_value() = default;
    // flag: the value is a difference (an offset, a span), converted without the scale's zero.
    explicit t_value(double value, int type = e_PixelTemperature, bool flag = false)
        : m_value(value), m_type(type), m_flag(flag)
    {
    }
    // A value on the thermogram's current scale.
    t_value(double value, const CThermo* thermo, bool flag);

    double GetValue() const { return m_value; }
    int GetType() const { return m_type; }
    bool GetFlag() const { return m_flag; }
    void SetValue(double value) { m_value = value; }

    // The value on the thermogram's current scale (itself when the scales agree).
    t_value ConvertTo(const CThermo* thermo) const;
    // Decimals of the value's texts: the temperature precision for temperatures, else 0.
    int Precision() const;

    // The value of the current record: a composite of "value", "type" and "flag". Temperatures are
    // stored in Kelvin, so a file read under another unit gives the same temperature.
    void Save(IOStream* stream) const;
    // Reads what Save wrote; missing keys take the defaults (0, temperature, no flag). Stream errors pass to the
    // caller.
    void Load(IIStream* stream);

    bool operator==(const t_value& other) const = default;

private:
    double m_value = 0.0;
    int m_type = e_PixelTemperature;
    bool m_flag = false;
};

// The value as text on its scale; precision -1 takes the scale's default (t_value::Precision).
CString T2S(int type, double value, int precision);
} // namespace quarnet
