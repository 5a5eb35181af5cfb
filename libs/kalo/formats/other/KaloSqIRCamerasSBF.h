#pragma once
// IRCameras SBF sequences ("img"): a file whose header announces more than one frame. The frames
// follow the pixel offset, each a whole sensor image, sharing the header and the correction
// table. The factory reads with an SBF type of its own, not the registered one.

#include "kalo/formats/other/KaloTypeIRCamerasSBF.h"
#include "kalo/types/KaloSq.h"
#include "win/File.h"

#include <cstdint>

namespace quarnet
{

class SBFImageHeaderRef;
class SBFNUCTable;

class CKaloSqIRCamerasSBF : public CKaloSq
{
public:
    // Opens the file and lists its complete frames; the file and archive exceptions (a header cut
    // short) pass to the caller.
    explicit CKaloSqIRCamerasSBF(const CString& path);
    ~CKaloSqIRCamerasSBF() override;

    size_t GetFrameCount() override { return m_frameCount; }
    // FALSE, with the type's error text, for an index out of range or a frame that cannot be read.
    BOOL ReadFrame(size_t index, CThermo* thermo, unsigned flags) override;
    CKaloTypeIRCamerasSBF& GetFrameType() { return m_type; }

    class factory : public CKaloSq::factory
    {
    public:
        // A valid SBF header announcing more than one frame.
        BOOL IsSequenceFile(const CString& path) override;
        CString GetExtension() override { return "img"; }
        CRefcountPtr<CKaloSq> Create(const CString& path) override;
        BOOL LoadFirstFrame(const CString& path, CThermo* thermo, unsigned flags) override;

        CKaloTypeIRCamerasSBF& GetFrameType() { return m_type; }

    private:
        CKaloTypeIRCamerasSBF m_type;
    };

private:
    CFile m_file;
    CKaloTypeIRCamerasSBF m_type;
    // The header and correction table every frame shares, and where the frames lie: frame i at
    // m_firstFrame + i * m_frameBytes, for the m_frameCount complete frames of the file.
    CRefcountPtr<SBFImageHeaderRef> m_header;
    CRefcountPtr<SBFNUCTable> m_correction;
    uint64_t m_firstFrame = 0;
    uint64_t m_frameBytes = 0;
    size_t m_frameCount = 0;
};

} // namespace quarnet
