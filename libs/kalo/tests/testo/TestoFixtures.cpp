/*
 * Puts together Testo files in memory, byte by byte, so that tests need no recorded images. The
 * block functions turn values into a kind and a body, and BuildTesto writes the bitmap start, the
 * pixel area and then the blocks in the order given. BuildT880 and BuildT890 wrap this for the two
 * image layouts. Sizes, counts and values are not checked against each other, which lets a test
 * describe a broken file on purpose.
 */
#include "kalo/tests/testo/TestoFixtures.h"

#include "gdi/Picture.h"
#include "testsupport/ByteBuilder.h"

#include <stdexcept>

namespace quarnet::test
{

std::vector<uint8_t> BuildTesto(const TestoFileSpec& spec)
{
    ByteBuilder b;
    // These fields make 14 bytes and the next line adds 40, which gives the 54 written here as the
    // pixel offset. The file size is left open until the end.
    b.U8('B').U8(static_cast<uint8_t>(spec.second)).Placeholder("size", 4).U32(0).U32(54);
    b.U32(40).I32(spec.width).I32(spec.height).U16(1).U16(spec.bitCount).Repeat(24, 0);
    b.Raw(spec.pixels);
    for (const TestoBlockSpec& block : spec.blocks)
    {
        // A stated size of 0 or more replaces the real one in the header alone; the body is still
        // written whole.
        b.I32(block.kind).U32(static_cast<uint32_t>(block.statedSize >= 0 ? block.statedSize : block.body.size()));
        b.Raw(block.body);
    }
    // The total is known once the last block is in, so the reserved field is filled here.
    b.Fill("size", b.Size());
    return b.Bytes();
}

TestoBlockSpec T880Header(const T880HeaderSpec& s)
{
    ByteBuilder b;
    // The leading single byte leaves the later fields unaligned: emissivity falls at 34, width at
    // 38, height at 40, the current maximum at 42 and the minimum at 50, in a body of 58 bytes.
    b.U8(0).F32(s.reflected).F32(10).F32(s.humidity).F32(s.atmosphere).F32(s.fullMin).F32(s.fullMax);
    b.Repeat(9, 0).F32(s.emissivity).U16(s.width).U16(s.height).F32(s.currentMax).U32(0).F32(s.currentMin).U32(0);
    return {0, b.Bytes()};
}

TestoBlockSpec FloatBlock(int32_t kind, const std::vector<float>& values)
{
    ByteBuilder b;
    for (float v : values)
        b.F32(v);
    return {kind, b.Bytes()};
}

TestoBlockSpec ImageBlock(int32_t kind, int32_t width, int32_t height, const std::vector<float>& values)
{
    ByteBuilder b;
    b.I32(width).I32(height);
    for (float v : values)
        b.F32(v);
    return {kind, b.Bytes()};
}

TestoBlockSpec RangeBlock(float maximum, float minimum)
{
    // The maximum comes first in the body.
    return FloatBlock(24, {maximum, minimum});
}

TestoBlockSpec EnvironmentBlock(float humidity, float atmosphere, float reflected, float a0, float a1, float a2)
{
    return FloatBlock(25, {humidity, atmosphere, reflected, 0, a0, a1, a2});
}

TestoBlockSpec ObjectPropertiesBlock(float emissivity, const std::string& text)
{
    ByteBuilder b;
    b.F32(emissivity).Str(text, 30);
    return {26, b.Bytes()};
}

TestoBlockSpec DeviceBlock(uint32_t serial, const std::u16string& model)
{
    ByteBuilder b;
    b.U32(serial);
    // The model fills 16 code units. A shorter one is padded with zeros, a longer one is cut, and
    // one of exactly 16 has no terminator.
    for (size_t i = 0; i < 16; ++i)
        b.U16(i < model.size() ? model[i] : 0);
    return {7, b.Bytes()};
}

TestoBlockSpec OpticsBlock(uint16_t flags)
{
    ByteBuilder b;
    b.U16(flags).U32(0);
    return {11, b.Bytes()};
}

TestoBlockSpec ParameterBlock(const ParameterSpec& s)
{
    ByteBuilder b;
    // PadTo fills up to a fixed offset, so the doubles land at 96, 120, 136 and 144 whatever
    // precedes them.
    b.Repeat(68, 0).F32(s.currentMin).F32(s.currentMax).PadTo(96).F64(s.emissivity).PadTo(120).F64(s.reflected);
    b.PadTo(136).F64(s.humidity).F64(s.atmosphere).PadTo(172);
    return {3, b.Bytes()};
}

TestoBlockSpec AppExBlock(const std::u16string& text, uint8_t a, uint8_t bByte)
{
    ByteBuilder b;
    b.U32(7);
    uint64_t count = text.size() * 2;
    // Seven bits a byte, lowest first, with the top bit set while more follow: 128 becomes 0x80
    // 0x01. The loop tests at its end, so an empty text still gets one zero byte.
    do
    {
        const uint8_t byte = static_cast<uint8_t>(count & 0x7F);
        count >>= 7;
        b.U8(count ? byte | 0x80 : byte);
    } while (count);
    b.Utf16(text).U8(a).U8(bByte);
    return {102, b.Bytes()};
}

TestoBlockSpec FusionBlock(const FusionSpec& s)
{
    ByteBuilder b;
    b.U8(s.enabled);
    // The infrared list precedes the photo list, each with its own count.
    for (const auto* list : {&s.infrared, &s.photo})
    {
        b.U32(static_cast<uint32_t>(list->size()));
        for (auto [x, y] : *list)
            b.F32(x).F32(y);
    }
    b.F32(s.alpha).U8(s.flagA).F32(s.x).U8(s.flagB).F32(s.y).U8(s.flagC).F32(s.z).F32(s.w).U8(s.flagD);
    return {106, b.Bytes()};
}

TestoBlockSpec MatrixBlock(int32_t kind, const std::vector<int32_t>& dims, int32_t t0, int32_t t1, int32_t t2,
                           const std::vector<uint8_t>& data)
{
    ByteBuilder b;
    // The count follows from dims, but the data may have any length, which the tests of broken
    // matrices rely on.
    b.U32(static_cast<uint32_t>(dims.size()));
    for (int32_t d : dims)
        b.I32(d);
    b.I32(t0).I32(t1).I32(t2).Raw(data);
    return {kind, b.Bytes()};
}

TestoBlockSpec FileTimeBlock(uint64_t fileTime)
{
    ByteBuilder b;
    b.U64(fileTime);
    return {6, b.Bytes()};
}

TestoBlockSpec OleDateBlock(double date)
{
    ByteBuilder b;
    b.F64(date);
    return {54516, b.Bytes()};
}

std::vector<uint8_t> JpegPhoto(int width, int height)
{
    gdi::Picture picture;
    // A failure here throws, so a test doesn't go on with an empty photo.
    if (!picture.Allocate(width, height, gdi::PictureFormat::Bgr24))
        throw std::runtime_error("picture");
    for (size_t i = 0; i + 2 < picture.pixels.size(); i += 3)
    {
        picture.pixels[i] = 0xC0;
        picture.pixels[i + 1] = 0x80;
        picture.pixels[i + 2] = 0x30;
    }
    std::vector<uint8_t> out;
    std::string error;
    if (!gdi::EncodePicture(picture, gdi::PictureType::Jpeg, out, 90, &error))
        throw std::runtime_error(error);
    return out;
}

std::vector<uint8_t> BuildT880(const T880HeaderSpec& header, const std::vector<float>& temperatures,
                               std::vector<TestoBlockSpec> extra)
{
    TestoFileSpec spec;
    spec.blocks.push_back(T880Header(header));
    // The number of temperatures is not compared with the header's width and height, so a mismatch
    // can be built.
    spec.blocks.push_back(FloatBlock(1, temperatures));
    for (auto& block : extra)
        spec.blocks.push_back(std::move(block));
    return BuildTesto(spec);
}

std::vector<uint8_t> BuildT890(int32_t width, int32_t height, const std::vector<float>& values,
                               std::vector<TestoBlockSpec> extra)
{
    TestoFileSpec spec;
    for (auto& block : extra)
        spec.blocks.push_back(std::move(block));
    // The image comes after the extra blocks, so a reader has to find it by its kind and not by
    // its position.
    spec.blocks.push_back(ImageBlock(28, width, height, values));
    return BuildTesto(spec);
}

std::vector<float> Ramp(int width, int height, float first, float step)
{
    std::vector<float> values(static_cast<size_t>(width) * height);
    // Worked out from the index and not by repeated adding, so rounding errors don't pile up along
    // the ramp.
    for (size_t i = 0; i < values.size(); ++i)
        values[i] = first + step * static_cast<float>(i);
    return values;
}

} // namespace quarnet::test
