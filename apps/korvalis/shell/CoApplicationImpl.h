#pragma once
// The automation server of the program: the one application object that other programs reach
// by "Korvalis.Application", with its sequence and its frame work as members. Every method
// forwards to the application object, the thermogram document, its image set or its analysis
// collection, on the main thread.

#include "com/AtlDispatch.h"
#include "com/AtlModule.h"
#include "korvalis_interop/KorvalisAutomation.h"

namespace quarnet
{
class CCoApplicationImpl;

class CCoSequenceImpl : public CComObjectRootEx<CComMultiThreadModel>,
                        public IDispatchImpl<CCoSequenceImpl, Korvalis::ISequence>
{
public:
    BEGIN_COM_MAP(CCoSequenceImpl)
    COM_INTERFACE_ENTRY(Korvalis::ISequence)
    COM_INTERFACE_ENTRY(IDispatch)
    END_COM_MAP()

    BEGIN_DISP_TABLE(CCoSequenceImpl)
    DISP_TABLE_METHOD(1, "OpenSequence", &CCoSequenceImpl::OpenSequence)
    DISP_TABLE_METHOD(2, "OpenFrames", &CCoSequenceImpl::OpenFrames)
    DISP_TABLE_METHOD(3, "Clear", &CCoSequenceImpl::Clear)
    DISP_TABLE_PROPGET(4, "Length", &CCoSequenceImpl::get_Length)
    DISP_TABLE_PROPGET(5, "ActiveFrame", &CCoSequenceImpl::get_ActiveFrame)
    DISP_TABLE_METHOD(6, "LoadFrameByIndex", &CCoSequenceImpl::LoadFrameByIndex)
    DISP_TABLE_METHOD(7, "LoadFrameByPath", &CCoSequenceImpl::LoadFrameByPath)
    DISP_TABLE_METHOD_BOOL(8, "SupportFrameStorage", &CCoSequenceImpl::SupportFrameStorage)
    DISP_TABLE_METHOD(9, "SaveFrameToStorage", &CCoSequenceImpl::SaveFrameToStorage)
    DISP_TABLE_METHOD(10, "LoadFrameFromStorage", &CCoSequenceImpl::LoadFrameFromStorage)
    END_DISP_TABLE()

    void SetApplication(CCoApplicationImpl* application) { m_application = application; }

    STDMETHODIMP OpenSequence(BSTR SequencePath) override;
    // FrameArray must be VT_ARRAY | VT_BSTR of one dimension; each element is a path, with
    // anything after a line feed ignored. E_INVALIDARG (nothing queued) otherwise.
    STDMETHODIMP OpenFrames(VARIANT FrameArray) override;
    // Closes the document as its close command does (with its save prompt); E_ABORT when the
    // user kept it.
    STDMETHODIMP Clear() override;
    STDMETHODIMP get_Length(int* pVal) override;
    STDMETHODIMP get_ActiveFrame(int* pIndex) override;
    STDMETHODIMP LoadFrameByIndex(int nIndex) override;
    // E_FAIL when the path gave no image or it could not be opened.
    STDMETHODIMP LoadFrameByPath(BSTR strPath) override;
    STDMETHODIMP SupportFrameStorage(VARIANT_BOOL* pbSupport) override;
    STDMETHODIMP SaveFrameToStorage(IStorage* pStorage) override;
    // E_FAIL when nothing could be loaded (the program is not in the analysis mode).
    STDMETHODIMP LoadFrameFromStorage(IStorage* pStorage) override;

private:
    CCoApplicationImpl* m_application = nullptr;
};

class CCoFrameWorkImpl : public CComObjectRootEx<CComMultiThreadModel>,
                         public IDispatchImpl<CCoFrameWorkImpl, Korvalis::IFrameWork>
{
public:
    BEGIN_COM_MAP(CCoFrameWorkImpl)
    COM_INTERFACE_ENTRY(Korvalis::IFrameWork)
    COM_INTERFACE_ENTRY(IDispatch)
    END_COM_MAP()

    BEGIN_DISP_TABLE(CCoFrameWorkImpl)
    DISP_TABLE_PROPGET_BOOL(1, "Available", &CCoFrameWorkImpl::get_Available)
    DISP_TABLE_PROPGET(2, "Path", &CCoFrameWorkImpl::get_Path)
    DISP_TABLE_PROPGET(3, "Collection", &CCoFrameWorkImpl::get_Collection)
    DISP_TABLE_METHOD(4, "SaveCollection", &CCoFrameWorkImpl::SaveCollection)
    DISP_TABLE_METHOD(5, "LoadCollection", &CCoFrameWorkImpl::LoadCollection)
    DISP_TABLE_METHOD(6, "ReplaceTag", &CCoFrameWorkImpl::ReplaceTag)
    DISP_TABLE_METHOD_BOOL(7, "EnumCliparts", &CCoFrameWorkImpl::EnumCliparts)
    DISP_TABLE_METHOD_BOOL(8, "SupportClipart", &CCoFrameWorkImpl::SupportClipart)
    DISP_TABLE_METHOD_BOOL(9, "GetClipartInfo", &CCoFrameWorkImpl::GetClipartInfo)
    DISP_TABLE_METHOD_BOOL(10, "TestClipartByID", &CCoFrameWorkImpl::TestClipartByID)
    DISP_TABLE_METHOD(11, "SaveClipartByID", &CCoFrameWorkImpl::SaveClipartByID)
    END_DISP_TABLE()

    void SetApplication(CCoApplicationImpl* application) { m_application = application; }

    STDMETHODIMP get_Available(VARIANT_BOOL* pVal) override;
    STDMETHODIMP get_Path(BSTR* pVal) override;
    STDMETHODIMP get_Collection(BSTR* pVal) override;
    STDMETHODIMP SaveCollection(BSTR strPath) override;
    // E_FAIL when the file could not be loaded.
    STDMETHODIMP LoadCollection(BSTR strPath) override;
    STDMETHODIMP ReplaceTag(BSTR strTag, BSTR* pVal) override;
    // The clipart members are placeholders: S_OK with every out value empty.
    STDMETHODIMP EnumCliparts(LONG nIndex, BSTR* ClipartId, VARIANT_BOOL* pbResult) override;
    STDMETHODIMP SupportClipart(BSTR ClipartId, VARIANT_BOOL* pbSupport) override;
    STDMETHODIMP GetClipartInfo(BSTR ClipartId, BSTR* pCaption, BSTR* pDesc, LONG* pColorBack, LONG* pColorText,
                                LONG* pWidth, LONG* pHeight, VARIANT_BOOL* pAutoSizeX, VARIANT_BOOL* pAutoSizeY,
                                VARIANT_BOOL* pMultiple) override;
    STDMETHODIMP TestClipartByID(BSTR ClipartId, LONG nIndex, VARIANT_BOOL* pbResult) override;
    STDMETHODIMP SaveClipartByID(BSTR ClipartId, LONG nIndex, BSTR* pPath) override;

private:
    CCoApplicationImpl* m_application = nullptr;
};

class CCoApplicationImpl : public CComObjectRootEx<CComMultiThreadModel>,
                           public CComCoClass<CCoApplicationImpl, &Korvalis::CLSID_Application>,
                           public IDispatchImpl<CCoApplicationImpl, Korvalis::IApplication>
{
public:
    DECLARE_REGISTRY_RESOURCEID(357)
    DECLARE_CLASSFACTORY_SINGLETON(CCoApplicationImpl)
    DECLARE_NOT_AGGREGATABLE(CCoApplicationImpl)

    BEGIN_COM_MAP(CCoApplicationImpl)
    COM_INTERFACE_ENTRY(Korvalis::IApplication)
    COM_INTERFACE_ENTRY(IDispatch)
    END_COM_MAP()

    BEGIN_DISP_TABLE(CCoApplicationImpl)
    DISP_TABLE_PROPGET_BOOL(1, "Visible", &CCoApplicationImpl::get_Visible)
    DISP_TABLE_PROPPUT_BOOL(1, "Visible", &CCoApplicationImpl::put_Visible)
    DISP_TABLE_PROPGET(2, "MainWnd", &CCoApplicationImpl::get_MainWnd)
    DISP_TABLE_PROPGET(3, "DisplayName", &CCoApplicationImpl::get_DisplayName)
    DISP_TABLE_METHOD(4, "GetVersion", &CCoApplicationImpl::GetVersion)
    DISP_TABLE_PROPGET(5, "ApplicationDirectory", &CCoApplicationImpl::get_ApplicationDirectory)
    DISP_TABLE_PROPGET(6, "Sequence", &CCoApplicationImpl::get_Sequence)
    DISP_TABLE_PROPGET(7, "ActiveFrameWork", &CCoApplicationImpl::get_ActiveFrameWork)
    END_DISP_TABLE()

    CCoApplicationImpl();
    ~CCoApplicationImpl();

    // Makes the application object: its count rising from the class object's one reference to
    // two takes the program's OLE lock, falling back to one gives it back.
    static HRESULT WINAPI _CreateInstance(IUnknown* pUnkOuter, REFIID riid, void** ppv);

    STDMETHODIMP get_Visible(VARIANT_BOOL* pVal) override;
    STDMETHODIMP put_Visible(VARIANT_BOOL newVal) override;
    STDMETHODIMP get_MainWnd(LONG_PTR* pVal) override;
    STDMETHODIMP get_DisplayName(BSTR* pVal) override;
    STDMETHODIMP GetVersion(int* pMajor, int* pMinor, int* pBuild) override;
    STDMETHODIMP get_ApplicationDirectory(BSTR* pVal) override;
    STDMETHODIMP get_Sequence(Korvalis::ISequence** pVal) override;
    STDMETHODIMP get_ActiveFrameWork(Korvalis::IFrameWork** pVal) override;

private:
    CComObjectMember<CCoSequenceImpl> m_sequence;
    CComObjectMember<CCoFrameWorkImpl> m_frameWork;
};

// The type library of the program (resource TYPELIB 1) as registry records.
const com::TypeLibDescription& KorvalisTypeLibrary();
} // namespace quarnet
