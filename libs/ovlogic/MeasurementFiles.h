#pragma once
// The files the organiser keeps beside an image for it: its shapes ("<image>.ovshapes"), its turn
// ("<image>.ovrotation"), its palette and scale adjustments ("<image>.ovsettings") and its own
// notations ("<image>.ovnotes"); a shape file found damaged is kept as "<image>.ovshapes.damaged"
// before a save writes over it (a later damaged one as "<image>.ovshapes.damaged.2", ".3" ...). They belong to the
// image: whoever copies, moves, renames or deletes an image takes them along (GetMeasurementFiles). Each is written
// whole through a temporary sibling that is renamed over the old file, so a failed write (a full disk, a folder that
// cannot be written) leaves the old file as it was.

#include "win/String.h"

#include <cstddef>
#include <string>
#include <vector>

namespace quarnet
{
extern const char* const kRotationFileSuffix;
extern const char* const kSettingsFileSuffix;
extern const char* const kImageNotesFileSuffix;
extern const char* const kDamagedShapeFileSuffix;

// The suffixes of an image's organiser files (the shape file's too), in a fixed order.
const std::vector<const char*>& GetMeasurementFileSuffixes();
// The organiser's files of the image that exist now, as full paths.
std::vector<CString> GetMeasurementFiles(const CString& imagePath);
// The length of the damaged-shape suffix the name ends with (".ovshapes.damaged" or
// ".ovshapes.damaged.<number>"); 0 when it ends with none.
int GetDamagedShapeSuffixLength(const CString& name);
// Copies a damaged shape file aside, under the first of "<image>.ovshapes.damaged",
// "<image>.ovshapes.damaged.2" ... that is free, so that no earlier kept file is replaced; a file of
// any size. False with the system's reason; nothing half-written is left then.
bool KeepDamagedShapeFile(const CString& imagePath, const CString& shapeFile, CString& reason);
// Whether a file name ends with one of the suffixes (case as written; the name alone is enough).
// settings: the suffix is the one of the palette adjustments.
bool IsMeasurementDataFileName(const CString& name, bool& settings);

// Writes the bytes as the file's whole content: into a new temporary sibling, flushed to the disk,
// then renamed over the file. False with the system's reason when any step fails; the temporary
// file is gone then and the old file untouched.
bool WriteFileReplacing(const CString& path, const std::string& bytes, CString& reason);
// Deletes the file; a file that is not there counts as deleted.
bool RemoveFileIfPresent(const CString& path, CString& reason);
// The whole content of a file of at most limit bytes; false when it is missing, larger or cannot
// be read.
bool ReadWholeFile(const CString& path, size_t limit, std::string& bytes);
// The message of a file that could not be written, for the user: the file and the reason.
CString FormatFileWriteError(const CString& path, const CString& reason);
// The message of an image whose analysis cannot be written because another program renamed or
// removed the image: what Save gives for it.
CString FormatImageGoneError(const CString& imagePath);
} // namespace quarnet
