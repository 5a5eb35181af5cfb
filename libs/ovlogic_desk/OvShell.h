#pragma once
// The organiser's shell namespace as far as the programs use it: folders and files of the disk as
// items with system names, the notation-set items among them, and change events of watched
// folders (the desktop library's shell and its one change watcher). A folder is watched while a
// sink listens to it; Poll delivers what changed since.

#include "basalt/UndoSuperviser.h"
#include "basalt_desk/Shell.h"
#include "basalt_desk/ShellItem.h"
#include "ovlogic/Measurement.h"
#include "win/String.h"
#include "win/Types.h"

#include <memory>
#include <vector>

namespace quarnet
{
class CLegacyNotations;
class COvShell;
class COvShellItem;
class COvFolderItem;
class COvItemGroup;

using COvShellItemRef = std::shared_ptr<COvShellItem>;

class COvShellItem : public CShellItem
{
public:
    using CShellItem::CShellItem;

    // The children that are items of the given kind, in the folder's order, as the disk holds them
    // now (a set written a moment ago is among them before any change event).
    template <class Item> std::vector<std::shared_ptr<Item>> EnumChildren()
    {
        DropChildren();
        std::vector<std::shared_ptr<Item>> out;
        for (const CShellItemPtr& child : GetChildren())
            if (auto typed = std::dynamic_pointer_cast<Item>(child))
                out.push_back(std::move(typed));
        return out;
    }

    // The item's measurement, kept in its folder's measurement list; null for an item that is no
    // thermogram file the imaging library's registry recognises.
    virtual CMeasurementPtr GetMeasurement() const;

    // The connection group the item belongs to, as master or member; null when none (flags: not
    // used).
    std::shared_ptr<COvItemGroup> GetCnnxGroup(int flags = 1) const;
    // Whether the item is the master of its connection group.
    BOOL IsCnnxGroupMaster() const;
};

// An infrared sequence file (by its extension, one of the imaging library's sequence readers').
class COvKaloSequenceItem : public COvShellItem
{
public:
    using COvShellItem::COvShellItem;
};

// Whether a file name has the extension of a sequence the imaging library reads (the file is not
// opened).
BOOL IsSequenceFileName(const CString& name);

// A folder of the organiser (the desktop and every file-system folder): its measurements, whether
// any of them has unsaved changes, and the undo history of the changes made in it.
class COvFolderItem : public COvShellItem
{
public:
    using COvShellItem::COvShellItem;

    // The measurements among the folder's children as the disk holds them now; the measurement
    // objects of files still there are kept (with their unsaved changes).
    MeasurementList& GetMeasurementList();
    // The measurement of a file as the list holds it now (the disk is not read).
    CMeasurementPtr FindMeasurement(const CString& path) const { return m_measurements.Find(path); }
    BOOL IsChildrenDirty();
    // Saves the measurements' pending changes; TRUE when nothing was left unsaved.
    BOOL SaveChildrenChanges();
    CUndoManager& GetUndoManager() { return m_undo; }
    // Forgets the measurement objects kept with their unsaved state; they are made anew on next use.
    void DropPendingState() { m_measurements.Clear(); }
    // Deletes the organiser's own data (notation sets, the groups that connect infrared and
    // visual images) from the folder and its sub-folders; the number of files deleted. The
    // children are read anew afterwards.
    int DeleteOrganiserData();

private:
    MeasurementList m_measurements;
    CUndoManager m_undo;
};
using COvFolderItemRef = std::shared_ptr<COvFolderItem>;

// Organiser items that carry a measurement.
class CShiCriterionItemWithMeasurement : public IShiCriterion
{
public:
    BOOL Check(const CShellItem& item) const override;
};

// Organiser folder items.
class CShiCriterionOvFolder : public IShiCriterion
{
public:
    BOOL Check(const CShellItem& item) const override;
};

// The shell item of an image of a folder's measurement list (null when the folder has no such
// file any more).
COvShellItemRef GetMeasurementShellItem(COvFolderItem* folder, const PersistMeasurement* image);

// Whether a file name is one of a thermogram the imaging library's registry recognises (by its
// extension; the file is not opened).
BOOL IsMeasurementFileName(const CString& name);

// Folders of a portable device attached over its media protocol; this system mounts such devices
// as ordinary folders, so no folder is one.
BOOL IsMobileDeviceFolder(const CShellItem& item);

// A notation set file ("<name>.ovnotations").
class COvNotationsItem : public COvShellItem
{
public:
    using COvShellItem::COvShellItem;
    // The item's data: fills the notations from the file; FALSE when it cannot be read.
    BOOL LoadNotations(CLegacyNotations& notations) const;
};

class COvShell : public CShellT<COvShell, COvShellItem>
{
public:
    // notationsFolder: where the notations briefcase lies (may be empty).
    explicit COvShell(const CString& notationsFolder = CString());

    const CString& GetNotationsFolder() const { return m_notationsFolder; }

    // The item for an existing file or folder, null when there is none.
    COvShellItemRef GetItem(const CString& path) { return BindToSystemPath(path, TRUE); }

protected:
    CShellItemPtr CreateItem(LPCITEMIDLIST pidl) override;

private:
    CString m_notationsFolder;
};

// The file extension of notation sets, without the dot.
extern const char* const kNotationsExtension;
} // namespace quarnet
