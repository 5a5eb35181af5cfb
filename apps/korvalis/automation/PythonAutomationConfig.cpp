/*
 * Stores the two scripts as named string records of one profile object and finds them again by
 * name, so neither their order nor a missing one matters.
 */
#include "korvalis/automation/PythonAutomationConfig.h"

#include "basalt/SettingsProfile.h"
#include "basalt/Stream.h"

namespace quarnet
{
void PythonAutomationConfig::SaveImpl(IOStream* stream) const
{
    stream->BeginRecordOut(kStartScriptKey);
    stream->WriteStr(startScript.GetString());
    stream->BeginRecordOut(kExitScriptKey);
    stream->WriteStr(exitScript.GetString());
}

int PythonAutomationConfig::LoadImpl(IIStream* stream, const CString& name)
{
    if (name == kStartScriptKey)
        startScript = stream->ReadStr();
    else if (name == kExitScriptKey)
        exitScript = stream->ReadStr();
    else
        return 0;
    return 1;
}

// Loads into a second object and copies it on success, so a load that breaks off after the first
// script leaves no half-filled result.
PythonAutomationConfig PythonAutomationConfig::Read(SettingsProfile& section)
{
    PythonAutomationConfig config;
    PythonAutomationConfig stored;
    if (ReadProfileObject(section, kObjectName, stored))
        config = stored;
    return config;
}

void PythonAutomationConfig::Write(SettingsProfile& section) const
{
    WriteProfileObject_Throw(section, kObjectName, *this);
}
} // namespace quarnet
