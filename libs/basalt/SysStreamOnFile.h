#pragma once
// A COM stream over part of an open CFile: the file position base counts as the stream's
// position 0. It hands an embedded picture to a decoder without copying it. The object lives in
// its creator's scope (usually on the stack) for the duration of the call that uses it, so AddRef
// and Release count nothing and it is never deleted through Release. Reading only.

#include "com/Stream.h"

#include <cstdint>

class CFile;

namespace quarnet
{

class CSysStreamOnFile : public ::IStream
{
public:
    CSysStreamOnFile(CFile* file, uint64_t baseOffset) : m_file(file), m_base(baseOffset) {}
    virtual ~CSysStreamOnFile() = default;

    STDMETHOD(QueryInterface)(REFIID riid, void** ppvObject) override;
    STDMETHOD_(ULONG, AddRef)() override { return 1; }
    STDMETHOD_(ULONG, Release)() override { return 1; }

    STDMETHOD(Read)(void* pv, ULONG cb, ULONG* pcbRead) override;
    STDMETHOD(Write)(const void*, ULONG, ULONG*) override { return E_NOTIMPL; }

    STDMETHOD(Seek)(LARGE_INTEGER dlibMove, DWORD dwOrigin, ULARGE_INTEGER* plibNewPosition) override;
    STDMETHOD(SetSize)(ULARGE_INTEGER) override { return E_NOTIMPL; }
    STDMETHOD(CopyTo)(::IStream*, ULARGE_INTEGER, ULARGE_INTEGER*, ULARGE_INTEGER*) override { return E_NOTIMPL; }
    STDMETHOD(Commit)(DWORD) override { return E_NOTIMPL; }
    STDMETHOD(Revert)() override { return E_NOTIMPL; }
    STDMETHOD(LockRegion)(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return E_NOTIMPL; }
    STDMETHOD(UnlockRegion)(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return E_NOTIMPL; }
    STDMETHOD(Stat)(STATSTG* pstatstg, DWORD grfStatFlag) override;
    STDMETHOD(Clone)(::IStream**) override { return E_NOTIMPL; }

private:
    CFile* m_file;
    uint64_t m_base;
};

} // namespace quarnet
