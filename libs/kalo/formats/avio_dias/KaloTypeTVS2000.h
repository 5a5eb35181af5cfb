#pragma once
// Avio files of the TVS2000MK-II camera (image type 4), plain (51712 bytes) or behind the wrapper
// header when the image size differs from the camera's 255 x 200. Only every second row is
// stored.

#include "kalo/formats/avio_dias/TvsFrame.h"

namespace quarnet
{

class CKaloTypeTVS2000 : public CKaloTypeTvsFrame
{
public:
    static constexpr ETPicFileType kId = 4;
    static constexpr TvsFrameLayout kLayout = {4, 255, 200, 51712, true, 7, 0, 7, 14, 21, -1, 35, 47, 87, 101, 6};

    CKaloTypeTVS2000() : CKaloTypeTvsFrame(kLayout) {}

    ETPicFileType GetId() const override { return kId; }
    CString GetName() override { return "TVS2000MK-II"; }
    void GetExtensions(const CThermo*, CString* extensions, CString* defaultExtension) override
    {
        FixedExtensions("200", "200", extensions, defaultExtension);
    }
};

} // namespace quarnet
