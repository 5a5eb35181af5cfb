#pragma once
// Writes a video as an uncompressed AVI file: 24-bit frames of one size, a frame rate given as
// frames per second, and an index (idx1) so that players can seek. The file is closed, with its
// sizes and frame count filled in, by Close or the destructor; a file that could not be made or
// written is not left behind as if it were a video.

#include "win/String.h"
#include "win/Types.h"

#include <cstdint>
#include <cstdio>
#include <vector>

struct HBITMAP__;
typedef HBITMAP__* HBITMAP;

namespace quarnet
{
class AVWriter
{
public:
    // Error codes of WriteFrame and Close; 0 is success.
    enum : int
    {
        kErrorCreate = 1,    // the file could not be created
        kErrorFrameSize = 2, // a frame of another size than the video's
        kErrorSizeLimit = 3, // the file would pass the size an AVI file can hold
        kErrorWrite = 4,     // the disk refused the data
        kErrorBitmap = 5,    // no readable bitmap
        kErrorArguments = 6  // a size or frame rate the writer cannot take
    };

    // Creates the file at once; a failure is kept and answered by every WriteFrame.
    AVWriter(const CString& path, int width, int height, double framesPerSecond);
    ~AVWriter();
    AVWriter(const AVWriter&) = delete;
    AVWriter& operator=(const AVWriter&) = delete;

    // Appends the bitmap as the next frame; 0 on success, else an error code (the video keeps the
    // frames written before).
    int WriteFrame(HBITMAP bitmap);
    // Writes the index and the sizes; 0 on success. Later calls do nothing.
    int Close();

    int GetFrameCount() const { return static_cast<int>(m_index.size()); }
    int GetError() const { return m_error; }

private:
    bool Put(const void* data, size_t size);
    bool PutLE(uint32_t value);
    void Patch(long offset, uint32_t value);

    CString m_path;
    FILE* m_file = nullptr;
    int m_width;
    int m_height;
    int m_error = 0;
    bool m_closed = false;
    uint32_t m_frameBytes = 0;     // one frame's rows, each padded to 4 bytes
    std::vector<uint32_t> m_index; // each frame's offset from the "movi" identifier
    std::vector<uint8_t> m_row;
};
} // namespace quarnet
