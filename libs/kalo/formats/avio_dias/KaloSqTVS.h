#pragma once
// Avio TVS sequences ("tvs") of the TVS-600, TVS-700 and TVS-200 cameras: a run of fixed-size
// frames, each with a time stamp and 12-bit pixels in the upper bits of big-endian words. The last
// 2048 bytes hold the camera information block of the IRI files and, at the very end, an 80-byte
// trailer naming the model and the frame geometry.

#include "basalt/RefCount.h"
#include "kalo/core/Thermo.h"
#include "kalo/types/KaloSq.h"
#include "win/File.h"

#include <cstdint>
#include <mutex>

namespace quarnet
{

class CKaloSqTVS : public CKaloSq
{
public:
    static constexpr size_t kTrailerSize = 80;
    static constexpr size_t kTailSize = 2048;

    // Opens the file and reads trailer and information block; throws the framework's file
    // exception (the open's cause, else operating-system error 9 with the path).
    explicit CKaloSqTVS(const CString& path);

    class factory : public CKaloSq::factory
    {
    public:
        BOOL IsSequenceFile(const CString& path) override;
        CString GetExtension() override { return "tvs"; }
        CRefcountPtr<CKaloSq> Create(const CString& path) override;
        BOOL LoadFirstFrame(const CString& path, CThermo* thermo, unsigned flags) override;
    };

    size_t GetFrameCount() override { return m_frameCount; }
    // Reads frame index (flag bit 0: its pixels); failures throw the framework's file exception.
    BOOL ReadFrame(size_t index, CThermo* thermo, unsigned flags) override;

    uint64_t GetFrameSize() const { return m_frameSize; }
    // Where the pixels of frame 0 start.
    uint64_t GetPixelOffset() const;

private:
    [[noreturn]] void Fail() const;
    double FrameTime(size_t index);
    void ReadPixels(size_t index, CThermo* thermo);

    CFile m_file;
    std::mutex m_lock; // one file position for every caller
    CRefcountPtr<CThermo> m_template;
    uint16_t m_frameWidth = 0;
    uint16_t m_frameHeight = 0;
    int m_imageWidth = 0;
    int m_imageHeight = 0;
    int m_skippedRows = 0;
    int m_addedBytes = 0;
    uint64_t m_frameSize = 0;
    size_t m_frameCount = 0;
};

} // namespace quarnet
