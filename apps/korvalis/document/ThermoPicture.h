#pragma once
// A thermogram made ready for display: the thermogram, its own palette-scale host and palette
// scale, and an 8-bit palette bitmap (kept in the thermogram) rendered from the values through that
// scale. The bitmap is rebuilt lazily before a draw: a range change re-renders the pixel indices,
// a palette change rewrites only the colour table. Filter chains run over the thermogram here.

#include "basalt/ImageTransform.h"
#include "basalt/RefCount.h"
#include "kalo/core/DIBCreator.h"
#include "kalo/core/ImageBase.h"
#include "kalo/core/PalScale.h"
#include "kalo/core/PalScaleHost.h"
#include "kalo/core/Thermo.h"
#include "win/String.h"

#include <cstdint>
#include <vector>

namespace quarnet
{
class AnaFilterList;
class AnaObject;
class CPreloadImage;
class FilterOutsideAccess;
struct VisualMSXInfo;

class ThermoPicture : public CImageBase, public IRefCounterT<CRefCountMultiThreadModel>, public PalScaleEventSink
{
public:
    // The thermogram is referenced; its temperature planes are allocated through the allocator (the
    // thermogram's own, else the default one, when null).
    ThermoPicture(CThermo* thermo, IKaloAllocator* allocator = nullptr);
    ~ThermoPicture() override;

    // Loads the full thermogram of the image; null when it cannot be loaded (the image then holds
    // the error text) or is not a valid image.
    static CRefcountPtr<ThermoPicture> Create(CPreloadImage* image, IKaloAllocator* allocator = nullptr);
    static CRefcountPtr<ThermoPicture> CreateFromPreloadImage(CPreloadImage* image, IKaloAllocator* allocator = nullptr)
    {
        return Create(image, allocator);
    }
    // Loads an image file with its pixels; null when it cannot be loaded or holds no image.
    static CRefcountPtr<ThermoPicture> CreateFromFile(const CString& path, IKaloAllocator* allocator = nullptr);
    // A picture over an existing thermogram; null when it holds no valid image size.
    static CRefcountPtr<ThermoPicture> CreateFromThermo(CThermo* thermo);

    CThermo* GetThermo() const { return m_thermo; }
    // The thermogram with its bitmap brought up to date.
    CThermo* GetThermoWithDib();
    PalScale& GetPalScale() const { return *m_scale; }
    PalScaleHostSingleThermo* GetHost() const { return m_host; }
    // The host's range state: 0 when the bitmap must be re-rendered after the displayed values
    // changed (a thermogram without raw values, or a host not in raw mode).
    int GetHostRangeState() const;

    CString GetPath() override { return m_path; }
    CString GetPath() const { return m_path; }
    void SetPath(const CString& path) { m_path = path; }
    void SetPlaying(bool playing) { m_playing = playing; }
    bool IsPlaying() const { return m_playing; }

    // The displayed value at the point, clamped into the image; 0.0 for an empty picture.
    double GetPixelValue(CPoint point) const;
    // The per-pixel emissivity and ambient temperature at the clamped point: true with a per-pixel
    // plane, otherwise the thermogram's own values and false.
    bool GetPixelInfo(CPoint point, ThermoPixelInfo& info) const;

    // CImageBase
    int IsEmpty() override;
    int GetWidth() override;
    int GetHeight() override;
    void Draw(CDC* dc, const RECT& rect, DWORD rop, int keepAspect, COLORREF background) override;
    // Draws the source part (image pixels) into the destination.
    void DrawPart(CDC* dc, const RECT& source, const RECT& destination) override;
    void DrawClipEx(CDC* dc, const RECT& source, const RECT& destination) { DrawPart(dc, source, destination); }
    // Draws the source part (image coordinates) through the transform.
    void DrawTransformed(CDC* dc, const RECT& source, const ImageTransform& transform);
    // The picture with the photograph's edge detail, into rect; the plain picture (keeping its
    // aspect, black around it) when there is no detail to add.
    void DrawMSX(CDC* dc, const VisualMSXInfo& info, int rotateFlip, const RECT& rect);
    // A bitmap compatible with dc of rect's size showing that part of the image; the caller owns it.
    HBITMAP CreatePartBitmap(CDC* dc, const RECT& rect);
    // The palette must be rebuilt; the pixels too unless keepDib.
    void Invalidate(int keepDib);

    // Rendering of the bitmap's pixel indices and of its colour table, each only when out of date.
    void UpdateDib();
    void UpdateDibPalette();
    // Whether the bitmap's pixels and colour table are up to date.
    int IsDibValid() const { return m_dibValid; }
    int IsPaletteValid() const { return m_paletteValid; }

    // Filters. A null list runs the emissivity filter made from the thermogram's own parameters.
    void ApplyFilters(AnaFilterList* list);
    void ApplyAllFilters(const std::vector<AnaObject*>& objects, AnaFilterList* imageList, FilterOutsideAccess* access,
                         int keepPixelInfo, int flag);
    void ApplyFiltersInArea(const RECT& rect, const std::vector<AnaObject*>& objects, AnaFilterList* imageList,
                            FilterOutsideAccess* access);
    void ApplyObjectFilters(AnaObject* object, AnaFilterList* imageList, FilterOutsideAccess* access);
    // The objects that run filters and compute their values: areas, then lines, then points, each
    // family by index (an empty chain still copies the image's values and computes the object).
    static std::vector<AnaObject*> CollectFilterObjects(const std::vector<AnaObject*>& objects);
    // Inside rect, the displayed values go back to the image-filtered ones.
    void ResetArea(const RECT& rect, AnaFilterList* imageList, FilterOutsideAccess* access);
    void RefreshAfterDataChange();

    // PalScaleEventSink
    void OnPalScaleChanged(PalScale& scale, const PalScaleEventData& data) override;
    void OnPalScaleEnabledChanged(PalScale&) override {}

private:
    // The per-pixel plane is taken off the thermogram for a run and put back afterwards.
    class PixelInfoDetach;
    void UpdateParametersFrom(AnaFilterList* imageList);

    CRefcountPtr<CThermo> m_thermo;
    IKaloAllocator* m_allocator = nullptr;
    int32_t m_dibValid = 0;
    int32_t m_paletteValid = 0;
    CString m_path;
    CRefcountPtr<PalScaleHostSingleThermo> m_host;
    PalScale* m_scale = nullptr;
    CRefcountPtr<CDIBCreator> m_creator;
    bool m_playing = false;
};

// Two pictures whose thermograms share kind, size and pixel blocks: a swap between them needs no
// full refresh.
bool PicturesAlike(const ThermoPicture* a, const ThermoPicture* b);
} // namespace quarnet
