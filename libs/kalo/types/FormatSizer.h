#pragma once
// The 36-byte wrapper header that some vendor formats put in front of their data when a
// thermogram's size differs from the camera model's standard size:
//
//     offset  size  content
//          0     7  "V-KALO" and a NUL
//          7    19  the image type's name, NUL-terminated, the rest zero (at most 18 characters)
//         26     2  camera identifier, unsigned 16 bits
//         28     4  width, signed 32 bits
//         32     4  height, signed 32 bits
//
// all little-endian. A file without it is the plain vendor format of the standard size.

#include "kalo/types/KaloIds.h"
#include "win/String.h"
#include "win/Types.h"

#include <cstdint>

class CFile;

namespace quarnet
{

class CKaloType;
class CThermo;

// The text of a file that is not of the expected format.
CString FormatNotRecognizedText();

class CFormatSizer
{
public:
    static constexpr int kHeaderSize = 36;
    static constexpr int kMaxNameLength = 18;

    // The format's own recogniser of a plain vendor file.
    class IStandardCheck
    {
    public:
        virtual ~IStandardCheck() = default;
        // Reads the open file from its start; the camera of a plain vendor file, 0 when the file
        // is not one.
        virtual ECameraId CheckStandardFile(CFile& file) = 0;
    };
    // The recogniser of the plain Avio TVS files (formats/avio_dias/StandardSizeCheck.h).
    class CStandardSizeCheck;

    CFormatSizer(CKaloType* type, int32_t standardWidth, int32_t standardHeight, IStandardCheck* check);

    // Reads the header at the file's position: the camera of the file, 0 when the file is not of
    // this type. Without a header the file is handed to the recogniser from the same position;
    // with one the file stands behind it, ready for the vendor data. Failures of the file itself
    // throw as the file's own operations do.
    ECameraId ReadWrapperHeader(CFile& file);
    // Writes the header at the file's position, only when the thermogram's size differs from the
    // standard size.
    void WriteWrapperHeader(const CThermo* thermo, CFile& file);

    // What the last read or write found: the camera, the image size, and whether there was no
    // header (a plain vendor file).
    ECameraId GetCameraId() const { return m_cameraId; }
    int32_t GetWidth() const { return m_width; }
    int32_t GetHeight() const { return m_height; }
    BOOL HasNoHeader() const { return m_noHeader; }
    ULONGLONG GetHeaderPosition() const { return m_headerPosition; }
    const BYTE* GetHeaderBytes() const { return m_header; }

private:
    CKaloType* m_type;
    int32_t m_standardWidth;
    int32_t m_standardHeight;
    IStandardCheck* m_check;
    BYTE m_header[kHeaderSize] = {};
    ULONGLONG m_headerPosition = 0;
    BOOL m_noHeader = FALSE;
    ECameraId m_cameraId = kNoCamera;
    int32_t m_width = 0;
    int32_t m_height = 0;
};

} // namespace quarnet
