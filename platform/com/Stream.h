/*
 * Declares the contract between byte streams and their users; the methods are pure virtual, so
 * implementing classes supply the behaviour. IStream extends ISequentialStream, so a caller that
 * only reads and writes in order can hold the narrower type, while seeking, resizing, copying and
 * cloning need the full one. Stat answers through a STATSTG record, and methods report failure
 * through their HRESULT.
 */
#pragma once
// The COM byte-stream interfaces (ISequentialStream, IStream) with their records and constants.

#include "com/Unknown.h"

extern const IID IID_ISequentialStream;
extern const IID IID_IStream;

// Seek origins.
enum STREAM_SEEK
{
    STREAM_SEEK_SET = 0,
    STREAM_SEEK_CUR = 1,
    STREAM_SEEK_END = 2
};

// Kinds of storage element reported by Stat.
enum STGTY
{
    STGTY_STORAGE = 1,
    STGTY_STREAM = 2,
    STGTY_LOCKBYTES = 3,
    STGTY_PROPERTY = 4
};

// Flags of Stat.
enum STATFLAG
{
    STATFLAG_DEFAULT = 0,
    STATFLAG_NONAME = 1,
    STATFLAG_NOOPEN = 2
};

// What a stream tells about itself. pwcsName, when set, is allocated with CoTaskMemAlloc and
// freed by the caller with CoTaskMemFree.
struct STATSTG
{
    LPOLESTR pwcsName;
    DWORD type;
    ULARGE_INTEGER cbSize;
    FILETIME mtime;
    FILETIME ctime;
    FILETIME atime;
    DWORD grfMode;
    DWORD grfLocksSupported;
    CLSID clsid;
    DWORD grfStateBits;
    DWORD reserved;
};

// These codes have the failure bit set and carry the storage facility (3) in the upper half, so
// FAILED catches them; the low half follows Win32 error numbers, such as 0x57 for an invalid
// parameter.
#define STG_E_INVALIDFUNCTION ((HRESULT)0x80030001L)
#define STG_E_ACCESSDENIED ((HRESULT)0x80030005L)
#define STG_E_INSUFFICIENTMEMORY ((HRESULT)0x80030008L)
#define STG_E_INVALIDPOINTER ((HRESULT)0x80030009L)
#define STG_E_READFAULT ((HRESULT)0x8003001EL)
#define STG_E_WRITEFAULT ((HRESULT)0x8003001DL)
#define STG_E_SEEKERROR ((HRESULT)0x80030019L)
#define STG_E_INVALIDPARAMETER ((HRESULT)0x80030057L)
#define STG_E_MEDIUMFULL ((HRESULT)0x80030070L)

struct ISequentialStream : public IUnknown
{
    STDMETHOD(Read)(void* pv, ULONG cb, ULONG* pcbRead) = 0;
    STDMETHOD(Write)(const void* pv, ULONG cb, ULONG* pcbWritten) = 0;

protected:
    ~ISequentialStream() = default;
};

struct IStream : public ISequentialStream
{
    STDMETHOD(Seek)(LARGE_INTEGER dlibMove, DWORD dwOrigin, ULARGE_INTEGER* plibNewPosition) = 0;
    STDMETHOD(SetSize)(ULARGE_INTEGER libNewSize) = 0;
    STDMETHOD(CopyTo)(IStream* pstm, ULARGE_INTEGER cb, ULARGE_INTEGER* pcbRead, ULARGE_INTEGER* pcbWritten) = 0;
    STDMETHOD(Commit)(DWORD grfCommitFlags) = 0;
    STDMETHOD(Revert)() = 0;
    STDMETHOD(LockRegion)(ULARGE_INTEGER libOffset, ULARGE_INTEGER cb, DWORD dwLockType) = 0;
    STDMETHOD(UnlockRegion)(ULARGE_INTEGER libOffset, ULARGE_INTEGER cb, DWORD dwLockType) = 0;
    STDMETHOD(Stat)(STATSTG* pstatstg, DWORD grfStatFlag) = 0;
    STDMETHOD(Clone)(IStream** ppstm) = 0;

protected:
    ~IStream() = default;
};
typedef IStream* LPSTREAM;
// Lets __uuidof find the id from the type. The macro specialises a template of quarnet::com by its
// qualified name, so it has to stand outside any other namespace.
QUARNET_INTERFACE_ID(ISequentialStream, IID_ISequentialStream)
QUARNET_INTERFACE_ID(IStream, IID_IStream)
