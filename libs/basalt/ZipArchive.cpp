/*
 * Reads and writes ZIP archives through libzip, with the caller's file object or a file opened by
 * path as storage. Opening builds an Impl and hands its address to libzip as a custom source; from
 * then on libzip reaches the file through Callback and Command. Lookup and extraction work on the
 * open archive, while additions are only queued until Close makes libzip write the new archive. A
 * libzip failure leaves as a CZipException, unless the file itself threw during a callback, in
 * which case that exception is thrown on.
 */
#include "basalt/ZipArchive.h"

#include "win/File.h"

#include <zip.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace quarnet
{

// ---------------------------------------------------------------------------------------------
// CZipException

CZipException::CZipException(int cause, const CString& archiveName, const CString& detail)
    : m_iCause(cause), m_szFileName(archiveName), m_detail(detail)
{
}

// Joins the cause, the archive name and the detail into one sentence. For badCrc, a.zip and the
// detail "CRC error" the text is "A damaged entry was found in the ZIP archive a.zip: CRC error.";
// an empty detail drops the colon too.
BOOL CZipException::GetErrorMessage(LPTSTR buffer, UINT maxError, PUINT /*helpContext*/) const
{
    CString text;
    const char* name = m_szFileName.IsEmpty() ? "an unnamed file" : m_szFileName.GetString();
    switch (m_iCause)
    {
    case badZipFile:
        text.Format("%s is not a valid ZIP archive", name);
        break;
    case badCrc:
        text.Format("A damaged entry was found in the ZIP archive %s", name);
        break;
    case noSuchEntry:
        text.Format("The ZIP archive %s has no such entry", name);
        break;
    default:
        text.Format("An error occurred while accessing the ZIP archive %s", name);
        break;
    }
    if (!m_detail.IsEmpty())
    {
        text += ": ";
        text += m_detail;
    }
    text += ".";
    return CopyMessage(text, buffer, maxError);
}

// ---------------------------------------------------------------------------------------------
// CZipMemFile

CZipMemFile::CZipMemFile(const void* data, size_t size)
    : m_attached(static_cast<const unsigned char*>(data)), m_length(data ? size : 0)
{
}

ULONGLONG CZipMemFile::Seek(LONGLONG offset, int from)
{
    // Whatever is neither begin nor current counts from the end. A target before byte 0 is
    // refused: at position 10, Seek(-20, current) has base 10 and 20 > 10, so it throws. A target
    // past the end is allowed, and Read then returns 0 there.
    LONGLONG base = from == begin ? 0 : from == current ? LONGLONG(m_position) : LONGLONG(m_length);
    if ((offset < 0 && -offset > base) || (offset > 0 && offset > LLONG_MAX - base))
        AfxThrowFileException(CFileException::badSeek);
    m_position = static_cast<size_t>(base + offset);
    return m_position;
}

void CZipMemFile::Grow(size_t length)
{
    // An attached buffer is the caller's and read-only. SetLength comes through here as well, so
    // even shortening an attached file throws.
    if (m_attached)
        AfxThrowNotSupportedException();
    if (length > m_buffer.size())
    {
        // Rounds the shortfall up to whole steps, but adds at least half the present size so that
        // many small writes do not copy the buffer each time. With a step of 1024, going from 0 to
        // 1 byte gives 1024; going from 8192 to 8193 gives max(1024, 4096) more, so 12288.
        const size_t steps = (length - m_buffer.size() + m_growBy - 1) / m_growBy;
        m_buffer.resize(m_buffer.size() + std::max<size_t>(steps * m_growBy, m_buffer.size() / 2));
    }
}

void CZipMemFile::SetLength(ULONGLONG length)
{
    Grow(static_cast<size_t>(length));
    m_length = static_cast<size_t>(length);
    // A position beyond the new end is pulled back to it. The buffer itself does not shrink;
    // m_length alone marks how much of it counts as content.
    m_position = std::min(m_position, m_length);
}

UINT CZipMemFile::Read(void* buffer, UINT count)
{
    if (m_position >= m_length)
        return 0;
    const size_t n = std::min<size_t>(count, m_length - m_position);
    std::memcpy(buffer, GetData() + m_position, n);
    m_position += n;
    return static_cast<UINT>(n);
}

void CZipMemFile::Write(const void* buffer, UINT count)
{
    // Returning before Grow lets an attached file take an empty write without throwing.
    if (count == 0)
        return;
    const size_t endPos = m_position + count;
    Grow(endPos);
    std::memcpy(m_buffer.data() + m_position, buffer, count);
    m_position = endPos;
    m_length = std::max(m_length, endPos);
}

// ---------------------------------------------------------------------------------------------
// The archive over libzip

namespace
{
// Deflate turns one stored byte into at most 1032 bytes (a 258-byte match costs at least two
// bits); the allowance covers the smallest entries, whose few stored bytes carry block headers.
constexpr uint64_t kMaxInflateRatio = 1032;
constexpr uint64_t kInflateAllowance = 4096;

// The kit's own file when it opens an archive by path.
class OwnedFile : public CZipAbstractFile
{
public:
    // Other programs may read the file while the archive is open, but not write it, so the offsets
    // libzip has read from the directory stay valid.
    explicit OwnedFile(LPCTSTR path) : m_file(path, CFile::modeRead | CFile::shareDenyWrite | CFile::typeBinary) {}
    void Close() override { m_file.Close(); }
    void Flush() override { m_file.Flush(); }
    ULONGLONG GetPosition() const override { return m_file.GetPosition(); }
    ULONGLONG Seek(LONGLONG offset, int from) override { return m_file.Seek(offset, static_cast<UINT>(from)); }
    ULONGLONG GetLength() const override { return m_file.GetLength(); }
    void SetLength(ULONGLONG length) override { m_file.SetLength(length); }
    CString GetFilePath() const override { return m_file.GetFilePath(); }
    UINT Read(void* buffer, UINT count) override { return m_file.Read(buffer, count); }
    void Write(const void* buffer, UINT count) override { m_file.Write(buffer, count); }
    bool IsClosed() const override { return m_file.m_hFile == CFile::hFileNull; }

private:
    CFile m_file;
};

// Normalised for comparison: "\" and "/" are one separator; without case, ASCII letters fold.
std::string NameKey(const char* name, bool caseSensitive)
{
    // A null name gives the same key as an empty one. Bytes outside ASCII are left as they are, so
    // multi-byte characters stay whole but their upper and lower case forms differ.
    std::string key(name ? name : "");
    for (char& c : key)
    {
        if (c == '\\')
            c = '/';
        else if (!caseSensitive && c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return key;
}
} // namespace

struct CZipArchive::Impl
{
    // Null until the open succeeds and again once the archive is closed or discarded; IsClosed
    // relies on this.
    zip_t* za = nullptr;
    std::unique_ptr<CZipAbstractFile> ownFile;
    // Points either to ownFile or to the caller's object, which is not owned and must outlive this
    // structure.
    CZipAbstractFile* file = nullptr;
    bool writable = false;
    CString path;

    // Source state: libzip reads the archive through the file, and writes a new archive into
    // memory that replaces the file's content only when libzip commits it.
    uint64_t position = 0;
    std::vector<unsigned char> output;
    // Kept apart from the read position because libzip copies unchanged entries out of the old
    // archive while it writes the new one.
    uint64_t writePosition = 0;
    zip_error_t error;
    // A framework exception thrown by the file inside a libzip call; thrown on once libzip has
    // returned, so that no exception crosses the library.
    CException* pending = nullptr;

    Impl() { zip_error_init(&error); }
    // The discard comes first because it can still call back into this object and use the file,
    // the error and the pending exception. An archive that was not closed loses its changes here.
    ~Impl()
    {
        if (za)
            zip_discard(za);
        if (pending)
            pending->Delete();
        zip_error_fini(&error);
    }

    static zip_int64_t Callback(void* user, void* data, zip_uint64_t length, zip_source_cmd_t cmd);
    zip_int64_t Command(void* data, zip_uint64_t length, zip_source_cmd_t cmd);

    // Throws the file's own exception if one is waiting, since it names the real cause better than
    // libzip's code. The pointer is cleared before the throw because ownership passes to the
    // catcher and the destructor would otherwise delete it again.
    [[noreturn]] void Fail(int cause, const char* detail)
    {
        if (pending)
        {
            CException* e = pending;
            pending = nullptr;
            throw e;
        }
        throw new CZipException(cause, path, detail ? detail : "");
    }
    // Takes the error from the open archive, or from the source when there is none. Known libzip
    // codes override the caller's cause: a CRC error becomes badCrc, and a broken structure or
    // unsupported compression method becomes badZipFile.
    [[noreturn]] void FailArchive(int cause)
    {
        zip_error_t* err = za ? zip_get_error(za) : &error;
        const int code = zip_error_code_zip(err);
        Fail(code == ZIP_ER_CRC ? static_cast<int>(CZipException::badCrc)
             : code == ZIP_ER_NOZIP || code == ZIP_ER_INCONS || code == ZIP_ER_COMPNOTSUPP
                 ? static_cast<int>(CZipException::badZipFile)
                 : cause,
             zip_error_strerror(err));
    }
};

// The C entry point libzip calls; the user pointer is the Impl given when the source was created.
// Exceptions become an error code and -1 here, because they must not unwind through C code.
zip_int64_t CZipArchive::Impl::Callback(void* user, void* data, zip_uint64_t length, zip_source_cmd_t cmd)
{
    auto* self = static_cast<Impl*>(user);
    try
    {
        return self->Command(data, length, cmd);
    }
    catch (CException* e)
    {
        // The first exception is kept, as later ones are often its consequences; those are deleted
        // at once.
        if (self->pending)
            e->Delete();
        else
            self->pending = e;
        zip_error_set(&self->error, cmd == ZIP_SOURCE_READ ? ZIP_ER_READ : ZIP_ER_WRITE, 0);
        return -1;
    }
    catch (const std::bad_alloc&)
    {
        zip_error_set(&self->error, ZIP_ER_MEMORY, 0);
        return -1;
    }
}

zip_int64_t CZipArchive::Impl::Command(void* data, zip_uint64_t length, zip_source_cmd_t cmd)
{
    switch (cmd)
    {
    case ZIP_SOURCE_OPEN:
        position = 0;
        return 0;
    case ZIP_SOURCE_READ:
    {
        // Capped to fit the 32-bit count of Read. A shorter read is allowed, and libzip asks again
        // for the rest.
        const UINT want = static_cast<UINT>(std::min<zip_uint64_t>(length, UINT_MAX / 2));
        if (want == 0)
            return 0;
        if (position > uint64_t(LLONG_MAX))
            return 0;
        // Seeks before each read because the file's own position is shared with its owner and is
        // moved by the commit; only the position kept here counts.
        file->Seek(static_cast<LONGLONG>(position), CZipAbstractFile::begin);
        const UINT got = file->Read(data, want);
        position += got;
        return got;
    }
    // Nothing is closed or freed, since the source owns neither the file nor this structure.
    case ZIP_SOURCE_CLOSE:
    case ZIP_SOURCE_FREE:
        return 0;
    case ZIP_SOURCE_STAT:
    {
        if (length < sizeof(zip_stat_t))
        {
            zip_error_set(&error, ZIP_ER_INVAL, 0);
            return -1;
        }
        auto* st = static_cast<zip_stat_t*>(data);
        zip_stat_init(st);
        st->size = file->GetLength();
        st->valid |= ZIP_STAT_SIZE;
        return sizeof(zip_stat_t);
    }
    case ZIP_SOURCE_ERROR:
        return zip_error_to_data(&error, data, length);
    case ZIP_SOURCE_SEEK:
    {
        // The helper works out the target from the three seek modes and refuses one outside the
        // file. Only the number changes here; the file moves at the next read.
        const zip_int64_t to = zip_source_seek_compute_offset(position, file->GetLength(), data, length, &error);
        if (to < 0)
            return -1;
        position = static_cast<uint64_t>(to);
        return 0;
    }
    case ZIP_SOURCE_TELL:
        return static_cast<zip_int64_t>(position);
    // Tells libzip which commands it may send; -1 ends each list. Leaving out the write commands
    // makes the source read-only.
    case ZIP_SOURCE_SUPPORTS:
        if (writable)
            return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT,
                                                  ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, ZIP_SOURCE_SEEK, ZIP_SOURCE_TELL,
                                                  ZIP_SOURCE_SUPPORTS, ZIP_SOURCE_BEGIN_WRITE, ZIP_SOURCE_WRITE,
                                                  ZIP_SOURCE_COMMIT_WRITE, ZIP_SOURCE_ROLLBACK_WRITE,
                                                  ZIP_SOURCE_SEEK_WRITE, ZIP_SOURCE_TELL_WRITE, ZIP_SOURCE_REMOVE, -1);
        return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT,
                                              ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, ZIP_SOURCE_SEEK, ZIP_SOURCE_TELL,
                                              ZIP_SOURCE_SUPPORTS, -1);
    case ZIP_SOURCE_BEGIN_WRITE:
        output.clear();
        writePosition = 0;
        return 0;
    case ZIP_SOURCE_WRITE:
    {
        const uint64_t endPos = writePosition + length;
        // Grows only when the write passes the end, because libzip also seeks back to fill in
        // headers it wrote earlier. With 100 bytes held, a write of 30 at 40 overwrites in place,
        // while one at 90 extends the output to 120.
        if (endPos > output.size())
            output.resize(static_cast<size_t>(endPos));
        std::memcpy(output.data() + writePosition, data, static_cast<size_t>(length));
        writePosition = endPos;
        return static_cast<zip_int64_t>(length);
    }
    case ZIP_SOURCE_SEEK_WRITE:
    {
        const zip_int64_t to = zip_source_seek_compute_offset(writePosition, output.size(), data, length, &error);
        if (to < 0)
            return -1;
        writePosition = static_cast<uint64_t>(to);
        return 0;
    }
    case ZIP_SOURCE_TELL_WRITE:
        return static_cast<zip_int64_t>(writePosition);
    case ZIP_SOURCE_COMMIT_WRITE:
    {
        // The old content is still intact up to here. It is overwritten from the start in pieces
        // of at most 1 GiB, which fit the 32-bit count of Write.
        file->SeekToBegin();
        size_t done = 0;
        while (done < output.size())
        {
            const UINT n = static_cast<UINT>(std::min<size_t>(output.size() - done, 1u << 30));
            file->Write(output.data() + done, n);
            done += n;
        }
        // Cuts off what is left of a longer old archive: when 300 bytes replace 500, the last 200
        // would otherwise stay behind the new directory.
        file->SetLength(output.size());
        file->Flush();
        output.clear();
        output.shrink_to_fit();
        return 0;
    }
    case ZIP_SOURCE_ROLLBACK_WRITE:
        output.clear();
        output.shrink_to_fit();
        return 0;
    // Sent by libzip when the archive ends up without entries. The file is emptied instead of
    // deleted, as it may belong to the caller.
    case ZIP_SOURCE_REMOVE:
        file->SetLength(0);
        return 0;
    default:
        zip_error_set(&error, ZIP_ER_OPNOTSUPP, 0);
        return -1;
    }
}

CZipArchive::CZipArchive() = default;

// Defined here because Impl must be complete to be destroyed. Destruction does not write: changes
// not passed to Close are dropped.
CZipArchive::~CZipArchive() = default;

bool CZipArchive::IsClosed() const
{
    return !m_impl || m_impl->za == nullptr;
}

void CZipArchive::Open(LPCTSTR path)
{
    auto impl = std::make_unique<Impl>();
    impl->ownFile = std::make_unique<OwnedFile>(path);
    impl->file = impl->ownFile.get();
    // Reached only once the file is open, so a failure to open it leaves an earlier archive in
    // place. Moving the pointer does not move the Impl, whose address libzip will keep.
    m_impl = std::move(impl);
    OpenSource(zipOpenReadOnly);
}

void CZipArchive::Open(CZipAbstractFile& file, int mode)
{
    m_impl = std::make_unique<Impl>();
    m_impl->file = &file;
    OpenSource(mode);
}

void CZipArchive::OpenSource(int mode)
{
    Impl& impl = *m_impl;
    CZipAbstractFile& file = *impl.file;
    impl.writable = mode != zipOpenReadOnly;
    try
    {
        // The path only serves error messages. A file without one may throw, and the messages then
        // speak of an unnamed file.
        impl.path = file.GetFilePath();
    }
    catch (CException* e)
    {
        e->Delete();
    }

    zip_source_t* src = zip_source_function_create(&Impl::Callback, &impl, &impl.error);
    if (src == nullptr)
        impl.Fail(CZipException::internalError, zip_error_strerror(&impl.error));
    int flags = 0;
    if (mode == zipOpenReadOnly)
        flags = ZIP_RDONLY;
    else if (mode == zipCreate)
        flags = ZIP_CREATE | ZIP_TRUNCATE;
    zip_error_t openError;
    zip_error_init(&openError);
    impl.za = zip_open_from_source(src, flags, &openError);
    if (impl.za == nullptr)
    {
        // libzip takes over the source only when the open succeeds, so on failure it is freed
        // here.
        zip_source_free(src);
        const int code = zip_error_code_zip(&openError);
        // Copied because the text can belong to openError, which is released before the throw.
        CString detail(zip_error_strerror(&openError));
        zip_error_fini(&openError);
        impl.Fail(code == ZIP_ER_NOZIP || code == ZIP_ER_INCONS ? static_cast<int>(CZipException::badZipFile)
                                                                : static_cast<int>(CZipException::generic),
                  detail);
    }
    zip_error_fini(&openError);
}

// The one place where queued changes reach the file. Does nothing when no Impl exists, so a second
// call is harmless.
void CZipArchive::Close(int after, bool /*updateTimeStamp*/)
{
    if (!m_impl)
        return;
    Impl& impl = *m_impl;
    if (impl.za != nullptr)
    {
        if (after == afAfterException)
        {
            zip_discard(impl.za);
            impl.za = nullptr;
        }
        else
        {
            // When this fails libzip keeps the archive open, so za stays set and a later call with
            // afAfterException can discard it.
            if (zip_close(impl.za) != 0)
                impl.FailArchive(CZipException::generic);
            impl.za = nullptr;
        }
    }
    m_impl.reset();
}

ZIP_INDEX_TYPE CZipArchive::GetCount() const
{
    if (IsClosed())
        return 0;
    const zip_int64_t n = zip_get_num_entries(m_impl->za, 0);
    // An archive with 70000 entries reports 65535, so the highest index that can be used is 65534
    // and 65535 stays free to mean "not found". Entries past that cannot be found or extracted.
    return static_cast<ZIP_INDEX_TYPE>(std::clamp<zip_int64_t>(n, 0, ZIP_FILE_INDEX_NOT_FOUND));
}

// Compares the normalised names one by one and returns the first match; "Docs\A.txt" finds
// "docs/a.txt" unless case matters. Entries added but not yet written are counted too.
ZIP_INDEX_TYPE CZipArchive::FindFile(LPCTSTR name, int rule) const
{
    if (IsClosed())
        return ZIP_FILE_INDEX_NOT_FOUND;
    const bool caseSensitive = rule == ffDefault ? m_caseSensitive : rule == ffCaseSens;
    const std::string wanted = NameKey(name, caseSensitive);
    const ZIP_INDEX_TYPE count = GetCount();
    for (ZIP_INDEX_TYPE i = 0; i < count; ++i)
    {
        const char* entry = zip_get_name(m_impl->za, i, ZIP_FL_ENC_GUESS);
        // libzip gives null for an entry whose name it cannot return, and that entry is passed
        // over.
        if (entry && NameKey(entry, caseSensitive) == wanted)
            return i;
    }
    return ZIP_FILE_INDEX_NOT_FOUND;
}

bool CZipArchive::ExtractFile(ZIP_INDEX_TYPE index, CZipAbstractFile& target, bool rewind, DWORD bufferSize)
{
    if (IsClosed())
        AfxThrowInvalidArgException();
    Impl& impl = *m_impl;
    if (index >= GetCount())
        impl.Fail(CZipException::noSuchEntry, nullptr);
    // An entry cannot hold more than its stored bytes inflate to: deflate gives at most
    // kMaxInflateRatio bytes per stored byte. A larger size in the directory is damage (or a
    // trap), and no entry is taken beyond the size it declares.
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(impl.za, index, 0, &st) != 0)
        impl.FailArchive(CZipException::generic);
    // Without both sizes in the directory there is nothing to check against, so the limit stays
    // out of reach.
    uint64_t declared = UINT64_MAX;
    if ((st.valid & ZIP_STAT_SIZE) && (st.valid & ZIP_STAT_COMP_SIZE))
    {
        declared = st.size;
        // For 10 stored bytes the limit is 10 * 1032 + 4096 = 14416; an entry that declares more
        // is refused before anything is unpacked.
        if (st.size > st.comp_size * kMaxInflateRatio + kInflateAllowance)
            impl.Fail(CZipException::badZipFile, "The entry claims more bytes than its compressed data can hold.");
    }
    zip_file_t* entry = zip_fopen_index(impl.za, index, 0);
    if (entry == nullptr)
        impl.FailArchive(CZipException::generic);
    std::vector<unsigned char> buffer(std::max<DWORD>(bufferSize, 1024));
    uint64_t written = 0;
    for (;;)
    {
        const zip_int64_t n = zip_fread(entry, buffer.data(), buffer.size());
        // Checked before the write, so the surplus never reaches the target. It also keeps written
        // at or below declared, which is why the subtraction cannot wrap.
        if (n > 0 && static_cast<uint64_t>(n) > declared - written)
        {
            zip_fclose(entry);
            impl.Fail(CZipException::badZipFile, "The entry holds more bytes than it declares.");
        }
        if (n > 0)
            written += static_cast<uint64_t>(n);
        if (n < 0)
        {
            // Text and code are taken before the entry is closed, because the error is part of the
            // entry. A CRC mismatch shows only once the data has been read to its end, so the
            // target may already hold the bytes when this throws.
            CString detail(zip_error_strerror(zip_file_get_error(entry)));
            const int code = zip_error_code_zip(zip_file_get_error(entry));
            zip_fclose(entry);
            impl.Fail(code == ZIP_ER_CRC ? CZipException::badCrc : CZipException::badZipFile, detail);
        }
        if (n == 0)
            break;
        try
        {
            target.Write(buffer.data(), static_cast<UINT>(n));
        }
        catch (CException*)
        {
            // The target's exception is passed on unchanged, but the open entry has to be released
            // first.
            zip_fclose(entry);
            throw;
        }
    }
    zip_fclose(entry);
    // The rewind follows the last write: the bytes go in from wherever the target stood, and the
    // caller can then read from the start.
    if (rewind)
        target.SeekToBegin();
    return true;
}

bool CZipArchive::AddNewFile(CZipAddNewFileInfo& info)
{
    if (IsClosed())
        AfxThrowInvalidArgException();
    Impl& impl = *m_impl;
    if (info.m_pFile == nullptr)
        AfxThrowInvalidArgException();
    // libzip compresses when the archive is closed; the bytes are copied now so that the caller's
    // buffer need not outlive the archive.
    CZipAbstractFile& source = *info.m_pFile;
    const ULONGLONG length = source.GetLength();
    if (length > ULONGLONG(SIZE_MAX / 2))
        AfxThrowMemoryException();
    // Must come from malloc, since libzip releases it with free. One byte is asked for when the
    // source is empty, because malloc(0) may return null and look like a failure.
    void* copy = std::malloc(length ? static_cast<size_t>(length) : 1);
    if (copy == nullptr)
        AfxThrowMemoryException();
    size_t done = 0;
    try
    {
        source.SeekToBegin();
        while (done < length)
        {
            const UINT n = source.Read(static_cast<unsigned char*>(copy) + done,
                                       static_cast<UINT>(std::min<ULONGLONG>(length - done, 1u << 30)));
            // A source that ends early is accepted; the entry then holds the bytes actually read.
            if (n == 0)
                break;
            done += n;
        }
    }
    catch (CException*)
    {
        std::free(copy);
        throw;
    }
    if (done == 0)
    {
        // An empty buffer is not handed over to libzip, which would never free it.
        std::free(copy);
        copy = nullptr;
    }
    // The last argument hands the copy to the source, so from here on freeing the source frees the
    // bytes as well.
    zip_source_t* src = zip_source_buffer(impl.za, copy, done, copy ? 1 : 0);
    if (src == nullptr)
    {
        std::free(copy);
        impl.FailArchive(CZipException::internalError);
    }
    CString name(info.m_szFileNameInZip);
    name.Replace('\\', '/');
    zip_int64_t rc;
    if (info.m_uReplaceIndex != ZIP_FILE_INDEX_NOT_FOUND)
        rc = zip_file_replace(impl.za, info.m_uReplaceIndex, src, ZIP_FL_ENC_UTF_8) == 0 ? 0 : -1;
    else
        rc = zip_file_add(impl.za, name, src, ZIP_FL_ENC_UTF_8);
    if (rc < 0)
    {
        // The archive owns the source only after a successful add or replace.
        zip_source_free(src);
        impl.FailArchive(CZipException::generic);
    }
    return true;
}

} // namespace quarnet
