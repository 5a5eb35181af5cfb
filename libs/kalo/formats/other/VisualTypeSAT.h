#pragma once
// The daylight photos of the SAT cameras: "ccd" files of the older (CCD) and newer (CCD2) kind,
// and frames in the SAT1 layout that hold a grey picture (6000).

#include "kalo/types/VisualType.h"

#include <cstdint>

namespace quarnet
{

struct SatRgb
{
    uint8_t r, g, b;
};
// The BT.601 integer conversion of a 16-bit luma and 8-bit chroma.
SatRgb SatYuvToRgb(int luma16, int u, int v);

// 368640-byte files: a plane of 16-bit luma samples, then a plane of (U, V) pairs, 345 x 256.
class CVisualTypeSAT_CCD : public CVisualType
{
public:
    static constexpr uint64_t kFileSize = 368640;
    static constexpr int kWidth = 345;
    static constexpr int kHeight = 256;

    void GetExtensions(CString& extensions) override { extensions = "ccd"; }
    BOOL IsVisual(const CString& path) override;
    CDIBWrapper* Load(const CString& path) override;
};

// "ccd" files in the SAT2 layout: the photo starts 5888 bytes into the block of the camera's
// geometry, as two planes of (chroma, luma byte) samples, or packed (U, luma low, V, luma high)
// for the cameras that write it so.
class CVisualTypeSAT_CCD2 : public CVisualType
{
public:
    static constexpr uint64_t kPhotoAt = 5888;

    void GetExtensions(CString& extensions) override { extensions = "ccd"; }
    BOOL IsVisual(const CString& path) override;
    CDIBWrapper* Load(const CString& path) override;
};

// A SAT1-layout frame whose high-byte plane is blank in the middle: a grey picture of 346 x 256 in
// the low-byte plane.
class CVisualTypeSAT_6000 : public CVisualType
{
public:
    static constexpr int kWidth = 346;
    static constexpr int kHeight = 256;

    void GetExtensions(CString& extensions) override { extensions = "sat"; }
    BOOL IsVisual(const CString& path) override;
    CDIBWrapper* Load(const CString& path) override;
};

} // namespace quarnet
