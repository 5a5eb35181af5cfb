#pragma once
// The organiser's command ids of the shell menus' verbs (compared exactly, with case).

#include "basalt_desk/ShellMenu.h"

namespace quarnet
{
class COvShellMenuIdMapper : public IShellMenuIdMapper
{
public:
    // TRUE with the command id for a verb of the organiser; FALSE for any other verb.
    BOOL MapVerb(const CString& verb, int* commandId) const;
    // The id of the verb; 0 when the organiser has none.
    UINT GetCommandId(const CString& verb) override;
};

// The program's one mapper.
COvShellMenuIdMapper& GetOvShellMenuIdMapper();
} // namespace quarnet
