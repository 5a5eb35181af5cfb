#include "korvalis/document/ThermoPicture.h"

#include "kalo/core/PreloadImage.h"
#include "kalo/types/Kalo.h"

namespace quarnet
{
CRefcountPtr<ThermoPicture> ThermoPicture::Create(CPreloadImage* image)
{
    if (!image)
        return nullptr;
    CRefcountPtr<CThermo> thermo = CThermo::Create();
    if (!image->LoadThermo(thermo, CKalo::lfPixels))
        return nullptr;
    CRefcountPtr<ThermoPicture> picture(new ThermoPicture());
    picture->m_thermo = thermo;
    picture->m_path = image->GetPath();
    return picture;
}

CRefcountPtr<ThermoPicture> ThermoPicture::CreateFromThermo(CThermo* thermo)
{
    if (!thermo)
        return nullptr;
    CRefcountPtr<ThermoPicture> picture(new ThermoPicture());
    picture->m_thermo = thermo;
    picture->m_path = thermo->m_fileTitle;
    return picture;
}

bool PicturesAlike(const ThermoPicture* a, const ThermoPicture* b)
{
    if (!a || !b)
        return false;
    const CThermo* ta = a->GetThermo();
    const CThermo* tb = b->GetThermo();
    if (!ta || !tb)
        return false;
    return ta->m_typeId == tb->m_typeId && ta->m_valueKind == tb->m_valueKind && ta->m_width == tb->m_width &&
           ta->m_height == tb->m_height && ta->m_cameraId == tb->m_cameraId &&
           ta->m_calibrationTable == tb->m_calibrationTable;
}
} // namespace quarnet
