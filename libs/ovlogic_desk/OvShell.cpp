#include "ovlogic_desk/OvShell.h"

#include "ovlogic/LegacyNotations.h"

#include <strings.h>

namespace quarnet
{
const char* const kNotationsExtension = "ovnotations";

namespace
{
bool IsNotationsName(const CString& name)
{
    const int dot = name.ReverseFind('.');
    return dot > 0 && strcasecmp(static_cast<const char*>(name.Mid(dot + 1)), kNotationsExtension) == 0;
}
} // namespace

BOOL COvNotationsItem::LoadNotations(CLegacyNotations& notations) const
{
    return notations.LoadFile(GetPath());
}

COvShell::COvShell(const CString& notationsFolder) : m_notationsFolder(notationsFolder) {}

CShellItemPtr COvShell::CreateItem(LPCITEMIDLIST pidl)
{
    if (!shell::IsFolder(pidl) && IsNotationsName(shell::GetSystemName(pidl)))
        return std::make_shared<COvNotationsItem>(this, pidl);
    return std::make_shared<COvShellItem>(this, pidl);
}
} // namespace quarnet
