#pragma once
// Folders of recorded and saved files: the user's documents, creating folder trees, extensions.

#include "win/String.h"

namespace quarnet
{
// The user's documents folder, followed by a slash and subFolder when that is not empty
// (the folder is not created).
CString GetMyDocumentsFolder(const CString& subFolder);
// Creates the folder and every missing folder above it (either separator); true when the folder
// exists afterwards.
bool CreatePath(const CString& path);
// The path with "." and the extension appended, unless it already ends with them (letter case
// aside) or the extension is empty.
CString AddExtension(const CString& path, const CString& ext);
// Whether a file or folder exists at the path (either separator).
bool IsExistingFile(const CString& path);
} // namespace quarnet
