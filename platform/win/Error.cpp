/*
 * Keeps a Win32-style last error for each thread and translates errno values into Win32 codes and
 * those codes into English messages. A failing system call's errno goes through
 * SetLastErrorFromErrno, which maps it and stores the code where GetLastError finds it;
 * Win32ErrorText turns a code into words without touching the stored one. Both translations have a
 * default, so any value yields a result.
 */
#include "win/Error.h"

#include "win/RegularFile.h"

#include <cerrno>

namespace
{
// One value per thread, so a failure in one thread does not overwrite the code another is about to
// read.
thread_local DWORD t_lastError = ERROR_SUCCESS;
}

DWORD GetLastError()
{
    return t_lastError;
}

// The value stays until the next call on the same thread. Code that succeeds without calling this
// leaves an older error in place, so GetLastError tells something only after a reported failure.
void SetLastError(DWORD errorCode)
{
    t_lastError = errorCode;
}

namespace quarnet::win
{
// Several errno values share one code, so the mapping cannot be turned back: a read-only file
// system and a missing permission both become ERROR_ACCESS_DENIED.
DWORD Win32ErrorFromErrno(int errnoValue)
{
    switch (errnoValue)
    {
    case 0:
        return ERROR_SUCCESS;
    // Not an errno of the system but a value from RegularFile.h passed through the same channel.
    // It must differ from the errno constants below, or the switch would not compile.
    case kNotARegularFile:
        return kErrorNotARegularFile;
    case ENOENT:
        return ERROR_FILE_NOT_FOUND;
    case ENOTDIR:
        return ERROR_PATH_NOT_FOUND;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR: // Windows refuses to open a folder as a file with "access denied"
        return ERROR_ACCESS_DENIED;
    case EBADF:
        return ERROR_INVALID_HANDLE;
    case ENOMEM:
        return ERROR_NOT_ENOUGH_MEMORY;
    case EEXIST:
        return ERROR_ALREADY_EXISTS;
    case ENOSPC:
    case EDQUOT:
        return ERROR_DISK_FULL;
    case EMFILE:
    case ENFILE:
        return ERROR_TOO_MANY_OPEN_FILES;
    case ENAMETOOLONG:
        return ERROR_FILENAME_EXCED_RANGE;
    case ENOTEMPTY:
        return ERROR_DIR_NOT_EMPTY;
    case EBUSY:
    case ETXTBSY:
        return ERROR_SHARING_VIOLATION;
    // On Linux EWOULDBLOCK is the same number, so a refused non-blocking lock arrives here; a
    // label of its own would be a duplicate.
    case EAGAIN:
        return ERROR_LOCK_VIOLATION;
    case EINVAL:
        return ERROR_INVALID_PARAMETER;
    case EXDEV:
        return ERROR_NOT_SAME_DEVICE;
    case ESPIPE:
        return ERROR_SEEK;
    case EFBIG:
        return ERROR_FILE_TOO_LARGE;
    case ELOOP:
        return ERROR_CANT_RESOLVE_FILENAME;
    case EIO:
        return ERROR_IO_DEVICE;
    case EPIPE:
        return ERROR_BROKEN_PIPE;
    case ENOSYS:
    case EOPNOTSUPP:
        return ERROR_NOT_SUPPORTED;
    case ETIMEDOUT:
        return ERROR_TIMEOUT;
    default:
        return ERROR_GEN_FAILURE;
    }
}

// Covers the codes that Win32ErrorFromErrno can return. Others give their number in decimal, so
// 9999 becomes "Error 9999."
std::string Win32ErrorText(DWORD code)
{
    switch (code)
    {
    case ERROR_SUCCESS:
        return "The operation completed successfully.";
    case ERROR_FILE_NOT_FOUND:
        return "The system cannot find the file specified.";
    case ERROR_PATH_NOT_FOUND:
        return "The system cannot find the path specified.";
    case ERROR_TOO_MANY_OPEN_FILES:
        return "The system cannot open the file.";
    case ERROR_ACCESS_DENIED:
        return "Access is denied.";
    case ERROR_INVALID_HANDLE:
        return "The handle is invalid.";
    case ERROR_NOT_ENOUGH_MEMORY:
        return "Not enough memory resources are available to process this command.";
    case ERROR_NOT_SAME_DEVICE:
        return "The system cannot move the file to a different disk drive.";
    case ERROR_SEEK:
        return "The drive cannot locate a specific area or track on the disk.";
    case ERROR_GEN_FAILURE:
        return "A device attached to the system is not functioning.";
    case ERROR_SHARING_VIOLATION:
        return "The process cannot access the file because it is being used by another process.";
    case ERROR_LOCK_VIOLATION:
        return "The process cannot access the file because another process has locked a portion of the file.";
    case ERROR_NOT_SUPPORTED:
        return "The request is not supported.";
    case ERROR_INVALID_PARAMETER:
        return "The parameter is incorrect.";
    case ERROR_BROKEN_PIPE:
        return "The pipe has been ended.";
    case ERROR_DISK_FULL:
        return "There is not enough space on the disk.";
    case ERROR_DIR_NOT_EMPTY:
        return "The directory is not empty.";
    case ERROR_ALREADY_EXISTS:
        return "Cannot create a file when that file already exists.";
    case ERROR_FILENAME_EXCED_RANGE:
        return "The filename or extension is too long.";
    case ERROR_FILE_TOO_LARGE:
        return "The file size exceeds the limit allowed and cannot be saved.";
    case ERROR_IO_DEVICE:
        return "The request could not be performed because of an I/O device error.";
    case ERROR_TIMEOUT:
        return "This operation returned because the timeout period expired.";
    case ERROR_CANT_RESOLVE_FILENAME:
        return "The name of the file cannot be resolved by the system.";
    case kErrorNotARegularFile:
        return "The file is not a regular file.";
    default:
        return "Error " + std::to_string(code) + ".";
    }
}

// Takes the errno as an argument, so a caller can save it before cleanup calls change it. Passing
// 0 stores ERROR_SUCCESS and so clears the thread's last error.
DWORD SetLastErrorFromErrno(int errnoValue)
{
    const DWORD code = Win32ErrorFromErrno(errnoValue);
    SetLastError(code);
    return code;
}
} // namespace quarnet::win
