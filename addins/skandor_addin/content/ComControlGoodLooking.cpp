/*
 * Draws a control into whatever context its container supplies, renders it as a metafile for data
 * transfer, and saves and loads its record. GetData sizes the picture from the control's extent,
 * opens a metafile and calls the control's Draw on it; OnDrawAdvanced recognises metafile contexts
 * and leaves their coordinates alone. The storage overloads of Load and Save open a stream and
 * pass it to the stream overloads, so the record and the dirty flag are handled in one place. The
 * derived control supplies the record, flag, class id and rendered control through virtual
 * methods.
 */
#include "ComControlGoodLooking.h"

#include "basalt/Persistent.h"
#include "basalt/StreamMemory.h"
#include "gdi/Gdi.h"
#include "gdi/Metafile.h"
#include "win/Exception.h"
#include "win/Geometry.h"

#include <algorithm>
#include <cstdlib>
#include <new>

namespace quarnet
{
namespace
{
// An inch is 25.4 mm, so 2540 units of 0.01 mm.
constexpr int kHimetricPerInch = 2540;
constexpr int kMaxPicturePixels = 8192;

// The 96 on both axes remains in force when no screen context can be made.
struct ScreenDpi
{
    int x = 96;
    int y = 96;
};

ScreenDpi GetScreenDpi()
{
    ScreenDpi dpi;
    // A memory context made for the screen answers the screen's resolution.
    if (HDC screen = CreateCompatibleDC(nullptr))
    {
        dpi.x = std::max(1, GetDeviceCaps(screen, LOGPIXELSX));
        dpi.y = std::max(1, GetDeviceCaps(screen, LOGPIXELSY));
        DeleteDC(screen);
    }
    return dpi;
}
} // namespace

// At 96 dpi an extent of 1000 gives 37.8, rounded to 38. An extent of 0 becomes 1 pixel and 254000
// would be 9600, cut to 8192. MulDiv answers -1 on overflow, which also ends up as 1.
SIZE ExtentToPicturePixels(const SIZEL& extent)
{
    const ScreenDpi dpi = GetScreenDpi();
    return SIZE{std::clamp(MulDiv(dpi.x, extent.cx, kHimetricPerInch), 1, kMaxPicturePixels),
                std::clamp(MulDiv(dpi.y, extent.cy, kHimetricPerInch), 1, kMaxPicturePixels)};
}

// Rounding keeps this from being an exact inverse: at 96 dpi an extent of 1000 becomes 38 pixels,
// and these come back as 1005.
SIZEL PixelsToHimetric(int width, int height)
{
    const ScreenDpi dpi = GetScreenDpi();
    return SIZEL{MulDiv(kHimetricPerInch, width, dpi.x), MulDiv(kHimetricPerInch, height, dpi.y)};
}

namespace
{
// The tymed field is a set of bits, so one shared bit is enough. An aspect of 0 is taken as
// content.
bool RendersAs(const FORMATETC& format, DWORD tymed)
{
    return (format.tymed & tymed) != 0 && (format.dwAspect == 0 || format.dwAspect == DVASPECT_CONTENT);
}

// Runs a load or save of the base library; its exceptions become E_FAIL.
template <class Work> HRESULT GuardStream(Work work)
{
    try
    {
        work();
        return S_OK;
    }
    catch (CException* e)
    {
        // The exception arrives as a pointer, so the handler that ends it also has to delete it.
        e->Delete();
    }
    catch (const std::bad_alloc&)
    {
        return E_OUTOFMEMORY;
    }
    return E_FAIL;
}
} // namespace

// ---------------------------------------------------------------------------------------------

HRESULT CComControlGoodLooking::OnDrawAdvanced(HDC hdc, const RECT& bounds)
{
    const DWORD type = GetObjectType(hdc);
    if (type == OBJ_METADC || type == OBJ_ENHMETADC)
        return OnDraw(hdc, bounds);
    // Device pixels, the drawing's origin at the bounds' corner.
    POINT corners[2] = {{bounds.left, bounds.top}, {bounds.right, bounds.bottom}};
    // The corners are converted while the container's mapping is still in force; after the mode
    // changes below they would give other pixels.
    LPtoDP(hdc, corners, 2);
    const int saved = SaveDC(hdc);
    SetMapMode(hdc, MM_TEXT);
    SetWindowOrgEx(hdc, 0, 0, nullptr);
    // A mapping whose y axis points up swaps top and bottom, hence the minimum and the absolute
    // differences. Device corners (10,300) and (110,100) give the origin (10,100) and a drawing of
    // 100 by 200.
    SetViewportOrgEx(hdc, std::min(corners[0].x, corners[1].x), std::min(corners[0].y, corners[1].y), nullptr);
    const RECT pixels{0, 0, std::abs(corners[1].x - corners[0].x), std::abs(corners[1].y - corners[0].y)};
    const HRESULT hr = OnDraw(hdc, pixels);
    RestoreDC(hdc, saved);
    return hr;
}

// ---------------------------------------------------------------------------------------------

STDMETHODIMP IDataObjectGoodLookingImpl::QueryGetData(FORMATETC* pformatetc)
{
    if (!pformatetc)
        return E_POINTER;
    return RendersAs(*pformatetc, TYMED_ENHMF | TYMED_MFPICT) ? S_OK : DV_E_FORMATETC;
}

STDMETHODIMP IDataObjectGoodLookingImpl::GetData(FORMATETC* pformatetcIn, STGMEDIUM* pmedium)
{
    if (!pformatetcIn || !pmedium)
        return E_POINTER;
    *pmedium = STGMEDIUM{};
    CComControlBase& control = RenderedControl();
    const SIZEL extent = control.GetControlExtent();
    const SIZE pixels = ExtentToPicturePixels(extent);
    const int width = pixels.cx;
    const int height = pixels.cy;
    // Tested first, so a caller that accepts both kinds gets the enhanced metafile.
    if (RendersAs(*pformatetcIn, TYMED_ENHMF))
    {
        // The frame in 0.01 mm; the drawing a pixel wider and higher than the picture.
        const SIZEL himetric = PixelsToHimetric(width, height);
        const RECT frame{0, 0, himetric.cx, himetric.cy};
        HDC dc = CreateEnhMetaFile(nullptr, nullptr, &frame, nullptr);
        if (!dc)
            return E_OUTOFMEMORY;
        // At 96 dpi an extent of 2540 by 1270 makes a picture of 96 by 48 pixels, drawn into
        // bounds of 97 by 49.
        const RECTL bounds{0, 0, width + 1, height + 1};
        control.Draw(DVASPECT_CONTENT, -1, nullptr, nullptr, nullptr, dc, &bounds, nullptr, nullptr, 0);
        HENHMETAFILE emf = CloseEnhMetaFile(dc);
        if (!emf)
            return E_OUTOFMEMORY;
        // The medium was zeroed, so it names no releasing object and the caller owns the handle.
        pmedium->tymed = TYMED_ENHMF;
        pmedium->hEnhMetaFile = emf;
        return S_OK;
    }
    if (RendersAs(*pformatetcIn, TYMED_MFPICT))
    {
        HDC dc = CreateMetaFile(nullptr);
        if (!dc)
            return E_OUTOFMEMORY;
        const RECTL bounds{0, 0, width, height};
        control.Draw(DVASPECT_CONTENT, -1, nullptr, nullptr, nullptr, dc, &bounds, nullptr, nullptr, 0);
        HMETAFILE metafile = CloseMetaFile(dc);
        // Each step runs only if the one before succeeded, so a single check covers all failures
        // and frees whatever was made.
        HGLOBAL block = metafile ? GlobalAlloc(GMEM_MOVEABLE, sizeof(METAFILEPICT)) : nullptr;
        auto* picture = block ? static_cast<METAFILEPICT*>(GlobalLock(block)) : nullptr;
        if (!picture)
        {
            if (block)
                GlobalFree(block);
            if (metafile)
                DeleteMetaFile(metafile);
            return E_OUTOFMEMORY;
        }
        *picture = METAFILEPICT{MM_ANISOTROPIC, extent.cx, extent.cy, metafile};
        // The picture carries the control's own extent, not the one rounded to pixels. The caller
        // now owns both the block and the metafile in it.
        GlobalUnlock(block);
        pmedium->tymed = TYMED_MFPICT;
        pmedium->hMetaFilePict = block;
        return S_OK;
    }
    return DV_E_FORMATETC;
}

STDMETHODIMP IDataObjectGoodLookingImpl::EnumFormatEtc(DWORD, IEnumFORMATETC** ppenumFormatEtc)
{
    if (ppenumFormatEtc)
        *ppenumFormatEtc = nullptr;
    return E_NOTIMPL;
}

STDMETHODIMP IDataObjectGoodLookingImpl::DAdvise(FORMATETC* pformatetc, DWORD advf, IAdviseSink* pAdvSink,
                                                 DWORD* pdwConnection)
{
    if (!m_dataAdviseHolder)
    {
        const HRESULT hr = CreateDataAdviseHolder(&m_dataAdviseHolder);
        if (FAILED(hr))
            return hr;
    }
    // The holder gets this object as the data source, so it can fetch data for a sink from here.
    return m_dataAdviseHolder->Advise(this, pformatetc, advf, pAdvSink, pdwConnection);
}

STDMETHODIMP IDataObjectGoodLookingImpl::DUnadvise(DWORD dwConnection)
{
    // Without a holder no sink was ever connected, so no connection number can be valid.
    return m_dataAdviseHolder ? m_dataAdviseHolder->Unadvise(dwConnection) : OLE_E_NOCONNECTION;
}

STDMETHODIMP IDataObjectGoodLookingImpl::EnumDAdvise(IEnumSTATDATA** ppenumAdvise)
{
    if (!m_dataAdviseHolder)
    {
        if (ppenumAdvise)
            *ppenumAdvise = nullptr;
        return E_FAIL;
    }
    return m_dataAdviseHolder->EnumAdvise(ppenumAdvise);
}

void IDataObjectGoodLookingImpl::SendOnDataChange(DWORD advf)
{
    // No holder means no sink has subscribed, so there is nobody to tell.
    if (m_dataAdviseHolder)
        m_dataAdviseHolder->SendOnDataChange(this, 0, advf);
}

// ---------------------------------------------------------------------------------------------

STDMETHODIMP IPersistentStreamInitImpl::GetClassID(CLSID* pClassID)
{
    if (pClassID == nullptr)
        return E_POINTER;
    *pClassID = PersistClassID();
    return S_OK;
}

STDMETHODIMP IPersistentStreamInitImpl::IsDirty()
{
    return RequiresSave() ? S_OK : S_FALSE;
}

STDMETHODIMP IPersistentStreamInitImpl::Load(::IStream* pStm)
{
    if (pStm == nullptr)
        return E_POINTER;
    const HRESULT hr = GuardStream(
        [&]
        {
            CStreamMemory stream(pStm);
            PersistentRecord().LoadKnown(&stream);
        });
    // The flag is cleared only after the whole record was read; a failed load leaves it as it was.
    if (SUCCEEDED(hr))
        RequiresSave() = false;
    return hr;
}

STDMETHODIMP IPersistentStreamInitImpl::Save(::IStream* pStm, BOOL fClearDirty)
{
    if (pStm == nullptr)
        return E_POINTER;
    const HRESULT hr = GuardStream(
        [&]
        {
            CStreamMemory stream(pStm);
            PersistentRecord().Save(&stream);
        });
    // Saving a copy, with fClearDirty false, leaves the control dirty for its own document.
    if (SUCCEEDED(hr) && fClearDirty)
        RequiresSave() = false;
    return hr;
}

STDMETHODIMP IPersistentStreamInitImpl::InitNew()
{
    // A new control has no saved record yet, so it starts dirty and IsDirty reports that it needs
    // saving.
    RequiresSave() = true;
    return S_OK;
}

STDMETHODIMP IPersistentStreamInitImpl::InitNew(IStorage*)
{
    return InitNew();
}

STDMETHODIMP IPersistentStreamInitImpl::Load(IStorage* pStg)
{
    if (pStg == nullptr)
        return E_POINTER;
    CComPtr<::IStream> stream;
    // Streams in a storage have to be opened exclusively. A storage without this stream returns
    // its failure, and the record is not touched.
    const HRESULT hr = pStg->OpenStream(u"Contents", nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, 0, &stream);
    if (FAILED(hr))
        return hr;
    return Load(stream);
}

STDMETHODIMP IPersistentStreamInitImpl::Save(IStorage* pStgSave, BOOL fSameAsLoad)
{
    if (pStgSave == nullptr)
        return E_POINTER;
    CComPtr<::IStream> stream;
    // STGM_CREATE replaces a stream left by an earlier save, so no old bytes remain behind a
    // shorter record.
    const HRESULT hr =
        pStgSave->CreateStream(u"Contents", STGM_CREATE | STGM_WRITE | STGM_SHARE_EXCLUSIVE, 0, 0, &stream);
    if (FAILED(hr))
        return hr;
    // Saving to the storage it was loaded from clears the dirty flag; saving to another one keeps
    // it.
    return Save(stream, fSameAsLoad);
}
} // namespace quarnet
