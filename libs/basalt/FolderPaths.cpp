/*
 * Builds and checks paths for saved files. The functions are independent of each other: two only
 * put text together, while CreatePath and IsExistingFile convert the path to its native form
 * before they touch the file system.
 */
#include "basalt/FolderPaths.h"

#include "win/FileSystem.h"
#include "win/Folders.h"

#include <strings.h>
#include <sys/stat.h>

namespace quarnet
{
CString GetMyDocumentsFolder(const CString& subFolder)
{
    char documents[MAX_PATH] = {};
    if (FAILED(::SHGetFolderPath(nullptr, CSIDL_PERSONAL, nullptr, SHGFP_TYPE_CURRENT, documents)))
        documents[0] = 0;
    CString folder(documents);
    if (!subFolder.IsEmpty())
        folder += "/" + subFolder;
    return folder;
}

bool CreatePath(const CString& path)
{
    if (path.IsEmpty())
        return false;
    return win::CreateFolderTree(win::ToNativePath(path));
}

CString AddExtension(const CString& path, const CString& ext)
{
    if (ext.IsEmpty())
        return path;
    const CString suffix = "." + ext;
    const int length = path.GetLength(), suffixLength = suffix.GetLength();
    // The length test keeps the pointer inside the string. The dot is part of the comparison:
    // "a.PNG" with "png" stays, but "apng" becomes "apng.png".
    if (length >= suffixLength && strcasecmp(path.GetString() + (length - suffixLength), suffix.GetString()) == 0)
        return path;
    return path + suffix;
}

bool IsExistingFile(const CString& path)
{
    if (path.IsEmpty())
        return false;
    struct stat st
    {
    };
    return ::stat(win::ToNativePath(path).GetString(), &st) == 0;
}
} // namespace quarnet
