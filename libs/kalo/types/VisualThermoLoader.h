#pragma once
// Finding and reading the visual (daylight) photo that belongs to an infrared image: a photo file
// kept beside the image, or the photo the image's own file carries. Image sets hand their frames
// over as a PreloadImageList.

#include "kalo/core/KaloVisualLayerInfo.h"
#include "win/String.h"

namespace quarnet
{
class CPreloadImage;

class PreloadImageList
{
public:
    virtual ~PreloadImageList() = default;
    virtual int GetImageCount() = 0;
    // Null out of range.
    virtual CPreloadImage* GetImage(int index) = 0;
};

// A photo found for an image: where it is read from (a picture file, or the infrared file that
// carries it) and the alignment with the infrared image when the file stores one.
struct VisualPhoto
{
    CString path;
    bool hasLayer = false;
    CKaloVisualLayerInfo layer;
};

class VisualThermoLoader
{
public:
    // Neighbours further than this from the frame are not searched (each test reads a file).
    static constexpr int kNeighborReach = 16;

    // Whether the image's file has a photo beside it or carries one.
    static int IsWithVisual(CPreloadImage* image);
    // The image nearest to the index (the earlier one of two equally near) that has a photo;
    // null when none within kNeighborReach.
    static CPreloadImage* FindNeighborImageWithVisual(int index, PreloadImageList& list);
    // The path the carrier's photo is read from; empty when it has none.
    static CString GetVisualPath(CPreloadImage* carrier);
    // The carrier's photo; false when it has none. Read errors give false, never an exception.
    static bool LoadVisual(CPreloadImage* carrier, int index, PreloadImageList& list, VisualPhoto* photo);
};
} // namespace quarnet
