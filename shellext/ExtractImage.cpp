#include "ExtractImage.h"

#include "kalo/core/KaloImage.h"
#include "kalo/core/PreloadImage.h"
#include "kalo/core/SequencePreview.h"
#include "kalo/core/StreamDocument.h"
#include "kalo/core/Thermo.h"
#include "kalo/types/Kalo.h"

#include "gdi/DC.h"
#include "win/CodePage.h"
#include "win/File.h"
#include "win/RegularFile.h"
#include "win/Time.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <memory>

// {06D94B45-C4A5-46E2-AFFC-10F9279B5F84}
const CLSID CLSID_ExtractImage = {0x06D94B45, 0xC4A5, 0x46E2, {0xAF, 0xFC, 0x10, 0xF9, 0x27, 0x9B, 0x5F, 0x84}};

namespace
{
using namespace quarnet;

// Thumbnails load with the camera's dead-pixel map applied (bit 0) and bit 3, as the programs'
// own previews do.
constexpr unsigned kThumbnailLoadFlags = 9;

size_t WideLength(const WCHAR* text, size_t limit)
{
    size_t n = 0;
    while (n <= limit && text[n] != 0)
        ++n;
    return n;
}

CString ToNarrow(const WCHAR* wide)
{
    const int needed = WideCharToMultiByte(CP_THREAD_ACP, 0, wide, -1, nullptr, 0, nullptr, nullptr);
    if (needed <= 0)
        return CString();
    CString text;
    char* buffer = text.GetBuffer(needed);
    WideCharToMultiByte(CP_THREAD_ACP, 0, wide, -1, buffer, needed, nullptr, nullptr);
    text.ReleaseBuffer();
    return text;
}

// The image the thumbnail shows: the first frame of a sequence when a sequence reader takes the
// file, otherwise the thermogram of a document stream or of a recognised image file.
std::unique_ptr<CImageBase> BuildImage(const CString& path)
{
    if (std::unique_ptr<CKaloSequencePreviewImage> preview = CKaloSequencePreviewImage::Create(path))
    {
        if (preview->IsEmpty())
            return nullptr;
        return preview;
    }
    if (!IsStreamDocumentFile(path) && CKalo::IsThermoPicture(path, 0) == 0)
        return nullptr;
    // A document stream, else a single image file.
    CRefcountPtr<CPreloadImage> preload = CPreloadImage::CreateSingleImage(path);
    if (!preload)
        return nullptr;
    CRefcountPtr<CThermo> thermo = CThermo::Create();
    if (!preload->LoadThermo(thermo, kThumbnailLoadFlags))
        return nullptr;
    auto image = std::make_unique<CKaloImage>();
    image->SetThermo(thermo);
    return image;
}

// A device context in the screen's colour format, for bitmaps compatible with the screen.
class ScreenDC
{
public:
    ScreenDC()
    {
        m_dc.Attach(CreateCompatibleDC(nullptr));
        BITMAPINFO info{};
        info.bmiHeader = {sizeof(BITMAPINFOHEADER), 1, 1, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
        void* bits = nullptr;
        m_colour = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
        if (m_colour)
            m_previous = SelectObject(m_dc, m_colour);
    }
    ~ScreenDC()
    {
        if (m_previous)
            SelectObject(m_dc, m_previous);
        if (m_colour)
            DeleteObject(m_colour);
    }
    ScreenDC(const ScreenDC&) = delete;
    ScreenDC& operator=(const ScreenDC&) = delete;

    CDC* Get() { return m_dc.GetSafeHdc() && m_colour ? &m_dc : nullptr; }

private:
    CDC m_dc;
    HBITMAP m_colour = nullptr;
    HGDIOBJ m_previous = nullptr;
};
} // namespace

HRESULT WINAPI ExtractImage::UpdateRegistry(BOOL bRegister) noexcept
{
    return _pAtlModule ? _pAtlModule->UpdateRegistryFromResource(103, bRegister) : E_UNEXPECTED;
}

STDMETHODIMP ExtractImage::GetClassID(CLSID*)
{
    return E_NOTIMPL;
}

STDMETHODIMP ExtractImage::IsDirty()
{
    return E_NOTIMPL;
}

STDMETHODIMP ExtractImage::Load(LPCOLESTR pszFileName, DWORD)
{
    if (pszFileName == nullptr)
        return E_INVALIDARG;
    const size_t length = WideLength(pszFileName, kMaxPath);
    if (length > kMaxPath)
        return E_INVALIDARG;
    std::copy(pszFileName, pszFileName + length, m_path);
    m_path[length] = 0;
    return S_OK;
}

STDMETHODIMP ExtractImage::Save(LPCOLESTR, BOOL)
{
    return E_NOTIMPL;
}

STDMETHODIMP ExtractImage::SaveCompleted(LPCOLESTR)
{
    return E_NOTIMPL;
}

STDMETHODIMP ExtractImage::GetCurFile(LPOLESTR*)
{
    return E_NOTIMPL;
}

STDMETHODIMP ExtractImage::GetLocation(LPWSTR pszPathBuffer, DWORD cch, DWORD* pdwPriority, const SIZE* prgSize, DWORD,
                                       DWORD* pdwFlags)
{
    // The caller's buffer is always terminated, even when the path has to be cut.
    if (pszPathBuffer != nullptr && cch > 0)
    {
        const size_t length = std::min<size_t>(WideLength(m_path, kMaxPath), cch - 1);
        std::copy(m_path, m_path + length, pszPathBuffer);
        pszPathBuffer[length] = 0;
    }
    if (prgSize != nullptr)
        m_size = *prgSize;
    if (pdwFlags != nullptr)
    {
        if ((*pdwFlags & IEIFLAG_ASYNC) && pdwPriority != nullptr)
            *pdwPriority = 0;
        *pdwFlags = IEIFLAG_CACHE;
    }
    return S_OK;
}

STDMETHODIMP ExtractImage::Extract(HBITMAP* phBmpImage)
{
    if (phBmpImage == nullptr)
        return E_POINTER;
    *phBmpImage = nullptr;
    const CString path = ToNarrow(m_path);
    // Only a regular file is read, and the open never waits: a FIFO under a thermogram's name
    // gives no thumbnail and says why.
    {
        int error = 0;
        const int fd = win::OpenRegularFileForReading(path, error);
        if (fd < 0)
            return Error(FileReadErrorText(path, error).GetString(), IID_IExtractImage, E_FAIL);
        ::close(fd);
    }
    std::unique_ptr<CImageBase> image;
    try
    {
        image = BuildImage(path);
    }
    catch (...)
    {
        // A reader that throws gives no thumbnail; the desktop must never see the exception.
        image.reset();
    }
    if (!image)
        return E_FAIL;
    ScreenDC screen;
    if (screen.Get() == nullptr)
        return E_FAIL;
    HBITMAP bitmap = nullptr;
    try
    {
        bitmap = image->CreateBitmap(CSize(m_size.cx, m_size.cy), screen.Get(), 1, RGB(255, 255, 255));
    }
    catch (...)
    {
        bitmap = nullptr;
    }
    if (bitmap == nullptr)
        return E_FAIL;
    *phBmpImage = bitmap;
    return S_OK;
}

STDMETHODIMP ExtractImage::GetDateStamp(FILETIME* pDateStamp)
{
    if (pDateStamp == nullptr)
        return E_POINTER;
    CFile file;
    if (!file.Open(ToNarrow(m_path), CFile::modeRead | CFile::shareDenyWrite))
        return E_FAIL;
    // The cache compares stamps exactly: keep the file system's sub-second part.
    struct stat info
    {
    };
    const bool known = ::stat(file.GetFilePath().GetString(), &info) == 0;
    file.Close();
    if (!known)
        return E_FAIL;
    constexpr ULONGLONG kSecondsFrom1601To1970 = 11644473600ull;
    const ULONGLONG ticks =
        (ULONGLONG(info.st_mtim.tv_sec) + kSecondsFrom1601To1970) * 10000000ull + ULONGLONG(info.st_mtim.tv_nsec) / 100;
    *pDateStamp = quarnet::win::U64ToFileTime(ticks);
    return S_OK;
}
