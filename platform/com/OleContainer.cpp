/*
 * Holds the parts a program needs to contain OLE objects: releasing transfer media, telling advise
 * sinks about changed data, and turning a storage tree into the bytes of a compound file and back.
 * The two compound file functions walk the tree recursively, with libgsf on the file side and
 * IStorage on the other, under one shared depth limit. A notification fetches data from the data
 * object, shows it to the sink and frees it through the same release function that callers use.
 * The only global state is the hook that frees GDI handles, which has to be set before such media
 * are released.
 */
#include "com/OleContainer.h"

#include "com/Bstr.h"
#include "com/ComPtr.h"
#include "com/OlePicture.h"

#include <gsf/gsf.h>

#include <memory>
#include <new>
#include <vector>

// Interfaces are matched by these values alone, so a changed digit here makes queries for that
// interface fail.
const IID IID_IOleClientSite = {0x00000118, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
const IID IID_IParseDisplayName = {0x0000011A, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
const IID IID_IOleContainer = {0x0000011B, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
const IID IID_IOleObject = {0x00000112, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
const IID IID_IViewObject = {0x0000010D, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
const IID IID_IViewObject2 = {0x00000127, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
const IID IID_IViewObjectEx = {0x3AF24292, 0x0C96, 0x11CE, {0xA0, 0xCF, 0x00, 0xAA, 0x00, 0x60, 0x0A, 0xB8}};
const IID IID_IDataObject = {0x0000010E, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
const IID IID_IPicture = {0x7BF80980, 0xBF32, 0x101A, {0x8B, 0xBB, 0x00, 0xAA, 0x00, 0x30, 0x0C, 0xAB}};
const IID IID_IPictureDisp = {0x7BF80981, 0xBF32, 0x101A, {0x8B, 0xBB, 0x00, 0xAA, 0x00, 0x30, 0x0C, 0xAB}};

namespace
{
// While this is null, ReleaseStgMedium frees no GDI handle, though it still clears the structure.
quarnet::com::GdiMediumReleaser g_gdiReleaser = nullptr;
}

void quarnet::com::SetGdiMediumReleaser(GdiMediumReleaser releaser)
{
    g_gdiReleaser = releaser;
}

// Frees what the medium holds according to tymed, then clears the structure, so a second call on
// it finds nothing to free.
void ReleaseStgMedium(STGMEDIUM* pmedium)
{
    if (pmedium == nullptr)
        return;
    // When an owner object is given, releasing it is all that happens: the owner answers for the
    // contents, and freeing them here too would free them twice.
    if (pmedium->pUnkForRelease)
        pmedium->pUnkForRelease->Release();
    else if (pmedium->tymed == TYMED_ISTREAM && pmedium->pstm)
        pmedium->pstm->Release();
    else if (pmedium->tymed == TYMED_ISTORAGE && pmedium->pstg)
        pmedium->pstg->Release();
    else if (pmedium->tymed == TYMED_HGLOBAL && pmedium->hGlobal)
        GlobalFree(pmedium->hGlobal);
    else if (pmedium->tymed == TYMED_FILE && pmedium->lpszFileName)
        CoTaskMemFree(pmedium->lpszFileName);
    else if ((pmedium->tymed == TYMED_GDI || pmedium->tymed == TYMED_ENHMF || pmedium->tymed == TYMED_MFPICT) &&
             pmedium->hBitmap && g_gdiReleaser)
        g_gdiReleaser(pmedium->tymed, pmedium->hBitmap);
    *pmedium = STGMEDIUM{};
}

namespace
{
// Keeps a list of sinks and the format each one wants. It deletes itself on the last Release,
// which is why the destructor is private.
class DataAdviseHolder final : public IDataAdviseHolder
{
public:
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override
    {
        if (!ppv)
            return E_POINTER;
        *ppv = nullptr;
        if (!IsEqualIID(riid, IID_IUnknown))
            return E_NOINTERFACE;
        *ppv = static_cast<IUnknown*>(this);
        AddRef();
        return S_OK;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return ++m_count; }
    STDMETHODIMP_(ULONG) Release() override
    {
        // Kept in a local because the member is gone after delete.
        const ULONG left = --m_count;
        if (left == 0)
            delete this;
        return left;
    }

    STDMETHODIMP Advise(IDataObject* pDataObject, FORMATETC* pFetc, DWORD advf, IAdviseSink* pAdvise,
                        DWORD* pdwConnection) override
    {
        if (pdwConnection)
            *pdwConnection = 0;
        if (!pFetc || !pAdvise || !pdwConnection)
            return E_INVALIDARG;
        // Cookies count up from 1 and are not reused after Unadvise, so 0 can mean "no
        // connection".
        Entry entry{++m_lastCookie, *pFetc, advf, pAdvise};
        // The copied pointer would lead to memory of the caller that may be gone by the next
        // notification.
        entry.format.ptd = nullptr; // target devices are not kept
        m_entries.push_back(entry);
        *pdwConnection = entry.cookie;
        if ((advf & ADVF_PRIMEFIRST) && pDataObject)
            Send(pDataObject, m_entries.back());
        return S_OK;
    }
    // Erasing the entry also drops the holder's reference to the sink, through CComPtr.
    STDMETHODIMP Unadvise(DWORD dwConnection) override
    {
        for (auto it = m_entries.begin(); it != m_entries.end(); ++it)
            if (it->cookie == dwConnection)
            {
                m_entries.erase(it);
                return S_OK;
            }
        return OLE_E_NOCONNECTION;
    }
    STDMETHODIMP EnumAdvise(IEnumSTATDATA** ppenumAdvise) override
    {
        if (ppenumAdvise)
            *ppenumAdvise = nullptr;
        return E_NOTIMPL;
    }
    STDMETHODIMP SendOnDataChange(IDataObject* pDataObject, DWORD, DWORD) override
    {
        // A sink may unadvise while it is told: the list is walked over a copy.
        const std::vector<Entry> entries = m_entries;
        // The copy holds its own reference to each sink, so one that unadvises itself stays alive
        // until its call returns. A sink removed by an earlier one in the same round is still told
        // this once.
        for (const Entry& entry : entries)
        {
            Send(pDataObject, entry);
            if (entry.advf & ADVF_ONLYONCE)
                Unadvise(entry.cookie);
        }
        return S_OK;
    }

private:
    struct Entry
    {
        DWORD cookie;
        FORMATETC format;
        DWORD advf;
        CComPtr<IAdviseSink> sink;
    };
    // Fetches the data afresh for one sink. With ADVF_NODATA, without a data object or when
    // GetData fails, the sink still gets its call, but with an empty medium.
    static void Send(IDataObject* data, const Entry& entry)
    {
        // A copy, since GetData takes a pointer it could write through and the entry is const.
        FORMATETC format = entry.format;
        STGMEDIUM medium{};
        if (!(entry.advf & ADVF_NODATA) && data && FAILED(data->GetData(&format, &medium)))
            medium = STGMEDIUM{};
        entry.sink->OnDataChange(&format, &medium);
        // The medium belongs to this function, so a sink that wants the data later must copy it
        // during the call.
        ReleaseStgMedium(&medium);
    }
    ~DataAdviseHolder() = default;
    // Starts at 1 for the creator, so CreateDataAdviseHolder hands the object out without an
    // AddRef.
    ULONG m_count = 1;
    DWORD m_lastCookie = 0;
    std::vector<Entry> m_entries;
};
} // namespace

HRESULT CreateDataAdviseHolder(IDataAdviseHolder** ppDAHolder)
{
    if (!ppDAHolder)
        return E_POINTER;
    *ppDAHolder = new (std::nothrow) DataAdviseHolder();
    return *ppDAHolder ? S_OK : E_OUTOFMEMORY;
}

namespace quarnet::com
{
namespace
{
// The root is depth 0, so storages nested 32 levels below it are accepted and the 33rd is refused.
// This bounds the recursion in both directions.
constexpr int kMaxDepth = 32;

// Lets a unique_ptr own one GObject reference, so early returns do not leak libgsf objects.
struct Unref
{
    void operator()(void* object) const
    {
        if (object)
            g_object_unref(object);
    }
};

// The 16 bytes of a class id as a compound file stores it (little-endian fields).
void ClsidBytes(const CLSID& clsid, guint8 out[16])
{
    // The lowest byte goes first: a Data1 of 0x00000112 is stored as 12 01 00 00. Data4 is a plain
    // byte array and keeps its order.
    out[0] = static_cast<guint8>(clsid.Data1);
    out[1] = static_cast<guint8>(clsid.Data1 >> 8);
    out[2] = static_cast<guint8>(clsid.Data1 >> 16);
    out[3] = static_cast<guint8>(clsid.Data1 >> 24);
    out[4] = static_cast<guint8>(clsid.Data2);
    out[5] = static_cast<guint8>(clsid.Data2 >> 8);
    out[6] = static_cast<guint8>(clsid.Data3);
    out[7] = static_cast<guint8>(clsid.Data3 >> 8);
    for (int i = 0; i < 8; ++i)
        out[8 + i] = clsid.Data4[i];
}

CLSID ClsidFromBytes(const guint8 in[16])
{
    CLSID clsid{};
    // The top byte is widened before its shift, because a value from 0x80 up shifted by 24 does
    // not fit in an int.
    clsid.Data1 = static_cast<DWORD>(in[0] | (in[1] << 8) | (in[2] << 16) | (static_cast<DWORD>(in[3]) << 24));
    clsid.Data2 = static_cast<WORD>(in[4] | (in[5] << 8));
    clsid.Data3 = static_cast<WORD>(in[6] | (in[7] << 8));
    for (int i = 0; i < 8; ++i)
        clsid.Data4[i] = in[8 + i];
    return clsid;
}

// Copies the class id, then each child, into an output that the caller opened and must close. The
// first error ends the walk and is returned.
HRESULT WriteStorage(IStorage* storage, GsfOutfile* out, int depth)
{
    if (depth > kMaxDepth)
        return STG_E_DOCFILECORRUPT;
    STATSTG self{};
    // STATFLAG_NONAME asks for no name, so there is none to free. A failing Stat only leaves the
    // class id unset.
    if (SUCCEEDED(storage->Stat(&self, STATFLAG_NONAME)))
    {
        guint8 clsid[16];
        ClsidBytes(self.clsid, clsid);
        gsf_outfile_msole_set_class_id(GSF_OUTFILE_MSOLE(out), clsid);
    }
    IEnumSTATSTG* items = nullptr;
    HRESULT hr = storage->EnumElements(0, nullptr, 0, &items);
    if (FAILED(hr))
        return hr;
    STATSTG stat{};
    ULONG fetched = 0;
    while (SUCCEEDED(hr) && items->Next(1, &stat, &fetched) == S_OK && fetched == 1)
    {
        const std::string name = Utf16ToUtf8(stat.pwcsName ? stat.pwcsName : u"");
        if (stat.type == STGTY_STORAGE)
        {
            IStorage* child = nullptr;
            hr = storage->OpenStorage(stat.pwcsName, nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, nullptr, 0, &child);
            if (SUCCEEDED(hr))
            {
                std::unique_ptr<GsfOutput, Unref> dir(gsf_outfile_new_child(out, name.c_str(), TRUE));
                // The child is written completely and closed before the next sibling is opened,
                // and the reference to the storage is dropped on failure too.
                hr = dir ? WriteStorage(child, GSF_OUTFILE(dir.get()), depth + 1) : E_OUTOFMEMORY;
                if (dir)
                    gsf_output_close(dir.get());
                child->Release();
            }
        }
        else
        {
            IStream* stream = nullptr;
            hr = storage->OpenStream(stat.pwcsName, nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, 0, &stream);
            if (SUCCEEDED(hr))
            {
                std::unique_ptr<GsfOutput, Unref> file(gsf_outfile_new_child(out, name.c_str(), FALSE));
                if (!file)
                    hr = E_OUTOFMEMORY;
                unsigned char buffer[65536];
                ULONG got = 0;
                while (SUCCEEDED(hr) && SUCCEEDED(stream->Read(buffer, sizeof buffer, &got)) && got > 0)
                    if (!gsf_output_write(file.get(), got, buffer))
                        hr = STG_E_WRITEFAULT;
                if (file)
                    gsf_output_close(file.get());
                stream->Release();
            }
        }
        // Each item brings a newly allocated name. It is freed at the end of the round, after the
        // last use, and also when the round failed.
        CoTaskMemFree(stat.pwcsName);
    }
    items->Release();
    return hr;
}

// Fills storage from the file side. total is one counter for the whole recursion, so the size
// limit applies to the file and not to each folder. On failure the storage stays partly filled,
// and the caller discards it.
HRESULT ReadStorage(GsfInfile* in, IStorage* storage, int depth, size_t& total)
{
    if (depth > kMaxDepth)
        return STG_E_DOCFILECORRUPT;
    guint8 clsid[16];
    if (GSF_IS_INFILE_MSOLE(in) && gsf_infile_msole_get_class_id(GSF_INFILE_MSOLE(in), clsid))
        storage->SetClass(ClsidFromBytes(clsid));
    const int count = gsf_infile_num_children(in);
    for (int i = 0; i < count; ++i)
    {
        const char* rawName = gsf_infile_name_by_index(in, i);
        std::unique_ptr<GsfInput, Unref> child(gsf_infile_child_by_index(in, i));
        if (rawName == nullptr || !child)
            return STG_E_DOCFILECORRUPT;
        const std::u16string name = Utf8ToUtf16(rawName);
        // Streams answer -1 children, storages their count.
        const bool isStorage = GSF_IS_INFILE(child.get()) && gsf_infile_num_children(GSF_INFILE(child.get())) >= 0;
        if (isStorage)
        {
            IStorage* sub = nullptr;
            HRESULT hr =
                storage->CreateStorage(name.c_str(), STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0, 0, &sub);
            if (FAILED(hr))
                return hr;
            hr = ReadStorage(GSF_INFILE(child.get()), sub, depth + 1, total);
            sub->Release();
            if (FAILED(hr))
                return hr;
            continue;
        }
        const gsf_off_t size = gsf_input_size(child.get());
        // Written as a subtraction so that nothing can overflow: total never exceeds the limit, so
        // the right side does not wrap. The declared size is checked before any of the stream is
        // read.
        if (size < 0 || static_cast<size_t>(size) > kMaxCompoundFileSize - total)
            return STG_E_MEDIUMFULL;
        total += static_cast<size_t>(size);
        IStream* stream = nullptr;
        HRESULT hr =
            storage->CreateStream(name.c_str(), STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0, 0, &stream);
        if (FAILED(hr))
            return hr;
        gsf_off_t left = size;
        while (SUCCEEDED(hr) && left > 0)
        {
            // A stream of 150000 bytes goes over in pieces of 65536, 65536 and 18928.
            const size_t n = static_cast<size_t>(std::min<gsf_off_t>(left, 65536));
            // With a null buffer libgsf returns a pointer to memory of its own, so the piece is
            // written out before the next read.
            const guint8* data = gsf_input_read(child.get(), n, nullptr);
            if (data == nullptr)
                hr = STG_E_DOCFILECORRUPT;
            else
                hr = stream->Write(data, static_cast<ULONG>(n), nullptr);
            left -= static_cast<gsf_off_t>(n);
        }
        stream->Release();
        if (FAILED(hr))
            return hr;
    }
    return S_OK;
}
} // namespace

// Builds the whole file in memory. bytes is assigned only on success and keeps its old content on
// failure.
HRESULT WriteCompoundFile(IStorage* storage, std::string* bytes)
{
    if (storage == nullptr || bytes == nullptr)
        return E_POINTER;
    gsf_init();
    std::unique_ptr<GsfOutput, Unref> memory(gsf_output_memory_new());
    std::unique_ptr<GsfOutfile, Unref> file(gsf_outfile_msole_new(memory.get()));
    if (!memory || !file)
        return E_OUTOFMEMORY;
    HRESULT hr = WriteStorage(storage, file.get(), 0);
    // Closing the compound file closes the memory under it too.
    gsf_output_close(GSF_OUTPUT(file.get()));
    file.reset();
    // Checked only after the close, so the libgsf objects are wound up the same way on failure.
    if (FAILED(hr))
        return hr;
    const guint8* data = gsf_output_memory_get_bytes(GSF_OUTPUT_MEMORY(memory.get()));
    const gsf_off_t size = gsf_output_size(memory.get());
    // Copied because the data belongs to the memory output, which goes away on return.
    bytes->assign(reinterpret_cast<const char*>(data), static_cast<size_t>(size));
    return S_OK;
}

// Gives the caller a new storage that it must release; on failure *storage is null if the pointer
// itself was valid.
HRESULT ReadCompoundFile(const std::string& bytes, IStorage** storage)
{
    if (storage == nullptr)
        return E_POINTER;
    *storage = nullptr;
    if (bytes.size() > kMaxCompoundFileSize)
        return STG_E_MEDIUMFULL;
    // The length test comes first, so the comparison has eight bytes to look at. Data with another
    // beginning is turned away before libgsf sees it.
    if (bytes.size() < 8 || bytes.compare(0, 8, "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) != 0)
        return STG_E_INVALIDHEADER;
    gsf_init();
    // FALSE leaves the buffer with the caller: libgsf reads straight from bytes, which outlives
    // the input here.
    std::unique_ptr<GsfInput, Unref> input(gsf_input_memory_new(reinterpret_cast<const guint8*>(bytes.data()),
                                                                static_cast<gsf_off_t>(bytes.size()), FALSE));
    GError* error = nullptr;
    std::unique_ptr<GsfInfile, Unref> file(gsf_infile_msole_new(input.get(), &error));
    // The error object is ours to free; whether opening worked is decided by file alone.
    if (error)
        g_error_free(error);
    if (!file)
        return STG_E_DOCFILECORRUPT;
    IStorage* result = nullptr;
    HRESULT hr = StgCreateDocfile(nullptr, STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0, &result);
    if (FAILED(hr))
        return hr;
    size_t total = 0;
    hr = ReadStorage(file.get(), result, 0, total);
    // A half-read tree is never handed out: the new storage is dropped and the caller sees only
    // the error.
    if (FAILED(hr))
    {
        result->Release();
        return hr;
    }
    *storage = result;
    return S_OK;
}
} // namespace quarnet::com
