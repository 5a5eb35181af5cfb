#pragma once
// The interfaces between an embedded object (a control) and the document that holds it: the
// container's client site, the object's own OLE interface, its drawing and its data with the
// advise sinks told of their changes (and the holder that keeps a data object's sinks). What the
// embedding never uses here (monikers, verb lists) is declared as opaque interfaces so the tables
// keep their order.

#include "com/HGlobal.h"
#include "com/Persist.h"
#include "win/OleEnums.h"

#include <string>

struct HDC__;
typedef HDC__* HDC;
struct LOGPALETTE;

struct RECTL
{
    LONG left;
    LONG top;
    LONG right;
    LONG bottom;
};
typedef RECTL* LPRECTL;
typedef const RECTL* LPCRECTL;
struct SIZEL
{
    LONG cx;
    LONG cy;
};
typedef SIZEL* LPSIZEL;

extern const IID IID_IOleClientSite;
extern const IID IID_IParseDisplayName;
extern const IID IID_IOleContainer;
extern const IID IID_IOleObject;
extern const IID IID_IViewObject;
extern const IID IID_IViewObject2;
extern const IID IID_IViewObjectEx;
extern const IID IID_IDataObject;

// Opaque: declared only so that the members that take them keep their places.
struct IMoniker : public IUnknown
{
protected:
    ~IMoniker() = default;
};
struct IBindCtx : public IUnknown
{
protected:
    ~IBindCtx() = default;
};
struct FORMATETC;
struct STGMEDIUM;
// Told by an object that its data or its view changed.
struct IAdviseSink : public IUnknown
{
    STDMETHOD_(void, OnDataChange)(FORMATETC* pFormatetc, STGMEDIUM* pStgmed) = 0;
    STDMETHOD_(void, OnViewChange)(DWORD dwAspect, LONG lindex) = 0;
    STDMETHOD_(void, OnRename)(IMoniker* pmk) = 0;
    STDMETHOD_(void, OnSave)() = 0;
    STDMETHOD_(void, OnClose)() = 0;

protected:
    ~IAdviseSink() = default;
};
struct IEnumOLEVERB : public IUnknown
{
protected:
    ~IEnumOLEVERB() = default;
};
struct IEnumSTATDATA : public IUnknown
{
protected:
    ~IEnumSTATDATA() = default;
};
struct IEnumFORMATETC : public IUnknown
{
protected:
    ~IEnumFORMATETC() = default;
};
struct IEnumUnknown : public IUnknown
{
protected:
    ~IEnumUnknown() = default;
};
struct IDataObject;

enum OLEGETMONIKER
{
    OLEGETMONIKER_ONLYIFTHERE = 1,
    OLEGETMONIKER_FORCEASSIGN = 2
};

// Refusals of data transfers: a format or a medium the object does not render.
#define DV_E_FORMATETC ((HRESULT)0x80040064L)
#define DV_E_TYMED ((HRESULT)0x80040069L)

// Clipboard formats and media of data transfers.
typedef WORD CLIPFORMAT;
#define CF_BITMAP 2
#define CF_METAFILEPICT 3
#define CF_DIB 8
#define CF_ENHMETAFILE 14

enum TYMED
{
    TYMED_NULL = 0,
    TYMED_HGLOBAL = 1,
    TYMED_FILE = 2,
    TYMED_ISTREAM = 4,
    TYMED_ISTORAGE = 8,
    TYMED_GDI = 16,
    TYMED_MFPICT = 32,
    TYMED_ENHMF = 64
};

struct DVTARGETDEVICE;

struct FORMATETC
{
    CLIPFORMAT cfFormat;
    DVTARGETDEVICE* ptd;
    DWORD dwAspect;
    LONG lindex;
    DWORD tymed;
};

struct STGMEDIUM
{
    DWORD tymed;
    union
    {
        void* hBitmap;
        void* hMetaFilePict;
        void* hEnhMetaFile;
        HGLOBAL hGlobal;
        LPOLESTR lpszFileName;
        IStream* pstm;
        IStorage* pstg;
    };
    IUnknown* pUnkForRelease;
};

struct IOleContainer;

// The container's side of one embedded object.
struct IOleClientSite : public IUnknown
{
    STDMETHOD(SaveObject)() = 0;
    STDMETHOD(GetMoniker)(DWORD dwAssign, DWORD dwWhichMoniker, IMoniker** ppmk) = 0;
    STDMETHOD(GetContainer)(IOleContainer** ppContainer) = 0;
    STDMETHOD(ShowObject)() = 0;
    STDMETHOD(OnShowWindow)(BOOL fShow) = 0;
    STDMETHOD(RequestNewObjectLayout)() = 0;

protected:
    ~IOleClientSite() = default;
};

struct IParseDisplayName : public IUnknown
{
    STDMETHOD(ParseDisplayName)(IBindCtx* pbc, LPOLESTR pszDisplayName, ULONG* pchEaten, IMoniker** ppmkOut) = 0;

protected:
    ~IParseDisplayName() = default;
};

// The document holding embedded objects.
struct IOleContainer : public IParseDisplayName
{
    STDMETHOD(EnumObjects)(DWORD grfFlags, IEnumUnknown** ppenum) = 0;
    STDMETHOD(LockContainer)(BOOL fLock) = 0;

protected:
    ~IOleContainer() = default;
};

struct IOleObject : public IUnknown
{
    STDMETHOD(SetClientSite)(IOleClientSite* pClientSite) = 0;
    STDMETHOD(GetClientSite)(IOleClientSite** ppClientSite) = 0;
    STDMETHOD(SetHostNames)(LPCOLESTR szContainerApp, LPCOLESTR szContainerObj) = 0;
    STDMETHOD(Close)(DWORD dwSaveOption) = 0;
    STDMETHOD(SetMoniker)(DWORD dwWhichMoniker, IMoniker* pmk) = 0;
    STDMETHOD(GetMoniker)(DWORD dwAssign, DWORD dwWhichMoniker, IMoniker** ppmk) = 0;
    STDMETHOD(InitFromData)(IDataObject* pDataObject, BOOL fCreation, DWORD dwReserved) = 0;
    STDMETHOD(GetClipboardData)(DWORD dwReserved, IDataObject** ppDataObject) = 0;
    STDMETHOD(DoVerb)
    (LONG iVerb, void* lpmsg, IOleClientSite* pActiveSite, LONG lindex, void* hwndParent, LPCRECT lprcPosRect) = 0;
    STDMETHOD(EnumVerbs)(IEnumOLEVERB** ppEnumOleVerb) = 0;
    STDMETHOD(Update)() = 0;
    STDMETHOD(IsUpToDate)() = 0;
    STDMETHOD(GetUserClassID)(CLSID* pClsid) = 0;
    STDMETHOD(GetUserType)(DWORD dwFormOfType, LPOLESTR* pszUserType) = 0;
    STDMETHOD(SetExtent)(DWORD dwDrawAspect, SIZEL* psizel) = 0;
    STDMETHOD(GetExtent)(DWORD dwDrawAspect, SIZEL* psizel) = 0;
    STDMETHOD(Advise)(IAdviseSink* pAdvSink, DWORD* pdwConnection) = 0;
    STDMETHOD(Unadvise)(DWORD dwConnection) = 0;
    STDMETHOD(EnumAdvise)(IEnumSTATDATA** ppenumAdvise) = 0;
    STDMETHOD(GetMiscStatus)(DWORD dwAspect, DWORD* pdwStatus) = 0;
    STDMETHOD(SetColorScheme)(LOGPALETTE* pLogpal) = 0;

protected:
    ~IOleObject() = default;
};

// Drawing of an object into a device context; bounds in the context's logical units.
struct IViewObject : public IUnknown
{
    STDMETHOD(Draw)
    (DWORD dwDrawAspect, LONG lindex, void* pvAspect, DVTARGETDEVICE* ptd, HDC hdcTargetDev, HDC hdcDraw,
     LPCRECTL lprcBounds, LPCRECTL lprcWBounds, BOOL (*pfnContinue)(ULONG_PTR dwContinue), ULONG_PTR dwContinue) = 0;
    STDMETHOD(GetColorSet)
    (DWORD dwDrawAspect, LONG lindex, void* pvAspect, DVTARGETDEVICE* ptd, HDC hicTargetDev,
     LOGPALETTE** ppColorSet) = 0;
    STDMETHOD(Freeze)(DWORD dwDrawAspect, LONG lindex, void* pvAspect, DWORD* pdwFreeze) = 0;
    STDMETHOD(Unfreeze)(DWORD dwFreeze) = 0;
    STDMETHOD(SetAdvise)(DWORD aspects, DWORD advf, IAdviseSink* pAdvSink) = 0;
    STDMETHOD(GetAdvise)(DWORD* pAspects, DWORD* pAdvf, IAdviseSink** ppAdvSink) = 0;

protected:
    ~IViewObject() = default;
};

struct IViewObject2 : public IViewObject
{
    STDMETHOD(GetExtent)(DWORD dwDrawAspect, LONG lindex, DVTARGETDEVICE* ptd, LPSIZEL lpsizel) = 0;

protected:
    ~IViewObject2() = default;
};

struct IViewObjectEx : public IViewObject2
{
    STDMETHOD(GetRect)(DWORD dwAspect, LPRECTL pRect) = 0;
    STDMETHOD(GetViewStatus)(DWORD* pdwStatus) = 0;
    STDMETHOD(QueryHitPoint)(DWORD dwAspect, LPCRECT pRectBounds, POINT ptlLoc, LONG lCloseHint, DWORD* pHitResult) = 0;
    STDMETHOD(QueryHitRect)
    (DWORD dwAspect, LPCRECT pRectBounds, LPCRECT pRectLoc, LONG lCloseHint, DWORD* pHitResult) = 0;
    STDMETHOD(GetNaturalExtent)
    (DWORD dwAspect, LONG lindex, DVTARGETDEVICE* ptd, HDC hicTargetDev, void* pExtentInfo, LPSIZEL pSizel) = 0;

protected:
    ~IViewObjectEx() = default;
};

struct IDataObject : public IUnknown
{
    STDMETHOD(GetData)(FORMATETC* pformatetcIn, STGMEDIUM* pmedium) = 0;
    STDMETHOD(GetDataHere)(FORMATETC* pformatetc, STGMEDIUM* pmedium) = 0;
    STDMETHOD(QueryGetData)(FORMATETC* pformatetc) = 0;
    STDMETHOD(GetCanonicalFormatEtc)(FORMATETC* pformatectIn, FORMATETC* pformatetcOut) = 0;
    STDMETHOD(SetData)(FORMATETC* pformatetc, STGMEDIUM* pmedium, BOOL fRelease) = 0;
    STDMETHOD(EnumFormatEtc)(DWORD dwDirection, IEnumFORMATETC** ppenumFormatEtc) = 0;
    STDMETHOD(DAdvise)(FORMATETC* pformatetc, DWORD advf, IAdviseSink* pAdvSink, DWORD* pdwConnection) = 0;
    STDMETHOD(DUnadvise)(DWORD dwConnection) = 0;
    STDMETHOD(EnumDAdvise)(IEnumSTATDATA** ppenumAdvise) = 0;

protected:
    ~IDataObject() = default;
};

QUARNET_INTERFACE_ID(IOleClientSite, IID_IOleClientSite)
QUARNET_INTERFACE_ID(IParseDisplayName, IID_IParseDisplayName)
QUARNET_INTERFACE_ID(IOleContainer, IID_IOleContainer)
QUARNET_INTERFACE_ID(IOleObject, IID_IOleObject)
QUARNET_INTERFACE_ID(IViewObject, IID_IViewObject)
QUARNET_INTERFACE_ID(IViewObject2, IID_IViewObject2)
QUARNET_INTERFACE_ID(IViewObjectEx, IID_IViewObjectEx)
QUARNET_INTERFACE_ID(IDataObject, IID_IDataObject)

// Advice flags of data sinks: no data with the notification, notify once, notify at once.
enum ADVF
{
    ADVF_NODATA = 1,
    ADVF_PRIMEFIRST = 2,
    ADVF_ONLYONCE = 4
};
#define OLE_E_ADVISENOTSUPPORTED ((HRESULT)0x80040003L)
#define OLE_E_NOCONNECTION ((HRESULT)0x80040004L)

// The sinks a data object was asked to tell of its changes, each with its format and flags.
struct IDataAdviseHolder : public IUnknown
{
    STDMETHOD(Advise)
    (IDataObject* pDataObject, FORMATETC* pFetc, DWORD advf, IAdviseSink* pAdvise, DWORD* pdwConnection) = 0;
    STDMETHOD(Unadvise)(DWORD dwConnection) = 0;
    STDMETHOD(EnumAdvise)(IEnumSTATDATA** ppenumAdvise) = 0;
    // Tells every sink, with the data rendered in its format unless it asked for none.
    STDMETHOD(SendOnDataChange)(IDataObject* pDataObject, DWORD dwReserved, DWORD advf) = 0;

protected:
    ~IDataAdviseHolder() = default;
};
HRESULT CreateDataAdviseHolder(IDataAdviseHolder** ppDAHolder);

// Frees what a medium holds (a stream, a storage, a global block, a file name, or a bitmap or an
// enhanced metafile).
void ReleaseStgMedium(STGMEDIUM* pmedium);

namespace quarnet::com
{
// Bitmaps and metafiles belong to the drawing layer, which frees a medium's handle for
// ReleaseStgMedium through this (it registers itself when it is loaded).
using GdiMediumReleaser = void (*)(DWORD tymed, void* handle);
void SetGdiMediumReleaser(GdiMediumReleaser releaser);

// Compound files (the Windows structured-storage file format that other programs read): a
// storage written out as one, and one read back into a storage in memory. Reading refuses
// damaged files and files over the size cap (STG_E_DOCFILECORRUPT, STG_E_INVALIDHEADER,
// STG_E_MEDIUMFULL).
constexpr size_t kMaxCompoundFileSize = 64u << 20;
HRESULT WriteCompoundFile(IStorage* storage, std::string* bytes);
HRESULT ReadCompoundFile(const std::string& bytes, IStorage** storage);
} // namespace quarnet::com
