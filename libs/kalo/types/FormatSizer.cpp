/*
 * Tells wrapped vendor files from plain ones on reading, and on writing decides whether a
 * thermogram needs the wrapper. Both directions start at the file's current position and share one
 * header buffer, whose results the getters then report. A read without the magic falls back to the
 * recogniser and the standard size; one with it must pass the name and size checks before its
 * camera is looked up.
 */
#include "kalo/types/FormatSizer.h"

#include "basalt/CheckedReader.h"
#include "basalt/TranslatorCSV.h"
#include "kalo/core/Thermo.h"
#include "kalo/types/KaloType.h"
#include "win/File.h"

#include <cstring>
#include <set>

namespace quarnet
{

namespace
{
const char kMagic[7] = {'V', '-', 'K', 'A', 'L', 'O', 0};
constexpr int kNameOffset = 7;
constexpr int kNameField = 19;
constexpr int kCameraOffset = 26;
constexpr int kWidthOffset = 28;
constexpr int kHeightOffset = 32;

} // namespace

CString FormatNotRecognizedText()
{
    return TranslateText("S0073", "The format of selected images is not recognized.");
}

CFormatSizer::CFormatSizer(CKaloType* type, int32_t standardWidth, int32_t standardHeight, IStandardCheck* check)
    : m_type(type), m_standardWidth(standardWidth), m_standardHeight(standardHeight), m_check(check)
{
}

ECameraId CFormatSizer::ReadWrapperHeader(CFile& file)
{
    m_headerPosition = file.GetPosition();
    std::memset(m_header, 0, sizeof(m_header));
    const UINT got = file.Read(m_header, kHeaderSize);

    // The magic's seven bytes include the NUL, so a longer word beginning with the same letters
    // does not match.
    if (got < sizeof(kMagic) || std::memcmp(m_header, kMagic, sizeof(kMagic)) != 0)
    {
        m_noHeader = TRUE;
        // The trial read has moved the file by up to 36 bytes, which the recogniser must see
        // again.
        file.Seek(static_cast<LONGLONG>(m_headerPosition), CFile::begin);
        m_cameraId = m_check ? m_check->CheckStandardFile(file) : kNoCamera;
        m_width = m_standardWidth;
        m_height = m_standardHeight;
        return m_cameraId;
    }

    m_noHeader = FALSE;
    // A header cut short by the end of the file is no header.
    if (got < static_cast<UINT>(kHeaderSize))
        return kNoCamera;

    // The name must end inside its field; one that does not is longer than any type's name.
    const char* name = reinterpret_cast<const char*>(m_header + kNameOffset);
    if (std::memchr(name, 0, kNameField) == nullptr)
        return kNoCamera;
    const int32_t width = static_cast<int32_t>(LoadU32(m_header + kWidthOffset, false));
    const int32_t height = static_cast<int32_t>(LoadU32(m_header + kHeightOffset, false));
    // The sizes are signed: a stored 0xFFFFFFFF becomes -1 and is refused here. Letter case in the
    // name is ignored.
    if (m_type == nullptr || _stricmp(name, m_type->GetName().GetString()) != 0 || width <= 0 || height <= 0)
        return kNoCamera;

    m_width = width;
    m_height = height;
    const ECameraId stored = static_cast<ECameraId>(LoadU16(m_header + kCameraOffset, false));
    std::set<ECameraId> cameras;
    ECameraId defaultCamera = kNoCamera;
    m_type->EnumCameras(cameras, &defaultCamera);
    // An identifier the type does not list is replaced by the type's default camera instead of
    // failing the read.
    m_cameraId = cameras.count(stored) != 0 ? stored : defaultCamera;
    return m_cameraId;
}

void CFormatSizer::WriteWrapperHeader(const CThermo* thermo, CFile& file)
{
    std::memset(m_header, 0, sizeof(m_header));
    std::memcpy(m_header, kMagic, sizeof(kMagic));
    if (m_type != nullptr)
    {
        const CString name = m_type->GetName();
        // Copying at most 18 characters leaves the field's last byte, offset 25, zero from the
        // memset, so the reader finds its terminator.
        const size_t length = std::min<size_t>(static_cast<size_t>(name.GetLength()), kMaxNameLength);
        std::memcpy(m_header + kNameOffset, name.GetString(), length);
    }
    const auto camera = static_cast<uint16_t>(thermo->m_cameraId);
    // Low byte first: camera 0x0102 is stored as 02 01.
    m_header[kCameraOffset] = static_cast<BYTE>(camera & 0xFF);
    m_header[kCameraOffset + 1] = static_cast<BYTE>(camera >> 8);
    StoreU32(m_header + kWidthOffset, static_cast<uint32_t>(thermo->m_width), false);
    StoreU32(m_header + kHeightOffset, static_cast<uint32_t>(thermo->m_height), false);

    m_cameraId = thermo->m_cameraId;
    m_width = thermo->m_width;
    m_height = thermo->m_height;
    m_headerPosition = file.GetPosition();
    // One differing dimension is enough for a header. The buffer is filled either way, but only
    // written then.
    m_noHeader = thermo->m_width == m_standardWidth && thermo->m_height == m_standardHeight;
    if (!m_noHeader)
        file.Write(m_header, kHeaderSize);
}

} // namespace quarnet
