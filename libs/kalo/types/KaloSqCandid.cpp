#include "kalo/types/KaloSqCandid.h"

#include "basalt/CheckedReader.h"
#include "basalt/DIBAllocator.h"
#include "basalt/DIBWrapper.h"
#include "basalt/IStreamBinary.h"
#include "basalt/OStreamBinary.h"
#include "kalo/core/DeadPixelMap.h"
#include "kalo/core/KaloAllocator.h"
#include "kalo/core/Thermo.h"
#include "kalo/core/ThermoPixelLoan.h"
#include "kalo/core/ThermoRestorePoint.h"
#include "kalo/types/Kalo.h"
#include "kalo/types/KaloException.h"
#include "kalo/types/KaloType.h"
#include "win/Error.h"
#include "win/Exception.h"
#include "win/FileSystem.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace quarnet
{

namespace
{
constexpr LONG kErrorInvalidData = 13;

// The value of a record whose name must be "nfjump": the distance to the next stream frame.
int ReadJump(IIStream& stream)
{
    CString name;
    stream.Check(stream.BeginRecordIn(name) && name == "nfjump");
    return stream.ReadInt();
}

// The stream stands at the value of "header": the frames' image type and its calibration, which
// the reader keeps.
void ReadHeader(IIStream& stream, CKaloSqCalibration& calibration)
{
    stream.BeginCompositeIn();
    CKaloType* current = nullptr;
    CString name;
    while (stream.BeginRecordIn(name))
    {
        if (name == "kalo_type")
            current = CKalo::GetType(FindTypeByName(stream.ReadStr()));
        else if (name == "common_data" && current)
            calibration.Keep(current, name, &stream);
        else
            stream.SkipRecord();
    }
}

// The three records after the header frame's "nfjump"; only "header" is acted on.
void ReadHeaderFrame(IIStream& stream, CKaloSqCalibration& calibration)
{
    for (int i = 0; i < 3; ++i)
    {
        CString name;
        if (!stream.BeginRecordIn(name))
            break;
        if (name == "header")
            ReadHeader(stream, calibration);
        else
            stream.SkipRecord();
    }
}

void ApplyDeadPixels(CThermo* thermo)
{
    if (CDeadPixelMap* map = FindDeadPixelMap(GetDeadPixelMapRepository(), CString(thermo->m_serial)))
        CDeadPixelMap::Apply(map, thermo);
}

// A packed DIB of a "visualdib" record becomes the thermogram's visual image when it holds the
// whole picture its header describes; a shorter one is ignored.
void TakeVisualDib(CThermo* thermo, const void* data, int length)
{
    if (length < int(sizeof(BITMAPINFOHEADER)))
        return;
    BITMAPINFOHEADER header;
    std::memcpy(&header, data, sizeof header);
    const uint64_t needed =
        uint64_t(header.biSize) + 4 * uint64_t(CDIBWrapper::ColorTableEntries(header)) + uint64_t(header.biSizeImage);
    if (uint64_t(length) < needed || !CDIBWrapper::CheckPackedDib(static_cast<const BITMAPINFO*>(data), size_t(length)))
        return;
    IKaloAllocator& allocator = thermo->m_allocator ? *thermo->m_allocator : CThermo::DefaultAllocator();
    CDIBAllocator* dibAllocator = allocator.GetDIBAllocator();
    void* block = dibAllocator->Allocate(size_t(length));
    std::memcpy(block, data, size_t(length));
    auto* dib = new CDIBWrapper(static_cast<BITMAPINFO*>(block), size_t(length), dibAllocator);
    if (dib->IsEmpty())
    {
        delete dib;
        dibAllocator->Free(block);
        return;
    }
    thermo->m_visual = dib;
}

// The stream stands after a frame's "nfjump": the frame's record, read by its image type, and the
// optional photo.
void ReadFrameContents(IIStream& stream, CThermo* thermo, unsigned flags, CKaloSqCalibration& calibration)
{
    CString name;
    if (!stream.BeginRecordIn(name))
        CFileException::ThrowOsError(kErrorInvalidData, stream.GetPath());
    const ETPicFileType id = FindTypeByName(name);
    if (id == kNoType)
        CFileException::ThrowOsError(kErrorInvalidData, stream.GetPath());
    thermo->m_typeId = id;
    CKaloType* type = CKalo::GetType(id);
    if (!type)
        CKaloException::ThrowUnsupportedType(nullptr);
    if (!calibration.Load(type, [&] { return type->Load(thermo, &stream, flags); }))
        CKaloException::ThrowUnsupportedType(type);
    if ((flags & CKalo::lfPixels) && thermo->m_raw)
        ApplyDeadPixels(thermo);
    if (thermo->m_visual)
        return;
    if (!stream.BeginRecordIn(name) || name != "visualdib")
        return;
    thermo->m_presence |= CThermo::pfVisualImage;
    if (!(flags & CKaloSqCandid::lfVisualPhoto))
        return;
    int kind = 0, length = 0;
    const void* data = nullptr;
    stream.ReadValue(kind, data, length);
    stream.Check(kind == IStream::e_Binary);
    TakeVisualDib(thermo, data, length);
}

// A copy of a frame with its pixels: the header (Assign), the raw values and the 64-bit buffer.
void CopyFrame(CThermo* target, const CThermo* source)
{
    target->Assign(source);
    if (source->m_raw)
    {
        if (!target->AllocRawData())
            AfxThrowMemoryException();
        std::memcpy(target->m_raw, source->m_raw,
                    size_t(target->RawDataWidth()) * size_t(target->m_height) * sizeof(WORD));
    }
    if (source->m_signal)
    {
        IKaloAllocator& allocator = target->m_allocator ? *target->m_allocator : CThermo::DefaultAllocator();
        const size_t n = size_t(target->m_width) * size_t(target->m_height);
        target->m_signal = allocator.AllocDoubles(n);
        if (!target->m_signal)
            AfxThrowMemoryException();
        std::memcpy(target->m_signal, source->m_signal, n * sizeof(double));
    }
}

double EntryTime(const CIStreamS::FrameEntry& entry)
{
    double time;
    std::memcpy(&time, entry.bytes + 8, sizeof time);
    return time;
}

uint64_t EntryFlags(const CIStreamS::FrameEntry& entry)
{
    return LoadU64(entry.bytes + 16, false);
}

// The memory a frame's writing asks for (its pixels encoded in the format of the sequence) handed
// back to the next frame instead of to the system: frames of one sequence are alike, so after the
// first frame writing one allocates nothing. At most kKept blocks are kept; a block is reused for
// any request it covers.
class CSequenceWriteBlocks : public IKaloAllocator
{
public:
    CSequenceWriteBlocks() = default;
    ~CSequenceWriteBlocks() override
    {
        for (const Block& block : m_kept)
            Heap().Free(block.memory);
    }
    CSequenceWriteBlocks(const CSequenceWriteBlocks&) = delete;
    CSequenceWriteBlocks& operator=(const CSequenceWriteBlocks&) = delete;

    double* AllocDoubles(size_t n) override { return static_cast<double*>(Take(n, sizeof(double))); }
    WORD* AllocWords(size_t n) override { return static_cast<WORD*>(Take(n, sizeof(WORD))); }
    DWORD* AllocDwords(size_t n) override { return static_cast<DWORD*>(Take(n, sizeof(DWORD))); }
    // Blocks are plain heap blocks, so one of the process heap may come back here too.
    void Free(void* p) override
    {
        if (!p)
            return;
        const auto given = std::find_if(m_given.begin(), m_given.end(), [p](const Block& b) { return b.memory == p; });
        if (given == m_given.end())
        {
            Heap().Free(p);
            return;
        }
        m_kept.push_back(*given);
        m_given.erase(given);
        if (m_kept.size() > kKept)
        {
            Heap().Free(m_kept.front().memory);
            m_kept.erase(m_kept.begin());
        }
    }
    CDIBAllocator* GetDIBAllocator() override { return Heap().GetDIBAllocator(); }

private:
    static constexpr size_t kKept = 8;
    struct Block
    {
        void* memory;
        size_t bytes;
    };

    // Plain heap blocks, as the process heap's (CThermo::DefaultAllocator) are.
    CKaloAllocatorHeap& Heap() { return m_heap; }

    void* Take(size_t count, size_t elementSize)
    {
        if (count == 0 || count > SIZE_MAX / elementSize)
            return nullptr;
        const size_t bytes = count * elementSize;
        // The smallest kept block that covers the request.
        auto best = m_kept.end();
        for (auto it = m_kept.begin(); it != m_kept.end(); ++it)
            if (it->bytes >= bytes && (best == m_kept.end() || it->bytes < best->bytes))
                best = it;
        Block block{nullptr, bytes};
        if (best != m_kept.end())
        {
            block = *best;
            m_kept.erase(best);
        }
        else if (!(block.memory = Heap().Alloc(count, elementSize)))
            return nullptr;
        m_given.push_back(block);
        return block.memory;
    }

    CKaloAllocatorHeap m_heap;
    std::vector<Block> m_kept; // oldest first
    std::vector<Block> m_given;
};

} // namespace

CKaloSqCandid::CKaloSqCandid(const CString& path)
    : CKaloSq(path), m_stream(path.GetString()), m_cached(CThermo::Create())
{
}

CKaloSqCandid::~CKaloSqCandid() = default;

size_t CKaloSqCandid::GetFrameCount()
{
    const size_t entries = m_stream.GetFrameCount();
    return entries > 0 ? entries - 1 : 0;
}

BOOL CKaloSqCandid::ReadFrame(size_t index, CThermo* thermo, unsigned flags)
{
    if (!thermo || index >= GetFrameCount())
        return FALSE;
    if (m_headerPending)
    {
        m_headerPending = 0;
        m_stream.SelectFrame(0);
        ReadHeaderFrame(m_stream, m_calibration);
    }
    const CIStreamS::FrameEntry& entry = m_stream.GetFrameTable()[index + 1];
    const double time = EntryTime(entry);
    const bool photo = (EntryFlags(entry) & 1) != 0;
    if (time != 0 && flags == 0 && m_cachedIndex >= 0 && int64_t(index) - m_cachedIndex >= 0 &&
        int64_t(index) - m_cachedIndex <= 10)
    {
        CopyFrame(thermo, m_cached);
        thermo->m_dateTime = time;
        thermo->m_presence |= CThermo::pfDateTime;
        if (photo)
            thermo->m_presence |= CThermo::pfVisualImage;
        return TRUE;
    }
    m_stream.SelectFrame(index + 1);
    ReadFrameContents(m_stream, thermo, flags, m_calibration);
    if (time != 0 && flags == 0)
    {
        // Nothing is cached unless the copy is whole.
        m_cachedIndex = -1;
        CopyFrame(m_cached, thermo);
        m_cachedIndex = int64_t(index);
    }
    return TRUE;
}

BOOL CKaloSqCandid::factory::IsSequenceFile(const CString& path)
{
    CIStreamBinary stream(path.GetString());
    CString name;
    if (!stream.BeginRecordIn(name) || name != "nfjump")
        return FALSE;
    const int jump = stream.ReadInt();
    if (!stream.BeginRecordIn(name) || name != "cdckalo")
        return FALSE;
    int kind = 0, length = 0;
    const void* data = nullptr;
    stream.ReadValue(kind, data, length);
    if (kind != IStream::e_Nothing)
        return FALSE;
    // A jump back to the start or past the end leads to no image frame.
    if (jump <= 0 || uint64_t(jump) >= stream.GetFileLength())
        return FALSE;
    stream.Seek(uint64_t(jump));
    if (!stream.BeginRecordIn(name) || name != "nfjump")
        return FALSE;
    stream.ReadInt();
    if (!stream.BeginRecordIn(name))
        return FALSE;
    return FindTypeByName(name) != kNoType;
}

CRefcountPtr<CKaloSq> CKaloSqCandid::factory::Create(const CString& path)
{
    return CRefcountPtr<CKaloSq>(new CKaloSqCandid(path));
}

BOOL CKaloSqCandid::factory::LoadFirstFrame(const CString& path, CThermo* thermo, unsigned flags)
{
    if (!thermo)
        return FALSE;
    CIStreamBinary stream(path.GetString());
    const int jump = ReadJump(stream);
    CKaloSqCalibration calibration;
    ReadHeaderFrame(stream, calibration);
    stream.Check(jump > 0 && uint64_t(jump) < stream.GetFileLength());
    stream.Seek(uint64_t(jump));
    ReadJump(stream);
    ReadFrameContents(stream, thermo, flags, calibration);
    return TRUE;
}

// The writer keeps the file open and the offsets of the frames written so far. Each frame's
// "nfjump" is patched once the next frame begins; Close adds the frame table, so a reader finds
// the frames by the table, and a file cut short still reads by its jump chain.
struct CKaloSqCandidWriter::State
{
    // Where the int value of an "nfjump" record lies: behind the name item (8 + 7 bytes) and the
    // value item's kind and length.
    static constexpr uint64_t kJumpValueOffset = 8 + 7 + 8;

    CString path;
    CFile file;
    std::unique_ptr<COStreamBinary> out;
    CKaloType* type = nullptr;
    std::vector<uint64_t> offsets; // the header frame first
    std::vector<double> times;     // one per image frame
    bool closed = false;
    // After a frame could not be written: why, and how many frames were refused since; and what
    // became of the file then.
    CString failure;
    int lostFrames = 0;
    CKaloSqWriter::e_Fate fate = CKaloSqWriter::e_FileKept;
    // What each frame is written from: its header with the restore point's values, reading the
    // frame's pixels in place; and the memory of writing it, kept for the next frame.
    CSequenceWriteBlocks blocks;
    CRefcountPtr<CThermo> frame = CThermo::Create();

    int Descriptor() const { return static_cast<int>(reinterpret_cast<intptr_t>(file.m_hFile)); }

    // Whether the path still names the file this writer made, told by the device and inode of its
    // own descriptor: false once the file was removed, or its name (or a folder on its way) was
    // given to another file. Checked while the file is open.
    bool NamesOwnFile() const
    {
        struct stat own = {};
        struct stat named = {};
        if (::fstat(Descriptor(), &own) != 0 || own.st_nlink == 0)
            return false;
        if (::lstat(win::ToNativePath(path).GetString(), &named) != 0)
            return false;
        return named.st_dev == own.st_dev && named.st_ino == own.st_ino;
    }

    // A file that keeps no frame goes, but only the one this writer made: whatever took its name
    // meanwhile stays. Closes the file; what became of it is the result.
    CKaloSqWriter::e_Fate DiscardOwnFile()
    {
        const bool own = NamesOwnFile();
        const bool removed = own && ::unlink(win::ToNativePath(path).GetString()) == 0;
        file.Abort();
        return removed ? CKaloSqWriter::e_FileDiscarded : CKaloSqWriter::e_FileLost;
    }

    void BeginJump()
    {
        out->BeginRecordOut("nfjump");
        out->WriteInt(0);
    }

    void PatchLastJump()
    {
        const ULONGLONG end = file.GetPosition();
        WriteLastJump(static_cast<int32_t>(end - offsets.back()));
        file.Seek(static_cast<LONGLONG>(end), CFile::begin);
    }

    void WriteLastJump(int32_t jump)
    {
        file.Seek(static_cast<LONGLONG>(offsets.back() + kJumpValueOffset), CFile::begin);
        file.Write(&jump, 4);
    }

    // A frame broke off midway (a full disk): the file is cut back to the end of the last whole
    // frame, whose jump ends the chain again, and completed with the table of the frames kept.
    // Without a whole image frame nothing is kept. False when even that could not be written;
    // the file then still reads by its jump chain as far as it was cut back.
    bool CutBack(uint64_t end, size_t keptOffsets)
    {
        offsets.resize(keptOffsets);
        if (offsets.size() < 2)
        {
            fate = DiscardOwnFile();
            return true;
        }
        if (!NamesOwnFile())
            fate = CKaloSqWriter::e_FileLost;
        try
        {
            file.SetLength(end);
            WriteLastJump(0);
            file.Seek(static_cast<LONGLONG>(end), CFile::begin);
            WriteTable();
            file.Close();
            return true;
        }
        catch (CException* e)
        {
            e->Delete();
        }
        // No table: a part of one would only stand in a reader's way.
        try
        {
            file.SetLength(end);
        }
        catch (CException* e)
        {
            e->Delete();
        }
        file.Abort();
        return false;
    }

    void WriteHeader(const CThermo* first)
    {
        offsets.push_back(file.GetPosition());
        BeginJump();
        out->BeginRecordOut("cdckalo");
        out->WriteValue(IStream::e_Nothing, nullptr, 0, IOStream::e_PackDefault);
        out->BeginRecordOut("header");
        out->BeginCompositeOut();
        out->BeginRecordOut("kalo_type");
        out->WriteStr(type->GetName());
        out->BeginRecordOut("common_data");
        if (!type->SaveCalibration(first, out.get()))
            CFileException::ThrowOsError(kErrorInvalidData, path);
        out->EndCompositeOut();
    }

    void WriteTable()
    {
        std::vector<unsigned char> table(32 * offsets.size(), 0);
        auto put = [](unsigned char* p, uint64_t v)
        {
            for (int i = 0; i < 8; ++i)
                p[i] = static_cast<unsigned char>(v >> (8 * i));
        };
        for (size_t k = 0; k < offsets.size(); ++k)
        {
            put(&table[32 * k], offsets[k]);
            if (k > 0)
                std::memcpy(&table[32 * k + 8], &times[k - 1], 8);
        }
        const uint64_t tableOffset = file.GetPosition();
        out->BeginRecordOut("nftable");
        out->WriteBin(table.data(), static_cast<int>(table.size()), IOStream::e_PackNone);
        unsigned char tail[8];
        put(tail, tableOffset);
        file.Write(tail, 8);
    }
};

CKaloSqCandidWriter::CKaloSqCandidWriter(std::unique_ptr<State> state) : m_state(std::move(state)) {}

CKaloSqCandidWriter::~CKaloSqCandidWriter()
{
    Close();
}

BOOL CKaloSqCandidWriter::Append(const CThermo* thermo, const ThermoRestorePoint* restore)
{
    State& state = *m_state;
    if (!state.failure.IsEmpty())
    {
        // The frames after a failed one are lost as well; the reason stays the first one.
        ++state.lostFrames;
        SetLastError(state.failure);
        return FALSE;
    }
    if (state.closed)
    {
        SetLastError("The sequence file is already closed.");
        return FALSE;
    }
    if (!thermo || !thermo->m_raw)
    {
        SetLastError("The image holds no pixel data.");
        return FALSE;
    }
    CKaloType* type = CKalo::GetType(thermo->m_typeId);
    if (!type)
    {
        SetLastError("The image type is not known.");
        return FALSE;
    }
    if (state.type && type != state.type)
    {
        SetLastError("The image type differs from the sequence's first image.");
        return FALSE;
    }
    CThermo* frame = state.frame;
    CString failure;
    const size_t keptOffsets = state.offsets.size();
    uint64_t end = 0;
    bool touched = false; // the file was written to
    try
    {
        const ThermoPixelLoan loan(*frame, thermo);
        frame->m_allocator = &state.blocks;
        if (restore)
            restore->Restore(*frame);
        end = state.file.GetPosition();
        touched = true;
        if (!state.type)
        {
            state.type = type;
            state.WriteHeader(frame);
        }
        state.PatchLastJump();
        state.offsets.push_back(state.file.GetPosition());
        state.BeginJump();
        state.out->BeginRecordOut(type->GetName());
        if (type->Save(frame, state.out.get(), nullptr))
            state.times.push_back(frame->m_dateTime);
        else
            failure =
                type->GetLastError().IsEmpty() ? CString("The image could not be written.") : type->GetLastError();
    }
    catch (CException* e)
    {
        TCHAR text[512];
        e->GetErrorMessage(text, 512);
        e->Delete();
        failure = text;
    }
    if (failure.IsEmpty())
        return TRUE;
    SetLastError(failure);
    // A frame that failed before the file was touched (no memory for its header) is lost alone.
    if (!touched)
        return FALSE;
    // The frames written before stay readable; this one and all after it are lost.
    state.failure = failure;
    state.lostFrames = 1;
    state.closed = true;
    state.CutBack(end, keptOffsets);
    return FALSE;
}

BOOL CKaloSqCandidWriter::Close()
{
    State& state = *m_state;
    if (!state.failure.IsEmpty())
    {
        // Closed when the frame failed; what was kept and what was lost is told once more here.
        SetFate(state.fate);
        const size_t kept = state.offsets.size() > 1 ? state.times.size() : 0;
        CString text;
        if (state.fate == e_FileLost && kept > 0)
            text = state.failure + " " + RemovedWhileRecordedText(state.path, kept);
        else
            text.Format("%s The sequence keeps the %d frames written before; %d frames could not be written.",
                        state.failure.GetString(), static_cast<int>(kept), state.lostFrames);
        SetLastError(text);
        return FALSE;
    }
    if (state.closed)
        return FALSE;
    state.closed = true;
    try
    {
        if (state.offsets.empty())
        {
            // No frame: no sequence file either.
            SetFate(state.DiscardOwnFile());
            return FALSE;
        }
        // Completed wherever the file went: whoever moved it finds it whole.
        const bool atPath = state.NamesOwnFile();
        state.WriteTable();
        state.file.Close();
        if (!atPath)
        {
            SetFate(e_FileLost);
            SetLastError(RemovedWhileRecordedText(state.path, state.times.size()));
            return FALSE;
        }
    }
    catch (CException* e)
    {
        TCHAR text[512];
        e->GetErrorMessage(text, 512);
        e->Delete();
        SetLastError(text);
        state.file.Abort();
        return FALSE;
    }
    return TRUE;
}

CRefcountPtr<CKaloSqWriter> CKaloSqCandidWriter::Open(const CString& path, unsigned extraFlags, int* error)
{
    auto state = std::make_unique<State>();
    state->path = path;
    CFileException failure;
    // The file layer is POSIX underneath: its errno tells the system's reason, which its Win32 code
    // blurs (a read-only file system is "access denied" there).
    errno = 0;
    if (!state->file.Open(path, CFile::modeCreate | CFile::modeReadWrite | CFile::typeBinary | extraFlags, &failure))
    {
        const int reason = errno;
        if (error)
            *error = failure.m_lOsError == ERROR_FILE_EXISTS ? EEXIST : reason != 0 ? reason : EIO;
        return CRefcountPtr<CKaloSqWriter>();
    }
    state->out = std::make_unique<COStreamBinary>(&state->file);
    return CRefcountPtr<CKaloSqWriter>(new CKaloSqCandidWriter(std::move(state)));
}

CRefcountPtr<CKaloSqWriter> CKaloSqCandidWriter::factory::Create(const CString& path)
{
    return CKaloSqCandidWriter::Open(path, 0, nullptr);
}

CRefcountPtr<CKaloSqWriter> CKaloSqCandidWriter::factory::CreateNew(const CString& path, int* error)
{
    if (error)
        *error = 0;
    return CKaloSqCandidWriter::Open(path, CFile::modeCreateNew, error);
}

CKaloSqWriter::factory* CKaloSqManager::GetSequenceWriter()
{
    static CKaloSqCandidWriter::factory factory;
    return &factory;
}

CKaloSqCandid::factory& GetKaloSqCandidFactory()
{
    static CKaloSqCandid::factory factory;
    return factory;
}

} // namespace quarnet
