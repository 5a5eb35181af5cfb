/*
 * Produces emissivity maps and compositions as byte vectors, and sets up the types needed to open
 * them. The maps are put together with ByteBuilder, taking a region record made beforehand by
 * RegionRecord or PolygonRecord, while compositions go through the library's own binary stream
 * into a memory file. Counts and sizes are written as given and not checked against each other, so
 * tests can also build maps that disagree with themselves.
 */
#include "kalo/tests/support/OwnFormatFiles.h"

#include "basalt/OStreamBinary.h"
#include "kalo/tests/support/TestTypes.h"
#include "kalo/types/KaloTypeCMap.h"
#include "kalo/types/KaloTypeComposition.h"
#include "kalo/types/KaloTypeDrastic.h"
#include "kalo/types/KaloTypeVEGray.h"
#include "kalo/types/ThermoHeader.h"
#include "testsupport/ByteBuilder.h"
#include "win/File.h"

#include <cstdlib>
#include <stdexcept>

namespace quarnet::test
{

void RegisterOwnFormatTypes()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    RegisterTestTypes(true);
    // The objects are static because the registry is handed their addresses, which have to stay
    // valid after this function returns.
    static CKaloCameraComposition compositionCamera;
    static CKaloTypeComposition composition;
    static CKaloTypeCMap map;
    static CKaloCameraGrayScale grayCamera;
    static CKaloTypeVEGray gray;
    RegisterObject(&compositionCamera);
    RegisterObject(&composition);
    RegisterObject(&map);
    RegisterObject(&grayCamera);
    RegisterObject(&gray);
}

// Six 32-bit values, 24 bytes in all. The last one is 0 here, in the place where a polygon has its
// point count.
std::vector<uint8_t> RegionRecord(int shape, int left, int top, int right, int bottom)
{
    ByteBuilder b;
    b.I32LE(shape).I32LE(left).I32LE(top).I32LE(right).I32LE(bottom).I32LE(0);
    return b.Bytes();
}

// The length is 24 bytes plus 8 per point plus the optional trailer: a triangle takes 52 bytes
// with it and 48 without.
std::vector<uint8_t> PolygonRecord(int left, int top, int right, int bottom, const std::vector<POINT>& points,
                                   bool withTrailer)
{
    ByteBuilder b;
    b.I32LE(kRegionPolygon).I32LE(left).I32LE(top).I32LE(right).I32LE(bottom);
    b.I32LE(static_cast<int32_t>(points.size()));
    for (const POINT& p : points)
        b.I32LE(p.x).I32LE(p.y);
    if (withTrailer)
        b.I32LE(0);
    return b.Bytes();
}

namespace
{
// One length byte and the characters, with no terminator, so "EMIS_MAP" starts with 8. The tag
// must stay below 256 characters.
void Tag(ByteBuilder& b, const char* tag)
{
    const std::string text(tag);
    b.U8(static_cast<uint8_t>(text.size())).Chars(text);
}

void Region(ByteBuilder& b, const std::vector<uint8_t>& region)
{
    if (region.empty())
        b.I32LE(-1);
    else
        b.I32LE(static_cast<int32_t>(region.size())).Raw(region);
}
} // namespace

std::vector<uint8_t> EmisMapV2(int32_t imageType, int32_t width, int32_t height, const std::vector<uint8_t>& region,
                               const std::vector<uint16_t>& values, const std::vector<uint16_t>& background)
{
    ByteBuilder b;
    Tag(b, "EMIS_MAP_2");
    b.I32LE(imageType).I32LE(width).I32LE(height);
    Region(b, region);
    b.I32LE(static_cast<int32_t>(values.size()));
    for (uint16_t v : values)
        b.U16LE(v);
    // The count is written even without a background, as 0, so the field is present in every
    // version 2 map.
    b.I32LE(static_cast<int32_t>(background.size()));
    for (uint16_t v : background)
        b.U16LE(v);
    return b.Bytes();
}

// Unlike version 2 this has no width, height or background, and the values are doubles.
std::vector<uint8_t> EmisMapV1(int32_t imageType, const std::vector<uint8_t>& region, const std::vector<double>& values)
{
    ByteBuilder b;
    Tag(b, "EMIS_MAP");
    b.I32LE(imageType);
    Region(b, region);
    b.I32LE(static_cast<int32_t>(values.size()));
    for (double v : values)
        b.F64LE(v);
    return b.Bytes();
}

std::vector<uint8_t> CompositionFile(int32_t width, int32_t height, const std::vector<CompositionPart>& parts,
                                     const CThermo* header)
{
    CMemFile file;
    {
        // The inner scope ends the stream before the memory file gives up its buffer below.
        COStreamBinary out(&file);
        out.BeginRecordOut("Composition");
        out.BeginCompositeOut();
        out.BeginRecordOut("composite_width");
        out.WriteInt(width);
        out.BeginRecordOut("composite_height");
        out.WriteInt(height);
        for (const CompositionPart& part : parts)
        {
            out.BeginRecordOut("thermo_layout");
            out.BeginCompositeOut();
            out.BeginRecordOut("left");
            out.WriteInt(part.left);
            out.BeginRecordOut("top");
            out.WriteInt(part.top);
            // A part without a thermogram still gets its layout record, holding just the position.
            if (part.thermo)
            {
                out.BeginRecordOut("Universal");
                if (!GetKaloTypeDrastic().Save(part.thermo, &out, nullptr))
                    throw std::runtime_error("a component cannot be written in the universal form");
            }
            out.EndCompositeOut();
        }
        out.BeginRecordOut("imageinfo");
        out.BeginCompositeOut();
        // "imageinfo" is written in any case and is empty when there is no header.
        if (header)
            SaveThermoHeader(header, &out, FALSE);
        out.EndCompositeOut();
        out.EndCompositeOut();
    }
    // The length is read first, since Detach takes the buffer away from the file. The buffer then
    // belongs to this function, which copies and frees it.
    const size_t size = static_cast<size_t>(file.GetLength());
    BYTE* bytes = file.Detach();
    std::vector<uint8_t> result(bytes, bytes + size);
    std::free(bytes);
    return result;
}

CRefcountPtr<CThermo> LinearThermo(int width, int height, int base, int stepX, int stepY)
{
    CRefcountPtr<CThermo> t = CThermo::Create();
    t->m_typeId = kLinearTypeId;
    t->m_cameraId = kLinearCameraId;
    t->m_width = width;
    t->m_height = height;
    t->m_valueFlags = CThermo::vfTemperatureMetric;
    if (!t->AllocRawData())
        throw std::bad_alloc();
    // Rows are RawDataWidth() apart, which need not equal the width. Values are cut to 16 bits, so
    // base and steps should keep them within 0 to 65535: base 3000 with steps 10 and 100 gives
    // 3120 at (2, 1), which is 312 K.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            t->m_raw[static_cast<size_t>(y) * t->RawDataWidth() + x] = static_cast<WORD>(base + stepX * x + stepY * y);
    return t;
}

} // namespace quarnet::test
