#pragma once
// FLIR files holding several images, read as sequences through FLIR's image component. Frame n is
// the path followed by "," and n, loaded by the component image type; the factory is asked after
// every other reader of its extension.

#include "kalo/types/KaloSq.h"

namespace quarnet
{

class CKaloSqFLIR_OCX : public CKaloSq
{
public:
    // The frame count is asked of the component once, here.
    explicit CKaloSqFLIR_OCX(const CString& path);

    size_t GetFrameCount() override { return m_frameCount; }
    // Throws CCustomException with the image type's error text when the frame cannot be loaded.
    BOOL ReadFrame(size_t index, CThermo* thermo, unsigned flags) override;

    class factory : public CKaloSq::factory
    {
    public:
        // More than one image in the file.
        BOOL IsSequenceFile(const CString& path) override;
        CString GetExtension() override { return "seq"; }
        CRefcountPtr<CKaloSq> Create(const CString& path) override;
        BOOL LoadFirstFrame(const CString& path, CThermo* thermo, unsigned flags) override;
    };

private:
    size_t m_frameCount = 0;
};

} // namespace quarnet
