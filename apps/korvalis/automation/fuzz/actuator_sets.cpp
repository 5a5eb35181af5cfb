// Feeds arbitrary text to the actuator-set reader as the project's "ActuatorsList" value: the set
// reads what it can, and every set it accepts is written again and read back, which must give the
// same text.
#include "basalt/IStreamText.h"
#include "basalt/SettingsProfile.h"
#include "korvalis/automation/Actuator.h"
#include "win/Exception.h"

#include "korvalis/automation/tests/TestActuator.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace quarnet;
    static test::ScopedTestActuatorTypes* types = new test::ScopedTestActuatorTypes;
    (void)types;
    const CString text(reinterpret_cast<const char*>(data), static_cast<int>(size));
    CRefcountPtr<SettingsProfile> profile(new SettingsProfileFile(CString()));
    profile->WriteProfileString("DAQActuators\\ActuatorsList", text);
    CRefcountPtr<SettingsProfileSection> section(new SettingsProfileSection(profile, "DAQActuators"));
    CRefcountPtr<test::TestActuatorSet> set(new test::TestActuatorSet);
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
    CRefcountPtr<test::TestActuatorSet> again(new test::TestActuatorSet);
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
    return 0;
}
