#include "LegacyPlaceHolder.h"

#include "basalt/Stream.h"
#include "com/Activation.h"
#include "com/Bstr.h"
#include "com/ComVariant.h"
#include "com/VarCompare.h"
#include "gdi/Gdi.h"
#include "gdi/GdiPlus.h"
#include "win/Geometry.h"
#include "win/Locale.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <limits>
#include <system_error>

// {10A0B1D0-57C1-4D2B-BA72-51C9E9F91A8A}
const IID IID_ILegacyPlaceHolder = {0x10A0B1D0, 0x57C1, 0x4D2B, {0xBA, 0x72, 0x51, 0xC9, 0xE9, 0xF9, 0x1A, 0x8A}};
// {8021743E-628F-4C3F-AF2D-1782C588AE5D}
const IID IID_ILegacyUserData = {0x8021743E, 0x628F, 0x4C3F, {0xAF, 0x2D, 0x17, 0x82, 0xC5, 0x88, 0xAE, 0x5D}};
// {CDADE0D5-55E6-49FA-BD9D-6A58DF7F23C7}
const IID IID_ILegacyReportSystemVersion = {
    0xCDADE0D5, 0x55E6, 0x49FA, {0xBD, 0x9D, 0x6A, 0x58, 0xDF, 0x7F, 0x23, 0xC7}};
// {95060FCB-1424-4887-86A9-BCF7359F44F4}
const IID IID_ILegacyOptions = {0x95060FCB, 0x1424, 0x4887, {0x86, 0xA9, 0xBC, 0xF7, 0x35, 0x9F, 0x44, 0xF4}};

namespace SkandorLegacy542
{
namespace
{
constexpr int kLegacyHimetricPerInch = 2540;
constexpr LONG kLegacyInitialExtent = 5080;
// The longest text the earlier system's stream holds, in bytes with its terminating NUL.
constexpr uint32_t kLegacyMaxStreamText = 0x100000;
constexpr int64_t kLegacyMaxBitmapSide = 8192;
// GDI+'s raw format of an enhanced metafile.
constexpr GUID kLegacyFormatEmf = {0xB96B3CAC, 0x0728, 0x11D3, {0x9D, 0x7B, 0x00, 0x00, 0xF8, 0x1E, 0xF3, 0x2E}};

// The old stream's picture kinds: caption, "Type" and colours of each.
struct LegacyOldType
{
    const char* typeName;
    const char* caption;
    COLORREF back;
    COLORREF text;
};
constexpr LegacyOldType kLegacyOldTypes[] = {
    {"eImagePoints", "Points", 0x00CC99, 0x006600},           {"eImageImageInfo", "Image Info", 0x99FF00, 0x808000},
    {"eImageInfrared", "Infrared Image", 0x00CCFF, 0x0066CC}, {"eImageVisual", "Visual image", 0xFFCC99, 0xFF0000},
    {"eImageProfile", "Profile Diagram", 0x6699FF, 0x0033CC}, {"eImageHistogram", "Histogram", 0x9999FF, 0x0066CC},
};

struct LegacyScreenDpi
{
    int x = 96;
    int y = 96;
};

LegacyScreenDpi LegacyGetScreenDpi()
{
    LegacyScreenDpi dpi;
    if (HDC screen = CreateCompatibleDC(nullptr))
    {
        dpi.x = std::max(1, GetDeviceCaps(screen, LOGPIXELSX));
        dpi.y = std::max(1, GetDeviceCaps(screen, LOGPIXELSY));
        DeleteDC(screen);
    }
    return dpi;
}

LONG LegacyClampLong(int64_t value)
{
    return static_cast<LONG>(
        std::clamp<int64_t>(value, std::numeric_limits<LONG>::min(), std::numeric_limits<LONG>::max()));
}

HRESULT LegacyReadExact(::IStream* stream, void* buffer, ULONG size)
{
    ULONG got = 0;
    const HRESULT hr = stream->Read(buffer, size, &got);
    if (FAILED(hr))
        return hr;
    return got == size ? S_OK : E_FAIL;
}

// A value of the old stream: its 16-bit type must be the expected one.
HRESULT LegacyReadType(::IStream* stream, VARTYPE expected)
{
    VARTYPE type = VT_EMPTY;
    const HRESULT hr = LegacyReadExact(stream, &type, sizeof type);
    if (FAILED(hr))
        return hr;
    return type == expected ? S_OK : E_FAIL;
}

// A text of the old stream: a byte count that counts the terminating NUL (0 for none), the text
// and the NUL. A count of 1, an odd count or a missing NUL is refused.
HRESULT LegacyReadText(::IStream* stream, CComBSTR& text)
{
    HRESULT hr = LegacyReadType(stream, VT_BSTR);
    if (FAILED(hr))
        return hr;
    uint32_t count = 0;
    hr = LegacyReadExact(stream, &count, sizeof count);
    if (FAILED(hr))
        return hr;
    text.Empty();
    if (count == 0)
        return S_OK;
    if (count < sizeof(OLECHAR) || count % sizeof(OLECHAR) != 0 || count > kLegacyMaxStreamText)
        return E_FAIL;
    std::u16string chars(count / sizeof(OLECHAR), u'\0');
    hr = LegacyReadExact(stream, chars.data(), count);
    if (FAILED(hr))
        return hr;
    if (chars.back() != u'\0')
        return E_FAIL;
    chars.pop_back();
    text.Attach(SysAllocStringLen(chars.data(), static_cast<UINT>(chars.size())));
    return text || chars.empty() ? S_OK : E_OUTOFMEMORY;
}

std::u16string LegacyBstrText(BSTR text)
{
    return std::u16string(text ? text : u"", SysStringLen(text));
}

CString LegacyUtf8(BSTR text)
{
    return CString(quarnet::com::Utf16ToUtf8(LegacyBstrText(text)).c_str());
}

CComBSTR LegacyBstr(const CString& text)
{
    CComBSTR out;
    out.Attach(quarnet::com::BstrFromString(std::string_view(text.GetString(), size_t(text.GetLength()))));
    return out;
}

void LegacyDeleteFile(BSTR path)
{
    if (SysStringLen(path) == 0)
        return;
    std::error_code ignored;
    std::filesystem::remove(std::filesystem::path(quarnet::com::Utf16ToUtf8(LegacyBstrText(path))), ignored);
}
} // namespace

const ::quarnet::com::DispatchEntry* LegacyUserDataTable()
{
    using C = CLegacyPlaceHolder;
    using ::quarnet::com::detail::Invoker;
    static const ::quarnet::com::DispatchEntry entries[] = {
        {1, "DataStorage", DISPATCH_PROPERTYGET,
         &Invoker<C, decltype(&C::get_DataStorage), &C::get_DataStorage, false>::Call},
        {2, "SetDirty", DISPATCH_METHOD, &Invoker<C, decltype(&C::SetDirty), &C::SetDirty, false>::Call},
        {3, "Clean", DISPATCH_METHOD, &Invoker<C, decltype(&C::Clean), &C::Clean, false>::Call},
        {DISPID_UNKNOWN, nullptr, 0, nullptr}};
    return entries;
}

const ::quarnet::com::DispatchEntry* LegacyVersionTable()
{
    using C = CLegacyPlaceHolder;
    using ::quarnet::com::detail::Invoker;
    static const ::quarnet::com::DispatchEntry entries[] = {
        {1, "GetRSVersion", DISPATCH_METHOD, &Invoker<C, decltype(&C::GetRSVersion), &C::GetRSVersion, false>::Call},
        {DISPID_UNKNOWN, nullptr, 0, nullptr}};
    return entries;
}

bool CLegacyPlaceHolder::IdLess::operator()(const CComBSTR& a, const CComBSTR& b) const
{
    return VarBstrCmp(a, b, LOCALE_USER_DEFAULT, 0) == VARCMP_LT;
}

// ---------------------------------------------------------------------------------------------

HRESULT WINAPI CLegacyPlaceHolder::UpdateRegistry(BOOL bRegister) noexcept
{
    // kMiscStatus in decimal, as the script writes it.
    _ATL_REGMAP_ENTRY entries[] = {{"OLEMISC", "131472"}, {nullptr, nullptr}};
    return _pAtlModule ? _pAtlModule->UpdateRegistryFromResource(108, bRegister, entries) : E_UNEXPECTED;
}

CLegacyPlaceHolder::CLegacyPlaceHolder()
{
    m_sizeExtent = SIZEL{kLegacyInitialExtent, kLegacyInitialExtent};
    m_brush = CreateSolidBrush(m_backColor);
    m_pen = CreatePen(PS_SOLID, 6, m_textColor);
    LOGFONT font{};
    GetObject(GetStockObject(DEFAULT_GUI_FONT), sizeof font, &font);
    font.lfHeight = -16;
    font.lfWeight = FW_BOLD;
    m_captionFont = CreateFontIndirect(&font);
    TakeOptions();
}

CLegacyPlaceHolder::~CLegacyPlaceHolder()
{
    ReleasePicture();
    if (m_brush)
        DeleteObject(m_brush);
    if (m_pen)
        DeleteObject(m_pen);
    if (m_captionFont)
        DeleteObject(m_captionFont);
}

void CLegacyPlaceHolder::TakeOptions()
{
    CLSID clsid{};
    if (FAILED(CLSIDFromProgID(quarnet::com::Utf8ToUtf16(kOptionsProgId).c_str(), &clsid)))
        return;
    CComPtr<ILegacyOptions> options;
    if (FAILED(CoCreateInstance(clsid, nullptr, CLSCTX_ALL, IID_ILegacyOptions, reinterpret_cast<void**>(&options))) ||
        !options)
        return;
    VARIANT_BOOL active = VARIANT_FALSE;
    if (FAILED(options->get_Activate(&active)) || active == VARIANT_FALSE)
        return;
    const LegacyScreenDpi dpi = LegacyGetScreenDpi();
    LONG width = 0;
    LONG height = 0;
    if (SUCCEEDED(options->get_Width(&width)) && SUCCEEDED(options->get_Heigth(&height)))
        m_sizeExtent = SIZEL{ClampExtent(MulDiv(kLegacyHimetricPerInch, width, dpi.x)),
                             ClampExtent(MulDiv(kLegacyHimetricPerInch, height, dpi.y))};
    VARIANT_BOOL flag = VARIANT_FALSE;
    if (SUCCEEDED(options->get_AutoSizeX(&flag)))
        m_autoSizeX = flag != VARIANT_FALSE;
    if (SUCCEEDED(options->get_AutoSizeY(&flag)))
        m_autoSizeY = flag != VARIANT_FALSE;
    CComBSTR caption;
    if (SUCCEEDED(options->get_Caption(&caption)))
        m_caption = caption;
    LONG color = 0;
    if (SUCCEEDED(options->get_ColorBack(&color)))
        ApplyBackColor(static_cast<COLORREF>(color));
    if (SUCCEEDED(options->get_ColorText(&color)))
        ApplyTextColor(static_cast<COLORREF>(color));
    LONG count = 0;
    if (SUCCEEDED(options->TextStringCount(&count)))
    {
        m_textStrings.clear();
        for (LONG i = 0; i < count; ++i)
        {
            CComBSTR id;
            CComBSTR value;
            if (SUCCEEDED(options->TextStringByIndex(i, &id, &value)))
                m_textStrings[id] = value;
        }
    }
    CComBSTR path;
    if (SUCCEEDED(options->get_PicturePath(&path)))
    {
        VARIANT_BOOL deleteAfterUse = VARIANT_FALSE;
        options->get_DeletePictureAfterUse(&deleteAfterUse);
        if (std::unique_ptr<Gdiplus::Image> picture = ReadPicture(path))
            SetPicture(std::move(picture), path, deleteAfterUse != VARIANT_FALSE);
    }
}

void CLegacyPlaceHolder::Notify()
{
    m_requiresSave = true;
    SendOnDataChange(0);
    FireViewChange();
}

void CLegacyPlaceHolder::ApplyBackColor(COLORREF color)
{
    m_backColor = color;
    if (m_brush)
        DeleteObject(m_brush);
    m_brush = CreateSolidBrush(color);
}

void CLegacyPlaceHolder::ApplyTextColor(COLORREF color)
{
    m_textColor = color;
    if (m_pen)
        DeleteObject(m_pen);
    m_pen = CreatePen(PS_SOLID, 6, color);
}

void CLegacyPlaceHolder::ApplyAutoSize()
{
    if (!m_picture || (!m_autoSizeX && !m_autoSizeY))
        return;
    const LegacyScreenDpi dpi = LegacyGetScreenDpi();
    const int64_t w = MulDiv(kLegacyHimetricPerInch, static_cast<int>(m_picture->GetWidth()), dpi.x);
    const int64_t h = MulDiv(kLegacyHimetricPerInch, static_cast<int>(m_picture->GetHeight()), dpi.y);
    if (m_autoSizeX && m_autoSizeY)
        m_sizeExtent = SIZEL{ClampExtent(LegacyClampLong(w)), ClampExtent(LegacyClampLong(h))};
    else if (m_autoSizeX && h > 0)
        m_sizeExtent.cx = ClampExtent(LegacyClampLong(w * m_sizeExtent.cy / h));
    else if (m_autoSizeY && w > 0)
        m_sizeExtent.cy = ClampExtent(LegacyClampLong(h * m_sizeExtent.cx / w));
}

void CLegacyPlaceHolder::ReleasePicture()
{
    if (m_picture && m_deleteAfterUse)
    {
        m_picture.reset(); // the file is closed before it goes
        LegacyDeleteFile(m_picturePath);
    }
    m_picture.reset();
    m_picturePath.Empty();
    m_deleteAfterUse = false;
}

std::unique_ptr<Gdiplus::Image> CLegacyPlaceHolder::ReadPicture(BSTR path)
{
    if (SysStringLen(path) == 0)
        return nullptr;
    const std::u16string text = LegacyBstrText(path);
    std::unique_ptr<Gdiplus::Image> picture(Gdiplus::Image::FromFile(text.c_str(), TRUE));
    if (!picture || picture->GetLastStatus() != Gdiplus::Ok || picture->GetWidth() == 0 || picture->GetHeight() == 0)
        return nullptr;
    return picture;
}

void CLegacyPlaceHolder::SetPicture(std::unique_ptr<Gdiplus::Image> picture, BSTR path, bool deleteAfterUse)
{
    ReleasePicture();
    m_picture = std::move(picture);
    m_picturePath = CComBSTR(path);
    m_deleteAfterUse = deleteAfterUse;
    ApplyAutoSize();
}

// ---------------------------------------------------------------------------------------------

STDMETHODIMP CLegacyPlaceHolder::get_Width(LONG* pVal)
{
    return GetExtentInPixels(m_sizeExtent.cx, LegacyGetScreenDpi().x, pVal);
}

STDMETHODIMP CLegacyPlaceHolder::put_Width(LONG newVal)
{
    return PutExtentInPixels(m_sizeExtent.cx, LegacyGetScreenDpi().x, newVal);
}

STDMETHODIMP CLegacyPlaceHolder::get_Heigth(LONG* pVal)
{
    return GetExtentInPixels(m_sizeExtent.cy, LegacyGetScreenDpi().y, pVal);
}

STDMETHODIMP CLegacyPlaceHolder::put_Heigth(LONG newVal)
{
    return PutExtentInPixels(m_sizeExtent.cy, LegacyGetScreenDpi().y, newVal);
}

// The extents are kept in HIMETRIC; scripts read and write them in screen pixels.
HRESULT CLegacyPlaceHolder::GetExtentInPixels(LONG extent, int dpi, LONG* pixels)
{
    if (pixels == nullptr)
        return E_POINTER;
    *pixels = MulDiv(dpi, extent, kLegacyHimetricPerInch);
    return S_OK;
}

HRESULT CLegacyPlaceHolder::PutExtentInPixels(LONG& extent, int dpi, LONG pixels)
{
    const LONG value = ClampExtent(MulDiv(kLegacyHimetricPerInch, pixels, dpi));
    if (value != extent)
    {
        extent = value;
        Notify();
    }
    return S_OK;
}

STDMETHODIMP CLegacyPlaceHolder::get_AutoSizeX(VARIANT_BOOL* pVal)
{
    if (pVal == nullptr)
        return E_POINTER;
    *pVal = m_autoSizeX ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
}

STDMETHODIMP CLegacyPlaceHolder::put_AutoSizeX(VARIANT_BOOL newVal)
{
    m_autoSizeX = newVal != VARIANT_FALSE;
    return S_OK;
}

STDMETHODIMP CLegacyPlaceHolder::get_AutoSizeY(VARIANT_BOOL* pVal)
{
    if (pVal == nullptr)
        return E_POINTER;
    *pVal = m_autoSizeY ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
}

STDMETHODIMP CLegacyPlaceHolder::put_AutoSizeY(VARIANT_BOOL newVal)
{
    m_autoSizeY = newVal != VARIANT_FALSE;
    return S_OK;
}

STDMETHODIMP CLegacyPlaceHolder::get_ColorBack(LONG* pVal)
{
    if (pVal == nullptr)
        return E_POINTER;
    *pVal = static_cast<LONG>(m_backColor);
    return S_OK;
}

STDMETHODIMP CLegacyPlaceHolder::put_ColorBack(LONG newVal)
{
    if (static_cast<COLORREF>(newVal) != m_backColor)
    {
        ApplyBackColor(static_cast<COLORREF>(newVal));
        Notify();
    }
    return S_OK;
}

STDMETHODIMP CLegacyPlaceHolder::put_ColorText(LONG newVal)
{
    if (static_cast<COLORREF>(newVal) != m_textColor)
    {
        ApplyTextColor(static_cast<COLORREF>(newVal));
        Notify();
    }
    return S_OK;
}

STDMETHODIMP CLegacyPlaceHolder::get_ColorText(LONG* pVal)
{
    if (pVal == nullptr)
        return E_POINTER;
    *pVal = static_cast<LONG>(m_textColor);
    return S_OK;
}

STDMETHODIMP CLegacyPlaceHolder::get_Caption(BSTR* pVal)
{
    if (pVal == nullptr)
        return E_POINTER;
    *pVal = m_caption.Copy();
    return S_OK;
}

STDMETHODIMP CLegacyPlaceHolder::put_Caption(BSTR newVal)
{
    if (VarBstrCmp(m_caption, newVal, LOCALE_USER_DEFAULT, 0) == VARCMP_EQ)
        return S_OK;
    m_caption = CComBSTR(newVal);
    Notify();
    return S_OK;
}

STDMETHODIMP CLegacyPlaceHolder::get_TextString(BSTR sId, BSTR* pVal)
{
    if (pVal == nullptr)
        return E_POINTER;
    CComBSTR id(sId);
    const auto found = m_textStrings.find(id);
    *pVal = found == m_textStrings.end() ? nullptr : found->second.Copy();
    return S_OK;
}

STDMETHODIMP CLegacyPlaceHolder::put_TextString(BSTR sId, BSTR newVal)
{
    CComBSTR id(sId);
    if (SysStringLen(newVal) > 0)
        m_textStrings[id] = CComBSTR(newVal);
    else
        m_textStrings.erase(id);
    Notify();
    return S_OK;
}

STDMETHODIMP CLegacyPlaceHolder::LoadPicture(BSTR sPath, VARIANT_BOOL bDeleteAfterUse, VARIANT_BOOL* pLoaded)
{
    std::unique_ptr<Gdiplus::Image> picture = ReadPicture(sPath);
    if (!picture)
    {
        if (pLoaded)
            *pLoaded = VARIANT_FALSE;
        return S_OK;
    }
    SetPicture(std::move(picture), sPath, bDeleteAfterUse != VARIANT_FALSE);
    Notify();
    if (pLoaded)
        *pLoaded = VARIANT_TRUE;
    return S_OK;
}

STDMETHODIMP CLegacyPlaceHolder::ResetPicture()
{
    ReleasePicture();
    Notify();
    return S_OK;
}

std::vector<std::u16string> CLegacyPlaceHolder::GetTextStringIds() const
{
    std::vector<std::u16string> ids;
    for (const auto& entry : m_textStrings)
        ids.push_back(LegacyBstrText(entry.first));
    return ids;
}

// ---------------------------------------------------------------------------------------------

STDMETHODIMP CLegacyPlaceHolder::get_DataStorage(IStorage** ppStorage)
{
    if (ppStorage == nullptr)
        return E_POINTER;
    *ppStorage = m_userData;
    if (*ppStorage)
        (*ppStorage)->AddRef();
    return S_OK;
}

STDMETHODIMP CLegacyPlaceHolder::SetDirty()
{
    m_userDataDirty = true;
    return S_OK;
}

STDMETHODIMP CLegacyPlaceHolder::Clean()
{
    const HRESULT hr = CreateUserData();
    if (FAILED(hr))
        return hr;
    m_userDataDirty = true;
    return S_OK;
}

STDMETHODIMP CLegacyPlaceHolder::GetRSVersion(ULONG* pVersion)
{
    if (pVersion == nullptr)
        return E_POINTER;
    *pVersion = kReportSystemVersion;
    return S_OK;
}

HRESULT CLegacyPlaceHolder::InternalStorage(IStorage** storage)
{
    if (!m_internalStorage)
    {
        CComPtr<ILockBytes> bytes;
        if (FAILED(CreateILockBytesOnHGlobal(nullptr, TRUE, &bytes)) || !bytes ||
            FAILED(StgCreateDocfileOnILockBytes(bytes, STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0,
                                                &m_internalStorage)) ||
            !m_internalStorage)
        {
            m_internalStorage.Release();
            return E_FAIL;
        }
    }
    *storage = m_internalStorage;
    return S_OK;
}

HRESULT CLegacyPlaceHolder::CreateUserData()
{
    IStorage* internal = nullptr;
    HRESULT hr = InternalStorage(&internal);
    if (FAILED(hr))
        return hr;
    m_userData.Release();
    CComPtr<IStorage> fresh;
    hr = internal->CreateStorage(kUserDataName, STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0, 0, &fresh);
    if (FAILED(hr))
        return hr;
    m_userData = fresh;
    return S_OK;
}

// ---------------------------------------------------------------------------------------------

STDMETHODIMP CLegacyPlaceHolder::IsDirty()
{
    return m_requiresSave || m_userDataDirty ? S_OK : S_FALSE;
}

STDMETHODIMP CLegacyPlaceHolder::InitNew(IStorage*)
{
    quarnet::IPersistentStreamInitImpl::InitNew();
    const HRESULT hr = CreateUserData();
    m_userDataDirty = false;
    return hr;
}

STDMETHODIMP CLegacyPlaceHolder::Load(IStorage* pStg)
{
    if (pStg == nullptr)
        return E_POINTER;
    CComPtr<::IStream> stream;
    HRESULT hr = pStg->OpenStream(u"Contents", nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, 0, &stream);
    if (FAILED(hr))
        return hr;
    hr = Load(stream);
    if (FAILED(hr))
        return hr;
    IStorage* internal = nullptr;
    hr = InternalStorage(&internal);
    if (FAILED(hr))
        return hr;
    m_userData.Release();
    internal->DestroyElement(kUserDataName);
    CComPtr<IStorage> copied;
    if (SUCCEEDED(pStg->MoveElementTo(kUserDataName, internal, kUserDataName, STGMOVE_COPY)) &&
        SUCCEEDED(
            internal->OpenStorage(kUserDataName, nullptr, STGM_READWRITE | STGM_SHARE_EXCLUSIVE, nullptr, 0, &copied)))
        m_userData = copied;
    else
        hr = CreateUserData();
    m_userDataDirty = false;
    return hr;
}

STDMETHODIMP CLegacyPlaceHolder::Save(IStorage* pStgSave, BOOL fSameAsLoad)
{
    if (pStgSave == nullptr)
        return E_POINTER;
    CComPtr<::IStream> stream;
    HRESULT hr =
        pStgSave->CreateStream(u"Contents", STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0, 0, &stream);
    if (FAILED(hr))
        return hr;
    hr = quarnet::IPersistentStreamInitImpl::Save(stream, fSameAsLoad);
    if (FAILED(hr))
        return hr;
    if (m_userData)
    {
        IStorage* internal = nullptr;
        hr = InternalStorage(&internal);
        if (FAILED(hr))
            return hr;
        m_userData.Release();
        hr = internal->MoveElementTo(kUserDataName, pStgSave, kUserDataName, STGMOVE_COPY);
        CComPtr<IStorage> reopened;
        const HRESULT reopen =
            internal->OpenStorage(kUserDataName, nullptr, STGM_READWRITE | STGM_SHARE_EXCLUSIVE, nullptr, 0, &reopened);
        m_userData = reopened;
        if (FAILED(hr))
            return hr;
        if (FAILED(reopen))
            return reopen;
    }
    m_userDataDirty = false;
    return S_OK;
}

STDMETHODIMP CLegacyPlaceHolder::Load(::IStream* pStm)
{
    if (pStm == nullptr)
        return E_POINTER;
    LARGE_INTEGER none{};
    ULARGE_INTEGER start{};
    HRESULT hr = pStm->Seek(none, STREAM_SEEK_CUR, &start);
    if (FAILED(hr))
        return hr;
    if (SUCCEEDED(quarnet::IPersistentStreamInitImpl::Load(pStm)))
        return S_OK;
    LARGE_INTEGER back{};
    back.QuadPart = static_cast<LONGLONG>(start.QuadPart);
    hr = pStm->Seek(back, STREAM_SEEK_SET, nullptr);
    if (FAILED(hr))
        return hr;
    return LoadOldStream(pStm);
}

HRESULT CLegacyPlaceHolder::LoadOldStream(::IStream* stream)
{
    uint32_t ignored = 0;
    HRESULT hr = LegacyReadExact(stream, &ignored, sizeof ignored);
    int32_t extent[2] = {};
    if (SUCCEEDED(hr))
        hr = LegacyReadExact(stream, extent, sizeof extent);
    if (FAILED(hr))
        return E_FAIL;
    m_sizeExtent = SIZEL{ClampExtent(extent[0]), ClampExtent(extent[1])};

    int32_t type = -1;
    if (FAILED(LegacyReadType(stream, VT_I4)) || FAILED(LegacyReadExact(stream, &type, sizeof type)))
        return E_FAIL;
    // Only the six kinds of the table: the earlier format allowed a seventh that named nothing.
    if (type < 0 || type >= static_cast<int32_t>(std::size(kLegacyOldTypes)))
        return E_FAIL;
    const LegacyOldType& row = kLegacyOldTypes[type];
    m_caption = CComBSTR(row.caption);
    m_textStrings[CComBSTR("Type")] = CComBSTR(row.typeName);
    ApplyBackColor(row.back);
    ApplyTextColor(row.text);

    CComBSTR text;
    if (FAILED(LegacyReadText(stream, text)))
        return E_FAIL;
    m_textStrings[CComBSTR("Infrared")] = text;
    if (FAILED(LegacyReadText(stream, text)))
        return E_FAIL;
    m_textStrings[CComBSTR("Collection")] = text;

    VARIANT_BOOL custom = VARIANT_FALSE;
    if (FAILED(LegacyReadType(stream, VT_BOOL)) || FAILED(LegacyReadExact(stream, &custom, sizeof custom)))
        return E_FAIL;
    if (custom != VARIANT_FALSE)
        m_textStrings[CComBSTR("CustomImage")] = CComBSTR("Yes");
    m_requiresSave = false;
    return S_OK;
}

// ---------------------------------------------------------------------------------------------

void CLegacyPlaceHolder::SaveImpl(quarnet::IOStream* stream) const
{
    stream->BeginRecordOut("cx");
    stream->WriteInt(m_sizeExtent.cx);
    stream->BeginRecordOut("cy");
    stream->WriteInt(m_sizeExtent.cy);
    stream->BeginRecordOut("auto_size_x");
    stream->WriteBool(m_autoSizeX ? 1 : 0);
    stream->BeginRecordOut("auto_size_y");
    stream->WriteBool(m_autoSizeY ? 1 : 0);
    stream->BeginRecordOut("color_back");
    stream->WriteInt(static_cast<int>(m_backColor));
    stream->BeginRecordOut("color_text");
    stream->WriteInt(static_cast<int>(m_textColor));
    stream->BeginRecordOut("caption");
    stream->WriteStr(LegacyUtf8(m_caption).GetString());
    stream->BeginRecordOut("text_strings");
    stream->BeginCompositeOut();
    for (const auto& [id, value] : m_textStrings)
    {
        stream->BeginRecordOut(LegacyUtf8(id).GetString());
        stream->WriteStr(LegacyUtf8(value).GetString());
    }
    stream->EndCompositeOut();
}

void CLegacyPlaceHolder::Load(quarnet::IIStream* stream)
{
    m_textStrings.clear();
    quarnet::IPersistent::Load(stream);
}

int CLegacyPlaceHolder::LoadImpl(quarnet::IIStream* stream, const CString& name)
{
    if (name == "cx")
        m_sizeExtent.cx = ClampExtent(stream->ReadInt());
    else if (name == "cy")
        m_sizeExtent.cy = ClampExtent(stream->ReadInt());
    else if (name == "auto_size_x")
        m_autoSizeX = stream->ReadBool() != 0;
    else if (name == "auto_size_y")
        m_autoSizeY = stream->ReadBool() != 0;
    else if (name == "color_back")
        ApplyBackColor(static_cast<COLORREF>(stream->ReadInt()));
    else if (name == "color_text")
        ApplyTextColor(static_cast<COLORREF>(stream->ReadInt()));
    else if (name == "caption")
        m_caption = LegacyBstr(stream->ReadStr());
    else if (name == "text_strings")
    {
        stream->BeginCompositeIn();
        CString id;
        while (stream->BeginRecordIn(id))
            m_textStrings[LegacyBstr(id)] = LegacyBstr(stream->ReadStr());
    }
    else
        return 0;
    return 1;
}

// ---------------------------------------------------------------------------------------------

HRESULT CLegacyPlaceHolder::OnDraw(HDC hdc, const RECT& bounds)
{
    const int width = bounds.right - bounds.left;
    const int height = bounds.bottom - bounds.top;
    if (m_picture)
    {
        GUID format{};
        m_picture->GetRawFormat(&format);
        const bool metafile = IsEqualGUID(format, kLegacyFormatEmf);
        const int scale = metafile ? 2 : 1;
        // Bounded, so that a huge drawing area cannot ask for a huge bitmap.
        const int bitmapWidth = static_cast<int>(std::clamp<int64_t>(int64_t(width) * scale, 1, kLegacyMaxBitmapSide));
        const int bitmapHeight =
            static_cast<int>(std::clamp<int64_t>(int64_t(height) * scale, 1, kLegacyMaxBitmapSide));
        HDC memory = CreateCompatibleDC(nullptr);
        // A true-colour bitmap, as one compatible with the screen is.
        HBITMAP bitmap = CreateBitmap(bitmapWidth, bitmapHeight, 1, 32, nullptr);
        if (memory && bitmap)
        {
            HGDIOBJ old = SelectObject(memory, bitmap);
            {
                Gdiplus::Graphics graphics(memory);
                graphics.DrawImage(m_picture.get(), 0, 0, bitmapWidth + (metafile ? 1 : 0),
                                   bitmapHeight + (metafile ? 1 : 0));
            }
            StretchBlt(hdc, bounds.left, bounds.top, width, height, memory, 0, 0, bitmapWidth, bitmapHeight, SRCCOPY);
            SelectObject(memory, old);
        }
        if (bitmap)
            DeleteObject(bitmap);
        if (memory)
            DeleteDC(memory);
        // Shown once: the earlier system hands over a picture for one drawing.
        ReleasePicture();
        return S_OK;
    }
    HGDIOBJ oldPen = SelectObject(hdc, m_pen);
    HGDIOBJ oldBrush = SelectObject(hdc, m_brush);
    HGDIOBJ oldFont = SelectObject(hdc, m_captionFont);
    Rectangle(hdc, bounds.left, bounds.top, bounds.right, bounds.bottom);
    const int oldMode = SetBkMode(hdc, TRANSPARENT);
    const COLORREF oldColor = ::SetTextColor(hdc, m_textColor);
    const CString caption = LegacyUtf8(m_caption);
    if (!caption.IsEmpty())
        TextOut(hdc, bounds.left + 10, bounds.top + 10, caption.GetString(), caption.GetLength());
    ::SetTextColor(hdc, oldColor);
    SetBkMode(hdc, oldMode);
    SelectObject(hdc, oldFont);
    SelectObject(hdc, oldBrush);
    SelectObject(hdc, oldPen);
    return S_OK;
}
} // namespace SkandorLegacy542
