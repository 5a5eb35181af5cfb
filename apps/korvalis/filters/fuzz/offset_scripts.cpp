// Feeds arbitrary text to the offset-script parsers. The first byte chooses the surroundings:
// bit 0 the script is a document's main offset, bit 1 the document has the measurement the script
// names, bit 2 it has a thermogram, bit 3 the thermogram's format supports reference correction,
// bit 4 the thermogram shows plain values instead of temperatures. The rest is the script. It is
// checked as the offset dialog checks it, compiled as a stored script is, and whatever compiles
// computes its offset over a sweep of measured values, as the filters do in each run.
#include "kalo/core/Thermo.h"
#include "korvalis/filters/FilterOutsideAccess.h"
#include "korvalis/filters/TempOffsetScripts.h"

#include <cmath>
#include <cstdint>
#include <limits>

namespace
{
using namespace quarnet;

class SweepAccess : public FilterOutsideAccess
{
public:
    CThermo* GetThermo() override { return thermo; }
    bool GetMeasurement(const ObjectMeasurementKey&, double* value) override
    {
        if (!available)
            return false;
        if (value)
            *value = measured;
        return true;
    }
    bool TemperaturesToIntensities(const ObjectMeasurementKey&, const double*, int, double*) override { return false; }
    CThermo* thermo = nullptr;
    bool available = false;
    double measured = 0;
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const uint8_t flags = data[0];
    const CString script(reinterpret_cast<const char*>(data + 1), static_cast<int>(size - 1));

    static auto* holder = new CRefcountPtr<CThermo>(CThermo::Create());
    CThermo* thermo = *holder;
    thermo->m_presence = (flags & 8) ? 0x40000000u : 0u;
    if (flags & 16)
    {
        thermo->m_presence |= CThermo::pfValueKind;
        thermo->m_valueKind = CThermo::vkPlainValue;
    }
    SweepAccess access;
    access.thermo = (flags & 4) ? thermo : nullptr;
    access.available = (flags & 2) != 0;
    access.measured = 25.0;

    double sum = FirstWord(script).GetLength();
    CString error;
    sum += ValidateOffsetScript(script, (flags & 1) != 0, &access, error) ? 1 : 0;
    sum += error.GetLength();

    CRefcountPtr<TempOffsetCalculator> calculator = CreateTempOffsetCalculator(script);
    if (calculator)
    {
        ObjectMeasurementKey id;
        calculator->GetMeasurementId(id);
        sum += FormatMeasurementId(id).GetLength();
        const double values[] = {-1e300,
                                 -40,
                                 0,
                                 20,
                                 25,
                                 30,
                                 1e300,
                                 std::numeric_limits<double>::infinity(),
                                 std::numeric_limits<double>::quiet_NaN()};
        access.available = true;
        for (double value : values)
        {
            access.measured = value;
            const double offset = calculator->ComputeOffset(access, access.thermo);
            if (!std::isnan(offset))
                sum += offset;
            double measured = 0, reference = 0;
            if (calculator->GetReferencePair(access, measured, reference) && !std::isnan(reference))
                sum += reference;
        }
    }
    // Keeps the work from being optimised away.
    asm volatile("" : : "g"(&sum) : "memory");
    return 0;
}
