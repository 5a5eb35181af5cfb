/*
 * Finds where the photo of an infrared image is read from and reads the alignment stored with it.
 * VisualThermoLoader::GetVisualPath makes the decision: a photo found by FindVisualImageOfFile
 * wins over one embedded in the file itself. The neighbour search asks through the list's virtual
 * GetVisualPath, so a list that remembers its answers saves repeated file look-ups.
 */
#include "kalo/types/VisualThermoLoader.h"

#include "kalo/core/AttachedPhoto.h"
#include "kalo/core/PreloadImage.h"
#include "kalo/types/Kalo.h"
#include "kalo/types/KaloType.h"
#include "kalo/types/VisualType.h"
#include "win/Exception.h"
#include "win/File.h"

#include <exception>

namespace quarnet
{
namespace
{
CString ImageFilePath(CPreloadImage* image)
{
    if (!image)
        return CString();
    int isFile = 0;
    const CString path = image->GetPath(&isFile);
    // An image that does not come from a file gives an empty path, which the look-up takes as
    // having no photo.
    return isFile ? path : CString();
}

// The photo carried inside the infrared file itself.
bool CarriesPhoto(const CString& path)
{
    CVisualTypeAdded embedded;
    return embedded.IsVisual(path) != FALSE;
}

bool ReadLayer(const CString& path, CKaloVisualLayerInfo* layer)
{
    try
    {
        CFile file(path.GetString(), CFile::modeRead | CFile::shareDenyWrite | CFile::typeBinary);
        CKaloType* type = FindTypeByContent(file);
        if (!type)
            return false;
        // Recognising the type may have moved the file position, so the type starts again from the
        // beginning.
        file.SeekToBegin();
        return type->GetVisualLayerInfo(file, layer) != FALSE;
    }
    catch (CException* e)
    {
        e->Delete();
    }
    catch (const std::exception&)
    {
    }
    return false;
}
} // namespace

CString VisualThermoLoader::GetVisualPath(CPreloadImage* carrier)
{
    const CString path = ImageFilePath(carrier);
    if (path.IsEmpty())
        return CString();
    CString found;
    if (FindVisualImageOfFile(path, &found))
        return found;
    return CarriesPhoto(path) ? path : CString();
}

int VisualThermoLoader::IsWithVisual(CPreloadImage* image)
{
    return GetVisualPath(image).IsEmpty() ? 0 : 1;
}

CString PreloadImageList::GetVisualPath(int index)
{
    return VisualThermoLoader::GetVisualPath(GetImage(index));
}

int VisualThermoLoader::FindNeighborIndexWithVisual(int index, PreloadImageList& list)
{
    const int count = list.GetImageCount();
    // The search widens one step at a time, the earlier side first: from index 5 it tests 5, 4, 6,
    // 3, 7 and so on. The test for d > 0 keeps the frame itself from being asked twice.
    for (int d = 0; d <= kNeighborReach; ++d)
    {
        if (index - d >= 0 && index - d < count && !list.GetVisualPath(index - d).IsEmpty())
            return index - d;
        if (d > 0 && index + d >= 0 && index + d < count && !list.GetVisualPath(index + d).IsEmpty())
            return index + d;
    }
    return -1;
}

CPreloadImage* VisualThermoLoader::FindNeighborImageWithVisual(int index, PreloadImageList& list)
{
    const int found = FindNeighborIndexWithVisual(index, list);
    return found < 0 ? nullptr : list.GetImage(found);
}

bool VisualThermoLoader::LoadVisual(CPreloadImage* carrier, int carrierIndex, PreloadImageList& list,
                                    VisualPhoto* photo)
{
    if (!photo)
        return false;
    // The list's answer is used only if it really holds this carrier at that index; a stale index
    // or -1 falls back to the direct look-up.
    const CString path = carrierIndex >= 0 && list.GetImage(carrierIndex) == carrier ? list.GetVisualPath(carrierIndex)
                                                                                     : GetVisualPath(carrier);
    if (path.IsEmpty())
        return false;
    photo->path = path;
    // The alignment is stored with the infrared file, also when the photo lies beside it.
    photo->hasLayer = ReadLayer(ImageFilePath(carrier), &photo->layer);
    return true;
}
} // namespace quarnet
