#pragma once
// CKaloVisualLayerInfo: how the photo of a thermogram lines up with the infrared image and how
// the two are blended ("kalo_visual_layer_info"). Image types fill it from their files; the host
// keeps it with its document. The opaque-range temperatures are held in the current display unit
// and stored in degrees Celsius.

#include "basalt/Persistent.h"

#include <cstdint>

namespace quarnet
{

struct CKaloVisualLayerInfo : public IPersistentStatic, public CGettingDirtyImpl
{
    int m_sourceWidth = 0;
    int m_sourceHeight = 0;
    int m_kaloRectLeft = 0;
    int m_kaloRectTop = 0;
    int m_kaloRectRight = 0;
    int m_kaloRectBottom = 0;
    int m_extraOffsetX = 0;
    int m_extraOffsetY = 0;
    double m_extraZoom = 1.0;
    uint8_t m_alphaLevel = 255;
    double m_msxAlpha = 0.0;
    int m_opaqueRangeType = 0;
    double m_opaqueRangeMin = 0.0;   // current temperature unit
    double m_opaqueRangeMax = 100.0; // current temperature unit
    int m_oneKaloColor = 0;

    CString GetPersistID() const override { return "kalo_visual_layer_info"; }
    void SaveImpl(IOStream* stream) const override;
    int LoadImpl(IIStream* stream, const CString& key) override;
};

// Placement shared by cameras whose 640x480 photo frames the infrared image in the
// rectangle (70,52)-(570,427). Sets only the source size and that rectangle.
void SetVgaPhotoPlacement(CKaloVisualLayerInfo& info);

} // namespace quarnet
