#pragma once
// DIAS sequences ("ird"): an image file of more than one frame with its companion header. IRDx
// sequences ("irdx"): an IRDx file with two or more image records.

#include "kalo/core/Thermo.h"
#include "kalo/types/KaloSq.h"
#include "win/File.h"

#include <memory>
#include <mutex>

namespace quarnet
{

class CKaloSqDIAS : public CKaloSq
{
public:
    // Opens the image file and its companion header and reads the header; throws the open's file
    // error, or the file error of operating-system error 9 when the header does not load.
    explicit CKaloSqDIAS(const CString& path);

    class factory : public CKaloSq::factory
    {
    public:
        BOOL IsSequenceFile(const CString& path) override;
        CString GetExtension() override { return "ird"; }
        CRefcountPtr<CKaloSq> Create(const CString& path) override;
        BOOL LoadFirstFrame(const CString& path, CThermo* thermo, unsigned flags) override;
    };

    size_t GetFrameCount() override { return m_frameCount; }
    BOOL ReadFrame(size_t index, CThermo* thermo, unsigned flags) override;

private:
    CFile m_file;
    CFile m_header;    // kept open for the reader's lifetime, when it could be opened
    std::mutex m_lock; // one file position for every caller
    CRefcountPtr<CThermo> m_template;
    size_t m_frameCount = 0;
};

class CIRDxFile;

class CKaloSqDIASx : public CKaloSq
{
public:
    // Opens the file and indexes it; throws the open's file error, or the file error of
    // operating-system error 9 when it names no camera or holds no image.
    CKaloSqDIASx(const CString& path, bool firstImageOnly);
    ~CKaloSqDIASx() override;

    class factory : public CKaloSq::factory
    {
    public:
        BOOL IsSequenceFile(const CString& path) override;
        CString GetExtension() override { return "irdx"; }
        CRefcountPtr<CKaloSq> Create(const CString& path) override;
        BOOL LoadFirstFrame(const CString& path, CThermo* thermo, unsigned flags) override;
    };

    size_t GetFrameCount() override;
    BOOL ReadFrame(size_t index, CThermo* thermo, unsigned flags) override;

private:
    CFile m_file;
    std::unique_ptr<CIRDxFile> m_index;
    std::mutex m_lock; // one file position for every caller
    ECameraId m_cameraId = 0;
};

} // namespace quarnet
