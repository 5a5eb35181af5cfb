#pragma once
// A thermogram as a displayable image: its own palette-scale host and palette scale, and a
// display bitmap (kept in the thermogram) that is brought up to date lazily before each draw.
// A range change re-renders the pixel indices; a colour change rewrites only the colour table.

#include "basalt/RefCount.h"
#include "kalo/core/DIBCreator.h"
#include "kalo/core/ImageBase.h"
#include "kalo/core/PalScale.h"
#include "kalo/core/PalScaleHost.h"
#include "kalo/core/Thermo.h"

#include <cstdint>

namespace quarnet
{

class CDIBWrapper;

class CKaloImage : public CImageBase, public PalScaleEventSink
{
public:
    // Default palette "Iron", preset range.
    CKaloImage();
    ~CKaloImage() override;

    void SetThermo(CRefcountPtr<CThermo> thermo);
    CThermo* GetThermo() const { return m_thermo; }
    PalScale& GetPalScale() { return *m_scale; }

    // A thermogram without raw pixels or image type counts as empty.
    int IsEmpty() override;
    int GetWidth() override;
    int GetHeight() override;
    CString GetPath() override { return CString(); }
    void Draw(CDC* dc, const RECT& rect, DWORD drawFlags, int keepAspect, COLORREF background) override;
    void DrawPart(CDC* dc, const RECT& source, const RECT& destination) override;

    // Brings the display bitmap up to date and returns it (null for an empty image or when no
    // bitmap could be made). It belongs to the thermogram.
    CDIBWrapper* UpdateDisplayBitmap();

    void OnPalScaleChanged(PalScale& scale, const PalScaleEventData& data) override;
    void OnPalScaleEnabledChanged(PalScale&) override {}

private:
    CRefcountPtr<CThermo> m_thermo;
    CRefcountPtr<PalScaleHostSingleThermo> m_host;
    PalScale* m_scale = nullptr;
    int32_t m_paletteValid = 0;
    int32_t m_bitsValid = 0;
    CRefcountPtr<CDIBCreator> m_creator;
};

} // namespace quarnet
