#include "ovlogic/ImageReadOnce.h"

#include <malloc.h>

namespace quarnet
{
CImageReadOnce::CImageReadOnce(const CMeasurementPtr& measurement)
{
    if (!measurement)
        return;
    if (measurement->IsLoaded() || measurement->IsModified())
    {
        m_image = measurement;
        m_giveBack = !measurement->IsLoaded();
    }
    else
        m_image = std::make_shared<CMeasurement>(measurement->GetPath());
    m_read = m_image->LoadImage() != FALSE;
}

CImageReadOnce::~CImageReadOnce()
{
    // Only an image nobody else shows, without changes of this session, is let go.
    if (m_giveBack && m_image)
        m_image->ReleaseImage();
}

void GiveBackFreedMemory()
{
#ifdef __GLIBC__
    malloc_trim(0);
#endif
}
} // namespace quarnet
