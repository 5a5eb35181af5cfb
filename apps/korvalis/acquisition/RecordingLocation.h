#pragma once
// Where recorded and saved frames go: a directory, a file-name pattern and flags. A running
// location hands out the file names of one recording: it finds the first free counter in the
// directory once and keeps names of the recording apart.
//
// Patterns hold plain text and tags in angle brackets: "<counter>" the file counter (zero-padded
// to "<counter:N>" digits), "<time>" the frame's date and time as YYYYMMDD_HHMMSS and "<tag>"
// the frame's message text. A name made a second time for one recording gets "_N" appended.

#include "basalt/RefCount.h"
#include "win/String.h"

namespace quarnet
{
class RecordingLocation : public IRefCounterT<CRefCountMultiThreadModel>
{
public:
    // Bit value 1: all frames of one recording go into one file.
    static constexpr int kFramesInOneFile = 1;

    RecordingLocation(const CString& directory, const CString& pattern, int flags);
    // The path is split at its last folder separator into directory and pattern.
    RecordingLocation(const CString& path, int flags);
    RecordingLocation(const RecordingLocation& other);
    RecordingLocation& operator=(const RecordingLocation&) = delete;
    // Shared locations are held by CRefcountPtr; a caller's own copy may live on the stack.
    ~RecordingLocation() override = default;

    // The documents folder's "<product> Clips" with the name and a counter as pattern, one file.
    static CRefcountPtr<RecordingLocation> InitDefault(const CString& name);

    bool IsEqual(const RecordingLocation& other) const;
    bool HasFlag(int mask) const { return (m_flags & mask) != 0; }
    int GetFlags() const { return m_flags; }
    void SetFramesInOneFile(bool oneFile);
    // Directory and pattern both set.
    bool IsValid() const;
    // False for an invalid location, with "Storage location is invalid!" in message when given.
    bool Validate(CString* message) const;

    // The directory without trailing separators ("/" stays).
    CString GetDirectory() const;
    const CString& GetPattern() const { return m_pattern; }
    // The directory as entered, a backslash unless it ends in a separator, then the pattern.
    CString GetPathPattern() const;
    // The name the first file of a recording would get now.
    CString GetSampleFileName() const;
    // The pattern without its tags, made a valid file name.
    CString GetPatternWithoutTags() const;

    // Name of a file or frame: the pattern with its tags filled, made a valid file name.
    CString MakeName(double time, const CString& text, int index, int count) const;
    // The counter of a name this pattern made ("x.ext" and "x_N" forms included); 0 when the name
    // is not one of the pattern's or the pattern has no counter.
    int MatchCounter(const CString& name) const;

private:
    CString m_directory;
    CString m_pattern;
    int m_flags;
};

class RunningRecordingLocation : public IRefCounterT<CRefCountMultiThreadModel>
{
public:
    explicit RunningRecordingLocation(const CRefcountPtr<RecordingLocation>& location);

    // Runs once: the next index is one above every counter that names in the directory carry
    // (1 when none); with reuseLast one less, not below 1.
    void FindNextIndex(bool reuseLast);
    int GetNextIndex() const { return m_nextIndex; }
    CString MakeFileName(double time, const CString& text) const;
    // The path of the recording's next file, without extension.
    CString MakeFilePath(double time, const CString& text);
    // The path of a frame file inside the folder named after the recording's file.
    CString MakeFramePath(double time, const CString& text);

private:
    ~RunningRecordingLocation() override = default;

    CRefcountPtr<RecordingLocation> m_location;
    bool m_indexSearched = false;
    int m_nextIndex = 1;
    int m_count = 0;
    CString m_lastName;
    int m_frameIndex = 1;
    int m_frameCount = 0;
};
} // namespace quarnet
