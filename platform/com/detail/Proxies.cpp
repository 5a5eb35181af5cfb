// The proxies of objects of another process: one object per remote object, with a facelet for
// each interface asked for, whose members become calls over the connection.
#include "com/DispatchProxy.h"
#include "com/ErrorInfo.h"
#include "com/HGlobal.h"
#include "com/HResult.h"
#include "com/detail/Channel.h"
#include "com/detail/Storage.h"

#include <algorithm>

namespace quarnet::com::detail
{
namespace
{
// Sends the three IUnknown methods to the owning RemoteObject, so a query made on one facelet can
// reach the others and a reference taken on a facelet counts for the whole object. A facelet has
// no count of its own, and releasing it deletes only the owner, once the shared count is zero.
template <class I> class FaceletOf : public RemoteObject::Facelet, public I
{
public:
    explicit FaceletOf(RemoteObject* owner) : m_owner(owner) {}
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override { return m_owner->QueryInterface(riid, ppv); }
    STDMETHODIMP_(ULONG) AddRef() override { return m_owner->AddRef(); }
    STDMETHODIMP_(ULONG) Release() override { return m_owner->Release(); }

protected:
    CallResult Call(REFIID iid, uint32_t method, Writer& args) { return m_owner->Call(iid, method, args); }
    Connection& GetConnection() { return m_owner->GetConnection(); }
    // A reply whose results cannot be read drops the connection.
    HRESULT Damaged()
    {
        GetConnection().Abort();
        return RPC_E_INVALID_DATAPACKET;
    }

    // Not counted. The owner keeps its facelets in m_facelets and so outlives them, while a
    // counted reference from here would stop the owner's count from ever reaching zero.
    RemoteObject* m_owner;
};

// The reserved REFIID arguments of IDispatch are dropped and not sent. Arguments are checked
// before a call is made, and a reply that does not have the expected layout ends in Damaged, so
// the caller then sees RPC_E_INVALID_DATAPACKET and not the remote result.
class DispatchFacelet final : public FaceletOf<IDispatch>
{
public:
    using FaceletOf::FaceletOf;

    STDMETHODIMP GetTypeInfoCount(UINT* pctinfo) override
    {
        if (pctinfo == nullptr)
            return E_POINTER;
        Writer args;
        CallResult r = Call(IID_IDispatch, kDispatchGetTypeInfoCount, args);
        Reader rest = r.Rest();
        *pctinfo = 0;
        // The count is read from a successful reply only; after a failed call the caller finds 0.
        if (SUCCEEDED(r.hr))
        {
            *pctinfo = rest.U32();
            if (!rest.Ok())
                return Damaged();
        }
        return r.hr;
    }
    STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo** pp) override
    {
        if (pp == nullptr)
            return E_POINTER;
        *pp = nullptr;
        // Fails for each index without making a call, because no ITypeInfo is passed over the
        // connection.
        return TYPE_E_ELEMENTNOTFOUND;
    }
    STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID lcid, DISPID* ids) override
    {
        if (names == nullptr || ids == nullptr)
            return E_POINTER;
        Writer args;
        args.U32(count);
        for (UINT i = 0; i < count; ++i)
            args.Text(names[i]);
        args.U32(lcid);
        CallResult r = Call(IID_IDispatch, kDispatchGetIDsOfNames, args);
        // These two codes end the method before ids is touched. Other failures go on to the ids,
        // because IDispatch fills the array even then: with DISP_E_UNKNOWNNAME the names that were
        // found have their ids and the rest have DISPID_UNKNOWN, -1.
        if (r.hr == RPC_E_DISCONNECTED || r.hr == RPC_E_INVALID_DATAPACKET)
            return r.hr;
        Reader rest = r.Rest();
        for (UINT i = 0; i < count; ++i)
            ids[i] = rest.I32();
        if (!rest.Ok())
            return Damaged();
        return r.hr;
    }
    STDMETHODIMP Invoke(DISPID id, REFIID, LCID lcid, WORD flags, DISPPARAMS* params, VARIANT* result, EXCEPINFO* excep,
                        UINT* argErr) override
    {
        // Stands in for a null params, so that the code below can read the counts without testing
        // the pointer again.
        DISPPARAMS none{nullptr, nullptr, 0, 0};
        if (params == nullptr)
            params = &none;
        // A count without its array would make the loops below read through a null pointer. A null
        // array with a count of 0 is accepted.
        if ((params->cArgs && params->rgvarg == nullptr) ||
            (params->cNamedArgs && params->rgdispidNamedArgs == nullptr))
            return E_INVALIDARG;
        Connection& connection = GetConnection();
        Writer args;
        args.I32(id);
        args.U32(lcid);
        args.U16(flags);
        args.U32(params->cArgs);
        for (UINT i = 0; i < params->cArgs; ++i)
        {
            const VARIANT& arg = params->rgvarg[i];
            // Each argument goes out as a 16-bit tag and a value. The tag is 0 for an argument
            // given by value, and for one given by reference it is the type without VT_BYREF:
            // VT_BYREF | VT_I4, 0x4003, is sent as 3.
            if (arg.vt & VT_BYREF)
            {
                args.U16(arg.vt & ~VT_BYREF);
                VARIANT value;
                VariantInit(&value);
                // A pointer means nothing in the other process, so the value it refers to is
                // copied out and sent. The copy belongs to this block and is cleared whether or
                // not it could be written.
                HRESULT hr = VariantCopyInd(&value, &arg);
                const bool written = SUCCEEDED(hr) && connection.WriteVariant(args, value);
                VariantClear(&value);
                if (!written)
                {
                    // Nothing has been sent yet, so a bad argument fails here without a call. The
                    // index is a place in rgvarg, which holds the arguments in reverse order: 0 is
                    // the last one.
                    if (argErr)
                        *argErr = i;
                    return FAILED(hr) ? hr : DISP_E_BADVARTYPE;
                }
            }
            else
            {
                args.U16(0);
                if (!connection.WriteVariant(args, arg))
                {
                    if (argErr)
                        *argErr = i;
                    return DISP_E_BADVARTYPE;
                }
            }
        }
        args.U32(params->cNamedArgs);
        for (UINT i = 0; i < params->cNamedArgs; ++i)
            args.I32(params->rgdispidNamedArgs[i]);
        // Tells the other side whether the caller wants a result.
        args.U8(result ? 1 : 0);

        CallResult r = Call(IID_IDispatch, kDispatchInvoke, args);
        // With these codes the body is not read. Other failures carry on, since a call that ended
        // in DISP_E_EXCEPTION still has its exception details and argument index in the reply.
        if (r.hr == RPC_E_DISCONNECTED || r.hr == RPC_E_INVALID_DATAPACKET || r.hr == CO_E_OBJNOTCONNECTED)
            return r.hr;
        Reader rest = r.Rest();
        // The result.
        if (rest.U8())
        {
            VARIANT value;
            if (!connection.ReadVariant(rest, value))
                return Damaged();
            if (result)
            {
                // result must be an initialised VARIANT, because its old contents are freed first.
                // The plain copy then moves ownership to the caller, so value must not be cleared
                // on this path.
                VariantClear(result);
                *result = value;
            }
            else
                VariantClear(&value);
        }
        // What the call wrote into arguments given by reference.
        uint32_t outs = 0;
        if (!rest.Count(outs, 4))
            return Damaged();
        for (uint32_t k = 0; k < outs; ++k)
        {
            const uint32_t index = rest.U32();
            VARIANT value;
            // The order of the tests matters: index is compared with cArgs before it is used on
            // rgvarg, and the argument must be by reference because StoreByReference writes
            // through its pointer. Arguments stored in earlier rounds stay changed if a later one
            // turns out to be damaged.
            if (!rest.Ok() || index >= params->cArgs || !(params->rgvarg[index].vt & VT_BYREF) ||
                !connection.ReadVariant(rest, value))
                return Damaged();
            StoreByReference(params->rgvarg[index], value);
        }
        if (rest.U8())
        {
            // Zeroed so that the failure path can free the strings read so far while the others
            // are still null.
            EXCEPINFO info{};
            info.wCode = rest.U16();
            info.scode = rest.I32();
            const bool ok =
                rest.Bstr(info.bstrSource) && rest.Bstr(info.bstrDescription) && rest.Bstr(info.bstrHelpFile);
            info.dwHelpContext = rest.U32();
            if (!ok || !rest.Ok())
            {
                ClearExcepInfo(&info);
                return Damaged();
            }
            if (excep)
            {
                // As with the result, the old strings in excep are freed and the new ones change
                // owner by plain copy. An excep that was never initialised would have stray
                // pointers freed here.
                ClearExcepInfo(excep);
                *excep = info;
            }
            else
                ClearExcepInfo(&info);
        }
        // The argument index ends the reply and is read whatever r.hr is. Bytes left over after it
        // mean that the two sides disagree on the layout, which counts as damage.
        const UINT err = rest.U32();
        if (!rest.Ok() || !rest.AtEnd())
            return Damaged();
        if (argErr)
            *argErr = err;
        return r.hr;
    }

private:
    // Puts a value that came back into the caller's by-reference argument, freeing what it held.
    static void StoreByReference(VARIANT& arg, VARIANT& value)
    {
        // Takes ownership of value: each path below either moves its contents into the argument or
        // clears it.
        const VARTYPE vt = arg.vt & ~VT_BYREF;
        if (vt == VT_VARIANT)
        {
            VariantClear(arg.pvarVal);
            *arg.pvarVal = value;
            return;
        }
        VARIANT converted;
        VariantInit(&converted);
        // Brings the value to the type the caller's storage was declared with. Arrays are not
        // converted and must match exactly. If this fails the argument keeps its old contents: a
        // VT_I4 of 70000 does not fit a VT_I2 reference, so nothing is stored.
        if ((vt & VT_ARRAY) ? value.vt != vt : FAILED(VariantChangeType(&converted, &value, 0, vt)))
        {
            VariantClear(&value);
            return;
        }
        // An array is moved as it is. Otherwise converted holds its own copy by now, and value has
        // to be freed.
        if (vt & VT_ARRAY)
            converted = value;
        else
            VariantClear(&value);
        if (vt & VT_ARRAY)
        {
            // The array the caller had is destroyed before its pointer is replaced, as it would
            // leak otherwise.
            SafeArrayDestroy(*arg.pparray);
            *arg.pparray = converted.parray;
            return;
        }
        switch (vt)
        {
        case VT_BSTR:
            SysFreeString(*arg.pbstrVal);
            *arg.pbstrVal = converted.bstrVal;
            return;
        // Both kinds are interface pointers derived from IUnknown and share one slot size, so one
        // path serves them. The reference held by converted passes to the caller without another
        // AddRef.
        case VT_UNKNOWN:
        case VT_DISPATCH:
            if (*arg.ppunkVal)
                (*arg.ppunkVal)->Release();
            *arg.ppunkVal = converted.punkVal;
            return;
        default:
            // Plain values own nothing, so only the bytes of the type are copied: 4 for VT_I4, 2
            // for VT_I2. Copying more would write past the caller's variable.
            std::memcpy(arg.byref, &converted.llVal, VariantElementSize(vt));
            return;
        }
    }
};

class ClassFactoryFacelet final : public FaceletOf<IClassFactory>
{
public:
    using FaceletOf::FaceletOf;
    STDMETHODIMP CreateInstance(IUnknown* outer, REFIID riid, void** ppv) override
    {
        if (ppv == nullptr)
            return E_POINTER;
        *ppv = nullptr;
        // Aggregation needs the inner object to share the outer one's IUnknown directly, which
        // cannot be done across processes.
        if (outer)
            return CLASS_E_NOAGGREGATION;
        Writer args;
        args.Guid(riid);
        // The new object comes back as a reference in the reply, which ReadObject turns into a
        // pointer for riid on this side.
        CallResult r = Call(IID_IClassFactory, kClassFactoryCreateInstance, args);
        if (FAILED(r.hr))
            return r.hr;
        Reader rest = r.Rest();
        const HRESULT hr = GetConnection().ReadObject(rest, riid, ppv);
        if (!rest.Ok() || !rest.AtEnd())
            return Damaged();
        return hr;
    }
    STDMETHODIMP LockServer(BOOL fLock) override
    {
        Writer args;
        // Reduced to 0 or 1, because a BOOL may hold other nonzero values: 5 is sent as 1.
        args.U8(fLock ? 1 : 0);
        return Call(IID_IClassFactory, kClassFactoryLockServer, args).hr;
    }
};

class StreamFacelet final : public FaceletOf<IStream>
{
public:
    using FaceletOf::FaceletOf;
    STDMETHODIMP Read(void* pv, ULONG cb, ULONG* pcbRead) override
    {
        if (pcbRead)
            *pcbRead = 0;
        // A null buffer is accepted when cb is 0; the loop then does not run and S_OK is returned
        // without a call.
        if (pv == nullptr && cb)
            return STG_E_INVALIDPOINTER;
        ULONG total = 0;
        HRESULT hr = S_OK;
        while (total < cb)
        {
            Writer args;
            // Large reads are split so that no request asks for more than kMaxStreamChunk bytes.
            // If the limit were 100, a read of 250 would ask for 100, 100 and 50.
            const ULONG want = std::min<ULONG>(cb - total, kMaxStreamChunk);
            args.U32(want);
            CallResult r = Call(IID_IStream, kStreamRead, args);
            hr = r.hr;
            // Leaves the loop instead of returning, so that pcbRead still reports what earlier
            // pieces delivered.
            if (FAILED(hr))
                break;
            Reader rest = r.Rest();
            std::vector<uint8_t> bytes;
            // The copy below relies on Bytes giving no more than want bytes, since a longer piece
            // would run past the caller's buffer.
            if (!rest.Bytes(bytes, want) || !rest.AtEnd())
                return Damaged();
            std::memcpy(static_cast<uint8_t*>(pv) + total, bytes.data(), bytes.size());
            total += static_cast<ULONG>(bytes.size());
            // A short piece means that the stream has no more to give for now, so asking again is
            // pointless.
            if (bytes.size() < want)
                break;
        }
        if (pcbRead)
            *pcbRead = total;
        return hr;
    }
    STDMETHODIMP Write(const void* pv, ULONG cb, ULONG* pcbWritten) override
    {
        if (pcbWritten)
            *pcbWritten = 0;
        if (pv == nullptr && cb)
            return STG_E_INVALIDPOINTER;
        ULONG total = 0;
        HRESULT hr = S_OK;
        while (total < cb)
        {
            // Split in the same way as Read. The pieces are separate calls, so a failure part of
            // the way leaves the earlier ones written, and pcbWritten tells how many bytes that
            // was.
            const ULONG piece = std::min<ULONG>(cb - total, kMaxStreamChunk);
            Writer args;
            args.Bytes(static_cast<const uint8_t*>(pv) + total, piece);
            CallResult r = Call(IID_IStream, kStreamWrite, args);
            hr = r.hr;
            if (FAILED(hr))
                break;
            Reader rest = r.Rest();
            const uint32_t written = rest.U32();
            // A count above piece would move total past bytes that were never sent, or report more
            // than cb.
            if (!rest.Ok() || !rest.AtEnd() || written > piece)
                return Damaged();
            total += written;
            if (written < piece)
                break;
        }
        if (pcbWritten)
            *pcbWritten = total;
        return hr;
    }
    STDMETHODIMP Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* newPosition) override
    {
        Writer args;
        args.I64(move.QuadPart);
        args.U32(origin);
        CallResult r = Call(IID_IStream, kStreamSeek, args);
        if (SUCCEEDED(r.hr))
        {
            // The position is read even if the caller does not want it, so that a malformed reply
            // is still noticed. After a failed call newPosition is left alone.
            Reader rest = r.Rest();
            const uint64_t position = rest.U64();
            if (!rest.Ok() || !rest.AtEnd())
                return Damaged();
            if (newPosition)
                newPosition->QuadPart = position;
        }
        return r.hr;
    }
    STDMETHODIMP SetSize(ULARGE_INTEGER size) override
    {
        Writer args;
        args.U64(size.QuadPart);
        return Call(IID_IStream, kStreamSetSize, args).hr;
    }
    STDMETHODIMP CopyTo(IStream* target, ULARGE_INTEGER cb, ULARGE_INTEGER* pcbRead,
                        ULARGE_INTEGER* pcbWritten) override
    {
        if (pcbRead)
            pcbRead->QuadPart = 0;
        if (pcbWritten)
            pcbWritten->QuadPart = 0;
        if (target == nullptr)
            return STG_E_INVALIDPOINTER;
        // The data passes through this process: Read fetches a piece from the remote stream and
        // target is written from here, so target may be any IStream. With cb of 0 the buffer is
        // empty and the loop does not run.
        std::vector<uint8_t> buffer(std::min<ULONGLONG>(cb.QuadPart, kMaxStreamChunk));
        ULONGLONG left = cb.QuadPart;
        while (left > 0)
        {
            ULONG got = 0;
            HRESULT hr = Read(buffer.data(), static_cast<ULONG>(std::min<ULONGLONG>(left, buffer.size())), &got);
            if (FAILED(hr))
                return hr;
            // Callers may pass a cb far larger than the stream to copy all that is left; an empty
            // read is what ends such a copy.
            if (got == 0)
                break;
            // Counted before the write, so that after a failed write pcbRead includes the piece
            // that was taken from the source.
            if (pcbRead)
                pcbRead->QuadPart += got;
            ULONG put = 0;
            hr = target->Write(buffer.data(), got, &put);
            if (pcbWritten)
                pcbWritten->QuadPart += put;
            if (FAILED(hr))
                return hr;
            left -= got;
        }
        return S_OK;
    }
    STDMETHODIMP Commit(DWORD flags) override
    {
        Writer args;
        args.U32(flags);
        return Call(IID_IStream, kStreamCommit, args).hr;
    }
    STDMETHODIMP Revert() override
    {
        Writer args;
        return Call(IID_IStream, kStreamRevert, args).hr;
    }
    STDMETHODIMP LockRegion(ULARGE_INTEGER offset, ULARGE_INTEGER cb, DWORD type) override
    {
        Writer args;
        args.U64(offset.QuadPart);
        args.U64(cb.QuadPart);
        args.U32(type);
        return Call(IID_IStream, kStreamLockRegion, args).hr;
    }
    STDMETHODIMP UnlockRegion(ULARGE_INTEGER offset, ULARGE_INTEGER cb, DWORD type) override
    {
        Writer args;
        args.U64(offset.QuadPart);
        args.U64(cb.QuadPart);
        args.U32(type);
        return Call(IID_IStream, kStreamUnlockRegion, args).hr;
    }
    STDMETHODIMP Stat(STATSTG* stat, DWORD flags) override
    {
        if (stat == nullptr)
            return STG_E_INVALIDPOINTER;
        Writer args;
        args.U32(flags);
        CallResult r = Call(IID_IStream, kStreamStat, args);
        if (SUCCEEDED(r.hr))
        {
            Reader rest = r.Rest();
            // The name in stat, if there is one, becomes the caller's to free with CoTaskMemFree.
            if (!rest.Stat(*stat) || !rest.AtEnd())
                return Damaged();
        }
        return r.hr;
    }
    STDMETHODIMP Clone(IStream** ppstm) override
    {
        if (ppstm == nullptr)
            return STG_E_INVALIDPOINTER;
        *ppstm = nullptr;
        Writer args;
        CallResult r = Call(IID_IStream, kStreamClone, args);
        if (FAILED(r.hr))
            return r.hr;
        Reader rest = r.Rest();
        const HRESULT hr = GetConnection().ReadObject(rest, IID_IStream, reinterpret_cast<void**>(ppstm));
        if (!rest.Ok() || !rest.AtEnd())
            return Damaged();
        return hr;
    }
};

// The four methods that create or open an element share Open and differ in method number and
// interface. Reserved arguments are not sent, and options that the calls have no room for are
// refused.
class StorageFacelet final : public FaceletOf<IStorage>
{
public:
    using FaceletOf::FaceletOf;
    STDMETHODIMP CreateStream(const OLECHAR* name, DWORD mode, DWORD, DWORD, IStream** ppstm) override
    {
        return Open(kStorageCreateStream, name, mode, IID_IStream, reinterpret_cast<void**>(ppstm));
    }
    STDMETHODIMP OpenStream(const OLECHAR* name, void*, DWORD mode, DWORD, IStream** ppstm) override
    {
        return Open(kStorageOpenStream, name, mode, IID_IStream, reinterpret_cast<void**>(ppstm));
    }
    STDMETHODIMP CreateStorage(const OLECHAR* name, DWORD mode, DWORD, DWORD, IStorage** ppstg) override
    {
        return Open(kStorageCreateStorage, name, mode, IID_IStorage, reinterpret_cast<void**>(ppstg));
    }
    STDMETHODIMP OpenStorage(const OLECHAR* name, IStorage* priority, DWORD mode, SNB exclude, DWORD,
                             IStorage** ppstg) override
    {
        // Open sends only a name and a mode, so a priority storage or an exclusion list is refused
        // here and not silently ignored.
        if (priority || exclude)
            return STG_E_INVALIDPARAMETER;
        return Open(kStorageOpenStorage, name, mode, IID_IStorage, reinterpret_cast<void**>(ppstg));
    }
    STDMETHODIMP CopyTo(DWORD ciidExclude, const IID*, SNB snbExclude, IStorage* dest) override
    {
        if (dest == nullptr)
            return STG_E_INVALIDPOINTER;
        // The exclusions are not passed to CopyStorage, so a request that has some fails before
        // anything is copied.
        if (ciidExclude || snbExclude)
            return STG_E_INVALIDPARAMETER;
        // Runs on this side with the proxy as the source, so the contents are fetched through this
        // facelet's own methods and written to dest from here.
        return CopyStorage(this, dest);
    }
    STDMETHODIMP MoveElementTo(const OLECHAR* name, IStorage* dest, const OLECHAR* newName, DWORD flags) override
    {
        Writer args;
        args.Text(name);
        // dest is sent as an object reference between the two names. The order of these writes is
        // the layout of the request and must stay the same as what the other side reads.
        GetConnection().WriteObject(args, dest);
        args.Text(newName);
        args.U32(flags);
        return Call(IID_IStorage, kStorageMoveElementTo, args).hr;
    }
    STDMETHODIMP Commit(DWORD flags) override
    {
        Writer args;
        args.U32(flags);
        return Call(IID_IStorage, kStorageCommit, args).hr;
    }
    STDMETHODIMP Revert() override
    {
        Writer args;
        return Call(IID_IStorage, kStorageRevert, args).hr;
    }
    STDMETHODIMP EnumElements(DWORD, void*, DWORD, IEnumSTATSTG** ppenum) override
    {
        if (ppenum == nullptr)
            return STG_E_INVALIDPOINTER;
        *ppenum = nullptr;
        Writer args;
        // Fetches the whole list in one reply. The enumerator works on that copy, so elements
        // added or removed later do not show up in it.
        CallResult r = Call(IID_IStorage, kStorageEnumElements, args);
        if (FAILED(r.hr))
            return r.hr;
        Reader rest = r.Rest();
        uint32_t count = 0;
        if (!rest.Count(count, 8))
            return Damaged();
        // Value-initialised, so pwcsName is null in entries not read yet. The cleanup below
        // depends on this when it frees the names of all items.
        std::vector<STATSTG> items(count);
        for (uint32_t i = 0; i < count; ++i)
            if (!rest.Stat(items[i]))
            {
                for (STATSTG& s : items)
                    CoTaskMemFree(s.pwcsName);
                return Damaged();
            }
        *ppenum = CreateStatEnumerator(std::move(items));
        return S_OK;
    }
    STDMETHODIMP DestroyElement(const OLECHAR* name) override
    {
        Writer args;
        args.Text(name);
        return Call(IID_IStorage, kStorageDestroyElement, args).hr;
    }
    STDMETHODIMP RenameElement(const OLECHAR* oldName, const OLECHAR* newName) override
    {
        Writer args;
        args.Text(oldName);
        args.Text(newName);
        return Call(IID_IStorage, kStorageRenameElement, args).hr;
    }
    STDMETHODIMP SetElementTimes(const OLECHAR* name, const FILETIME* c, const FILETIME* a, const FILETIME* m) override
    {
        Writer args;
        args.Text(name);
        // A null time means that it is to stay unchanged, so a byte says whether each one follows.
        // With only m given, the bytes after the name are 0, 0, 1 and then the 8 bytes of the
        // FILETIME.
        for (const FILETIME* t : {c, a, m})
        {
            args.U8(t ? 1 : 0);
            if (t)
                args.Raw(t, sizeof *t);
        }
        return Call(IID_IStorage, kStorageSetElementTimes, args).hr;
    }
    STDMETHODIMP SetClass(REFCLSID clsid) override
    {
        Writer args;
        args.Guid(clsid);
        return Call(IID_IStorage, kStorageSetClass, args).hr;
    }
    STDMETHODIMP SetStateBits(DWORD bits, DWORD mask) override
    {
        Writer args;
        args.U32(bits);
        args.U32(mask);
        return Call(IID_IStorage, kStorageSetStateBits, args).hr;
    }
    STDMETHODIMP Stat(STATSTG* stat, DWORD flags) override
    {
        if (stat == nullptr)
            return STG_E_INVALIDPOINTER;
        Writer args;
        args.U32(flags);
        CallResult r = Call(IID_IStorage, kStorageStat, args);
        if (SUCCEEDED(r.hr))
        {
            Reader rest = r.Rest();
            if (!rest.Stat(*stat) || !rest.AtEnd())
                return Damaged();
        }
        return r.hr;
    }

private:
    // Common path for creating or opening a stream or storage: sends the name and mode, then turns
    // the object reference in the reply into a proxy for iid. ppv is null after a failed call.
    HRESULT Open(uint32_t method, const OLECHAR* name, DWORD mode, REFIID iid, void** ppv)
    {
        if (ppv == nullptr)
            return STG_E_INVALIDPOINTER;
        *ppv = nullptr;
        Writer args;
        args.Text(name);
        args.U32(mode);
        CallResult r = Call(IID_IStorage, method, args);
        if (FAILED(r.hr))
            return r.hr;
        Reader rest = r.Rest();
        const HRESULT hr = GetConnection().ReadObject(rest, iid, ppv);
        if (!rest.Ok() || !rest.AtEnd())
            return Damaged();
        return hr;
    }
};

class SupportErrorInfoFacelet final : public FaceletOf<ISupportErrorInfo>
{
public:
    using FaceletOf::FaceletOf;
    STDMETHODIMP InterfaceSupportsErrorInfo(REFIID riid) override
    {
        Writer args;
        args.Guid(riid);
        // The remote answer is the result itself: S_OK for yes and S_FALSE for no, so callers must
        // not test it with SUCCEEDED.
        return Call(IID_ISupportErrorInfo, kSupportErrorInfo, args).hr;
    }
};

// Keeps a dual interface's proxy, made by its registered maker.
struct DualFacelet final : RemoteObject::Facelet
{
    explicit DualFacelet(DualProxyBase* p) : proxy(p) {}
    // Owns proxy, which is therefore deleted together with the other facelets when the
    // RemoteObject goes.
    ~DualFacelet() { delete proxy; }
    DualProxyBase* proxy;
};
} // namespace

RemoteObject::RemoteObject(std::shared_ptr<Connection> connection, uint64_t id)
    : m_connection(std::move(connection)), m_id(id)
{
}

RemoteObject::~RemoteObject() = default;

// Takes a reference only while the object is still alive. A count of 0 means that Release is
// already on its way to deleting it, and a plain AddRef would bring back a dying object.
bool RemoteObject::TryAddRef()
{
    ULONG refs = m_refs.load();
    do
    {
        // A failed exchange reloads refs, so this test is repeated on the fresh value. If refs was
        // 2 and another thread made it 1, the next round tries 1 to 2.
        if (refs == 0)
            return false;
    } while (!m_refs.compare_exchange_weak(refs, refs + 1));
    return true;
}

STDMETHODIMP_(ULONG) RemoteObject::AddRef()
{
    return ++m_refs;
}

STDMETHODIMP_(ULONG) RemoteObject::Release()
{
    const ULONG left = --m_refs;
    if (left == 0)
    {
        // The local copy keeps the connection alive through the delete, which destroys
        // m_connection. ProxyGone comes first, while this and its m_remoteRefs still exist.
        std::shared_ptr<Connection> connection = m_connection;
        connection->ProxyGone(m_id, this, m_remoteRefs.load());
        delete this;
    }
    return left;
}

STDMETHODIMP RemoteObject::QueryInterface(REFIID riid, void** ppv)
{
    if (ppv == nullptr)
        return E_POINTER;
    *ppv = nullptr;
    // Both ids give the RemoteObject's own IUnknown and not a facelet's. Facelets forward their
    // queries here, so COM's identity rule holds: the same IUnknown comes back whichever interface
    // was asked.
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IRemoteObject))
    {
        AddRef();
        *ppv = static_cast<IUnknown*>(this);
        return S_OK;
    }
    {
        // Answers from earlier queries, good or bad, are given without a call.
        std::lock_guard lock(m_lock);
        auto it = m_interfaces.find(riid);
        if (it != m_interfaces.end())
        {
            AddRef();
            *ppv = it->second;
            return S_OK;
        }
        if (std::find(m_refused.begin(), m_refused.end(), riid) != m_refused.end())
            return E_NOINTERFACE;
    }
    // A dual interface's proxy calls through IDispatch: have that first.
    IDispatch* dispatch = nullptr;
    // Leaving out IID_IDispatch keeps the query below from calling itself without end. That query
    // is made with m_lock free, because it takes the lock itself.
    const bool dual = !IsEqualIID(riid, IID_IDispatch) && FindDualProxy(riid) != nullptr;
    if (dual && FAILED(QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&dispatch))))
        return E_NOINTERFACE;
    // Ask the object itself.
    Writer none;
    // Made without m_lock, so a slow reply does not hold up other threads that use this object.
    CallResult r = Call(riid, kQueryInterface, none);
    HRESULT hr = r.hr;
    IUnknown* facelet = nullptr;
    {
        std::lock_guard lock(m_lock);
        // Only a clear refusal is remembered. Other failures, such as a lost connection, say
        // nothing about the interface, so the next query asks again.
        if (hr == E_NOINTERFACE)
            m_refused.push_back(riid);
        else if (SUCCEEDED(hr))
        {
            // Another thread may have made the same facelet while the call was under way. Using
            // that one keeps a single pointer for each interface.
            auto it = m_interfaces.find(riid);
            if (it != m_interfaces.end())
                facelet = it->second;
            else
                hr = MakeFacelet(riid, facelet, dispatch);
        }
    }
    // The reference was needed only while the facelet was made, and is given back on success and
    // failure alike.
    if (dispatch)
        dispatch->Release();
    if (FAILED(hr))
        return hr;
    // The maps hold uncounted pointers, so the caller's reference is taken here, on the whole
    // object.
    AddRef();
    *ppv = facelet;
    return S_OK;
}

// Makes the facelet for riid, stores it in m_facelets, which owns it, and enters its pointer in
// m_interfaces. Runs with m_lock held by QueryInterface, and only after the remote object has said
// that it has the interface.
HRESULT RemoteObject::MakeFacelet(REFIID riid, IUnknown*& out, IDispatch* dispatch)
{
    out = nullptr;
    if (IsEqualIID(riid, IID_IDispatch))
    {
        auto f = std::make_unique<DispatchFacelet>(this);
        // Taken before the move, which leaves f empty. The cast goes to the interface and not to
        // the Facelet base, since QueryInterface hands this address out as riid's pointer.
        out = static_cast<IDispatch*>(f.get());
        m_facelets.push_back(std::move(f));
    }
    else if (IsEqualIID(riid, IID_IClassFactory))
    {
        auto f = std::make_unique<ClassFactoryFacelet>(this);
        out = static_cast<IClassFactory*>(f.get());
        m_facelets.push_back(std::move(f));
    }
    else if (IsEqualIID(riid, IID_IStream) || IsEqualIID(riid, IID_ISequentialStream))
    {
        auto f = std::make_unique<StreamFacelet>(this);
        out = static_cast<IStream*>(f.get());
        // IStream extends ISequentialStream, so one facelet serves both ids and a later query for
        // the other one finds it without a call.
        m_interfaces[IID_IStream] = out;
        m_interfaces[IID_ISequentialStream] = out;
        m_facelets.push_back(std::move(f));
    }
    else if (IsEqualIID(riid, IID_IStorage))
    {
        auto f = std::make_unique<StorageFacelet>(this);
        out = static_cast<IStorage*>(f.get());
        m_facelets.push_back(std::move(f));
    }
    else if (IsEqualIID(riid, IID_ISupportErrorInfo))
    {
        auto f = std::make_unique<SupportErrorInfoFacelet>(this);
        out = static_cast<ISupportErrorInfo*>(f.get());
        m_facelets.push_back(std::move(f));
    }
    else if (DualProxyFactory make = FindDualProxy(riid); make && dispatch)
    {
        DualProxyBase* proxy = make(this, dispatch);
        // Not entered in m_refused, so a later query may try again.
        if (proxy == nullptr)
            return E_OUTOFMEMORY;
        out = proxy->Interface();
        m_facelets.push_back(std::make_unique<DualFacelet>(proxy));
    }
    else
    {
        // No proxy exists for this interface here.
        m_refused.push_back(riid);
        return E_NOINTERFACE;
    }
    m_interfaces[riid] = out;
    return S_OK;
}
} // namespace quarnet::com::detail
