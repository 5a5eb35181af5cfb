/*
 * Converts TC2 segment files to thermograms and back, and serves their photo, overlay placement
 * and notations. The methods that read content build a segment reader, check its family and fetch
 * segments by type; a type goes through LoadSegments before GetLoadedSegments is asked for it.
 * Loading fills the thermogram in the current temperature unit, though the segments hold Celsius,
 * and attaches the segments it keeps as user data. Saving depends on that user data and on the
 * transformer found through m_calibrationTable, and appends new pixel and extension segments to
 * the kept ones.
 */
#include "kalo/formats/tcr/KaloTypeTCR.h"

#include "basalt/DIBWrapper.h"
#include "basalt/OleDate.h"
#include "kalo/core/KaloVisualLayerInfo.h"
#include "kalo/core/TemperatureUnit.h"
#include "kalo/core/Thermo.h"
#include "kalo/formats/tcr/KaloCameraTCR.h"
#include "kalo/formats/tcr/TCRDataSegments.h"
#include "kalo/formats/tcr/TCRFileUpdate.h"
#include "kalo/formats/tcr/TCRImageBrisavoFile.h"
#include "kalo/formats/tcr/TCRMessage.h"
#include "kalo/formats/tcr/TCRTempTransformer.h"
#include "kalo/formats/tcr/TCRTypeCommon.h"
#include "kalo/types/KaloNotationsLoader.h"
#include "win/Exception.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace quarnet
{

using namespace tcr;

namespace
{

// Ahead of the shorter prefixes they begin with.
struct ModelPrefix
{
    const char* prefix;
    ECameraId camera;
};
// The search stops at the first hit, so the order decides: "BRVT20" gives 12 through BRVT, while
// behind BRV it would give 10.
constexpr ModelPrefix kModels[] = {{"BRVT", 12}, {"BZ", 12},   {"BRVP320F", 31}, {"BRVP320", 31},
                                   {"BRVG", 10}, {"BRV", 10},  {"LQZR320", 31},  {"Qm40", 12},
                                   {"Qm45", 10}, {"Qm50", 31}, {"Qm55", 31}};

// Goes through kelvin: 20 degrees enter KelvinToCurrentUnit as 293.15. It suits temperatures, not
// differences, which would wrongly gain the 273.15 offset.
double FromCelsius(double celsius)
{
    return KelvinToCurrentUnit(celsius + 273.15);
}

// The inverse of FromCelsius, needed because the transformer works in Celsius. The value must be
// in the unit in force at the time of the call.
double ToCelsius(double value)
{
    return CurrentUnitToKelvin(value) - 273.15;
}

// Skips null entries and segments of another class, as dynamic_cast gives null for both. The
// pointer is borrowed, with no reference added, so something else has to keep the segment alive.
template <class T> T* First(const SegmentList& list)
{
    for (IDataSegment* segment : list)
        if (auto* s = dynamic_cast<T*>(segment))
            return s;
    return nullptr;
}

// The list is a temporary that is gone on return, so the pointer relies on the reader still
// holding the segment. Null means that no loaded entry of the type is a T.
template <class T> T* FirstLoaded(CTCRSegmentFile& reader, int type)
{
    return First<T>(reader.GetLoadedSegments(type));
}

// The first camera info of an open reader; its absence makes the file no TC2 image.
CDataSegmentCameraInfo& CameraInfo(CTCRSegmentFile& reader)
{
    reader.LoadSegments(kSegCameraInfo, kSegCameraInfo);
    auto* info = FirstLoaded<CDataSegmentCameraInfo>(reader, kSegCameraInfo);
    if (!info)
        ThrowInvalidImage(reader.GetFile());
    return *info;
}

// Takes ownership of data. The old user data is deleted unless it is the same object, which would
// otherwise be left dangling in the thermogram.
void AttachUserData(CThermo* thermo, IUserData* data)
{
    if (thermo->m_userData != data)
        delete thermo->m_userData;
    thermo->m_userData = data;
}

// The display range as signals, from the current range.
void StoreDisplayRange(CThermo* thermo)
{
    thermo->m_displayMin = TCRTemperatureToSignal(thermo, &thermo->m_currentMin);
    thermo->m_displayMax = TCRTemperatureToSignal(thermo, &thermo->m_currentMax);
    thermo->m_presence |= CThermo::pfDisplayRange;
}

// A save's raw value of a temperature (current unit): rounded half away from zero, held to the
// 16 bits the file keeps.
uint16_t RawOfTemperature(const CTCRTempTransformerImpl& t, double value, double emissivity, double ambient)
{
    const double raw = std::round(t.SignalToRaw(t.TemperatureToSignal(ToCelsius(value), emissivity, ambient)));
    // The negated test also catches NaN, for which a plain raw <= 0 would be false and the cast
    // undefined. A result of -3 gives 0, 1200.5 was rounded to 1201, and 70000 gives 65535.
    if (!(raw > 0))
        return 0;
    return raw >= 65535 ? 65535 : static_cast<uint16_t>(raw);
}

// The opaque range kind of a colour alarm's three range flags.
int OpaqueRangeKind(bool flag1, bool flag2, bool flag3)
{
    // Indexed by flag1, flag2 and flag3 in that order: off, on, on picks kKinds[0][1][1] = 4, and
    // turning flag1 on as well gives 3.
    static constexpr int kKinds[2][2][2] = {{{0, 2}, {1, 4}}, {{0, 1}, {2, 3}}};
    return kKinds[flag1][flag2][flag3];
}

} // namespace

uint8_t TCRAlphaLevel(int blendSteps)
{
    // 1 step gives 255 - 15 = 240, 10 steps give 255 - 87 = 168 and 31 steps give 0. From 32 on
    // the cast wraps: 255 - 263 = -8 becomes 248.
    return static_cast<uint8_t>(255 - (blendSteps == 0 ? 0 : 8 * blendSteps + 7));
}

IDataSegment* CKaloTCRUserData::FindSegment(int type) const
{
    // The result is borrowed from m_segments. Since copies of the user data share their segments,
    // a change made through it shows in those copies too.
    for (IDataSegment* segment : m_segments)
        if (segment && segment->GetType() == type)
            return segment;
    return nullptr;
}

CString CKaloTCRUserData::GetModelText() const
{
    const auto* info = dynamic_cast<const CDataSegmentCameraInfo*>(FindSegment(kSegCameraInfo));
    return info ? info->GetModel() : CString();
}

// The fallback serves a null thermogram, user data of another class and an empty model text alike,
// so thermograms of other file types may be passed.
CString BrisavoModelText(const CThermo* thermo, const char* fallback)
{
    if (thermo)
        if (const auto* user = dynamic_cast<const CKaloTCRUserData*>(thermo->m_userData))
        {
            const CString model = user->GetModelText();
            if (!model.IsEmpty())
                return model;
        }
    return CString(fallback);
}

ECameraId CKaloTypeTCR::ModelToCamera(const CString& model)
{
    for (const ModelPrefix& entry : kModels)
    {
        const size_t n = std::strlen(entry.prefix);
        if (static_cast<size_t>(model.GetLength()) >= n && strncasecmp(model.GetString(), entry.prefix, n) == 0)
            return entry.camera;
    }
    return 10;
}

ECameraId CKaloTypeTCR::IsThermoPicture(CFile& file, int)
{
    // Detection counts a file the reader refuses as not of this type.
    try
    {
        // The probe may move the file position, so it is put back before the reader starts on the
        // same file.
        const ULONGLONG start = file.GetPosition();
        if (!CTCRSegmentFile::MayHoldSegments(file))
            return kNoCamera;
        file.Seek(static_cast<LONGLONG>(start), CFile::begin);
        CTCRImageBrisavoFile reader(file);
        reader.CheckFamily();
        return ModelToCamera(CameraInfo(reader).GetModel());
    }
    catch (CException* e)
    {
        e->Delete();
    }
    return kNoCamera;
}

BOOL CKaloTypeTCR::Load(CThermo* thermo, IIStream* stream, unsigned flags)
{
    if (!CKaloTypeFilePersistent::Load(thermo, stream, flags))
        return FALSE;
    StoreDisplayRange(thermo);
    return TRUE;
}

BOOL CKaloTypeTCR::Load(CThermo* thermo, CFile& file, unsigned flags)
{
    return RunTypeOperation(
        *this,
        [&]() -> BOOL
        {
            thermo->m_typeId = GetId();
            thermo->m_valueFlags = CThermo::vfTemperatureMetric | CThermo::vfEvenRawWidth | (1u << 8);
            // Flags are added as groups of fields are filled, so starting from 0 keeps those of an
            // earlier load from surviving.
            thermo->m_presence = 0;

            CTCRImageBrisavoFile reader(file);
            reader.CheckFamily();
            const CDataSegmentCameraInfo& camera = CameraInfo(reader);
            thermo->m_cameraId = ModelToCamera(camera.GetModel());

            // For doubled resolution the thermogram has twice the stored size both ways: 160 x 120
            // becomes 320 x 240. An answer other than 1 leaves k at 1.
            const int k = reader.IsDoubledResolution() == 1 ? 2 : 1;
            thermo->m_width = reader.GetImageWidth() * k;
            thermo->m_height = reader.GetImageHeight() * k;

            reader.LoadSegments(kSegImageInfo, kSegImageInfo);
            const SegmentList infos = reader.GetLoadedSegments(kSegImageInfo);
            auto* info = First<CDataSegmentImageInfo>(infos);
            if (!info || !info->GetPalette())
                ThrowInvalidImage(file);
            thermo->m_emissivity = info->GetEmissivity();
            thermo->m_ambient = FromCelsius(info->GetAmbient());
            thermo->m_presence |= CThermo::pfEmissivity | CThermo::pfAmbient;
            thermo->m_currentMin = FromCelsius(info->GetPalette()->GetRangeMin());
            thermo->m_currentMax = FromCelsius(info->GetPalette()->GetRangeMax());
            thermo->m_presence |= CThermo::pfCurrentRange;

            reader.LoadSegments(kSegImageCoefficients, kSegImageCoefficients);
            auto* coefficients = FirstLoaded<CDataSegmentImageCoefficients>(reader, kSegImageCoefficients);
            if (!coefficients)
                ThrowInvalidImage(file);
            // Save finds the transformer again through this index, so it has to be stored with the
            // thermogram. The full range below comes from the same transformer's limits.
            thermo->m_calibrationTable = CreateBrisavoTransformerIndex(*coefficients);
            const CRefcountPtr<CTCRTempTransformer> transformer = GetTransformer(thermo->m_calibrationTable);
            if (!transformer)
                ThrowInvalidCoefficients(file.GetFilePath());
            thermo->m_fullMin = FromCelsius(transformer->Impl().GetTMin());
            thermo->m_fullMax = FromCelsius(transformer->Impl().GetTMax());
            thermo->m_presence |= CThermo::pfFullRange;

            thermo->m_dateTime = 0;
            double date = 0;
            if (camera.GetRecordingTime() >= 0 && Time64ToOleDate(&date, camera.GetRecordingTime(), 1))
                thermo->m_dateTime = date;
            thermo->m_presence |= CThermo::pfDateTime;

            if (GetLoadTPOMessage())
            {
                CRefcountPtr<IKaloNotationsLoader> notations;
                if (reader.ReadNotations(notations) == 1 && notations)
                {
                    const CString message = BuildNotationsMessage(*notations);
                    CopyTextField(message.GetString(), thermo->m_message, CThermo::kMessageSize);
                }
                thermo->m_presence |= CThermo::pfMessage;
            }

            // Save builds this segment from the thermogram, so its values replace those taken from
            // the camera's segments. It has to be read before StoreDisplayRange, which converts
            // the final current range.
            if (reader.HasSegment(kSegZVKExtension))
            {
                reader.LoadSegments(kSegZVKExtension, kSegZVKExtension);
                if (auto* ext = FirstLoaded<CDataSegmentZVKExtension>(reader, kSegZVKExtension))
                {
                    thermo->m_emissivity = ext->m_emissivity;
                    thermo->m_ambient = FromCelsius(ext->m_ambient);
                    thermo->m_dateTime = ext->m_date;
                    thermo->m_currentMin = FromCelsius(ext->m_rangeMin);
                    thermo->m_currentMax = FromCelsius(ext->m_rangeMax);
                    thermo->m_transmission = ext->m_transmission;
                }
            }

            StoreDisplayRange(thermo);

            auto user = std::make_unique<CKaloTCRUserData>();
            // Pixel data and extension are left out because Save appends new ones, and keeping the
            // old would put both in the list. The control image is left out here because it is
            // added as raw bytes below.
            reader.CollectSegments({kSegPixelData, kSegControlImage, kSegZVKExtension}, user->m_segments);
            // The photo goes with the image into a save, as the file holds it (an IR-Brisavo file is
            // big-endian, as the save writes it).
            reader.ReadRawOfType(kSegControlImage, user->m_segments);

            // A later image info holds the values the camera settled on: a save writes those,
            // while the thermogram shows the first one's.
            if (infos.size() >= 2)
            {
                try
                {
                    auto* last = dynamic_cast<CDataSegmentImageInfo*>(static_cast<IDataSegment*>(infos.back()));
                    auto* first = dynamic_cast<CDataSegmentImageInfo*>(user->FindSegment(kSegImageInfo));
                    // An emissivity of 0 or below, a reversed range or a NaN in these values
                    // leaves the first info as it is. The thermogram's own fields were filled
                    // earlier, so changing the segment here does not alter them.
                    if (last && first && first != last && last->GetEmissivity() > 0 &&
                        last->GetRangeMin() <= last->GetRangeMax())
                    {
                        first->SetEmissivity(last->GetEmissivity());
                        first->SetAmbient(last->GetAmbient());
                        if (first->GetPalette())
                            first->GetPalette()->SetRange(last->GetRangeMin(), last->GetRangeMax());
                    }
                }
                catch (CException* e)
                {
                    // A failure here costs no more than this adjustment; the load itself goes on.
                    e->Delete();
                }
            }
            // Has to follow the copying above, which finds the first info in this list. After
            // that, release() passes ownership to the thermogram.
            RemoveExtraImageInfos(user->m_segments);
            AttachUserData(thermo, user.release());

            if (flags & lfPixels)
            {
                reader.LoadSegments(kSegPixelData, kSegPixelData);
                auto* pixels = FirstLoaded<CDataSegmentYPixelData>(reader, kSegPixelData);
                if (!pixels)
                    ThrowInvalidImage(file);
                // The pixel segment and the image size may disagree. Taking the smaller count in
                // both directions keeps reads and writes in bounds, and positions without a stored
                // value keep the 0 filled in below.
                const int rows = std::min(pixels->GetRows(), reader.GetImageHeight());
                const int columns = std::min(pixels->GetColumns(), reader.GetImageWidth());
                if (!thermo->AllocRawData())
                    AfxThrowMemoryException();
                const int stride = thermo->RawDataWidth();
                std::fill(thermo->m_raw, thermo->m_raw + static_cast<size_t>(stride) * thermo->m_height, WORD(0));
                WORD lo = 65535, hi = 0;
                for (int i = 0; i < rows; ++i)
                    for (int j = 0; j < columns; ++j)
                    {
                        const WORD raw = pixels->GetRaw(i, j);
                        // With k = 2 the stored pixel in row 3, column 5 lands in row 6, column
                        // 10; the positions between are left to InterpolateInterlacedRaw. Rows are
                        // stride apart, which need not equal m_width.
                        thermo->m_raw[static_cast<size_t>(i) * k * stride + static_cast<size_t>(j) * k] = raw;
                        lo = std::min(lo, raw);
                        hi = std::max(hi, raw);
                    }
                // These limits come from the stored pixels alone, before interpolation and without
                // the zero fill.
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

BOOL CKaloTypeTCR::Save(const CThermo* thermo, CFile& file, const double* temperatures)
{
    return RunTypeOperation(
        *this,
        [&]() -> BOOL
        {
            const auto* user = dynamic_cast<const CKaloTCRUserData*>(thermo->m_userData);
            if (!user)
                AfxThrowInvalidArgException();
            // A copy of the list that shares its segments: the two entries appended below do not
            // reach the user data, so repeated saves do not pile them up.
            SegmentList list = user->m_segments;

            const CRefcountPtr<CTCRTempTransformer> transformer = GetTransformer(thermo->m_calibrationTable);
            if (!transformer)
                AfxThrowInvalidArgException();
            const int width = thermo->m_width, height = thermo->m_height;
            // The pixel header keeps 16-bit sizes.
            if (width <= 0 || height <= 0 || width > 65535 || height > 65535 || (!temperatures && !thermo->m_raw))
                AfxThrowInvalidArgException();

            std::vector<uint16_t> raw(static_cast<size_t>(width) * height);
            const double ambient = ToCelsius(thermo->m_ambient);
            for (int y = 0; y < height; ++y)
                for (int x = 0; x < width; ++x)
                {
                    // Output and temperatures are packed by width, while m_raw has its own stride.
                    // With width 321 and stride 322, row 2, column 5 is index 647 in the first two
                    // and 649 in m_raw.
                    const size_t i = static_cast<size_t>(y) * width + x;
                    raw[i] = temperatures
                                 ? RawOfTemperature(transformer->Impl(), temperatures[i], thermo->m_emissivity, ambient)
                                 : thermo->m_raw[static_cast<size_t>(y) * thermo->RawDataWidth() + x];
                }
            CRefcountPtr<CDataSegmentYPixelData> pixels(new CDataSegmentYPixelData());
            pixels->SetRaw(height, width, raw.data());
            pixels->SetReserved(0);
            list.push_back(SegmentPtr(pixels));
            list.push_back(SegmentPtr(CDataSegmentZVKExtension::FromThermo(*thermo)));

            CTCRImageBrisavoFileWriter writer(file, 0, 1);
            writer.Write(list);
            return TRUE;
        });
}

BOOL CKaloTypeTCR::UpdateFileParameters(const CThermo* thermo, const CString& path)
{
    return RunTypeOperation(*this,
                            [&]() -> BOOL
                            {
                                UpdateBrisavoFile(*thermo, path);
                                return TRUE;
                            });
}

int CKaloTypeTCR::GetFileVisualCapabilities(CFile& file)
{
    return PhotoCapabilities<CTCRImageBrisavoFile>(file, kSegControlImage);
}

CDIBWrapper* CKaloTypeTCR::LoadVisualImage(CFile& file)
{
    CTCRImageBrisavoFile reader(file);
    reader.CheckFamily();
    reader.LoadSegments(kSegControlImage, kSegControlImage);
    auto* control = FirstLoaded<CDataSegmentControlImage>(reader, kSegControlImage);
    if (!control || !control->GetBitmap())
        ThrowInvalidImage(file);
    const CRefcountPtr<CTCRCanvasMode> mode = control->GetCanvasMode(reader.GetImageWidth(), reader.GetImageHeight());
    std::unique_ptr<CDIBWrapper> bitmap = control->TakeBitmap();
    const int width = bitmap->GetWidth(), height = bitmap->GetHeight();
    // The canvas is centred in the photo: width 640 and canvas 512 give left = 320 - 256 = 64 and
    // right = 576. A canvas larger than the photo gives a negative left or top, which the clamps
    // below pull back to the photo's edges, so nothing is cut that way.
    const int left = width / 2 - mode->m_canvasWidth / 2, top = height / 2 - mode->m_canvasHeight / 2;
    RECT canvas{std::max(left, 0), std::max(top, 0), std::min(left + mode->m_canvasWidth, width),
                std::min(top + mode->m_canvasHeight, height)};
    if (canvas.left != 0 || canvas.top != 0 || canvas.right != width || canvas.bottom != height)
        bitmap->Crop(canvas);
    return bitmap.release();
}

BOOL CKaloTypeTCR::GetVisualLayerInfo(CFile& file, CKaloVisualLayerInfo* info)
{
    if (!info)
        return FALSE;
    // Declared outside the try block because the fallback needs them; they are still 0 if opening
    // or checking the file failed.
    int imageWidth = 0, imageHeight = 0;
    try
    {
        CTCRImageBrisavoFile reader(file);
        reader.CheckFamily();
        imageWidth = reader.GetImageWidth();
        imageHeight = reader.GetImageHeight();
        const SegmentPtr segment = reader.FindSegment(kSegControlImage);
        const auto* control = dynamic_cast<const CDataSegmentControlImage*>(static_cast<IDataSegment*>(segment));
        if (!control)
            ThrowInvalidImage(file);
        const CRefcountPtr<CTCRCanvasMode> mode = control->GetCanvasMode(imageWidth, imageHeight);
        info->m_sourceWidth = mode->m_canvasWidth;
        info->m_sourceHeight = mode->m_canvasHeight;
        // The area is centred in the canvas, then moved against the offset: canvas 640, area 320
        // and offset 10 give left = 320 - 160 - 10 = 150 and right = 470.
        info->m_kaloRectLeft = mode->m_canvasWidth / 2 - mode->m_areaWidth / 2 - control->GetOffsetX();
        info->m_kaloRectTop = mode->m_canvasHeight / 2 - mode->m_areaHeight / 2 - control->GetOffsetY();
        info->m_kaloRectRight = info->m_kaloRectLeft + mode->m_areaWidth;
        info->m_kaloRectBottom = info->m_kaloRectTop + mode->m_areaHeight;
        info->m_opaqueRangeType = 0;
        info->m_alphaLevel = TCRAlphaLevel(control->GetBlendSteps());

        // A missing alarm throws even though the placement is already computed, and the handler
        // then overwrites that placement with the built-in one.
        reader.LoadSegments(kSegColorAlarm, kSegColorAlarm);
        const auto* alarm = FirstLoaded<CDataSegmentColorAlarm>(reader, kSegColorAlarm);
        if (!alarm)
            ThrowInvalidImage(file);
        info->m_opaqueRangeMin = FromCelsius(alarm->GetLower());
        info->m_opaqueRangeMax = FromCelsius(alarm->GetUpper());
        if (alarm->IsOn())
            info->m_opaqueRangeType = OpaqueRangeKind(alarm->Flag1(), alarm->Flag2(), alarm->Flag3());
    }
    catch (CException* e)
    {
        e->Delete();
        const CRefcountPtr<CTCRCanvasMode> mode = CTCRCanvasMode::BuiltIn(imageWidth, imageHeight, 1);
        info->m_sourceWidth = 1024;
        info->m_sourceHeight = 768;
        info->m_kaloRectLeft = 1024 / 2 - mode->m_areaWidth / 2;
        info->m_kaloRectTop = 768 / 2 - mode->m_areaHeight / 2;
        info->m_kaloRectRight = info->m_kaloRectLeft + mode->m_areaWidth;
        info->m_kaloRectBottom = info->m_kaloRectTop + mode->m_areaHeight;
    }
    return TRUE;
}

BOOL CKaloTypeTCR::LoadNotations(const CString& path, IKaloNotationsLoader** loader)
{
    try
    {
        CTCRImageBrisavoFile reader(path);
        reader.CheckFamily();
        CRefcountPtr<IKaloNotationsLoader> notations;
        if (reader.ReadNotations(notations) != 1 || !notations)
            return FALSE;
        if (loader)
        {
            // The added reference belongs to the caller and outlasts the local pointer's own. On
            // entry the slot must hold null or a loader the caller owns, since that one is
            // released. A null loader argument merely asks whether there are notations.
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
