#pragma once
// The report logic: its start-up with the program's callbacks, the flags of what it has installed
// for the user, the storage of report templates, and the report add-in's registration with the
// word processor. The word processor does not exist on this system: adding and removing the
// add-in are recorded only (CallTrace.h).

#include "win/String.h"
#include "win/Types.h"

namespace quarnet
{
// What the program offers the report logic (its data provider); filled by the report work.
class ISkandorCallbacks
{
public:
    virtual ~ISkandorCallbacks() = default;
};

void SkandorLogicInit(ISkandorCallbacks* callbacks);
ISkandorCallbacks* GetSkandorCallbacks();

// Bits of the installed flags (HKEY_CURRENT_USER\Software\SkandorLogic, value "InstalledFlags").
constexpr DWORD kSkandorTemplatesInstalled = 1;
DWORD GetSkandorInstalledFlags();
BOOL SetSkandorInstalledFlags(DWORD flags);

void AddSkandorToWord();
void RemoveSkandorFromWord();

// A folder of report templates.
class CReportTemplateStorage
{
public:
    explicit CReportTemplateStorage(const CString& folder) : m_folder(folder) {}
    const CString& GetFolder() const { return m_folder; }
    // Copies the delivered templates (the "ReportTemplates" folder beside the program, when there
    // is one) into the storage, leaving templates already there alone; TRUE when the storage folder
    // exists afterwards and every copy succeeded.
    BOOL InstallTemplates();

private:
    CString m_folder;
};
} // namespace quarnet
