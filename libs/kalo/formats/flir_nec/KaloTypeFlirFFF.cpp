/*
 * Reads and writes the FFF kind of thermogram, either as a bare file or carried inside a JPEG
 * picture, by way of CFlirData, which finds and parses the records. Load copies the parsed camera
 * values into a CThermo and attaches user data holding the source path. Save goes back to that
 * path to carry over records that the CThermo does not hold. The methods that probe or read a file
 * each build their own CFlirData, so no parsed state is shared between calls and the file position
 * matters at each start. The conversion methods split raw to temperature into two steps with the
 * signal in between.
 */
#include "kalo/formats/flir_nec/KaloTypeFlirFFF.h"

#include "basalt/CheckedReader.h"
#include "basalt/DIBWrapper.h"
#include "basalt/GPSFrame.h"
#include "basalt/OleDate.h"
#include "kalo/core/KaloSoundManager.h"
#include "kalo/core/KaloVisualLayerInfo.h"
#include "kalo/core/TemperatureUnit.h"
#include "kalo/core/Thermo.h"
#include "kalo/formats/flir_nec/FlirConversions.h"
#include "kalo/formats/flir_nec/FlirData.h"
#include "kalo/formats/flir_nec/FlirNotations.h"
#include "kalo/formats/flir_nec/FlirSave.h"
#include "kalo/formats/flir_nec/FlirUserData.h"
#include "kalo/types/KaloException.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

namespace quarnet
{

namespace
{

// The last item of the parameter list with these codes; null when none.
const uint8_t* FindParameter(const CFlirData& data, uint32_t quantity, uint16_t unit)
{
    // Both codes must match, as two quantities can share a unit: Load looks up 7 and 8, both with
    // unit 13. The unit is the 16-bit value at byte 18, the quantity the 32-bit value at byte 20.
    // The returned pointer reaches into data.m_parameters and is good only while data lives
    // unchanged.
    for (auto it = data.m_parameters.rbegin(); it != data.m_parameters.rend(); ++it)
        if (LoadU16(it->data() + 18, false) == unit && LoadU32(it->data() + 20, false) == quantity)
            return it->data();
    return nullptr;
}

} // namespace

// Recognised FLIR data is not enough, there must also be a raw data entry. An MFC exception during
// the probe counts as "not this type" and does not reach the caller.
ECameraId CKaloTypeFlirFFF::IsThermoPicture(CFile& file, int)
{
    try
    {
        CFlirData data(nullptr);
        ULONGLONG start = 0;
        if (data.Detect(file, &start, true) && data.HasEntry(frtRawData))
            return kCamera;
    }
    catch (CException* e)
    {
        e->Delete();
    }
    return kNoCamera;
}

// Adds to the set and leaves what is already in it; defaultCamera may be null.
void CKaloTypeFlirFFF::EnumCameras(std::set<ECameraId>& cameras, ECameraId* defaultCamera)
{
    cameras.insert(kCamera);
    if (defaultCamera)
        *defaultCamera = kCamera;
}

// Values go straight into thermo as they are parsed, so after FALSE its contents are not to be
// relied on.
BOOL CKaloTypeFlirFFF::Load(CThermo* thermo, CFile& file, unsigned flags)
{
    const BOOL loaded =
        RunTypeOperation(*this,
                         [&]() -> BOOL
                         {
                             thermo->m_typeId = kId;
                             thermo->m_cameraId = kCamera;
                             // Starts from zero so that no bit of an earlier load survives; each
                             // block below adds the bits for what it has filled in.
                             thermo->m_presence = 0;
                             thermo->m_valueFlags = 0x25;

                             CFlirData data(thermo->m_allocator);
                             WORD* pixels = data.ReadImage(file, (flags & lfPixels) != 0, false);
                             // The old pixels are freed only after the new ones have been read, so
                             // an exception in ReadImage leaves thermo with a valid buffer. The
                             // new buffer is in turn freed through the same allocator by the next
                             // Load, which is why data was given that allocator.
                             if (thermo->m_allocator)
                                 thermo->m_allocator->Free(thermo->m_raw);
                             thermo->m_raw = pixels;
                             thermo->ResetHistograms();

                             // Cleared before the new frame is made, so that a failing allocation
                             // leaves null and not a dangling pointer. The EXIF position wins; the
                             // annotations are searched only when there is none.
                             delete thermo->m_gps;
                             thermo->m_gps = nullptr;
                             double latitude = 0, longitude = 0;
                             if (data.m_exifValid)
                                 thermo->m_gps = new CGPSFrame(data.m_exifLatitude, data.m_exifLongitude);
                             else if (FindGpsInAnnotations(data.m_annotations, &latitude, &longitude))
                                 thermo->m_gps = new CGPSFrame(latitude, longitude);

                             thermo->m_width = data.m_width;
                             thermo->m_height = data.m_height;

                             // The offset is kept zero or negative whichever sign is stored: 4000
                             // and -4000 both end as -4000 in m_A[1].
                             float offset = static_cast<float>(data.CameraI32(776));
                             if (offset > 0)
                                 offset = -offset;
                             std::fill(std::begin(thermo->m_A), std::end(thermo->m_A), 0.0f);
                             thermo->m_A[1] = offset;
                             thermo->m_A[2] = data.CameraF32(780);
                             thermo->m_B[0] = data.CameraF32(88);
                             thermo->m_B[1] = data.CameraF32(92);
                             thermo->m_B[2] = data.CameraF32(96);

                             // The path stored here is what Save uses to reopen the source. The
                             // five m_k values lie four bytes apart, at 112, 116, 120, 124 and
                             // 128.
                             auto* user = new CKaloTypeFlirUserData(file.GetFilePath());
                             for (int i = 0; i < 5; ++i)
                                 user->m_k[i] = data.CameraF32(112 + 4 * i);
                             user->m_model = CString(reinterpret_cast<const char*>(data.m_cameraInfo.data() + 212));
                             AttachUserData(thermo, user);

                             thermo->m_correctionMode = 2;
                             thermo->m_emissivity = data.CameraF32(32);
                             thermo->m_ambient = KelvinToCurrentUnit(data.CameraF32(40));
                             thermo->m_transmission = 1.0;
                             const float tau = data.CameraF32(56);
                             // Values outside 0.01 to 1 leave the 1.0 set above: a stored 0 would
                             // otherwise mean that nothing passes through the air. NaN fails both
                             // comparisons and is dropped too.
                             if (tau >= 0.01f && tau <= 1.0f)
                                 thermo->m_transmission = tau;
                             thermo->m_distance = data.CameraF32(36);
                             thermo->m_atmosphere = KelvinToCurrentUnit(data.CameraF32(44));
                             thermo->m_humidity = data.CameraF32(60);
                             thermo->m_presence |= CThermo::pfCorrectionMode | CThermo::pfEmissivity |
                                                   CThermo::pfAmbient | CThermo::pfTransmission | CThermo::pfDistance |
                                                   CThermo::pfAtmosphere | CThermo::pfHumidity;

                             // An IR window in front of the lens: the camera records its temperature
                             // and transmission and corrects for it, so the conversion must as well.
                             // A transmission outside (0, 1) means there is none.
                             const float window = data.CameraF32(52);
                             if (window > 0 && window < 1)
                             {
                                 thermo->m_extOptTransmission = window;
                                 thermo->m_extOptTemperature = KelvinToCurrentUnit(data.CameraF32(48));
                                 thermo->m_presence |= CThermo::pfExtOptTemperature | CThermo::pfExtOptTransmission;
                             }

                             thermo->m_fullMin = KelvinToCurrentUnit(data.CameraF32(148));
                             thermo->m_fullMax = KelvinToCurrentUnit(data.CameraF32(144));
                             // Written as a negated comparison so that NaN also counts as
                             // estimated. A range of 20 to 25 spans only 5 and is replaced by the
                             // wide one below, which in turn may give way to the automatic range.
                             const bool estimated = !(thermo->m_fullMax - thermo->m_fullMin >= 10);
                             if (estimated)
                             {
                                 thermo->m_fullMin = KelvinToCurrentUnit(233.1);
                                 thermo->m_fullMax = KelvinToCurrentUnit(5273.1);
                             }
                             thermo->m_presence |= CThermo::pfFullRange;

                             // The raw range first: the automatic range below reads the pixels.
                             if (thermo->m_raw)
                             {
                                 StoreRawRange(thermo);
                                 thermo->m_presence |= CThermo::pfRawMinMax;
                             }

                             // The calibration is built from thermo alone, so the coefficients and
                             // correction values it draws on must be stored before this line.
                             const FlirCalibration calibration = MakeFffCalibration(thermo);
                             // The camera gives centre and span in raw units. Centre 14000 with
                             // span 4001 gives half 2000, thus 12000 to 16000. The 64-bit type
                             // keeps the sum and difference from overflowing for extreme 32-bit
                             // values.
                             const int64_t centre = data.CameraI32(824), half = data.CameraI32(828) / 2;
                             thermo->m_displayMin = FffRawToSignal(calibration, static_cast<double>(centre - half));
                             thermo->m_displayMax = FffRawToSignal(calibration, static_cast<double>(centre + half));
                             // The temperatures are derived from the signal limits just computed,
                             // so both ranges describe the same two raw values.
                             thermo->m_currentMin = FlirSignalToTemperature(calibration, thermo->m_displayMin);
                             thermo->m_currentMax = FlirSignalToTemperature(calibration, thermo->m_displayMax);
                             thermo->m_presence |= CThermo::pfDisplayRange | CThermo::pfCurrentRange;

                             double lo = 0, hi = 0;
                             // Only an estimated full range is replaced. The automatic range is
                             // first widened to contain the current one, then extended by its own
                             // width on both sides: 20 to 30 becomes 10 to 40.
                             if (estimated && thermo->CalculateAutoRange(lo, hi))
                             {
                                 lo = std::min(lo, thermo->m_currentMin);
                                 hi = std::max(hi, thermo->m_currentMax);
                                 thermo->m_fullMin = 2 * lo - hi;
                                 thermo->m_fullMax = 2 * hi - lo;
                             }

                             // A parameter list counts as present when at least one of these
                             // header fields is nonzero.
                             const bool listed = LoadU16(data.m_parameterHeader.data(), false) != 0 ||
                                                 LoadU16(data.m_parameterHeader.data() + 2, false) != 0 ||
                                                 LoadU32(data.m_parameterHeader.data() + 4, false) != 0;
                             if (listed)
                             {
                                 // Values from the list override those taken from the camera block
                                 // above, so this must stay after them. Each is a double at byte
                                 // 88 of its item.
                                 if (const uint8_t* item = FindParameter(data, 8, 13))
                                     thermo->m_atmosphere = KelvinToCurrentUnit(LoadF64(item + 88, false));
                                 if (const uint8_t* item = FindParameter(data, 7, 13))
                                 {
                                     thermo->m_dewPoint = KelvinToCurrentUnit(LoadF64(item + 88, false));
                                     thermo->m_presence |= CThermo::pfDewPoint;
                                 }
                                 // The list holds percent while m_humidity is a fraction: 45
                                 // becomes 0.45.
                                 if (const uint8_t* item = FindParameter(data, 0, 27))
                                     thermo->m_humidity = LoadF64(item + 88, false) / 100;
                             }

                             thermo->m_dateTime =
                                 FlirFileDate(data.CameraI32(900), -data.CameraI16(908), data.CameraU32(904));
                             thermo->m_presence |= CThermo::pfDateTime;
                             FlirSerial(reinterpret_cast<const char*>(data.m_cameraInfo.data() + 260), 40, thermo);
                             return TRUE;
                         });
    // The user data may already be attached when a later step fails, so it is dropped here and no
    // source path stays behind from a failed load.
    if (!loaded)
        AttachUserData(thermo, nullptr);
    return loaded;
}

// Updating in place is not supported: the exception is raised before thermo or the path is looked
// at, and its handling is left to RunTypeOperation.
BOOL CKaloTypeFlirFFF::UpdateFileParameters(const CThermo*, const CString&)
{
    return RunTypeOperation(*this, []() -> BOOL { AfxThrowNotSupportedException(); });
}

// Gathers what the source file can supply, then writes bare FFF data or a JPEG picture depending
// on the name of the target.
BOOL CKaloTypeFlirFFF::Save(const CThermo* thermo, CFile& file, const double* temperatures)
{
    return RunTypeOperation(
        *this,
        [&]() -> BOOL
        {
            const CKaloTypeFlirUserData* user = FlirUserDataForSave(*this, thermo);
            if (!user)
                return FALSE;
            CFlirData data(nullptr);
            const CString source = user->GetSourcePath();
            CFile template_;
            std::vector<FlirCopiedRecord> kept;
            // A source that is gone or cannot be opened is no error for an .fff target; the file
            // is then written without kept records. The source stays open, closed to other
            // writers, until the lambda ends, because WriteFlirJpeg still reads the picture from
            // it.
            if (!source.IsEmpty() && template_.Open(source, CFile::modeRead | CFile::shareDenyWrite))
            {
                // The photo and the annotations of the source go with the image.
                kept = data.ReadWholeRecords(template_, FlirKeptRecordTypes());
                // Called without pixels: only the descriptive blocks of the source are wanted, and
                // m_inJpeg, tested below.
                data.ReadImage(template_, false, false);
            }
            if (!IsJpegPath(file.GetFilePath()))
            {
                WriteFffFile(data, *user, thermo, file, temperatures, std::move(kept));
                return TRUE;
            }
            // A file named as a JPEG picture must be one: the picture the image came from, its FFF
            // data replaced. FFF data alone under that name would show in no other viewer.
            if (!data.m_inJpeg)
            {
                SetLastError(CString("This FLIR image cannot be saved as a JPEG picture without the JPEG picture it "
                                     "came from; save it as .fff instead."));
                return FALSE;
            }
            // Built in memory first because the size has to be checked before anything goes to the
            // target; when the data is too large, file has not been written to.
            CMemFile fff(256 * 1024);
            WriteFffFile(data, *user, thermo, fff, temperatures, std::move(kept));
            // The data is spread over JPEG segments, limited in both size and number, so their
            // product is the ceiling. Data of exactly that size still passes.
            if (fff.GetLength() > kFlirSegmentPayload * kMaxFlirSegments)
            {
                SetLastError(CString("The FLIR data of this image is too large for a JPEG picture; save it as .fff "
                                     "instead."));
                return FALSE;
            }
            // Writing left the position at the end, hence the seek before reading back. The vector
            // is then cut to the bytes really read.
            std::vector<uint8_t> bytes(static_cast<size_t>(fff.GetLength()));
            fff.SeekToBegin();
            bytes.resize(fff.Read(bytes.data(), static_cast<UINT>(bytes.size())));
            WriteFlirJpeg(template_, bytes, file);
            return TRUE;
        });
}

// No raw buffer is passed, so the pixels have to come from thermo; RawBufferToTemperature passes
// the caller's buffer and stride instead.
void CKaloTypeFlirFFF::RawToTemperature(const CThermo* thermo, double* out, int outStride, const RECT* rect)
{
    FlirRawToTemperature(thermo, false, nullptr, 0, out, outStride, rect);
}

void CKaloTypeFlirFFF::RawBufferToTemperature(const CThermo* thermo, const WORD* raw, int rawStride, double* out,
                                              int outStride, const RECT* rect)
{
    FlirRawBufferToTemperature(thermo, false, raw, rawStride, out, outStride, rect);
}

// First of two steps towards temperature; GetSignalToTemperature is the second.
// GetTemperatureToSignal and GetSignalToRaw go the opposite way, so a change to one direction
// needs the matching change in the other.
KaloConversion CKaloTypeFlirFFF::GetRawToSignal(const CThermo*)
{
    return flir::FffRawToSignalFn;
}

KaloConversion CKaloTypeFlirFFF::GetSignalToTemperature(const CThermo*)
{
    return flir::FffSignalToTemperatureFn;
}

KaloConversion CKaloTypeFlirFFF::GetTemperatureToSignal(const CThermo*)
{
    return flir::FffTemperatureToSignalFn;
}

KaloConversion CKaloTypeFlirFFF::GetSignalToRaw(const CThermo*)
{
    return flir::FffSignalToRawFn;
}

// Bit 4 is set in every result, 1 is added for a photo and 2 for a voice comment: both give 7,
// neither gives 4. Unrecognised data and MFC exceptions also give 4.
int CKaloTypeFlirFFF::GetFileVisualCapabilities(CFile& file)
{
    try
    {
        CFlirData data(nullptr);
        ULONGLONG start = 0;
        if (data.Detect(file, &start, true))
            // Cameras keep a voice comment as a WAVE file in a record of its own.
            return (data.HasEntry(frtVisualImage) ? 5 : 4) | (data.HasEntry(frtEmbeddedAudio) ? 2 : 0);
    }
    catch (CException* e)
    {
        e->Delete();
    }
    return 4;
}

// FALSE has two meanings: with error untouched there is no voice comment to read, with a text in
// error there is one that is damaged or cannot be played. error may be null.
BOOL CKaloTypeFlirFFF::ReadVoiceComment(CFile& file, KaloSound* sound, CString* error)
{
    std::vector<uint8_t> wave;
    try
    {
        CFlirData data(nullptr);
        if (!data.ReadEmbeddedWave(file, wave, kMaxSoundBytes))
            return FALSE;
    }
    catch (CException* e)
    {
        e->Delete();
        if (error)
            *error = "The voice comment of the image is damaged.";
        return FALSE;
    }
    CString reason;
    if (ParseWaveData(wave.data(), wave.size(), *sound, reason))
        return TRUE;
    if (error)
        *error = "The voice comment of the image cannot be played. " + reason;
    return FALSE;
}

CDIBWrapper* CKaloTypeFlirFFF::LoadVisualImage(CFile& file)
{
    try
    {
        CFlirData data(nullptr);
        // The pixels are skipped and the photo is asked for, so that TakePhoto has something to
        // hand over.
        data.ReadImage(file, false, true);
        return data.TakePhoto();
    }
    catch (...)
    {
        FailTypeOperation(*this);
    }
    return nullptr;
}

BOOL CKaloTypeFlirFFF::GetVisualLayerInfo(CFile& file, CKaloVisualLayerInfo* info)
{
    // Defaults for files without picture-in-picture data: a 480 by 360 rectangle centred in 1024
    // by 768. The real values are collected in a copy and stored at the very end, so a missing
    // record or a caught exception leaves these defaults whole.
    info->m_sourceWidth = 1024;
    info->m_sourceHeight = 768;
    info->m_kaloRectLeft = 272;
    info->m_kaloRectTop = 204;
    info->m_kaloRectRight = 752;
    info->m_kaloRectBottom = 564;
    try
    {
        // Detect moves the file position, and both ReadImage and Load below must start where the
        // caller left it.
        const ULONGLONG position = file.GetPosition();
        CFlirData data(nullptr);
        ULONGLONG start = 0;
        if (!data.Detect(file, &start, true) || !data.HasEntry(frtPictureInPicture) || !data.HasEntry(frtVisualImage))
            return TRUE;
        file.Seek(static_cast<LONGLONG>(position), CFile::begin);
        data.ReadImage(file, false, false);
        const int photoWidth = LoadU16(data.m_visualHeader.data() + 2, false);
        const int photoHeight = LoadU16(data.m_visualHeader.data() + 4, false);
        const int w = data.m_width, h = data.m_height;
        CKaloVisualLayerInfo result = *info;
        result.m_sourceWidth = photoWidth;
        result.m_sourceHeight = photoHeight;
        // The cast comes first to avoid integer division. A photo 640 wide over an image 320 wide
        // with a scale of 2 gives 1.0.
        result.m_extraZoom = static_cast<double>(photoWidth) / w / data.PipScale();
        result.m_extraOffsetX = data.PipOffsetX();
        result.m_extraOffsetY = data.PipOffsetY();
        // The image is centred in the photo at its own pixel size: 320 by 240 in 640 by 480 gives
        // left 160, top 120, right 480, bottom 360.
        result.m_kaloRectLeft = (photoWidth - w) / 2;
        result.m_kaloRectTop = (photoHeight - h) / 2;
        result.m_kaloRectRight = result.m_kaloRectLeft + w;
        result.m_kaloRectBottom = result.m_kaloRectTop + h;
        result.m_alphaLevel = 255;
        if (data.PipHasBlending())
        {
            // Clamped before scaling because a value outside 0 to 1 would not fit the 8-bit level.
            // 0.5 becomes 127, as the fraction is cut off.
            const double blending = std::clamp(static_cast<double>(data.PipBlending()), 0.0, 1.0);
            result.m_alphaLevel = static_cast<uint8_t>(blending * 255);
        }
        const int centre = data.PipDisplayCentre(), span = data.PipDisplaySpan();
        // The range is in raw units, and I2T needs a calibrated thermo to convert it, so the file
        // is loaded once more, without pixels. If that fails, the geometry and alpha level found
        // so far are still used.
        if (centre != 0 && span != 0)
        {
            CRefcountPtr<CThermo> thermo = CThermo::Create();
            file.Seek(static_cast<LONGLONG>(position), CFile::begin);
            if (Load(thermo, file, 0))
            {
                result.m_opaqueRangeType = 3;
                result.m_opaqueRangeMin = thermo->I2T(centre - span / 2);
                result.m_opaqueRangeMax = thermo->I2T(centre + span / 2);
            }
        }
        *info = result;
    }
    catch (CException* e)
    {
        e->Delete();
    }
    catch (const std::bad_alloc&)
    {
    }
    return TRUE;
}

void CKaloTypeFlirFFF::GetExtensions(const CThermo*, CString* extensions, CString* defaultExtension)
{
    FixedExtensions("fff;flr;img;jpg", "fff", extensions, defaultExtension);
}

BOOL CKaloTypeFlirFFF::LoadNotations(const CString& path, IKaloNotationsLoader** loader)
{
    try
    {
        CFile file;
        CFileException error;
        if (!file.Open(path, CFile::modeRead | CFile::shareDenyWrite | CFile::typeBinary, &error))
            return FALSE;
        CFlirData data(nullptr);
        const ULONGLONG position = file.GetPosition();
        ULONGLONG start = 0;
        const CFlirData::FlirDataLoader* found = data.Detect(file, &start, false);
        // The exception does not leave the method; it is caught below and ends as FALSE.
        if (!found)
            AfxThrowFileException(CFileException::genericException, -1, path);
        data.ReadRecords(file, false, false, start);
        // The EXIF pass starts from the caller's position again, not from where the records ended,
        // and gets the loader that Detect chose.
        file.Seek(static_cast<LONGLONG>(position), CFile::begin);
        data.ReadGpsFromExif(file, found);
        if (data.m_annotations.empty())
            return FALSE;
        // AddRef gives the caller a reference, to be released by the caller. An object already in
        // *loader is released first, so *loader must be null or valid on entry; on FALSE it is
        // left as it was.
        auto* notations = new FlirNotations(data.m_annotations);
        notations->AddRef();
        if (*loader)
            (*loader)->Release();
        *loader = notations;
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
