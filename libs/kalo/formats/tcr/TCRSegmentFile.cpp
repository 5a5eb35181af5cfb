/*
 * Reads and writes the segment container of TC2 images, in its plain form and inside JPEG markers.
 * The constructors turn the header into a directory of entries with type, position and length;
 * payloads are read on request, and LoadEntry keeps the loaded segment in its entry. PayloadReader
 * and PayloadWriter convert single fields in the byte order of the container and move the file
 * position they share with it. Texts, notations and the resolution question are answered from
 * loaded segments. The writer sorts its list, writes a directory and then the payloads in the same
 * order.
 */
#include "kalo/formats/tcr/TCRSegmentFile.h"

#include "basalt/CheckedReader.h"
#include "basalt/CustomException.h"
#include "basalt/TranslatorCSV.h"
#include "basalt/WideText.h"
#include "kalo/formats/tcr/TCRDataSegments.h"
#include "kalo/formats/tcr/TCRNotations.h"
#include "win/Exception.h"
#include "win/File.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace quarnet::tcr
{
namespace
{
constexpr int kMaxSegments = 999;
constexpr char kAppMarkerId[] = "TCRAppDataSegment"; // 17 bytes, compared without a terminator
constexpr size_t kAppMarkerIdLength = 17;
// Made up of 2 + 17 + 1 + 2 + 2 bytes, with one byte between the identifier and the type text. The
// two marker bytes 0xFF 0xE3 come before it and are not counted, so buffers add 2.
constexpr uint32_t kAppMarkerHeader = 24; // length field, identifier, type text, two free bytes

// The type text of an APP3 marker: blanks, a sign, then digits up to the first other character.
int ParseTypeText(const uint8_t* text, size_t size)
{
    size_t i = 0;
    while (i < size && std::isspace(text[i]))
        ++i;
    bool negative = false;
    if (i < size && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    // Without a digit the value stays 0, a type that ReadJpegMarkers skips. The two characters "
    // 7" give 7.
    int value = 0;
    while (i < size && text[i] >= '0' && text[i] <= '9')
        value = value * 10 + (text[i++] - '0');
    return negative ? -value : value;
}

CString FormatPath(const CString& path)
{
    return path;
}
} // namespace

// ---- errors ----

void ThrowInvalidImage(const CString& path, uint64_t position)
{
    CString text;
    // The variable arguments of Format need plain C strings and an int, hence GetString and the
    // cast.
    text.Format(TranslateText("QV000123", "'%s' is not a valid TC2 image.\nStop position: %d.").GetString(),
                FormatPath(path).GetString(), static_cast<int>(position));
    throw new CCustomException(text);
}

void ThrowInvalidImage(CFile& file)
{
    uint64_t position = 0;
    // A failing position query must not replace the real error, so the message then reports
    // position 0.
    try
    {
        position = file.GetPosition();
    }
    catch (CException* e)
    {
        e->Delete();
    }
    ThrowInvalidImage(file.GetFilePath(), position);
}

void ThrowInvalidSegment(const CString& path, int type)
{
    CString text;
    text.Format(TranslateText("QV000135", "'%s' contains an invalid TC2 segment.\nSegment type: %d.").GetString(),
                FormatPath(path).GetString(), type);
    throw new CCustomException(text);
}

void ThrowInvalidSegment(CFile& file, int type)
{
    ThrowInvalidSegment(file.GetFilePath(), type);
}

void ThrowInvalidCoefficients(const CString& path)
{
    CString text;
    text.Format(TranslateText("QV000134", "'%s' contains invalid temperature coefficients.").GetString(),
                FormatPath(path).GetString());
    throw new CCustomException(text);
}

// ---- texts ----

std::u16string ToUtf16(const CString& text)
{
    std::u16string units;
    const std::string utf8(text.GetString(), static_cast<size_t>(text.GetLength()));
    if (Utf8ToWide(utf8, units))
        return units;
    // Not UTF-8: every byte stands for the character of the same number.
    units.clear();
    // The unsigned type matters: byte 0xE9 has to become 0x00E9, where a signed char would extend
    // to 0xFFE9.
    for (unsigned char c : utf8)
        units.push_back(static_cast<char16_t>(c));
    return units;
}

CString FromUtf16(const std::u16string& units)
{
    const std::string utf8 = WideToUtf8String(units);
    return CString(utf8.data(), static_cast<int>(utf8.size()));
}

// ---- the reader ----

CTCRSegmentFile::CTCRSegmentFile(CFile& file) : m_file(&file)
{
    // The header is read from the current position of the caller's file. That file is not owned:
    // m_ownFile stays null, so neither Close nor the destructor closes it, and it must outlive
    // this object.
    ReadHeader();
}

CTCRSegmentFile::CTCRSegmentFile(const CString& path) : m_ownFile(std::make_unique<CFile>())
{
    CFileException error;
    // Open reports failure by its return value, so it is turned into an exception here. Writers
    // are shut out while the file is open, because the entries hold absolute positions into it.
    if (!m_ownFile->Open(path, CFile::modeRead | CFile::shareDenyWrite | CFile::typeBinary, &error))
        AfxThrowFileException(error.m_cause, error.m_lOsError, path);
    m_file = m_ownFile.get();
    ReadHeader();
}

CTCRSegmentFile::~CTCRSegmentFile()
{
    m_entries.clear();
    // Abort closes without throwing, as a destructor needs; a caller who wants to see errors on
    // closing uses Close.
    if (m_ownFile)
        m_ownFile->Abort();
}

void CTCRSegmentFile::Close()
{
    if (m_ownFile)
        m_ownFile->Close();
}

void CTCRSegmentFile::Fail()
{
    // This call always throws. FindSegment relies on that, as it has no return value after its
    // last Fail.
    ThrowInvalidImage(*m_file);
}

void CTCRSegmentFile::ReadHeader()
{
    CFile& file = *m_file;
    uint8_t mark[2];
    if (file.Read(mark, 2) != 2)
        Fail();
    // The mark is compared byte by byte, since the byte order is known only afterwards. A second
    // byte of 1 means big endian and 2 little endian; 0xFF 0xD8 starts a JPEG file.
    if (mark[0] == 0x00 && mark[1] == 0x01)
        m_bigEndian = true;
    else if ((mark[0] == 0x00 || mark[0] == 0x01) && mark[1] == 0x02)
        m_bigEndian = false;
    else if (mark[0] == 0xFF && mark[1] == 0xD8)
    {
        m_jpeg = true;
        m_bigEndian = true;
        m_platform = 0;
        ReadJpegMarkers();
        return;
    }
    else
        Fail();

    uint8_t versionBytes[2];
    if (file.Read(versionBytes, 2) != 2)
        Fail();
    const uint16_t version = LoadU16(versionBytes, m_bigEndian);
    uint32_t platform = 0;
    uint32_t count = 0;
    size_t entrySize = 0;
    if (version == 0 || version == 1)
    {
        // Versions 0 and 1 have a 32-bit platform and a 16-bit count, followed by entries of a
        // 16-bit type and a 32-bit length.
        uint8_t header[6];
        if (file.Read(header, 6) != 6)
            Fail();
        platform = LoadU32(header, m_bigEndian);
        count = LoadU16(header + 4, m_bigEndian);
        entrySize = 6;
    }
    else if (version == 2)
    {
        // Version 2 has a longer header, of which the first 8 bytes are used here, and entries
        // with a 32-bit type.
        uint8_t header[40];
        if (file.Read(header, 40) != 40)
            Fail();
        platform = LoadU32(header, m_bigEndian);
        count = LoadU32(header + 4, m_bigEndian);
        entrySize = 8;
    }
    else
        Fail();
    // Platforms 0 and 1 are replaced by a value that follows from the byte order, 0 for big endian
    // and 2 for little endian. Larger ones are capped so that the conversion to int cannot
    // overflow.
    m_platform = platform < 2 ? (m_bigEndian ? 0 : 2) : static_cast<int>(std::min<uint32_t>(platform, INT32_MAX));
    // Checked before the allocation below, which is thereby at most 999 * 8 = 7992 bytes.
    if (count < 1 || count > kMaxSegments)
        Fail();

    std::vector<uint8_t> directory(count * entrySize);
    if (file.Read(directory.data(), static_cast<UINT>(directory.size())) != directory.size())
        Fail();
    // The first payload starts right behind the directory, and each further one where the previous
    // one ends; no offsets are stored.
    uint64_t position = file.GetPosition();
    for (uint32_t i = 0; i < count; ++i)
    {
        const uint8_t* entry = directory.data() + i * entrySize;
        const uint32_t type = entrySize == 6 ? LoadU16(entry, m_bigEndian) : LoadU32(entry, m_bigEndian);
        // The length is the last four bytes of an entry, at offset 2 for entries of 6 bytes and at
        // offset 4 for those of 8.
        const uint32_t length = LoadU32(entry + entrySize - 4, m_bigEndian);
        if (type != 0 && length != 0)
        {
            Entry e;
            // Types beyond the int range exist in no family; they stay distinct from every known type.
            e.type = type > INT32_MAX ? -1 : static_cast<int>(type);
            e.position = position;
            e.length = length;
            m_entries.push_back(std::move(e));
        }
        // Skipped entries count too, or every later position would be wrong. With a start at 28
        // and lengths 100, 0 and 50, the third payload lies at 128.
        position += length;
    }
}

// A cheap test ahead of the constructor. It reads from the current position and does not go back,
// so a caller has to reset the position before opening the segments.
bool CTCRSegmentFile::MayHoldSegments(CFile& file)
{
    uint8_t head[4];
    if (file.Read(head, 2) != 2 || head[0] != 0xFF || head[1] != 0xD8)
        return true; // not the JPEG form: the header decides
    // As ReadJpegMarkers reads: the first marker is skipped, the next must be ours.
    if (file.Read(head, 4) != 4 || head[0] != 0xFF || LoadU16(head + 2, true) < 2)
        return false;
    // The stored length includes its own two bytes, which have been read already.
    file.Seek(LoadU16(head + 2, true) - 2, CFile::current);
    uint8_t marker[kAppMarkerHeader + 2];
    return file.Read(marker, sizeof marker) == sizeof marker && marker[0] == 0xFF && marker[1] == 0xE3 &&
           std::memcmp(marker + 4, kAppMarkerId, kAppMarkerIdLength) == 0;
}

void CTCRSegmentFile::ReadJpegMarkers()
{
    CFile& file = *m_file;
    // The first marker after the start of image is skipped, whatever it is.
    uint8_t first[4];
    if (file.Read(first, 4) != 4 || first[0] != 0xFF)
        Fail();
    const uint16_t firstLength = LoadU16(first + 2, true);
    // A smaller length could not even cover its own field and would make the seek below go
    // backwards.
    if (firstLength < 2)
        Fail();
    file.Seek(firstLength - 2, CFile::current);

    for (;;)
    {
        uint8_t marker[kAppMarkerHeader + 2];
        if (file.Read(marker, sizeof marker) != sizeof marker)
            break;
        // The first marker that is not one of ours ends the chain without an error. Only a chain
        // with no usable entry at all fails, after the loop.
        if (marker[0] != 0xFF || marker[1] != 0xE3 || std::memcmp(marker + 4, kAppMarkerId, kAppMarkerIdLength) != 0)
            break;
        const uint32_t length = LoadU16(marker + 2, true);
        // A length below the marker's own header would point backwards into the marker.
        if (length < kAppMarkerHeader)
            Fail();
        const int type = ParseTypeText(marker + 22, 2);
        const uint64_t position = file.GetPosition();
        // The length field has 16 bits, so one marker carries at most 65535 - 24 = 65511 payload
        // bytes.
        const uint32_t payload = length - kAppMarkerHeader;
        if (type != 0 && payload != 0)
        {
            Entry e;
            e.type = type;
            e.position = position;
            e.length = payload;
            m_entries.push_back(std::move(e));
        }
        // The file still stands at the start of the payload, so this relative seek lands on the
        // next marker. It is needed for skipped entries too.
        file.Seek(static_cast<LONGLONG>(payload), CFile::current);
    }
    if (m_entries.empty())
        Fail();
}

SegmentPtr CTCRSegmentFile::CreateSegment(int type)
{
    switch (type)
    {
    case kSegTextAnnotations:
        return SegmentPtr(new CDataSegmentTextAnnotations());
    case kSegText:
        return SegmentPtr(new CDataSegmentText());
    case kSegZVKExtension:
        return SegmentPtr(new CDataSegmentZVKExtension());
    default:
        // Types without a class of their own keep their number in a generic segment, so an
        // unfamiliar type is not an error.
        return SegmentPtr(new CDataSegmentUnrecognizedData(type));
    }
}

bool CTCRSegmentFile::HasSegment(int type) const
{
    // Asks the directory alone, so true does not mean that the payload can be read.
    return std::any_of(m_entries.begin(), m_entries.end(), [type](const Entry& e) { return e.type == type; });
}

// Looks at the first entry of the type only. A segment already loaded is returned as it is;
// otherwise a new object gets just its header and is not kept in the entry, so a later
// LoadSegments still reads the whole payload.
SegmentPtr CTCRSegmentFile::FindSegment(int type)
{
    for (Entry& entry : m_entries)
    {
        if (entry.type != type)
            continue;
        if (entry.segment)
            return entry.segment;
        m_file->Seek(static_cast<LONGLONG>(entry.position), CFile::begin);
        SegmentPtr segment = CreateSegment(type);
        if (!segment)
            ThrowInvalidSegment(*m_file, type);
        segment->ReadHeader(*this, entry.length);
        return segment;
    }
    Fail();
}

void CTCRSegmentFile::LoadEntry(Entry& entry)
{
    m_file->Seek(static_cast<LONGLONG>(entry.position), CFile::begin);
    SegmentPtr segment = CreateSegment(entry.type);
    if (!segment)
        ThrowInvalidSegment(*m_file, entry.type);
    segment->Read(*this, entry.length);
    // Stored only after Read has succeeded. When Read throws, the entry stays unloaded and the
    // next request tries again.
    entry.segment = segment;
}

// Both bounds are inclusive, so one type is loaded by passing it twice. Entries loaded before are
// not read again.
void CTCRSegmentFile::LoadSegments(int first, int last)
{
    for (Entry& entry : m_entries)
        if (!entry.segment && entry.type >= first && entry.type <= last)
            LoadEntry(entry);
}

// Reads nothing itself: entries that LoadSegments or CollectSegments have not loaded are missing
// from the result.
SegmentList CTCRSegmentFile::GetLoadedSegments(int type) const
{
    SegmentList out;
    for (const Entry& entry : m_entries)
        if (entry.type == type && entry.segment)
            out.push_back(entry.segment);
    return out;
}

void CTCRSegmentFile::CollectSegments(const std::vector<int>& excluded, SegmentList& out)
{
    for (Entry& entry : m_entries)
    {
        if (std::find(excluded.begin(), excluded.end(), entry.type) != excluded.end())
            continue;
        if (!entry.segment)
            LoadEntry(entry);
        // The list points to the same objects as the entries, so a change to a segment is seen
        // through both. If a later entry throws, the list keeps what was added before.
        out.push_back(entry.segment);
    }
}

void CTCRSegmentFile::ReadAllRaw(SegmentList& out)
{
    for (const Entry& entry : m_entries)
    {
        m_file->Seek(static_cast<LONGLONG>(entry.position), CFile::begin);
        // The generic class is used even for known types, and neither takes from nor fills the
        // entries, so changes made to loaded segments do not show up here.
        SegmentPtr raw(new CDataSegmentUnrecognizedData(entry.type));
        raw->Read(*this, entry.length);
        out.push_back(raw);
    }
}

void CTCRSegmentFile::ReadRawOfType(int type, SegmentList& out)
{
    for (const Entry& entry : m_entries)
    {
        if (entry.type != type)
            continue;
        m_file->Seek(static_cast<LONGLONG>(entry.position), CFile::begin);
        SegmentPtr raw(new CDataSegmentUnrecognizedData(entry.type));
        raw->Read(*this, entry.length);
        // A segment that holds another number of bytes than the directory states is left out
        // without an error.
        if (raw->GetSize() == entry.length)
            out.push_back(raw);
    }
}

// An empty result can mean a read error, a missing name or an empty value. When several segments
// share the name, the first in directory order wins.
CString CTCRSegmentFile::GetTextByName(const CString& name)
{
    try
    {
        LoadSegments(kSegText, kSegText);
    }
    catch (CException* e)
    {
        e->Delete();
        return CString();
    }
    for (const SegmentPtr& segment : GetLoadedSegments(kSegText))
    {
        // dynamic_cast works on raw pointers, so the smart pointer is first converted to the
        // interface pointer.
        auto* text = dynamic_cast<CDataSegmentText*>(static_cast<IDataSegment*>(segment));
        if (text && text->GetName() == name)
            return text->GetValue();
    }
    return CString();
}

// The "UserAnnotations" text is tried first, and the annotation segment only when that gives
// nothing. In both cases the "Comments" text becomes the source text of the result. Exceptions end
// in 0 instead of reaching the caller.
int CTCRSegmentFile::ReadNotations(CRefcountPtr<IKaloNotationsLoader>& out)
{
    try
    {
        const CString annotations = GetTextByName("UserAnnotations");
        const CString comments = GetTextByName("Comments");
        if (!annotations.IsEmpty())
        {
            CRefcountPtr<CTCRNotations> notations(new CTCRNotations());
            // The memory file works directly on the buffer of the string, so annotations must stay
            // alive and unchanged while it is used. The const_cast is there for the parameter
            // type; LoadCategories only reads.
            CMemFile memory(reinterpret_cast<BYTE*>(const_cast<char*>(annotations.GetString())),
                            static_cast<UINT>(annotations.GetLength()));
            notations->LoadCategories(memory);
            notations->SetText(comments);
            // Asked after SetText, so comments alone are enough to accept this result.
            if (!notations->IsEmpty())
            {
                out = CRefcountPtr<IKaloNotationsLoader>(static_cast<CTCRNotations*>(notations));
                return 1;
            }
        }
        LoadSegments(kSegTextAnnotations, kSegTextAnnotations);
        const SegmentList found = GetLoadedSegments(kSegTextAnnotations);
        if (found.empty())
            return 0;
        auto* text = dynamic_cast<CDataSegmentTextAnnotations*>(static_cast<IDataSegment*>(found.front()));
        if (!text)
            return 0;
        text->SetText(comments);
        out = CRefcountPtr<IKaloNotationsLoader>(static_cast<IKaloNotationsLoader*>(text));
        // On this path out has been set even when the answer is 0, so the return value decides.
        return text->IsEmpty() ? 0 : 1;
    }
    catch (CException* e)
    {
        e->Delete();
        return 0;
    }
}

int CTCRSegmentFile::IsDoubledResolution()
{
    // Widened to 64 bits before multiplying, so large dimensions cannot overflow an int.
    const int64_t pixels = static_cast<int64_t>(GetImageWidth()) * GetImageHeight();
    // The limit of 19200 pixels is inclusive: 160 x 120 goes on to the check below, while 320 x
    // 240 with 76800 pixels answers 0.
    if (pixels > 160 * 120)
        return 0;
    SegmentPtr found;
    try
    {
        LoadSegments(kSegZVKExtension, kSegZVKExtension);
        const SegmentList loaded = GetLoadedSegments(kSegZVKExtension);
        if (!loaded.empty())
            found = loaded.front();
    }
    catch (CException* e)
    {
        // A failed load is treated like a missing extension: found stays null, the cast gives null
        // and the answer is 1.
        e->Delete();
    }
    auto* extension = dynamic_cast<CDataSegmentZVKExtension*>(static_cast<IDataSegment*>(found));
    if (!extension)
        return 1;
    // An extension can only switch the doubling off, by a value other than 0.
    return extension->GetNoEnlargement() == 0 ? 1 : 0;
}

// ---- lists ----

void RemoveZVKExtensions(SegmentList& list)
{
    // remove_if moves the kept segments forward in their order and erase cuts the rest; null
    // entries stay.
    list.erase(std::remove_if(list.begin(), list.end(),
                              [](const SegmentPtr& s) { return s && s->GetType() == kSegZVKExtension; }),
               list.end());
}

void RemoveExtraImageInfos(SegmentList& list)
{
    bool first = true;
    list.erase(std::remove_if(list.begin(), list.end(),
                              [&first](const SegmentPtr& s)
                              {
                                  // Null entries and other types are kept and do not use up the
                                  // first place.
                                  if (!s || s->GetType() != kSegImageInfo)
                                      return false;
                                  if (first)
                                  {
                                      // The flag lives outside the lambda and is captured by
                                      // reference, because remove_if may copy its predicate and
                                      // the copies must share it.
                                      first = false;
                                      return false;
                                  }
                                  return true;
                              }),
               list.end());
}

// ---- the writer ----

CTCRSegmentFileWriter::CTCRSegmentFileWriter(CFile& file, int platform, int bigEndian)
    : m_file(file), m_platform(platform), m_bigEndian(bigEndian != 0)
{
}

// Three types get a fixed place and the others sort by their number. Pixel data, for example,
// comes before type 1017 and after type 1015, whatever its own number is.
int64_t CTCRSegmentFileWriter::SortKey(int type)
{
    switch (type)
    {
    case kSegPixelData:
        return 1016;
    case kSegControlImage:
        return 10019;
    case kSegZVKExtension:
        return 132511;
    default:
        return type;
    }
}

void CTCRSegmentFileWriter::Write(SegmentList& list)
{
    // Null entries have to go first, since the checks and the sort below dereference every
    // segment. The caller's list itself is changed, here and by the sort.
    list.erase(std::remove(list.begin(), list.end(), nullptr), list.end());
    // A version-1 directory holds 16-bit types: a wider type would come back as another segment.
    for (const SegmentPtr& segment : list)
        if (segment->GetType() < 0 || segment->GetType() > 0xFFFF)
            ThrowInvalidSegment(m_file, segment->GetType());
    // Readers take 1 to 999 segments: a file outside that would not open again.
    if (list.empty() || list.size() > static_cast<size_t>(kMaxSegments))
        ThrowInvalidImage(m_file);
    // The stable sort keeps segments with equal keys in the order of the list, so repeated types
    // do not change places.
    std::stable_sort(list.begin(), list.end(),
                     [](const SegmentPtr& a, const SegmentPtr& b)
                     { return SortKey(a->GetType()) < SortKey(b->GetType()); });

    // The fixed part is mark 2, version 2, platform 4 and count 2 bytes. Two segments make a head
    // of 10 + 12 = 22 bytes, and the first payload follows at once.
    std::vector<uint8_t> head(10 + 6 * list.size());
    head[0] = 0x00;
    head[1] = m_bigEndian ? 0x01 : 0x02;
    StoreU16(head.data() + 2, 1, m_bigEndian);
    StoreU32(head.data() + 4, static_cast<uint32_t>(m_platform), m_bigEndian);
    StoreU16(head.data() + 8, static_cast<uint16_t>(list.size()), m_bigEndian);
    for (size_t i = 0; i < list.size(); ++i)
    {
        StoreU16(head.data() + 10 + 6 * i, static_cast<uint16_t>(list[i]->GetType()), m_bigEndian);
        // The sizes go out before any payload, so GetSize must already tell what Write will
        // produce.
        StoreU32(head.data() + 12 + 6 * i, list[i]->GetSize(), m_bigEndian);
    }
    // The checks of types and count come before this first output. A throw from here on leaves a
    // partly written file behind.
    m_file.Write(head.data(), static_cast<UINT>(head.size()));
    for (size_t i = 0; i < list.size(); ++i)
    {
        // Taken before Write, so that the comparison uses the size from before the segment was
        // written.
        const uint32_t size = list[i]->GetSize();
        const ULONGLONG before = m_file.GetPosition();
        list[i]->Write(*this);
        // A payload of another length than its directory entry would shift every later segment.
        if (m_file.GetPosition() - before != size)
            ThrowInvalidSegment(m_file, list[i]->GetType());
    }
}

// ---- payload reading ----

PayloadReader::PayloadReader(ITCRSegmentFile& file, uint32_t length, int type)
    : m_file(file), m_length(length), m_start(file.GetFile().GetPosition()), m_type(type),
      m_big(file.IsBigEndian() != 0)
{
}

// Counts to the end of the file, unlike Remaining, which goes by the payload. The comparison keeps
// the unsigned difference from wrapping when the position is at or past the end.
uint64_t PayloadReader::FileRemaining() const
{
    CFile& f = m_file.GetFile();
    const uint64_t length = f.GetLength();
    const uint64_t position = f.GetPosition();
    return position < length ? length - position : 0;
}

void PayloadReader::Fail() const
{
    ThrowInvalidSegment(m_file.GetFile(), m_type);
}

void PayloadReader::Take(void* out, size_t count)
{
    // The bound is checked before the file is touched, so a field never reaches into the next
    // segment.
    if (count > Remaining())
        Fail();
    if (count && m_file.GetFile().Read(out, static_cast<UINT>(count)) != count)
        Fail();
    // Counted only after a complete read; a failed one has thrown before.
    m_consumed += count;
}

uint8_t PayloadReader::U8()
{
    uint8_t v;
    Take(&v, 1);
    return v;
}

uint16_t PayloadReader::U16()
{
    // Follows the container's byte order; U16In serves fields whose order is given by the caller.
    return U16In(m_big);
}

uint16_t PayloadReader::U16In(bool bigEndian)
{
    uint8_t b[2];
    Take(b, 2);
    return LoadU16(b, bigEndian);
}

uint32_t PayloadReader::U32()
{
    uint8_t b[4];
    Take(b, 4);
    return LoadU32(b, m_big);
}

float PayloadReader::F32()
{
    uint8_t b[4];
    Take(b, 4);
    return LoadF32(b, m_big);
}

double PayloadReader::F64()
{
    return F64In(m_big);
}

double PayloadReader::F64In(bool bigEndian)
{
    uint8_t b[8];
    Take(b, 8);
    return LoadF64(b, bigEndian);
}

void PayloadReader::Bytes(void* out, size_t count)
{
    // The directory length may promise more than the file holds. Testing both limits first makes a
    // large block fail before any of it is read.
    if (count > Remaining() || count > FileRemaining())
        Fail();
    Take(out, count);
}

void PayloadReader::Skip(uint32_t count)
{
    if (count > Remaining())
        Fail();
    m_file.GetFile().Seek(static_cast<LONGLONG>(count), CFile::current);
    m_consumed += count;
}

// Seeks to an absolute position computed from m_consumed, so it also brings the file back in line
// after reads that bypassed this reader. Unlike Skip, it does not compare the count with the
// payload length.
void PayloadReader::Advance(uint32_t count)
{
    m_consumed += count;
    m_file.GetFile().Seek(static_cast<LONGLONG>(m_start + m_consumed), CFile::begin);
}

void PayloadReader::SeekTo(uint32_t offset)
{
    // The offset counts from the start of the payload, and one equal to the length is allowed and
    // means its end.
    if (offset > m_length)
        Fail();
    m_file.GetFile().Seek(static_cast<LONGLONG>(m_start + offset), CFile::begin);
    m_consumed = offset;
}

// Reads two-byte units until a zero unit or the end of the file. The zero is consumed but not
// stored, so "AB" takes 6 bytes.
CString PayloadReader::NulText(bool bigEndian)
{
    std::u16string units;
    CFile& f = m_file.GetFile();
    for (;;)
    {
        uint8_t b[2];
        if (f.Read(b, 2) != 2)
            break;
        m_consumed += 2;
        const uint16_t unit = LoadU16(b, bigEndian);
        if (unit == 0)
            break;
        units.push_back(static_cast<char16_t>(unit));
    }
    return FromUtf16(units);
}

CString PayloadReader::CountedText()
{
    CFile& f = m_file.GetFile();
    uint8_t b[2];
    if (f.Read(b, 2) != 2)
        ThrowInvalidImage(f);
    bool big = m_big;
    uint32_t count = LoadU16(b, big);
    // The two count bytes are read but not yet in m_consumed, so Remaining still includes them;
    // hence the + 2 in the tests.
    const uint64_t remaining = Remaining();
    if (2ull * count + 2 > remaining)
    {
        // A count that does not fit is tried in the other byte order. In a big-endian file with 12
        // bytes left, the bytes 05 00 first mean 1280, which needs 2562 bytes; swapped they mean
        // 5, which needs exactly 12.
        big = !big;
        count = LoadU16(b, big);
        if (2ull * count + 2 > remaining)
            ThrowInvalidImage(f);
    }
    std::vector<uint8_t> bytes(2 * static_cast<size_t>(count));
    if (count && f.Read(bytes.data(), static_cast<UINT>(bytes.size())) != bytes.size())
        ThrowInvalidImage(f);
    m_consumed += 2 * count + 2;
    std::u16string units;
    units.reserve(count);
    // The characters are decoded in the order in which the count made sense, not necessarily that
    // of the container.
    for (uint32_t i = 0; i < count; ++i)
        units.push_back(static_cast<char16_t>(LoadU16(bytes.data() + 2 * i, big)));
    return FromUtf16(units);
}

// ---- payload writing ----

PayloadWriter::PayloadWriter(ITCRSegmentFile& writer) : m_file(writer.GetFile()), m_big(writer.IsBigEndian() != 0) {}

// Nothing is counted on the writing side; CTCRSegmentFileWriter::Write compares file positions
// around each payload instead.
void PayloadWriter::U8(uint8_t v)
{
    m_file.Write(&v, 1);
}

void PayloadWriter::U16(uint16_t v)
{
    U16In(v, m_big);
}

void PayloadWriter::U16In(uint16_t v, bool bigEndian)
{
    uint8_t b[2];
    StoreU16(b, v, bigEndian);
    m_file.Write(b, 2);
}

void PayloadWriter::U32(uint32_t v)
{
    uint8_t b[4];
    StoreU32(b, v, m_big);
    m_file.Write(b, 4);
}

void PayloadWriter::F32(float v)
{
    uint8_t b[4];
    StoreF32(b, v, m_big);
    m_file.Write(b, 4);
}

void PayloadWriter::F64(double v)
{
    F64In(v, m_big);
}

void PayloadWriter::F64In(double v, bool bigEndian)
{
    uint64_t bits;
    // Copies the bit pattern, since reading a double through an integer pointer would break the
    // aliasing rules.
    std::memcpy(&bits, &v, sizeof bits);
    uint8_t b[8];
    // The two 32-bit halves are placed by hand. For 1.0 the high half is 0x3FF00000 and goes to
    // the first four bytes in big endian, to the last four in little endian.
    StoreU32(b + (bigEndian ? 4 : 0), static_cast<uint32_t>(bits), bigEndian);
    StoreU32(b + (bigEndian ? 0 : 4), static_cast<uint32_t>(bits >> 32), bigEndian);
    m_file.Write(b, 8);
}

void PayloadWriter::Bytes(const void* data, size_t count)
{
    // An empty block may come with a null pointer, so it is not passed on to the file.
    if (count)
        m_file.Write(data, static_cast<UINT>(count));
}

void PayloadWriter::NulText(const CString& text, bool bigEndian)
{
    const std::u16string units = ToUtf16(text);
    // The vector starts filled with 0, so its last two bytes are the terminator without being
    // stored: "AB" gives 6 bytes.
    std::vector<uint8_t> bytes(2 * units.size() + 2, 0);
    for (size_t i = 0; i < units.size(); ++i)
        StoreU16(bytes.data() + 2 * i, units[i], bigEndian);
    Bytes(bytes.data(), bytes.size());
}

void PayloadWriter::CountedText(const CString& text)
{
    std::u16string units = ToUtf16(text);
    // The count field has 16 bits. A longer text is cut to 65535 units so that the count and the
    // data agree.
    if (units.size() > 0xFFFF)
        units.resize(0xFFFF);
    // Here the two extra bytes hold the count in front and no terminator follows, as
    // PayloadReader::CountedText expects.
    std::vector<uint8_t> bytes(2 * units.size() + 2, 0);
    StoreU16(bytes.data(), static_cast<uint16_t>(units.size()), m_big);
    for (size_t i = 0; i < units.size(); ++i)
        StoreU16(bytes.data() + 2 + 2 * i, units[i], m_big);
    Bytes(bytes.data(), bytes.size());
}

} // namespace quarnet::tcr
