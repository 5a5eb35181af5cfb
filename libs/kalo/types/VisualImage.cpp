/*
 * Holds one decoded photo as a DIB, and loads, compares and draws it. Both loaders clear the old
 * state, decode into a local pointer and move it into m_dib only when it is not empty, so a failed
 * load leaves an empty image with the reason in m_error. Loading from a path asks the visual types
 * first and then the GDI+ decoders, while loading from bytes goes to GDI+ directly. The derived
 * classes fill themselves through Adopt in their constructors and share everything else.
 */
#include "kalo/types/VisualImage.h"

#include "basalt/DIBWrapper.h"
#include "basalt/DrawingHelpers.h"
#include "basalt/SysStreamOnHGlobal.h"
#include "basalt/WideText.h"
#include "gdi/GdiPlus.h"
#include "kalo/core/AttachedPhoto.h"
#include "kalo/core/Thermo.h"
#include "kalo/types/VisualType.h"
#include "win/Exception.h"

#include <cstring>
#include <exception>
#include <string>

namespace quarnet
{
namespace
{
// The picture file through the decoders; null when it is not a picture they read.
CDIBWrapper* DecodePictureFile(const CString& path)
{
    std::u16string wide;
    if (!Utf8ToWide(path.str(), wide))
        return nullptr;
    Gdiplus::Bitmap bitmap(reinterpret_cast<const WCHAR*>(wide.c_str()));
    if (bitmap.GetLastStatus() != Gdiplus::Ok)
        return nullptr;
    auto* dib = new CDIBWrapper(bitmap, CThermo::DefaultAllocator().GetDIBAllocator());
    if (dib->IsEmpty())
    {
        // The caller gets either a filled DIB or null; an empty one is freed here because nobody
        // else would own it.
        delete dib;
        return nullptr;
    }
    return dib;
}

CString ExceptionText(CException* e)
{
    char text[512] = {};
    // One byte less than the buffer is offered, so the last zero byte stays in place and the text
    // is terminated however long the message is.
    e->GetErrorMessage(text, sizeof(text) - 1);
    return text;
}
} // namespace

CVisualImage::CVisualImage() = default;

CVisualImage::~CVisualImage()
{
    Clear();
}

BOOL CVisualImage::IsVisualImage(const CString& path, int fullCheck)
{
    return IsVisualImageFile(path, fullCheck) ? TRUE : FALSE;
}

BOOL CVisualImage::Load(const CString& path)
{
    Clear();
    std::unique_ptr<CDIBWrapper> photo;
    try
    {
        if (CVisualType* type = FindVisualType(path))
            photo.reset(type->Load(path));
        // The decoders also get their turn when a visual type claimed the file but gave back null
        // or an empty DIB. An exception from the type skips them and ends in the handlers below.
        if (!photo || photo->IsEmpty())
            photo.reset(DecodePictureFile(path));
    }
    catch (CException* e)
    {
        m_error = ExceptionText(e);
        // Framework exceptions are thrown by pointer and must be released here, after their text
        // has been copied.
        e->Delete();
        photo.reset();
    }
    catch (const std::exception& e)
    {
        m_error = e.what();
        photo.reset();
    }
    if (!photo || photo->IsEmpty())
    {
        // A message from an exception says more than the general one, so it is kept.
        if (m_error.IsEmpty())
            m_error.Format("\"%s\" holds no visual image.", path.GetString());
        return FALSE;
    }
    m_dib = std::move(photo);
    m_path = path;
    return TRUE;
}

BOOL CVisualImage::Load(const void* data, size_t size, const CString& path)
{
    Clear();
    std::unique_ptr<CDIBWrapper> photo;
    if (data && size > 0)
    {
        try
        {
            // The stream is declared before the bitmap and so destroyed after it: GDI+ may read
            // from the stream for as long as the bitmap lives.
            CSysStreamOnHGlobal memory(data, size);
            Gdiplus::Bitmap bitmap(memory.GetStream());
            if (bitmap.GetLastStatus() == Gdiplus::Ok)
                photo = std::make_unique<CDIBWrapper>(bitmap, CThermo::DefaultAllocator().GetDIBAllocator());
        }
        catch (CException* e)
        {
            m_error = ExceptionText(e);
            e->Delete();
            photo.reset();
        }
    }
    if (!photo || photo->IsEmpty())
    {
        if (m_error.IsEmpty())
            m_error.Format("The stored picture of \"%s\" cannot be read.", path.GetString());
        return FALSE;
    }
    m_dib = std::move(photo);
    m_path = path;
    return TRUE;
}

CString CVisualImage::GetOpenFilter()
{
    const CString patterns = GetVisualImageExtensions();
    if (patterns.IsEmpty())
        return CString();
    CString filter;
    filter.Format("Visual Images (%s)|%s|", patterns.GetString(), patterns.GetString());
    return filter;
}

bool CVisualImage::IsSame(CVisualImage& other)
{
    // Two empty images count as the same; an empty and a filled one do not.
    if (IsEmpty() || other.IsEmpty())
        return IsEmpty() && other.IsEmpty();
    const CDIBWrapper& a = *m_dib;
    const CDIBWrapper& b = *other.m_dib;
    // The sign of biHeight gives the row order. A top-down and a bottom-up DIB store their rows in
    // opposite order, so a plain memory comparison would mean nothing between them.
    if (a.GetWidth() != b.GetWidth() || a.GetHeight() != b.GetHeight() || a.GetBitCount() != b.GetBitCount() ||
        a.m_stride != b.m_stride || a.GetInfo()->bmiHeader.biHeight != b.GetInfo()->bmiHeader.biHeight)
        return false;
    const size_t bytes = static_cast<size_t>(a.m_stride) * static_cast<size_t>(a.GetHeight());
    return std::memcmp(a.GetBits(), b.GetBits(), bytes) == 0;
}

void CVisualImage::Adopt(std::unique_ptr<CDIBWrapper> dib, const CString& path)
{
    // The path is set even when the DIB is null or empty, so an empty image can still have a name.
    // An empty DIB is freed with the parameter.
    Clear();
    if (dib && !dib->IsEmpty())
        m_dib = std::move(dib);
    m_path = path;
}

CVisualImageThermoDib::CVisualImageThermoDib(const CString& name, const CThermo* thermo)
{
    if (thermo && thermo->m_visual && !thermo->m_visual->IsEmpty())
        Adopt(std::make_unique<CDIBWrapper>(*thermo->m_visual, CThermo::DefaultAllocator().GetDIBAllocator()), name);
}

CVisualImage* CreateVisualImageThermoDib(const CString& name, const CThermo* thermo)
{
    auto image = std::make_unique<CVisualImageThermoDib>(name, thermo);
    // An empty image is destroyed with the unique_ptr; a filled one passes to the caller.
    return image->IsEmpty() ? nullptr : image.release();
}

CGplusImage::CGplusImage(CDIBWrapper* dib, const CString& name)
{
    Adopt(std::unique_ptr<CDIBWrapper>(dib), name);
}

void CVisualImage::Clear()
{
    m_dib.reset();
    m_path.Empty();
    m_error.Empty();
}

int CVisualImage::IsEmpty()
{
    return !m_dib || m_dib->IsEmpty() ? 1 : 0;
}

int CVisualImage::GetWidth()
{
    return m_dib ? m_dib->GetWidth() : 0;
}

int CVisualImage::GetHeight()
{
    return m_dib ? m_dib->GetHeight() : 0;
}

void CVisualImage::Draw(CDC* dc, const RECT& rect, DWORD drawFlags, int keepAspect, COLORREF background)
{
    if (!dc || IsEmpty())
        return;
    const CRect target = keepAspect ? KeepRectAspectRatio(rect, GetWidth(), GetHeight()) : CRect(rect);
    m_dib->Draw(dc->GetSafeHdc(), target, drawFlags);
    if (!keepAspect)
        return;
    // The rest of the rectangle takes the background.
    const CRect whole(rect);
    // The upper and lower bands take the full width and the side bands only the target's height,
    // so the four never overlap. With a target of (0,50)-(400,350) in a 400 by 400 rectangle, the
    // first two are 50 high and the side bands have no width.
    dc->FillSolidRect(CRect(whole.left, whole.top, whole.right, target.top), background);
    dc->FillSolidRect(CRect(whole.left, target.bottom, whole.right, whole.bottom), background);
    dc->FillSolidRect(CRect(whole.left, target.top, target.left, target.bottom), background);
    dc->FillSolidRect(CRect(target.right, target.top, whole.right, target.bottom), background);
}

void CVisualImage::DrawPart(CDC* dc, const RECT& source, const RECT& destination)
{
    // DrawClip takes the destination before the source, the reverse of this method's parameters.
    if (dc && !IsEmpty())
        m_dib->DrawClip(dc->GetSafeHdc(), destination, source);
}

} // namespace quarnet
