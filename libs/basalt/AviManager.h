#pragma once
// Read access to AVI files: the video streams of a file as shared stream objects with their
// format properties, and single frames as raw bytes. The RIFF structure is read by our own
// reader (the hdrl headers, the movi data and its idx1 index, or a walk over movi when a file has
// no index), which gives the stream properties and frame bytes the AVIFile interface gives.
//
// Errors are CCustomException throws whose texts name the failed step; a failure code follows
// "\nAviFile error: " where there is one.

#include "basalt/RefCount.h"
#include "win/String.h"
#include "win/Types.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace quarnet
{
namespace detail
{
class AviRiffFile;
class AviRiffStream;
} // namespace detail

// What the file header tells of the whole file.
struct AviFileInfo
{
    DWORD maxBytesPerSec = 0;
    DWORD flags = 0;
    DWORD streams = 0;
    DWORD suggestedBufferSize = 0;
    DWORD width = 0;
    DWORD height = 0;
    DWORD scale = 0; // microseconds per frame over rate 1,000,000
    DWORD rate = 0;
    DWORD length = 0; // frames
};

class AviStream : public IRefCounterT<CRefCountMultiThreadModel>
{
public:
    AviStream(detail::AviRiffFile* file, std::unique_ptr<detail::AviRiffStream> stream);
    ~AviStream() override;
    AviStream(const AviStream&) = delete;
    AviStream& operator=(const AviStream&) = delete;

    // Releases the stream; a closed stream cannot be read any more.
    virtual void Close();

protected:
    detail::AviRiffFile* m_file; // not owned
    std::unique_ptr<detail::AviRiffStream> m_stream;
};

class AviVideoInputStream : public AviStream
{
public:
    // Reads the stream's header and bitmap format; throws "Invalid stream format." when the
    // width, height or frame count is not positive.
    AviVideoInputStream(detail::AviRiffFile* file, std::unique_ptr<detail::AviRiffStream> stream);

    // Reads the frame at the stream position into the buffer and returns the number of bytes
    // read. The buffer is kept at the largest frame size seen (which grows when a frame needs
    // more); the bytes past the count are zero, so a short frame never carries bytes of an
    // earlier one. Throws "AVIStreamRead failed at frame position: <position>".
    long ReadFrame(int position, std::vector<unsigned char>* buffer);

    int GetFrameCount() const { return m_frameCount; }
    int GetFirstFrame() const { return m_firstFrame; }
    double GetFrameRate() const { return m_frameRate; }
    int GetMaxFrameSize() const { return m_maxFrameSize; }
    int GetWidth() const { return m_width; }
    int GetHeight() const { return m_height; }
    int GetBitsPerPixel() const { return m_bitsPerPixel; }
    uint32_t GetCompression() const { return m_compression; }

private:
    int m_frameCount = 0;
    int m_firstFrame = 0;
    double m_frameRate = 0;
    int m_maxFrameSize = 0;
    int m_width = 0;
    int m_height = 0;
    int m_bitsPerPixel = 0;
    uint32_t m_compression = 0;
};

class AviManager : public IRefCounterT<CRefCountMultiThreadModel>
{
public:
    // Opens the file for reading; throws "AviManager::AVIFileOpen\nAviFile error: <code>" when it
    // cannot be opened or is not an AVI file.
    explicit AviManager(const CString& path);
    // Closes every stream handed out; a caller that still holds one can no longer read it.
    ~AviManager() override;
    AviManager(const AviManager&) = delete;
    AviManager& operator=(const AviManager&) = delete;

    // The index-th video stream (counted among video streams only): 0 when there is none (the
    // output is left alone); otherwise 1 with a new stream in the output. The stream's
    // exceptions pass through.
    int GetVideoStream(int index, CRefcountPtr<AviVideoInputStream>* stream);

    const AviFileInfo& GetFileInfo() const { return m_info; }

private:
    std::unique_ptr<detail::AviRiffFile> m_file;
    AviFileInfo m_info;
    std::vector<CRefcountPtr<AviStream>> m_streams;
};

// Four-character codes as they lie in the file ("vids" reads as 'v' | 'i' << 8 | ...).
constexpr uint32_t MakeFourCC(char a, char b, char c, char d)
{
    return uint32_t(uint8_t(a)) | uint32_t(uint8_t(b)) << 8 | uint32_t(uint8_t(c)) << 16 | uint32_t(uint8_t(d)) << 24;
}

} // namespace quarnet
