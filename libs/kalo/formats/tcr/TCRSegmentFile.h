#pragma once
// The TC2 segment container shared by every TC2 camera family: a short header, a directory of
// typed segments and their payloads (native form, either byte order), or the same segments one
// per APP3 marker of a JPEG file (big-endian). The reader lists the segments and loads them on
// demand through its family's CreateSegment; the writer writes a native version-1 file from an
// ordered list of segments. Segments of types a family does not know are kept as raw bytes, so a
// rewrite never loses them.

#include "basalt/RefCount.h"
#include "win/String.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CFile;

namespace quarnet
{
class IKaloNotationsLoader;
}

namespace quarnet::tcr
{

class IDataSegment;
using SegmentPtr = CRefcountPtr<IDataSegment>;
using SegmentList = std::vector<SegmentPtr>;

// Segment types every family knows, and those of the IR-Brisavo family.
enum ETCRSegmentType : int
{
    kSegCameraInfo = 1,
    kSegPixelData = 16,
    kSegControlImage = 19,
    kSegImageInfo = 64,
    kSegImageCoefficients = 65,
    kSegTextAnnotations = 80,
    kSegText = 81,
    kSegColorAlarm = 82,
    kSegPalette = 257,
    kSegZVKExtension = 32511
};

// What reader and writer share: the byte order, the platform number, the segment factory and the
// underlying file.
class ITCRSegmentFile
{
public:
    virtual ~ITCRSegmentFile() = default;
    virtual int IsBigEndian() const = 0;
    virtual int GetPlatform() const = 0;
    // A new, empty segment for a type number, or null.
    virtual SegmentPtr CreateSegment(int type) = 0;
    virtual CFile& GetFile() = 0;
};

class IDataSegment : public IRefCounterT<CRefCountMultiThreadModel>
{
public:
    virtual int GetType() const = 0;
    // Reads the whole payload from the file's current position; length is the directory's.
    virtual void Read(ITCRSegmentFile& file, uint32_t length) = 0;
    // Reads what a first look needs (the whole payload unless a segment says otherwise).
    virtual void ReadHeader(ITCRSegmentFile& file, uint32_t length) { Read(file, length); }
    // The number of bytes Write writes.
    virtual uint32_t GetSize() = 0;
    // Writes the payload at the writer's position in the writer's byte order.
    virtual void Write(ITCRSegmentFile& writer) = 0;
};

// The three errors of the family, translated by key and thrown as CCustomException.
// "'<path>' is not a valid TC2 image.\nStop position: <position>."
[[noreturn]] void ThrowInvalidImage(CFile& file);
[[noreturn]] void ThrowInvalidImage(const CString& path, uint64_t position);
// "'<path>' contains an invalid TC2 segment.\nSegment type: <type>."
[[noreturn]] void ThrowInvalidSegment(CFile& file, int type);
[[noreturn]] void ThrowInvalidSegment(const CString& path, int type);
// "'<path>' contains invalid temperature coefficients."
[[noreturn]] void ThrowInvalidCoefficients(const CString& path);

// The reader. Construction reads the header and the directory; a failure raises "not a valid TC2
// image" and leaves no reader.
class CTCRSegmentFile : public ITCRSegmentFile
{
public:
    struct Entry
    {
        int type = 0;
        uint64_t position = 0;
        uint32_t length = 0;
        SegmentPtr segment; // once loaded
    };

    // On the caller's open file, from its current position.
    explicit CTCRSegmentFile(CFile& file);
    // On a path: the reader opens and closes its own file.
    explicit CTCRSegmentFile(const CString& path);
    ~CTCRSegmentFile() override;

    // False for a JPEG whose second marker is no application segment of ours: a reader on the
    // file from its current position would refuse it. Detection offers every JPEG to the TC2
    // types; this turns the others away without the cost of the reader's exception. Leaves the
    // file's position unspecified.
    static bool MayHoldSegments(CFile& file);
    CTCRSegmentFile(const CTCRSegmentFile&) = delete;
    CTCRSegmentFile& operator=(const CTCRSegmentFile&) = delete;

    int IsBigEndian() const override { return m_bigEndian ? 1 : 0; }
    int GetPlatform() const override { return m_platform; }
    // The types every family shares: text, text annotations, the extension; anything else is kept
    // as raw bytes.
    SegmentPtr CreateSegment(int type) override;
    CFile& GetFile() override { return *m_file; }

    // The picture size a family's file class reads from its own segments (0 in the base).
    virtual int GetImageWidth() { return 0; }
    virtual int GetImageHeight() { return 0; }

    // Whether the file was read in the JPEG form.
    bool IsJpegForm() const { return m_jpeg; }
    const std::vector<Entry>& GetEntries() const { return m_entries; }
    bool HasSegment(int type) const;

    // The segment of the first entry of the type: the loaded object, else one read anew with
    // ReadHeader and not kept.
    SegmentPtr FindSegment(int type);
    // Loads (Read) every entry not yet loaded whose type lies in [first, last].
    void LoadSegments(int first, int last);
    // The loaded segments of a type, in file order (after LoadSegments).
    SegmentList GetLoadedSegments(int type) const;
    // Every entry whose type is not excluded, loaded, in file order.
    void CollectSegments(const std::vector<int>& excluded, SegmentList& out);
    // Every entry read as raw bytes, in file order; the entries are not changed.
    void ReadAllRaw(SegmentList& out);
    // Every entry of one type that the file holds whole, read as raw bytes, in file order.
    void ReadRawOfType(int type, SegmentList& out);
    // The value of the first text segment of that name; empty when none or when reading fails.
    CString GetTextByName(const CString& name);
    // The annotations of the file: 1 when there are some, with the loader (held once) in out.
    int ReadNotations(CRefcountPtr<IKaloNotationsLoader>& out);
    // Whether a small picture (160 x 120 or less) is shown at twice its size: yes unless the
    // extension segment says the pixels already have the displayed size.
    int IsDoubledResolution();

    // Closes a reader's own file (a path-constructed reader); nothing for a caller's file.
    void Close();

protected:
    // The file and path of an error while reading.
    [[noreturn]] void Fail();

private:
    void ReadHeader();
    void ReadJpegMarkers();
    void LoadEntry(Entry& entry);

    std::unique_ptr<CFile> m_ownFile;
    CFile* m_file = nullptr;
    std::vector<Entry> m_entries;
    bool m_bigEndian = false;
    bool m_jpeg = false;
    int m_platform = 0;
};

// The writer of native version-1 files.
class CTCRSegmentFileWriter : public ITCRSegmentFile
{
public:
    CTCRSegmentFileWriter(CFile& file, int platform, int bigEndian);

    int IsBigEndian() const override { return m_bigEndian ? 1 : 0; }
    int GetPlatform() const override { return m_platform; }
    SegmentPtr CreateSegment(int) override { return SegmentPtr(); }
    CFile& GetFile() override { return m_file; }

    // Sorts the list in place by the writer's order (pixel data after every type up to 1015, the
    // control image after every type up to 10018, the extension last; equal keys keep their
    // order) and writes header, directory and payloads. A type that does not fit the 16-bit
    // directory raises "invalid TC2 segment" before anything is written.
    void Write(SegmentList& list);

    // The writer's sort key of a segment type.
    static int64_t SortKey(int type);

private:
    CFile& m_file;
    int m_platform;
    bool m_bigEndian;
};

// Removes every extension segment from a list, keeping the order of the rest.
void RemoveZVKExtensions(SegmentList& list);
// Removes every image-info segment after the first.
void RemoveExtraImageInfos(SegmentList& list);

// Reads a segment payload with its declared length: numbers in the file's byte order (or a fixed
// one), every read checked against the declared length and the file. A short read raises the
// segment error of the given type.
class PayloadReader
{
public:
    PayloadReader(ITCRSegmentFile& file, uint32_t length, int type);

    bool BigEndian() const { return m_big; }
    uint32_t Length() const { return m_length; }
    uint64_t Consumed() const { return m_consumed; }
    // What is left of the declared length (0 once a nested read ran past it).
    uint32_t Remaining() const { return m_consumed < m_length ? static_cast<uint32_t>(m_length - m_consumed) : 0; }
    // Bytes of the file from the current position to its end.
    uint64_t FileRemaining() const;

    uint8_t U8();
    uint16_t U16();
    uint32_t U32();
    int32_t I32() { return static_cast<int32_t>(U32()); }
    float F32();
    double F64();
    uint16_t U16In(bool bigEndian);
    double F64In(bool bigEndian);
    void Bytes(void* out, size_t count);
    void Skip(uint32_t count);
    // Moves to an offset of the payload (inside its declared length).
    void SeekTo(uint32_t offset);
    // Moves past bytes that another reader consumed (a nested segment), even beyond the declared
    // length: only the file bounds what a nested payload may hold.
    void Advance(uint32_t count);

    // A NUL-terminated UTF-16 text in the given order, ending at its 0 unit or at the end of the
    // file (beyond the declared length if need be).
    CString NulText(bool bigEndian);
    // A counted UTF-16 text: a u16 count and the code units in the file's order, retried in the
    // other order when the count only fits so; anything unreadable raises "not a valid TC2
    // image".
    CString CountedText();

    [[noreturn]] void Fail() const;
    ITCRSegmentFile& File() { return m_file; }

private:
    void Take(void* out, size_t count);

    ITCRSegmentFile& m_file;
    uint32_t m_length;
    uint64_t m_consumed = 0;
    uint64_t m_start;
    int m_type;
    bool m_big;
};

// Writes payload numbers in the writer's byte order (or a fixed one).
class PayloadWriter
{
public:
    explicit PayloadWriter(ITCRSegmentFile& writer);

    void U8(uint8_t v);
    void U16(uint16_t v);
    void U32(uint32_t v);
    void F32(float v);
    void F64(double v);
    void U16In(uint16_t v, bool bigEndian);
    void F64In(double v, bool bigEndian);
    void Bytes(const void* data, size_t count);
    // Text, UTF-16 in the given order, and a 0 unit.
    void NulText(const CString& text, bool bigEndian);
    // A u16 count and the code units, in the writer's order.
    void CountedText(const CString& text);

private:
    CFile& m_file;
    bool m_big;
};

// The UTF-16 code units of a text of the system code page; their count.
std::u16string ToUtf16(const CString& text);
CString FromUtf16(const std::u16string& units);

} // namespace quarnet::tcr
