#include "kalo/types/KaloCamera.h"

namespace quarnet
{

void CKaloCamera::GetLenses(const CThermo*, const CameraLens** table, size_t* count) const
{
    if (table)
        *table = nullptr;
    if (count)
        *count = 0;
}

BOOL CKaloCamera::GetImageLens(const CThermo*, CameraLens*, int*) const
{
    return FALSE;
}

} // namespace quarnet
