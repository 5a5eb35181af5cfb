// Feeds arbitrary text to the actuator-set readers as the project's "ActuatorsList" value, as the
// program loads it: the alarm and signal outputs of "DAQActuators" and the measurement outputs of
// "DAQAnalogActuators" (either may hold records of the other kind). Each set reads what it can,
// and every set it accepts is written again and read back, which must give the same text.
#include "basalt/IStreamText.h"
#include "basalt/SettingsProfile.h"
#include "korvalis/automation/Actuator.h"
#include "korvalis/automation/AlarmActuator.h"
#include "korvalis/automation/AnalogActuator.h"
#include "win/Exception.h"

#include <cstdint>
#include <cstdlib>

namespace
{
template <class Set> void FuzzActuatorSetRoundTrip(const CString& text)
{
    using namespace quarnet;
    CRefcountPtr<Set> set(new Set);
    CRefcountPtr<SettingsProfile> profile(new SettingsProfileFile(CString()));
    profile->WriteProfileString(set->GetSectionName() + "\\ActuatorsList", text);
    CRefcountPtr<SettingsProfileSection> section(new SettingsProfileSection(profile, set->GetSectionName()));
    try
    {
        LoadActuatorSet(*section, *set);
    }
    catch (CException* e)
    {
        // A damaged value: what was read before stays and is still written below.
        e->Delete();
    }
    const CString written = FormatActuatorSet(*set);
    CRefcountPtr<Set> again(new Set);
    CIStreamText stream;
    stream.OpenFromString(written, "again");
    try
    {
        again->Load(stream);
    }
    catch (CException* e)
    {
        e->Delete();
        std::abort(); // a written set always reads back
    }
    if (FormatActuatorSet(*again) != written)
        std::abort();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const CString text(reinterpret_cast<const char*>(data), static_cast<int>(size));
    FuzzActuatorSetRoundTrip<quarnet::AlarmActuatorSet>(text);
    FuzzActuatorSetRoundTrip<quarnet::AnalogActuatorSet>(text);
    return 0;
}
