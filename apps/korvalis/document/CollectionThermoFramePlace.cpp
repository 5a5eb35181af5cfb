/*
 * Saves and restores the image window's place and the document's view transform, and takes over
 * the temperature-scale settings of older collections. LoadImpl dispatches on the record name: a
 * place is rescaled to this screen and kept, a transform changes the document at once, and old
 * scale settings wait until ApplyLegacyScale is called. The DPI has to be attached to the stream
 * before the place is read, because the rescaling depends on it. Saving first asks the window,
 * through the callbacks of SetFrameAccess, where it stands now.
 */
#include "korvalis/document/CollectionThermoFramePlace.h"

#include "basalt/ImageTransform.h"
#include "basalt/ScreenDPIInfo.h"
#include "basalt/Stream.h"
#include "kalo/core/PalScale.h"
#include "kalo/core/PaletteDefinition.h"
#include "kalo/core/TemperatureUnit.h"
#include "korvalis/document/ThermoDoc.h"
#include "korvalis/document/ViewTransform.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace quarnet
{
namespace
{
// Carries the DPI as an attachment of the stream. GetStreamDPI finds it by dynamic_cast, so data
// of another type under the same key counts as absent.
class DpiUserData : public IUserData
{
public:
    explicit DpiUserData(int dpi) : m_dpi(dpi) {}
    IUserData* Clone() const override { return new DpiUserData(m_dpi); }
    int m_dpi;
};

// Converts a pixel coordinate from the stored DPI to the current one. The product is formed in 64
// bits so that it cannot overflow, and the division truncates towards zero: 101 stored at 144 DPI
// becomes 101 * 96 / 144 = 67 at 96 DPI. The stored DPI must not be zero.
int Scale(int value, int current, int stored)
{
    return static_cast<int>(static_cast<int64_t>(value) * current / stored);
}

// Writes into a composite that the caller opens and closes. Parameters equal to zero are left out;
// ReadPlace starts from a FramePlace full of zeros, so a missing record reads back as the same
// value.
void WritePlace(IOStream* stream, const FramePlace& place)
{
    const int32_t position[4] = {place.rect.left, place.rect.top, place.rect.right, place.rect.bottom};
    stream->BeginRecordOut("position");
    stream->WriteBin(position, sizeof(position), IOStream::e_PackNone);
    const struct
    {
        const char* name;
        double value;
    } doubles[] = {{"dParam1", place.dParam1}, {"dParam2", place.dParam2}, {"dParam3", place.dParam3}};
    for (const auto& d : doubles)
        if (d.value != 0)
        {
            stream->BeginRecordOut(d.name);
            stream->WriteDbl(d.value);
        }
    const struct
    {
        const char* name;
        int value;
    } ints[] = {{"nParam1", place.nParam1}, {"nParam2", place.nParam2}, {"FlagsParam", place.flags}};
    for (const auto& i : ints)
        if (i.value != 0)
        {
            stream->BeginRecordOut(i.name);
            stream->WriteInt(i.value);
        }
}

FramePlace ReadPlace(IIStream* stream)
{
    FramePlace place;
    stream->BeginCompositeIn();
    CString name;
    while (stream->BeginRecordIn(name))
    {
        if (name == "position")
        {
            const void* data = nullptr;
            int length = 0;
            stream->ReadBin(data, length);
            // The length is checked before memcpy takes its fixed 16 bytes, four 32-bit
            // coordinates.
            stream->Check(length == 16);
            int32_t position[4];
            std::memcpy(position, data, sizeof(position));
            place.rect = CRect(position[0], position[1], position[2], position[3]);
        }
        else if (name == "dParam1")
            place.dParam1 = stream->ReadDbl();
        else if (name == "dParam2")
            place.dParam2 = stream->ReadDbl();
        else if (name == "dParam3")
            place.dParam3 = stream->ReadDbl();
        else if (name == "nParam1")
            place.nParam1 = stream->ReadInt();
        else if (name == "nParam2")
            place.nParam2 = stream->ReadInt();
        else if (name == "FlagsParam")
            place.flags = stream->ReadInt();
        else
            stream->SkipRecord();
    }
    return place;
}
} // namespace

void SetStreamDPI(IStream* stream, int dpi)
{
    stream->SetData("DPI", new DpiUserData(dpi));
}

int GetStreamDPI(const IStream* stream)
{
    const auto* data = dynamic_cast<const DpiUserData*>(stream->GetData("DPI"));
    // Missing data and a DPI of zero or less both give 96, so callers may divide by the result.
    return data && data->m_dpi > 0 ? data->m_dpi : 96;
}

CString MapLegacyPaletteName(const CString& name)
{
    static const struct
    {
        const char* old;
        const char* now;
    } names[] = {{"rainbow", "Rainbow"},     {"rain", "Rain"},       {"fire", "Fire"},     {"iron", "Iron"},
                 {"rcontrast", "RContrast"}, {"menthol", "Midgray"}, {"yellow", "Yellow"}, {"gray", "Gray"}};
    for (const auto& n : names)
        if (name == n.old)
            return n.now;
    // ApplyLegacyScale takes an empty name as the instruction to leave the palette alone.
    return CString();
}

CollectionThermoFramePlace::CollectionThermoFramePlace(ThermoDoc* document) : m_document(document)
{
    IPersistentFactory::Registry(GetFactory());
}

CollectionThermoFramePlace::~CollectionThermoFramePlace()
{
    IPersistentFactory::Unregistry(GetFactory());
}

void CollectionThermoFramePlace::SetFrameAccess(std::function<bool(FramePlace&)> get,
                                                std::function<void(const FramePlace&)> apply)
{
    m_getPlace = std::move(get);
    m_applyPlace = std::move(apply);
}

void CollectionThermoFramePlace::Load(IIStream* stream)
{
    // Cleared before any record arrives, so a tree without a place or an old scale record does not
    // leave the flags of an earlier load standing. The place itself keeps its value.
    m_loaded = 0;
    m_hasLegacyScale = false;
    IPersistentStatic::Load(stream);
}

void CollectionThermoFramePlace::SaveImpl(IOStream* stream) const
{
    // The window's present place replaces the kept one only when the callback reports success;
    // otherwise the place last loaded or set is written again. This is why m_place is mutable.
    if (m_getPlace)
    {
        FramePlace place;
        if (m_getPlace(place))
            m_place = place;
    }
    // The place goes out ahead of the transform, so that on reading m_loaded is already set when
    // ReadTransform hands the place to the window.
    stream->BeginRecordOut("wmm_infrared");
    stream->BeginCompositeOut();
    WritePlace(stream, m_place);
    stream->EndCompositeOut();
    if (m_document)
        WriteTransform(stream);
}

void CollectionThermoFramePlace::WriteTransform(IOStream* stream) const
{
    const ImageTransform& t = *m_document->GetTransform();
    stream->BeginRecordOut(kTransformTag);
    stream->BeginCompositeOut();
    const struct
    {
        const char* name;
        int value;
    } fields[] = {{"m11", t.m_m11}, {"m12", t.m_m12}, {"m21", t.m_m21}, {"m22", t.m_m22}};
    for (const auto& f : fields)
    {
        stream->BeginRecordOut(f.name);
        stream->WriteInt(f.value);
    }
    // A transform without a zoom of its own (no view yet) stores none.
    if (t.m_scale)
    {
        int numerator = 1, denominator = 1;
        t.GetScale(numerator, denominator);
        stream->BeginRecordOut("scale_numerator");
        stream->WriteInt(numerator);
        stream->BeginRecordOut("scale_denominator");
        stream->WriteInt(denominator);
    }
    stream->EndCompositeOut();
}

// Reads the whole record before touching the document, then applies orientation and zoom in one
// change. The matrix 0, 1, -1, 0 is accepted: each row has a single unit entry and the rows'
// product is 0 * -1 + 1 * 0 = 0. The matrix 1, 0, 1, 0 gives 1 and is refused, yet its zoom is
// still used.
void CollectionThermoFramePlace::ReadTransform(IIStream* stream)
{
    // Matrix entries that are absent keep their identity values, while a numerator or denominator
    // left at 0 means that no zoom was stored.
    int m[4] = {1, 0, 0, 1};
    int numerator = 0, denominator = 0;
    stream->BeginCompositeIn();
    CString name;
    while (stream->BeginRecordIn(name))
    {
        if (name == "m11")
            m[0] = stream->ReadInt();
        else if (name == "m12")
            m[1] = stream->ReadInt();
        else if (name == "m21")
            m[2] = stream->ReadInt();
        else if (name == "m22")
            m[3] = stream->ReadInt();
        else if (name == "scale_numerator")
            numerator = stream->ReadInt();
        else if (name == "scale_denominator")
            denominator = stream->ReadInt();
        else
            stream->SkipRecord();
    }
    // Checked only here, so that the record is consumed even without a document.
    if (!m_document)
        return;
    // Only quarter turns and flips are orientations of the image; anything else keeps the
    // orientation the image has.
    const bool orientation =
        std::abs(m[0]) + std::abs(m[1]) == 1 && std::abs(m[2]) + std::abs(m[3]) == 1 && m[0] * m[2] + m[1] * m[3] == 0;
    int percent = 0;
    // 3 / 2 gives 150 percent. The limit is applied in 64 bits, before the narrowing to int. A
    // ratio under one percent, such as 1 / 200, comes out as 0 and leaves the zoom unchanged.
    if (numerator >= 1 && denominator >= 1)
        percent = static_cast<int>(
            std::min<int64_t>(static_cast<int64_t>(numerator) * 100 / denominator, ThermoDocDisplay::kMaxZoomPercent));
    {
        // The change object lives only in this block, so it is gone before the place is applied
        // below.
        TransformChange change(m_document);
        ImageTransform& t = *change.GetTransform();
        if (orientation)
        {
            t.m_m11 = m[0];
            t.m_m12 = m[1];
            t.m_m21 = m[2];
            t.m_m22 = m[3];
            if (!t.IsIdentityMatrix())
                t.m_transform = TRUE;
            // The image's top-left corner stays at the view's origin, whatever the turn.
            t.m_offset = CPoint(0, 0);
            // The offset is zeroed first so that an earlier one cannot enter the mapping whose
            // result becomes the new offset.
            const CSize size = t.GetImageSize();
            t.m_offset = t.ImageToView(CRect(CPoint(0, 0), size), ImageTransform::kMapRotate).TopLeft();
        }
        if (percent > 0)
            t.SetScale(m_document->GetDisplay().ClampZoomPercent(percent), 100);
    }
    // The place's zoom, scroll position and window state win over the transform's zoom.
    if (m_loaded && m_applyPlace)
        m_applyPlace(m_place);
}

void CollectionThermoFramePlace::ApplyLegacyScale()
{
    if (!m_hasLegacyScale || !m_document)
        return;
    PalScale* scale = m_document->GetPalScale();
    if (!scale)
        return;
    const LegacyScaleSettings& s = m_legacyScale;
    // A custom range without usable limits leaves the scale's range as it is, but palette, steps
    // and inversion are still applied.
    if (s.rangeType != range_custom)
        scale->SetRangeType(static_cast<e_RangeType>(s.rangeType));
    else if (s.applyRange)
    {
        // The range type is switched before its limits are set. The old limits go from °C through
        // kelvin to the unit in use: 20 is passed on as 293.15 K.
        scale->SetRangeType(range_custom);
        scale->SetCustomMinMax(KelvinToCurrentUnit(s.minimum + 273.15), KelvinToCurrentUnit(s.maximum + 273.15));
    }
    KaloPaletteDefinition& palette = scale->GetDefinition();
    if (!s.palette.IsEmpty())
        palette.SetPaletteName(s.palette, nullptr);
    // Zero stands for a record without a step count.
    if (s.steps != 0)
        palette.SetColorSteps(s.steps, nullptr);
    // Inversion has no such unset value, so a record that does not mention it turns inversion off.
    palette.SetInverted(s.inverted ? 1 : 0, nullptr);
}

// Returns 1 when the record was consumed and 0 for an unknown name, in which case nothing has been
// read from the stream.
int CollectionThermoFramePlace::LoadImpl(IIStream* stream, const CString& name)
{
    if (name == "wmm_infrared")
    {
        FramePlace place = ReadPlace(stream);
        // A place stored in screen pixels of another DPI keeps its size on this screen.
        const int stored = GetStreamDPI(stream);
        const int current = CScreenDPIInfo::Instance().GetDPIX();
        if (stored != current)
        {
            // From 96 to 144 DPI a rectangle 100, 50, 900, 650 becomes 150, 75, 1350, 975, and a
            // relative zoom of 1.0 becomes 1.5. The other parameters are taken as stored.
            place.rect = CRect(Scale(place.rect.left, current, stored), Scale(place.rect.top, current, stored),
                               Scale(place.rect.right, current, stored), Scale(place.rect.bottom, current, stored));
            place.dParam3 = place.dParam3 * current / stored;
        }
        m_place = place;
        m_loaded = 1;
        // The switch governs only this call; a transform record that follows sends the place to
        // the window whatever its setting.
        if (m_applyOnLoad && m_applyPlace)
            m_applyPlace(m_place);
        return 1;
    }
    if (name == kTransformTag)
    {
        ReadTransform(stream);
        return 1;
    }
    if (name == "temperature_scale")
    {
        stream->BeginCompositeIn();
        CString inner;
        while (stream->BeginRecordIn(inner))
        {
            if (inner == "temp_scale_params")
                ReadLegacyScale(stream);
            else
                stream->SkipRecord();
        }
        return 1;
    }
    return 0;
}

void CollectionThermoFramePlace::ReadLegacyScale(IIStream* stream)
{
    stream->BeginCompositeIn();
    // Filled locally and taken over at the end, so an exception during reading leaves the earlier
    // settings and their flag untouched. A second record replaces the first as a whole.
    LegacyScaleSettings settings;
    CString name;
    while (stream->BeginRecordIn(name))
    {
        if (name == "range")
        {
            const CString range = stream->ReadStr();
            // An unknown word falls back to 0, the same as a record without a range.
            settings.rangeType = (range == "sequence" || range == "auto") ? 1 : (range == "custom" ? 3 : 0);
        }
        else if (name == "min_custom")
            settings.minimum = stream->ReadDbl();
        else if (name == "max_custom")
            settings.maximum = stream->ReadDbl();
        else if (name == "palette")
            settings.palette = MapLegacyPaletteName(stream->ReadStr());
        else if (name == "steps")
            settings.steps = stream->ReadInt();
        else if (name == "invert_palette")
            settings.inverted = stream->ReadBool() != 0;
        else
            stream->SkipRecord();
    }
    // Decided after the loop because the limits may come in any order. The defaults 0 and -1 fail
    // the comparison, so a custom range that names neither limit is not applied; nor is one with
    // equal limits.
    settings.applyRange = settings.rangeType != 3 || settings.minimum < settings.maximum;
    m_legacyScale = settings;
    m_hasLegacyScale = true;
}
} // namespace quarnet
