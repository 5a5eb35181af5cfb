/*
 * Maps files and folders of the disk to typed shell items and keeps the measurements belonging to
 * a folder's images. CreateItem picks the item class from the name, and an image's item finds its
 * measurement through its parent folder, which owns the list. A folder holds measurements in
 * m_measurements, matched to the files at the last reading, and in m_vanished, those whose unsaved
 * changes outlived their file; saving looks at both. GetMeasurementList reconciles the two with
 * the disk, while FindMeasurement and saving the whole folder work on the last reading.
 */
#include "ovlogic_desk/OvShell.h"

#include "basalt/UserInfo.h"
#include "kalo/types/KaloRegistry.h"
#include "kalo/types/KaloSq.h"
#include "kalo/types/KaloType.h"
#include "ovlogic/LegacyNotations.h"
#include "ovlogic/MeasurementFiles.h"
#include "ovlogic_desk/OvItemGroup.h"
#include "ovlogic_desk/OvLogicDesk.h"
#include "ovlogic_desk/OvOrganiserFiles.h"
#include "win/FileSystem.h"

#include <strings.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <system_error>

namespace quarnet
{
const char* const kNotationsExtension = "ovnotations";
const char* const kReportTemplateFolderName = "Report Templates";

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
    // What the organiser writes beside an image (its analysis, its turn ..., and the files it keeps
    // aside, numbered or not) is never an image, whatever an image type makes of its extension: one
    // type takes any number for one ("a.jpg.ovshapes.conflict.2").
    if (SplitOrganiserFileName(name))
        return FALSE;
    // A leading or trailing dot leaves no usable name or extension: ".jpg" and "scan." are turned
    // down before a type is asked.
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
        // Walks the list entry by entry: in "*.aa;*.bb" the first separator is at 4, the next
        // entry starts at 5, and the last one ends at the length 9, which sets position to 10 and
        // ends the loop.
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

COvFolderItem::~COvFolderItem()
{
    // Measurements are shared and may outlive the folder, so they must not keep a sink pointing to
    // it.
    for (const CMeasurementPtr& m : m_listened)
        m->RemoveSink(this);
}

// Builds the new list in now while the old one is still in place, so each file can be matched by
// path to its former measurement, first in the list, then among the vanished. Measurement objects
// are carried over where possible, since the unsaved changes live in them and other holders may
// share them.
MeasurementList& COvFolderItem::GetMeasurementList()
{
    std::vector<CMeasurementPtr> now;
    for (const CShellItemPtr& child : GetChildren())
    {
        if (child->IsFolder() || !IsMeasurementFileName(child->GetSystemName()))
            continue;
        const CString path = child->GetPath();
        CMeasurementPtr kept = m_measurements.Find(path);
        // A file that came back (renamed back by another program) finds its unsaved changes, unless
        // another image came in its place.
        const auto back =
            kept ? m_vanished.end()
                 : std::find_if(m_vanished.begin(), m_vanished.end(),
                                [&path](const CMeasurementPtr& m) { return m->GetPath() == path && !m->IsReplaced(); });
        if (back != m_vanished.end())
            kept = *back;
        // The file as the measurement read it: written anew by another program, it is read anew;
        // another image under the name gets a measurement of its own, and the old one keeps its
        // unsaved changes apart (they cannot be saved beside another image).
        if (kept)
            switch (kept->CheckDisk())
            {
            case CMeasurement::diskSame:
                break;
            case CMeasurement::diskChanged:
                // Unsaved changes outweigh a file rewritten elsewhere: a modified measurement
                // stays, an unmodified one is dropped and made new below.
                if (!kept->IsModified())
                    kept = nullptr;
                break;
            case CMeasurement::diskReplaced:
                if (kept->IsModified())
                {
                    // The mark keeps a later pass from putting this measurement back under the
                    // same path. It is added to m_vanished only if it did not come from there;
                    // kept is set to null right after, so the iterator back, which push_back may
                    // invalidate, is not used again.
                    kept->MarkReplaced();
                    if (back == m_vanished.end())
                        m_vanished.push_back(kept);
                }
                kept = nullptr;
                break;
            }
        if (kept && back != m_vanished.end())
            m_vanished.erase(back);
        now.push_back(kept ? kept : std::make_shared<CMeasurement>(path));
    }
    // What leaves the list with unsaved changes is kept until it is saved or let go.
    for (const CMeasurementPtr& old : m_measurements.GetItems())
        if (old->IsModified() && std::find(now.begin(), now.end(), old) == now.end() &&
            std::find(m_vanished.begin(), m_vanished.end(), old) == m_vanished.end())
            m_vanished.push_back(old);
    // Has to come before Assign, because the move there empties now. Vanished measurements are not
    // in now, so the folder stops listening to them.
    Listen(now);
    m_measurements.Assign(std::move(now));
    // The list is named after its folder, as it is now (the folder may have been renamed).
    m_measurements.SetDisplayName(GetDisplayName());
    return m_measurements;
}

CMeasurementPtr COvFolderItem::FindMeasurement(const CString& path) const
{
    // The listed measurement wins over a vanished one of the same path, as happens when another
    // image took the name.
    if (CMeasurementPtr listed = m_measurements.Find(path))
        return listed;
    for (const CMeasurementPtr& m : m_vanished)
        if (m->GetPath() == path)
            return m;
    return nullptr;
}

void COvFolderItem::ForgetDeletedMeasurements(const std::vector<CString>& paths)
{
    const std::set<std::string> deleted = [&paths]
    {
        std::set<std::string> out;
        for (const CString& path : paths)
        {
            std::string clean = path.GetString();
            while (clean.size() > 1 && clean.back() == '/')
                clean.pop_back();
            if (!clean.empty())
                out.insert(std::move(clean));
        }
        return out;
    }();
    if (deleted.empty())
        return;
    // A file deleted itself or lying in a deleted folder at any depth.
    const auto inDeleted = [&deleted](const CString& file)
    {
        // Climbs by whole path parts: "/a/b/c.jpg" is looked up, then "/a/b", then "/a", and the
        // slash at 0 ends it. So deleting "/a/b" does not touch "/a/bc.jpg".
        std::string at = file.GetString();
        while (!at.empty())
        {
            if (deleted.count(at))
                return true;
            const size_t slash = at.rfind('/');
            if (slash == std::string::npos || slash == 0)
                break;
            at.resize(slash);
        }
        return false;
    };
    // A copy, because the loop takes entries out of both lists; it also keeps each measurement
    // alive until its turn is over.
    std::vector<CMeasurementPtr> kept = m_measurements.GetItems();
    kept.insert(kept.end(), m_vanished.begin(), m_vanished.end());
    for (const CMeasurementPtr& m : kept)
    {
        const CString path = m->GetPath();
        struct stat info
        {
        };
        // lstat looks at the entry itself, so a symbolic link whose target is gone still counts as
        // there.
        if (!inDeleted(path) || ::lstat(path.GetString(), &info) == 0)
            continue;
        m_vanished.erase(std::remove(m_vanished.begin(), m_vanished.end(), m), m_vanished.end());
        if (m->IsModified())
            m->CancelChanges();
        // Its listeners (the panes showing it) let it go.
        m_measurements.Remove(path);
    }
}

void COvFolderItem::Listen(const std::vector<CMeasurementPtr>& now)
{
    // Compares with the former set, so a measurement that stays gets no second sink. m_listened
    // holds shared pointers, which keeps the measurements valid for the RemoveSink calls in the
    // destructor.
    for (const CMeasurementPtr& m : m_listened)
        if (std::find(now.begin(), now.end(), m) == now.end())
            m->RemoveSink(this);
    for (const CMeasurementPtr& m : now)
        if (std::find(m_listened.begin(), m_listened.end(), m) == m_listened.end())
            m->AddSink(this);
    m_listened = now;
}

int COvFolderItem::OnMeasurementEvent(CMeasurement* source, int kind)
{
    // What a measurement has to tell goes to the status line.
    if (kind == PersistMeasurementEventSink::eventNotice && source && !source->GetNotice().IsEmpty())
    {
        // Lasting notices are told apart by their text: it is compared with both messages
        // formatted for the same path, so any rewording belongs in those functions. Other notices
        // leave m_lastingNotice as it was.
        const CString& notice = source->GetNotice();
        if (notice == FormatNameTooLongNotice(source->GetPath()) ||
            notice == FormatImageReplacedError(source->GetPath()))
            m_lastingNotice = notice;
        if (IUserInfo* info = GetOvLogicDeskUserInfo())
            info->ShowText(notice);
    }
    if (kind != PersistMeasurementEventSink::eventLookChanged || !source)
        return 1;
    for (const CShellItemPtr& child : GetChildren())
        if (!child->IsFolder() && child->GetPath() == source->GetPath())
        {
            // The event names shell items, not measurements, so the child with the source's path
            // is looked up first.
            CShellItemEvent event;
            event.kind = CShellItemEvent::e_ItemChanged;
            event.items.push_back(child);
            Signal(event);
            break;
        }
    return 1;
}

std::vector<CMeasurementPtr> COvFolderItem::GetModifiedMeasurements(const std::vector<COvShellItemRef>& items)
{
    std::vector<CMeasurementPtr> modified;
    const auto add = [&modified](const CMeasurementPtr& m)
    {
        if (m && m->IsModified() && std::find(modified.begin(), modified.end(), m) == modified.end())
            modified.push_back(m);
    };
    // Those saved or let go since they vanished are done with.
    m_vanished.erase(
        std::remove_if(m_vanished.begin(), m_vanished.end(), [](const CMeasurementPtr& m) { return !m->IsModified(); }),
        m_vanished.end());
    // Only an empty list stands for the whole folder; one holding nothing but null items selects
    // nothing. The measurements are those of the last reading, so the disk is not looked at in
    // this branch.
    if (items.empty())
    {
        for (const CMeasurementPtr& m : m_measurements.GetItems())
            add(m);
        for (const CMeasurementPtr& m : m_vanished)
            add(m);
    }
    for (const COvShellItemRef& item : items)
        if (item)
            add(item->GetMeasurement());
    return modified;
}

BOOL COvFolderItem::IsChildrenDirty(const std::vector<COvShellItemRef>& items)
{
    return GetModifiedMeasurements(items).empty() ? FALSE : TRUE;
}

BOOL COvFolderItem::SaveChildrenChanges(const std::vector<COvShellItemRef>& items, int, CString* error)
{
    BOOL saved = TRUE;
    CString failures;
    // A failure does not stop the others: each measurement gets its try, and the reasons are
    // joined with line breaks. error is written on success too, then as an empty text.
    for (const CMeasurementPtr& m : GetModifiedMeasurements(items))
    {
        CString why;
        if (m->Save(&why))
            continue;
        saved = FALSE;
        if (!failures.IsEmpty())
            failures += "\n";
        failures += why;
    }
    if (error)
        *error = failures;
    return saved;
}

void COvFolderItem::DropPendingState(int)
{
    m_vanished.clear();
    Listen({});
    m_measurements.Clear();
}

int COvFolderItem::RemoveChildren(const IShiCriterion& criterion, int flags, BOOL recursive)
{
    int removed = 0;
    // Dropping the children first makes the loop work on the disk's present state; dropping them
    // again at the end keeps deleted files out of the next reading.
    DropChildren();
    for (const CShellItemPtr& child : GetChildren())
    {
        // Sub-folders may be entered but are not tested against the criterion, so no folder is
        // deleted, even by a criterion that accepts folders.
        if (auto folder = std::dynamic_pointer_cast<COvFolderItem>(child))
        {
            // A linked folder lies elsewhere: it is not cleaned with this one.
            std::error_code error;
            if (recursive && !std::filesystem::is_symlink(folder->GetPath().GetString(), error))
                removed += folder->RemoveChildren(criterion, flags, recursive);
            continue;
        }
        if (!criterion.Check(*child))
            continue;
        // Without flag 1 a match is counted and its file left alone; with it, a file counts only
        // once DeleteFile succeeds.
        if (!(flags & 1) || DeleteFile(child->GetPath()))
            ++removed;
    }
    DropChildren();
    return removed;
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

BOOL CShiCriterionOrganiserData::Check(const CShellItem& item) const
{
    return dynamic_cast<const COvNotationsItem*>(&item) != nullptr ||
           dynamic_cast<const COvSettingsItem*>(&item) != nullptr ||
           dynamic_cast<const COvCollectionItem*>(&item) != nullptr;
}

void COvShell::ForgetDeletedItems(const std::vector<CString>& paths)
{
    if (paths.empty())
        return;
    for (const CShellItemPtr& item : GetLiveItems())
        if (auto folder = std::dynamic_pointer_cast<COvFolderItem>(item))
            folder->ForgetDeletedMeasurements(paths);
}

// The order decides: the organiser's own file names are tested before the sequence extensions, and
// a file that none of the tests claims becomes a plain COvShellItem.
CShellItemPtr COvShell::CreateItem(LPCITEMIDLIST pidl)
{
    const CString name = shell::GetSystemName(pidl);
    if (shell::IsFolder(pidl))
    {
        if (name.CompareNoCase(kReportTemplateFolderName) == 0)
            return std::make_shared<COvReportTemplateFolder>(this, pidl);
        return std::make_shared<COvFolderItem>(this, pidl);
    }
    if (IsNotationsName(name))
        return std::make_shared<COvNotationsItem>(this, pidl);
    bool settings = false;
    if (IsMeasurementDataFileName(name, settings))
    {
        if (settings)
            return std::make_shared<COvSettingsItem>(this, pidl);
        return std::make_shared<COvCollectionItem>(this, pidl);
    }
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

COvShellItemRef GetKeptMeasurementShellItem(COvFolderItem* folder, const PersistMeasurement* image)
{
    if (COvShellItemRef item = GetMeasurementShellItem(folder, image))
        return item;
    // Compares the objects, not just the paths: when another image now has the name,
    // FindMeasurement answers that one and no item is made for the old.
    if (!folder || !image || folder->FindMeasurement(image->GetPath()).get() != image || !folder->GetShell())
        return nullptr;
    const CString path = image->GetPath();
    const int slash = path.ReverseFind('/');
    // For "/a/b.jpg" slash is 2 and Left gives "/a"; for "/b.jpg" it is 0 and the root "/" is
    // kept. A measurement whose path lies in another folder, as after a rename of this one, gets
    // null.
    if (slash < 0 || path.Left(slash == 0 ? 1 : slash) != folder->GetPath())
        return nullptr;
    return std::dynamic_pointer_cast<COvShellItem>(folder->GetShell()->BindToFileOfName(*folder, path.Mid(slash + 1)));
}
} // namespace quarnet
