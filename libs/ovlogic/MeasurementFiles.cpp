#include "ovlogic/MeasurementFiles.h"

#include "basalt/TranslatorCSV.h"
#include "ovlogic/OvShapeFile.h"
#include "win/RegularFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <system_error>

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

int GetDamagedShapeSuffixLength(const CString& name)
{
    const int base = static_cast<int>(std::strlen(kDamagedShapeFileSuffix));
    if (MeasurementFileEndsWith(name, kDamagedShapeFileSuffix))
        return base;
    // ".<digits>" after the suffix: a later damaged file kept beside the first.
    int at = name.GetLength();
    while (at > 0 && name[at - 1] >= '0' && name[at - 1] <= '9')
        --at;
    if (at == name.GetLength() || at - 1 <= base || name[at - 1] != '.' ||
        name.Mid(at - 1 - base, base) != kDamagedShapeFileSuffix)
        return 0;
    return name.GetLength() - (at - 1 - base);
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
    // The numbered damaged files, wherever their numbers stand.
    const std::filesystem::path image(imagePath.GetString());
    const std::string stem = image.filename().string() + kDamagedShapeFileSuffix + ".";
    std::error_code ec;
    std::filesystem::directory_iterator it(image.has_parent_path() ? image.parent_path() : std::filesystem::path("."),
                                           ec),
        end;
    for (; !ec && it != end; it.increment(ec))
    {
        const std::string name = it->path().filename().string();
        std::error_code kind;
        if (name.size() > stem.size() && name.compare(0, stem.size(), stem) == 0 &&
            GetDamagedShapeSuffixLength(CString(name.c_str())) ==
                static_cast<int>(name.size() - image.filename().string().size()) &&
            !it->is_directory(kind))
            files.push_back(CString(it->path().string().c_str()));
    }
    return files;
}

bool KeepDamagedShapeFile(const CString& imagePath, const CString& shapeFile, CString& reason)
{
    // A copy under a private name first, then linked to a free name: a name taken meanwhile is
    // never written over, and a failed copy leaves nothing but what was there.
    std::string temp = std::string(imagePath.GetString()) + kDamagedShapeFileSuffix + ".XXXXXX";
    const int fd = ::mkstemp(temp.data());
    if (fd < 0)
    {
        reason = MeasurementFilesReason(errno);
        return false;
    }
    ::close(fd);
    std::error_code ec;
    std::filesystem::copy_file(shapeFile.GetString(), temp, std::filesystem::copy_options::overwrite_existing, ec);
    if (ec)
    {
        ::unlink(temp.c_str());
        reason = CString(ec.message().c_str());
        return false;
    }
    for (int n = 1; n < 100000; ++n)
    {
        CString target = imagePath + kDamagedShapeFileSuffix;
        if (n > 1)
            target.AppendFormat(".%d", n);
        if (::link(temp.c_str(), target.GetString()) == 0)
        {
            ::unlink(temp.c_str());
            return true;
        }
        if (errno == EEXIST)
            continue;
        // File systems without links (a camera's card): the name is checked, then taken.
        struct stat info
        {
        };
        if (::lstat(target.GetString(), &info) == 0)
            continue;
        if (::rename(temp.c_str(), target.GetString()) == 0)
            return true;
        break;
    }
    const int error = errno;
    ::unlink(temp.c_str());
    reason = MeasurementFilesReason(error);
    return false;
}

bool IsMeasurementDataFileName(const CString& name, bool& settings)
{
    settings = false;
    if (GetDamagedShapeSuffixLength(name) > 0)
        return true;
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
    // A regular file only, and the open never waits (a FIFO under a companion's name).
    int error = 0;
    return win::ReadRegularFile(path, limit, bytes, error);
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

CString FormatImageGoneError(const CString& imagePath)
{
    return FormatFileWriteError(imagePath + kShapeFileSuffix, TranslateText("OVL0302", "the image is no longer there"));
}
} // namespace quarnet
