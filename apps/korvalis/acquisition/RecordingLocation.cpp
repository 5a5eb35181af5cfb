/*
 * Turns a directory and a file-name pattern into the paths recordings are written to, and claims
 * new files without overwriting existing ones. A location keeps its directory as entered and
 * corrects it when read; it is also the tag replacer of its own name builder, so the project's
 * name is looked up each time a name is made. The running location adds the index found in the
 * folder, a repeat count and the last name. FindNextIndex belongs before the first name, since it
 * resets those counters. After that a path is made or claimed, and frame paths build on its name.
 */
#include "korvalis/acquisition/RecordingLocation.h"

#include "afx/MessageBox.h"
#include "basalt/CorrectFileName.h"
#include "basalt/FolderPaths.h"
#include "basalt/TranslatorCSV.h"
#include "korvalis/automation/ProjectManager.h"
#include "korvalis/shell/ApplicationInfo.h"
#include "win/FileSystem.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace quarnet
{
namespace
{
// Stored in patterns in place of the project's name. The replacer methods below receive the tag
// without its brackets, as "project".
constexpr const char* kProjectTag = "<project>";

bool IsSeparator(char c)
{
    return c == '\\' || c == '/';
}

CString ProjectName()
{
    return ProjectManager::Instance().GetProjectName();
}

// What the name builder puts between a name and its tags.
bool IsLocationNameSeparator(char c)
{
    return c == '_' || c == '-' || c == '.' || c == ' ';
}
} // namespace

// The builder gets this object as its replacer, so it must not outlive the location.
RecordingLocation::RecordingLocation(const CString& directory, const CString& pattern, int flags)
    : m_directory(directory), m_pattern(pattern), m_flags(flags), m_builder(this)
{
}

// For "/data/run_<counter>" the cut is at 5, which gives the directory "/data" and the pattern
// "run_<counter>". Without a separator the directory stays empty, and with one at the very end the
// pattern does; IsValid refuses both.
RecordingLocation::RecordingLocation(const CString& path, int flags) : m_flags(flags), m_builder(this)
{
    int cut = -1;
    for (int i = path.GetLength() - 1; i >= 0; --i)
        if (IsSeparator(path[i]))
        {
            cut = i;
            break;
        }
    if (cut < 0)
        m_pattern = path;
    else
    {
        // A root folder keeps its separator.
        m_directory = path.Left(cut == 0 ? 1 : cut);
        m_pattern = path.Mid(cut + 1);
    }
}

RecordingLocation::RecordingLocation(const CString& directory, const SimplifiedNameBuilderTags& tags, int flags)
    : m_directory(directory), m_flags(flags), m_builder(this)
{
    SimplifiedNameBuilderTags own = tags;
    const CString project = ProjectName();
    // Without the check for an empty project name, an empty name text would match it and turn into
    // the tag.
    if (!project.IsEmpty() && own.nameText == project)
        own.nameText = kProjectTag;
    m_pattern = CNameBuilder::MakeNameWithTags(own);
}

// The builder is made anew with this object rather than copied, so that it asks the copy for tag
// values and not the original, which may be gone by then. The bases are default-constructed too,
// so the references held on the original are not carried over.
RecordingLocation::RecordingLocation(const RecordingLocation& other)
    : IRefCounterBase(), IRefCounterT<CRefCountMultiThreadModel>(), NameTagReplacer(), m_directory(other.m_directory),
      m_pattern(other.m_pattern), m_flags(other.m_flags), m_builder(this)
{
}

CRefcountPtr<RecordingLocation> RecordingLocation::InitDefault(const CString& nameText)
{
    const CString product = GetProductNameWithoutCompany(CreateApplicationInfo());
    const CString clips = TranslateText("QV001915", "Clips");
    // Without a product name the folder is just the translated "Clips", with no leading space.
    const CString folder = GetMyDocumentsFolder(product.IsEmpty() ? clips : product + " " + clips);
    SimplifiedNameBuilderTags tags;
    tags.nameText = nameText;
    tags.digits = 0;
    return CRefcountPtr<RecordingLocation>(new RecordingLocation(folder, tags, kFramesInOneFile));
}

bool RecordingLocation::IsEqual(const RecordingLocation& other) const
{
    // Compares the directory text as entered, so two spellings of one folder, such as "a/b" and
    // "a\b", count as different.
    return m_directory == other.m_directory && m_pattern == other.m_pattern && m_flags == other.m_flags;
}

void RecordingLocation::SetFramesInOneFile(bool oneFile)
{
    // The other bits stay as they are: flags 3 become 2 when the frames no longer share one file.
    m_flags = oneFile ? (m_flags | kFramesInOneFile) : (m_flags & ~kFramesInOneFile);
}

bool RecordingLocation::IsValid() const
{
    return !m_directory.IsEmpty() && !m_pattern.IsEmpty();
}

bool RecordingLocation::Validate(CString* message) const
{
    if (IsValid())
        return true;
    if (message)
        *message = TranslateText("SD078", "Storage location is invalid!");
    return false;
}

bool RecordingLocation::ValidateOrWarn(SetupPageSelector* dialog, CWnd* page) const
{
    CString message;
    if (Validate(&message))
        return true;
    // The page is selected before the box opens, because the box blocks until it is closed and the
    // user should see the page behind it.
    if (dialog)
        dialog->SelectPage(page);
    AfxMessageBox(message, MB_OK | MB_ICONWARNING);
    return false;
}

CString RecordingLocation::GetDirectory() const
{
    // Shown, handed to dialogs and joined with names: in this system's own spelling, whatever a
    // stored location used.
    return win::ToNativePath(MakeCorrectPathName(m_directory));
}

int RecordingLocation::LookAtFolder(uint64_t bytes) const
{
    const std::string folder = win::ToNativePath(GetDirectory()).str();
    struct stat st = {};
    // Only a missing folder is made here. Any other failure of stat falls through to the access
    // check, which reports its own errno.
    if (::stat(folder.c_str(), &st) != 0 && errno == ENOENT)
    {
        std::error_code made;
        // Makes missing parent folders as well, and the error_code overload reports a failure
        // instead of throwing.
        std::filesystem::create_directories(folder, made);
        if (made)
            return made.value();
    }
    // A read-only volume, a folder without the rights, or something else than a folder.
    if (::access(folder.c_str(), W_OK | X_OK) != 0)
        return errno;
    // f_bavail counts the blocks open to unprivileged users, in units of f_frsize: 1000 blocks of
    // 4096 hold 4096000 bytes, so a request for 5000000 gives ENOSPC. The cast makes the product
    // 64 bits wide. If the volume cannot be queried, this check is passed over.
    struct statvfs volume = {};
    if (::statvfs(folder.c_str(), &volume) == 0 && static_cast<uint64_t>(volume.f_bavail) * volume.f_frsize < bytes)
        return ENOSPC;
    // The soft limit is the one that applies to writes. A file of exactly that size still passes.
    rlimit limit = {};
    if (::getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY &&
        static_cast<uint64_t>(limit.rlim_cur) < bytes)
        return EFBIG;
    return 0;
}

CString RecordingLocation::GetPathPattern() const
{
    CString path = m_directory;
    if (path.IsEmpty() || !IsSeparator(path[path.GetLength() - 1]))
        path += "/";
    return path + m_pattern;
}

void RecordingLocation::GetSimplifiedTags(SimplifiedNameBuilderTags& tags) const
{
    CNameBuilder::ConvertToSimplifiedTags(m_pattern, tags);
    // Undoes the replacement made by the constructor from tags, so the user sees the current
    // project's name.
    if (tags.nameText == kProjectTag)
        tags.nameText = ProjectName();
}

CString RecordingLocation::GetPatternWithoutTags() const
{
    // A name of tags alone has no plain part: what stood between the tags ("<project>_<counter>"
    // leaves "_") is no name, and an empty one would be corrected into "_".
    const CString plain = CNameBuilder::ClearTags(m_pattern);
    const std::string& text = plain.str();
    // Also true for an empty text, so a pattern made of tags without separators gives an empty
    // result here too.
    if (std::all_of(text.begin(), text.end(), IsLocationNameSeparator))
        return CString();
    return MakeCorrectFileName(plain, CString());
}

CString RecordingLocation::GetSuggestedFilePath() const
{
    // The plain part of the pattern comes first, then the project's name if the pattern holds its
    // tag, and "record" as the last resort.
    CString name = GetPatternWithoutTags();
    if (name.IsEmpty())
        name = m_pattern.Find(kProjectTag) >= 0 ? MakeCorrectFileName(ProjectName(), CString())
                                                : TranslateText("QV001788", "record");
    return GetDirectory() + "/" + name;
}

bool RecordingLocation::HasTimeTag() const
{
    return CNameBuilder::TestTags(m_pattern, CNameBuilder::IsTimeTag);
}

bool RecordingLocation::HasFrameTagTag() const
{
    return CNameBuilder::TestTags(m_pattern, CNameBuilder::IsFrameTagTag);
}

CString RecordingLocation::GetSampleFileName() const
{
    return MakeCorrectFileName(m_builder.MakeSampleName(m_pattern), CString());
}

CString RecordingLocation::GetTagValue(const CString& tag)
{
    // Corrected because a project's name may hold characters that a file name may not. Any other
    // tag gives an empty text.
    return tag == "project" ? MakeCorrectFileName(ProjectName(), CString()) : CString();
}

CString RecordingLocation::GetTagRegexp(const CString& tag)
{
    // Uses the same corrected name as GetTagValue, or the expression would miss files already
    // written. The name is escaped so that a dot or bracket in it matches literally.
    return tag == "project" ? "(" + RegExScreen(MakeCorrectFileName(ProjectName(), CString())) + ")" : CString();
}

CString RecordingLocation::GetTagSampleValue(const CString& tag)
{
    return GetTagValue(tag);
}

RunningRecordingLocation::RunningRecordingLocation(const CRefcountPtr<RecordingLocation>& location)
    : m_location(location)
{
}

void RunningRecordingLocation::FindNextIndex(bool reuseLast)
{
    if (m_indexSearched)
        return;
    // Set before the search, so later calls return at once, whatever reuseLast they pass, and the
    // index stays fixed for the whole recording.
    m_indexSearched = true;
    int group = 0;
    const CString expression = m_location->GetNameBuilder().MakeRegexp(m_location->GetPattern(), group);
    m_nextIndex = FileNameNextIndexFinder(expression, group, "*").FindNextIndex(m_location->GetDirectory());
    // With 7 as the highest counter in the folder the search gives 8, and reuseLast takes it back
    // to 7.
    if (reuseLast && m_nextIndex > 1)
        --m_nextIndex;
    m_count = 0;
    m_lastName.Empty();
    m_frameIndex = 1;
    m_frameCount = 0;
}

// Changes no state: the same time and text give the same name until the count or the index moves.
CString RunningRecordingLocation::MakeFileName(double time, const CString& text) const
{
    NameBuilderData data;
    data.time = time;
    data.count = m_count;
    data.index = m_nextIndex;
    data.text = text;
    return MakeCorrectFileName(m_location->GetNameBuilder().MakeName(m_location->GetPattern(), data), CString());
}

CString RunningRecordingLocation::DirectoryWithSeparator() const
{
    CString directory = m_location->GetDirectory();
    if (directory.IsEmpty() || !IsSeparator(directory[directory.GetLength() - 1]))
        directory += "/";
    return directory;
}

CString RunningRecordingLocation::MakeFilePath(double time, const CString& text)
{
    CString name = MakeFileName(time, text);
    // Compared without letter case, because some file systems treat such names as one file. Only
    // the previous name is checked, not the folder.
    if (name.CompareNoCase(m_lastName) == 0)
    {
        ++m_count;
        name = MakeFileName(time, text);
    }
    m_lastName = name;
    // A new recording file starts its frame numbering afresh.
    m_frameIndex = 1;
    m_frameCount = 0;
    return DirectoryWithSeparator() + name;
}

CString RunningRecordingLocation::MakeFreeFilePath(double time, const CString& text,
                                                   std::initializer_list<CString> extensions)
{
    return MakeFreeFilePath(time, text,
                            [&](const CString& path)
                            {
                                for (const CString& extension : extensions)
                                    if (IsExistingFile(extension.IsEmpty() ? path : path + "." + extension))
                                        return true;
                                return false;
                            });
}

CString RunningRecordingLocation::MakeFreeFilePath(double time, const CString& text,
                                                   const std::function<bool(const CString&)>& taken)
{
    // Each try looks at a few paths; a folder holding this many recordings of one name is not
    // looked through further.
    constexpr int kMostTries = 100000;
    // Saved before MakeFilePath changes them, so that TakeBackLastClaim can return to this point.
    m_claimCount = m_count;
    m_claimLastName = m_lastName;
    CString path = MakeFilePath(time, text);
    for (int tries = 0; taken(path); ++tries)
    {
        if (tries == kMostTries)
            return CString();
        // The name is made directly, not through MakeFilePath, so each round raises the count by
        // exactly one. If the names for counts 0 and 1 are taken, a search starting at 0 ends with
        // count 2.
        ++m_count;
        m_lastName = MakeFileName(time, text);
        path = DirectoryWithSeparator() + m_lastName;
    }
    return path;
}

bool RunningRecordingLocation::ClaimFreeFile(double time, const CString& text, const CString& extension,
                                             std::initializer_list<CString> siblings, const FileCreator& create,
                                             CString& path)
{
    // Cuts the extension's length off the end and puts the other one there: "run.seq" with "seq"
    // and "raw" gives "run.raw". Siblings must therefore be written like the extension, both with
    // the dot or both without.
    const auto sibling = [&extension](const CString& file, const CString& other)
    { return file.Left(file.GetLength() - extension.GetLength()) + other; };
    const auto taken = [&](const CString& base)
    {
        const CString file = AddExtension(base, extension);
        if (IsExistingFile(file))
            return true;
        for (const CString& other : siblings)
            if (IsExistingFile(sibling(file, other)))
                return true;
        return false;
    };
    // A name whose file could not be made is no name of the recording: the next try makes it
    // again, so that a target that refuses files is retried under one name, not a new one each time.
    const int count = m_count;
    // Kept locally because every MakeFreeFilePath call below overwrites the claim members.
    const CString lastName = m_lastName;
    // A name taken between the look and the creation is passed by as well, a few times over.
    path.Empty();
    for (int tries = 0; tries < 16; ++tries)
    {
        const CString free = MakeFreeFilePath(time, text, taken);
        if (free.IsEmpty())
            break;
        path = AddExtension(free, extension);
        const int made = create(path);
        if (made == 0)
        {
            // Points back to before the first try, not the last, so taking the claim back also
            // undoes the names passed by on the way.
            m_claimCount = count;
            m_claimLastName = lastName;
            return true;
        }
        // EEXIST means another file appeared first. The next round makes the same name again,
        // finds it equal to the last one and raises the count. Any other error would hit the next
        // name as well, so the loop ends.
        if (made != EEXIST)
            break;
    }
    m_count = m_claimCount = count;
    m_lastName = m_claimLastName = lastName;
    return false;
}

CRefcountPtr<CKaloSqWriter> RunningRecordingLocation::ClaimSequenceFile(double time, const CString& text,
                                                                        CKaloSqWriter::factory& factory,
                                                                        std::initializer_list<CString> siblings,
                                                                        CString& path, CString& error)
{
    CRefcountPtr<CKaloSqWriter> writer;
    int reason = 0;
    const auto create = [&](const CString& candidate)
    {
        writer = factory.CreateNew(candidate, &reason);
        // A failure without a reason becomes EIO, since 0 would tell ClaimFreeFile that the file
        // was made.
        return writer ? 0 : reason != 0 ? reason : EIO;
    };
    error.Empty();
    if (!ClaimFreeFile(time, text, factory.GetExtension(), siblings, create, path))
    {
        // Every free name was taken meanwhile, or none was free at all.
        error = FailedToCreateFileText(path, reason != 0 ? reason : EEXIST);
        return CRefcountPtr<CKaloSqWriter>();
    }
    return writer;
}

// Calling it twice does no harm, as the saved values stay. The frame counters are left alone.
void RunningRecordingLocation::TakeBackLastClaim()
{
    m_count = m_claimCount;
    m_lastName = m_claimLastName;
}

CString RunningRecordingLocation::MakeFramePath(double time, const CString& text)
{
    // Called for its side effect: it sets the last name, which serves as the frames' folder.
    if (m_lastName.IsEmpty())
        MakeFilePath(time, text);
    NameBuilderData data;
    data.time = time;
    data.perFrame = true;
    data.count = m_frameCount;
    data.index = m_frameIndex;
    data.text = text;
    const CString name =
        MakeCorrectFileName(m_location->GetNameBuilder().MakeName(m_location->GetPattern(), data), CString());
    // Raised after the name is made, so the first frame gets count 0. The frame index stays at 1
    // throughout, and the folder is not searched for existing files.
    ++m_frameCount;
    return DirectoryWithSeparator() + m_lastName + "/" + name;
}

CString FailedToCreateFileText(const CString& path, int error)
{
    CString text;
    // A translation must keep both %s in this order, path first and reason second. An error of 0
    // is shown as EIO, so the text never gives success as the reason.
    text.Format(TranslateText("Failed to create file '%s': %s.").GetString(), path.GetString(),
                std::strerror(error != 0 ? error : EIO));
    return text;
}
} // namespace quarnet
