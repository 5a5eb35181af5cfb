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
    // Where the photo of the image at the index is read from (empty: none). Lists that keep the
    // answer with their images spare the file look-ups when the frames are walked again.
    virtual CString GetVisualPath(int index);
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
    // The index of the image nearest to the index (the earlier one of two equally near) that has
    // a photo; -1 when none within kNeighborReach.
    static int FindNeighborIndexWithVisual(int index, PreloadImageList& list);
    static CPreloadImage* FindNeighborImageWithVisual(int index, PreloadImageList& list);
    // The path the carrier's photo is read from; empty when it has none.
    static CString GetVisualPath(CPreloadImage* carrier);
    // The photo of the carrier (at carrierIndex of the list, or -1 when it is not in it); false
    // when it has none. Read errors give false, never an exception.
    static bool LoadVisual(CPreloadImage* carrier, int carrierIndex, PreloadImageList& list, VisualPhoto* photo);
};
} // namespace quarnet
