#pragma once
// The Python scripts of a project: a start script, run once automation mode has started, and an
// exit script, run just before it stops. Stored as the object "Config" of the project section
// "PythonAutomation", in the system code page exactly as typed (line breaks included); they are
// converted to UTF-8 only when they run.

#include "basalt/PlainPersist.h"
#include "win/String.h"

namespace quarnet
{
class SettingsProfile;

class PythonAutomationConfig : public PlainPersist
{
public:
    static constexpr const char* kSectionName = "PythonAutomation";
    static constexpr const char* kObjectName = "Config";
    static constexpr const char* kStartScriptKey = "start_script";
    static constexpr const char* kExitScriptKey = "exit_script";

    CString startScript;
    CString exitScript;

    bool HasScripts() const { return !startScript.IsEmpty() || !exitScript.IsEmpty(); }

    void SaveImpl(IOStream* stream) const override;
    int LoadImpl(IIStream* stream, const CString& name) override;

    // The defaults, then what the section's "Config" holds (a record that does not read leaves the
    // defaults).
    static PythonAutomationConfig Read(SettingsProfile& section);
    // Throws when the section cannot be written.
    void Write(SettingsProfile& section) const;
};
} // namespace quarnet
