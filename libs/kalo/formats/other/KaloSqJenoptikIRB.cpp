/*
 * Presents the image blocks of one IRB container as sequence frames: the constructor opens the
 * file and builds the IrbFile over it, and ReadFrame then draws each frame from that container.
 */
#include "kalo/formats/other/KaloSqJenoptikIRB.h"

#include "kalo/formats/other/KaloTypeJenoptikIRB.h"
#include "kalo/types/KaloType.h"

namespace quarnet
{

CKaloSqJenoptikIRB::CKaloSqJenoptikIRB(const CString& path)
    : CKaloSq(path), m_file(path, CFile::modeRead | CFile::shareDenyWrite)
{
    m_irb = std::make_unique<IrbFile>(m_file);
}

CKaloSqJenoptikIRB::~CKaloSqJenoptikIRB()
{
    // The container reads through m_file, so it goes first; Abort then closes the file without
    // throwing.
    m_irb.reset();
    m_file.Abort();
}

BOOL CKaloSqJenoptikIRB::ReadFrame(size_t index, CThermo* thermo, unsigned flags)
{
    ReadIrbImage(thermo, *m_irb, index, (flags & CKaloType::lfPixels) != 0);
    return TRUE;
}

BOOL CKaloSqJenoptikIRB::factory::IsSequenceFile(const CString& path)
{
    CFile file(path, CFile::modeRead | CFile::shareDenyWrite);
    IrbFile irb(file);
    // Opening errors pass to the caller; they are not turned into FALSE.
    return irb.GetImageCount() >= 2 && !IsIrbSinglePicture(irb.GetImageCount(), irb.EnhancementImages());
}

CRefcountPtr<CKaloSq> CKaloSqJenoptikIRB::factory::Create(const CString& path)
{
    return new CKaloSqJenoptikIRB(path);
}

BOOL CKaloSqJenoptikIRB::factory::LoadFirstFrame(const CString& path, CThermo* thermo, unsigned flags)
{
    const CRefcountPtr<CKaloSq> reader = Create(path);
    return reader->ReadFrame(0, thermo, flags);
}

} // namespace quarnet
