#pragma once
// The thumbnail object the desktop creates for one file: given the path through IPersistFile,
// the size through GetLocation, it draws the first frame of a sequence or the thermogram with
// its palette into a bitmap of that size (Extract) and answers the file's date for the
// thumbnail cache (GetDateStamp). Every Extract reads and decodes the file anew.

#include "com/AtlCom.h"
#include "com/Persist.h"
#include "shell/ExtractImage.h"

extern const CLSID CLSID_ExtractImage;

class ExtractImage : public CComObjectRootEx<CComMultiThreadModel>,
                     public CComCoClass<ExtractImage, &CLSID_ExtractImage>,
                     public IPersistFile,
                     public IExtractImage2
{
public:
    // The longest path Load accepts, in characters without the terminating zero.
    static constexpr size_t kMaxPath = 260;

    static HRESULT WINAPI UpdateRegistry(BOOL bRegister) noexcept;

    // The shell and other hosts may make it part of an object of their own.
    DECLARE_AGGREGATABLE(ExtractImage)

    BEGIN_COM_MAP(ExtractImage)
    COM_INTERFACE_ENTRY(IPersistFile)
    COM_INTERFACE_ENTRY(IExtractImage)
    COM_INTERFACE_ENTRY(IExtractImage2)
    END_COM_MAP()

    // IPersist / IPersistFile
    STDMETHODIMP GetClassID(CLSID* pClassID) override;
    STDMETHODIMP IsDirty() override;
    STDMETHODIMP Load(LPCOLESTR pszFileName, DWORD dwMode) override;
    STDMETHODIMP Save(LPCOLESTR pszFileName, BOOL fRemember) override;
    STDMETHODIMP SaveCompleted(LPCOLESTR pszFileName) override;
    STDMETHODIMP GetCurFile(LPOLESTR* ppszFileName) override;

    // IExtractImage / IExtractImage2
    STDMETHODIMP GetLocation(LPWSTR pszPathBuffer, DWORD cch, DWORD* pdwPriority, const SIZE* prgSize,
                             DWORD dwRecClrDepth, DWORD* pdwFlags) override;
    STDMETHODIMP Extract(HBITMAP* phBmpImage) override;
    STDMETHODIMP GetDateStamp(FILETIME* pDateStamp) override;

private:
    WCHAR m_path[kMaxPath + 1] = {};
    SIZE m_size{0, 0};
};
