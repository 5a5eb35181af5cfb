/*
 * Carries report editors, file creators, frame data and editor event sinks between a host and an
 * add-in over COM. A stub class wraps a C++ object and serves it as a dual interface, turning
 * exceptions into HRESULTs; a remote class wraps such an interface and looks like the C++ object
 * again, turning failed HRESULTs back into exceptions. The proxy classes forward typed calls by
 * the same numbers that the stubs list in their dispatch tables. The Create functions build stubs
 * and the Attach functions undo them, giving back the original object when the stub lives in this
 * process. A stub must receive its object through Init before it is called, since its methods use
 * the pointer unchecked.
 */
#include "skandor_logic/ComReportFactory.h"

#include "com/Bstr.h"
#include "com/ComBSTR.h"
#include "com/ComError.h"
#include "com/ComPtr.h"
#include "com/DispatchProxy.h"
#include "com/HGlobal.h"
#include "com/SafeArray.h"
#include "com/Stream.h"
#include "skandor_logic/ComReportDataProvider.h"
#include "skandor_logic/PictureBytes.h"
#include "skandor_logic/ReportCallError.h"
#include "skandor_logic/ReportClient.h"
#include "win/Exception.h"

#include <vector>

namespace quarnet
{
namespace
{
// A BSTR argument made from a text, freed after the call.
class TextArg
{
public:
    explicit TextArg(const CString& text) : m_bstr(com::BstrFromString(text.str())) {}
    ~TextArg() { SysFreeString(m_bstr); }
    // A copy would free the same BSTR twice, so copying is ruled out.
    TextArg(const TextArg&) = delete;
    TextArg& operator=(const TextArg&) = delete;
    // The called method only borrows the string: it stays owned here and is freed when the TextArg
    // goes out of scope, also when the call ends in an exception.
    operator BSTR() const { return m_bstr; }

private:
    BSTR m_bstr;
};

// A failed call of the other side: its COM error, with the error object it sent.
void Check(HRESULT hr, IUnknown* object, REFIID iid)
{
    // Success codes other than S_OK, such as S_FALSE, pass through silently. Otherwise this throws
    // a _com_error, so code after a Check runs only when the call succeeded, and anything that
    // needs manual freeing has to be freed before it.
    if (FAILED(hr))
        _com_issue_errorex(hr, object, iid);
}

// Runs the object's call: a COM error becomes the call's result with its error object naming the
// call; a framework exception E_FAIL. Nothing is thrown across the object.
template <class Call> HRESULT Served(const char* name, Call&& call)
{
    try
    {
        // A failed HRESULT that the call returns by itself goes back unchanged; only thrown errors
        // go through ReportCallError.
        return call();
    }
    catch (const _com_error& e)
    {
        return ReportCallError(e, name);
    }
    catch (CException* e)
    {
        // MFC exceptions are caught by pointer, and the catcher has to delete them.
        e->Delete();
        return ReportCallError(_com_error(E_FAIL), name);
    }
}

// The frame ids as an array of texts, and back.
HRESULT PutFrameIds(const ReportFrameIds& ids, VARIANT* out)
{
    // The variant is made empty first, so on a failed return the caller has nothing to clear.
    VariantInit(out);
    // An empty list still makes an array, with bounds 0 to -1, and not an empty variant.
    // TakeFrameIds reads both forms as no ids.
    SAFEARRAY* array = SafeArrayCreateVector(VT_BSTR, 0, ULONG(ids.size()));
    if (!array)
        return E_OUTOFMEMORY;
    for (LONG i = 0; i < LONG(ids.size()); ++i)
    {
        BSTR text = com::BstrFromString(ids[size_t(i)].str());
        // SafeArrayPutElement stores its own copy of the string, so the local one is freed whether
        // or not the call worked.
        const HRESULT hr = SafeArrayPutElement(array, &i, text);
        SysFreeString(text);
        if (FAILED(hr))
        {
            // Destroying the array also frees the strings already copied into it.
            SafeArrayDestroy(array);
            return hr;
        }
    }
    // The type is set only once the array is complete. From here the variant owns the array, and
    // the caller releases both with VariantClear.
    out->vt = VT_ARRAY | VT_BSTR;
    out->parray = array;
    return S_OK;
}

// Reverses PutFrameIds and replaces whatever ids held. The variant is only read, so its array
// stays with the caller. If an element can't be read, ids keeps the ones before it, so the list is
// usable only after a success code.
HRESULT TakeFrameIds(const VARIANT& in, ReportFrameIds& ids)
{
    ids.clear();
    // Automation callers may pass a variable by reference, which arrives as a variant pointing to
    // another variant. One such level is followed.
    const VARIANT* v = in.vt == (VT_BYREF | VT_VARIANT) && in.pvarVal ? in.pvarVal : &in;
    if (v->vt == VT_EMPTY)
        return S_OK;
    // Only a one-dimensional array of BSTRs is accepted. An array of variants, as script languages
    // tend to build, is refused as a type mismatch.
    if (v->vt != (VT_ARRAY | VT_BSTR) || !v->parray || SafeArrayGetDim(v->parray) != 1)
        return DISP_E_TYPEMISMATCH;
    // These starting values describe an empty range, so the loop does nothing if the bounds can't
    // be read. The lower bound is asked for because it need not be 0: an array with bounds 1 to 3
    // gives three ids, read at indexes 1, 2 and 3.
    LONG low = 0, high = -1;
    SafeArrayGetLBound(v->parray, 1, &low);
    SafeArrayGetUBound(v->parray, 1, &high);
    for (LONG i = low; i <= high; ++i)
    {
        BSTR text = nullptr;
        // The element comes back as a fresh copy of the string, which this loop has to free.
        const HRESULT hr = SafeArrayGetElement(v->parray, &i, &text);
        if (FAILED(hr))
            return hr;
        ids.push_back(com::StringFromBstr(text));
        SysFreeString(text);
    }
    return S_OK;
}

// ---------------------------------------------------------------------------------------------
// Frame data: served by the host, read by the add-in.

class CComReportFrameDataStub : public CComObjectRootEx<CComMultiThreadModel>,
                                public IDispatchImpl<CComReportFrameDataStub, IComReportFrameData>,
                                public ISupportErrorInfoImpl<&IID_IComReportFrameData>
{
public:
    // The numbers in the dispatch table below are the ones ComReportFrameDataProxy calls by, so
    // the two must change together. Methods that take or return a VARIANT_BOOL use the BOOL form
    // of the entry, and the proxy marks the same methods with true.
    BEGIN_COM_MAP(CComReportFrameDataStub)
    COM_INTERFACE_ENTRY(IComReportFrameData)
    COM_INTERFACE_ENTRY(IDispatch)
    COM_INTERFACE_ENTRY(ISupportErrorInfo)
    END_COM_MAP()

    BEGIN_DISP_TABLE(CComReportFrameDataStub)
    DISP_TABLE_METHOD_BOOL(1, "GetImage", &CComReportFrameDataStub::GetImage)
    DISP_TABLE_METHOD(2, "GetFieldValues", &CComReportFrameDataStub::GetFieldValues)
    DISP_TABLE_METHOD(3, "GetNotationsTableData", &CComReportFrameDataStub::GetNotationsTableData)
    END_DISP_TABLE()

    void Init(IReportFrameData* data) { m_data = data; }
    // Lets Attach recover the original object from a stub of this process. The pointer carries no
    // reference of its own, so the caller has to take one while the stub is still alive.
    IReportFrameData* Held() const { return m_data; }

    STDMETHODIMP GetImage(BSTR clipartId, LONG options, LONG allowedOptions, int infraredImageIndex, int objectIndex,
                          LONG width, LONG height, BSTR editorData, VARIANT_BOOL wantPicture, VARIANT* pPicture,
                          int* pResult) override
    {
        if (!pPicture || !pResult)
            return E_POINTER;
        // The outputs get defined values before the size is checked, so a call refused below hands
        // back an empty picture and 0.
        VariantInit(pPicture);
        *pResult = 0;
        // Negative sizes are refused before any drawing starts; a zero width or height goes on to
        // DrawFramePicture.
        if (width < 0 || height < 0)
            return E_INVALIDARG;
        return Served("IReportFrameData::GetImage",
                      [&]
                      {
                          return DrawFramePicture(m_data, clipartId, options, allowedOptions, infraredImageIndex,
                                                  objectIndex, width, height, editorData, wantPicture, pPicture,
                                                  pResult);
                      });
    }
    STDMETHODIMP GetFieldValues(BSTR* pValues) override
    {
        if (!pValues)
            return E_POINTER;
        *pValues = nullptr;
        return Served("IReportFrameData::GetFieldValues",
                      [&]
                      {
                          CRefcountPtr<CReportFieldValueCollection> values;
                          m_data->GetFieldValues(values);
                          // A missing collection is sent as an empty text, which
                          // CRemoteReportFrameData turns back into a null pointer.
                          return PutText(values ? values->ToText() : CString(), pValues);
                      });
    }
    STDMETHODIMP GetNotationsTableData(BSTR* pTable) override
    {
        if (!pTable)
            return E_POINTER;
        *pTable = nullptr;
        return Served("IReportFrameData::GetNotationsTableData",
                      [&]
                      {
                          CRefcountPtr<CNotationsTableData> table;
                          m_data->GetNotationsTableData(table);
                          // As with the field values, no table travels as an empty text.
                          return PutText(table ? table->ToText() : CString(), pTable);
                      });
    }

private:
    // A counted reference, which keeps the frame data alive for as long as the other side holds
    // the stub. MakeStub refuses a null object, so the methods don't test it.
    CRefcountPtr<IReportFrameData> m_data;
};

// The host's frame data as the add-in reads it: values and rows are fetched once, pictures drawn
// by the host on each request.
class CRemoteReportFrameData : public IReportFrameData, public IRefCounterT<CRefCountMultiThreadModel>
{
public:
    explicit CRemoteReportFrameData(IComReportFrameData* object) : m_object(object) {}

    int GetImage(const CReportFrameDataImageParams& params, ::IStream* stream) override
    {
        // The image settings are flattened into plain arguments here, because the parameter object
        // itself can't cross the COM interface.
        const CReportFrameDataImageParams::Traits& traits = params.GetTraits();
        TextArg clipartId(traits.clipartId), editorData(params.GetEditorData());
        VARIANT picture;
        VariantInit(&picture);
        int answer = 0;
        // Without a stream the host is told that no picture is wanted, and only the answer number
        // is of use.
        const HRESULT hr =
            m_object->GetImage(clipartId, LONG(traits.options), LONG(traits.allowedOptions), traits.infraredImageIndex,
                               params.GetObjectIndex(), params.GetPictureSize().cx, params.GetPictureSize().cy,
                               editorData, stream ? VARIANT_TRUE : VARIANT_FALSE, &picture, &answer);
        Check(hr, m_object, IID_IComReportFrameData);
        // The bytes are written only when the host answered with a nonzero result and there is a
        // stream to take them. The outcome is kept and not checked at once, because the picture
        // has to be released first.
        const HRESULT written = answer && stream ? WritePictureBytes(picture, stream) : S_OK;
        VariantClear(&picture);
        // This Check may throw, so it comes after VariantClear; the other way round a failed write
        // would leak the picture.
        Check(written, m_object, IID_IComReportFrameData);
        return answer;
    }
    void GetFieldValues(CRefcountPtr<CReportFieldValueCollection>& out) override
    {
        // A separate flag is needed because a null collection is a valid answer. Testing m_values
        // alone would ask the host again on each call for a frame that has no values.
        if (!m_valuesRead)
        {
            CComBSTR text;
            Check(m_object->GetFieldValues(&text), m_object, IID_IComReportFrameData);
            // An empty text stands for no collection, so m_values stays null and the caller gets
            // null.
            if (const CString read = com::StringFromBstr(text); !read.IsEmpty())
            {
                CRefcountPtr<CReportFieldValueCollection> values(new CReportFieldValueCollection);
                // A text that can't be parsed throws before anything is cached.
                if (!values->FromText(read))
                    _com_issue_error(E_UNEXPECTED);
                m_values = values;
            }
            // Set only after the call and the parsing went well, so a failure is not remembered
            // and the next request asks the host again.
            m_valuesRead = true;
        }
        // Callers share the one cached collection, so a change made through one pointer shows up
        // for the others.
        out = m_values;
    }
    void GetNotationsTableData(CRefcountPtr<CNotationsTableData>& out) override
    {
        // Works like GetFieldValues, with its own flag, so either one can be fetched, or fail,
        // without touching the other.
        if (!m_tableRead)
        {
            CComBSTR text;
            Check(m_object->GetNotationsTableData(&text), m_object, IID_IComReportFrameData);
            if (const CString read = com::StringFromBstr(text); !read.IsEmpty())
            {
                CRefcountPtr<CNotationsTableData> table(new CNotationsTableData);
                if (!table->FromText(read))
                    _com_issue_error(E_UNEXPECTED);
                m_table = table;
            }
            m_tableRead = true;
        }
        out = m_table;
    }

private:
    // Holds a reference on the COM object, so Attach can release the pointer it obtained once this
    // client is built.
    CComPtr<IComReportFrameData> m_object;
    CRefcountPtr<CReportFieldValueCollection> m_values;
    CRefcountPtr<CNotationsTableData> m_table;
    bool m_valuesRead = false, m_tableRead = false;
};

// ---------------------------------------------------------------------------------------------
// Editor event sinks: served by the host, called by the add-in's editor.

class CComReportEditorEventSinkStub : public CComObjectRootEx<CComMultiThreadModel>,
                                      public IDispatchImpl<CComReportEditorEventSinkStub, IComReportEditorEventSink>
{
public:
    BEGIN_COM_MAP(CComReportEditorEventSinkStub)
    COM_INTERFACE_ENTRY(IComReportEditorEventSink)
    COM_INTERFACE_ENTRY(IDispatch)
    END_COM_MAP()

    BEGIN_DISP_TABLE(CComReportEditorEventSinkStub)
    DISP_TABLE_METHOD(1, "OnBeforeEditorClose", &CComReportEditorEventSinkStub::OnBeforeEditorClose)
    DISP_TABLE_METHOD(2, "OnAfterEditorClose", &CComReportEditorEventSinkStub::OnAfterEditorClose)
    END_DISP_TABLE()

    // The host's sink, and the editor it hears about as the host holds it (not counted: the
    // editor removes its sinks before it goes).
    void Init(IReportEditorEventSink* sink, IReportEditor* editor)
    {
        // The sink is counted here, while the editor pointer is stored as it is.
        m_sink = sink;
        m_editor = editor;
    }

    STDMETHODIMP OnBeforeEditorClose() override
    {
        return Served("IReportEditorEventSink::OnBeforeEditorClose",
                      [&]
                      {
                          // The COM call carries no editor argument, so the stub fills in the one
                          // stored by Init. The host's sink thus sees the editor object it knows
                          // and not something made by the add-in.
                          m_sink->OnBeforeEditorClose(m_editor);
                          return S_OK;
                      });
    }
    STDMETHODIMP OnAfterEditorClose() override
    {
        return Served("IReportEditorEventSink::OnAfterEditorClose",
                      [&]
                      {
                          m_sink->OnAfterEditorClose(m_editor);
                          return S_OK;
                      });
    }

private:
    CRefcountPtr<IReportEditorEventSink> m_sink;
    // Counting this pointer would let the host's editor client and this sink keep each other alive
    // for as long as the add-in's editor holds on to the sink.
    IReportEditor* m_editor = nullptr;
};

// The host's sink as the add-in's editor calls it.
class CRemoteEditorEventSink : public IReportEditorEventSink, public IRefCounterT<CRefCountMultiThreadModel>
{
public:
    explicit CRemoteEditorEventSink(IComReportEditorEventSink* object) : m_object(object) {}
    // The editor argument is dropped because the host's stub already knows which editor it belongs
    // to. A failure on the host's side is thrown as a _com_error into the editor that raised the
    // event.
    void OnBeforeEditorClose(IReportEditor*) override
    {
        Check(m_object->OnBeforeEditorClose(), m_object, IID_IComReportEditorEventSink);
    }
    void OnAfterEditorClose(IReportEditor*) override
    {
        Check(m_object->OnAfterEditorClose(), m_object, IID_IComReportEditorEventSink);
    }

private:
    CComPtr<IComReportEditorEventSink> m_object;
};

// ---------------------------------------------------------------------------------------------
// Editors: served by the add-in, held by the host.

class CComReportEditorStub : public CComObjectRootEx<CComMultiThreadModel>,
                             public IDispatchImpl<CComReportEditorStub, IComReportEditor>,
                             public ISupportErrorInfoImpl<&IID_IComReportEditor>
{
public:
    // ComReportEditorProxy calls by the numbers of the table below, so a method can't be
    // renumbered or moved to the BOOL form here alone.
    BEGIN_COM_MAP(CComReportEditorStub)
    COM_INTERFACE_ENTRY(IComReportEditor)
    COM_INTERFACE_ENTRY(IDispatch)
    COM_INTERFACE_ENTRY(ISupportErrorInfo)
    END_COM_MAP()

    BEGIN_DISP_TABLE(CComReportEditorStub)
    DISP_TABLE_METHOD_BOOL(1, "IsVisible", &CComReportEditorStub::IsVisible)
    DISP_TABLE_METHOD_BOOL(2, "SetVisible", &CComReportEditorStub::SetVisible)
    DISP_TABLE_METHOD(3, "GetWindowHandle", &CComReportEditorStub::GetWindowHandle)
    DISP_TABLE_METHOD(4, "Save", &CComReportEditorStub::Save)
    DISP_TABLE_METHOD_BOOL(5, "Close", &CComReportEditorStub::Close)
    DISP_TABLE_METHOD(6, "AddEventSink", &CComReportEditorStub::AddEventSink)
    DISP_TABLE_METHOD(7, "RemoveEventSink", &CComReportEditorStub::RemoveEventSink)
    END_DISP_TABLE()

    void Init(IReportEditor* editor) { m_editor = editor; }
    IReportEditor* Held() const { return m_editor; }

    STDMETHODIMP IsVisible(VARIANT_BOOL* pVisible) override
    {
        if (!pVisible)
            return E_POINTER;
        *pVisible = VARIANT_FALSE;
        return Served("IReportEditor::IsVisible",
                      [&]
                      {
                          *pVisible = m_editor->IsVisible() ? VARIANT_TRUE : VARIANT_FALSE;
                          return S_OK;
                      });
    }
    STDMETHODIMP SetVisible(VARIANT_BOOL visible) override
    {
        return Served("IReportEditor::SetVisible",
                      [&]
                      {
                          // Comparing with VARIANT_FALSE treats any nonzero value as true, so
                          // callers that send 1 and not the COM value -1 also work.
                          m_editor->SetVisible(visible != VARIANT_FALSE);
                          return S_OK;
                      });
    }
    STDMETHODIMP GetWindowHandle(LONG_PTR* pHandle) override
    {
        if (!pHandle)
            return E_POINTER;
        *pHandle = 0;
        // The handle crosses as an integer of pointer size. Windows handles of this kind are valid
        // in other processes too, so the host can use the number as an HWND.
        return Served("IReportEditor::GetWindowHandle",
                      [&]
                      {
                          *pHandle = reinterpret_cast<LONG_PTR>(m_editor->GetWindowHandle());
                          return S_OK;
                      });
    }
    STDMETHODIMP Save(BSTR path) override
    {
        return Served("IReportEditor::Save",
                      [&]
                      {
                          m_editor->Save(com::StringFromBstr(path));
                          return S_OK;
                      });
    }
    STDMETHODIMP Close(VARIANT_BOOL noPrompt) override
    {
        return Served("IReportEditor::Close",
                      [&]
                      {
                          m_editor->Close(noPrompt != VARIANT_FALSE);
                          return S_OK;
                      });
    }
    STDMETHODIMP AddEventSink(IDispatch* sink, LONG* pCookie) override
    {
        if (!pCookie)
            return E_POINTER;
        *pCookie = 0;
        CComPtr<IComReportEditorEventSink> typed;
        // The sink arrives as a plain IDispatch and must offer the event interface. A null pointer
        // or an object without it is refused here, before the editor hears of it.
        if (!sink || FAILED(sink->QueryInterface(IID_IComReportEditorEventSink, reinterpret_cast<void**>(&typed))))
            return E_INVALIDARG;
        return Served("IReportEditor::AddEventSink",
                      [&]
                      {
                          // The wrapper takes its own reference on the sink, so it outlives the
                          // local pointer. Unlike Attach, this wraps the sink even when it is a
                          // stub of this process.
                          CRefcountPtr<IReportEditorEventSink> remote(new CRemoteEditorEventSink(typed));
                          DWORD cookie = 0;
                          m_editor->AddEventSink(remote, cookie);
                          *pCookie = LONG(cookie);
                          return S_OK;
                      });
    }
    STDMETHODIMP RemoveEventSink(LONG cookie) override
    {
        return Served("IReportEditor::RemoveEventSink",
                      [&]
                      {
                          // The cookie is unsigned in C++ and signed in COM, and the two casts
                          // cancel out. For example, 0x80000001 travels as -2147483647 and is
                          // 0x80000001 again here.
                          m_editor->RemoveEventSink(DWORD(cookie));
                          return S_OK;
                      });
    }

private:
    // Counted, so the add-in's editor lives at least as long as the stub that the host holds.
    CRefcountPtr<IReportEditor> m_editor;
};

// The host's view of an editor served by CComReportEditorStub. Each operation becomes one COM
// call, and a failed one is thrown as a _com_error, so callers must expect exceptions even from
// simple queries such as IsVisible.
class CRemoteReportEditor : public IReportEditor, public IRefCounterT<CRefCountMultiThreadModel>
{
public:
    explicit CRemoteReportEditor(IComReportEditor* object) : m_object(object) {}

    bool IsVisible() override
    {
        VARIANT_BOOL visible = VARIANT_FALSE;
        Check(m_object->IsVisible(&visible), m_object, IID_IComReportEditor);
        return visible != VARIANT_FALSE;
    }
    void SetVisible(bool visible) override
    {
        Check(m_object->SetVisible(visible ? VARIANT_TRUE : VARIANT_FALSE), m_object, IID_IComReportEditor);
    }
    HWND GetWindowHandle() override
    {
        LONG_PTR handle = 0;
        Check(m_object->GetWindowHandle(&handle), m_object, IID_IComReportEditor);
        return reinterpret_cast<HWND>(handle);
    }
    void Save(const CString& path) override
    {
        TextArg text(path);
        Check(m_object->Save(text), m_object, IID_IComReportEditor);
    }
    void Close(bool noPrompt) override
    {
        Check(m_object->Close(noPrompt ? VARIANT_TRUE : VARIANT_FALSE), m_object, IID_IComReportEditor);
    }
    void AddEventSink(IReportEditorEventSink* sink, DWORD& cookie) override
    {
        // The cookie is cleared first, so it reads 0 after a null sink, which is ignored without a
        // call, and also after a failure that throws.
        cookie = 0;
        if (!sink)
            return;
        CComObject<CComReportEditorEventSinkStub>* stub = nullptr;
        Check(CComObject<CComReportEditorEventSinkStub>::CreateInstance(&stub), nullptr, IID_IUnknown);
        // CreateInstance returns an object with a count of zero. Without this reference, the first
        // AddRef and Release pair made during the call would delete the stub while it is still in
        // use.
        stub->AddRef();
        // Passes this client as the editor, so the host's sink is later called with the same
        // object it was added to.
        stub->Init(sink, this);
        LONG answer = 0;
        const HRESULT hr = m_object->AddEventSink(static_cast<IDispatch*>(stub), &answer);
        // Gives up the local reference before the result is checked, so a throwing Check leaks
        // nothing. From here the stub lives only through references taken by the other side; if
        // none was taken, it is deleted now.
        stub->Release();
        Check(hr, m_object, IID_IComReportEditor);
        cookie = DWORD(answer);
    }
    void RemoveEventSink(DWORD cookie) override
    {
        Check(m_object->RemoveEventSink(LONG(cookie)), m_object, IID_IComReportEditor);
    }

private:
    CComPtr<IComReportEditor> m_object;
};

// ---------------------------------------------------------------------------------------------
// File creators: served by the add-in, driven by the host.

class CComReportFileCreatorStub : public CComObjectRootEx<CComMultiThreadModel>,
                                  public IDispatchImpl<CComReportFileCreatorStub, IComReportFileCreator>,
                                  public ISupportErrorInfoImpl<&IID_IComReportFileCreator>
{
public:
    // The table below has to agree with the numbers in ComReportFileCreatorProxy, as for the
    // editor.
    BEGIN_COM_MAP(CComReportFileCreatorStub)
    COM_INTERFACE_ENTRY(IComReportFileCreator)
    COM_INTERFACE_ENTRY(IDispatch)
    COM_INTERFACE_ENTRY(ISupportErrorInfo)
    END_COM_MAP()

    BEGIN_DISP_TABLE(CComReportFileCreatorStub)
    DISP_TABLE_METHOD_BOOL(1, "IsVisible", &CComReportFileCreatorStub::IsVisible)
    DISP_TABLE_METHOD_BOOL(2, "SetVisible", &CComReportFileCreatorStub::SetVisible)
    DISP_TABLE_METHOD(3, "GetWindowHandle", &CComReportFileCreatorStub::GetWindowHandle)
    DISP_TABLE_METHOD(4, "AddFrame", &CComReportFileCreatorStub::AddFrame)
    DISP_TABLE_METHOD(5, "Finish", &CComReportFileCreatorStub::Finish)
    DISP_TABLE_METHOD(6, "Abort", &CComReportFileCreatorStub::Abort)
    END_DISP_TABLE()

    void Init(IReportFileCreator* creator) { m_creator = creator; }
    // Used by Attach to skip the COM layer when creator and caller share a process. The returned
    // pointer is not counted.
    IReportFileCreator* Held() const { return m_creator; }

    STDMETHODIMP IsVisible(VARIANT_BOOL* pVisible) override
    {
        if (!pVisible)
            return E_POINTER;
        *pVisible = VARIANT_FALSE;
        return Served("IReportFileCreator::IsVisible",
                      [&]
                      {
                          *pVisible = m_creator->IsVisible() ? VARIANT_TRUE : VARIANT_FALSE;
                          return S_OK;
                      });
    }
    STDMETHODIMP SetVisible(VARIANT_BOOL visible) override
    {
        return Served("IReportFileCreator::SetVisible",
                      [&]
                      {
                          m_creator->SetVisible(visible != VARIANT_FALSE);
                          return S_OK;
                      });
    }
    STDMETHODIMP GetWindowHandle(LONG_PTR* pHandle) override
    {
        if (!pHandle)
            return E_POINTER;
        *pHandle = 0;
        return Served("IReportFileCreator::GetWindowHandle",
                      [&]
                      {
                          *pHandle = reinterpret_cast<LONG_PTR>(m_creator->GetWindowHandle());
                          return S_OK;
                      });
    }
    STDMETHODIMP AddFrame(VARIANT frameIds, IDispatch* frameData) override
    {
        ReportFrameIds ids;
        // The ids are unpacked before the creator is involved, so a wrongly shaped array returns
        // its error without adding a frame.
        const HRESULT read = TakeFrameIds(frameIds, ids);
        if (FAILED(read))
            return read;
        return Served("IReportFileCreator::AddFrame",
                      [&]
                      {
                          CRefcountPtr<IReportFrameData> data;
                          // A null object is allowed and reaches the creator as null frame data.
                          // An object that lacks the frame data interface is an error. Frame data
                          // served from this same process is unwrapped to the original object, so
                          // its pictures and values are read without a COM call.
                          if (frameData && !AttachReportFrameData(frameData, data))
                              return E_INVALIDARG;
                          m_creator->AddFrame(ids, data);
                          return S_OK;
                      });
    }
    STDMETHODIMP Finish(IDispatch** pEditor) override
    {
        if (!pEditor)
            return E_POINTER;
        *pEditor = nullptr;
        return Served("IReportFileCreator::Finish",
                      [&]
                      {
                          CRefcountPtr<IReportEditor> editor;
                          m_creator->Finish(editor);
                          // A creator may finish without an editor; that is a success with a null
                          // output. Otherwise the editor is wrapped in a new stub whose single
                          // reference goes to the caller.
                          return editor ? CreateComReportEditor(editor, pEditor) : S_OK;
                      });
    }
    STDMETHODIMP Abort() override
    {
        return Served("IReportFileCreator::Abort",
                      [&]
                      {
                          m_creator->Abort();
                          return S_OK;
                      });
    }

private:
    // Keeps the creator alive until the host releases the stub.
    CRefcountPtr<IReportFileCreator> m_creator;
};

// The host's view of a file creator served by CComReportFileCreatorStub, with the same rule as the
// editor client: a failed call is thrown.
class CRemoteReportFileCreator : public IReportFileCreator, public IRefCounterT<CRefCountMultiThreadModel>
{
public:
    explicit CRemoteReportFileCreator(IComReportFileCreator* object) : m_object(object) {}

    bool IsVisible() override
    {
        VARIANT_BOOL visible = VARIANT_FALSE;
        Check(m_object->IsVisible(&visible), m_object, IID_IComReportFileCreator);
        return visible != VARIANT_FALSE;
    }
    void SetVisible(bool visible) override
    {
        Check(m_object->SetVisible(visible ? VARIANT_TRUE : VARIANT_FALSE), m_object, IID_IComReportFileCreator);
    }
    HWND GetWindowHandle() override
    {
        LONG_PTR handle = 0;
        Check(m_object->GetWindowHandle(&handle), m_object, IID_IComReportFileCreator);
        return reinterpret_cast<HWND>(handle);
    }
    void AddFrame(const ReportFrameIds& frame, IReportFrameData* frameData) override
    {
        VARIANT ids;
        // Throwing here is harmless, because PutFrameIds leaves the variant empty when it fails.
        Check(PutFrameIds(frame, &ids), nullptr, IID_IUnknown);
        CComPtr<IDispatch> data;
        // Absent frame data is sent as a null object. Real frame data gets a stub for this call,
        // and the local pointer drops its reference on return, so the add-in must hold its own to
        // read the data later.
        HRESULT hr = frameData ? CreateComReportFrameData(frameData, &data) : S_OK;
        // The frame is sent only if the stub could be made; otherwise its error code falls through
        // to the Check below.
        if (SUCCEEDED(hr))
            hr = m_object->AddFrame(ids, data);
        // The id array is freed before the result is checked, because Check leaves by an exception
        // on failure.
        VariantClear(&ids);
        Check(hr, m_object, IID_IComReportFileCreator);
    }
    void Finish(CRefcountPtr<IReportEditor>& editor) override
    {
        CComPtr<IDispatch> object;
        Check(m_object->Finish(&object), m_object, IID_IComReportFileCreator);
        // Clears what the caller passed in, so a finish without an editor returns null and not an
        // older editor. If the call itself failed, the throw above leaves the caller's pointer as
        // it was.
        editor = nullptr;
        // An object that came back but is no report editor is thrown as an error, so it can't be
        // mistaken for the case of no editor.
        if (object && !AttachReportEditor(object, editor))
            _com_issue_error(E_NOINTERFACE);
    }
    void Abort() override { Check(m_object->Abort(), m_object, IID_IComReportFileCreator); }

private:
    CComPtr<IComReportFileCreator> m_object;
};

// Forwards typed calls by number. The numbers must match the dispatch table of
// CComReportEditorStub, and the form with true belongs to the methods listed there as BOOL: 1, 2
// and 5. Output pointers go last, through MethodRet.
class ComReportEditorProxy : public com::DualProxy<IComReportEditor>
{
public:
    using DualProxy::DualProxy;
    STDMETHODIMP IsVisible(VARIANT_BOOL* pVisible) override { return MethodRet<true>(1, pVisible); }
    STDMETHODIMP SetVisible(VARIANT_BOOL visible) override { return Method<true>(2, visible); }
    STDMETHODIMP GetWindowHandle(LONG_PTR* pHandle) override { return MethodRet(3, pHandle); }
    STDMETHODIMP Save(BSTR path) override { return Method(4, path); }
    STDMETHODIMP Close(VARIANT_BOOL noPrompt) override { return Method<true>(5, noPrompt); }
    STDMETHODIMP AddEventSink(IDispatch* sink, LONG* pCookie) override { return MethodRet(6, sink, pCookie); }
    STDMETHODIMP RemoveEventSink(LONG cookie) override { return Method(7, cookie); }
};

// Numbers 1 and 2 are the entries of CComReportEditorEventSinkStub. Swapping them would tell the
// host that the editor has closed before it does.
class ComReportEditorEventSinkProxy : public com::DualProxy<IComReportEditorEventSink>
{
public:
    using DualProxy::DualProxy;
    STDMETHODIMP OnBeforeEditorClose() override { return Method(1); }
    STDMETHODIMP OnAfterEditorClose() override { return Method(2); }
};

// Follows the table of CComReportFileCreatorStub, where only 1 and 2 are BOOL entries.
class ComReportFileCreatorProxy : public com::DualProxy<IComReportFileCreator>
{
public:
    using DualProxy::DualProxy;
    STDMETHODIMP IsVisible(VARIANT_BOOL* pVisible) override { return MethodRet<true>(1, pVisible); }
    STDMETHODIMP SetVisible(VARIANT_BOOL visible) override { return Method<true>(2, visible); }
    STDMETHODIMP GetWindowHandle(LONG_PTR* pHandle) override { return MethodRet(3, pHandle); }
    STDMETHODIMP AddFrame(VARIANT frameIds, IDispatch* frameData) override { return Method(4, frameIds, frameData); }
    STDMETHODIMP Finish(IDispatch** pEditor) override { return MethodRet(5, pEditor); }
    STDMETHODIMP Abort() override { return Method(6); }
};

// Follows the table of CComReportFrameDataStub, where only GetImage is a BOOL entry because of its
// wantPicture argument.
class ComReportFrameDataProxy : public com::DualProxy<IComReportFrameData>
{
public:
    using DualProxy::DualProxy;
    STDMETHODIMP GetImage(BSTR clipartId, LONG options, LONG allowedOptions, int infraredImageIndex, int objectIndex,
                          LONG width, LONG height, BSTR editorData, VARIANT_BOOL wantPicture, VARIANT* pPicture,
                          int* pResult) override
    {
        // Arguments are passed on in the order of the interface, with the two outputs at the end.
        return MethodRet<true>(1, clipartId, options, allowedOptions, infraredImageIndex, objectIndex, width, height,
                               editorData, wantPicture, pPicture, pResult);
    }
    STDMETHODIMP GetFieldValues(BSTR* pValues) override { return MethodRet(2, pValues); }
    STDMETHODIMP GetNotationsTableData(BSTR* pTable) override { return MethodRet(3, pTable); }
};

// A new stub of the class serving the object, handed out as its IDispatch.
template <class Stub, class Object> HRESULT MakeStub(Object* held, IDispatch** out)
{
    if (!out)
        return E_POINTER;
    *out = nullptr;
    // Refusing null here is what lets the stub methods use their object without a test.
    if (!held)
        return E_INVALIDARG;
    CComObject<Stub>* stub = nullptr;
    const HRESULT hr = CComObject<Stub>::CreateInstance(&stub);
    if (FAILED(hr))
        return hr;
    // The object is set before the stub is handed out, so no caller can reach a stub without one.
    stub->Init(held);
    // The new object starts with a count of zero; this one reference belongs to the caller, who
    // has to release it.
    stub->AddRef();
    *out = static_cast<IDispatch*>(stub);
    return S_OK;
}

// The C++ object behind an automation object: this process's stub gives its own back, another
// object of the interface gets a client.
template <class Stub, class Client, class Interface, class Object>
bool Attach(IUnknown* object, REFIID iid, CRefcountPtr<Object>& out)
{
    Interface* typed = nullptr;
    // A null object or one without the interface returns false and leaves out untouched.
    if (!object || FAILED(object->QueryInterface(iid, reinterpret_cast<void**>(&typed))) || !typed)
        return false;
    // The cast succeeds only for a stub object living in this process. Taking its held object
    // avoids a client wrapped around a stub, and gives the caller the very object that was served,
    // so comparing pointers still works.
    if (auto* stub = dynamic_cast<Stub*>(typed))
        out = stub->Held();
    else
        out = new Client(typed);
    // Balances the QueryInterface above. It has to come last: a client has taken its own reference
    // by now, and a held object has been counted by out.
    typed->Release();
    return out != nullptr;
}
} // namespace

QUARNET_DUAL_PROXY(IComReportEditor, ComReportEditorProxy)
QUARNET_DUAL_PROXY(IComReportEditorEventSink, ComReportEditorEventSinkProxy)
QUARNET_DUAL_PROXY(IComReportFileCreator, ComReportFileCreatorProxy)
QUARNET_DUAL_PROXY(IComReportFrameData, ComReportFrameDataProxy)

HRESULT CreateComReportEditor(IReportEditor* editor, IDispatch** object)
{
    // Each call makes a new stub, so serving one editor twice gives two COM objects, though both
    // lead back to the same editor.
    return MakeStub<CComReportEditorStub>(editor, object);
}

HRESULT CreateComReportFileCreator(IReportFileCreator* creator, IDispatch** object)
{
    return MakeStub<CComReportFileCreatorStub>(creator, object);
}

HRESULT CreateComReportFrameData(IReportFrameData* frameData, IDispatch** object)
{
    return MakeStub<CComReportFrameDataStub>(frameData, object);
}

// On success the result is either the original editor or a new client for a foreign object. False
// means that the object is null or not a report editor.
bool AttachReportEditor(IUnknown* object, CRefcountPtr<IReportEditor>& editor)
{
    return Attach<CComReportEditorStub, CRemoteReportEditor, IComReportEditor>(object, IID_IComReportEditor, editor);
}

bool AttachReportFileCreator(IUnknown* object, CRefcountPtr<IReportFileCreator>& creator)
{
    return Attach<CComReportFileCreatorStub, CRemoteReportFileCreator, IComReportFileCreator>(
        object, IID_IComReportFileCreator, creator);
}

bool AttachReportFrameData(IUnknown* object, CRefcountPtr<IReportFrameData>& frameData)
{
    return Attach<CComReportFrameDataStub, CRemoteReportFrameData, IComReportFrameData>(object, IID_IComReportFrameData,
                                                                                        frameData);
}

CComPtr<IDispatch> ComReportDataProviderOf(IReportDataProvider* provider)
{
    CComPtr<IDispatch> object;
    // No provider gives an empty pointer, which is no error; a provider that can't be wrapped
    // throws.
    if (!provider)
        return object;
    CComObject<IComReportDataProviderImpl>* served = nullptr;
    Check(CComObject<IComReportDataProviderImpl>::CreateInstance(&served), nullptr, IID_IUnknown);
    // Holds the new object, whose count starts at zero, until the smart pointer has taken its own
    // reference; the Release below then leaves the returned pointer as the owner.
    served->AddRef();
    served->Init(provider);
    object = static_cast<IDispatch*>(served);
    served->Release();
    return object;
}

// Reverses ComReportDataProviderOf. A null object gives null, while an object that can't be
// attached as a provider throws E_NOINTERFACE, so callers can tell the two apart.
CRefcountPtr<IReportDataProvider> ReportDataProviderOf(IDispatch* object)
{
    CRefcountPtr<IReportDataProvider> provider;
    if (!object)
        return provider;
    // A provider object of this process gives its own provider back.
    CComPtr<IComReportDataProvider> typed;
    if (SUCCEEDED(object->QueryInterface(IID_IComReportDataProvider, reinterpret_cast<void**>(&typed))) && typed)
        if (auto* local = dynamic_cast<IComReportDataProviderImpl*>(static_cast<IComReportDataProvider*>(typed)))
            if (local->GetProvider())
                return CRefcountPtr<IReportDataProvider>(local->GetProvider());
    // Reached for objects that are not this process's own provider implementation, and for one
    // that holds no provider.
    if (!AttachReportDataProvider(object, provider))
        _com_issue_error(E_NOINTERFACE);
    return provider;
}
} // namespace quarnet
