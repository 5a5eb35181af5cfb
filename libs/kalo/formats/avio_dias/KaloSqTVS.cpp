/*
 * Reads TVS sequences, whose frames stand at the front of the file and whose camera data fill its
 * last 2048 bytes. The constructor finds the model by the trailer, takes image size and layout
 * from a table, fills a template thermogram from the information block and counts the frames
 * before it. ReadFrame then copies the template under the lock and adds the time and, if asked
 * for, the pixels, both located by index times frame size.
 */
#include "kalo/formats/avio_dias/KaloSqTVS.h"

#include "basalt/CheckedReader.h"
#include "basalt/OleDate.h"
#include "kalo/core/DeadPixelMap.h"
#include "kalo/core/Thermo.h"
#include "kalo/formats/avio_dias/AvioFiles.h"
#include "kalo/types/KaloType.h"
#include "win/Error.h"
#include "win/Exception.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace quarnet
{

namespace
{

struct TvsModel
{
    const char* text;
    ETPicFileType type;
    ECameraId camera;
    int width;
    int height;
    int skippedRows;
    int addedBytes;
};

// skippedRows are stored rows passed over before the image, and addedBytes enlarge a frame beyond
// its rows. FindModel compares exactly 7 characters, so a new text must have that length.
constexpr TvsModel kModels[] = {
    {"TVS-600", 2, 2, 320, 236, 1, 0},
    {"TVS-700", 7, 7, 320, 240, 0, 2048},
    {"TVS-200", 7, 26, 320, 240, 0, 2048},
};

const TvsModel* FindModel(const uint8_t* trailer)
{
    for (const TvsModel& m : kModels)
        if (std::memcmp(trailer + 16, m.text, 7) == 0)
            return &m;
    return nullptr;
}

} // namespace

CKaloSqTVS::CKaloSqTVS(const CString& path) : CKaloSq(path)
{
    CFileException error;
    if (!m_file.Open(path, CFile::modeRead | CFile::shareDenyWrite | CFile::typeBinary, &error))
        AfxThrowFileException(error.m_cause, error.m_lOsError, path);
    const uint64_t length = m_file.GetLength();
    uint8_t trailer[kTrailerSize];
    // This bound also keeps both subtractions from length from wrapping around in unsigned
    // arithmetic.
    if (length < kTailSize)
        Fail();
    m_file.Seek(static_cast<LONGLONG>(length - kTrailerSize), CFile::begin);
    if (m_file.Read(trailer, sizeof trailer) != sizeof trailer)
        Fail();
    m_template = CThermo::Create();
    // A trailer naming another model gives no image geometry to read frames by.
    const TvsModel* model = FindModel(trailer);
    if (!model)
        Fail();
    m_template->m_typeId = model->type;
    m_template->m_cameraId = model->camera;
    m_template->m_width = m_imageWidth = model->width;
    m_template->m_height = m_imageHeight = model->height;
    m_skippedRows = model->skippedRows;
    m_addedBytes = model->addedBytes;
    // The stored geometry comes from the file and sets the distance between frames, while the size
    // of the delivered image comes from the table.
    m_frameWidth = LoadU16(trailer + 24, false);
    m_frameHeight = LoadU16(trailer + 26, false);

    uint8_t info[kIriInfoSize];
    m_file.Seek(static_cast<LONGLONG>(length - kTailSize), CFile::begin);
    if (m_file.Read(info, sizeof info) != sizeof info)
        Fail();
    m_template->m_presence = 0;
    m_template->m_valueFlags = model->type == 7 ? 7 : 5;
    FillFromIriInfoBlock(m_template, info);

    if (m_frameWidth != 0 && m_frameHeight != 0)
    {
        // A TVS-700 frame stored as 320 x 240 takes 320 * 240 * 2 + 2048 = 155648 bytes, so a file
        // of 1558528 bytes holds (1558528 - 2048) / 155648 = 10 frames. The product is formed in
        // 64 bits because two 16-bit sides can exceed 32 bits. A zero side leaves the count at 0,
        // which fails below.
        m_frameSize = uint64_t{m_frameWidth} * m_frameHeight * 2 + static_cast<uint64_t>(m_addedBytes);
        m_frameCount = static_cast<size_t>((length - kTailSize) / m_frameSize);
    }
    if (m_frameCount < 1)
        Fail();
}

void CKaloSqTVS::Fail() const
{
    CFileException::ThrowOsError(ERROR_INVALID_BLOCK, GetFileName());
}

uint64_t CKaloSqTVS::GetPixelOffset() const
{
    // For a TVS-600 file stored 320 pixels wide this is 12 + 1 * 320 * 2 = 652.
    return 12 + static_cast<uint64_t>(m_skippedRows) * m_frameWidth * 2;
}

double CKaloSqTVS::FrameTime(size_t index)
{
    uint8_t stamp[8];
    m_file.Seek(static_cast<LONGLONG>(index * m_frameSize), CFile::begin);
    if (m_file.Read(stamp, sizeof stamp) != sizeof stamp)
        Fail();
    const int year = LoadU16(stamp, false);
    double day = 0;
    if (!OleDayNumber(year, stamp[2], stamp[3], &day))
        return 0;
    // The time of day becomes a fraction of a day: 06:00:00 gives 21600000 / 86400000 = 0.25. A
    // date that OleDayNumber refuses yields 0 instead.
    return day + (stamp[6] * 1000.0 + stamp[4] * 3600000.0 + stamp[5] * 60000.0) / 86400000.0;
}

void CKaloSqTVS::ReadPixels(size_t index, CThermo* thermo)
{
    m_file.Seek(static_cast<LONGLONG>(index * m_frameSize + GetPixelOffset()), CFile::begin);
    // AllocRawData takes no size, so the dimensions must be in the thermogram before the call.
    thermo->m_width = m_imageWidth;
    thermo->m_height = m_imageHeight;
    if (!thermo->AllocRawData())
        AfxThrowMemoryException();
    const size_t count = static_cast<size_t>(thermo->RawDataWidth()) * static_cast<size_t>(m_imageHeight);
    const UINT bytes = static_cast<UINT>(2 * count);
    if (m_file.Read(thermo->m_raw, bytes) != bytes)
        Fail();
    // Words are converted in place: the bytes AB C0 read as 0xABC0 and become 0xABC. The raw range
    // is taken afterwards, so it is in 12-bit values.
    for (size_t i = 0; i < count; ++i)
        thermo->m_raw[i] = static_cast<WORD>(LoadU16(&thermo->m_raw[i], true) >> 4);
    StoreRawRange(thermo);
    thermo->m_presence |= CThermo::pfRawMinMax;
    CDeadPixelMapRepository* repository = GetDeadPixelMapRepository();
    if (CDeadPixelMap* map = FindDeadPixelMap(repository, CString(thermo->m_serial)))
        CDeadPixelMap::Apply(map, thermo);
}

BOOL CKaloSqTVS::ReadFrame(size_t index, CThermo* thermo, unsigned flags)
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_template->m_allocator = thermo->m_allocator;
    thermo->Assign(m_template);
    if (flags & CKaloType::lfPixels)
        ReadPixels(index, thermo);
    // Set after Assign, which would otherwise replace it with the template's date.
    thermo->m_dateTime = FrameTime(index);
    thermo->m_presence |= CThermo::pfDateTime;
    return TRUE;
}

BOOL CKaloSqTVS::factory::IsSequenceFile(const CString& path)
{
    CFile file;
    CFileException error;
    if (!file.Open(path, CFile::modeRead | CFile::shareDenyWrite | CFile::typeBinary, &error))
        AfxThrowFileException(error.m_cause, error.m_lOsError, path);
    const uint64_t length = file.GetLength();
    // Recognition needs the trailer alone; the constructor goes on to demand the full 2048-byte
    // tail and at least one frame.
    if (length < kTrailerSize)
        return FALSE;
    uint8_t trailer[kTrailerSize];
    file.Seek(static_cast<LONGLONG>(length - kTrailerSize), CFile::begin);
    if (file.Read(trailer, sizeof trailer) != sizeof trailer)
        return FALSE;
    return FindModel(trailer) != nullptr;
}

CRefcountPtr<CKaloSq> CKaloSqTVS::factory::Create(const CString& path)
{
    return new CKaloSqTVS(path);
}

BOOL CKaloSqTVS::factory::LoadFirstFrame(const CString& path, CThermo* thermo, unsigned flags)
{
    CRefcountPtr<CKaloSq> sequence = new CKaloSqTVS(path);
    return sequence->ReadFrame(0, thermo, flags);
}

} // namespace quarnet
