/*
 * Declares abstract interfaces that share IPersist, through which an object names its class, and
 * differ in the medium they load from and save to. Implementations supply all the methods; nothing
 * here holds state. Callers reach the methods by their place in the table, so reordering or
 * inserting one breaks code built against the old order.
 */
#pragma once
// The persistence interfaces: an object that saves itself into a stream, a storage or a file.

#include "com/Storage.h"

extern const IID IID_IPersist;
extern const IID IID_IPersistStream;
extern const IID IID_IPersistStreamInit;
extern const IID IID_IPersistStorage;
extern const IID IID_IPersistFile;

struct IPersist : public IUnknown
{
    STDMETHOD(GetClassID)(CLSID* pClassID) = 0;

protected:
    // Protected and non-virtual, so deleting through an interface pointer does not compile and the
    // table gains no extra slot; lifetime runs through Release.
    ~IPersist() = default;
};

struct IPersistStream : public IPersist
{
    STDMETHOD(IsDirty)() = 0;
    STDMETHOD(Load)(IStream* pStm) = 0;
    STDMETHOD(Save)(IStream* pStm, BOOL fClearDirty) = 0;
    STDMETHOD(GetSizeMax)(ULARGE_INTEGER* pcbSize) = 0;

protected:
    ~IPersistStream() = default;
};

// Repeats the stream methods instead of deriving from IPersistStream, so neither pointer converts
// to the other and an object offering both must answer for each IID.
struct IPersistStreamInit : public IPersist
{
    STDMETHOD(IsDirty)() = 0;
    STDMETHOD(Load)(IStream* pStm) = 0;
    STDMETHOD(Save)(IStream* pStm, BOOL fClearDirty) = 0;
    STDMETHOD(GetSizeMax)(ULARGE_INTEGER* pCbSize) = 0;
    STDMETHOD(InitNew)() = 0;

protected:
    ~IPersistStreamInit() = default;
};

struct IPersistStorage : public IPersist
{
    STDMETHOD(IsDirty)() = 0;
    STDMETHOD(InitNew)(IStorage* pStg) = 0;
    STDMETHOD(Load)(IStorage* pStg) = 0;
    STDMETHOD(Save)(IStorage* pStgSave, BOOL fSameAsLoad) = 0;
    STDMETHOD(SaveCompleted)(IStorage* pStgNew) = 0;
    STDMETHOD(HandsOffStorage)() = 0;

protected:
    ~IPersistStorage() = default;
};

struct IPersistFile : public IPersist
{
    STDMETHOD(IsDirty)() = 0;
    STDMETHOD(Load)(LPCOLESTR pszFileName, DWORD dwMode) = 0;
    STDMETHOD(Save)(LPCOLESTR pszFileName, BOOL fRemember) = 0;
    STDMETHOD(SaveCompleted)(LPCOLESTR pszFileName) = 0;
    STDMETHOD(GetCurFile)(LPOLESTR* ppszFileName) = 0;

protected:
    ~IPersistFile() = default;
};

QUARNET_INTERFACE_ID(IPersist, IID_IPersist)
QUARNET_INTERFACE_ID(IPersistStream, IID_IPersistStream)
QUARNET_INTERFACE_ID(IPersistStreamInit, IID_IPersistStreamInit)
QUARNET_INTERFACE_ID(IPersistStorage, IID_IPersistStorage)
QUARNET_INTERFACE_ID(IPersistFile, IID_IPersistFile)
