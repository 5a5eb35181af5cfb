#pragma once
// FLIR sequence files ("seq", "fcf"): FFF images one after the other, every image after the first
// of the same size as the second. Each frame is loaded by the FFF image type.

#include "kalo/types/KaloSq.h"
#include "win/File.h"

namespace quarnet
{

class CKaloSqFlirFFF : public CKaloSq
{
public:
    // Throws the framework's file exception when the file cannot be opened and its archive
    // exception (badIndex) when it holds fewer than two images.
    explicit CKaloSqFlirFFF(const CString& path);

    size_t GetFrameCount() override;
    // Throws CCustomException with the FFF type's error text when the frame cannot be loaded.
    BOOL ReadFrame(size_t index, CThermo* thermo, unsigned flags) override;

    class factory : public CKaloSq::factory
    {
    public:
        BOOL IsSequenceFile(const CString& path) override;
        CString GetExtension() override { return "seq"; }
        CRefcountPtr<CKaloSq> Create(const CString& path) override;
        BOOL LoadFirstFrame(const CString& path, CThermo* thermo, unsigned flags) override;
    };
    class factory2 : public factory
    {
    public:
        CString GetExtension() override { return "fcf"; }
    };

private:
    CFile m_file;
    ULONGLONG m_length = 0;
    ULONGLONG m_firstSize = 0;
    ULONGLONG m_frameSize = 0;
};

} // namespace quarnet
