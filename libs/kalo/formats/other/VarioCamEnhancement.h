#pragma once
// The optional VarioCAM resolution-enhancement library. Some IRB files hold the partial images
// of one picture of twice the width and height; the library computes that picture, from the
// decoded partial images (four-image files) or from the file itself (files of more images).
// Without the library, or when it fails, such a file loads as its first image.
//
// The library lives in "Jenoptik/RE" beside the module that holds the image library; it is
// looked for once per process, on first use.

#include "kalo/formats/other/IrbFile.h"
#include "win/String.h"

#include <cstdint>

namespace quarnet
{

class CThermo;

constexpr const char* kVarioCamEnhancementLibraryName = "VCResolutionEnhancement_64.so";
// Largest enhanced picture, in values.
constexpr uint64_t kVarioCamEnhancedSizeCap = 67108864;

// What the library's memory entry point receives: the partial images, each its 1728-byte header
// immediately followed by its decoded 16-bit values; pointers after the last image are null.
struct EnhancementInput
{
    int32_t count = 0;
    int32_t padding = 0;
    const uint8_t* images[32] = {};
};

// What the library fills: the header of the enhanced picture, and its values in the caller's
// buffer (stored width values per row).
struct EnhancementOutput
{
    uint8_t header[kVarioCamHeaderSize] = {};
    uint16_t* values = nullptr;
};

typedef int (*PFN_VC_RE_MEMORY)(EnhancementInput* input, EnhancementOutput* output, uint32_t capacity, int reserved);
typedef int (*PFN_VC_DRE_FROM_FILE)(const char* path, EnhancementOutput* output, int reserved, uint32_t capacity,
                                    int reserved2);

// The folder the library is looked for in; the default is "Jenoptik/RE" beside the module.
// Setting it takes effect only before the first use.
CString GetEnhancementLibraryPath();
void SetVarioCamEnhancementFolder(const CString& folder);

// Whether a full load of the enhanced file would give the doubled picture, as far as can be
// known without the library's work: its entry point is there and, for files of many images, the
// doubled size is within the cap.
bool CanEnhance(IrbFile& file, bool manyImages);

// The two load paths; false (without error text) when the picture cannot be had this way.
bool LoadEnhancedFourImages(CThermo* thermo, IrbFile& file, bool readPixels);
bool LoadEnhancedManyImages(CThermo* thermo, IrbFile& file, bool readPixels);

} // namespace quarnet
