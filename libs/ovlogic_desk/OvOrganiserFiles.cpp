#include "ovlogic_desk/OvOrganiserFiles.h"

#include "ovlogic/MeasurementFiles.h"
#include "shell/ShellVerbs.h"

#include <cctype>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace quarnet
{
BOOL SplitOrganiserFileName(const CString& name, CString* imageName)
{
    // The last dot starts ".ov" and a kind of letters and digits only: "a.irsu.ovshapes" is one,
    // "a.irsu.ovshapes.new" (a file being written) and "a.ov" are not. A file kept aside (a
    // damaged shape file "a.irsu.ovshapes.damaged", "a.irsu.ovshapes.damaged.2", another program's
    // version "a.irsu.ovshapes.conflict") belongs to the image too.
    const int kept = GetKeptAsideSuffixLength(name);
    if (kept > 0 && name.GetLength() > kept)
    {
        if (imageName)
            *imageName = name.Left(name.GetLength() - kept);
        return TRUE;
    }
    const int dot = name.ReverseFind('.');
    if (dot <= 0 || name.GetLength() - dot < 4 || name.Mid(dot + 1, 2) != "ov")
        return FALSE;
    for (int i = dot + 3; i < name.GetLength(); ++i)
        if (!std::isalnum(static_cast<unsigned char>(name[i])))
            return FALSE;
    if (imageName)
        *imageName = name.Left(dot);
    return TRUE;
}

std::map<CString, std::vector<CString>> GetFolderOrganiserFiles(const CString& folderPath)
{
    std::map<CString, std::vector<CString>> files;
    std::error_code ec;
    std::filesystem::directory_iterator it(folderPath.GetString(), ec), end;
    for (; !ec && it != end; it.increment(ec))
    {
        CString image;
        const CString name = it->path().filename().string().c_str();
        std::error_code kind;
        if (SplitOrganiserFileName(name, &image) && it->is_regular_file(kind))
            files[image].push_back(it->path().string().c_str());
    }
    return files;
}

std::vector<CString> GetImageOrganiserFiles(const CString& imagePath)
{
    // Only files have them: a folder's name may be the stem of a notation set beside it.
    const std::filesystem::path image(imagePath.GetString());
    std::error_code ec;
    if (!std::filesystem::is_regular_file(image, ec))
        return {};
    std::map<CString, std::vector<CString>> files = GetFolderOrganiserFiles(image.parent_path().string().c_str());
    const auto it = files.find(image.filename().string().c_str());
    return it == files.end() ? std::vector<CString>() : std::move(it->second);
}

void CarryImageOrganiserFiles()
{
    // One reading of the folder answers for all its images.
    shell::SetCompanionFinder(GetFolderOrganiserFiles);
}
} // namespace quarnet
