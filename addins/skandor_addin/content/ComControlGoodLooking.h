#pragma once
// The add-in's layer over the full-control interfaces, shared by its controls:
// - CComControlGoodLooking draws like any control, except that a plain or enhanced metafile keeps
//   the coordinates its container set, so the picture stays a picture of the bounds in the
//   document; any other context is drawn in device pixels at the bounds.
// - IDataObjectGoodLookingImpl hands the control to the container as a plain metafile picture or
//   an enhanced metafile at its extent, drawn as on screen; data sinks go to a holder made on first
//   use.
// - IPersistentStreamInitImpl is the stream persistence (and the storage's stream "Contents") of a
//   control that saves itself as a base-library persistent record.

#include "com/AtlControl.h"
#include "com/ComPtr.h"

namespace quarnet
{
class IPersistent;

// Sizes between container extents (0.01 mm) and pixels at the screen's resolution. A picture made
// for an extent, for the container or asked of a provider, is 1 to 8192 pixels a side.
SIZE ExtentToPicturePixels(const SIZEL& extent);
SIZEL PixelsToHimetric(int width, int height);

class CComControlGoodLooking : public CComControlBase
{
public:
    HRESULT OnDrawAdvanced(HDC hdc, const RECT& bounds) override;
};

class IDataObjectGoodLookingImpl : public IDataObject
{
public:
    STDMETHODIMP GetData(FORMATETC* pformatetcIn, STGMEDIUM* pmedium) override;
    STDMETHODIMP GetDataHere(FORMATETC*, STGMEDIUM*) override { return E_NOTIMPL; }
    STDMETHODIMP QueryGetData(FORMATETC* pformatetc) override;
    STDMETHODIMP GetCanonicalFormatEtc(FORMATETC*, FORMATETC*) override { return E_NOTIMPL; }
    STDMETHODIMP SetData(FORMATETC*, STGMEDIUM*, BOOL) override { return E_NOTIMPL; }
    STDMETHODIMP EnumFormatEtc(DWORD, IEnumFORMATETC** ppenumFormatEtc) override;
    STDMETHODIMP DAdvise(FORMATETC* pformatetc, DWORD advf, IAdviseSink* pAdvSink, DWORD* pdwConnection) override;
    STDMETHODIMP DUnadvise(DWORD dwConnection) override;
    STDMETHODIMP EnumDAdvise(IEnumSTATDATA** ppenumAdvise) override;

    // Tells the data sinks that the data changed.
    void SendOnDataChange(DWORD advf = 0);

protected:
    ~IDataObjectGoodLookingImpl() = default;
    // The control whose drawing and extent are rendered.
    virtual CComControlBase& RenderedControl() = 0;

private:
    CComPtr<IDataAdviseHolder> m_dataAdviseHolder;
};

class IPersistentStreamInitImpl : public IPersistStreamInit, public IPersistStorage
{
public:
    // IPersistStreamInit (IPersist's GetClassID serves both persistences)
    STDMETHODIMP GetClassID(CLSID* pClassID) override;
    STDMETHODIMP IsDirty() override;
    STDMETHODIMP Load(::IStream* pStm) override;
    STDMETHODIMP Save(::IStream* pStm, BOOL fClearDirty) override;
    STDMETHODIMP GetSizeMax(ULARGE_INTEGER*) override { return E_NOTIMPL; }
    STDMETHODIMP InitNew() override;

    // IPersistStorage: the same record in the storage's stream "Contents".
    STDMETHODIMP InitNew(IStorage* pStg) override;
    STDMETHODIMP Load(IStorage* pStg) override;
    STDMETHODIMP Save(IStorage* pStgSave, BOOL fSameAsLoad) override;
    STDMETHODIMP SaveCompleted(IStorage*) override { return S_OK; }
    STDMETHODIMP HandsOffStorage() override { return S_OK; }

protected:
    ~IPersistentStreamInitImpl() = default;
    // The record saved and loaded, the control's dirty state and class.
    virtual IPersistent& PersistentRecord() = 0;
    virtual bool& RequiresSave() = 0;
    virtual const CLSID& PersistClassID() const = 0;
};
} // namespace quarnet
