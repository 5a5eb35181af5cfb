// Serving the peer's calls on objects of this process, and VARIANT values on the wire.
#include "com/ErrorInfo.h"
#include "com/HGlobal.h"
#include "com/HResult.h"
#include "com/detail/Channel.h"
#include "win/Exception.h"

#include <algorithm>
#include <memory>

namespace quarnet::com::detail
{
namespace
{
// How many levels of VARIANT arrays inside VARIANT arrays may travel. WriteVariant and ReadVariant
// both count with it, and it bounds their recursion whatever the peer sends.
constexpr int kMaxDepth = 8;
constexpr UINT kMaxDims = 64;
// Bounds the names of one GetIDsOfNames and the arguments of one Invoke, on top of the check that
// the message is long enough to hold them.
constexpr uint32_t kMaxArgs = 1024;

// Plain types are copied as raw bytes, since they own nothing and hold no pointer. BSTR, VARIANT
// and object values need their own encoding, and a type in neither group, such as VT_DECIMAL, is
// refused by WriteVariant and ReadVariant alike.
bool IsPlain(VARTYPE vt)
{
    switch (vt)
    {
    case VT_I1:
    case VT_UI1:
    case VT_I2:
    case VT_UI2:
    case VT_BOOL:
    case VT_I4:
    case VT_UI4:
    case VT_INT:
    case VT_UINT:
    case VT_R4:
    case VT_ERROR:
    case VT_I8:
    case VT_UI8:
    case VT_R8:
    case VT_DATE:
        return true;
    default:
        return false;
    }
}

// The fewest bytes one element of the type takes on the wire.
size_t WireSize(VARTYPE vt)
{
    // A plain element travels at its full size. An empty VARIANT is just its two-byte type and a
    // null BSTR just its flag byte, so 2 and 1 are lower bounds that never refuse an honest array.
    if (IsPlain(vt))
        return VariantElementSize(vt);
    return vt == VT_VARIANT ? 2 : 1;
}

// Owns the VARIANTs of one served Invoke.
struct InvokeArgs
{
    // Both vectors get their full size in the constructor and must not grow afterwards, because
    // by-reference entries in args point into values.
    std::vector<VARIANT> args;   // what the callee gets
    std::vector<VARIANT> values; // what by-reference arguments point at
    // The type an argument refers to, or 0 for one passed by value. It decides who owns what, and
    // which arguments are sent back after the call.
    std::vector<VARTYPE> refTypes;
    explicit InvokeArgs(size_t n) : args(n), values(n), refTypes(n, 0)
    {
        for (size_t i = 0; i < n; ++i)
        {
            VariantInit(&args[i]);
            VariantInit(&values[i]);
        }
    }
    ~InvokeArgs()
    {
        for (size_t i = 0; i < args.size(); ++i)
        {
            // A by-reference argument only points at its entry in values, which is cleared below,
            // so the value is released once.
            if (refTypes[i] == 0)
                VariantClear(&args[i]);
            VariantClear(&values[i]);
        }
    }
};

// Serves one IDispatch call: the arguments are read and checked to the end of the message before
// the object is called, and the answer is then written to w. Setting damaged marks a malformed
// request, apart from an error that the object itself returned.
HRESULT ServeDispatch(Connection& connection, IDispatch* dispatch, uint32_t method, Reader& r, Writer& w, bool& damaged)
{
    switch (method)
    {
    case kDispatchGetTypeInfoCount:
    {
        UINT count = 0;
        const HRESULT hr = dispatch->GetTypeInfoCount(&count);
        if (SUCCEEDED(hr))
            w.U32(count);
        return hr;
    }
    case kDispatchGetIDsOfNames:
    {
        uint32_t count = 0;
        // Each name takes at least its null flag, so a count above the bytes left is refused
        // before the vector is made.
        if (!r.Count(count, 1) || count == 0 || count > kMaxArgs)
        {
            damaged = true;
            return E_INVALIDARG;
        }
        std::vector<std::u16string> names(count);
        for (auto& name : names)
        {
            bool isNull = false;
            if (!r.Wide(name, isNull))
            {
                damaged = true;
                return E_INVALIDARG;
            }
        }
        const LCID lcid = r.U32();
        if (!r.Ok() || !r.AtEnd())
        {
            damaged = true;
            return E_INVALIDARG;
        }
        std::vector<LPOLESTR> pointers;
        // A null name was read as an empty text and is passed on as one. The pointers stay valid
        // because names is not changed any more.
        for (auto& name : names)
            pointers.push_back(name.data());
        // The ids are written even when the call fails, so the caller can tell which names were
        // not found. No count goes in front, as the caller knows how many names it sent.
        std::vector<DISPID> ids(count, DISPID_UNKNOWN);
        const HRESULT hr = dispatch->GetIDsOfNames(IID_NULL, pointers.data(), count, lcid, ids.data());
        for (DISPID id : ids)
            w.I32(id);
        return hr;
    }
    case kDispatchInvoke:
    {
        const DISPID id = r.I32();
        const LCID lcid = r.U32();
        const WORD flags = r.U16();
        uint32_t count = 0;
        // An argument takes at least four bytes: two for its reference type and two for the type
        // of its value. With 100 bytes left, a count of 26 is refused.
        if (!r.Count(count, 4) || count > kMaxArgs)
        {
            damaged = true;
            return E_INVALIDARG;
        }
        InvokeArgs call(count);
        for (uint32_t i = 0; i < count; ++i)
        {
            const VARTYPE refType = r.U16();
            // A value passed directly is read into args, which owns it. One passed by reference is
            // read into values, and args gets a pointer to it below.
            VARIANT& value = refType ? call.values[i] : call.args[i];
            if (!r.Ok() || !connection.ReadVariant(r, value))
            {
                damaged = true;
                return E_INVALIDARG;
            }
            if (refType == 0)
                continue;
            // The callee gets a reference to this process's copy of the value.
            VARIANT& arg = call.args[i];
            if (refType == VT_VARIANT)
            {
                arg.vt = VT_BYREF | VT_VARIANT;
                arg.pvarVal = &value;
            }
            else
            {
                // The callee will write through a pointer of type refType, so the stored value
                // must have that type first. A VT_I2 of 5 sent for a VT_I4 reference becomes a
                // VT_I4 of 5; a value that cannot be converted makes the message damaged.
                if (value.vt != refType && FAILED(VariantChangeType(&value, &value, 0, refType)))
                {
                    damaged = true;
                    return E_INVALIDARG;
                }
                arg.vt = VT_BYREF | refType;
                // The simple members of a VARIANT's union share one address, so this pointer suits
                // each of them. What the callee stores lands in value, whose vt already names the
                // right type for the way back.
                arg.byref = &value.llVal;
            }
            // Recorded only once the argument is complete. On the earlier returns it is still 0,
            // and the destructor then clears an entry of args that is still empty or owns its
            // value.
            call.refTypes[i] = refType;
        }
        uint32_t named = 0;
        // Named arguments are a subset of all arguments, so there cannot be more of them than
        // count.
        if (!r.Count(named, 4) || named > count)
        {
            damaged = true;
            return E_INVALIDARG;
        }
        std::vector<DISPID> namedIds(named);
        for (DISPID& n : namedIds)
            n = r.I32();
        const bool wantResult = r.U8() != 0;
        if (!r.Ok() || !r.AtEnd())
        {
            damaged = true;
            return E_INVALIDARG;
        }
        DISPPARAMS params{count ? call.args.data() : nullptr, named ? namedIds.data() : nullptr, count, named};
        VARIANT result;
        VariantInit(&result);
        EXCEPINFO excep{};
        UINT argErr = 0;
        HRESULT hr = S_OK;
        // A member that throws answers as a faulty server would; this process goes on.
        try
        {
            hr = dispatch->Invoke(id, IID_NULL, lcid, flags, &params, wantResult ? &result : nullptr, &excep, &argErr);
        }
        catch (CException* e)
        {
            e->Delete();
            // The callee may have filled the result before it threw. Clearing it leaves VT_EMPTY,
            // so no result is sent below.
            VariantClear(&result);
            hr = RPC_E_SERVERFAULT;
        }
        catch (...)
        {
            VariantClear(&result);
            hr = RPC_E_SERVERFAULT;
        }
        // The callback is a function pointer that means something only in this process, so it must
        // run here, before the texts of excep are written.
        if (excep.pfnDeferredFillIn)
            excep.pfnDeferredFillIn(&excep);
        const bool hasResult = wantResult && result.vt != VT_EMPTY;
        w.U8(hasResult ? 1 : 0);
        if (hasResult && !connection.WriteVariant(w, result))
        {
            // A result that cannot travel goes back as nothing.
            w.Data().pop_back();
            w.Data().pop_back();
        }
        VariantClear(&result);
        // The number of values sent back is known only after trying them all, yet it stands in
        // front of them, so they are collected in a writer of their own.
        Writer outs;
        uint32_t outCount = 0;
        for (uint32_t i = 0; i < count; ++i)
        {
            if (call.refTypes[i] == 0)
                continue;
            // WriteVariant can fail after writing part of a value. With a separate writer for each
            // argument, a failed one is dropped whole. If arguments 1 and 2 are by reference and 2
            // cannot travel, the count is 1 and the only entry has index 1.
            Writer one;
            one.U32(i);
            if (connection.WriteVariant(one, call.values[i]))
            {
                outs.Raw(one.Data().data(), one.Size());
                ++outCount;
            }
        }
        w.U32(outCount);
        w.Raw(outs.Data().data(), outs.Size());
        // A flag byte tells whether exception details follow; they are sent only for
        // DISP_E_EXCEPTION, the result that says excep was filled in.
        if (hr == DISP_E_EXCEPTION)
        {
            w.U8(1);
            w.U16(excep.wCode);
            w.I32(excep.scode);
            w.Bstr(excep.bstrSource);
            w.Bstr(excep.bstrDescription);
            w.Bstr(excep.bstrHelpFile);
            w.U32(excep.dwHelpContext);
        }
        else
            w.U8(0);
        ClearExcepInfo(&excep);
        w.U32(argErr);
        return hr;
    }
    default:
        damaged = true;
        return E_NOTIMPL;
    }
}

// Serves one IStream call. Each case reads its arguments, lets done() check them and only then
// touches the stream, so a malformed request leaves the stream as it was.
HRESULT ServeStream(Connection& connection, IStream* stream, uint32_t method, Reader& r, Writer& w, bool& damaged)
{
    // One check after all the reads is enough, because a failed reader stays failed and gives
    // zeros. Bytes left over count as damage too, so this must come after the last read.
    auto done = [&]
    {
        if (!r.Ok() || !r.AtEnd())
            damaged = true;
        return !damaged;
    };
    switch (method)
    {
    case kStreamRead:
    {
        const uint32_t want = r.U32();
        // The size comes from the peer and is checked before the buffer is made.
        if (!done() || want > kMaxStreamChunk)
        {
            damaged = true;
            return E_INVALIDARG;
        }
        std::vector<uint8_t> bytes(want);
        ULONG got = 0;
        const HRESULT hr = stream->Read(bytes.data(), want, &got);
        // S_FALSE also passes this test, so the bytes of a short read at the end of the stream are
        // still sent. The smaller of got and want keeps the copy inside the buffer whatever the
        // stream reports.
        if (SUCCEEDED(hr))
            w.Bytes(bytes.data(), std::min<ULONG>(got, want));
        return hr;
    }
    case kStreamWrite:
    {
        std::vector<uint8_t> bytes;
        if (!r.Bytes(bytes, kMaxStreamChunk) || !done())
        {
            damaged = true;
            return E_INVALIDARG;
        }
        ULONG written = 0;
        const HRESULT hr = stream->Write(bytes.data(), static_cast<ULONG>(bytes.size()), &written);
        if (SUCCEEDED(hr))
            w.U32(written);
        return hr;
    }
    case kStreamSeek:
    {
        LARGE_INTEGER move;
        move.QuadPart = r.I64();
        const uint32_t origin = r.U32();
        if (!done())
            return E_INVALIDARG;
        ULARGE_INTEGER position{};
        const HRESULT hr = stream->Seek(move, origin, &position);
        if (SUCCEEDED(hr))
            w.U64(position.QuadPart);
        return hr;
    }
    case kStreamSetSize:
    {
        ULARGE_INTEGER size;
        size.QuadPart = r.U64();
        return done() ? stream->SetSize(size) : E_INVALIDARG;
    }
    case kStreamCommit:
    {
        const uint32_t flags = r.U32();
        return done() ? stream->Commit(flags) : E_INVALIDARG;
    }
    case kStreamRevert:
        return done() ? stream->Revert() : E_INVALIDARG;
    case kStreamLockRegion:
    case kStreamUnlockRegion:
    {
        ULARGE_INTEGER offset;
        ULARGE_INTEGER cb;
        offset.QuadPart = r.U64();
        cb.QuadPart = r.U64();
        const uint32_t type = r.U32();
        if (!done())
            return E_INVALIDARG;
        return method == kStreamLockRegion ? stream->LockRegion(offset, cb, type)
                                           : stream->UnlockRegion(offset, cb, type);
    }
    case kStreamStat:
    {
        const uint32_t flags = r.U32();
        if (!done())
            return E_INVALIDARG;
        STATSTG stat{};
        const HRESULT hr = stream->Stat(&stat, flags);
        if (SUCCEEDED(hr))
            w.Stat(stat);
        // Stat hands over the name, which is freed here after being copied into the reply. It
        // stays null when the flags asked for no name, and freeing null does nothing.
        CoTaskMemFree(stat.pwcsName);
        return hr;
    }
    case kStreamClone:
    {
        if (!done())
            return E_INVALIDARG;
        IStream* clone = nullptr;
        const HRESULT hr = stream->Clone(&clone);
        if (SUCCEEDED(hr))
            connection.WriteObject(w, clone);
        // Drops the reference that Clone gave to this function, after the object has been written.
        if (clone)
            clone->Release();
        return hr;
    }
    default:
        damaged = true;
        return E_NOTIMPL;
    }
}

// Reads an element name; false (damaged) for a missing or damaged one.
bool ReadName(Reader& r, std::u16string& name, bool& isNull)
{
    // A name that is too long gives false but leaves the reader itself Ok, so callers must test
    // this result and not only r.Ok().
    return r.Wide(name, isNull) && name.size() <= 1024;
}

// Serves one IStorage call. As with streams, the storage is not touched until the whole message
// has been read and found well formed.
HRESULT ServeStorage(Connection& connection, IStorage* storage, uint32_t method, Reader& r, Writer& w, bool& damaged)
{
    std::u16string name;
    bool nameNull = false;
    // Keeps a null name apart from an empty one. It looks at the variables when called, so it must
    // be used after ReadName.
    auto nameArg = [&]() -> const OLECHAR* { return nameNull ? nullptr : name.c_str(); };
    auto fail = [&]
    {
        damaged = true;
        return E_INVALIDARG;
    };
    switch (method)
    {
    case kStorageCreateStream:
    case kStorageOpenStream:
    case kStorageCreateStorage:
    case kStorageOpenStorage:
    {
        if (!ReadName(r, name, nameNull))
            return fail();
        const uint32_t mode = r.U32();
        if (!r.Ok() || !r.AtEnd())
            return fail();
        // Streams and storages both derive from IUnknown, so one pointer serves all four calls for
        // writing and releasing the element. The reserved arguments, the priority storage and the
        // exclusion list are not in the message and are passed as 0 or null.
        IUnknown* element = nullptr;
        HRESULT hr = S_OK;
        if (method == kStorageCreateStream)
            hr = storage->CreateStream(nameArg(), mode, 0, 0, reinterpret_cast<IStream**>(&element));
        else if (method == kStorageOpenStream)
            hr = storage->OpenStream(nameArg(), nullptr, mode, 0, reinterpret_cast<IStream**>(&element));
        else if (method == kStorageCreateStorage)
            hr = storage->CreateStorage(nameArg(), mode, 0, 0, reinterpret_cast<IStorage**>(&element));
        else
            hr = storage->OpenStorage(nameArg(), nullptr, mode, nullptr, 0, reinterpret_cast<IStorage**>(&element));
        if (SUCCEEDED(hr))
            connection.WriteObject(w, element);
        if (element)
            element->Release();
        return hr;
    }
    case kStorageMoveElementTo:
    {
        if (!ReadName(r, name, nameNull))
            return fail();
        IStorage* dest = nullptr;
        // A failure here does not end the case at once: the rest of the message is still read, so
        // that a malformed request is told from a destination that could not be had. The latter
        // returns its own error and nothing is moved.
        HRESULT hr = connection.ReadObject(r, IID_IStorage, reinterpret_cast<void**>(&dest));
        std::u16string newName;
        bool newNull = false;
        const bool ok = r.Ok() && ReadName(r, newName, newNull);
        const uint32_t flags = r.U32();
        if (!ok || !r.Ok() || !r.AtEnd())
        {
            if (dest)
                dest->Release();
            return fail();
        }
        if (SUCCEEDED(hr))
            hr = storage->MoveElementTo(nameArg(), dest, newNull ? nullptr : newName.c_str(), flags);
        if (dest)
            dest->Release();
        return hr;
    }
    case kStorageCommit:
    {
        const uint32_t flags = r.U32();
        return r.Ok() && r.AtEnd() ? storage->Commit(flags) : fail();
    }
    case kStorageRevert:
        return r.AtEnd() ? storage->Revert() : fail();
    case kStorageEnumElements:
    {
        if (!r.AtEnd())
            return fail();
        IEnumSTATSTG* items = nullptr;
        HRESULT hr = storage->EnumElements(0, nullptr, 0, &items);
        if (FAILED(hr))
            return hr;
        // The elements are all sent in one reply, with no enumerator left open for the peer. They
        // go to a separate writer because their count comes first.
        Writer list;
        uint32_t count = 0;
        STATSTG stat{};
        ULONG fetched = 0;
        while (items->Next(1, &stat, &fetched) == S_OK && fetched == 1)
        {
            list.Stat(stat);
            // Each record's name belongs to this loop and is freed once it has been copied.
            CoTaskMemFree(stat.pwcsName);
            ++count;
        }
        items->Release();
        w.U32(count);
        w.Raw(list.Data().data(), list.Size());
        return S_OK;
    }
    case kStorageDestroyElement:
        if (!ReadName(r, name, nameNull) || !r.AtEnd())
            return fail();
        return storage->DestroyElement(nameArg());
    case kStorageRenameElement:
    {
        std::u16string newName;
        bool newNull = false;
        if (!ReadName(r, name, nameNull) || !ReadName(r, newName, newNull) || !r.AtEnd())
            return fail();
        return storage->RenameElement(nameArg(), newNull ? nullptr : newName.c_str());
    }
    case kStorageSetElementTimes:
    {
        if (!ReadName(r, name, nameNull))
            return fail();
        FILETIME times[3]{};
        bool present[3]{};
        // Each time is a presence byte, followed by the FILETIME only if that byte is not 0. An
        // absent time is passed as null, which tells the storage to leave it unchanged; sending
        // only the last one takes 1 + 1 + 9 = 11 bytes.
        for (int i = 0; i < 3; ++i)
            if ((present[i] = r.U8() != 0))
                r.Raw(&times[i], sizeof times[i]);
        if (!r.Ok() || !r.AtEnd())
            return fail();
        return storage->SetElementTimes(nameArg(), present[0] ? &times[0] : nullptr, present[1] ? &times[1] : nullptr,
                                        present[2] ? &times[2] : nullptr);
    }
    case kStorageSetClass:
    {
        const GUID clsid = r.Guid();
        return r.Ok() && r.AtEnd() ? storage->SetClass(clsid) : fail();
    }
    case kStorageSetStateBits:
    {
        const uint32_t bits = r.U32();
        const uint32_t mask = r.U32();
        return r.Ok() && r.AtEnd() ? storage->SetStateBits(bits, mask) : fail();
    }
    case kStorageStat:
    {
        const uint32_t flags = r.U32();
        if (!r.Ok() || !r.AtEnd())
            return fail();
        STATSTG stat{};
        const HRESULT hr = storage->Stat(&stat, flags);
        if (SUCCEEDED(hr))
            w.Stat(stat);
        CoTaskMemFree(stat.pwcsName);
        return hr;
    }
    default:
        return fail();
    }
}
} // namespace

// Finds the asked interface on the object and hands the call to the matching function above. An
// interface outside the list makes the message damaged, while a listed one that the object lacks
// is an ordinary error. When damaged is set, the HRESULT may still be a success, so damaged must
// be looked at first.
HRESULT ServeInterfaceCall(Connection& connection, IUnknown* identity, REFIID iid, uint32_t method, Reader& args,
                           Writer& results, bool& damaged)
{
    // Only interfaces this layer knows how to carry are served.
    const bool known = IsEqualIID(iid, IID_IDispatch) || IsEqualIID(iid, IID_IClassFactory) ||
                       IsEqualIID(iid, IID_IStream) || IsEqualIID(iid, IID_ISequentialStream) ||
                       IsEqualIID(iid, IID_IStorage) || IsEqualIID(iid, IID_ISupportErrorInfo);
    if (!known)
    {
        damaged = true;
        return E_NOINTERFACE;
    }
    IUnknown* itf = nullptr;
    // IStream extends ISequentialStream, so both go through ServeStream. An object that offers
    // only ISequentialStream is therefore answered with the error of its query for IStream.
    const IID& asked = IsEqualIID(iid, IID_ISequentialStream) ? IID_IStream : iid;
    HRESULT hr = identity->QueryInterface(asked, reinterpret_cast<void**>(&itf));
    // A success that comes without a pointer is turned into E_NOINTERFACE, so itf is valid from
    // here on and is released once at the end.
    if (FAILED(hr) || itf == nullptr)
        return FAILED(hr) ? hr : E_NOINTERFACE;
    if (IsEqualIID(asked, IID_IDispatch))
        hr = ServeDispatch(connection, static_cast<IDispatch*>(itf), method, args, results, damaged);
    else if (IsEqualIID(asked, IID_IStream))
        hr = ServeStream(connection, static_cast<IStream*>(itf), method, args, results, damaged);
    else if (IsEqualIID(asked, IID_IStorage))
        hr = ServeStorage(connection, static_cast<IStorage*>(itf), method, args, results, damaged);
    else if (IsEqualIID(asked, IID_IClassFactory))
    {
        auto* factory = static_cast<IClassFactory*>(itf);
        if (method == kClassFactoryCreateInstance)
        {
            const GUID riid = args.Guid();
            if (!args.Ok() || !args.AtEnd())
                damaged = true;
            else
            {
                IUnknown* object = nullptr;
                // The outer object is always null: aggregation is not offered to the peer.
                hr = factory->CreateInstance(nullptr, riid, reinterpret_cast<void**>(&object));
                if (SUCCEEDED(hr))
                    connection.WriteObject(results, object);
                if (object)
                    object->Release();
            }
        }
        else if (method == kClassFactoryLockServer)
        {
            const bool lock = args.U8() != 0;
            if (!args.Ok() || !args.AtEnd())
                damaged = true;
            else
            {
                hr = factory->LockServer(lock ? TRUE : FALSE);
                // The connection is told only of locks and unlocks that the factory accepted, so
                // its record matches the factory's.
                if (SUCCEEDED(hr))
                    connection.NoteServerLock(factory, lock);
            }
        }
        else
            damaged = true;
    }
    else if (method == kSupportErrorInfo)
    {
        const GUID riid = args.Guid();
        if (!args.Ok() || !args.AtEnd())
            damaged = true;
        else
            hr = static_cast<ISupportErrorInfo*>(itf)->InterfaceSupportsErrorInfo(riid);
    }
    else
        damaged = true;
    itf->Release();
    return hr;
}

// Writes the type and then the value. False means that the value cannot travel, and part of it may
// already be in w when an element of a VARIANT array is refused, so the caller must be able to
// discard what was written.
bool Connection::WriteVariant(Writer& w, const VARIANT& v, int depth)
{
    if (depth > kMaxDepth || (v.vt & VT_BYREF))
        return false;
    const VARTYPE vt = v.vt;
    if (vt & VT_ARRAY)
    {
        const VARTYPE element = vt & VT_TYPEMASK;
        if (!IsPlain(element) && element != VT_BSTR && element != VT_VARIANT && element != VT_UNKNOWN &&
            element != VT_DISPATCH)
            return false;
        w.U16(vt);
        SAFEARRAY* psa = v.parray;
        // An array type without an array is a valid value; the zero byte keeps it apart from an
        // array with no elements.
        if (psa == nullptr)
        {
            w.U8(0);
            return true;
        }
        // ReadVariant works out the element size from the type alone, so an array with another
        // element size could not be read back.
        if (psa->cbElements != VariantElementSize(element) || (psa->pvData == nullptr && SafeArrayElementCount(psa)))
            return false;
        w.U8(1);
        w.U16(psa->cDims);
        for (UINT d = 0; d < psa->cDims; ++d)
        {
            // A SAFEARRAY keeps its bounds in reverse, while SafeArrayCreate takes them in natural
            // order. For a 2 by 3 array rgsabound holds 3 and 2, and the message carries 2 and 3.
            // The data needs no reordering.
            const SAFEARRAYBOUND& b = psa->rgsabound[psa->cDims - 1 - d];
            w.U32(b.cElements);
            w.I32(b.lLbound);
        }
        const ULONGLONG count = SafeArrayElementCount(psa);
        const auto* data = static_cast<const uint8_t*>(psa->pvData);
        if (IsPlain(element))
        {
            w.Raw(data, count * psa->cbElements);
            return true;
        }
        for (ULONGLONG i = 0; i < count; ++i)
        {
            const uint8_t* p = data + i * psa->cbElements;
            if (element == VT_BSTR)
                w.Bstr(*reinterpret_cast<const BSTR*>(p));
            else if (element == VT_VARIANT)
            {
                if (!WriteVariant(w, *reinterpret_cast<const VARIANT*>(p), depth + 1))
                    return false;
            }
            else
                WriteObject(w, *reinterpret_cast<IUnknown* const*>(p));
        }
        return true;
    }
    switch (vt)
    {
    case VT_EMPTY:
    case VT_NULL:
        w.U16(vt);
        return true;
    case VT_BSTR:
        w.U16(vt);
        w.Bstr(v.bstrVal);
        return true;
    case VT_UNKNOWN:
    case VT_DISPATCH:
        w.U16(vt);
        WriteObject(w, v.punkVal);
        return true;
    default:
        if (!IsPlain(vt))
            return false;
        w.U16(vt);
        w.Raw(&v.llVal, VariantElementSize(vt));
        return true;
    }
}

// Reads what WriteVariant wrote. The value is built in v and handed to out only when complete, so
// after a failure out is empty and may be cleared. Anything out held before is overwritten without
// being released.
bool Connection::ReadVariant(Reader& r, VARIANT& out, int depth)
{
    VariantInit(&out);
    if (depth > kMaxDepth)
    {
        r.Fail();
        return false;
    }
    const VARTYPE vt = r.U16();
    if (!r.Ok() || (vt & VT_BYREF))
    {
        r.Fail();
        return false;
    }
    VARIANT v;
    VariantInit(&v);
    if (vt & VT_ARRAY)
    {
        const VARTYPE element = vt & VT_TYPEMASK;
        if ((vt & ~(VT_ARRAY | VT_TYPEMASK)) != 0 ||
            (!IsPlain(element) && element != VT_BSTR && element != VT_VARIANT && element != VT_UNKNOWN &&
             element != VT_DISPATCH))
        {
            r.Fail();
            return false;
        }
        v.vt = vt;
        if (r.U8() == 0)
        {
            out = v;
            return r.Ok();
        }
        const uint16_t dims = r.U16();
        if (!r.Ok() || dims == 0 || dims > kMaxDims)
        {
            r.Fail();
            return false;
        }
        std::vector<SAFEARRAYBOUND> bounds(dims);
        ULONGLONG count = 1;
        for (auto& b : bounds)
        {
            b.cElements = r.U32();
            b.lLbound = r.I32();
            count *= b.cElements;
            // Checked after each dimension, so the product is stopped as soon as it passes the
            // limit. Bounds of 2 and 3 give a count of 6.
            if (count > kMaxSafeArrayElements)
            {
                r.Fail();
                return false;
            }
        }
        // Each element takes some bytes: a count the message cannot hold is refused before
        // the array is made.
        if (!r.Ok() || count > r.Left() / WireSize(element))
        {
            r.Fail();
            return false;
        }
        SAFEARRAY* psa = SafeArrayCreate(element, dims, bounds.data());
        if (psa == nullptr)
        {
            r.Fail();
            return false;
        }
        v.parray = psa;
        auto* data = static_cast<uint8_t*>(psa->pvData);
        bool ok = true;
        if (IsPlain(element))
            ok = r.Raw(data, count * psa->cbElements);
        else
            for (ULONGLONG i = 0; ok && i < count; ++i)
            {
                uint8_t* p = data + i * psa->cbElements;
                if (element == VT_BSTR)
                    ok = r.Bstr(*reinterpret_cast<BSTR*>(p));
                else if (element == VT_VARIANT)
                    ok = ReadVariant(r, *reinterpret_cast<VARIANT*>(p), depth + 1);
                else
                    ok = SUCCEEDED(ReadObject(r, element == VT_DISPATCH ? IID_IDispatch : IID_IUnknown,
                                              reinterpret_cast<void**>(p))) &&
                         r.Ok();
            }
        if (!ok || !r.Ok())
        {
            // v already has its array type and pointer, and SafeArrayCreate zeroed the elements,
            // so this releases those read so far along with the array.
            VariantClear(&v);
            r.Fail();
            return false;
        }
        out = v;
        return true;
    }
    v.vt = vt;
    switch (vt)
    {
    case VT_EMPTY:
    case VT_NULL:
        break;
    case VT_BSTR:
        // Nothing to clear on failure: Reader::Bstr leaves a null pointer and has already failed
        // the reader.
        if (!r.Bstr(v.bstrVal))
            return false;
        break;
    case VT_UNKNOWN:
    case VT_DISPATCH:
        if (FAILED(ReadObject(r, vt == VT_DISPATCH ? IID_IDispatch : IID_IUnknown,
                              reinterpret_cast<void**>(&v.punkVal))) ||
            !r.Ok())
        {
            VariantClear(&v);
            r.Fail();
            return false;
        }
        break;
    default:
        // Types that are neither plain nor handled above end here, so an unknown type fails the
        // whole message.
        if (!IsPlain(vt) || !r.Raw(&v.llVal, VariantElementSize(vt)))
        {
            r.Fail();
            return false;
        }
        break;
    }
    out = v;
    return true;
}
} // namespace quarnet::com::detail
