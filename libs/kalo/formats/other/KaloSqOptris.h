#pragma once
// Optris radiometric AVI sequences ("ravi"): the first video stream (of compression "YUY2") holds
// the frames, each a frame header row followed by the pixel rows, or the pixels alone when a
// second video stream holds one frame header per frame. An information frame at the end of the
// image stream is no image. Asked after the other sequence readers.

#include "basalt/AviManager.h"
#include "kalo/formats/other/KaloTypeOptris.h"
#include "kalo/types/KaloSq.h"

#include <cstdint>
#include <vector>

namespace quarnet
{

class CKaloSqOptris : public CKaloSq
{
public:
    // Opens the file; the AVI reader's errors pass to the caller.
    explicit CKaloSqOptris(const CString& path);

    size_t GetFrameCount() override { return m_frameCount; }
    // 1000 / frame rate; 40 without an image stream.
    double GetFrameInterval() override;
    // Frames carry their own time stamp, moved on by the frame's time in the stream. Throws the
    // invalid-argument exception for an index out of range, the archive exception (badIndex)
    // naming the file for a frame shorter than its header or pixels need, and a custom exception
    // with the reason when the frame header is refused.
    BOOL ReadFrame(size_t index, CThermo* thermo, unsigned flags) override;

    class factory : public CKaloSq::factory
    {
    public:
        // The first video stream's compression is "YUY2".
        BOOL IsSequenceFile(const CString& path) override;
        CString GetExtension() override { return "ravi"; }
        CRefcountPtr<CKaloSq> Create(const CString& path) override;
        BOOL LoadFirstFrame(const CString& path, CThermo* thermo, unsigned flags) override;
    };

private:
    [[noreturn]] void FailFrame() const;
    double FrameRate() const;

    CRefcountPtr<AviManager> m_avi;
    CRefcountPtr<AviVideoInputStream> m_images;
    CRefcountPtr<AviVideoInputStream> m_metadata;
    std::vector<unsigned char> m_pixels;
    std::vector<unsigned char> m_header;
    long m_pixelBytes = 0; // bytes of the frame held in m_pixels
    int64_t m_cachedFrame = -1;
    size_t m_frameCount = 0;
    CKaloTypeOptris m_type;
};

} // namespace quarnet
