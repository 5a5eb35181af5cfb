#include "ovlogic/MeasurementFiles.h"

#include "basalt/TranslatorCSV.h"
#include "ovlogic/OvShapeFile.h"
#include "win/RegularFile.h"
#include "win/WriteAll.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <string_view>
#include <system_error>

namespace quarnet
{
const char* const kRotationFileSuffix = ".ovrotation";
const char* const kSettingsFileSuffix = ".ovsettings";
const char* const kImageNotesFileSuffix = ".ovnotes";
const char* const kDamagedShapeFileSuffix = ".ovshapes.damaged";
const char* const kConflictFileTag = ".conflict";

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

// The suffixes of the files kept aside, without their numbers.
const std::vector<std::string>& KeptAsideSuffixes()
{
    static const std::vector<std::string> suffixes = []
    {
        std::vector<std::string> out{kDamagedShapeFileSuffix};
        for (const char* suffix : {kShapeFileSuffix, kRotationFileSuffix, kSettingsFileSuffix, kImageNotesFileSuffix})
            out.push_back(std::string(suffix) + kConflictFileTag);
        return out;
    }();
    return suffixes;
}

// The longest name the folder of the path allows.
long MeasurementNameMax(const std::string& path)
{
    const size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    const long max = ::pathconf(folder.c_str(), _PC_NAME_MAX);
    return max > 0 ? max : 255;
}

// The template (for mkstemp) of a temporary sibling of the path: its name with ".XXXXXX", cut short
// (at a character's start) where that would be longer than the folder allows, so that images with
// long names keep their analysis too.
std::string TempSiblingTemplate(const std::string& path)
{
    const size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const size_t max = static_cast<size_t>(MeasurementNameMax(path));
    constexpr size_t kRandom = 7; // ".XXXXXX"
    if (name.size() + kRandom > max)
    {
        size_t cut = max > kRandom ? max - kRandom : 0;
        while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80)
            --cut;
        name.resize(cut);
    }
    return folder + name + ".XXXXXX";
}

// Opens a file for reading without waiting on a special file (a FIFO, a device); -1 with the
// reason for anything but a regular file that can be read.
CString RegularFileReason(int error)
{
    return error == win::kNotARegularFile ? TranslateText("OVL0333", "it is not a regular file")
                                          : MeasurementFilesReason(error);
}

int OpenRegularFile(const CString& path, CString& reason)
{
    int error = 0;
    const int fd = win::OpenRegularFileForReading(path, error);
    if (fd < 0)
        reason = RegularFileReason(error);
    return fd;
}

CString MeasurementBaseName(const CString& path)
{
    const int slash = path.ReverseFind('/');
    return slash < 0 ? path : path.Mid(slash + 1);
}

// A name of more than 40 characters as its first 24 and its last 15 (its extension stays), with an
// ellipsis between; cut between characters, never inside one.
CString ShortenNameInTheMiddle(const CString& name)
{
    constexpr size_t kHead = 24, kTail = 15;
    const std::string text = name.GetString();
    std::vector<size_t> starts; // where each character begins
    for (size_t i = 0; i < text.size(); ++i)
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80)
            starts.push_back(i);
    if (starts.size() <= kHead + kTail + 1)
        return name;
    const std::string head = text.substr(0, starts[kHead]);
    const std::string tail = text.substr(starts[starts.size() - kTail]);
    return CString((head + "\xE2\x80\xA6" + tail).c_str());
}
} // namespace

const std::vector<const char*>& GetMeasurementFileSuffixes()
{
    static const std::vector<const char*> suffixes{kShapeFileSuffix, kRotationFileSuffix, kSettingsFileSuffix,
                                                   kImageNotesFileSuffix, kDamagedShapeFileSuffix};
    return suffixes;
}

int GetKeptAsideSuffixLength(const CString& name)
{
    // Looked at for every file of a folder: no text is copied.
    const std::string_view text(name.GetString(), static_cast<size_t>(name.GetLength()));
    // ".<digits>" after a kept suffix: a later file kept beside the first.
    size_t end = text.size();
    size_t at = end;
    while (at > 0 && text[at - 1] >= '0' && text[at - 1] <= '9')
        --at;
    if (at < end)
    {
        if (at == 0 || text[at - 1] != '.')
            return 0;
        end = at - 1;
    }
    const std::string_view stem = text.substr(0, end);
    for (const std::string& kept : KeptAsideSuffixes())
        if (stem.size() > kept.size() && stem.compare(stem.size() - kept.size(), kept.size(), kept) == 0)
            return static_cast<int>(text.size() - (end - kept.size()));
    return 0;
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
    // The other files kept aside (numbered damaged ones, those another program wrote), wherever
    // their numbers stand.
    const std::filesystem::path image(imagePath.GetString());
    const std::string base = image.filename().string();
    const std::string listed = base + kDamagedShapeFileSuffix;
    std::error_code ec;
    std::filesystem::directory_iterator it(image.has_parent_path() ? image.parent_path() : std::filesystem::path("."),
                                           ec),
        end;
    for (; !ec && it != end; it.increment(ec))
    {
        const std::string name = it->path().filename().string();
        std::error_code kind;
        if (name.size() > base.size() && name.compare(0, base.size(), base) == 0 && name != listed &&
            GetKeptAsideSuffixLength(CString(name.c_str())) == static_cast<int>(name.size() - base.size()) &&
            !it->is_directory(kind))
            files.push_back(CString(it->path().string().c_str()));
    }
    return files;
}

bool KeepFileAside(const CString& keptName, const CString& file, CString& kept, CString& reason)
{
    // The file is opened first, without waiting on a special file: only a regular file is kept.
    const int source = OpenRegularFile(file, reason);
    if (source < 0)
        return false;
    // A copy under a private name first, then linked to a free name: a name taken meanwhile is
    // never written over, and a failed copy leaves nothing but what was there.
    std::string temp = TempSiblingTemplate(keptName.GetString());
    const int fd = ::mkstemp(temp.data());
    if (fd < 0)
    {
        reason = MeasurementFilesReason(errno);
        ::close(source);
        return false;
    }
    int error = win::CopyAll(source, fd);
    // The copy is readable as the file was (mkstemp makes it private).
    struct stat sourceInfo
    {
    };
    if (error == 0 && ::fstat(source, &sourceInfo) == 0)
        ::fchmod(fd, sourceInfo.st_mode & 07777);
    ::close(source);
    if (error == 0 && ::fsync(fd) != 0)
        error = errno;
    if (::close(fd) != 0 && error == 0)
        error = errno;
    if (error != 0)
    {
        ::unlink(temp.c_str());
        reason = MeasurementFilesReason(error);
        return false;
    }
    for (int n = 1; n < 100000; ++n)
    {
        CString target = keptName;
        if (n > 1)
            target.AppendFormat(".%d", n);
        if (::link(temp.c_str(), target.GetString()) == 0)
        {
            ::unlink(temp.c_str());
            kept = target;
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
        {
            kept = target;
            return true;
        }
        break;
    }
    error = errno;
    ::unlink(temp.c_str());
    reason = MeasurementFilesReason(error);
    return false;
}

bool KeepDamagedShapeFile(const CString& imagePath, const CString& shapeFile, CString& reason)
{
    CString kept;
    return KeepFileAside(imagePath + kDamagedShapeFileSuffix, shapeFile, kept, reason);
}

bool IsMeasurementDataFileName(const CString& name, bool& settings)
{
    settings = false;
    if (GetKeptAsideSuffixLength(name) > 0)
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
    std::string temp = TempSiblingTemplate(path.GetString());
    const int fd = ::mkstemp(temp.data());
    if (fd < 0)
    {
        reason = MeasurementFilesReason(errno);
        return false;
    }
    int error = win::WriteAll(fd, bytes.data(), bytes.size());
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
    return FillTextPlaces(TranslateText("OVL0300", "The file \"%s\" could not be written: %s."), {path, reason});
}

CString FormatImageGoneError(const CString& imagePath)
{
    return FormatFileWriteError(imagePath + kShapeFileSuffix, TranslateText("OVL0302", "the image is no longer there"));
}

CString FormatImageReplacedError(const CString& imagePath)
{
    return FormatFileWriteError(imagePath + kShapeFileSuffix,
                                TranslateText("OVL0345", "another file now has the image's name"));
}

CompanionRead ReadCompanionFile(const CString& path, size_t limit, std::string& bytes, FileIdentity& identity,
                                CString& reason)
{
    bytes.clear();
    reason.Empty();
    identity = FileIdentity();
    // Opened without waiting: a FIFO or a device under the name must not stop the program.
    int error = 0;
    const int fd = win::OpenRegularFileForReading(path, error);
    if (fd < 0)
    {
        if (error == ENOENT || error == ENOTDIR)
            return CompanionRead::missing;
        StatFileIdentity(path, identity);
        reason = RegularFileReason(error);
        return CompanionRead::unreadable;
    }
    if (!StatFileIdentity(fd, identity))
    {
        reason = MeasurementFilesReason(errno);
        ::close(fd);
        return CompanionRead::unreadable;
    }
    const bool read = win::ReadOpenRegularFile(fd, limit, bytes, error);
    ::close(fd);
    if (read)
        return CompanionRead::read;
    if (error == EFBIG)
        return CompanionRead::tooLarge;
    reason = MeasurementFilesReason(error);
    return CompanionRead::unreadable;
}

CString FormatFileReadError(const CString& path, const CString& reason)
{
    return FillTextPlaces(TranslateText("OVL0330", "The file \"%s\" cannot be read: %s."), {path, reason});
}

CString FormatKeptAsideNotice(const CString& file, const CString& kept)
{
    return FillTextPlaces(TranslateText("OVL0331", "\"%s\" was changed by another program since it was read: "
                                                   "that version is kept as \"%s\", ours is saved."),
                          {MeasurementBaseName(file), MeasurementBaseName(kept)});
}

bool IsCompanionNameTooLong(const CString& imagePath, const char* suffix)
{
    const std::string name = std::string(MeasurementBaseName(imagePath).GetString()) + suffix;
    return static_cast<long>(name.size()) > MeasurementNameMax(imagePath.GetString());
}

CString FormatNameTooLongNotice(const CString& imagePath)
{
    // The reason comes first and the name is cut in the middle, so that a status line shows why.
    return FillTextPlaces(TranslateText("OVL0346", "Changes cannot be saved: the name of \"%s\" is too long "
                                                   "for its analysis files. Give the image a shorter name to "
                                                   "keep them."),
                          {ShortenNameInTheMiddle(MeasurementBaseName(imagePath))});
}

bool HashFileContent(const CString& path, uint64_t& hash)
{
    const int fd = ::open(path.GetString(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return false;
    struct stat info
    {
    };
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode))
    {
        ::close(fd);
        return false;
    }
    // FNV-1a over the bytes, with the length last. Of a very large file (a long sequence) only its
    // head and its tail are read, so that the first change of it does not stall the window.
    constexpr uint64_t kWhole = 64u << 20, kEnd = 4u << 20;
    const auto size = static_cast<uint64_t>(info.st_size);
    uint64_t h = 1469598103934665603ULL;
    std::vector<unsigned char> buffer(1u << 16);
    bool ok = true;
    const auto hashRange = [&](uint64_t from, uint64_t length)
    {
        while (ok && length > 0)
        {
            const ssize_t got =
                ::pread(fd, buffer.data(), static_cast<size_t>(std::min<uint64_t>(length, buffer.size())),
                        static_cast<off_t>(from));
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0)
            {
                // Shorter than it said: another length, another file.
                ok = got == 0;
                h ^= 0xFF;
                return;
            }
            for (ssize_t i = 0; i < got; ++i)
                h = (h ^ buffer[static_cast<size_t>(i)]) * 1099511628211ULL;
            from += static_cast<uint64_t>(got);
            length -= static_cast<uint64_t>(got);
        }
    };
    if (size <= kWhole)
        hashRange(0, size);
    else
    {
        hashRange(0, kEnd);
        hashRange(size - kEnd, kEnd);
    }
    ::close(fd);
    for (int i = 0; i < 8; ++i)
        h = (h ^ ((size >> (8 * i)) & 0xFF)) * 1099511628211ULL;
    hash = h;
    return ok;
}
} // namespace quarnet
