/*
 * Makes the files and folders behind a folder's "New" commands. Each command asks the folder for
 * its disk path, writes or copies there, and finishes in BindNewItem, which turns the new path
 * into a shell item. A failed write or copy sets error to a translated sentence and returns null.
 */
#include "ovlogic_desk/OvNewItems.h"

#include "basalt/TranslatorCSV.h"
#include "ovlogic/LegacyNotations.h"
#include "ovlogic_desk/OvReportTemplateDialog.h"

#include <filesystem>
#include <string>
#include <system_error>

namespace quarnet
{
namespace
{
namespace fs = std::filesystem;

CString NewItemsFailure(const char* key, const char* text, const std::error_code& error)
{
    return TranslateText(key, text) + " " + CString(error.message().c_str()) + ".";
}

// The first of "stem.ext", "stem (2).ext", ... that the folder does not hold.
fs::path FreeNewItemPath(const fs::path& folder, const std::string& stem, const std::string& extension)
{
    std::error_code error;
    fs::path candidate = folder / (stem + extension);
    // A taken "Notations" leads to "Notations (2)", then "Notations (3)" and so on. When the check
    // itself fails, exists answers false, so the loop ends with the current candidate and leaves
    // it to the write to fail.
    for (int n = 2; fs::exists(candidate, error) && n < 10000; ++n)
        candidate = folder / (stem + " (" + std::to_string(n) + ")" + extension);
    return candidate;
}

CShellItemPtr BindNewItem(COvFolderItem& folder, const fs::path& path)
{
    // Children read earlier do not include the new entry, so they are dropped before it is bound.
    folder.DropChildren();
    CShell* shell = folder.GetShell();
    return shell ? shell->BindToSystemPath(path.string().c_str(), TRUE) : nullptr;
}
} // namespace

CShellItemPtr MakeFolderTemplates(COvFolderItem& folder, CString& error)
{
    CString path;
    if (!folder.GetSystemPath(path))
        return nullptr;
    const fs::path templates = fs::path(path.GetString()) / kReportTemplateFolderName;
    std::error_code fault;
    // A folder that already exists is no error here, so the command can be repeated to fetch
    // templates stored since.
    fs::create_directories(templates, fault);
    if (fault)
    {
        error = NewItemsFailure("OVL0320", "The folder of report templates could not be made:", fault);
        return nullptr;
    }
    for (const CString& stored : FindReportTemplates(GetOvReportTemplateStorageFolder()))
    {
        const fs::path source(stored.GetString());
        const fs::path target = templates / source.filename();
        if (fs::exists(target, fault))
            continue;
        // A failure ends the command; the copies made before it stay, and a repeat skips them.
        if (!fs::copy_file(source, target, fault))
        {
            error = NewItemsFailure("OVL0321", "A report template could not be copied:", fault);
            return nullptr;
        }
    }
    return BindNewItem(folder, templates);
}

CShellItemPtr MakeFolderNotations(COvFolderItem& folder, CString& error)
{
    CString path;
    if (!folder.GetSystemPath(path))
        return nullptr;
    const fs::path made = FreeNewItemPath(path.GetString(), "Notations", std::string(".") + kNotationsExtension);
    if (!CLegacyNotations().SaveFile(made.string().c_str()))
    {
        error = TranslateText("OVL0322", "The notation set could not be written.");
        return nullptr;
    }
    return BindNewItem(folder, made);
}

CShellItemPtr CopyNotationSet(COvFolderItem& folder, const CShellItem& set, CString& error)
{
    CString path;
    if (!folder.GetSystemPath(path))
        return nullptr;
    const fs::path source(set.GetPath().GetString());
    // Stem and extension are passed apart so that the number lands before the extension: a taken
    // "Roof.ovnotations" becomes "Roof (2).ovnotations".
    const fs::path target = FreeNewItemPath(path.GetString(), source.stem().string(), source.extension().string());
    std::error_code fault;
    if (!fs::copy_file(source, target, fault))
    {
        error = NewItemsFailure("OVL0323", "The notation set could not be copied:", fault);
        return nullptr;
    }
    return BindNewItem(folder, target);
}
} // namespace quarnet
