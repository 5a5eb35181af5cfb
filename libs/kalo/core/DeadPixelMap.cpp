/*
 * Reads, writes, looks up and applies lists of dead detector pixels. LoadDeadPixelMaps records
 * which serial numbers have a file, and Find later parses a file through LoadDeadPixelMap on the
 * first request for its serial. LoadImpl and SaveImpl are mirror images over one flat block of
 * 16-bit words: a row count, then for each row its number, its run count and its (first, last)
 * pairs. Apply works on a finished map and overwrites the raw pixels in place. The repository's
 * lock covers the list and the loading, but not the use of a map after Find has returned it.
 */
#include "kalo/core/DeadPixelMap.h"

#include "basalt/CheckedReader.h"
#include "basalt/IStreamBinary.h"
#include "kalo/core/Thermo.h"
#include "win/Exception.h"
#include "win/FileFind.h"
#include "win/FileSystem.h"
#include "win/Folders.h"

#include <cstring>
#include <exception>

namespace quarnet
{

namespace
{
constexpr WORD kMaxWord = 0xFFFF;

// The index counts words, not bytes: index 3 reads bytes 6 and 7. There is no bounds check here,
// so LoadImpl tests the position against the word count before it reads.
WORD WordAt(const unsigned char* bytes, size_t index)
{
    return LoadU16(bytes + 2 * index, false);
}

// Stores the low byte first, the order WordAt has to read back: 0x1234 becomes 34 12. Bits above
// the 16th are dropped silently, which is why SaveImpl checks both kinds of count before it writes
// them.
void PutWord(std::vector<unsigned char>& bytes, size_t value)
{
    bytes.push_back(static_cast<unsigned char>(value & 0xFF));
    bytes.push_back(static_cast<unsigned char>((value >> 8) & 0xFF));
}
} // namespace

void CDeadPixelMap::SaveImpl(IOStream* stream) const
{
    // Every count of the map is one 16-bit word; a larger map cannot be written faithfully.
    if (m_rows.size() > kMaxWord)
        AfxThrowArchiveException(CArchiveException::badIndex, stream->GetPath());
    std::vector<unsigned char> words;
    PutWord(words, m_rows.size());
    for (const Row& row : m_rows)
    {
        if (row.runs.size() > kMaxWord)
            AfxThrowArchiveException(CArchiveException::badIndex, stream->GetPath());
        PutWord(words, row.row);
        PutWord(words, row.runs.size());
        for (const Run& run : row.runs)
        {
            PutWord(words, run.first);
            PutWord(words, run.last);
        }
    }
    // The words are complete before the first record is begun, so a map that is too large throws
    // without leaving half a record in the stream.
    stream->BeginRecordOut("serial_number");
    stream->WriteStr(m_serialNumber.GetString());
    stream->BeginRecordOut("map");
    stream->WriteBin(words.data(), static_cast<int>(words.size()));
}

int CDeadPixelMap::LoadImpl(IIStream* stream, const CString& name)
{
    if (name == "serial_number")
    {
        m_serialNumber = stream->ReadStr();
        return 1;
    }
    if (name != "map")
        return 0;

    const void* data = nullptr;
    int length = 0;
    stream->ReadBin(data, length);
    // At least the row count must be there, and an odd length cannot be whole words. A map with
    // one row and one run takes 1 + 2 + 2 = 5 words, or 10 bytes.
    stream->Check(length >= 2 && length % 2 == 0);
    const auto* bytes = static_cast<const unsigned char*>(data);
    const size_t count = static_cast<size_t>(length) / 2;

    // Parsed into a local list that replaces m_rows only after the last check, so a block that
    // fails midway does not leave a partial map.
    std::vector<Row> rows;
    const size_t groups = WordAt(bytes, 0);
    size_t p = 1;
    for (size_t g = 0; g < groups; ++g)
    {
        stream->Check(p + 2 <= count);
        Row row;
        row.row = WordAt(bytes, p);
        const size_t runs = WordAt(bytes, p + 1);
        p += 2;
        // Checked before the reserve and the loop, so that the run count from the file decides
        // neither an allocation nor a read beyond the block.
        stream->Check(p + 2 * runs <= count);
        row.runs.reserve(runs);
        for (size_t r = 0; r < runs; ++r, p += 2)
            row.runs.push_back(Run{WordAt(bytes, p), WordAt(bytes, p + 1)});
        rows.push_back(std::move(row));
    }
    // Words left over after the last row mean that the counts and the data disagree, so they count
    // as an error too.
    stream->Check(p == count);
    m_rows = std::move(rows);
    return 1;
}

void CDeadPixelMap::Apply(const CDeadPixelMap* map, CThermo* thermo)
{
    if (map == nullptr || thermo == nullptr || thermo->m_raw == nullptr)
        return;
    const long long width = thermo->m_width;
    const long long height = thermo->m_height;
    const long long stride = thermo->RawDataWidth();
    for (const Row& row : map->m_rows)
    {
        // A row below the image would be written outside the raw buffer.
        if (row.row >= height)
            continue;
        WORD* pixels = thermo->m_raw + row.row * stride;
        for (const Run& run : row.runs)
        {
            const long long a = run.first;
            const long long b = run.last;
            // The living pixel to the right, b + 1, must lie in the row. A run that reaches the
            // last column has no such neighbour and is left as it is.
            if (b + 1 > width - 1)
                continue;
            // The distance between the two living pixels. It is 1 or less when nothing lies
            // between them, which also drops runs whose first is not below last.
            const long long n = b + 1 - a;
            if (n <= 1)
                continue;
            const long long left = pixels[a];
            const long long right = pixels[b + 1];
            // Weights each neighbour by its nearness. With first = 10, last = 12 and living values
            // 100 at column 10 and 130 at column 13, n is 3: column 11 gets (130 + 2 * 100) / 3 =
            // 110 and column 12 gets (2 * 130 + 100) / 3 = 120.
            for (long long i = 1; i < n; ++i)
                pixels[a + i] = static_cast<WORD>((i * right + (n - i) * left) / n);
        }
    }
}

CDeadPixelMapRepository::CDeadPixelMapRepository(const CString& folder) : m_folder(folder) {}

void CDeadPixelMapRepository::LoadDeadPixelMaps()
{
    std::lock_guard<std::mutex> lock(m_lock);
    // Destroys the maps loaded so far, so pointers handed out by an earlier Find end here.
    m_maps.clear();
    // Without a folder there is nothing to list: never fall back to the root of a drive.
    if (m_folder.IsEmpty())
        return;
    CFileFind find;
    BOOL more = find.FindFile((m_folder + "\\*.dpm").GetString());
    while (more)
    {
        // FindNextFile has to come before the file's attributes are read. It returns zero while
        // delivering the last match, so the body still has to handle that one.
        more = find.FindNextFile();
        if (find.IsDirectory())
            continue;
        CString serial = find.GetFileTitle();
        serial.MakeUpper();
        // A null entry means listed but not loaded yet. Names that differ only in case share one
        // key, and the first one stays.
        m_maps.emplace(serial, nullptr);
    }
}

CDeadPixelMap* CDeadPixelMapRepository::Find(const CString& serial)
{
    CString key = serial;
    key.MakeUpper();
    // The serial number becomes part of a path: it must name a file inside the folder.
    if (key.Find('/') >= 0 || key.Find('\\') >= 0)
        return nullptr;
    // Held during the load as well, so two threads asking for the same serial cannot both load and
    // replace its map. The repository keeps ownership of the pointer returned.
    std::lock_guard<std::mutex> lock(m_lock);
    auto it = m_maps.find(key);
    if (it == m_maps.end())
        return nullptr;
    if (!it->second)
    {
        // The file was listed under some spelling of the name; find it whatever its case.
        const CString path = quarnet::win::FindPathNoCase(quarnet::win::ToNativePath(m_folder + "\\" + key + ".dpm"));
        if (!path.IsEmpty())
            it->second.reset(LoadDeadPixelMap(path));
    }
    return it->second.get();
}

CString GetDeadPixelMapFolder()
{
    char common[MAX_PATH] = {};
    if (FAILED(SHGetFolderPath(nullptr, CSIDL_PROGRAM_FILES_COMMON, nullptr, SHGFP_TYPE_CURRENT, common)) ||
        common[0] == 0)
        return CString();
    return CString(common) + "\\Vantrel\\DPMs";
}

CDeadPixelMapRepository* GetDeadPixelMapRepository()
{
    // The initializer runs once, even with several threads calling, and returns only after the
    // folder is listed, so no caller gets a repository with an unfinished list.
    static CDeadPixelMapRepository* repository = []
    {
        static CDeadPixelMapRepository instance(GetDeadPixelMapFolder());
        instance.LoadDeadPixelMaps();
        return &instance;
    }();
    return repository;
}

CDeadPixelMap* FindDeadPixelMap(CDeadPixelMapRepository* repository, const CString& serial)
{
    return repository ? repository->Find(serial) : nullptr;
}

// The caller owns the map returned; Find hands it to a unique_ptr. On either kind of exception the
// partly filled map is freed and null comes back.
CDeadPixelMap* LoadDeadPixelMap(const CString& path)
{
    auto map = std::make_unique<CDeadPixelMap>();
    try
    {
        CIStreamBinary stream(path.GetString());
        map->LoadKnown(&stream);
    }
    catch (CException* e)
    {
        e->Delete();
        return nullptr;
    }
    catch (const std::exception&)
    {
        return nullptr;
    }
    return map.release();
}

} // namespace quarnet
