/*
 * Supplies the defaults a camera record inherits, with no lens table and no known lens;
 * AnswerLenses fills whichever outputs were given and pairs a count of 0 with a null table.
 */
#include "kalo/types/KaloCamera.h"

namespace quarnet
{

void CKaloCamera::GetLenses(const CThermo*, const CameraLens** table, size_t* count) const
{
    AnswerLenses(nullptr, 0, table, count);
}

void CKaloCamera::AnswerLenses(const CameraLens* rows, size_t rowCount, const CameraLens** table, size_t* count)
{
    if (table)
        *table = rowCount ? rows : nullptr;
    if (count)
        *count = rowCount;
}

BOOL CKaloCamera::GetImageLens(const CThermo*, CameraLens*, int*) const
{
    return FALSE;
}

} // namespace quarnet
