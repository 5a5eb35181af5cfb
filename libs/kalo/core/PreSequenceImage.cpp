/*
 * Serves one frame through the shared sequence reader. The constructor reads with flags 0 and
 * adopts the header and file name; LoadThermo reads the same frame again into the caller's
 * thermogram, and only if that header made the image valid.
 */
#include "kalo/core/PreSequenceImage.h"

#include "kalo/core/Thermo.h"
#include "kalo/types/KaloSq.h"
#include "win/Exception.h"

namespace quarnet
{
CPreSequenceImage::CPreSequenceImage(CKaloSq* sequence, size_t index) : m_sequence(sequence), m_index(index)
{
    if (!m_sequence || index >= m_sequence->GetFrameCount())
        return;
    CRefcountPtr<CThermo> header = CThermo::Create();
    try
    {
        if (m_sequence->ReadFrame(index, header, 0))
            Adopt(m_sequence->GetFileName(), header);
    }
    catch (CException* e)
    {
        // A frame that cannot be read makes no image; the caller sees it as invalid.
        e->Delete();
    }
    catch (...)
    {
    }
}

CPreSequenceImage::~CPreSequenceImage() = default;

CString CPreSequenceImage::GetFileName()
{
    const CString file = CPreFileImage::GetFileName();
    if (file.IsEmpty() || !m_sequence)
        return file;
    // 250 frames divide down to 25, then 2, giving 3 digits, so index 6 is shown as [007].
    int digits = 1;
    for (size_t count = m_sequence->GetFrameCount(); count >= 10; count /= 10)
        ++digits;
    CString name;
    name.Format("%s [%0*zu]", file.GetString(), digits, m_index + 1);
    return name;
}

int CPreSequenceImage::LoadThermo(CThermo* thermo, unsigned flags)
{
    if (!thermo || !m_sequence || !IsValid())
    {
        SetLastError(CString("The sequence frame cannot be read."));
        return 0;
    }
    try
    {
        if (m_sequence->ReadFrame(m_index, thermo, flags))
            return 1;
    }
    catch (CException* e)
    {
        // The text is taken before the exception is deleted.
        SetLastError(e);
        e->Delete();
        return 0;
    }
    catch (...)
    {
    }
    // Reached when ReadFrame returns false or throws something other than a CException.
    SetLastError(CString("The sequence frame cannot be read."));
    return 0;
}
} // namespace quarnet
