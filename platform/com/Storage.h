#pragma once
// Structured storage: a storage holds named streams and named sub-storages, like a folder of
// files inside one file. Storages live in memory, on a byte array (ILockBytes, such as one on
// global memory) or in a file; the bytes are this system's own layout, not the Windows
// compound-file format:
//
//     "QSTG" u32 version (1)
//     storage := CLSID (16 bytes) u32 stateBits u32 count, then count elements
//     element := u8 kind (1 storage, 2 stream) u16 nameLength, the name (nameLength UTF-16
//                units), then a storage, or u64 size and the stream's bytes
//
// (all numbers little-endian). Reading checks every length against what remains and limits
// the depth of nesting, so a damaged file is refused (STG_E_DOCFILECORRUPT or
// STG_E_INVALIDHEADER) rather than read past its end.
//
// Storages work in direct mode: changes are seen at once by everyone holding the storage,
// and a storage on bytes or in a file writes itself out when its root is committed and when
// the last reference to the root goes. STGM_TRANSACTED is accepted and behaves as direct, so
// Revert keeps the changes made so far. Element names are compared without regard to case,
// are at most 31 characters long and may not contain '/', '\\', ':' or '!'.

#include "com/Stream.h"

#define STGM_DIRECT 0x00000000L
#define STGM_TRANSACTED 0x00010000L
#define STGM_SIMPLE 0x08000000L
#define STGM_READ 0x00000000L
#define STGM_WRITE 0x00000001L
#define STGM_READWRITE 0x00000002L
#define STGM_SHARE_DENY_NONE 0x00000040L
#define STGM_SHARE_DENY_READ 0x00000030L
#define STGM_SHARE_DENY_WRITE 0x00000020L
#define STGM_SHARE_EXCLUSIVE 0x00000010L
#define STGM_PRIORITY 0x00040000L
#define STGM_DELETEONRELEASE 0x04000000L
#define STGM_NOSCRATCH 0x00100000L
#define STGM_CREATE 0x00001000L
#define STGM_CONVERT 0x00020000L
#define STGM_FAILIFTHERE 0x00000000L
#define STGM_NOSNAPSHOT 0x00200000L

#define STGC_DEFAULT 0
#define STGC_OVERWRITE 1
#define STGC_ONLYIFCURRENT 2
#define STGC_DANGEROUSLYCOMMITMERELYTODISKCACHE 4

#define STGMOVE_MOVE 0
#define STGMOVE_COPY 1

#define STG_E_FILENOTFOUND ((HRESULT)0x80030002L)
#define STG_E_PATHNOTFOUND ((HRESULT)0x80030003L)
#define STG_E_TOOMANYOPENFILES ((HRESULT)0x80030004L)
#define STG_E_INVALIDHANDLE ((HRESULT)0x80030006L)
#define STG_E_NOMOREFILES ((HRESULT)0x80030012L)
#define STG_E_DISKISWRITEPROTECTED ((HRESULT)0x80030013L)
#define STG_E_SHAREVIOLATION ((HRESULT)0x80030020L)
#define STG_E_LOCKVIOLATION ((HRESULT)0x80030021L)
#define STG_E_FILEALREADYEXISTS ((HRESULT)0x80030050L)
#define STG_E_INVALIDHEADER ((HRESULT)0x800300FBL)
#define STG_E_INVALIDNAME ((HRESULT)0x800300FCL)
#define STG_E_UNKNOWN ((HRESULT)0x800300FDL)
#define STG_E_UNIMPLEMENTEDFUNCTION ((HRESULT)0x800300FEL)
#define STG_E_INVALIDFLAG ((HRESULT)0x800300FFL)
#define STG_E_INUSE ((HRESULT)0x80030100L)
#define STG_E_REVERTED ((HRESULT)0x80030102L)
#define STG_E_CANTSAVE ((HRESULT)0x80030103L)
#define STG_E_DOCFILECORRUPT ((HRESULT)0x80030109L)

extern const IID IID_IStorage;
extern const IID IID_IEnumSTATSTG;
extern const IID IID_ILockBytes;

typedef OLECHAR** SNB;

// Walks the elements of a storage. Next hands out STATSTG records whose names the caller frees
// with CoTaskMemFree.
struct IEnumSTATSTG : public IUnknown
{
    STDMETHOD(Next)(ULONG celt, STATSTG* rgelt, ULONG* pceltFetched) = 0;
    STDMETHOD(Skip)(ULONG celt) = 0;
    STDMETHOD(Reset)() = 0;
    STDMETHOD(Clone)(IEnumSTATSTG** ppenum) = 0;

protected:
    ~IEnumSTATSTG() = default;
};

struct IStorage : public IUnknown
{
    STDMETHOD(CreateStream)
    (const OLECHAR* pwcsName, DWORD grfMode, DWORD reserved1, DWORD reserved2, IStream** ppstm) = 0;
    STDMETHOD(OpenStream)
    (const OLECHAR* pwcsName, void* reserved1, DWORD grfMode, DWORD reserved2, IStream** ppstm) = 0;
    STDMETHOD(CreateStorage)
    (const OLECHAR* pwcsName, DWORD grfMode, DWORD reserved1, DWORD reserved2, IStorage** ppstg) = 0;
    STDMETHOD(OpenStorage)
    (const OLECHAR* pwcsName, IStorage* pstgPriority, DWORD grfMode, SNB snbExclude, DWORD reserved,
     IStorage** ppstg) = 0;
    STDMETHOD(CopyTo)(DWORD ciidExclude, const IID* rgiidExclude, SNB snbExclude, IStorage* pstgDest) = 0;
    STDMETHOD(MoveElementTo)
    (const OLECHAR* pwcsName, IStorage* pstgDest, const OLECHAR* pwcsNewName, DWORD grfFlags) = 0;
    STDMETHOD(Commit)(DWORD grfCommitFlags) = 0;
    STDMETHOD(Revert)() = 0;
    STDMETHOD(EnumElements)(DWORD reserved1, void* reserved2, DWORD reserved3, IEnumSTATSTG** ppenum) = 0;
    STDMETHOD(DestroyElement)(const OLECHAR* pwcsName) = 0;
    STDMETHOD(RenameElement)(const OLECHAR* pwcsOldName, const OLECHAR* pwcsNewName) = 0;
    STDMETHOD(SetElementTimes)
    (const OLECHAR* pwcsName, const FILETIME* pctime, const FILETIME* patime, const FILETIME* pmtime) = 0;
    STDMETHOD(SetClass)(REFCLSID clsid) = 0;
    STDMETHOD(SetStateBits)(DWORD grfStateBits, DWORD grfMask) = 0;
    STDMETHOD(Stat)(STATSTG* pstatstg, DWORD grfStatFlag) = 0;

protected:
    ~IStorage() = default;
};
typedef IStorage* LPSTORAGE;

// A byte array that a storage keeps its bytes on.
struct ILockBytes : public IUnknown
{
    STDMETHOD(ReadAt)(ULARGE_INTEGER ulOffset, void* pv, ULONG cb, ULONG* pcbRead) = 0;
    STDMETHOD(WriteAt)(ULARGE_INTEGER ulOffset, const void* pv, ULONG cb, ULONG* pcbWritten) = 0;
    STDMETHOD(Flush)() = 0;
    STDMETHOD(SetSize)(ULARGE_INTEGER cb) = 0;
    STDMETHOD(LockRegion)(ULARGE_INTEGER libOffset, ULARGE_INTEGER cb, DWORD dwLockType) = 0;
    STDMETHOD(UnlockRegion)(ULARGE_INTEGER libOffset, ULARGE_INTEGER cb, DWORD dwLockType) = 0;
    STDMETHOD(Stat)(STATSTG* pstatstg, DWORD grfStatFlag) = 0;

protected:
    ~ILockBytes() = default;
};

QUARNET_INTERFACE_ID(IStorage, IID_IStorage)
QUARNET_INTERFACE_ID(IEnumSTATSTG, IID_IEnumSTATSTG)
QUARNET_INTERFACE_ID(ILockBytes, IID_ILockBytes)

// A storage in a file: created (replacing an existing file only with STGM_CREATE, else
// STG_E_FILEALREADYEXISTS), or opened (STG_E_FILENOTFOUND, STG_E_INVALIDHEADER for a file of
// another kind, STG_E_DOCFILECORRUPT for a damaged one). A null name creates a storage in memory
// only. The file is replaced atomically when the storage is written.
HRESULT StgCreateDocfile(const OLECHAR* pwcsName, DWORD grfMode, DWORD reserved, IStorage** ppstgOpen);
HRESULT StgOpenStorage(const OLECHAR* pwcsName, IStorage* pstgPriority, DWORD grfMode, SNB snbExclude, DWORD reserved,
                       IStorage** ppstgOpen);
// S_OK for a file in this layer's storage layout, S_FALSE for another file, STG_E_FILENOTFOUND.
HRESULT StgIsStorageFile(const OLECHAR* pwcsName);
// A storage kept on a byte array: created empty (the bytes are replaced), or read from it.
HRESULT StgCreateDocfileOnILockBytes(ILockBytes* plkbyt, DWORD grfMode, DWORD reserved, IStorage** ppstgOpen);
HRESULT StgOpenStorageOnILockBytes(ILockBytes* plkbyt, IStorage* pstgPriority, DWORD grfMode, SNB snbExclude,
                                   DWORD reserved, IStorage** ppstgOpen);
// A byte array on a global memory block (a new one when hGlobal is NULL).
HRESULT CreateILockBytesOnHGlobal(void* hGlobal, BOOL fDeleteOnRelease, ILockBytes** pplkbyt);
HRESULT GetHGlobalFromILockBytes(ILockBytes* plkbyt, void** phglobal);
// The class id stored with a storage.
HRESULT ReadClassStg(IStorage* pStg, CLSID* pclsid);
HRESULT WriteClassStg(IStorage* pStg, REFCLSID rclsid);

namespace quarnet::com
{
// Copies every element of one storage into another (of any kind, in this or another process).
HRESULT CopyStorage(IStorage* source, IStorage* target);
} // namespace quarnet::com
