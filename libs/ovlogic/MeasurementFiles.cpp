#include "ovlogic/MeasurementFiles.h"

#include "basalt/TranslatorCSV.h"
#include "ovlogic/OvShapeFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>

namespace quarnet
{
const char* const kRotationFileSuffix = ".ovrotation";
const char* const kSettingsFileSuffix = ".ovsettings";
const char* const kImageNotesFileSuffix = ".ovnotes";
const char* const kDamagedShapeFileSuffix = ".ovshapes.damaged";

namespace
{
CString MeasurementFilesReason(int error)
{
    return CString(std::strerror(error != 0 ? error : EIO));
}

bool MeasurementFileEndsWith(const CString& name, const char* suffix)
{
    const int length = static_cast<int>(std::strlen(suffix));
    return name.GetLength() > length && name.Right(length) == suffix;
}
} // namespace

const std::vector<const char*>& GetMeasurementFileSuffixes()
{
    static const std::vector<const char*> suffixes{kShapeFileSuffix, kRotationFileSuffix, kSettingsFileSuffix,
                                                   kImageNotesFileSuffix, kDamagedShapeFileSuffix};
    return suffixes;
}

std::vector<CString> GetMeasurementFiles(const CString& imagePath)
{
    std::vector<CString> files;
    if (imagePath.IsEmpty())
        return files;
    for (const char* suffix : GetMeasurementFileSuffixes())
    {
        const CString path = imagePath + suffix;
        struct stat info
        {
        };
        if (::lstat(path.GetString(), &info) == 0 && !S_ISDIR(info.st_mode))
            files.push_back(path);
    }
    return files;
}

bool IsMeasurementDataFileName(const CString& name, bool& settings)
{
    settings = false;
    for (const char* suffix : GetMeasurementFileSuffixes())
        if (MeasurementFileEndsWith(name, suffix))
        {
            settings = suffix == kSettingsFileSuffix;
            return true;
        }
    return false;
}

bool WriteFileReplacing(const CString& path, const std::string& bytes, CString& reason)
{
    // A unique sibling: two programs saving at once never write into each other's file.
    std::string temp = std::string(path.GetString()) + ".XXXXXX";
    const int fd = ::mkstemp(temp.data());
    if (fd < 0)
    {
        reason = MeasurementFilesReason(errno);
        return false;
    }
    int error = 0;
    size_t done = 0;
    while (done < bytes.size())
    {
        const ssize_t wrote = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (wrote < 0)
        {
            if (errno == EINTR)
                continue;
            error = errno;
            break;
        }
        done += static_cast<size_t>(wrote);
    }
    // A full disk may only show when the data reach it.
    if (error == 0 && ::fsync(fd) != 0)
        error = errno;
    // The new file is readable as the old one was (mkstemp makes it private).
    if (error == 0)
    {
        struct stat old
        {
        };
        const mode_t mode = ::stat(path.GetString(), &old) == 0 ? (old.st_mode & 07777) : 0644;
        ::fchmod(fd, mode);
    }
    if (::close(fd) != 0 && error == 0)
        error = errno;
    if (error == 0 && ::rename(temp.c_str(), path.GetString()) != 0)
        error = errno;
    if (error != 0)
    {
        ::unlink(temp.c_str());
        reason = MeasurementFilesReason(error);
        return false;
    }
    return true;
}

bool RemoveFileIfPresent(const CString& path, CString& reason)
{
    if (::unlink(path.GetString()) == 0 || errno == ENOENT)
        return true;
    reason = MeasurementFilesReason(errno);
    return false;
}

bool ReadWholeFile(const CString& path, size_t limit, std::string& bytes)
{
    bytes.clear();
    struct stat info
    {
    };
    if (::stat(path.GetString(), &info) != 0 || !S_ISREG(info.st_mode) || static_cast<size_t>(info.st_size) > limit)
        return false;
    std::ifstream in(path.GetString(), std::ios::binary);
    if (!in)
        return false;
    bytes.resize(static_cast<size_t>(info.st_size));
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    bytes.resize(static_cast<size_t>(in.gcount()));
    return !in.bad();
}

CString FormatFileWriteError(const CString& path, const CString& reason)
{
    CString text = TranslateText("OVL0300", "The file \"%s\" could not be written: %s.");
    // Filled by hand: a translation without the two places must not read past its arguments.
    const int first = text.Find("%s");
    if (first >= 0)
        text = text.Left(first) + path + text.Mid(first + 2);
    const int second = first >= 0 ? text.Find("%s", first + path.GetLength()) : -1;
    if (second >= 0)
        text = text.Left(second) + reason + text.Mid(second + 2);
    return text;
}
} // namespace quarnet
