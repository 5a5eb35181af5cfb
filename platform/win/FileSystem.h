#pragma once
// Files and folders through the Win32 functions and the C runtime's path functions. Paths may
// separate their parts with '\' or '/'; they reach the system with '/'. Failures set the calling
// thread's last error (win/Error.h).

#include "win/String.h"
#include "win/Types.h"

struct SECURITY_ATTRIBUTES;
typedef SECURITY_ATTRIBUTES* LPSECURITY_ATTRIBUTES;
typedef int errno_t;

#define INVALID_FILE_ATTRIBUTES ((DWORD)-1)
#define FILE_ATTRIBUTE_READONLY 0x00000001
#define FILE_ATTRIBUTE_HIDDEN 0x00000002
#define FILE_ATTRIBUTE_SYSTEM 0x00000004
#define FILE_ATTRIBUTE_DIRECTORY 0x00000010
#define FILE_ATTRIBUTE_ARCHIVE 0x00000020
#define FILE_ATTRIBUTE_NORMAL 0x00000080
#define FILE_ATTRIBUTE_TEMPORARY 0x00000100

#define MOVEFILE_REPLACE_EXISTING 0x00000001
#define MOVEFILE_COPY_ALLOWED 0x00000002
#define MOVEFILE_WRITE_THROUGH 0x00000008

#define _MAX_PATH 260
#define _MAX_DRIVE 3
#define _MAX_DIR 256
#define _MAX_FNAME 256
#define _MAX_EXT 256

// Attributes of a file or folder (FILE_ATTRIBUTE_*), INVALID_FILE_ATTRIBUTES when it does not exist.
DWORD GetFileAttributes(LPCTSTR path);
// Fails with ERROR_ALREADY_EXISTS when the folder exists, ERROR_PATH_NOT_FOUND when its parent does not.
BOOL CreateDirectory(LPCTSTR path, LPSECURITY_ATTRIBUTES security);
// Removes an empty folder (ERROR_DIR_NOT_EMPTY otherwise).
BOOL RemoveDirectory(LPCTSTR path);
// Deletes a file; folders and read-only files are refused with ERROR_ACCESS_DENIED.
BOOL DeleteFile(LPCTSTR path);
// Renames a file or folder; never replaces an existing one (ERROR_ALREADY_EXISTS). Files move to
// another file system by copy and delete.
BOOL MoveFile(LPCTSTR existing, LPCTSTR newName);
// As MoveFile; MOVEFILE_REPLACE_EXISTING replaces an existing file, MOVEFILE_COPY_ALLOWED allows
// the move to another file system.
BOOL MoveFileEx(LPCTSTR existing, LPCTSTR newName, DWORD flags);
// Copies a file with its permissions and modification time. With failIfExists an existing target
// gives ERROR_FILE_EXISTS; otherwise it is replaced at once when the copy is complete, so a failed
// copy leaves the old target as it was.
BOOL CopyFile(LPCTSTR existing, LPCTSTR newName, BOOL failIfExists);

// The temporary folder (<QUARNET_ROOT>/Temp/, created when missing) with a trailing '/'. Returns
// the length written without the NUL, or the size needed with the NUL when the buffer is short.
DWORD GetTempPath(DWORD bufferLength, LPTSTR buffer);
// Builds "<path>/<first three characters of prefix><4 hex digits>.TMP" into result (MAX_PATH
// characters). With unique = 0 a new number is chosen and the file is created empty; otherwise
// that number is used and nothing is created. Returns the number, 0 on failure.
UINT GetTempFileName(LPCTSTR pathName, LPCTSTR prefix, UINT unique, LPTSTR result);

// Splits a path into drive ("C:" when the second character is a colon), folder (up to and with
// the last separator), file name and extension (from the last dot of the name). Any output may
// be null; outputs are cut to _MAX_DRIVE, _MAX_DIR, _MAX_FNAME, _MAX_EXT characters with the NUL.
void _splitpath(const char* path, char* drive, char* dir, char* fname, char* ext);
// As _splitpath with the sizes of the buffers: EINVAL for a null path or a null buffer with a
// size (or a buffer of size 0), ERANGE (all outputs emptied) when a part does not fit.
errno_t _splitpath_s(const char* path, char* drive, size_t driveSize, char* dir, size_t dirSize, char* fname,
                     size_t fnameSize, char* ext, size_t extSize);
// Joins the parts (a separator after the folder and a dot before the extension when missing)
// into path, which holds _MAX_PATH characters.
void _makepath(char* path, const char* drive, const char* dir, const char* fname, const char* ext);
// The absolute form of a path (relative to the current folder; "." and ".." resolved in the
// text) with '/' separators. With a null buffer the result is allocated with malloc (the caller
// frees it). Returns null (errno ERANGE) when it does not fit in maxLength characters.
char* _fullpath(char* absPath, const char* relPath, size_t maxLength);

namespace quarnet::win
{
// The path with '/' for every '\'.
CString ToNativePath(const CString& path);

// The existing file or folder whose parts match path's without regard to case, preferring an
// exact match at every level (native separators; a relative path stays relative). Empty when
// nothing matches.
CString FindPathNoCase(const CString& path);
} // namespace quarnet::win
