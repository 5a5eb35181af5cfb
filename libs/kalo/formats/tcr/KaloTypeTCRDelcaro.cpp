/*
 * Reads and writes the segment files that DetectTcrFamily reports as Delcaro, all under camera
 * number 42. Loading takes parameters, date and ranges from typed segments, applies the extension
 * segment, keeps further segments as CKaloTCRUserData and unpacks pixels last, if asked. Saving
 * needs that user data and a usable scale in m_A[0], and puts a new temperature segment and
 * extension behind the kept list. The conversion methods hand over to shared Delcaro functions,
 * while the photo, overlay and notation queries open their own reader and need no thermogram.
 */
#include "kalo/formats/tcr/KaloTypeTCRDelcaro.h"

#include "basalt/DIBWrapper.h"
#include "kalo/core/KaloVisualLayerInfo.h"
#include "kalo/core/TemperatureUnit.h"
#include "kalo/core/Thermo.h"
#include "kalo/formats/tcr/KaloTypeTCR.h"
#include "kalo/formats/tcr/KaloTypeTCROstrane.h"
#include "kalo/formats/tcr/TCRDataSegments.h"
#include "kalo/formats/tcr/TCRFamily.h"
#include "kalo/formats/tcr/TCRFileUpdate.h"
#include "kalo/formats/tcr/TCRImageDelcaroFile.h"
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

// The unit conversion starts from kelvin, so 25 degrees Celsius enter it as 298.15.
double FromCelsius(double celsius)
{
    return KelvinToCurrentUnit(celsius + 273.15);
}

// The segment of the first loaded entry of a type, whatever its class.
IDataSegment* FirstLoadedSegment(CTCRSegmentFile& reader, int type)
{
    // Loads the type itself, so callers need no LoadSegments of their own. The local list is gone
    // on return; the pointer relies on the reader and must not be used after it. Null can go
    // straight into a dynamic_cast, which is how the callers check the class.
    reader.LoadSegments(type, type);
    const SegmentList loaded = reader.GetLoadedSegments(type);
    return loaded.empty() ? nullptr : static_cast<IDataSegment*>(loaded.front());
}

// Callers use the reader without a null test, so a file that is refused has to surface as an
// exception.
std::unique_ptr<CTCRImageDelcaroFile> OpenChecked(CFile& file)
{
    return OpenFamilyChecked<CTCRImageDelcaroFile>(file);
}

} // namespace

ECameraId CKaloTypeTCRDelcaro::IsThermoPicture(CFile& file, int)
{
    try
    {
        auto reader = std::make_unique<CTCRImageDelcaroFile>(file);
        if (DetectTcrFamily(*reader) != TcrFamily::Delcaro)
            return kNoCamera;
        reader->CheckFamily();
        IDataSegment* info = FirstLoadedSegment(*reader, kSegDelcaroCameraInfo);
        if (!info)
            ThrowInvalidImage(file);
        // Both the platform number and the class of the camera info have to fit, or the answer is
        // kNoCamera. A missing camera info throws instead, and the handlers below turn that into
        // the same answer.
        return reader->GetPlatform() == 3 && dynamic_cast<CDataSegmentOstraneCameraInfo*>(info) ? 42 : kNoCamera;
    }
    catch (CException* e)
    {
        e->Delete();
    }
    catch (const std::bad_alloc&)
    {
    }
    return kNoCamera;
}

BOOL CKaloTypeTCRDelcaro::Load(CThermo* thermo, CFile& file, unsigned flags)
{
    return RunTypeOperation(
        *this,
        [&]() -> BOOL
        {
            thermo->m_typeId = GetId();
            thermo->m_valueFlags = CThermo::vfTemperatureMetric | CThermo::vfEvenRawWidth | (1u << 8);
            thermo->m_cameraId = 42;
            // Date, current range and full range come from optional segments that set their flag
            // when found, so this reset is what lets a missing one show.
            thermo->m_presence = 0;

            std::unique_ptr<CTCRImageDelcaroFile> reader = OpenChecked(file);
            // k scales both sides: a stored 320 x 240 image with doubled resolution gives a 640 x
            // 480 thermogram.
            const int k = reader->IsDoubledResolution() == 1 ? 2 : 1;
            thermo->m_width = reader->GetImageWidth() * k;
            thermo->m_height = reader->GetImageHeight() * k;

            // The smart pointer has to stay in scope as long as header is used, since header is a
            // plain pointer into the same segment. The pixel values are fetched separately below,
            // under lfPixels.
            const SegmentPtr headerSegment = reader->FindSegment(kSegDelcaroTemperatureData);
            const auto* header =
                dynamic_cast<const CDataSegmentDelcaroTemperatureData*>(static_cast<IDataSegment*>(headerSegment));
            if (!header)
                ThrowInvalidImage(file);
            thermo->m_emissivity = header->GetEmissivity();
            thermo->m_ambient = FromCelsius(header->GetReflectedTemperature());
            thermo->m_transmission = header->GetTransmission();
            thermo->m_presence |= CThermo::pfEmissivity | CThermo::pfAmbient | CThermo::pfTransmission;
            // Save reads the scale back from m_A[0]. The reflected temperature is kept here in
            // kelvin whatever the current unit, so 20 degrees become 293.15, while m_ambient
            // follows the unit.
            thermo->m_A[0] = static_cast<float>(header->GetScale());
            thermo->m_A[1] = header->GetEmissivity();
            thermo->m_A[2] = header->GetTransmission();
            thermo->m_A[3] = static_cast<float>(header->GetReflectedTemperature() + 273.15);
            if (auto* info =
                    dynamic_cast<CDataSegmentDelcaroImageInfo*>(FirstLoadedSegment(*reader, kSegDelcaroImageInfo)))
            {
                double date = 0;
                // A capture time that cannot be decoded leaves m_dateTime and its flag as they
                // were.
                if (DecodeTcrCaptureTime(info->GetCaptureTime(), &date))
                {
                    thermo->m_dateTime = date;
                    thermo->m_presence |= CThermo::pfDateTime;
                }
            }

            if (auto* palette =
                    dynamic_cast<CDataSegmentOstranePaletteData*>(FirstLoadedSegment(*reader, kSegDelcaroPalette)))
            {
                thermo->m_currentMin = FromCelsius(palette->GetRangeMin());
                thermo->m_currentMax = FromCelsius(palette->GetRangeMax());
                thermo->m_presence |= CThermo::pfCurrentRange;
            }
            if (auto* calibration = dynamic_cast<CDataSegmentDelcaroCalibrationData*>(
                    FirstLoadedSegment(*reader, kSegDelcaroCalibration)))
            {
                thermo->m_fullMin = FromCelsius(calibration->GetRangeMin());
                thermo->m_fullMax = FromCelsius(calibration->GetRangeMax());
                thermo->m_presence |= CThermo::pfFullRange;
            }

            // Comes after the file's own values, so that the extension can replace them, and
            // before the display range, which is converted from the current range as it stands
            // then.
            ApplyExtensionSegment(*reader, thermo);
            thermo->m_displayMin = DelcaroTemperatureToSignal(thermo, &thermo->m_currentMin);
            thermo->m_displayMax = DelcaroTemperatureToSignal(thermo, &thermo->m_currentMax);
            thermo->m_presence |= CThermo::pfDisplayRange;
            StoreNotationsMessage(*reader, thermo);
            // Save appends a new temperature segment and a new extension, so the old ones are kept
            // out of the list it starts from.
            KeepSegments(*reader, {kSegDelcaroTemperatureData, kSegDelcaroPhoto, kSegZVKExtension}, kSegDelcaroPhoto,
                         thermo);

            if (flags & lfPixels)
            {
                auto* data = LoadFirstSegment<CDataSegmentDelcaroTemperatureData>(*reader, kSegDelcaroTemperatureData);
                if (!data)
                    ThrowInvalidImage(file);
                const int width = reader->GetImageWidth(), height = reader->GetImageHeight();
                // The sizes must match exactly, because ValueIndex below computes positions from
                // the image size and a different payload would be read at the wrong places.
                if (data->GetWidth() != width || data->GetHeight() != height)
                    ThrowInvalidImage(file);
                if (!thermo->AllocRawData())
                    AfxThrowMemoryException();
                const int stride = thermo->RawDataWidth();
                std::fill(thermo->m_raw, thermo->m_raw + static_cast<size_t>(stride) * thermo->m_height, WORD(0));
                const std::vector<uint16_t>& values = data->GetValues();
                const uint32_t orientation = data->GetOrientation();
                WORD low = 65535, high = 0;
                for (int y = 0; y < height; ++y)
                    for (int x = 0; x < width; ++x)
                    {
                        const WORD raw =
                            values[CDataSegmentDelcaroTemperatureData::ValueIndex(orientation, width, height, x, y)];
                        // ValueIndex has already undone the stored orientation, so x and y are
                        // image positions. With k = 2, x = 3 and y = 2 go to column 6, row 4, and
                        // the gaps are left to InterpolateInterlacedRaw.
                        thermo->m_raw[static_cast<size_t>(y) * k * stride + static_cast<size_t>(x) * k] = raw;
                        low = std::min(low, raw);
                        high = std::max(high, raw);
                    }
                // Taken from the stored values, before interpolation and without the zero fill.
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

BOOL CKaloTypeTCRDelcaro::Save(const CThermo* thermo, CFile& file, const double* temperatures)
{
    return RunTypeOperation(
        *this,
        [&]() -> BOOL
        {
            const auto* user = dynamic_cast<const CKaloTCRUserData*>(thermo->m_userData);
            if (!user)
                AfxThrowInvalidArgException();
            // Appending to this copy leaves the thermogram's own list as it was, though the
            // segments themselves are shared.
            SegmentList list = user->m_segments;
            // The size limit is (2147483647 - 60) / 2 = 1073741793 pixels at two bytes apiece, and
            // the 64-bit product keeps the test itself from overflowing. A scale of 0.4 rounds to
            // 0 and is refused, while 0.5 rounds to 1 and passes. The negated comparison also
            // refuses a NaN scale.
            const int width = thermo->m_width, height = thermo->m_height;
            // The payload's size is a 32-bit number; a scale of 0 would give a file that no reader
            // takes.
            if (width <= 0 || height <= 0 || static_cast<int64_t>(width) * height > (INT32_MAX - 60) / 2 ||
                (!temperatures && !thermo->m_raw) || std::round(thermo->m_A[0]) == 0 ||
                !(std::fabs(thermo->m_A[0]) < 2147483647.0))
                AfxThrowInvalidArgException();

            CRefcountPtr<CDataSegmentDelcaroTemperatureData> data(new CDataSegmentDelcaroTemperatureData());
            // Has to come before the loop, which writes into the values by index and does not
            // resize them.
            data->SetFromThermo(*thermo);
            std::vector<uint16_t>& values = data->Values();
            for (int y = 0; y < height; ++y)
                for (int x = 0; x < width; ++x)
                {
                    const WORD value =
                        temperatures ? DelcaroStoredValue(thermo, temperatures[static_cast<size_t>(y) * width + x])
                                     : thermo->m_raw[static_cast<size_t>(y) * thermo->RawDataWidth() + x];
                    // Saving uses orientation 1 whatever the source file had, whereas loading
                    // follows the orientation stored in the segment.
                    values[CDataSegmentDelcaroTemperatureData::ValueIndex(1, width, height, x, y)] = value;
                }
            list.push_back(SegmentPtr(data));
            list.push_back(SegmentPtr(CDataSegmentZVKExtension::FromThermo(*thermo)));

            // In the source's byte order, which the segments kept as raw bytes are in; the platform
            // number alone tells the family.
            CTCRImageDelcaroFileWriter writer(file, 3, user->m_bigEndian ? 1 : 0);
            writer.Write(list);
            return TRUE;
        });
}

BOOL CKaloTypeTCRDelcaro::UpdateFileParameters(const CThermo* thermo, const CString& path)
{
    return UpdateFamilyFile<CTCRImageDelcaroFile>(*this, thermo, path);
}

void CKaloTypeTCRDelcaro::RawToTemperature(const CThermo* thermo, double* out, int outStride, const RECT* rect)
{
    DelcaroRawToTemperature(thermo, out, outStride, rect);
}

void CKaloTypeTCRDelcaro::RawBufferToTemperature(const CThermo* thermo, const WORD* raw, int rawStride, double* out,
                                                 int outStride, const RECT* rect)
{
    DelcaroRawBufferToTemperature(thermo, raw, rawStride, out, outStride, rect);
}

// The choice does not depend on the thermogram, which the returned function receives when it is
// called.
KaloConversion CKaloTypeTCRDelcaro::GetRawToSignal(const CThermo*)
{
    return DelcaroRawToSignal;
}

KaloConversion CKaloTypeTCRDelcaro::GetSignalToTemperature(const CThermo*)
{
    return DelcaroSignalToTemperature;
}

// Load fills m_displayMin and m_displayMax with this same function, so the display limits agree
// with later conversions.
KaloConversion CKaloTypeTCRDelcaro::GetTemperatureToSignal(const CThermo*)
{
    return DelcaroTemperatureToSignal;
}

KaloConversion CKaloTypeTCRDelcaro::GetSignalToRaw(const CThermo*)
{
    return DelcaroSignalToRaw;
}

int CKaloTypeTCRDelcaro::GetFileVisualCapabilities(CFile& file)
{
    return PhotoCapabilitiesOrNone<CTCRImageDelcaroFile>(file, kSegDelcaroPhoto);
}

CDIBWrapper* CKaloTypeTCRDelcaro::LoadVisualImage(CFile& file)
{
    std::unique_ptr<CTCRImageDelcaroFile> reader = OpenChecked(file);
    IDataSegment* segment = FirstLoadedSegment(*reader, kSegDelcaroPhoto);
    if (!segment)
        ThrowInvalidImage(file);
    auto* photo = dynamic_cast<CDataSegmentDelcaroVLData*>(segment);
    // A file without a photo entry has thrown by now, while an entry of another class gives null.
    // Otherwise the bitmap leaves the segment and belongs to the caller.
    return photo ? photo->TakeBitmap().release() : nullptr;
}

BOOL CKaloTypeTCRDelcaro::GetVisualLayerInfo(CFile& file, CKaloVisualLayerInfo* info)
{
    if (!info)
        return FALSE;
    try
    {
        std::unique_ptr<CTCRImageDelcaroFile> reader = OpenChecked(file);
        const SegmentPtr photoSegment = reader->FindSegment(kSegDelcaroPhoto);
        const auto* photo = dynamic_cast<const CDataSegmentDelcaroVLData*>(static_cast<IDataSegment*>(photoSegment));
        if (!photo)
            return FALSE;
        // Both segments are checked before info is written, so a file that lacks one leaves the
        // caller's values untouched. No built-in placement is substituted here.
        const SegmentPtr infoSegment = reader->FindSegment(kSegDelcaroImageInfo);
        const auto* image = dynamic_cast<const CDataSegmentDelcaroImageInfo*>(static_cast<IDataSegment*>(infoSegment));
        if (!image)
            return FALSE;
        // The rectangle comes straight from the photo segment and is copied edge by edge, without
        // centring or offsets.
        RECT area{};
        photo->GetInfraredArea(&area);
        info->m_sourceWidth = static_cast<int>(photo->GetPhotoWidth());
        info->m_sourceHeight = static_cast<int>(photo->GetPhotoHeight());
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

BOOL CKaloTypeTCRDelcaro::LoadNotations(const CString& path, IKaloNotationsLoader** loader)
{
    try
    {
        CTCRImageDelcaroFile reader(path);
        reader.CheckFamily();
        // The reader is local, so whatever is handed to the caller has to outlive it. Exceptions
        // caught below count as no notations and give FALSE.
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
