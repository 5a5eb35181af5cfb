#include "ovlogic_desk/OvShell.h"

#include "kalo/types/KaloRegistry.h"
#include "kalo/types/KaloSq.h"
#include "kalo/types/KaloType.h"
#include "ovlogic/LegacyNotations.h"
#include "ovlogic_desk/OvItemGroup.h"
#include "win/FileSystem.h"

#include <strings.h>

#include <filesystem>
#include <system_error>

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

BOOL IsMeasurementFileName(const CString& name)
{
    const int dot = name.ReverseFind('.');
    if (dot <= 0 || dot + 1 >= name.GetLength())
        return FALSE;
    CString extension = name.Mid(dot + 1);
    extension.MakeLower();
    for (CKaloType* type : GetRegisteredTypes())
        if (type && type->AcceptsExtension(nullptr, extension))
            return TRUE;
    return FALSE;
}

BOOL IsSequenceFileName(const CString& name)
{
    const int dot = name.ReverseFind('.');
    if (dot <= 0 || dot + 1 >= name.GetLength())
        return FALSE;
    const CString extension = name.Mid(dot + 1);
    // "*.ext;*.ext2": entries compared without the "*.".
    const CString list = CKaloSqManager::EnumExtensions();
    int position = 0;
    while (position < list.GetLength())
    {
        int end = list.Find(';', position);
        if (end < 0)
            end = list.GetLength();
        CString entry = list.Mid(position, end - position);
        if (entry.Find("*.") == 0)
            entry = entry.Mid(2);
        if (!entry.IsEmpty() && entry.CompareNoCase(extension) == 0)
            return TRUE;
        position = end + 1;
    }
    return FALSE;
}

std::shared_ptr<COvItemGroup> COvShellItem::GetCnnxGroup(int) const
{
    return COvItemGroup::Find(*this);
}

BOOL COvShellItem::IsCnnxGroupMaster() const
{
    const std::shared_ptr<COvItemGroup> group = GetCnnxGroup();
    return group && group->IsMaster(*this);
}

BOOL IsMobileDeviceFolder(const CShellItem&)
{
    return FALSE;
}

CMeasurementPtr COvShellItem::GetMeasurement() const
{
    if (IsFolder() || !IsMeasurementFileName(GetSystemName()))
        return nullptr;
    auto folder = std::dynamic_pointer_cast<COvFolderItem>(GetParent());
    if (!folder)
        return nullptr;
    // The folder's list is read anew only for a file it does not know yet.
    const CString path = GetPath();
    if (CMeasurementPtr known = folder->FindMeasurement(path))
        return known;
    return folder->GetMeasurementList().Find(path);
}

MeasurementList& COvFolderItem::GetMeasurementList()
{
    std::vector<CMeasurementPtr> now;
    for (const CShellItemPtr& child : GetChildren())
    {
        if (child->IsFolder() || !IsMeasurementFileName(child->GetSystemName()))
            continue;
        const CString path = child->GetPath();
        CMeasurementPtr kept = m_measurements.Find(path);
        now.push_back(kept ? kept : std::make_shared<CMeasurement>(path));
    }
    m_measurements.Assign(std::move(now));
    return m_measurements;
}

BOOL COvFolderItem::IsChildrenDirty()
{
    return m_measurements.IsModified();
}

BOOL COvFolderItem::SaveChildrenChanges()
{
    for (const CMeasurementPtr& m : m_measurements.GetItems())
        m->SetModified(FALSE);
    return TRUE;
}

int COvFolderItem::DeleteOrganiserData()
{
    int deleted = 0;
    // Infrared and visual images are disconnected: the folder's groups go.
    CString path;
    std::error_code missing;
    if (GetSystemPath(path) &&
        std::filesystem::exists(std::filesystem::path(path.GetString()) / kGroupsFileName, missing) &&
        DeleteFolderGroups(path))
        ++deleted;
    DropChildren();
    for (const CShellItemPtr& child : GetChildren())
    {
        // A linked folder lies elsewhere: it is not cleaned with this one.
        std::error_code error;
        if (auto folder = std::dynamic_pointer_cast<COvFolderItem>(child))
        {
            if (!std::filesystem::is_symlink(folder->GetPath().GetString(), error))
                deleted += folder->DeleteOrganiserData();
        }
        else if (std::dynamic_pointer_cast<COvNotationsItem>(child) && DeleteFile(child->GetPath()))
            ++deleted;
    }
    DropChildren();
    return deleted;
}

BOOL CShiCriterionItemWithMeasurement::Check(const CShellItem& item) const
{
    const auto* ov = dynamic_cast<const COvShellItem*>(&item);
    return ov && ov->GetMeasurement() != nullptr;
}

BOOL CShiCriterionOvFolder::Check(const CShellItem& item) const
{
    return dynamic_cast<const COvFolderItem*>(&item) != nullptr;
}

CShellItemPtr COvShell::CreateItem(LPCITEMIDLIST pidl)
{
    if (shell::IsFolder(pidl))
        return std::make_shared<COvFolderItem>(this, pidl);
    const CString name = shell::GetSystemName(pidl);
    if (IsNotationsName(name))
        return std::make_shared<COvNotationsItem>(this, pidl);
    if (IsSequenceFileName(name))
        return std::make_shared<COvKaloSequenceItem>(this, pidl);
    return std::make_shared<COvShellItem>(this, pidl);
}
} // namespace quarnet

namespace quarnet
{
COvShellItemRef GetMeasurementShellItem(COvFolderItem* folder, const PersistMeasurement* image)
{
    if (!folder || !image)
        return nullptr;
    for (const COvShellItemRef& child : folder->EnumChildren<COvShellItem>())
        if (child->GetPath() == image->GetPath())
            return child;
    return nullptr;
}
} // namespace quarnet
