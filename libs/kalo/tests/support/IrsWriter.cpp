/*
 * Builds a sequence file as a chain of frames, each opening with a jump record whose value is
 * filled in once the next frame's position is known. WriteIrsFile collects the frame starts in one
 * offsets list, which feeds both the jump patches and the optional table at the end; entry 0 is
 * the header frame. The stream and the patching share one CFile, so a patch has to leave the file
 * position where it found it. PackedDib24 stands apart and makes pictures that can be handed in as
 * a frame's visualDib.
 */
#include "kalo/tests/support/IrsWriter.h"

#include "basalt/OStreamBinary.h"
#include "gdi/Gdi.h"
#include "kalo/types/KaloType.h"
#include "win/File.h"

#include <cstring>
#include <stdexcept>

namespace quarnet::test
{

namespace
{
// Where the int value of an "nfjump" record lies: behind the name item (8 + 7 bytes) and the
// value item's kind and length.
constexpr uint64_t kJumpValueOffset = 8 + 7 + 8;

// The jump starts as 0 and stays 0 in the last frame, because PatchJump runs only when another
// frame follows.
void BeginJump(COStreamBinary& out)
{
    out.BeginRecordOut("nfjump");
    out.WriteInt(0);
}

// Stores the distance between two frame starts, not an absolute offset: frames at 500 and 800 put
// 300 into the four bytes at 523. The position is restored because the stream goes on appending to
// the same file.
void PatchJump(CFile& file, uint64_t frameStart, uint64_t nextStart)
{
    const ULONGLONG end = file.GetPosition();
    const int32_t jump = static_cast<int32_t>(nextStart - frameStart);
    file.Seek(static_cast<LONGLONG>(frameStart + kJumpValueOffset), CFile::begin);
    file.Write(&jump, 4);
    file.Seek(static_cast<LONGLONG>(end), CFile::begin);
}

void PutU64(uint8_t* p, uint64_t v)
{
    for (int i = 0; i < 8; ++i)
        p[i] = static_cast<uint8_t>(v >> (8 * i));
}
} // namespace

void WriteIrsFile(const std::string& path, CKaloType& type, const std::vector<IrsFrame>& frames,
                  const IrsOptions& options)
{
    const CString name = options.typeName.empty() ? type.GetName() : CString(options.typeName.c_str());
    CFile file(path.c_str(), CFile::modeCreate | CFile::modeReadWrite | CFile::typeBinary);
    COStreamBinary out(&file);
    std::vector<uint64_t> offsets;

    offsets.push_back(0);
    BeginJump(out);
    out.BeginRecordOut("cdckalo");
    if (options.cdckaloAsInt)
        out.WriteInt(1);
    else
        out.WriteValue(IStream::e_Nothing, nullptr, 0, IOStream::e_PackDefault);
    auto further = [&]
    {
        out.BeginRecordOut("frame_count");
        out.WriteInt(static_cast<int>(frames.size()));
    };
    if (options.headerLast)
        further();
    out.BeginRecordOut("header");
    out.BeginCompositeOut();
    out.BeginRecordOut("kalo_type");
    out.WriteStr(name);
    // With neither an explicit calibration nor a frame this is null, and the header goes out
    // without "common_data".
    const CThermo* calibration = options.calibration ? options.calibration
                                 : frames.empty()    ? nullptr
                                                     : static_cast<const CThermo*>(frames[0].thermo);
    if (calibration)
    {
        out.BeginRecordOut("common_data");
        if (!type.SaveCalibration(calibration, &out))
            throw std::logic_error("the type cannot save its calibration");
    }
    out.EndCompositeOut();
    if (!options.headerLast)
        further();

    for (const IrsFrame& frame : frames)
    {
        const uint64_t start = file.GetPosition();
        // offsets.back() is still the previous frame here, so the patch must come before the push.
        PatchJump(file, offsets.back(), start);
        offsets.push_back(start);
        BeginJump(out);
        out.BeginRecordOut(name);
        if (!type.Save(frame.thermo, &out, nullptr))
            throw std::logic_error("the type cannot save a frame to a stream");
        if (!frame.visualDib.empty())
        {
            out.BeginRecordOut("visualdib");
            out.WriteBin(frame.visualDib.data(), static_cast<int>(frame.visualDib.size()), IOStream::e_PackNone);
        }
    }

    if (options.withTable)
    {
        std::vector<uint8_t> table(32 * offsets.size(), 0);
        for (size_t k = 0; k < offsets.size(); ++k)
        {
            // An entry has 32 bytes: offset at 0, time at 8, photo flag at 16, the rest zero.
            // Entry 0 belongs to the header frame, hence frames[k - 1] for entry k.
            PutU64(&table[32 * k], offsets[k]);
            if (k == 0)
                continue;
            const IrsFrame& frame = frames[k - 1];
            std::memcpy(&table[32 * k + 8], &frame.time, 8);
            PutU64(&table[32 * k + 16], frame.visualDib.empty() ? 0 : 1);
        }
        // Taken before the record begins, so the last 8 bytes of the file lead to the "nftable"
        // record and not to its data.
        const uint64_t tableOffset = file.GetPosition();
        out.BeginRecordOut("nftable");
        out.WriteBin(table.data(), static_cast<int>(table.size()), IOStream::e_PackNone);
        uint8_t tail[8];
        PutU64(tail, tableOffset);
        file.Write(tail, 8);
    }
    file.Close();
}

std::vector<uint8_t> PackedDib24(int width, int height, uint32_t rgb)
{
    // DIB rows are padded to a multiple of 4 bytes: 3 pixels take 9 bytes and a stride of 12, 4
    // pixels take exactly 12.
    const size_t stride = (size_t(width) * 3 + 3) & ~size_t(3);
    std::vector<uint8_t> dib(40 + stride * size_t(height), 0);
    BITMAPINFOHEADER header{};
    header.biSize = 40;
    header.biWidth = width;
    header.biHeight = height;
    header.biPlanes = 1;
    header.biBitCount = 24;
    header.biCompression = BI_RGB;
    header.biSizeImage = static_cast<DWORD>(stride * size_t(height));
    std::memcpy(dib.data(), &header, 40);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
        {
            uint8_t* p = &dib[40 + size_t(y) * stride + size_t(x) * 3];
            p[0] = static_cast<uint8_t>(rgb);
            p[1] = static_cast<uint8_t>(rgb >> 8);
            p[2] = static_cast<uint8_t>(rgb >> 16);
        }
    return dib;
}

} // namespace quarnet::test
