/*
 * Loads and saves one thermogram as a composite of named stream records, with temperatures in
 * kelvin there and in the current unit in memory. The optional parameters run through one table
 * that both directions share, so a name, its presence flag and its member stay matched. Loading
 * sets defaults, takes the records, and works out the display and temperature limits only after
 * the loop, since the type's conversions work on the filled thermogram. Saving takes either the
 * raw counts already held or a buffer of temperatures, which it first turns back into raw counts.
 */
#include "kalo/formats/avio_dias/AvioStreamRecords.h"

#include "basalt/Stream.h"
#include "kalo/core/TemperatureUnit.h"
#include "kalo/core/Thermo.h"
#include "kalo/formats/avio_dias/AvioCalibration.h"
#include "kalo/types/Kalo.h"
#include "kalo/types/KaloCamera.h"
#include "kalo/types/KaloRegistry.h"
#include "kalo/types/KaloType.h"
#include "kalo/types/StreamPixelSize.h"
#include "win/Exception.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace quarnet
{

namespace
{

constexpr ETPicFileType kTypeTVS8500 = 3;

// The pointer to member lets the loader and the saver reach the field without a branch per name. A
// further plain double parameter needs just one more row in kOptional, and both directions then
// handle it.
struct OptionalDouble
{
    const char* name;
    uint32_t flag;
    double CThermo::*field;
    // True for a value held in the current unit but stored in kelvin; the others pass through
    // unchanged both ways.
    bool temperature;
};

// The records written when their value is present, in the order they are written.
constexpr OptionalDouble kOptional[] = {
    {"emissivity", CThermo::pfEmissivity, &CThermo::m_emissivity, false},
    {"ambient_k", CThermo::pfAmbient, &CThermo::m_ambient, true},
    {"atmosphere_k", CThermo::pfAtmosphere, &CThermo::m_atmosphere, true},
    {"transmission", CThermo::pfTransmission, &CThermo::m_transmission, false},
    {"humidity", CThermo::pfHumidity, &CThermo::m_humidity, false},
    {"distance", CThermo::pfDistance, &CThermo::m_distance, false},
    {"extopt_temperature", CThermo::pfExtOptTemperature, &CThermo::m_extOptTemperature, true},
    {"extopt_transmission", CThermo::pfExtOptTransmission, &CThermo::m_extOptTransmission, false},
};

void ReadCoefficients(IIStream* stream, float* target)
{
    int kind = 0, length = 0;
    const void* data = nullptr;
    stream->ReadValue(kind, data, length);
    if (kind != IStream::e_Binary)
        AfxThrowArchiveException(CArchiveException::badIndex, stream->GetPath().GetString());
    // Exactly five doubles, 5 * 8 = 40 bytes, so the loop below cannot run past the end of the
    // block.
    stream->Check(length == 5 * static_cast<int>(sizeof(double)));
    for (int i = 0; i < 5; ++i)
    {
        double value;
        // Copied bytewise because the untyped block gives no promise of being aligned for a
        // double.
        std::memcpy(&value, static_cast<const uint8_t*>(data) + i * sizeof(double), sizeof value);
        target[i] = static_cast<float>(value);
    }
}

// Widening a float to double is exact, so ReadCoefficients gets the same floats back when it
// narrows them. The count of five must stay equal on both sides, as the reader refuses any other
// length.
void WriteCoefficients(IOStream* stream, const char* name, const float* source)
{
    double values[5];
    for (int i = 0; i < 5; ++i)
        values[i] = source[i];
    stream->BeginRecordOut(name);
    stream->WriteBin(values, sizeof values);
}

int RoundedLimit(double raw)
{
    return AvioRoundRaw(raw);
}

} // namespace

void LoadAvioStreamRecords(CThermo* thermo, IIStream* stream, bool readPixels, uint32_t validityPreset)
{
    const bool tvs8500 = thermo->m_typeId == kTypeTVS8500;
    // The highest count a pixel may keep: 2^14 - 1 for the TVS8500, 2^12 - 1 for the other types.
    const WORD rawLimit = tvs8500 ? 16383 : 4095;
    // Assigned, not or-ed, so flags left from earlier contents are dropped and the branches below
    // add their own. Emissivity and ambient count as present even without a record, because the
    // defaults set here (1 and 293.15 K) stand in for them.
    thermo->m_presence = validityPreset | CThermo::pfEmissivity | CThermo::pfAmbient;
    thermo->m_valueFlags = thermo->m_typeId == 7 ? 7 : 5;
    thermo->m_emissivity = 1;
    thermo->m_ambient = KelvinToCurrentUnit(293.15);
    thermo->m_atmosphere = KelvinToCurrentUnit(293.15);
    thermo->m_transmission = 1;
    thermo->m_correctionMode = 0;
    thermo->m_distance = 1;
    thermo->m_humidity = 0.5;
    // The size of -1 and the zero pairs for full range, rejection and saturation are values the
    // checks after the loop refuse, so a composite that sets none of them fails instead of passing
    // with defaults.
    thermo->m_width = -1;
    thermo->m_height = -1;
    thermo->m_fullMin = 0;
    thermo->m_fullMax = 0;
    int rejection = 0, saturation = 0;
    bool pixels = false;
    StreamPixelSize pixelSize(thermo);

    CString name;
    stream->BeginCompositeIn();
    while (stream->BeginRecordIn(name))
    {
        const OptionalDouble* optional = nullptr;
        for (const OptionalDouble& o : kOptional)
            if (name == o.name)
                optional = &o;
        if (optional)
        {
            const double value = stream->ReadDbl();
            // With Celsius as the current unit, an ambient_k of 293.15 is kept as 20.
            thermo->*(optional->field) = optional->temperature ? KelvinToCurrentUnit(value) : value;
            thermo->m_presence |= optional->flag;
        }
        else if (name == "camera_id")
        {
            CKaloCamera* camera = FindCameraByKey(stream->ReadStr());
            // A key that matches no camera overwrites the caller's id with 0; the id survives only
            // when the record is absent.
            thermo->m_cameraId = camera ? camera->GetId() : 0;
        }
        else if (name == "width")
            thermo->m_width = stream->ReadInt();
        else if (name == "height")
            thermo->m_height = stream->ReadInt();
        else if (name == "correction_mode")
        {
            thermo->m_correctionMode = stream->ReadInt();
            thermo->m_presence |= CThermo::pfCorrectionMode;
        }
        else if (name == "acoef")
            ReadCoefficients(stream, thermo->m_A);
        else if (name == "bcoef")
            ReadCoefficients(stream, thermo->m_B);
        else if (name == "fullmin_k")
            thermo->m_fullMin = KelvinToCurrentUnit(stream->ReadDbl());
        else if (name == "fullmax_k")
            thermo->m_fullMax = KelvinToCurrentUnit(stream->ReadDbl());
        else if (name == "rejection")
            rejection = stream->ReadInt();
        else if (name == "saturation")
            saturation = stream->ReadInt();
        else if (name == "datetime")
        {
            thermo->m_dateTime = stream->ReadDbl();
            thermo->m_presence |= CThermo::pfDateTime;
        }
        else if (name == "description")
        {
            const CString text = stream->ReadStr();
            CopyTextField(text.GetString(), thermo->m_message, CThermo::kMessageSize);
            thermo->m_presence |= CThermo::pfMessage;
        }
        else if (name == "serial")
        {
            const CString text = stream->ReadStr();
            CopyTextField(text.GetString(), thermo->m_serial, CThermo::kSerialSize);
            thermo->m_presence |= CThermo::pfSerial;
        }
        else if (name == "imagebits" && readPixels)
        {
            // The size records have to come before the pixels, since the expected length and the
            // allocation are taken from them. With either one still at -1 the load stops here.
            stream->Check(thermo->m_width > 0 && thermo->m_height > 0);
            int kind = 0, length = 0;
            const void* data = nullptr;
            stream->ReadValue(kind, data, length);
            // Worked out in 64 bits so that two large sizes cannot wrap round to a small number.
            // The row length is RawDataWidth, not m_width: 256 counts per row and 240 rows give 2
            // * 256 * 240 = 122880 bytes.
            const uint64_t expected =
                2ull * static_cast<uint64_t>(thermo->RawDataWidth()) * static_cast<uint64_t>(thermo->m_height);
            // As length is an int, equality also keeps expected below 2^31, so the casts to size_t
            // further down lose nothing.
            stream->Check(kind == IStream::e_Binary && length >= 0 && static_cast<uint64_t>(length) == expected);
            if (!thermo->AllocRawData())
                AfxThrowMemoryException();
            std::memcpy(thermo->m_raw, data, static_cast<size_t>(expected));
            pixelSize.Read();
            const size_t count = static_cast<size_t>(expected / 2);
            // Clamping comes before StoreRawRange so that the stored range describes the counts
            // that are kept: with a limit of 4095, a count of 5000 becomes 4095.
            for (size_t i = 0; i < count; ++i)
                thermo->m_raw[i] = std::min(thermo->m_raw[i], rawLimit);
            StoreRawRange(thermo);
            thermo->m_presence |= CThermo::pfRawMinMax;
            pixels = true;
        }
        else
            stream->SkipRecord();
    }
    stream->Check(pixelSize.Fits());
    stream->Check(thermo->m_width > 0 && thermo->m_height > 0);
    stream->Check(rejection < saturation);
    stream->Check(thermo->m_fullMax > thermo->m_fullMin);
    // Missing pixels are an error only when the caller asked for them; otherwise the imagebits
    // record was skipped above.
    stream->Check(!readPixels || pixels);

    // The raw limits go through two steps, raw to signal for the display range and signal to
    // temperature for the current range. Without a type the display range keeps the raw limits and
    // the current range becomes 0.
    CKaloType* type = CKalo::GetType(thermo->m_typeId);
    const double low = rejection, high = saturation;
    thermo->m_displayMin = type ? type->GetRawToSignal(thermo)(thermo, &low) : low;
    thermo->m_displayMax = type ? type->GetRawToSignal(thermo)(thermo, &high) : high;
    const double lowSignal = thermo->m_displayMin, highSignal = thermo->m_displayMax;
    thermo->m_currentMin = type ? type->GetSignalToTemperature(thermo)(thermo, &lowSignal) : 0;
    thermo->m_currentMax = type ? type->GetSignalToTemperature(thermo)(thermo, &highSignal) : 0;
    // The temperature width of one raw step: a full range of 409.6 over 4096 steps gives 0.1.
    thermo->m_sensitivity = (thermo->m_fullMax - thermo->m_fullMin) / (tvs8500 ? 16384 : 4096);
    thermo->m_presence |=
        CThermo::pfDisplayRange | CThermo::pfFullRange | CThermo::pfCurrentRange | CThermo::pfSensitivity;
    thermo->IsValidSerialText(40);
}

void SaveAvioStreamRecords(const CThermo* thermo, IOStream* stream, const double* temperatures)
{
    const int width = thermo->m_width, height = thermo->m_height;
    if (width <= 0 || height <= 0)
        AfxThrowArchiveException(CArchiveException::badIndex, stream->GetPath().GetString());
    const size_t stride = static_cast<size_t>(thermo->RawDataWidth());
    const size_t count = stride * static_cast<size_t>(height);
    // At most 1073741823 counts, so that the byte length count * 2 still fits the int passed to
    // WriteBin. Together with the size test above this runs before the composite is opened, so a
    // refused thermogram leaves no half-written records.
    if (count > static_cast<size_t>(INT32_MAX / 2) || (!temperatures && !thermo->m_raw))
        AfxThrowArchiveException(CArchiveException::badIndex, stream->GetPath().GetString());

    stream->BeginCompositeOut();
    CKaloCamera* camera = CKalo::GetCamera(thermo->m_cameraId, FALSE);
    // The id is compared again so that a camera other than the one asked for is not written under
    // its own key; the general camera takes its place.
    if (!camera || camera->GetId() != thermo->m_cameraId)
        camera = CKalo::GetCamera(kCameraAny, FALSE);
    stream->BeginRecordOut("camera_id");
    stream->WriteStr(camera ? camera->GetKey().GetString() : "CAMERA_ANY");
    stream->BeginRecordOut("width");
    stream->WriteInt(width);
    stream->BeginRecordOut("height");
    stream->WriteInt(height);
    if (thermo->m_presence & CThermo::pfCorrectionMode)
    {
        stream->BeginRecordOut("correction_mode");
        stream->WriteInt(thermo->m_correctionMode);
    }
    for (const OptionalDouble& o : kOptional)
        if (thermo->m_presence & o.flag)
        {
            const double value = thermo->*(o.field);
            stream->BeginRecordOut(o.name);
            stream->WriteDbl(o.temperature ? CurrentUnitToKelvin(value) : value);
        }
    WriteCoefficients(stream, "acoef", thermo->m_A);
    WriteCoefficients(stream, "bcoef", thermo->m_B);
    if (thermo->m_presence & CThermo::pfFullRange)
    {
        stream->BeginRecordOut("fullmin_k");
        stream->WriteDbl(CurrentUnitToKelvin(thermo->m_fullMin));
        stream->BeginRecordOut("fullmax_k");
        stream->WriteDbl(CurrentUnitToKelvin(thermo->m_fullMax));
    }
    stream->BeginRecordOut("rejection");
    // The limits are rebuilt from the current temperature range, the reverse of the loader, which
    // turns these two raw limits into that range.
    stream->WriteInt(RoundedLimit(thermo->T2I(thermo->m_currentMin)));
    stream->BeginRecordOut("saturation");
    stream->WriteInt(RoundedLimit(thermo->T2I(thermo->m_currentMax)));
    if (thermo->m_presence & CThermo::pfDateTime)
    {
        stream->BeginRecordOut("datetime");
        stream->WriteDbl(thermo->m_dateTime);
    }
    if (thermo->m_presence & CThermo::pfMessage)
    {
        stream->BeginRecordOut("description");
        stream->WriteStr(CString(thermo->m_message).Left(255).GetString());
    }
    if (thermo->m_presence & CThermo::pfSerial)
    {
        stream->BeginRecordOut("serial");
        stream->WriteStr(CString(thermo->m_serial).Left(40).GetString());
    }

    // Declared outside the branch because pixels may point into it until WriteBin has run.
    std::vector<WORD> computed;
    const WORD* pixels = thermo->m_raw;
    if (temperatures)
    {
        // The zero fill matters when a raw row is longer than the image: with a stride of 8 and a
        // width of 6, the last two counts of each row are not touched by the loop.
        computed.assign(count, 0);
        CKaloType* type = CKalo::GetType(thermo->m_typeId);
        KaloConversion toSignal = type ? type->GetTemperatureToSignal(thermo) : nullptr;
        KaloConversion toRaw = type ? type->GetSignalToRaw(thermo) : nullptr;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
            {
                // Temperatures are packed in rows of width, while the result is laid out in rows
                // of stride; the two indexes must not be mixed.
                const double t = temperatures[static_cast<size_t>(y) * width + x];
                // Without a type there is no conversion to call, so each pixel gets the lowest raw
                // value.
                double raw = thermo->m_rawMin;
                if (type)
                {
                    const double signal = toSignal(thermo, &t);
                    raw = toRaw(thermo, &signal);
                }
                computed[static_cast<size_t>(y) * stride + x] = AvioRoundRaw(raw);
            }
        pixels = computed.data();
    }
    stream->BeginRecordOut("imagebits");
    stream->WriteBin(pixels, static_cast<int>(count * 2));
    stream->EndCompositeOut();
}

} // namespace quarnet
