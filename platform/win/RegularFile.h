#pragma once
// Opening a file for reading that never waits on it. A name in a folder can stand for a FIFO, a
// socket or a device as well as for a file (mkfifo picture.jpg): an ordinary open of a FIFO waits
// until some other program opens it for writing, and a read of a device may never end. Readers of
// files that people keep (pictures, thermograms, the files kept beside them) open through here:
// the open does not wait, and anything but a regular file is refused at once, checked on the
// descriptor that was opened, so a name swapped between a look and the open changes nothing.

#include "win/String.h"

#include <cstddef>
#include <istream>
#include <memory>
#include <string>

namespace quarnet::win
{
// The reason of a refused open that is no errno value: the name is no regular file.
constexpr int kNotARegularFile = -1;

// Whether a name that is a symbolic link is opened through the link (follow) or refused with
// ELOOP (refuse: the caller changes the file it opened, which must not be another file elsewhere).
enum class LinkRule
{
    follow,
    refuse
};

// Opens the file read-only (close-on-exec, blocking reads once open); -1 when it cannot be
// opened or is no regular file, with the reason in error: the errno value (EISDIR for a folder),
// or kNotARegularFile.
int OpenRegularFileForReading(const CString& path, int& error, LinkRule links = LinkRule::follow);
// The whole content of the regular file open at fd, read from where the descriptor stands, of at
// most limit bytes; false with the reason in error (the errno value, or EFBIG for a larger file).
// The size at the open bounds nothing: a file that grows while it is read, or one of the kernel's
// whose size shows 0, is read up to the limit and refused when more follows. Short and interrupted
// reads go on. The descriptor stays open.
bool ReadOpenRegularFile(int fd, size_t limit, std::string& bytes, int& error);
// Opens (following links) and reads as the two above.
bool ReadRegularFile(const CString& path, size_t limit, std::string& bytes, int& error);
// A regular file read as a stream (line by line), opened as OpenRegularFileForReading opens it
// (following links). A file that could not be opened reads as an empty stream that has failed; a
// read that fails on the way sets the stream's badbit.
class RegularFileStream : public std::istream
{
public:
    explicit RegularFileStream(const CString& path);
    ~RegularFileStream() override;
    RegularFileStream(const RegularFileStream&) = delete;
    RegularFileStream& operator=(const RegularFileStream&) = delete;

    // 0 when the file was opened, else the reason as OpenRegularFileForReading gives it.
    int OpenError() const { return m_error; }

private:
    class Buffer;
    std::unique_ptr<Buffer> m_buffer;
    int m_error = 0;
};

// The reason in words, in English, as it follows a colon: "it is not a regular file", or the
// system's text of the errno value.
CString RegularFileErrorText(int error);
} // namespace quarnet::win
