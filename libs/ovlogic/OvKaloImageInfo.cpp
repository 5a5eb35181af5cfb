/*
 * Presents a measurement's thermogram as a flat list of properties, some plain texts and some
 * numbers that can be edited. Refresh copies the thermogram's state into the children through
 * their Set methods. An edit takes the other way: SetEditValue writes into the thermogram, has the
 * temperatures computed again and marks the measurement modified, and a value-changed event from a
 * child makes OnSubPropEvent refresh the rest. The measurement is held by reference and must
 * outlive these objects.
 */
#include "ovlogic/OvKaloImageInfo.h"

#include "basalt/OleDate.h"
#include "basalt/TranslatorCSV.h"
#include "kalo/core/DewPoint.h"
#include "kalo/core/TemperatureUnit.h"
#include "kalo/core/Thermo.h"
#include "ovlogic/Measurement.h"

#include <cmath>

namespace quarnet
{
namespace
{
// Below this emissivity a reading depends mostly on the reflected temperature.
constexpr double kLowEmissivity = 0.5;

class CInfoText : public CPropStringImpl<IPropString>
{
public:
    CInfoText(const char* tag, IPropComposite* parent, const CString& name)
        : CPropStringImpl<IPropString>(tag, parent, name, CString())
    {
        // Closes the text to user edits; Set assigns m_value directly and still works.
        m_readOnly = 1;
    }
    void Set(const CString& value) { m_value = value; }
};

// A parameter of the thermogram that the user may correct; the temperatures are computed anew.
class CInfoParameter : public CPropDoubleImpl<IPropString>
{
public:
    // The field is a pointer to member, not an address inside one thermogram. It is applied to
    // whatever GetThermo returns at the time of the edit, so the property survives a reload of the
    // image.
    CInfoParameter(const char* tag, IPropComposite* parent, const CString& name, CMeasurement& measurement,
                   double minimum, double maximum, double CThermo::*field, uint32_t presence)
        : CPropDoubleImpl<IPropString>(tag, parent, name, CString()), m_measurement(measurement), m_field(field),
          m_presence(presence)
    {
        m_minimum = minimum;
        m_maximum = maximum;
    }
    // Stores the number without the checks and recalculation of SetEditValue. Refresh depends on
    // this being silent, since it runs in answer to change events itself.
    void Set(double value) { m_number = value; }
    // A temperature is shown as the image's other temperatures are, with the display precision and
    // its unit (the number alone is what an edit takes).
    void ShowUnit() { m_unit = true; }
    CString GetDisplayValue() const override { return m_unit ? T2SU(nullptr, m_number, 0, 1) : GetEditValue(); }
    int SetEditValue(const CString& text, void* param) override
    {
        CThermo* thermo = m_measurement.GetThermo();
        double value = 0;
        // Nothing is written until all checks have passed, so refused text leaves everything as it
        // was. For emissivity, with limits 0.01 and 1.0, 0.95 is taken and 95 refused. The
        // isfinite test is needed because NaN would pass both comparisons.
        if (!thermo || !CPropImplBase::ParseNumber(text, &value) || !std::isfinite(value) || value < m_minimum ||
            value > m_maximum)
            return 0;
        thermo->*m_field = value;
        thermo->m_presence |= m_presence;
        // Temperatures can be computed anew only from raw values; without them, or without a
        // temperature buffer, just the parameter changes.
        if (thermo->m_temperatures && thermo->m_raw)
            thermo->Calculate(thermo->m_temperatures, thermo->GetImageRect());
        // The histograms were built from the old temperatures.
        thermo->ResetHistograms();
        m_measurement.SetModified(TRUE);
        // The property's own number comes last, so that a Refresh set off by the change finds the
        // thermogram already up to date.
        return SetDouble(value, param);
    }

private:
    CMeasurement& m_measurement;
    double CThermo::*m_field;
    uint32_t m_presence;
    bool m_unit = false;
};
} // namespace

class COvKaloImageInfo::Colorer : public IOvPropertyColorer
{
public:
    explicit Colorer(COvKaloImageInfo& info) : m_info(info) {}
    bool GetValueColor(const IProp* prop, COLORREF& color) const override
    {
        const CThermo* thermo = m_info.GetMeasurement().GetThermo();
        // Judges the thermogram's value, not the property's text; an emissivity of exactly 0.5
        // keeps the normal colour.
        if (!thermo || !prop || prop->Tag() != kEmissivity || thermo->m_emissivity >= kLowEmissivity)
            return false;
        color = 0x000000C0; // dark red
        return true;
    }

private:
    COvKaloImageInfo& m_info;
};

struct COvKaloImageInfo::Children
{
    Children(COvKaloImageInfo* parent, CMeasurement& m)
        : file(kFile, parent, TranslateText("OVL0120", "File")),
          camera(kCamera, parent, TranslateText("OVL0121", "Camera")),
          size(kSize, parent, TranslateText("OVL0122", "Size")),
          emissivity(kEmissivity, parent, TranslateText("OVL0123", "Emissivity"), m, 0.01, 1.0, &CThermo::m_emissivity,
                     CThermo::pfEmissivity),
          ambient(kAmbient, parent, TranslateText("OVL0124", "Reflected Temperature"), m, -273.15, 10000.0,
                  &CThermo::m_ambient, CThermo::pfAmbient),
          air(kAirTemperature, parent, TranslateText("OVL0128", "Air Temperature"), m, -273.15, 10000.0,
              &CThermo::m_atmosphere, CThermo::pfAtmosphere),
          humidity(kHumidity, parent, TranslateText("OVL0129", "Relative Humidity"), m, 0.01, 1.0, &CThermo::m_humidity,
                   CThermo::pfHumidity),
          dewPoint(kDewPoint, parent, TranslateText("QV000322", "Dew Point")),
          minimum(kMinimum, parent, TranslateText("OVL0125", "Minimum")),
          maximum(kMaximum, parent, TranslateText("OVL0126", "Maximum")),
          date(kDate, parent, TranslateText("OVL0127", "Date"))
    {
        ambient.ShowUnit();
        air.ShowUnit();
    }
    CInfoText file, camera, size;
    CInfoParameter emissivity, ambient, air, humidity;
    CInfoText dewPoint, minimum, maximum, date;
    // The count and the array in At belong together: a new child needs both. The order in the
    // array is the order in which GetSubProp hands the children out.
    static constexpr int kCount = 11;
    IProp* At(int index)
    {
        IProp* all[kCount] = {&file,     &camera,   &size,    &emissivity, &ambient, &air,
                              &humidity, &dewPoint, &minimum, &maximum,    &date};
        return index >= 0 && index < kCount ? all[index] : nullptr;
    }
};

COvKaloImageInfo::COvKaloImageInfo(CMeasurement& measurement)
    : CPropCompositeImpl<IPropComposite>("image_info", nullptr, TranslateText("OVL0119", "Image"), CString()),
      m_measurement(measurement), m_children(std::make_unique<Children>(this, measurement)),
      m_colorer(std::make_unique<Colorer>(*this))
{
    // The children were created without values; this first call fills them.
    Refresh();
}

// Defined here because unique_ptr needs the complete types Children and Colorer to destroy them.
COvKaloImageInfo::~COvKaloImageInfo() = default;

int COvKaloImageInfo::GetSubPropCount() const
{
    return Children::kCount;
}

IProp* COvKaloImageInfo::GetSubProp(int index) const
{
    return m_children->At(index);
}

void COvKaloImageInfo::Refresh()
{
    Children& c = *m_children;
    c.file.Set(m_measurement.GetDisplayName());
    CThermo* thermo = m_measurement.GetThermo();
    // Without a thermogram the file name is still brought up to date, while the other children
    // keep what they showed before.
    if (!thermo)
        return;
    c.camera.Set(CString(thermo->m_serial));
    CString size;
    size.Format("%d x %d", thermo->m_width, thermo->m_height);
    c.size.Set(size);
    c.emissivity.Set(thermo->m_emissivity);
    c.ambient.Set(thermo->m_ambient);
    c.air.Set(thermo->m_atmosphere);
    c.humidity.Set(thermo->m_humidity);
    // Starts as the "not available" marker, which FormatDewPoint receives if the calculation sets
    // nothing. The air temperature has to be converted to kelvin first; the humidity is a
    // fraction, 0.5 for 50 %.
    double dew = kDewPointNotAvailable;
    CalculateDewPoint(&dew, CurrentUnitToKelvin(thermo->m_atmosphere), thermo->m_humidity);
    CString dewText;
    FormatDewPoint(&dew, dewText, 1);
    c.dewPoint.Set(dewText);
    double low = 0, high = 0;
    if (thermo->CalculateMinMax(low, high, 1))
    {
        c.minimum.Set(T2SU(thermo, low, 0, 1));
        c.maximum.Set(T2SU(thermo, high, 0, 1));
    }
    // Stays empty if the thermogram carries no date, which also clears a date shown earlier.
    CString date;
    if (thermo->m_presence & CThermo::pfDateTime)
        date = FormatOleDateTime(&thermo->m_dateTime, " ");
    c.date.Set(date);
}

void COvKaloImageInfo::OnSubPropEvent(const IProp* child, CPropEventData* childEvent)
{
    // The refresh precedes the base class call, so whoever hears the event further up already
    // finds the new dew point and extremes.
    if (childEvent && childEvent->m_kind == CPropEventData::kindValueChanged)
        Refresh();
    CPropCompositeImpl<IPropComposite>::OnSubPropEvent(child, childEvent);
}

IOvPropertyColorer* COvKaloImageInfo::GetPropertyColorer()
{
    // Still owned by this object; the pointer must not be used beyond its life.
    return m_colorer.get();
}
} // namespace quarnet
