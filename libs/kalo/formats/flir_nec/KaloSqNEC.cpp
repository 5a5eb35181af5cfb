/*
 * Reads two kinds of NEC sequences whose frames have one fixed size and are parsed by the SIT
 * reader. The base class opens the file, keeps its header and derives frame count, offsets and
 * times from it; the subclasses supply the header size and the first frame's offset. CKaloSqNEC
 * also registers one calibration table at construction and assigns it to the thermogram before
 * each frame. The factory tests look at header data without building a sequence.
 */
#include "kalo/formats/flir_nec/KaloSqNEC.h"

#include "basalt/CheckedReader.h"
#include "kalo/core/Thermo.h"
#include "kalo/formats/flir_nec/NecCalibration.h"
#include "kalo/formats/flir_nec/NecReader.h"
#include "win/Exception.h"

#include <cstring>
#include <memory>

namespace quarnet
{

namespace
{
constexpr size_t kSvtHeader = 24;
constexpr size_t kSvxHeader = 80;
// Equal to kSvtHeader, as the calibration table starts right behind the header.
constexpr uint64_t kSvtTable = 24;
} // namespace

CKaloSqNECBase::CKaloSqNECBase(const CString& path, size_t headerSize, uint64_t firstFrame)
    : CKaloSq(path), m_firstFrame(firstFrame)
{
    CFileException error;
    if (!m_file.Open(path, CFile::modeRead | CFile::shareDenyWrite | CFile::typeBinary, &error))
        AfxThrowFileException(error.m_cause, error.m_lOsError, path);
    ReadExactly(m_file, m_header, headerSize);
    m_frameSize = LoadU32(m_header + 8, false);
    // Without a frame size the frames cannot be found, and without an interval or a rate they
    // have no times.
    if (m_frameSize == 0 || (LoadU16(m_header + 12, false) == 0 && LoadU16(m_header + 14, false) == 0))
        Fail();
}

void CKaloSqNECBase::Fail() const
{
    AfxThrowArchiveException(CArchiveException::badIndex, GetFileName());
}

size_t CKaloSqNECBase::GetFrameCount()
{
    // Whole frames only: a last frame cut short is not counted.
    const ULONGLONG length = m_file.GetLength();
    // The lengths are unsigned, so a file shorter than the first frame's offset must be caught
    // before subtracting. The constructor has ruled out a frame size of 0.
    return length < m_firstFrame ? 0 : static_cast<size_t>((length - m_firstFrame) / m_frameSize);
}

double CKaloSqNECBase::GetFrameInterval()
{
    const uint16_t rate = LoadU16(m_header + 12, false), interval = LoadU16(m_header + 14, false);
    // The result is in milliseconds, and an interval wins over a rate: interval 2 gives 2000,
    // while interval 0 with rate 25 gives 40. The constructor refuses a header where both are 0,
    // so the divisor is not 0 here.
    return interval != 0 ? interval * 1000.0 : 1000.0 / rate;
}

BOOL CKaloSqNECBase::ReadFrame(size_t index, CThermo* thermo, unsigned flags)
{
    if (index >= GetFrameCount())
        Fail();
    m_file.Seek(static_cast<LONGLONG>(m_firstFrame + static_cast<uint64_t>(index) * m_frameSize), CFile::begin);
    // Runs ahead of the reader so that a calibration index is in place when the frame is read.
    BeforeFrame(thermo);
    CKaloNecReaderSIT reader(m_file, false);
    reader.Read(flags & CKaloNecFileReader::rfPixels, FramesCarryTables(), thermo);
    // The date counts in days of 86400000 ms. At 40 ms a frame, frame 10 moves the date left by
    // the reader by 400 ms, and frame 0 keeps it.
    thermo->m_dateTime += index * GetFrameInterval() / 86400000.0;
    return TRUE;
}

CKaloSqNEC::CKaloSqNEC(const CString& path) : CKaloSqNECBase(path, kSvtHeader, kFirstFrame)
{
    m_file.Seek(static_cast<LONGLONG>(kSvtTable), CFile::begin);
    uint8_t block[CNECCalibrationTable::kSize];
    ReadExactly(m_file, block, sizeof block);
    auto table = std::make_unique<CNECCalibrationTable>();
    std::memcpy(table->Bytes().data(), block, sizeof block);
    // A table outside its invariant would give every frame meaningless temperatures.
    if (!table->Validate())
        Fail();
    // release() gives up ownership of the table; from here on the sequence keeps only its index.
    m_calibration = InvolveCalibration(table.release());
}

void CKaloSqNEC::BeforeFrame(CThermo* thermo)
{
    SetNecCalibrationIndex(thermo, m_calibration);
}

BOOL CKaloSqNEC::factory::IsSequenceFile(const CString& path)
{
    try
    {
        CFile file;
        if (!file.Open(path, CFile::modeRead | CFile::shareDenyWrite | CFile::typeBinary))
            return FALSE;
        if (file.GetLength() < kFirstFrame)
            return FALSE;
        file.Seek(static_cast<LONGLONG>(kFirstFrame), CFile::begin);
        CKaloNecReaderSIT reader(file, false);
        // Only the first frame's header is checked, so TRUE does not promise that Create succeeds:
        // the constructor also demands a valid table, a frame size and an interval or rate.
        return reader.ReadHeader(nullptr, nullptr) != 0;
    }
    catch (CException* e)
    {
        e->Delete();
    }
    return FALSE;
}

CRefcountPtr<CKaloSq> CKaloSqNEC::factory::Create(const CString& path)
{
    return new CKaloSqNEC(path);
}

BOOL CKaloSqNEC::factory::LoadFirstFrame(const CString& path, CThermo* thermo, unsigned flags)
{
    CRefcountPtr<CKaloSq> sequence = new CKaloSqNEC(path);
    return sequence->ReadFrame(0, thermo, flags);
}

CKaloSqNEC_SVX::CKaloSqNEC_SVX(const CString& path) : CKaloSqNECBase(path, kSvxHeader, kFirstFrame) {}

BOOL CKaloSqNEC_SVX::factory::IsSequenceFile(const CString& path)
{
    try
    {
        CFile file;
        if (!file.Open(path, CFile::modeRead | CFile::shareDenyWrite | CFile::typeBinary))
            return FALSE;
        uint8_t header[kSvxHeader];
        if (file.Read(header, kSvxHeader) != kSvxHeader)
            return FALSE;
        // Both bounds are inclusive: 1 and 3999 pass, 0 and 4000 fail. The value at offset 8 is
        // the frame size that the constructor requires too, but its demand for an interval or rate
        // is not tested here.
        auto inRange = [](uint16_t v) { return v >= 1 && v <= 3999; };
        return LoadU32(header + 16, false) != 0 && LoadU32(header + 8, false) != 0 &&
               inRange(LoadU16(header + 4, false)) && inRange(LoadU16(header + 2, false));
    }
    catch (CException* e)
    {
        e->Delete();
    }
    return FALSE;
}

CRefcountPtr<CKaloSq> CKaloSqNEC_SVX::factory::Create(const CString& path)
{
    return new CKaloSqNEC_SVX(path);
}

BOOL CKaloSqNEC_SVX::factory::LoadFirstFrame(const CString& path, CThermo* thermo, unsigned flags)
{
    CRefcountPtr<CKaloSq> sequence = new CKaloSqNEC_SVX(path);
    return sequence->ReadFrame(0, thermo, flags);
}

} // namespace quarnet
