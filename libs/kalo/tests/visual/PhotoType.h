#pragma once
// An image type of the tests that carries what real camera files carry beside the pixels: an
// embedded photo, an embedded voice comment and the photo's alignment, each switched on by a bit
// of the file's flags byte. A visual type limited to two extensions stands in for the vendor
// visual types. Both are registered by the environment of this test program.
//
// The photo format: "PHOTOTST", flags (u8: bit 0 photo, bit 1 voice, bit 2 alignment, bit 3 no
// pixels), width and height (u16 LE each), then width x height raw values (u16 LE). Temperature in
// Kelvin = raw / 10.
// The embedded photo is a DIB of twice the image's size.

#include "kalo/types/KaloType.h"
#include "kalo/types/VisualType.h"

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

namespace quarnet::test
{

constexpr ETPicFileType kPhotoTypeId = 9101;

enum PhotoFlags : uint8_t
{
    kEmbeddedPhoto = 1,
    kEmbeddedVoice = 2,
    kAlignment = 4,
    kNoPixels = 8 // the file loads without pixel data
};

// The alignment zoom that the type reports for files with kAlignment.
constexpr double kPhotoAlignmentZoom = 2.5;

CKaloType& PhotoType();

// The bytes of a photo-type file.
std::vector<uint8_t> PhotoImage(uint8_t flags, uint16_t width, uint16_t height, uint16_t rawValue = 2931);

// A visual type for the extensions "tvx;tvy" that accepts every path it is asked about.
class CTestVisualType : public CVisualType
{
public:
    void GetExtensions(CString& extensions) override { extensions = "tvx;tvy"; }
    BOOL IsVisual(const CString&) override
    {
        ++asked;
        return TRUE;
    }
    CDIBWrapper* Load(const CString&) override { return nullptr; }

    std::atomic<int> asked{0};
};
CTestVisualType& TestVisualType();

} // namespace quarnet::test
