/*
 * Serves reads, seeks and size queries of a COM stream from an open file, shifting positions by
 * m_base. The read position is the file's own, so moving the file moves the stream too;
 * construction leaves the file where it stands, and a Seek to 0 brings it to m_base. CFile
 * failures arrive as thrown exception pointers, which are deleted here and turned into E_FAIL so
 * that they do not cross the COM interface.
 */
#include "basalt/SysStreamOnFile.h"

#include "com/HGlobal.h"
#include "win/CodePage.h"
#include "win/Exception.h"
#include "win/File.h"

#include <cstring>
#include <limits>

namespace quarnet
{

STDMETHODIMP CSysStreamOnFile::QueryInterface(REFIID riid, void** ppvObject)
{
    if (ppvObject == nullptr)
        return E_POINTER;
    // IUnknown too: COM identity asks every interface of an object to answer it.
    if (IsEqualIID(riid, IID_IStream) || IsEqualIID(riid, IID_IUnknown))
    {
        *ppvObject = static_cast<::IStream*>(this);
        return S_OK;
    }
    *ppvObject = nullptr;
    return E_NOINTERFACE;
}

STDMETHODIMP CSysStreamOnFile::Read(void* pv, ULONG cb, ULONG* pcbRead)
{
    try
    {
        const UINT got = m_file->Read(pv, cb);
        if (pcbRead)
            *pcbRead = got;
        return S_OK;
    }
    catch (CException* e)
    {
        e->Delete();
        return E_FAIL;
    }
}

STDMETHODIMP CSysStreamOnFile::Seek(LARGE_INTEGER dlibMove, DWORD dwOrigin, ULARGE_INTEGER* plibNewPosition)
{
    try
    {
        LONGLONG move = dlibMove.QuadPart;
        if (dwOrigin == STREAM_SEEK_SET)
        {
            // The base is subtracted from the limit, since adding it to move first could overflow
            // the signed 64-bit value.
            if (move > std::numeric_limits<LONGLONG>::max() - LONGLONG(m_base))
                return E_FAIL;
            move += static_cast<LONGLONG>(m_base);
        }
        const UINT from = dwOrigin == STREAM_SEEK_SET   ? CFile::begin
                          : dwOrigin == STREAM_SEEK_CUR ? CFile::current
                                                        : CFile::end;
        const ULONGLONG at = m_file->Seek(move, from);
        // With m_base 1000, a Seek to 20 puts the file at 1020 and reports 20 here.
        if (plibNewPosition)
            plibNewPosition->QuadPart = at >= m_base ? at - m_base : 0;
        return S_OK;
    }
    catch (CException* e)
    {
        e->Delete();
        return E_FAIL;
    }
}

STDMETHODIMP CSysStreamOnFile::Stat(STATSTG* pstatstg, DWORD grfStatFlag)
{
    if (pstatstg == nullptr)
        return E_POINTER;
    // Zeroing first leaves pwcsName null, which lets the catch block tell whether a name was
    // already allocated.
    std::memset(pstatstg, 0, sizeof *pstatstg);
    try
    {
        CFileStatus status;
        m_file->GetStatus(status);
        if (!(grfStatFlag & STATFLAG_NONAME))
        {
            const CString name = m_file->GetFilePath();
            const int wide = MultiByteToWideChar(CP_ACP, 0, name, name.GetLength(), nullptr, 0);
            // COM has the caller free the name with CoTaskMemFree, so it comes from the matching
            // allocator. The measured length excludes the terminator, hence the extra element.
            auto* text = static_cast<WCHAR*>(CoTaskMemAlloc((size_t(wide > 0 ? wide : 0) + 1) * sizeof(WCHAR)));
            if (text == nullptr)
                return E_OUTOFMEMORY;
            if (wide > 0)
                MultiByteToWideChar(CP_ACP, 0, name, name.GetLength(), text, wide);
            text[wide > 0 ? wide : 0] = 0;
            pstatstg->pwcsName = text;
        }
        pstatstg->type = STGTY_STREAM;
        const ULONGLONG size = m_file->GetLength();
        pstatstg->cbSize.QuadPart = size >= m_base ? size - m_base : 0;
        return S_OK;
    }
    catch (CException* e)
    {
        e->Delete();
        // GetLength can still throw after the name was stored; a failed call must not leave it
        // behind.
        if (pstatstg->pwcsName)
        {
            CoTaskMemFree(pstatstg->pwcsName);
            pstatstg->pwcsName = nullptr;
        }
        return E_FAIL;
    }
}

} // namespace quarnet
