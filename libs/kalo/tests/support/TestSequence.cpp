/*
 * Writes and reads a small sequence format for the tests and offers it through two factories, one
 * that works and one that does not. TestSequenceFile builds the bytes. The working factory and the
 * sequences it creates both go through ReadTestFrame, which opens the file anew for one frame,
 * checks the header and fills the thermogram. A sequence keeps only its path and frame count, so
 * no file stays open between frames. The decoy shares the extension but parses nothing.
 */
#include "kalo/tests/support/TestSequence.h"

#include "kalo/core/Thermo.h"
#include "kalo/tests/support/TestTypes.h"
#include "testsupport/ByteBuilder.h"
#include "win/Exception.h"
#include "win/File.h"

#include <algorithm>
#include <cstring>

namespace quarnet::test
{

namespace
{
// 20 bytes, which is also the offset of the first frame.
constexpr int kHeaderSize = 8 + 4 + 2 + 2 + 4;

struct Header
{
    uint32_t camera = 0;
    int width = 0;
    int height = 0;
    uint32_t frames = 0;
};

uint32_t U32(const uint8_t* p)
{
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

// Leaves the file at the first frame. Fails unless both sides are nonzero and the file is long
// enough for the frames its header promises; bytes past the last frame are accepted, and so is a
// frame count of 0.
bool ReadHeader(CFile& file, Header& header)
{
    uint8_t bytes[kHeaderSize];
    if (file.Read(bytes, kHeaderSize) != kHeaderSize || std::memcmp(bytes, "SEQTEST1", 8) != 0)
        return false;
    header.camera = U32(bytes + 8);
    header.width = bytes[12] | (bytes[13] << 8);
    header.height = bytes[14] | (bytes[15] << 8);
    header.frames = U32(bytes + 16);
    const uint64_t frameBytes = 8 + uint64_t(header.width) * header.height * 2;
    return header.width > 0 && header.height > 0 &&
           file.GetLength() >= kHeaderSize + frameBytes * uint64_t(header.frames);
}

bool ReadTestFrame(const CString& path, size_t index, CThermo* thermo)
{
    CFile file;
    if (!file.Open(path, CFile::modeRead | CFile::typeBinary))
        return false;
    Header header;
    if (!ReadHeader(file, header) || index >= header.frames)
        return false;
    const size_t pixels = size_t(header.width) * header.height;
    // Frames have equal size, so the offset is computed: with 4 x 3 pixels a frame takes 8 + 24 =
    // 32 bytes and frame 2 starts at 20 + 64 = 84.
    file.Seek(static_cast<LONGLONG>(kHeaderSize + (8 + pixels * 2) * index), CFile::begin);
    double time = 0;
    file.Read(&time, 8);
    std::vector<uint16_t> raw(pixels);
    file.Read(raw.data(), static_cast<UINT>(pixels * 2));
    thermo->FreeBuffers();
    thermo->m_typeId = kLinearTypeId;
    thermo->m_cameraId = static_cast<ECameraId>(header.camera);
    thermo->m_width = header.width;
    thermo->m_height = header.height;
    thermo->m_valueFlags |= CThermo::vfTemperatureMetric;
    thermo->m_dateTime = time;
    thermo->m_presence |= CThermo::pfDateTime | CThermo::pfRawMinMax;
    if (!thermo->AllocRawData())
        return false;
    // Copied row by row because the buffer's row length is RawDataWidth, which need not equal the
    // image width.
    for (int y = 0; y < header.height; ++y)
        std::copy_n(raw.data() + size_t(y) * header.width, header.width,
                    thermo->m_raw + size_t(y) * thermo->RawDataWidth());
    thermo->m_rawMin = *std::min_element(raw.begin(), raw.end());
    thermo->m_rawMax = *std::max_element(raw.begin(), raw.end());
    return true;
}

class CTestSequence : public CKaloSq
{
public:
    CTestSequence(const CString& path, uint32_t frames) : CKaloSq(path), m_frames(frames) {}
    size_t GetFrameCount() override { return m_frames; }
    BOOL ReadFrame(size_t index, CThermo* thermo, unsigned) override
    {
        return ReadTestFrame(GetFileName(), index, thermo);
    }

private:
    uint32_t m_frames;
};

class CTestSequenceFactory : public CKaloSq::factory
{
public:
    BOOL IsSequenceFile(const CString& path) override
    {
        CFile file;
        Header header;
        return file.Open(path, CFile::modeRead | CFile::typeBinary) && ReadHeader(file, header);
    }
    CString GetExtension() override { return "tsq"; }
    CRefcountPtr<CKaloSq> Create(const CString& path) override
    {
        CFile file;
        Header header;
        if (!file.Open(path, CFile::modeRead | CFile::typeBinary) || !ReadHeader(file, header))
            return nullptr;
        return CRefcountPtr<CKaloSq>(new CTestSequence(path, header.frames));
    }
    BOOL LoadFirstFrame(const CString& path, CThermo* thermo, unsigned) override
    {
        // A file with a valid header but no frames passes IsSequenceFile and fails here, since
        // index 0 is not below a count of 0.
        return ReadTestFrame(path, 0, thermo);
    }
};

class CDecoySequenceFactory : public CKaloSq::factory
{
public:
    BOOL IsSequenceFile(const CString&) override { return TRUE; }
    CString GetExtension() override { return "tsq"; }
    CRefcountPtr<CKaloSq> Create(const CString&) override { return nullptr; }
    BOOL LoadFirstFrame(const CString& path, CThermo* thermo, unsigned) override
    {
        // The search covers the whole path, so a folder name containing the word triggers the
        // exception too.
        if (path.Find("throw") >= 0)
            AfxThrowFileException(CFileException::genericException, -1, path);
        thermo->m_typeId = kLinearTypeId;
        thermo->m_cameraId = 0;
        return TRUE;
    }
};
} // namespace

CKaloSq::factory& TestSequenceFactory()
{
    static CTestSequenceFactory factory;
    return factory;
}

CKaloSq::factory& DecoySequenceFactory()
{
    static CDecoySequenceFactory factory;
    return factory;
}

// The raw vectors are not compared with width x height; with too few values in all, the file comes
// out short and ReadHeader refuses it.
std::vector<uint8_t> TestSequenceFile(uint16_t width, uint16_t height, const std::vector<TestSequenceFrame>& frames,
                                      uint32_t camera)
{
    ByteBuilder b;
    b.Chars("SEQTEST1").U32LE(camera).U16LE(width).U16LE(height).U32LE(static_cast<uint32_t>(frames.size()));
    for (const TestSequenceFrame& frame : frames)
    {
        b.F64LE(frame.time);
        for (uint16_t v : frame.raw)
            b.U16LE(v);
    }
    return b.Bytes();
}

} // namespace quarnet::test
