/*
 * Moves thermal images between a segment-based file and a CThermo, converting between Celsius in
 * the file and the current temperature unit in memory. Load checks the family, takes the
 * parameters from required segments, lets a ZVK extension override them, and keeps segments in
 * m_userData and a transformer index in m_calibrationTable. Save depends on both, so it needs a
 * thermo that Load, or something equivalent, has prepared; it adds fresh pixels and a fresh
 * extension to the kept segments. The photo and notation methods open the file by themselves and
 * need no loaded thermo.
 */
#include "kalo/formats/tcr/KaloTypeTCRVomtar.h"

#include "basalt/DIBWrapper.h"
#include "kalo/core/KaloVisualLayerInfo.h"
#include "kalo/core/TemperatureUnit.h"
#include "kalo/core/Thermo.h"
#include "kalo/formats/tcr/KaloCameraTCR.h"
#include "kalo/formats/tcr/KaloTypeTCR.h"
#include "kalo/formats/tcr/TCRDataSegments.h"
#include "kalo/formats/tcr/TCRFamily.h"
#include "kalo/formats/tcr/TCRFileUpdate.h"
#include "kalo/formats/tcr/TCRImageVomtarFile.h"
#include "kalo/formats/tcr/TCRMessage.h"
#include "kalo/formats/tcr/TCRTempTransformer.h"
#include "kalo/formats/tcr/TCRTypeCommon.h"
#include "kalo/types/KaloNotationsLoader.h"
#include "win/Exception.h"

#include <algorithm>
#include <memory>
#include <vector>

namespace quarnet
{

using namespace tcr;

namespace
{

double FromCelsius(double celsius)
{
    // Goes through Kelvin because the unit helpers start from it: 25 °C becomes 298.15 K and then
    // the current unit.
    return KelvinToCurrentUnit(celsius + 273.15);
}

double ToCelsius(double value)
{
    return CurrentUnitToKelvin(value) - 273.15;
}

// The first loaded segment of a type, of the family's class; "not a valid TC2 image" without one.
template <class T> T& Required(CTCRImageVomtarFile& reader, int type)
{
    // The reference handed back is borrowed from the reader's loaded segments, so it must be used
    // while the reader is alive and open. A segment of the right type number but another class is
    // skipped, and the caller never has to test for null.
    reader.LoadSegments(type, type);
    for (IDataSegment* segment : reader.GetLoadedSegments(type))
        if (auto* s = dynamic_cast<T*>(segment))
            return *s;
    ThrowInvalidImage(reader.GetFile());
}

void AttachUserData(CThermo* thermo, IUserData* data)
{
    // The thermo owns its user data, so the old object is deleted here. The comparison keeps
    // attaching the same object twice from destroying it.
    if (thermo->m_userData != data)
        delete thermo->m_userData;
    thermo->m_userData = data;
}

void StoreDisplayRange(CThermo* thermo)
{
    // The display range is the current range expressed as signal. It goes stale when m_currentMin
    // or m_currentMax changes, so call this after their last assignment and once the thermo can
    // convert temperatures.
    thermo->m_displayMin = TCRTemperatureToSignal(thermo, &thermo->m_currentMin);
    thermo->m_displayMax = TCRTemperatureToSignal(thermo, &thermo->m_currentMax);
    thermo->m_presence |= CThermo::pfDisplayRange;
}

std::unique_ptr<CTCRImageVomtarFile> OpenChecked(const CString& path)
{
    return OpenFamilyChecked<CTCRImageVomtarFile>(path);
}

} // namespace

CString VomtarModelText(const CThermo* thermo)
{
    // Accepts a null thermo, and one whose user data is absent or belongs to another type: the
    // casts then give null and the generic name is returned.
    if (thermo)
        if (const auto* user = dynamic_cast<const CKaloTCRUserData*>(thermo->m_userData))
            if (const auto* info =
                    dynamic_cast<const CDataSegmentVomtarCameraInfo*>(user->FindSegment(kSegVomtarCameraInfo)))
                return info->GetModel();
    return CString("Vomtar");
}

CString CKaloCameraTCRVomtar::GetModel(const CThermo* thermo) const
{
    return VomtarModelText(thermo);
}

ECameraId CKaloTypeTCRVomtar::IsThermoPicture(CFile& file, int)
{
    // Detection counts a file the reader refuses as not of this type.
    try
    {
        CTCRImageVomtarFile reader(file);
        reader.CheckFamily();
        // A file that also holds the older family's pixels and camera info is theirs.
        if (DetectTcrFamily(reader) != TcrFamily::Vomtar)
            return kNoCamera;
        // The result is dropped on purpose; the call is made for its exception, which turns a file
        // without usable camera info into kNoCamera.
        Required<CDataSegmentVomtarCameraInfo>(reader, kSegVomtarCameraInfo);
        return kCamera;
    }
    catch (CException* e)
    {
        // MFC exceptions caught by pointer have to be released with Delete, or they leak.
        e->Delete();
    }
    return kNoCamera;
}

BOOL CKaloTypeTCRVomtar::Load(CThermo* thermo, IIStream* stream, unsigned flags)
{
    if (!CKaloTypeFilePersistent::Load(thermo, stream, flags))
        return FALSE;
    // The signal range is derived again from the temperatures the base class has just loaded, and
    // only if that load succeeded.
    StoreDisplayRange(thermo);
    return TRUE;
}

BOOL CKaloTypeTCRVomtar::Load(CThermo* thermo, CFile& file, unsigned flags)
{
    return RunTypeOperation(
        *this,
        [&]() -> BOOL
        {
            thermo->m_typeId = GetId();
            thermo->m_valueFlags = CThermo::vfTemperatureMetric | CThermo::vfEvenRawWidth | (1u << 8);
            thermo->m_cameraId = kCamera;
            // Cleared first because the steps below only add bits, each once its fields are
            // filled; a bit from an earlier image would otherwise survive.
            thermo->m_presence = 0;

            CTCRImageVomtarFile reader(file);
            reader.CheckFamily();
            // With doubled resolution the thermo is twice the stored size each way: 320 x 240 in
            // the file becomes 640 x 480 here.
            const int k = reader.IsDoubledResolution() == 1 ? 2 : 1;
            thermo->m_width = reader.GetImageWidth() * k;
            thermo->m_height = reader.GetImageHeight() * k;

            const auto& info = Required<CDataSegmentVomtarSimpleImageInfo>(reader, kSegVomtarImageInfo);
            thermo->m_emissivity = info.GetEmissivity();
            thermo->m_ambient = FromCelsius(info.GetReflected());
            thermo->m_presence |= CThermo::pfEmissivity | CThermo::pfAmbient;
            double date = 0;
            // A capture time that can't be decoded isn't an error; the date is just not marked as
            // present.
            if (DecodeTcrCaptureTime(info.GetCaptureTime(), &date))
            {
                thermo->m_dateTime = date;
                thermo->m_presence |= CThermo::pfDateTime;
            }

            const auto& palette = Required<CDataSegmentVomtarPalette>(reader, kSegVomtarPalette);
            thermo->m_currentMin = FromCelsius(palette.GetRangeMin());
            thermo->m_currentMax = FromCelsius(palette.GetRangeMax());
            thermo->m_presence |= CThermo::pfCurrentRange;

            const auto& coefficients = Required<CDataSegmentImageCoefficientsVomtar>(reader, kSegVomtarCoefficients);
            // The thermo keeps only an index; the transformer itself is looked up through it, here
            // and again in Save. The full range comes from the transformer's own limits, so this
            // step has to precede it.
            thermo->m_calibrationTable = CreateVomtarTransformerIndex(coefficients);
            const CRefcountPtr<CTCRTempTransformer> transformer = GetTransformer(thermo->m_calibrationTable);
            if (!transformer)
                ThrowInvalidCoefficients(file.GetFilePath());
            thermo->m_fullMin = FromCelsius(transformer->Impl().GetTMin());
            thermo->m_fullMax = FromCelsius(transformer->Impl().GetTMax());
            thermo->m_presence |= CThermo::pfFullRange;

            // Save keeps the other segments as they were loaded and puts the thermo's current
            // parameters in this extension, so its values must win. With an emissivity of 0.95 in
            // the image info and 0.90 here, the thermo ends up with 0.90. The first extension of
            // the expected class counts.
            if (reader.HasSegment(kSegZVKExtension))
            {
                reader.LoadSegments(kSegZVKExtension, kSegZVKExtension);
                for (IDataSegment* segment : reader.GetLoadedSegments(kSegZVKExtension))
                    if (auto* ext = dynamic_cast<CDataSegmentZVKExtension*>(segment))
                    {
                        thermo->m_emissivity = ext->m_emissivity;
                        thermo->m_ambient = FromCelsius(ext->m_ambient);
                        thermo->m_dateTime = ext->m_date;
                        thermo->m_currentMin = FromCelsius(ext->m_rangeMin);
                        thermo->m_currentMax = FromCelsius(ext->m_rangeMax);
                        thermo->m_transmission = ext->m_transmission;
                        break;
                    }
            }

            // Has to follow the extension, which may replace the current range, and the
            // coefficients, which set the calibration table.
            StoreDisplayRange(thermo);

            CRefcountPtr<IKaloNotationsLoader> notations;
            if (reader.ReadNotations(notations) == 1 && notations)
            {
                const CString message = BuildNotationsMessage(*notations);
                CopyTextField(message.GetString(), thermo->m_message, CThermo::kMessageSize);
                thermo->m_presence |= CThermo::pfMessage;
            }

            auto user = std::make_unique<CKaloTCRUserData>();
            // Save starts from this list and appends pixels and an extension of its own, which is
            // why those two types are treated apart from the rest.
            reader.CollectSegments({kSegVomtarPixelData, kSegVomtarPhoto, kSegZVKExtension}, user->m_segments);
            // The photo goes with the image into a save, as the file holds it (a Vomtar file is
            // big-endian, as the save writes it).
            reader.ReadRawOfType(kSegVomtarPhoto, user->m_segments);
            // Ownership passes to the thermo here; until then the unique_ptr frees the object if a
            // step above throws.
            AttachUserData(thermo, user.release());

            if (flags & lfPixels)
            {
                const auto& pixels = Required<CDataSegmentVomtarPPixelData>(reader, kSegVomtarPixelData);
                // The pixel segment and the image header may disagree on size. Only the area
                // common to both is read, and the rest keeps the zero fill.
                const int rows = std::min(pixels.GetHeight(), reader.GetImageHeight());
                const int columns = std::min(pixels.GetWidth(), reader.GetImageWidth());
                if (!thermo->AllocRawData())
                    AfxThrowMemoryException();
                // Rows are addressed by RawDataWidth, which may be larger than m_width.
                const int stride = thermo->RawDataWidth();
                std::fill(thermo->m_raw, thermo->m_raw + static_cast<size_t>(stride) * thermo->m_height, WORD(0));
                WORD lo = 65535, hi = 0;
                for (int i = 0; i < rows; ++i)
                    for (int j = 0; j < columns; ++j)
                    {
                        const WORD raw = pixels.GetRaw(i, j);
                        // For k = 2 the samples land on even rows and columns: sample (1, 3) goes
                        // to row 2, column 6. The cells between stay zero until the interpolation
                        // below.
                        thermo->m_raw[static_cast<size_t>(i) * k * stride + static_cast<size_t>(j) * k] = raw;
                        lo = std::min(lo, raw);
                        hi = std::max(hi, raw);
                    }
                // The limits come from the file's samples alone, so neither the zero fill nor
                // interpolated values affect them.
                thermo->m_rawMin = lo;
                thermo->m_rawMax = hi;
                if (k == 2)
                    InterpolateInterlacedRaw(thermo->m_raw, stride, thermo->m_height, 0);
                thermo->m_presence |= CThermo::pfRawMinMax;
            }
            reader.Close();
            return TRUE;
        });
}

BOOL CKaloTypeTCRVomtar::Save(const CThermo* thermo, CFile& file, const double* temperatures)
{
    return RunTypeOperation(
        *this,
        [&]() -> BOOL
        {
            const auto* user = dynamic_cast<const CKaloTCRUserData*>(thermo->m_userData);
            if (!user)
                AfxThrowInvalidArgException();
            // A copy, so the segments appended below don't end up in the thermo's own list.
            SegmentList list = user->m_segments;

            // Required even when raw values are copied unchanged and no conversion takes place.
            const CRefcountPtr<CTCRTempTransformer> transformer = GetTransformer(thermo->m_calibrationTable);
            if (!transformer)
                AfxThrowInvalidArgException();
            const int width = thermo->m_width, height = thermo->m_height;
            // The pixel header keeps 16-bit sizes.
            if (width <= 0 || height <= 0 || width > 65535 || height > 65535 || (!temperatures && !thermo->m_raw))
                AfxThrowInvalidArgException();

            const CTCRTempTransformerImpl& t = transformer->Impl();
            const double ambient = ToCelsius(thermo->m_ambient);
            // The cast keeps the product out of int, which 65535 x 65535 would overflow.
            std::vector<uint16_t> stored(static_cast<size_t>(width) * height);
            for (int y = 0; y < height; ++y)
                for (int x = 0; x < width; ++x)
                {
                    // Temperatures are packed by width, while raw data uses its own stride. With
                    // width 5 and stride 6, the pixel at y = 2, x = 1 is temperatures[11] but
                    // m_raw[13].
                    const size_t i = static_cast<size_t>(y) * width + x;
                    // A temperature beyond what the format holds is stored at its nearest end.
                    const uint16_t raw =
                        temperatures ? TcrClampRaw(t.SignalToRaw(t.TemperatureToSignal(ToCelsius(temperatures[i]),
                                                                                       thermo->m_emissivity, ambient)))
                                     : thermo->m_raw[static_cast<size_t>(y) * thermo->RawDataWidth() + x];
                    // Flipping the top bit stores raw - 32768 as a signed 16-bit value: 0 becomes
                    // 0x8000 and 0x8000 becomes 0.
                    stored[i] = static_cast<uint16_t>(raw ^ 0x8000);
                }
            CRefcountPtr<CDataSegmentVomtarPPixelData> pixels(new CDataSegmentVomtarPPixelData());
            // Height comes before width here, and the vector is moved from, so it can't be used
            // afterwards.
            pixels->SetStored(height, width, std::move(stored));
            list.push_back(SegmentPtr(pixels));
            list.push_back(SegmentPtr(CDataSegmentZVKExtension::FromThermo(*thermo)));

            // Created after the checks and conversion, so bad input throws before the writer is
            // given the file.
            CTCRImageVomtarFileWriter writer(file, 1, 1);
            writer.Write(list);
            return TRUE;
        });
}

BOOL CKaloTypeTCRVomtar::UpdateFileParameters(const CThermo* thermo, const CString& path)
{
    return UpdateFamilyFile<CTCRImageVomtarFile>(*this, thermo, path);
}

int CKaloTypeTCRVomtar::GetFileVisualCapabilities(CFile& file)
{
    return PhotoCapabilities<CTCRImageVomtarFile>(file, kSegVomtarPhoto);
}

CDIBWrapper* CKaloTypeTCRVomtar::LoadVisualImage(CFile& file)
{
    CTCRImageVomtarFile reader(file);
    reader.CheckFamily();
    auto& photo = Required<CDataSegmentControlImage640x480>(reader, kSegVomtarPhoto);
    // Takes the bitmap out of the segment, so it outlives the reader; the caller owns the returned
    // object and must delete it.
    std::unique_ptr<CDIBWrapper> bitmap = photo.TakeBitmap();
    if (!bitmap)
        ThrowInvalidImage(file);
    return bitmap.release();
}

BOOL CKaloTypeTCRVomtar::GetVisualLayerInfo(CFile& file, CKaloVisualLayerInfo* info)
{
    if (!info)
        return FALSE;
    try
    {
        CTCRImageVomtarFile reader(file);
        reader.CheckFamily();
        // The local pointer holds the segment while photo, a plain pointer into it, is in use.
        // When nothing is found the cast gives null and the method returns FALSE.
        const SegmentPtr segment = reader.FindSegment(kSegVomtarPhoto);
        const auto* photo = dynamic_cast<const CDataSegmentControlImage640x480*>(static_cast<IDataSegment*>(segment));
        if (!photo)
            return FALSE;
        // Fetched before info is first written, so a file lacking either segment leaves the
        // caller's structure untouched.
        const auto& image = Required<CDataSegmentVomtarSimpleImageInfo>(reader, kSegVomtarImageInfo);
        info->m_sourceWidth = photo->GetPhotoWidth();
        info->m_sourceHeight = photo->GetPhotoHeight();
        const RECT area =
            VomtarInfraredRect(info->m_sourceWidth, info->m_sourceHeight, image.GetShiftX(), image.GetShiftY());
        info->m_kaloRectLeft = area.left;
        info->m_kaloRectTop = area.top;
        info->m_kaloRectRight = area.right;
        info->m_kaloRectBottom = area.bottom;
        info->m_alphaLevel = TCRAlphaLevel(image.GetBlendSteps());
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

BOOL CKaloTypeTCRVomtar::LoadNotations(const CString& path, IKaloNotationsLoader** loader)
{
    try
    {
        std::unique_ptr<CTCRImageVomtarFile> reader = OpenChecked(path);
        CRefcountPtr<IKaloNotationsLoader> notations;
        if (reader->ReadNotations(notations) != 1 || !notations)
            return FALSE;
        // A null loader is allowed and turns the call into a test for notations.
        if (loader)
        {
            // The new reference is taken before the old one is released, so the object survives
            // even if *loader already points to it. The caller then owns one reference.
            notations->AddRef();
            if (*loader)
                (*loader)->Release();
            *loader = notations;
        }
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

} // namespace quarnet
