#pragma once
// Jenoptik IRB sequences ("irb"): files of several image blocks that are not the partial images
// of one enhanced picture. Every image block is a frame, in index order.

#include "kalo/formats/other/IrbFile.h"
#include "kalo/types/KaloSq.h"
#include "win/File.h"

#include <memory>

namespace quarnet
{

class CKaloSqJenoptikIRB : public CKaloSq
{
public:
    // Opens the file and reads its index; the file's and the container's errors pass to the
    // caller.
    explicit CKaloSqJenoptikIRB(const CString& path);
    ~CKaloSqJenoptikIRB() override;

    size_t GetFrameCount() override { return m_irb->GetImageCount(); }
    // Errors of the frame (index out of range, damaged block, pixel format) are thrown.
    BOOL ReadFrame(size_t index, CThermo* thermo, unsigned flags) override;

    class factory : public CKaloSq::factory
    {
    public:
        BOOL IsSequenceFile(const CString& path) override;
        CString GetExtension() override { return "irb"; }
        CRefcountPtr<CKaloSq> Create(const CString& path) override;
        BOOL LoadFirstFrame(const CString& path, CThermo* thermo, unsigned flags) override;
    };

private:
    CFile m_file;
    std::unique_ptr<IrbFile> m_irb;
};

} // namespace quarnet
