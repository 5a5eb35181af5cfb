#pragma once
// The report logic: its start-up with the program's COM module, the flags of what it has installed
// for the user, the storage of report templates, and the report add-in's registration with the
// word processor.

#include "skandor_logic/ReportTemplateStorage.h"
#include "win/String.h"
#include "win/Types.h"

class CAtlModule;

namespace quarnet
{
// Starts the report logic with the program's COM module: the logic's COM objects lock it for
// their lifetime. Throws std::invalid_argument for a null module.
void SkandorLogicInit(CAtlModule* module);
CAtlModule* GetSkandorModule();

// What the report logic has installed for the user (HKEY_CURRENT_USER\Software\SkandorLogic,
// value "InstalledFlags").
class SkandorInstalledFlags
{
public:
    enum : DWORD
    {
        e_Templates = 1
    };
    static bool IsInstalled(DWORD flag);
    // Sets or clears the flag; false when the value could not be written.
    static bool SetInstalled(DWORD flag, bool on);
};

// Writes the word processor's entry for the report add-in under HKEY_CURRENT_USER (friendly name,
// description, loaded at the word processor's start-up); a registry that cannot be written is
// left as it is.
void AddSkandorToWord();
// Removes that entry, and nothing above it.
void RemoveSkandorFromWord();

} // namespace quarnet
