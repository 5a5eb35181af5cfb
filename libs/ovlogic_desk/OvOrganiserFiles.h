#pragma once
// The files the organiser keeps beside an image, named after it: "<image file name>.ov<kind>" in the
// image's folder (its analysis ".ovshapes", its turn ".ovrotation", and whatever else of the
// organiser's own lies there under that name). They belong to the image: copying, moving, renaming
// or deleting the image through the shell carries them along.

#include "win/String.h"
#include "win/Types.h"

#include <map>
#include <vector>

namespace quarnet
{
// The organiser's files of an image (a file; a folder has none), as the disk holds them now.
std::vector<CString> GetImageOrganiserFiles(const CString& imagePath);

// The organiser's files of every image of a folder, by the image's file name (one reading of the
// folder).
std::map<CString, std::vector<CString>> GetFolderOrganiserFiles(const CString& folderPath);

// Whether a file name is "<image name>.ov<kind>"; imageName receives the image's file name.
BOOL SplitOrganiserFileName(const CString& name, CString* imageName = nullptr);

// Makes the shell's verbs carry an image's organiser files along (done once at start).
void CarryImageOrganiserFiles();
} // namespace quarnet
