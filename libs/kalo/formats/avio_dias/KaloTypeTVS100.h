#pragma once
// Avio files of the TVS100 camera (image type 1), plain (38912 bytes) or behind the wrapper header
// when the image size differs from the camera's 160 x 120.

#include "kalo/formats/avio_dias/TvsFrame.h"

namespace quarnet
{

class CKaloTypeTVS100 : public CKaloTypeTvsFrame
{
public:
    static constexpr ETPicFileType kId = 1;
    static constexpr TvsFrameLayout kLayout = {1, 160, 120, 38912, false, 6, 0, 6, 12, 18, 24, 29, 36, 76, 90, 5};

    CKaloTypeTVS100() : CKaloTypeTvsFrame(kLayout) {}

    ETPicFileType GetId() const override { return kId; }
    CString GetName() override { return "TVS100"; }
    void GetExtensions(const CThermo*, CString* extensions, CString* defaultExtension) override
    {
        FixedExtensions("100", "100", extensions, defaultExtension);
    }
};

} // namespace quarnet
