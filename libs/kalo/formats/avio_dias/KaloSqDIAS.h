#pragma once
// DIAS sequences ("ird"): an image file of more than one frame with its companion header. IRDx
// sequences ("irdx") are not in the library yet: their factory takes no file.

#include "kalo/formats/PendingFormat.h"
#include "kalo/core/Thermo.h"
#include "kalo/types/KaloSq.h"
#include "win/File.h"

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
    CFile m_header; // kept open for the reader's lifetime, when it could be opened
    std::mutex m_lock; // one file position for every caller
    CRefcountPtr<CThermo> m_template;
    size_t m_frameCount = 0;
};

class CKaloSqDIASx : public CKaloSq
{
public:
    class factory : public CKaloSq::factory
    {
    public:
        QUARNET_PENDING_SEQUENCE_FACTORY("irdx")
    };
};

} // namespace quarnet
