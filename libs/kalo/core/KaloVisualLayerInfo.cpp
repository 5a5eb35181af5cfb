/*
 * Saves and loads the alignment and blending settings of a photo layer as keyed records, and fills
 * in one fixed camera placement. Saving writes a key and then its value for one field after
 * another; loading gets a single key per call and reads the one value that belongs to it, so key
 * and value type must agree on both sides. The opaque-range limits pass through two helpers,
 * because the fields follow the display unit and the record does not.
 */
#include "kalo/core/KaloVisualLayerInfo.h"

#include "kalo/core/TemperatureUnit.h"

#include <algorithm>
#include <iterator>

namespace quarnet
{
namespace
{

constexpr double kCelsiusZero = 273.15;

// Goes by way of Kelvin: with Fahrenheit as the display unit, 212 becomes 373.15 K and is stored
// as 100.
double ToStoredCelsius(double value)
{
    return CurrentTemperatureUnit().ToKelvin(&value) - kCelsiusZero;
}

// The inverse of ToStoredCelsius. It uses the unit current at loading time, so a record saved
// under one unit can be read under another.
double FromStoredCelsius(double celsius)
{
    const double kelvin = celsius + kCelsiusZero;
    return CurrentTemperatureUnit().FromKelvin(&kelvin);
}

} // namespace

void CKaloVisualLayerInfo::SaveImpl(IOStream* stream) const
{
    const struct
    {
        const char* key;
        int value;
    } ints[] = {{"source_width", m_sourceWidth},
                {"source_height", m_sourceHeight},
                {"kalo_rect_left", m_kaloRectLeft},
                {"kalo_rect_top", m_kaloRectTop},
                {"kalo_rect_right", m_kaloRectRight},
                {"kalo_rect_bottom", m_kaloRectBottom},
                {"extra_kalo_rect_offset_x", m_extraOffsetX},
                {"extra_kalo_rect_offset_y", m_extraOffsetY}};
    for (const auto& item : ints)
    {
        stream->BeginRecordOut(item.key);
        stream->WriteInt(item.value);
    }
    stream->BeginRecordOut("extra_kalo_rect_zoom");
    stream->WriteDbl(m_extraZoom, -1);
    stream->BeginRecordOut("msx_alpha");
    stream->WriteDbl(m_msxAlpha, -1);
    stream->BeginRecordOut("alpha_level");
    stream->WriteInt(m_alphaLevel);
    stream->BeginRecordOut("opaque_range_type");
    stream->WriteInt(m_opaqueRangeType);
    stream->BeginRecordOut("opaque_range_min");
    stream->WriteDbl(ToStoredCelsius(m_opaqueRangeMin), -1);
    stream->BeginRecordOut("opaque_range_max");
    stream->WriteDbl(ToStoredCelsius(m_opaqueRangeMax), -1);
    stream->BeginRecordOut("one_kalo_color");
    stream->WriteBool(m_oneKaloColor);
}

// Returns 1 when the key was known and its value read. For an unknown key it returns 0 and reads
// nothing from the stream.
int CKaloVisualLayerInfo::LoadImpl(IIStream* stream, const CString& key)
{
    // Holds the plain int fields only. alpha_level has its own branch because its field is a
    // uint8_t, which an int member pointer cannot address; that branch keeps the low 8 bits, so
    // 255 stays 255 and 256 becomes 0.
    const struct
    {
        const char* key;
        int CKaloVisualLayerInfo::*field;
    } ints[] = {{"source_width", &CKaloVisualLayerInfo::m_sourceWidth},
                {"source_height", &CKaloVisualLayerInfo::m_sourceHeight},
                {"kalo_rect_left", &CKaloVisualLayerInfo::m_kaloRectLeft},
                {"kalo_rect_top", &CKaloVisualLayerInfo::m_kaloRectTop},
                {"kalo_rect_right", &CKaloVisualLayerInfo::m_kaloRectRight},
                {"kalo_rect_bottom", &CKaloVisualLayerInfo::m_kaloRectBottom},
                {"extra_kalo_rect_offset_x", &CKaloVisualLayerInfo::m_extraOffsetX},
                {"extra_kalo_rect_offset_y", &CKaloVisualLayerInfo::m_extraOffsetY},
                {"opaque_range_type", &CKaloVisualLayerInfo::m_opaqueRangeType}};
    const auto* intField =
        std::find_if(std::begin(ints), std::end(ints), [&](const auto& item) { return key == item.key; });
    if (intField != std::end(ints))
        this->*intField->field = stream->ReadInt();
    else if (key == "extra_kalo_rect_zoom")
        m_extraZoom = stream->ReadDbl();
    else if (key == "msx_alpha")
        m_msxAlpha = stream->ReadDbl();
    else if (key == "alpha_level")
        m_alphaLevel = static_cast<uint8_t>(stream->ReadInt() & 0xFF);
    else if (key == "opaque_range_min")
        m_opaqueRangeMin = FromStoredCelsius(stream->ReadDbl());
    else if (key == "opaque_range_max")
        m_opaqueRangeMax = FromStoredCelsius(stream->ReadDbl());
    else if (key == "one_kalo_color")
        m_oneKaloColor = stream->ReadBool();
    else
        return 0;
    // An unknown key has returned by now, so it leaves the dirty state alone.
    SetDirty(1);
    return 1;
}

void SetVgaPhotoPlacement(CKaloVisualLayerInfo& info)
{
    // The rectangle is 500 by 375 pixels, the same 4:3 shape as the photo.
    info.m_sourceWidth = 640;
    info.m_sourceHeight = 480;
    info.m_kaloRectLeft = 70;
    info.m_kaloRectTop = 52;
    info.m_kaloRectRight = 570;
    info.m_kaloRectBottom = 427;
}

} // namespace quarnet
