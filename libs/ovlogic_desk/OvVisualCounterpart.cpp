/*
 * Finds, replaces and deletes the photo that is connected to an image through its folder's groups.
 * The photo's path is taken from the measurement at construction, and Change and Delete keep it in
 * step with the files. Both drop the folder's children before they look items up, so files that
 * were just copied in or removed are seen as they are now. VisualPhotoChanged follows the change
 * of m_photo, so the image never hears of it while the old path is still held here.
 */
#include "ovlogic_desk/OvVisualCounterpart.h"

#include "afx/MessageBox.h"
#include "basalt/TranslatorCSV.h"
#include "ovlogic_desk/OvItemGroup.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace quarnet
{
namespace
{
namespace fs = std::filesystem;

// The photo connected to an image: the first member of its group that is a photo.
CString FindConnectedPhoto(const CString& imagePath)
{
    for (const CString& file : GetConnectedFiles(imagePath))
        if (CVisualImage::IsVisualImage(file, 0))
            return file;
    return CString();
}

// Hands the finder over during static initialisation. The constant exists only to make this call
// happen, hence the attribute against the unused warning.
[[maybe_unused]] const bool g_ovVisualPhotoFinder = []
{
    CMeasurement::SetVisualPhotoFinder(&FindConnectedPhoto);
    return true;
}();

// "/a/b/photo.jpg" gives "photo.jpg". The shell's items are looked up by this bare name, and the
// messages show it.
CString VisualFileName(const CString& path)
{
    return fs::path(path.GetString()).filename().string().c_str();
}

CString VisualWithName(const char* key, const char* text, const CString& name)
{
    // The text is translated before the name is filled in, so the translation is looked up with
    // its place still open and not with a file's name in it.
    return FillTextPlaces(TranslateText(key, text), {name});
}

// A free name in the folder for a copy of the file: its own, else "name (2).ext" and on.
fs::path FreeVisualCopyPath(const fs::path& folder, const fs::path& file)
{
    std::error_code error;
    fs::path candidate = folder / file.filename();
    // With "photo.jpg" taken it tries "photo (2).jpg", then "photo (3).jpg". The limit ends the
    // search after 9999; the last candidate is then returned even if it exists, and the copy in
    // Change fails on it instead of overwriting a file.
    for (int n = 2; fs::exists(candidate, error) && n < 10000; ++n)
        candidate = folder / (file.stem().string() + " (" + std::to_string(n) + ")" + file.extension().string());
    return candidate;
}
} // namespace

COvVisualCounterpart::COvVisualCounterpart(const COvFolderItemRef& folder, const CMeasurementPtr& image)
    : m_folder(folder), m_image(image)
{
    if (m_image)
        m_photo = m_image->GetVisualPhotoPath();
}

BOOL COvVisualCounterpart::Exists() const
{
    // Asking this may read the image, as LoadImage is called each time.
    return m_folder && m_image && m_image->LoadImage() ? TRUE : FALSE;
}

BOOL COvVisualCounterpart::AllowsChange() const
{
    CString folder;
    // Exists comes first because it also makes sure that m_folder may be used.
    return Exists() && m_folder->GetSystemPath(folder) && ::access(folder.GetString(), W_OK) == 0 ? TRUE : FALSE;
}

BOOL COvVisualCounterpart::AllowsDeletion() const
{
    return Exists() && !m_photo.IsEmpty() ? TRUE : FALSE;
}

BOOL COvVisualCounterpart::Change(const CString& path, CString& error)
{
    if (!AllowsChange())
        return FALSE;
    std::error_code fault;
    // The overload with an error code reports an unreadable path as false instead of throwing.
    if (path.IsEmpty() || !fs::is_regular_file(path.GetString(), fault) || !CVisualImage::IsVisualImage(path, 1))
    {
        error = VisualWithName("OVL0310", "\"%s\" is no photo that can be shown.", VisualFileName(path));
        return FALSE;
    }
    CString folderPath;
    m_folder->GetSystemPath(folderPath);
    const fs::path folder(folderPath.GetString());
    fs::path photo(path.GetString());
    // A photo of another folder is copied in: connections are kept per folder.
    if (fs::weakly_canonical(photo.parent_path(), fault) != fs::weakly_canonical(folder, fault))
    {
        const fs::path copy = FreeVisualCopyPath(folder, photo);
        // Without an overwrite option copy_file refuses an existing target, so a file that
        // appeared under the chosen name in the meantime is kept.
        if (!fs::copy_file(photo, copy, fault))
        {
            error = VisualWithName("OVL0311",
                                   "\"%s\" could not be copied into the image's folder: ", VisualFileName(path)) +
                    CString(fault.message().c_str()) + ".";
            return FALSE;
        }
        // From here on photo is the file inside the image's folder, the only one whose name the
        // folder can find.
        photo = copy;
    }
    m_folder->DropChildren();
    const CShellItemPtr imageItem = m_folder->FindChildBySysName(VisualFileName(m_image->GetPath()));
    const CShellItemPtr photoItem = m_folder->FindChildBySysName(photo.filename().string().c_str());
    if (!imageItem || !photoItem)
    {
        error = VisualWithName("OVL0312", "\"%s\" could not be connected to the image.", VisualFileName(path));
        return FALSE;
    }
    // The group keeps its other members; the new photo takes the old one's place.
    std::vector<CShellItemPtr> members{photoItem};
    // The old photo is left out, and so is the new one if it was a member already, since it heads
    // the list and would be there twice. A group of old.jpg and plan.pdf becomes new.jpg and
    // plan.pdf. The new photo comes first because FindConnectedPhoto takes the first photo it
    // meets.
    for (const CString& connected : GetConnectedFiles(m_image->GetPath()))
        if (connected != m_photo && VisualFileName(connected) != photoItem->GetSystemName())
            if (CShellItemPtr other = m_folder->FindChildBySysName(VisualFileName(connected)))
                members.push_back(other);
    if (!COvItemGroup::Connect(*imageItem, members))
    {
        error = VisualWithName("OVL0312", "\"%s\" could not be connected to the image.", VisualFileName(path));
        return FALSE;
    }
    // Set only once the connection is made, so a failure above leaves the former photo in place.
    m_photo = photo.string().c_str();
    m_image->VisualPhotoChanged();
    return TRUE;
}

BOOL COvVisualCounterpart::Delete(BOOL shift, CString& error, CWnd* owner)
{
    if (!AllowsDeletion())
        return FALSE;
    m_folder->DropChildren();
    const CShellItemPtr photoItem = m_folder->FindChildBySysName(VisualFileName(m_photo));
    if (!photoItem)
    {
        error = VisualWithName("OVL0313", "\"%s\" is no longer there.", VisualFileName(m_photo));
        // The file vanished by other means; the image is told so that it does not go on with the
        // old photo.
        m_image->VisualPhotoChanged();
        return FALSE;
    }
    if (shift)
    {
        // No is the default button, so a hasty Enter keeps the file.
        if (AfxMessageBox(
                VisualWithName("OVL0314", "Are you sure you want to delete \"%s\" for good?", VisualFileName(m_photo)),
                MB_ICONWARNING | MB_YESNO | MB_DEFBUTTON2) != IDYES)
            return FALSE;
        if (::unlink(m_photo.GetString()) != 0)
        {
            error = VisualWithName("OVL0315", "\"%s\" was not deleted: ", VisualFileName(m_photo)) +
                    CString(std::strerror(errno)) + ".";
            return FALSE;
        }
    }
    else
    {
        // The trash asks its own question and tells its own failures; declining keeps everything.
        if (FAILED(photoItem->InvokeContextMenu("delete", owner ? owner->GetSafeHwnd() : nullptr, 0)))
            return FALSE;
    }
    // The photo's file is gone: its name leaves the folder's groups, so a later file of that name is
    // not the image's photo unasked. A group file that cannot be written is said (the photo is gone
    // all the same).
    CString folderPath;
    m_folder->GetSystemPath(folderPath);
    const BOOL forgotten = ForgetGroupedFile(folderPath, photoItem->GetSystemName());
    m_folder->DropChildren();
    m_photo.Empty();
    m_image->VisualPhotoChanged();
    if (!forgotten)
    {
        error = VisualWithName("OVL0336", "\"%s\" was deleted, but the folder's connections could not be written.",
                               photoItem->GetSystemName());
        return FALSE;
    }
    return TRUE;
}

COvVisualFileDialog::COvVisualFileDialog(CWnd* parent)
    : CFileDialogPreviewBase(TRUE, nullptr, nullptr, OFN_HIDEREADONLY | OFN_FILEMUSTEXIST,
                             CVisualImage::GetOpenFilter() + "|", parent)
{
}

// Loads into m_preview, the picture that OnDrawPreview draws from.
bool COvVisualFileDialog::OnLoadPreview(const CString& path)
{
    return m_preview.Load(path) ? true : false;
}

void COvVisualFileDialog::OnDrawPreview(CDC* dc, const RECT& rect)
{
    m_preview.Draw(dc, rect, SRCCOPY, 1, 0x00FFFFFF);
}
} // namespace quarnet
