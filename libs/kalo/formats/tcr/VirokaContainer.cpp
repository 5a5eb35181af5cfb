/*
 * Gives named access to the parts of a Viroka archive: it looks a part up in the ZIP, moves its
 * bytes in or out, and turns them into protobuf messages or pixel data. Message and pixel reads
 * both go through ReadVirokaPart, so a missing part fails the same way in each. Nothing is kept
 * between calls; the caller supplies the archive every time.
 */
#include "kalo/formats/tcr/VirokaContainer.h"

#include "basalt/CustomException.h"
#include "basalt/ZipContainer.h"
#include "kalo/types/KaloType.h"
#include "win/File.h"

#include <google/protobuf/message.h>

namespace quarnet::tcr
{

const char* const kVirokaCalibrationPart = "CalibrationData.gpbenc";
const char* const kVirokaCameraPart = "CameraInfo.gpbenc";
const char* const kVirokaImageInfoPart = "Images\\Main\\IRImageInfo.gpbenc";
const char* const kVirokaPixelsPart = "Images\\Main\\IR.data";
const char* const kVirokaVisualInfoPart = "Images\\Main\\VLImageInfo.gpbenc";
const char* const kVirokaNotationsPart = "PrivateProperties.xml";

namespace
{
[[noreturn]] void ThrowBadMessage(const CString& name)
{
    CString text;
    text.Format("Bad protobuf data: %s.", name.GetString());
    throw new CCustomException(text);
}
} // namespace

void VirokaCheckContainer(CZipContainer& zip)
{
    for (const char* name : {kVirokaPixelsPart, kVirokaImageInfoPart, kVirokaCameraPart, kVirokaCalibrationPart})
        if (zip.FindFile(name) < 0)
            throw new CCustomException(CString("Not a Viroka zip."));
}

CString VirokaVisualPartName(int width, int height, int format)
{
    CString name;
    // The four digits are a minimum and the height follows the width directly: 640 x 480 in format
    // 2 gives "Images\Main\028001e0.jpg".
    name.Format("Images\\Main\\%04x%04x", static_cast<unsigned>(width), static_cast<unsigned>(height));
    if (format == 1 || format == 3)
        name += ".data";
    else if (format == 2)
        name += ".jpg";
    return name;
}

void ThrowVirokaPartMissing(const CString& name)
{
    CString text;
    text.Format("Data file is missing: %s.", name.GetString());
    throw new CCustomException(text);
}

std::vector<unsigned char> ReadVirokaPart(CZipContainer& zip, const CString& name)
{
    const int index = zip.FindFile(name);
    if (index < 0)
        ThrowVirokaPartMissing(name);
    std::vector<unsigned char> bytes;
    zip.ReadFile(index, &bytes);
    return bytes;
}

void ReadVirokaMessage(CZipContainer& zip, const CString& name, google::protobuf::Message& message)
{
    const std::vector<unsigned char> bytes = ReadVirokaPart(zip, name);
    // The parser takes an int length, so the size is checked before the cast could turn it
    // negative.
    if (bytes.size() > static_cast<size_t>(INT32_MAX) ||
        !message.ParsePartialFromArray(bytes.data(), static_cast<int>(bytes.size())))
        ThrowBadMessage(name);
}

void WriteVirokaMessage(CZipContainer& zip, const CString& name, const google::protobuf::Message& message)
{
    const size_t size = message.ByteSizeLong();
    // A message with no field set serializes to zero bytes and is refused here, before the archive
    // is touched.
    if (size == 0 || size > static_cast<size_t>(INT32_MAX))
        ThrowBadMessage(name);
    std::vector<unsigned char> bytes(size);
    if (!message.SerializePartialToArray(bytes.data(), static_cast<int>(size)))
        ThrowBadMessage(name);
    zip.AddFile(name, bytes.data(), static_cast<unsigned>(size));
}

std::vector<unsigned char> ReadVirokaPixels(CZipContainer& zip, int width, int height, const CFile& file)
{
    std::vector<unsigned char> bytes = ReadVirokaPart(zip, kVirokaPixelsPart);
    // Negative sizes must be caught first, as the casts would make them huge. Dividing instead of
    // multiplying avoids overflow: 640 x 480 needs 614400 bytes, and 614399 / 2 / 640 gives 479
    // rows, which is too few. Surplus bytes stay in the result.
    if (width < 0 || height < 0 ||
        bytes.size() / 2 / (width ? static_cast<size_t>(width) : 1) < static_cast<size_t>(height))
        ThrowBadFile(file);
    return bytes;
}

} // namespace quarnet::tcr
