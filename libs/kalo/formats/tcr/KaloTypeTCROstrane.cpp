/*
 * Turns segment-based TC2 files into thermograms and back. Load fills the thermogram from the
 * image info, palette and calibration segments, lets an extension segment override part of that,
 * and stores the remaining segments as user data. Save starts from those segments and from the
 * transformer found through m_calibrationTable, and it refuses a thermogram that lacks either.
 * Temperatures are Celsius in the segments and in the current unit in the thermogram, so values
 * cross FromCelsius or ToCelsius on the way. The functions in the tcr namespace expect a reader
 * whose family check has passed.
 */
#include "kalo/formats/tcr/KaloTypeTCROstrane.h"

#include "basalt/DIBWrapper.h"
#include "kalo/core/KaloVisualLayerInfo.h"
#include "kalo/core/TemperatureUnit.h"
#include "kalo/core/Thermo.h"
#include "kalo/formats/tcr/KaloTypeTCR.h"
#include "kalo/formats/tcr/TCRDataSegments.h"
#include "kalo/formats/tcr/TCRFamily.h"
#include "kalo/formats/tcr/TCRFileUpdate.h"
#include "kalo/formats/tcr/TCRImageOstraneFile.h"
#include "kalo/formats/tcr/TCRMessage.h"
#include "kalo/formats/tcr/TCRTempTransformer.h"
#include "kalo/formats/tcr/TCRTypeCommon.h"
#include "kalo/types/KaloNotationsLoader.h"
#include "win/Exception.h"
#include "win/File.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace quarnet
{

using namespace tcr;

namespace
{

// Kelvin is the bridge between the file's unit and the current one: 30 degrees Celsius enter the
// conversion as 303.15.
double FromCelsius(double celsius)
{
    return KelvinToCurrentUnit(celsius + 273.15);
}

// The inverse of FromCelsius, for values on their way back into the file or the transformer.
double ToCelsius(double value)
{
    return CurrentUnitToKelvin(value) - 273.15;
}

std::unique_ptr<CTCRImageOstraneFile> OpenChecked(CFile& file)
{
    return OpenFamilyChecked<CTCRImageOstraneFile>(file);
}

// A save's raw value of a temperature (current unit), held to the 16 bits the file keeps so that
// a temperature beyond the calibration never wraps around.
uint16_t RawOfTemperature(const CTCRTempTransformerImpl& t, double value, double emissivity, double ambient)
{
    // The value goes from the current unit to Celsius, then to a signal, then to a raw number. The
    // ambient temperature must arrive in Celsius already; Save converts it once before its pixel
    // loop.
    return TcrClampRaw(t.SignalToRaw(t.TemperatureToSignal(ToCelsius(value), emissivity, ambient)));
}

} // namespace

namespace tcr
{

// Has to run after the file's own parameters are set, because it overwrites emissivity, ambient,
// date, current range and transmission without asking. A file without the segment leaves them all
// as they were.
void ApplyExtensionSegment(CTCRSegmentFile& reader, CThermo* thermo)
{
    if (!reader.HasSegment(kSegZVKExtension))
        return;
    reader.LoadSegments(kSegZVKExtension, kSegZVKExtension);
    // The first segment of the expected class decides; the return inside the loop ignores further
    // ones.
    for (const SegmentPtr& segment : reader.GetLoadedSegments(kSegZVKExtension))
        if (auto* ext = dynamic_cast<CDataSegmentZVKExtension*>(static_cast<IDataSegment*>(segment)))
        {
            thermo->m_emissivity = ext->m_emissivity;
            thermo->m_ambient = FromCelsius(ext->m_ambient);
            thermo->m_dateTime = ext->m_date;
            thermo->m_currentMin = FromCelsius(ext->m_rangeMin);
            thermo->m_currentMax = FromCelsius(ext->m_rangeMax);
            thermo->m_transmission = ext->m_transmission;
            return;
        }
}

// Without readable annotations both the message and its presence bit stay as the caller left them.
void StoreNotationsMessage(CTCRSegmentFile& reader, CThermo* thermo)
{
    CRefcountPtr<IKaloNotationsLoader> notations;
    if (reader.ReadNotations(notations) == 1 && notations)
    {
        const CString message = BuildNotationsMessage(*notations);
        CopyTextField(message.GetString(), thermo->m_message, CThermo::kMessageSize);
        thermo->m_presence |= CThermo::pfMessage;
    }
}

// Gathers everything in a new object and attaches it as the last step. If reading a segment
// throws, the new object is freed and the thermogram keeps its former user data.
void KeepSegments(CTCRSegmentFile& reader, const std::vector<int>& excluded, int photoType, CThermo* thermo)
{
    auto user = std::make_unique<CKaloTCRUserData>();
    reader.CollectSegments(excluded, user->m_segments);
    // The photo goes with the image into a save, as the file holds it.
    reader.ReadRawOfType(photoType, user->m_segments);
    user->m_bigEndian = reader.IsBigEndian() != 0;
    // The thermogram owns its user data through a plain pointer, so the data of an earlier load
    // must be deleted here or it would leak.
    if (thermo->m_userData != user.get())
        delete thermo->m_userData;
    thermo->m_userData = user.release();
}

// A null loader turns the call into a question: the result still tells whether the file has
// annotations, and nothing is handed over.
BOOL HandOverNotations(CTCRSegmentFile& reader, IKaloNotationsLoader** loader)
{
    CRefcountPtr<IKaloNotationsLoader> notations;
    if (reader.ReadNotations(notations) != 1 || !notations)
        return FALSE;
    if (loader)
    {
        // The new reference is taken before the old one is dropped, so the object survives even if
        // the caller's pointer already refers to it. The local smart pointer gives up its own
        // reference on return, which leaves the caller with one.
        notations->AddRef();
        if (*loader)
            (*loader)->Release();
        *loader = notations;
    }
    return TRUE;
}

} // namespace tcr

// Says yes when the detected family, the family check, the class of the camera segment and the
// platform number all agree. MFC exceptions and a lack of memory count as "not this type", so
// trying a file of another kind does not disturb the caller's search.
ECameraId CKaloTypeTCROstrane::IsThermoPicture(CFile& file, int)
{
    try
    {
        auto reader = std::make_unique<CTCRImageOstraneFile>(file);
        if (DetectTcrFamily(*reader) != TcrFamily::Ostrane)
            return kNoCamera;
        reader->CheckFamily();
        reader->LoadSegments(kSegOstraneCameraInfo, kSegOstraneCameraInfo);
        const SegmentList infos = reader->GetLoadedSegments(kSegOstraneCameraInfo);
        if (infos.empty())
            ThrowInvalidImage(file);
        const bool ostrane = dynamic_cast<CDataSegmentOstraneCameraInfo*>(static_cast<IDataSegment*>(infos.front()));
        return reader->GetPlatform() == 2 && ostrane ? 42 : kNoCamera;
    }
    catch (CException* e)
    {
        // MFC exceptions are caught by pointer, and the handler that ends them has to delete them.
        e->Delete();
    }
    catch (const std::bad_alloc&)
    {
    }
    return kNoCamera;
}

// The order of the steps matters. The transmission is read before the transformer is created from
// it, the transformer must exist before a temperature can become a signal, and the extension
// segment is applied before the display range is computed so that this range follows the final
// current range.
BOOL CKaloTypeTCROstrane::Load(CThermo* thermo, CFile& file, unsigned flags)
{
    return RunTypeOperation(
        *this,
        [&]() -> BOOL
        {
            thermo->m_typeId = GetId();
            thermo->m_valueFlags = CThermo::vfTemperatureMetric | CThermo::vfEvenRawWidth | (1u << 8);
            thermo->m_cameraId = 42;
            // Starts empty; each step below adds its bits after it has stored the values they
            // vouch for.
            thermo->m_presence = 0;

            std::unique_ptr<CTCRImageOstraneFile> reader = OpenChecked(file);
            // A doubled file stores half the pixels in each direction: 320 x 240 stored values
            // make a thermogram of 640 x 480.
            const int k = reader->IsDoubledResolution() == 1 ? 2 : 1;
            thermo->m_width = reader->GetImageWidth() * k;
            thermo->m_height = reader->GetImageHeight() * k;

            auto* info = LoadFirstSegment<CDataSegmentOstraneImageInfo>(*reader, kSegOstraneImageInfo);
            if (!info)
                ThrowInvalidImage(file);
            thermo->m_emissivity = info->GetEmissivity();
            thermo->m_ambient = FromCelsius(info->GetReflected());
            thermo->m_transmission = info->GetTransmission();
            thermo->m_presence |= CThermo::pfEmissivity | CThermo::pfAmbient | CThermo::pfTransmission;
            double date = 0;
            // A capture time that cannot be decoded does not refuse the file; this step then
            // leaves the date and its bit alone.
            if (DecodeTcrCaptureTime(info->GetCaptureTime(), &date))
            {
                thermo->m_dateTime = date;
                thermo->m_presence |= CThermo::pfDateTime;
            }

            auto* palette = LoadFirstSegment<CDataSegmentOstranePaletteData>(*reader, kSegOstranePalette);
            if (!palette)
                ThrowInvalidImage(file);
            thermo->m_currentMin = FromCelsius(palette->GetRangeMin());
            thermo->m_currentMax = FromCelsius(palette->GetRangeMax());
            thermo->m_presence |= CThermo::pfCurrentRange;

            auto* calibration = LoadFirstSegment<CDataSegmentOstraneCalibrationData>(*reader, kSegOstraneCalibration);
            if (!calibration)
                ThrowInvalidImage(file);
            // The thermogram holds the value by which GetTransformer finds the transformer again,
            // both here and in a later Save.
            thermo->m_calibrationTable = CreateOstraneTransformerIndex(*calibration, thermo->m_transmission);
            const CRefcountPtr<CTCRTempTransformer> transformer = GetTransformer(thermo->m_calibrationTable);
            if (!transformer)
                ThrowInvalidCoefficients(file.GetFilePath());
            thermo->m_fullMin = FromCelsius(transformer->Impl().GetTMin());
            thermo->m_fullMax = FromCelsius(transformer->Impl().GetTMax());
            thermo->m_presence |= CThermo::pfFullRange;

            ApplyExtensionSegment(*reader, thermo);
            // Both limits may just have been replaced by the extension segment, so the signals
            // cannot be computed earlier.
            thermo->m_displayMin = TCRTemperatureToSignal(thermo, &thermo->m_currentMin);
            thermo->m_displayMax = TCRTemperatureToSignal(thermo, &thermo->m_currentMax);
            thermo->m_presence |= CThermo::pfDisplayRange;
            StoreNotationsMessage(*reader, thermo);
            // Pixels and extension are left out because Save builds both anew, and the photo
            // because it is kept as raw bytes instead. A type missing from this list would be
            // written twice.
            KeepSegments(*reader, {kSegOstranePixelData, kSegOstranePhoto, kSegZVKExtension}, kSegOstranePhoto, thermo);

            if (flags & lfPixels)
            {
                auto* pixels = LoadFirstSegment<CDataSegmentOstranePPixelData>(*reader, kSegOstranePixelData);
                if (!pixels)
                    ThrowInvalidImage(file);
                // The first header gave the size; a later read must agree with it.
                const int width = reader->GetImageWidth(), height = reader->GetImageHeight();
                // The copy below finds a pixel at y * width + x, so a different width would shear
                // the picture and a larger height would read past the values.
                if (pixels->GetWidth() != static_cast<uint32_t>(width) ||
                    pixels->GetHeight() != static_cast<uint32_t>(height))
                    ThrowInvalidImage(file);
                if (!thermo->AllocRawData())
                    AfxThrowMemoryException();
                const int stride = thermo->RawDataWidth();
                // Rows are RawDataWidth() apart, which may exceed the picture's width. Clearing
                // the whole buffer gives a defined value to such padding and to the gaps a doubled
                // picture has before interpolation.
                std::fill(thermo->m_raw, thermo->m_raw + static_cast<size_t>(stride) * thermo->m_height, WORD(0));
                const std::vector<uint16_t>& values = pixels->GetValues();
                // The limits start reversed so that the first pixel replaces both.
                WORD low = 65535, high = 0;
                for (int y = 0; y < height; ++y)
                    for (int x = 0; x < width; ++x)
                    {
                        const WORD raw = values[static_cast<size_t>(y) * width + x];
                        // With k = 2 the stored pixels land on even rows and columns: x 3, y 5
                        // goes to x 6, y 10.
                        thermo->m_raw[static_cast<size_t>(y) * k * stride + static_cast<size_t>(x) * k] = raw;
                        low = std::min(low, raw);
                        high = std::max(high, raw);
                    }
                // The range comes from the stored pixels, before interpolation fills the rows and
                // columns between them.
                thermo->m_rawMin = low;
                thermo->m_rawMax = high;
                if (k == 2)
                    InterpolateInterlacedRaw(thermo->m_raw, stride, thermo->m_height, 0);
                thermo->m_presence |= CThermo::pfRawMinMax;
            }
            reader->Close();
            return TRUE;
        });
}

// Builds a complete new file: kept segments first, then new pixels and a new extension segment.
// Given temperatures take precedence over the thermogram's raw data; one of the two must be there.
BOOL CKaloTypeTCROstrane::Save(const CThermo* thermo, CFile& file, const double* temperatures)
{
    return RunTypeOperation(
        *this,
        [&]() -> BOOL
        {
            const auto* user = dynamic_cast<const CKaloTCRUserData*>(thermo->m_userData);
            if (!user)
                AfxThrowInvalidArgException();
            // A copy, because the segments appended below must not enter the thermogram's own
            // list, where a second save would write them again.
            SegmentList list = user->m_segments;
            const CRefcountPtr<CTCRTempTransformer> transformer = GetTransformer(thermo->m_calibrationTable);
            if (!transformer)
                AfxThrowInvalidArgException();
            // At two bytes a pixel the limit is (2147483647 - 24) / 2 = 1073741811 pixels. The
            // product is formed in 64 bits so that it cannot overflow before the comparison.
            const int width = thermo->m_width, height = thermo->m_height;
            // The payload's size is a 32-bit number.
            if (width <= 0 || height <= 0 || static_cast<int64_t>(width) * height > (INT32_MAX - 24) / 2 ||
                (!temperatures && !thermo->m_raw))
                AfxThrowInvalidArgException();

            std::vector<uint16_t> values(static_cast<size_t>(width) * height);
            const double ambient = ToCelsius(thermo->m_ambient);
            for (int y = 0; y < height; ++y)
                for (int x = 0; x < width; ++x)
                {
                    const size_t i = static_cast<size_t>(y) * width + x;
                    // Temperatures arrive packed, width values to a row, while raw rows are
                    // RawDataWidth() apart. Raw values are copied unchanged, without a detour
                    // through temperatures.
                    values[i] = temperatures ? RawOfTemperature(transformer->Impl(), temperatures[i],
                                                                thermo->m_emissivity, ambient)
                                             : thermo->m_raw[static_cast<size_t>(y) * thermo->RawDataWidth() + x];
                }
            CRefcountPtr<CDataSegmentOstranePPixelData> pixels(new CDataSegmentOstranePPixelData());
            pixels->SetValues(static_cast<uint32_t>(width), static_cast<uint32_t>(height), std::move(values));
            list.push_back(SegmentPtr(pixels));
            // Carries the thermogram's current parameters. The kept image info and palette
            // segments still hold the source's values, and the next load lets this segment
            // override them.
            list.push_back(SegmentPtr(CDataSegmentZVKExtension::FromThermo(*thermo)));

            // In the source's byte order, which the segments kept as raw bytes are in; the platform
            // number alone tells the family.
            CTCRImageOstraneFileWriter writer(file, 2, user->m_bigEndian ? 1 : 0);
            writer.Write(list);
            return TRUE;
        });
}

BOOL CKaloTypeTCROstrane::UpdateFileParameters(const CThermo* thermo, const CString& path)
{
    return UpdateFamilyFile<CTCRImageOstraneFile>(*this, thermo, path);
}

int CKaloTypeTCROstrane::GetFileVisualCapabilities(CFile& file)
{
    return PhotoCapabilitiesOrNone<CTCRImageOstraneFile>(file, kSegOstranePhoto);
}

// The caller owns the returned bitmap. A file without a photo raises an exception, so the result
// is not null.
CDIBWrapper* CKaloTypeTCROstrane::LoadVisualImage(CFile& file)
{
    std::unique_ptr<CTCRImageOstraneFile> reader = OpenChecked(file);
    auto* photo = LoadFirstSegment<CDataSegmentOstraneVLData>(*reader, kSegOstranePhoto);
    std::unique_ptr<CDIBWrapper> bitmap = photo ? photo->TakeBitmap() : nullptr;
    if (!bitmap)
        ThrowInvalidImage(file);
    return bitmap.release();
}

// Needs the photo for the sizes and the area, and the image info for the overlay's opacity. If
// either segment is absent the answer is FALSE and info stays untouched.
BOOL CKaloTypeTCROstrane::GetVisualLayerInfo(CFile& file, CKaloVisualLayerInfo* info)
{
    if (!info)
        return FALSE;
    try
    {
        std::unique_ptr<CTCRImageOstraneFile> reader = OpenChecked(file);
        // The smart pointer must live as long as the plain pointer cast from it is in use.
        const SegmentPtr photoSegment = reader->FindSegment(kSegOstranePhoto);
        const auto* photo = dynamic_cast<const CDataSegmentOstraneVLData*>(static_cast<IDataSegment*>(photoSegment));
        if (!photo)
            return FALSE;
        const SegmentPtr infoSegment = reader->FindSegment(kSegOstraneImageInfo);
        const auto* image = dynamic_cast<const CDataSegmentOstraneImageInfo*>(static_cast<IDataSegment*>(infoSegment));
        if (!image)
            return FALSE;
        RECT area{};
        photo->GetInfraredArea(&area);
        info->m_sourceWidth = photo->GetPhotoWidth();
        info->m_sourceHeight = photo->GetPhotoHeight();
        info->m_kaloRectLeft = area.left;
        info->m_kaloRectTop = area.top;
        info->m_kaloRectRight = area.right;
        info->m_kaloRectBottom = area.bottom;
        info->m_alphaLevel = TcrOverlayAlpha(image->GetIndicator1(), image->GetIndicator2(), image->GetOverlayMode(),
                                             image->GetBlendLevel());
        info->m_opaqueRangeType = 0;
        return TRUE;
    }
    catch (CException* e)
    {
        e->Delete();
    }
    catch (const std::bad_alloc&)
    {
    }
    return FALSE;
}

// Opens the file by path, so it runs the family check itself before it passes the reader on.
// Failures to open or read end as FALSE.
BOOL CKaloTypeTCROstrane::LoadNotations(const CString& path, IKaloNotationsLoader** loader)
{
    try
    {
        CTCRImageOstraneFile reader(path);
        reader.CheckFamily();
        return HandOverNotations(reader, loader);
    }
    catch (CException* e)
    {
        e->Delete();
    }
    catch (const std::bad_alloc&)
    {
    }
    return FALSE;
}

} // namespace quarnet
