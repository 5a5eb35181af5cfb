// A picture object holding a bitmap or an enhanced metafile: its size in HIMETRIC comes from the
// bitmap's pixels at the screen's resolution or from the metafile's frame, and Render draws it
// scaled into a device context.

#include "gdi/OlePicture.h"

#include "com/OleContainer.h"
#include "gdi/Metafile.h"
#include "win/Geometry.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>

namespace
{
// HIMETRIC units are hundredths of a millimetre, so an inch of 25.4 mm holds 2540 of them.
constexpr LONG kHimetricPerInch = 2540;

// Takes LOGPIXELSX or LOGPIXELSY and reads it from a memory context compatible with the screen.
// The result serves as a divisor when pixels become HIMETRIC, so it must stay positive: a context
// that can't be made, or a reading of zero or less, gives 96.
int ScreenDpi(int index)
{
    HDC screen = CreateCompatibleDC(nullptr);
    const int dpi = screen ? GetDeviceCaps(screen, index) : 96;
    if (screen)
        DeleteDC(screen);
    return dpi > 0 ? dpi : 96;
}

// Media of data transfers carry bitmaps and metafiles; ReleaseStgMedium frees them through this.
void ReleaseGdiMedium(DWORD tymed, void* handle)
{
    if (tymed == TYMED_GDI)
        DeleteObject(static_cast<HGDIOBJ>(handle));
    else if (tymed == TYMED_ENHMF)
        DeleteEnhMetaFile(static_cast<HENHMETAFILE>(handle));
    else if (tymed == TYMED_MFPICT)
    {
        // Here the handle is global memory wrapping a METAFILEPICT, which in turn holds the real
        // metafile. The inner metafile has to go first, since its handle can no longer be read
        // once the memory is freed.
        if (auto* picture = static_cast<METAFILEPICT*>(GlobalLock(handle)))
        {
            if (picture->hMF)
                DeleteMetaFile(picture->hMF);
            GlobalUnlock(handle);
        }
        GlobalFree(handle);
    }
}
// The comma expression lets the registration run as the initializer of a constant, during static
// initialization and without an explicit setup call.
const bool g_releaserSet = (quarnet::com::SetGdiMediumReleaser(&ReleaseGdiMedium), true);

// One reference-counted object behind two interfaces. Type, handle and size are fixed at
// construction; only the palette, the keep-original flag and ownership change later. IDispatch
// calls end in the same fields and the same Render as direct IPicture calls.
class PictureObject final : public IPicture, public IPictureDisp
{
public:
    PictureObject(UINT type, void* handle, void* palette, bool own, LONG width, LONG height, SIZE pixels)
        : type_(type), handle_(handle), palette_(palette), own_(own), width_(width), height_(height), pixels_(pixels)
    {
    }

    // IUnknown
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override
    {
        if (ppv == nullptr)
            return E_POINTER;
        *ppv = nullptr;
        // IUnknown is reachable through both bases, so it is always answered through IPicture. COM
        // compares IUnknown pointers to tell whether two interfaces belong to one object, and that
        // needs the same address each time.
        if (riid == IID_IUnknown || riid == IID_IPicture)
            *ppv = static_cast<IPicture*>(this);
        else if (riid == IID_IPictureDisp || riid == IID_IDispatch)
            *ppv = static_cast<IPictureDisp*>(this);
        else
            return E_NOINTERFACE;
        AddRef();
        return S_OK;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return ++refs_; }
    STDMETHODIMP_(ULONG) Release() override
    {
        // The count is kept in a local because refs_ is gone after delete this.
        const ULONG left = --refs_;
        if (left == 0)
            delete this;
        return left;
    }

    // IPicture
    STDMETHODIMP get_Handle(OLE_HANDLE* handle) override
    {
        if (handle == nullptr)
            return E_POINTER;
        *handle = reinterpret_cast<OLE_HANDLE>(handle_);
        return S_OK;
    }
    STDMETHODIMP get_hPal(OLE_HANDLE* palette) override
    {
        if (palette == nullptr)
            return E_POINTER;
        *palette = reinterpret_cast<OLE_HANDLE>(palette_);
        return S_OK;
    }
    STDMETHODIMP get_Type(SHORT* type) override
    {
        if (type == nullptr)
            return E_POINTER;
        *type = static_cast<SHORT>(type_);
        return S_OK;
    }
    STDMETHODIMP get_Width(OLE_XSIZE_HIMETRIC* width) override
    {
        if (width == nullptr)
            return E_POINTER;
        *width = width_;
        return S_OK;
    }
    STDMETHODIMP get_Height(OLE_YSIZE_HIMETRIC* height) override
    {
        if (height == nullptr)
            return E_POINTER;
        *height = height_;
        return S_OK;
    }
    STDMETHODIMP Render(HDC dc, LONG x, LONG y, LONG cx, LONG cy, OLE_XPOS_HIMETRIC xSrc, OLE_YPOS_HIMETRIC ySrc,
                        OLE_XSIZE_HIMETRIC cxSrc, OLE_YSIZE_HIMETRIC cySrc, LPCRECT) override
    {
        // Zero source extents are refused here because RenderMetafile divides by them. Negative
        // extents pass: a negative cySrc is the usual case, as the source's y axis points up.
        if (dc == nullptr || cx == 0 || cy == 0 || cxSrc == 0 || cySrc == 0)
            return E_INVALIDARG;
        return type_ == PICTYPE_BITMAP ? RenderBitmap(dc, x, y, cx, cy, xSrc, ySrc, cxSrc, cySrc)
                                       : RenderMetafile(dc, x, y, cx, cy, xSrc, ySrc, cxSrc, cySrc);
    }
    // The palette is only stored and handed back by the getters. Neither drawing path selects it
    // and the destructor doesn't delete it, so its lifetime stays with the caller.
    STDMETHODIMP set_hPal(OLE_HANDLE palette) override
    {
        palette_ = reinterpret_cast<void*>(palette);
        return S_OK;
    }
    STDMETHODIMP get_CurDC(HDC* dc) override
    {
        if (dc == nullptr)
            return E_POINTER;
        *dc = nullptr; // never selected into a context
        return S_OK;
    }
    STDMETHODIMP SelectPicture(HDC, HDC* dcOut, OLE_HANDLE* bitmapOut) override
    {
        if (dcOut)
            *dcOut = nullptr;
        if (bitmapOut)
            *bitmapOut = 0;
        return E_NOTIMPL;
    }
    STDMETHODIMP get_KeepOriginalFormat(BOOL* keep) override
    {
        if (keep == nullptr)
            return E_POINTER;
        *keep = keepOriginal_;
        return S_OK;
    }
    STDMETHODIMP put_KeepOriginalFormat(BOOL keep) override
    {
        keepOriginal_ = keep;
        return S_OK;
    }
    STDMETHODIMP PictureChanged() override { return S_OK; }
    STDMETHODIMP SaveAsFile(IStream*, BOOL, LONG* size) override
    {
        if (size)
            *size = 0;
        return E_NOTIMPL;
    }
    STDMETHODIMP get_Attributes(DWORD* attributes) override
    {
        if (attributes == nullptr)
            return E_POINTER;
        *attributes = type_ == PICTYPE_ENHMETAFILE ? PICTURE_SCALABLE : 0;
        return S_OK;
    }

    // IDispatch: the properties by their dispatch ids, and Render.
    STDMETHODIMP GetTypeInfoCount(UINT* count) override
    {
        if (count == nullptr)
            return E_POINTER;
        *count = 0;
        return S_OK;
    }
    STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo** info) override
    {
        if (info)
            *info = nullptr;
        return E_NOTIMPL;
    }
    // Only the first name can be a member; further entries would be parameter names, which are not
    // known here. They get DISPID_UNKNOWN and turn the result into DISP_E_UNKNOWNNAME, yet ids[0]
    // still holds the id if the member was found.
    STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID, DISPID* ids) override
    {
        static const struct
        {
            const char16_t* name;
            DISPID id;
        } kNames[] = {{u"Handle", DISPID_PICT_HANDLE}, {u"hPal", DISPID_PICT_HPAL},
                      {u"Type", DISPID_PICT_TYPE},     {u"Width", DISPID_PICT_WIDTH},
                      {u"Height", DISPID_PICT_HEIGHT}, {u"Render", DISPID_PICT_RENDER}};
        if (names == nullptr || ids == nullptr)
            return E_POINTER;
        HRESULT hr = S_OK;
        for (UINT i = 0; i < count; ++i)
        {
            ids[i] = DISPID_UNKNOWN;
            for (const auto& entry : kNames)
                if (i == 0 && names[i] && Same(names[i], entry.name))
                    ids[i] = entry.id;
            if (ids[i] == DISPID_UNKNOWN)
                hr = DISP_E_UNKNOWNNAME;
        }
        return hr;
    }
    // Render and the setting of hPal are handled first, because they take arguments. What remains
    // is treated as reading a property without arguments, so a put to another property ends in
    // DISP_E_MEMBERNOTFOUND.
    STDMETHODIMP Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* params, VARIANT* result, EXCEPINFO*,
                        UINT* argErr) override
    {
        if (id == DISPID_PICT_RENDER && (flags & DISPATCH_METHOD))
            return InvokeRender(params, argErr);
        if (id == DISPID_PICT_HPAL && (flags & DISPATCH_PROPERTYPUT))
        {
            // Named arguments are not checked, since a property put normally passes its value
            // under the name DISPID_PROPERTYPUT.
            if (params == nullptr || params->cArgs != 1)
                return DISP_E_BADPARAMCOUNT;
            LONGLONG value = 0;
            if (!Integer(params->rgvarg[0], value))
                return DISP_E_TYPEMISMATCH;
            return set_hPal(static_cast<OLE_HANDLE>(value));
        }
        if ((flags & (DISPATCH_PROPERTYGET | DISPATCH_METHOD)) == 0)
            return DISP_E_MEMBERNOTFOUND;
        if (params && params->cArgs != 0)
            return DISP_E_BADPARAMCOUNT;
        VARIANT value;
        VariantInit(&value);
        switch (id)
        {
        case DISPID_PICT_HANDLE:
        case DISPID_PICT_HPAL:
            // Handles go out as 64-bit integers so that a pointer-sized value fits.
            value.vt = VT_I8;
            value.llVal =
                static_cast<LONGLONG>(reinterpret_cast<intptr_t>(id == DISPID_PICT_HANDLE ? handle_ : palette_));
            break;
        case DISPID_PICT_TYPE:
            value.vt = VT_I2;
            value.iVal = static_cast<SHORT>(type_);
            break;
        case DISPID_PICT_WIDTH:
        case DISPID_PICT_HEIGHT:
            value.vt = VT_I4;
            value.lVal = id == DISPID_PICT_WIDTH ? width_ : height_;
            break;
        default:
            return DISP_E_MEMBERNOTFOUND;
        }
        // The caller may not want a result. The value holds only plain numbers, so a struct copy
        // is enough and nothing needs clearing.
        if (result)
            *result = value;
        return S_OK;
    }

    // Hands the GDI handle back to the caller; it must run before the last Release to have an
    // effect.
    void Disown() { own_ = false; }

private:
    // Private, so that the object can end only through Release. The handle is deleted only when
    // owned, with the call that fits its type.
    ~PictureObject()
    {
        if (!own_ || handle_ == nullptr)
            return;
        if (type_ == PICTYPE_BITMAP)
            DeleteObject(static_cast<HGDIOBJ>(handle_));
        else
            DeleteEnhMetaFile(static_cast<HENHMETAFILE>(handle_));
    }

    static bool Same(const OLECHAR* a, const char16_t* b)
    {
        // Names compare without regard to case, as automation names do.
        for (; *a && *b; ++a, ++b)
        {
            const auto la = (*a >= u'A' && *a <= u'Z') ? *a + 32 : *a;
            const auto lb = (*b >= u'A' && *b <= u'Z') ? *b + 32 : *b;
            if (la != lb)
                return false;
        }
        // The loop stops at the end of the shorter string, so the names match only if both ended
        // there: "hPalette" against "hPal" stops at 'e' and fails.
        return *a == *b;
    }

    static bool Integer(const VARIANT& v, LONGLONG& out)
    {
        // Unwraps one level of a VARIANT passed by reference. Other by-reference types fall to the
        // default case, which returns false and leaves out untouched.
        const VARIANT& value = (v.vt == (VT_VARIANT | VT_BYREF) && v.pvarVal) ? *v.pvarVal : v;
        switch (value.vt)
        {
        case VT_I2:
            out = value.iVal;
            return true;
        case VT_I4:
        case VT_INT:
            out = value.lVal;
            return true;
        case VT_UI4:
        case VT_UINT:
            out = value.ulVal;
            return true;
        case VT_I8:
            out = value.llVal;
            return true;
        case VT_UI8:
            out = static_cast<LONGLONG>(value.ullVal);
            return true;
        default:
            return false;
        }
    }

    // Render(hdc, x, y, cx, cy, xSrc, ySrc, cxSrc, cySrc, bounds): ten arguments, the last one
    // (the bounds of a metafile context) ignored.
    HRESULT InvokeRender(DISPPARAMS* params, UINT* argErr)
    {
        // Nine arguments are accepted as well, which leaves out the bounds.
        if (params == nullptr || params->cNamedArgs != 0 || params->cArgs < 9 || params->cArgs > 10)
            return DISP_E_BADPARAMCOUNT;
        LONGLONG values[9] = {};
        // Automation stores arguments last to first, so the index is counted from the end. With
        // ten arguments, hdc is rgvarg[9] and cySrc is rgvarg[1], leaving the bounds in rgvarg[0]
        // unread; with nine, cySrc is rgvarg[0].
        for (UINT i = 0; i < 9; ++i)
            if (!Integer(params->rgvarg[params->cArgs - 1 - i], values[i]))
            {
                // The reported position is the index into rgvarg, thus in the reversed order too.
                if (argErr)
                    *argErr = params->cArgs - 1 - i;
                return DISP_E_TYPEMISMATCH;
            }
        auto l = [&](int i) { return static_cast<LONG>(values[i]); };
        return Render(reinterpret_cast<HDC>(static_cast<intptr_t>(values[0])), l(1), l(2), l(3), l(4), l(5), l(6), l(7),
                      l(8), nullptr);
    }

    HRESULT RenderBitmap(HDC dc, LONG x, LONG y, LONG cx, LONG cy, LONG xSrc, LONG ySrc, LONG cxSrc, LONG cySrc)
    {
        // Both sizes are divisors in the conversions below.
        if (width_ <= 0 || height_ <= 0)
            return E_FAIL;
        // HIMETRIC counts up from the bottom; rows of the bitmap count down from the top.
        const int left = MulDiv(xSrc, pixels_.cx, width_);
        // Edges are converted rather than extents, so neighbouring parts of a picture round to the
        // same shared pixel edge.
        const int right = MulDiv(xSrc + cxSrc, pixels_.cx, width_);
        // For a bitmap 192 pixels and 5080 HIMETRIC high, ySrc 5080 with cySrc -2540 asks for the
        // upper half: top becomes 0 and bottom 2540 * 192 / 5080 = 96. With a positive cySrc,
        // bottom lies above top and StretchBlt gets a negative height, which mirrors the image.
        const int top = MulDiv(height_ - ySrc, pixels_.cy, height_);
        const int bottom = MulDiv(height_ - ySrc - cySrc, pixels_.cy, height_);
        HDC memory = CreateCompatibleDC(dc);
        if (memory == nullptr)
            return E_FAIL;
        // Selection fails if, for instance, the bitmap is already selected into another context;
        // done then stays FALSE and the call returns E_FAIL.
        HGDIOBJ old = SelectObject(memory, static_cast<HGDIOBJ>(handle_));
        BOOL done = FALSE;
        if (old != nullptr)
        {
            // The caller's stretch mode is put back after the copy.
            const int mode = SetStretchBltMode(dc, COLORONCOLOR);
            done = StretchBlt(dc, x, y, cx, cy, memory, left, top, right - left, bottom - top, SRCCOPY);
            SetStretchBltMode(dc, mode);
            // The bitmap must leave the memory context, because GDI won't delete a bitmap that is
            // still selected into one.
            SelectObject(memory, old);
        }
        DeleteDC(memory);
        return done ? S_OK : E_FAIL;
    }

    HRESULT RenderMetafile(HDC dc, LONG x, LONG y, LONG cx, LONG cy, LONG xSrc, LONG ySrc, LONG cxSrc, LONG cySrc)
    {
        // The whole picture goes where the asked part lands, clipped to the destination.
        const double sx = static_cast<double>(cx) / cxSrc, sy = static_cast<double>(cy) / -cySrc;
        // Example: a picture 2048 by 1024, its right half asked for (xSrc 1024, cxSrc 1024, ySrc
        // 1024, cySrc -1024) into 128 by 128 at the origin. Both scales are 0.125, so the whole
        // picture spans -128 to 128 across and 0 to 128 down, and clipping hides the left half.
        const RECT whole{static_cast<LONG>(x - xSrc * sx), static_cast<LONG>(y - (height_ - ySrc) * sy),
                         static_cast<LONG>(x + (width_ - xSrc) * sx), static_cast<LONG>(y + ySrc * sy)};
        // Saving the context allows the clip region set next to be undone afterwards.
        const int saved = SaveDC(dc);
        // Negative extents mirror the output, so the edges are sorted: x 100 with cx -40 clips
        // from 60 to 100.
        IntersectClipRect(dc, std::min(x, x + cx), std::min(y, y + cy), std::max(x, x + cx), std::max(y, y + cy));
        const BOOL done = PlayEnhMetaFile(dc, static_cast<HENHMETAFILE>(handle_), &whole);
        RestoreDC(dc, saved);
        return done ? S_OK : E_FAIL;
    }

    // Starts at one, the reference held by the creating function until its final Release.
    std::atomic<ULONG> refs_{1};
    UINT type_;
    void* handle_;
    void* palette_;
    bool own_;
    LONG width_, height_; // HIMETRIC
    SIZE pixels_;         // of a bitmap
    BOOL keepOriginal_ = TRUE;
};
} // namespace

// Checks the description, wraps its handle without copying it and returns the requested interface.
// If own is set, the object deletes the handle on its last Release; after any failure the handle
// still belongs to the caller.
HRESULT OleCreatePictureIndirect(LPPICTDESC desc, REFIID riid, BOOL own, void** ppv)
{
    if (ppv == nullptr)
        return E_POINTER;
    *ppv = nullptr;
    (void)g_releaserSet;
    if (desc == nullptr || desc->cbSizeofstruct != sizeof(PICTDESC))
        return E_INVALIDARG;
    PictureObject* picture = nullptr;
    if (desc->picType == PICTYPE_BITMAP)
    {
        BITMAP info{};
        HGDIOBJ bitmap = static_cast<HGDIOBJ>(desc->bmp.hbitmap);
        if (bitmap == nullptr || GetObjectType(bitmap) != OBJ_BITMAP || GetObject(bitmap, sizeof info, &info) == 0 ||
            info.bmWidth <= 0 || info.bmHeight == 0)
            return E_INVALIDARG;
        // The sign of a bitmap's height can only tell the row order, so the size uses its absolute
        // value.
        const SIZE pixels{info.bmWidth, std::abs(info.bmHeight)};
        picture = new PictureObject(PICTYPE_BITMAP, bitmap, desc->bmp.hpal, own != FALSE,
                                    MulDiv(pixels.cx, kHimetricPerInch, ScreenDpi(LOGPIXELSX)),
                                    MulDiv(pixels.cy, kHimetricPerInch, ScreenDpi(LOGPIXELSY)), pixels);
    }
    else if (desc->picType == PICTYPE_ENHMETAFILE)
    {
        ENHMETAHEADER header{};
        HENHMETAFILE metafile = static_cast<HENHMETAFILE>(desc->emf.hemf);
        if (metafile == nullptr || GetEnhMetaFileHeader(metafile, sizeof header, &header) == 0)
            return E_INVALIDARG;
        // The frame of an enhanced metafile is already in hundredths of a millimetre, so it needs
        // no conversion by resolution.
        const LONG width = header.rclFrame.right - header.rclFrame.left;
        const LONG height = header.rclFrame.bottom - header.rclFrame.top;
        if (width <= 0 || height <= 0)
            return E_INVALIDARG;
        picture = new PictureObject(PICTYPE_ENHMETAFILE, metafile, nullptr, own != FALSE, width, height, SIZE{});
    }
    else
        return E_INVALIDARG;
    // Success raises the count to two, and the Release below leaves the caller's one. On failure
    // that Release destroys the object, which is why ownership has to be dropped before it.
    const HRESULT hr = picture->QueryInterface(riid, ppv);
    // On failure the handle stays the caller's, as nothing was made of it.
    if (FAILED(hr))
        picture->Disown();
    picture->Release();
    return hr;
}
