/*
 * Hands the convolution kernel dialog a source of preview bitmaps. A registered factory builds the
 * source from the newest document's current frame, or gives none when there is no usable picture.
 * The source keeps its picture and a copy of that picture's unfiltered temperatures. Each render
 * puts the copy back, runs the given filter chain over the picture and draws the result into a new
 * bitmap.
 */
#include "korvalis/document/KernelPreviewDocument.h"

#include "gdi/DC.h"
#include "gdi/GdiObject.h"
#include "kalo/core/ThermoConversion.h"
#include "korvalis/document/ThermoDoc.h"
#include "korvalis/document/ThermoPicture.h"
#include "korvalis/filters/AnaFilterList.h"
#include "korvalis/filters/DialogFilterConvolution.h"
#include "korvalis/shell/PaletteDefaults.h"
#include "win/Exception.h"

#include <algorithm>
#include <vector>

namespace quarnet
{
namespace
{
class DocumentKernelPreview : public KernelPreviewSource
{
public:
    // The copy is taken here, before a filter has run on the picture. Without temperatures it
    // stays empty and Render has nothing to put back.
    explicit DocumentKernelPreview(CRefcountPtr<ThermoPicture> picture) : m_picture(std::move(picture))
    {
        CThermo* thermo = m_picture->GetThermo();
        if (thermo && thermo->m_temperatures)
            m_unfiltered.assign(thermo->m_temperatures,
                                thermo->m_temperatures + size_t(thermo->m_width) * size_t(thermo->m_height));
    }

    bool GetImageFilters(std::vector<CRefcountPtr<AnaFilter>>& filters) override
    {
        ThermoDoc* document = ThermoDoc::GetLastCreated();
        if (!document)
            return false;
        filters = document->GetFilterList()->GetFilters();
        return true;
    }

    CSize GetImageSize() override { return CSize(m_picture->GetWidth(), m_picture->GetHeight()); }

    HBITMAP Render(AnaFilterList& chain, CDC* dc, const CSize& size, const RECT& place) override
    {
        if (!dc || size.cx <= 0 || size.cy <= 0)
            return nullptr;
        // The chain filters in place: every preview starts again from the image as loaded, so the
        // kernel is applied once however often the preview is redrawn.
        CThermo* thermo = m_picture->GetThermo();
        // The sizes must agree, since the copy below writes m_unfiltered.size() values into the
        // thermogram's own buffer.
        if (thermo && thermo->m_temperatures &&
            m_unfiltered.size() == size_t(thermo->m_width) * size_t(thermo->m_height))
        {
            std::copy(m_unfiltered.begin(), m_unfiltered.end(), thermo->m_temperatures);
            ForgetThermoConversion(thermo);
        }
        m_picture->ApplyFilters(&chain);
        CDC memory;
        if (!memory.CreateCompatibleDC(dc))
            return nullptr;
        CBitmap bitmap;
        if (!bitmap.CreateCompatibleBitmap(dc, size.cx, size.cy))
            return nullptr;
        CBitmap* old = memory.SelectObject(&bitmap);
        memory.FillSolidRect(0, 0, size.cx, size.cy, RGB(0, 0, 0));
        m_picture->Draw(&memory, place, SRCCOPY, 0, 0);
        // The bitmap must be out of the memory DC before the handle is given away. Detach then
        // keeps the CBitmap destructor from deleting it, so the caller owns the handle and has to
        // delete it.
        memory.SelectObject(old);
        return static_cast<HBITMAP>(bitmap.Detach());
    }

private:
    CRefcountPtr<ThermoPicture> m_picture;
    std::vector<double> m_unfiltered;
};

std::unique_ptr<KernelPreviewSource> MakeDocumentKernelPreview()
{
    ThermoDoc* document = ThermoDoc::GetLastCreated();
    CPreloadImage* image = document ? document->GetFramePreloadImage() : nullptr;
    if (!image)
        return nullptr;
    CRefcountPtr<ThermoPicture> picture;
    try
    {
        picture = document->CreatePicture(image);
    }
    catch (CException* e)
    {
        e->Delete();
    }
    if (!picture || picture->GetWidth() <= 0 || picture->GetHeight() <= 0)
        return nullptr;
    GetPaletteDefaults().ApplyTo(picture->GetPalScale());
    // Set after the palette defaults, so that the automatic range holds whatever range type they
    // bring.
    picture->GetPalScale().SetRangeType(range_auto);
    return std::make_unique<DocumentKernelPreview>(std::move(picture));
}
} // namespace

void InstallKernelPreviewSource()
{
    // Only the function is registered. The document is looked up when the factory runs, so this
    // may be called before one exists.
    SetKernelPreviewSourceFactory(&MakeDocumentKernelPreview);
}
} // namespace quarnet
