#pragma once
// The files the organiser keeps beside an image for it: its shapes ("<image>.ovshapes"), its turn
// ("<image>.ovrotation"), its palette and scale adjustments ("<image>.ovsettings") and its own
// notations ("<image>.ovnotes"); a shape file found damaged is kept as "<image>.ovshapes.damaged"
// before a save writes over it (a later damaged one as "<image>.ovshapes.damaged.2", ".3" ...), and a file that
// another program wrote after it was read is kept as "<file>.conflict" (".conflict.2" ...) before a save writes
// ours in its place. They belong to the image: whoever copies, moves, renames or deletes an image takes them along
// (GetMeasurementFiles). Each is written whole through a temporary sibling that is renamed over the old file, so a
// failed write (a full disk, a folder that cannot be written) leaves the old file as it was.

#include "kalo/core/FileIdentity.h"
#include "win/String.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace quarnet
{
extern const char* const kRotationFileSuffix;
extern const char* const kSettingsFileSuffix;
extern const char* const kImageNotesFileSuffix;
extern const char* const kDamagedShapeFileSuffix;
// Added to the name of an organiser file that another program changed since it was read, when it
// is kept aside ("a.jpg.ovshapes.conflict").
extern const char* const kConflictFileTag;

// The suffixes of an image's organiser files (the shape file's too), in a fixed order.
const std::vector<const char*>& GetMeasurementFileSuffixes();
// The organiser's files of the image that exist now, as full paths.
std::vector<CString> GetMeasurementFiles(const CString& imagePath);
// The length of the suffix of a file kept aside that the name ends with (".ovshapes.damaged",
// ".ovshapes.damaged.<number>", "<organiser suffix>.conflict", "<organiser suffix>.conflict.<number>");
// 0 when it ends with none.
int GetKeptAsideSuffixLength(const CString& name);
// Copies a file aside, under the first of "<keptName>", "<keptName>.2" ... that is free, so that
// no earlier kept file is replaced; a regular file of any size (a special file is never opened for
// long). kept receives the name taken. False with the system's reason; nothing half-written is
// left then.
bool KeepFileAside(const CString& keptName, const CString& file, CString& kept, CString& reason);
// A damaged shape file kept aside as "<image>.ovshapes.damaged" (KeepFileAside).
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
// The same for an image whose name another file took since it was read: the changes made on the
// image read cannot be written beside that file.
CString FormatImageReplacedError(const CString& imagePath);

// How reading an organiser file beside an image went.
enum class CompanionRead
{
    read,      // bytes hold the whole file
    missing,   // there is no such file
    tooLarge,  // larger than the limit: not one of ours as it stands (damaged)
    unreadable // there, but it cannot be read (no permission, not a regular file, an input error)
};
// Reads an organiser file whole without waiting on a special file; identity receives what the file
// was when read (when it is there), reason the system's reason when it cannot be read.
CompanionRead ReadCompanionFile(const CString& path, size_t limit, std::string& bytes, FileIdentity& identity,
                                CString& reason);
// The message of a file that is there but cannot be read: the file and the reason.
CString FormatFileReadError(const CString& path, const CString& reason);
// What the status line says when a save found a file written by another program since it was read
// and kept it aside before writing ours.
CString FormatKeptAsideNotice(const CString& file, const CString& kept);
// Whether the name of the image's organiser file with this suffix is longer than its folder
// allows: such an image cannot keep that part of its analysis.
bool IsCompanionNameTooLong(const CString& imagePath, const char* suffix);
// What the user is told at the first change of an image whose name is too long for its analysis
// files: the reason first, then the name (cut in the middle when long).
CString FormatNameTooLongNotice(const CString& imagePath);
// A hash of the file's bytes (of a file over 64 MiB: of its first and last 4 MiB and its length),
// which tells a copy of the same bytes from another file; false when it cannot be read.
bool HashFileContent(const CString& path, uint64_t& hash);
} // namespace quarnet
