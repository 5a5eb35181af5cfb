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
// any of them has unsaved changes, and the undo history of the changes made in it. It listens to
// its measurements: when one looks different (a turn, a palette change), the folder's views hear
// that the image's item changed (CShellItemEvent::e_ItemChanged), so its thumbnail is made again.
class COvFolderItem : public COvShellItem, private PersistMeasurementEventSink
{
public:
    using COvShellItem::COvShellItem;
    ~COvFolderItem() override;

    // The measurements among the folder's children as the disk holds them now; the measurement
    // objects of files still there are kept (with their unsaved changes).
    MeasurementList& GetMeasurementList();
    // The measurement of a file as the list holds it now, or as kept with its unsaved changes after
    // its file left the folder (the disk is not read).
    CMeasurementPtr FindMeasurement(const CString& path) const;
    // The program itself deleted these files and folders: what the measurements of those files,
    // and of the files anywhere below those folders, held unsaved goes with them (the user was
    // asked), and they leave the list, so nothing shows or saves them any more. Files still there
    // (a declined or failed delete) keep everything.
    void ForgetDeletedMeasurements(const std::vector<CString>& paths);
    // Whether the measurements of the items (of every image of the folder for an empty list) have
    // unsaved changes.
    BOOL IsChildrenDirty(const std::vector<COvShellItemRef>& items = {});
    // Saves the changes of the items' measurements (every measurement of the folder for an empty
    // list) through CMeasurement::Save; only what was written is no longer modified. FALSE when
    // one could not be saved: error then holds what went wrong, one line per image (flag: 1 for an
    // explicit save, 0 when other work needs the changes saved first; both save).
    BOOL SaveChildrenChanges(const std::vector<COvShellItemRef>& items = {}, int flag = 1, CString* error = nullptr);
    // The items' measurements with unsaved changes (every one of the folder for an empty list,
    // also those whose files were renamed, moved or deleted by another program: they stay until
    // saved or let go).
    std::vector<CMeasurementPtr> GetModifiedMeasurements(const std::vector<COvShellItemRef>& items);
    CUndoManager& GetUndoManager() { return m_undo; }
    // Forgets the measurement objects kept with their unsaved state (flags: not used); they are
    // made anew on next use.
    void DropPendingState(int flags = 1);
    // Deletes the children that pass the criterion (flags 1: their files go; 0: they only leave the
    // list) and, recursive, those of the sub-folders (not of linked folders, which lie elsewhere);
    // the number of items deleted. The children are read anew afterwards.
    int RemoveChildren(const IShiCriterion& criterion, int flags, BOOL recursive);
    // What the folder last told the status line of a state of one of its images that lasts (a name
    // too long for its analysis files, another file under its name): it says nothing of another
    // folder, so whoever leaves this one takes it back. Empty when nothing such was told.
    const CString& GetLastingNotice() const { return m_lastingNotice; }

private:
    int OnMeasurementEvent(CMeasurement* source, int kind) override;
    int OnShapeEvent(CMeasurement*, const MeasurementShapeEvent&) override { return 1; }
    int OnPaletteEvent(CMeasurement*, int) override { return 1; }
    // The folder follows its images' looks for its thumbnails; it shows none of them itself.
    bool NeedsImage(const CMeasurement&) const override { return false; }
    void Listen(const std::vector<CMeasurementPtr>& now);

    MeasurementList m_measurements;
    // Measurements with unsaved changes whose files left the folder other than through the
    // program's own Delete (renamed or removed by another program): they are still to be saved or
    // let go, and take their place in the list again when their file comes back.
    std::vector<CMeasurementPtr> m_vanished;
    // The measurements the folder listens to (alive while listened to).
    std::vector<CMeasurementPtr> m_listened;
    CUndoManager m_undo;
    CString m_lastingNotice;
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
// The same, and for an image whose file another program renamed or removed while the folder keeps
// its measurement (with its unsaved changes), an item that names the missing file: saving it then
// says that the image is no longer there, and writes once the file is back.
COvShellItemRef GetKeptMeasurementShellItem(COvFolderItem* folder, const PersistMeasurement* image);

// Whether a file name is one of a thermogram the imaging library's registry recognises (by its
// extension; the file is not opened). A file the organiser keeps beside an image is never one.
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

// The palette and scale adjustments kept for an image ("<image>.ovsettings").
class COvSettingsItem : public COvShellItem
{
public:
    using COvShellItem::COvShellItem;
};

// The analysis data kept for an image: its shapes, its turn and its own notations
// ("<image>.ovshapes", "<image>.ovrotation", "<image>.ovnotes").
class COvCollectionItem : public COvShellItem
{
public:
    using COvShellItem::COvShellItem;
};

// A folder of report templates: the organiser's template storage, and the "Report Templates"
// folder the organiser makes in a folder (New › Templates for Folder). A new report template is
// made only in such a folder.
class COvReportTemplateFolder : public COvFolderItem
{
public:
    using COvFolderItem::COvFolderItem;
};

// The name of the report-template folder the organiser makes in a folder.
extern const char* const kReportTemplateFolderName;

// Notation sets, palette adjustments and analysis data: the organiser's own files in a folder.
class CShiCriterionOrganiserData : public IShiCriterion
{
public:
    BOOL Check(const CShellItem& item) const override;
};

class COvShell : public CShellT<COvShell, COvShellItem>
{
public:
    // notationsFolder: where the notations briefcase lies (may be empty).
    explicit COvShell(const CString& notationsFolder = CString());

    // The program itself deleted these files and folders: every folder of the shell still in use
    // forgets what it kept unsaved of them (COvFolderItem::ForgetDeletedMeasurements), also a
    // folder shown now that lay in a deleted one.
    void ForgetDeletedItems(const std::vector<CString>& paths);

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
