#pragma once
// Where recorded and saved frames go: a directory, a file-name pattern and flags. A running
// location hands out the file names of one recording: it finds the first free counter in the
// directory once and keeps names of the recording apart.
//
// Patterns are those of the name builder (basalt/NameBuilder.h: "<counter>", "<date>", "<time>",
// "<tag>" ...) with one tag of the program's own, "<project>": the current project's name.

#include "basalt/NameBuilder.h"
#include "basalt/RefCount.h"
#include "kalo/types/KaloSq.h"
#include "win/String.h"

#include <cstdint>
#include <functional>
#include <initializer_list>

class CWnd;

namespace quarnet
{
// The automation setup dialog as a location's warning sees it: it brings a page to the front.
class SetupPageSelector
{
public:
    virtual ~SetupPageSelector() = default;
    virtual void SelectPage(CWnd* page) = 0;
};

class RecordingLocation : public IRefCounterT<CRefCountMultiThreadModel>, public NameTagReplacer
{
public:
    // Bit value 1: all frames of one recording go into one file.
    static constexpr int kFramesInOneFile = 1;
    // Bit value 2 (the image recorder's): all recordings of one run go into the same file or folder.
    static constexpr int kCyclesTogether = 2;

    RecordingLocation(const CString& directory, const CString& pattern, int flags);
    // The path is split at its last folder separator into directory and pattern.
    RecordingLocation(const CString& path, int flags);
    // A name text equal to the current project's name is kept as "<project>", so the location
    // follows the project's name.
    RecordingLocation(const CString& directory, const SimplifiedNameBuilderTags& tags, int flags);
    RecordingLocation(const RecordingLocation& other);
    RecordingLocation& operator=(const RecordingLocation&) = delete;
    // Shared locations are held by CRefcountPtr; a caller's own copy may live on the stack.
    ~RecordingLocation() override = default;

    // The documents folder's "<product> Clips" with the name text and a counter, one file.
    static CRefcountPtr<RecordingLocation> InitDefault(const CString& nameText);

    bool IsEqual(const RecordingLocation& other) const;
    bool HasFlag(int mask) const { return (m_flags & mask) != 0; }
    int GetFlags() const { return m_flags; }
    void SetFramesInOneFile(bool oneFile);
    // Directory and pattern both set.
    bool IsValid() const;
    // False for an invalid location, with "Storage location is invalid!" in message when given.
    bool Validate(CString* message) const;
    // False after a warning box for an invalid location; the dialog (when given) shows the page.
    bool ValidateOrWarn(SetupPageSelector* dialog, CWnd* page) const;

    // The directory made a valid path.
    CString GetDirectory() const;
    // Whether a file of bytes can be made in the directory now, looked at without writing: a
    // missing directory is made first, as a first recording makes it; then new names must be
    // allowed in it, and the bytes must fit on its volume and under the process's file size limit.
    // 0 when they can, else the errno value that says why not (EROFS, EACCES, ENOSPC, EFBIG ...).
    int LookAtFolder(uint64_t bytes) const;
    const CString& GetPattern() const { return m_pattern; }
    // The directory as entered, a separator unless it ends in one, then the pattern.
    CString GetPathPattern() const;
    // The pattern's simplified form, "<project>" shown as the project's name.
    void GetSimplifiedTags(SimplifiedNameBuilderTags& tags) const;
    // The pattern without its tags, made a valid file name; empty when only tags and the
    // separators between them remain.
    CString GetPatternWithoutTags() const;
    // The folder and a name to offer in a file dialog.
    CString GetSuggestedFilePath() const;
    bool HasTimeTag() const;
    bool HasFrameTagTag() const;
    // The name the first file of a recording would get now.
    CString GetSampleFileName() const;
    const CNameBuilder& GetNameBuilder() const { return m_builder; }

    // The program's tags ("project").
    CString GetTagValue(const CString& tag) override;
    CString GetTagRegexp(const CString& tag) override;
    CString GetTagSampleValue(const CString& tag) override;

private:
    CString m_directory;
    CString m_pattern;
    int m_flags;
    CNameBuilder m_builder;
};

class RunningRecordingLocation : public IRefCounterT<CRefCountMultiThreadModel>
{
public:
    explicit RunningRecordingLocation(const CRefcountPtr<RecordingLocation>& location);

    const CRefcountPtr<RecordingLocation>& GetLocation() const { return m_location; }
    // Runs once: the next index is one above every counter that names in the directory carry
    // (1 when none); with reuseLast one less, not below 1.
    void FindNextIndex(bool reuseLast);
    int GetNextIndex() const { return m_nextIndex; }
    CString MakeFileName(double time, const CString& text) const;
    // The path of the recording's next file, without extension; a name equal to the last one
    // (letter case aside) is made again with the next repeat count.
    CString MakeFilePath(double time, const CString& text);
    // As MakeFilePath, for a recording that must not overwrite an earlier one: while a file or
    // folder the recording would write exists (the path itself for an empty extension, else the
    // path with that extension), the name is made again with the next repeat count. The next
    // index stays as it is. Empty when no free name was found.
    CString MakeFreeFilePath(double time, const CString& text, std::initializer_list<CString> extensions);
    // As above, with the test of a taken name given: it receives the path without extension.
    CString MakeFreeFilePath(double time, const CString& text, const std::function<bool(const CString&)>& taken);
    // How a claim makes a recording's file: 0 when it made the file new (never opening or emptying
    // one that exists, nor following a link in its place), EEXIST when the name was taken
    // meanwhile, another errno value when the file cannot be made.
    using FileCreator = std::function<int(const CString& path)>;
    // The file of a recording, which must not overwrite an earlier one: a free name (the path with
    // the extension added when it has none, and the siblings of the other extensions, all free),
    // then create makes the file, so that the file written is the one claimed and one that
    // appears meanwhile is passed by. True with the path of the file made; false with the last
    // path tried (empty when no name was free), and the names handed out stay as they were, so
    // a retry tries the same name.
    bool ClaimFreeFile(double time, const CString& text, const CString& extension,
                       std::initializer_list<CString> siblings, const FileCreator& create, CString& path);
    // The sequence file of a recording, made new by the writer factory under a free name
    // (ClaimFreeFile with the factory's extension). Null when it cannot be made, with path the last
    // path tried and error the message that says why (FailedToCreateFileText).
    CRefcountPtr<CKaloSqWriter> ClaimSequenceFile(double time, const CString& text, CKaloSqWriter::factory& factory,
                                                  std::initializer_list<CString> siblings, CString& path,
                                                  CString& error);
    // The file or folder of the last claim (or of the last MakeFreeFilePath) was removed without
    // keeping anything: its name is handed out again.
    void TakeBackLastClaim();
    // The path of a frame file inside the folder named after the recording's file.
    CString MakeFramePath(double time, const CString& text);

private:
    ~RunningRecordingLocation() override = default;
    CString DirectoryWithSeparator() const;

    CRefcountPtr<RecordingLocation> m_location;
    bool m_indexSearched = false;
    int m_nextIndex = 1;
    int m_count = 0;
    CString m_lastName;
    int m_frameIndex = 1;
    int m_frameCount = 0;
    // The names handed out before the last claim or free path.
    int m_claimCount = 0;
    CString m_claimLastName;
};

// "Failed to create file '<path>': <the system's reason for the errno value>."
CString FailedToCreateFileText(const CString& path, int error);
} // namespace quarnet
