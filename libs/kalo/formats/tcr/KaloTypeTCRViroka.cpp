/*
 * Reads and writes TC2 files that are ZIP archives of protobuf messages and a part of 16-bit
 * pixels. Load parses the calibration, camera and image descriptions, attaches them to the
 * thermogram as user data, and derives sizes, parameters and pixels from them. Save needs that
 * user data: it writes the kept messages back with the thermogram's current values, then the
 * pixels, then the photo and annotation parts as they were read. Recognition, the photo, its
 * placement and the annotations each open the archive anew and need no loaded thermogram.
 * Temperatures are Celsius in the messages and in the current unit in the thermogram.
 */
#include "kalo/formats/tcr/KaloTypeTCRViroka.h"

#include "basalt/CustomException.h"
#include "basalt/DIBWrapper.h"
#include "basalt/OleDate.h"
#include "basalt/ZipContainer.h"
#include "gdi/Picture.h"
#include "kalo/core/KaloVisualLayerInfo.h"
#include "kalo/core/TemperatureUnit.h"
#include "kalo/core/Thermo.h"
#include "kalo/formats/KaloTypeCommon.h"
#include "kalo/formats/tcr/TCRMessage.h"
#include "kalo/formats/tcr/TCRNotations.h"
#include "kalo/formats/tcr/VirokaContainer.h"
#include "kalo/formats/tcr/VirokaConversion.h"
#include "kalo/formats/tcr/VirokaNotations.h"
#include "kalo/formats/tcr/VirokaUserData.h"
#include "kalo/types/KaloNotationsLoader.h"
#include "kalo/types/KaloType.h"
#include "win/File.h"

#include <VL_IMAGE_METADATA_VGPB.pb.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

namespace quarnet
{

using namespace tcr;

namespace
{

// The largest picture side accepted from a description (before doubling).
constexpr int64_t kMaxSide = 32767;

// Passes through kelvin, so 20 degrees Celsius enter the conversion as 293.15.
double CelsiusToCurrentUnit(double celsius)
{
    return KelvinToCurrentUnit(celsius + 273.15);
}

// The way back, for the temperatures Save puts into the image description.
double CurrentUnitToCelsius(double value)
{
    return CurrentUnitToKelvin(value) - 273.15;
}

// The thermogram owns its user data. The former object is deleted before the pointer changes, and
// the comparison keeps an object that is attached a second time from being deleted while in use.
void AttachUserData(CThermo* thermo, IUserData* data)
{
    if (thermo->m_userData != data)
        delete thermo->m_userData;
    thermo->m_userData = data;
}

// Closes the archive on every way out; Close never throws.
struct OpenContainer
{
    // Mode 0 opens the archive for reading and mode 2, in Save, for writing. The archive works on
    // the caller's file, which therefore has to outlive this object.
    OpenContainer(CFile& file, int mode) : zip(&file, mode) {}
    ~OpenContainer() { zip.Close(); }
    CZipContainer zip;
};

// Copies the picture rows into the raw buffer, without the header and footer rows, and doubles the
// picture when scale is 2. The thermogram's width and height must already be set to the scaled
// size, because the allocation and the row length follow from them.
void LoadPixels(CThermo* thermo, CZipContainer& zip, const CFile& file,
                const viroka::THERMAL_IMAGE_INFO_DATA_VGPB& image, int scale, int rows)
{
    const int fileWidth = image.irdatawidth();
    // The part is read with its full stored height, header and footer included, since the row
    // offsets below count from its start.
    const std::vector<unsigned char> bytes = ReadVirokaPixels(zip, fileWidth, image.irdataheight(), file);
    thermo->m_rawMin = 65535;
    thermo->m_rawMax = 0;
    thermo->m_presence |= CThermo::pfRawMinMax;
    if (!thermo->AllocRawData())
        AfxThrowMemoryException();
    const int stride = thermo->RawDataWidth();
    // The copy reaches only every second pixel of every second row of a doubled picture, so the
    // others get a defined value until interpolation fills them.
    if (scale == 2)
        std::fill_n(thermo->m_raw, static_cast<size_t>(stride) * thermo->m_height, WORD(0));
    WORD low = 65535, high = 0;
    for (int i = 0; i < rows; ++i)
    {
        // With 2 header rows and a width of 640, picture row 0 begins at byte 2 * 640 * 2 = 2560.
        // The arithmetic is done in size_t so that large pictures do not overflow an int.
        const unsigned char* source =
            bytes.data() + (static_cast<size_t>(i) + image.numheaderrows()) * static_cast<size_t>(fileWidth) * 2;
        // Row i of the file becomes row i * scale of the thermogram; at scale 2, row 3 goes to row
        // 6.
        WORD* target = thermo->m_raw + static_cast<size_t>(i) * scale * stride;
        for (int j = 0; j < fileWidth; ++j)
        {
            // The bytes are joined low byte first by hand, so the result does not depend on the
            // byte order of the machine.
            const WORD value = static_cast<WORD>(source[2 * j] | (source[2 * j + 1] << 8));
            target[static_cast<size_t>(j) * scale] = value;
            low = std::min(low, value);
            high = std::max(high, value);
        }
    }
    // The range describes the pixels the file holds, before interpolation adds the ones between
    // them.
    thermo->m_rawMin = low;
    thermo->m_rawMax = high;
    if (scale == 2)
        InterpolateInterlacedRaw(thermo->m_raw, stride, thermo->m_height, 0);
}

// Turns each decoded pixel format into a new 24-bit bitmap with blue, green and red bytes. The
// caller owns the result; until the release at the end, an exception frees it.
CDIBWrapper* PictureToDib(const gdi::Picture& picture, const CFile& file)
{
    std::unique_ptr<CDIBWrapper> dib(
        new CDIBWrapper(picture.width, picture.height, 24, CThermo::DefaultAllocator().GetDIBAllocator()));
    if (dib->IsEmpty() || !dib->GetBits())
        AfxThrowFileException(CFileException::genericException, -1, file.GetFilePath());
    const size_t stride = static_cast<size_t>(dib->m_stride);
    BYTE* bits = dib->GetBits();
    for (int y = 0; y < picture.height; ++y)
    {
        // Bitmap rows run bottom-up.
        BYTE* target = bits + static_cast<size_t>(picture.height - 1 - y) * stride;
        const uint8_t* source = picture.pixels.data() + static_cast<size_t>(y) * picture.stride;
        for (int x = 0; x < picture.width; ++x)
        {
            // Black is the starting value, and an index beyond the palette keeps it instead of
            // reading past the palette's end.
            BYTE b = 0, g = 0, r = 0;
            switch (picture.format)
            {
            case gdi::PictureFormat::Bgr24:
                b = source[3 * x], g = source[3 * x + 1], r = source[3 * x + 2];
                break;
            case gdi::PictureFormat::Bgra32:
            {
                // Drawn over opaque black.
                const unsigned a = source[4 * x + 3];
                // A channel of 200 with alpha 128 becomes 200 * 128 / 255 = 100, rounded down.
                b = static_cast<BYTE>(source[4 * x] * a / 255);
                g = static_cast<BYTE>(source[4 * x + 1] * a / 255);
                r = static_cast<BYTE>(source[4 * x + 2] * a / 255);
                break;
            }
            case gdi::PictureFormat::Indexed8:
                if (source[x] < picture.palette.size())
                {
                    const RGBQUAD& c = picture.palette[source[x]];
                    b = c.rgbBlue, g = c.rgbGreen, r = c.rgbRed;
                }
                break;
            case gdi::PictureFormat::Gray16:
            {
                uint16_t v = 0;
                // Copied bytewise because the row pointer need not be aligned for a 16-bit read.
                // The upper byte then serves as the grey level: 0x80FF gives 0x80.
                std::memcpy(&v, source + 2 * x, 2);
                b = g = r = static_cast<BYTE>(v >> 8);
                break;
            }
            }
            target[3 * x] = b;
            target[3 * x + 1] = g;
            target[3 * x + 2] = r;
        }
    }
    return dib.release();
}

// The parts a save copies as the file holds them: the photo with its description, and the
// annotations. A part that cannot be read is not kept; it costs the load nothing.
void KeepExtraParts(CZipContainer& zip, VirokaUserData& user)
{
    // Candidates are collected first; the loop below sorts out repeated and absent ones.
    std::vector<CString> names;
    try
    {
        if (zip.FindFile(kVirokaVisualInfoPart) >= 0)
        {
            // Noted before the message is parsed, so that a description that cannot be parsed is
            // still tried as plain bytes and just the photo names are lost.
            names.push_back(kVirokaVisualInfoPart);
            viroka::VL_IMAGE_METADATA_VGPB visual;
            ReadVirokaMessage(zip, kVirokaVisualInfoPart, visual);
            // Both names a reader looks for the photo under.
            names.push_back(
                VirokaVisualPartName(visual.vldatawidth(), visual.vldataheight(), viroka::VL_DATA_FORMAT_JPEG));
            names.push_back(
                VirokaVisualPartName(visual.fovimagewidth(), visual.fovimageheight(), visual.vldataformat()));
        }
    }
    catch (CException* e)
    {
        e->Delete();
    }
    names.push_back(kVirokaNotationsPart);
    for (const CString& name : names)
    {
        // The two photo names are the same when both sizes and the format agree. Without this test
        // the part would be kept twice, and Save would add it to the archive twice.
        const bool kept =
            std::any_of(user.m_keptParts.begin(), user.m_keptParts.end(),
                        [&](const VirokaUserData::KeptPart& part) { return part.first.CompareNoCase(name) == 0; });
        if (kept)
            continue;
        // The handler sits inside the loop so that one unreadable part does not cost the ones
        // after it.
        try
        {
            if (zip.FindFile(name) < 0)
                continue;
            // The bytes are shared and constant, so copying an entry does not copy a whole photo.
            user.m_keptParts.emplace_back(
                name, std::make_shared<const std::vector<unsigned char>>(ReadVirokaPart(zip, name)));
        }
        catch (CException* e)
        {
            e->Delete();
        }
    }
}

} // namespace

void CKaloTypeTCRViroka::EnumCameras(std::set<ECameraId>& cameras, ECameraId* defaultCamera)
{
    cameras.insert(kCamera);
    if (defaultCamera)
        *defaultCamera = kCamera;
}

void CKaloTypeTCRViroka::GetExtensions(const CThermo*, CString* extensions, CString* defaultExtension)
{
    FixedExtensions("tc2", "tc2", extensions, defaultExtension);
}

// The container check reports a file of another kind by throwing, and that becomes "no camera"
// here.
ECameraId CKaloTypeTCRViroka::IsThermoPicture(CFile& file, int)
{
    try
    {
        OpenContainer open(file, 0);
        VirokaCheckContainer(open.zip);
        return kCamera;
    }
    catch (CException* e)
    {
        e->Delete();
    }
    return kNoCamera;
}

// Everything is checked before the thermogram receives user data or sizes, and the parameters are
// set before the signals that depend on them. Pixels are read on request, while the parts for a
// later save are kept either way.
BOOL CKaloTypeTCRViroka::Load(CThermo* thermo, CFile& file, unsigned flags)
{
    return RunTypeOperation(
        *this,
        [&]() -> BOOL
        {
            thermo->m_typeId = kId;
            thermo->m_valueFlags = 0x105;
            thermo->m_cameraId = kCamera;
            thermo->m_presence = 0;

            OpenContainer open(file, 0);
            CZipContainer& zip = open.zip;
            VirokaCheckContainer(zip);
            viroka::CALIBRATION_DATA_VGPB calibration;
            viroka::THERMAL_IMAGER_INFO_DATA_GPB camera;
            viroka::THERMAL_IMAGE_INFO_DATA_VGPB image;
            // The steps below draw on all three messages. At least one calibration range must
            // exist because range 0 is read further down, and the pixel format must be the
            // top-down 16-bit one that LoadPixels copies.
            ReadVirokaMessage(zip, kVirokaCalibrationPart, calibration);
            ReadVirokaMessage(zip, kVirokaCameraPart, camera);
            ReadVirokaMessage(zip, kVirokaImageInfoPart, image);
            if (calibration.calrangesinfo_size() == 0 ||
                image.irdataformat() != viroka::IR_DATA_FORMAT_TOP_DOWN_PDATA_U16)
                ThrowBadFile(file);
            // A description whose sizes cannot hold a picture, or whose measuring conditions are
            // not numbers, is refused before anything is computed from it.
            const int64_t rows = int64_t(image.irdataheight()) - image.numheaderrows() - image.numfooterrows();
            // The row count is formed in 64 bits so that extreme values cannot wrap: height 260
            // with 2 header and 2 footer rows leaves 256. The upper limit keeps a doubled side at
            // 65534 or less, and a negative header count would place the first row before the
            // data.
            if (image.irdatawidth() <= 0 || image.irdatawidth() > kMaxSide || rows <= 0 || rows > kMaxSide ||
                image.numheaderrows() < 0 || image.numfooterrows() < 0 || !std::isfinite(image.capturedemissivity()) ||
                !std::isfinite(image.capturedtransmissionfactor()) || !std::isfinite(image.capturedbackgroundtempc()))
                ThrowBadFile(file);

            // The thermogram takes ownership. Save later looks for exactly this class and refuses
            // a thermogram without it.
            AttachUserData(thermo, new VirokaUserData(camera, calibration, image));

            // A factor above 2 still just doubles: 320 x 240 with factor 3 becomes 640 x 480.
            // Below 2 the stored size stays.
            const int scale = image.irscalefactor() >= 2 ? 2 : 1;
            thermo->m_width = image.irdatawidth() * scale;
            thermo->m_height = static_cast<int>(rows) * scale;

            thermo->m_emissivity = image.capturedemissivity();
            thermo->m_ambient = CelsiusToCurrentUnit(image.capturedbackgroundtempc());
            thermo->m_transmission = image.capturedtransmissionfactor();
            thermo->m_presence |= CThermo::pfEmissivity | CThermo::pfAmbient | CThermo::pfTransmission;

            const viroka::THERMAL_IMAGE_DATE_TIME& when = image.imagedatetime();
            thermo->m_dateTime = 0;
            double day = 0;
            // A date OleDayNumber refuses leaves the 0 set above. The time of day is added as a
            // fraction of a day: 43200000 ms / 86400000 = 0.5, which is noon.
            if (OleDayNumber(when.year4digits(), when.month(), when.day(), &day))
                thermo->m_dateTime = day + when.millisecondssincestartoftheday() / 86400000.0;
            thermo->m_presence |= CThermo::pfDateTime;

            const std::string& serial = camera.cameraserialnumber32chars();
            // Measuring the C string ends the text at its first zero byte, even if the field goes
            // on after it. At most 40 characters are passed on.
            CopyTrimmedText(thermo->m_serial, serial.c_str(),
                            static_cast<int>(std::min<size_t>(std::strlen(serial.c_str()), 40)));
            thermo->m_presence |= CThermo::pfSerial;

            // Annotations are optional: without the part, or if reading it reports failure, the
            // thermogram just gets no message.
            if (zip.FindFile(kVirokaNotationsPart) >= 0)
            {
                CRefcountPtr<IKaloNotationsLoader> notations;
                if (ReadVirokaNotations(zip, notations))
                {
                    const CString message = BuildNotationsMessage(*notations);
                    thermo->SetTrimmedText(message.GetString(), std::min(message.GetLength(), 255));
                    thermo->m_presence |= CThermo::pfMessage;
                }
            }

            const viroka::IR_PALETTE_DATA_VGPB& palette = image.irpalettesetup();
            thermo->m_currentMin = CelsiusToCurrentUnit(palette.paletterangemintempc());
            thermo->m_currentMax = CelsiusToCurrentUnit(palette.paletterangemaxtempc());
            thermo->m_presence |= CThermo::pfCurrentRange;
            // The conversion receives nothing but the thermogram and the value. User data,
            // emissivity, ambient temperature and transmission must therefore be in place by now.
            thermo->m_displayMin = VirokaTemperatureToSignal(thermo, &thermo->m_currentMin);
            thermo->m_displayMax = VirokaTemperatureToSignal(thermo, &thermo->m_currentMax);
            thermo->m_presence |= CThermo::pfDisplayRange;

            // The first range alone supplies the full range; the check at the start of the load
            // made sure that it exists.
            const viroka::CALIBRATION_RANGE_INFO_VGPB& range = calibration.calrangesinfo(0);
            thermo->m_fullMin = CelsiusToCurrentUnit(range.calrangemintempc());
            thermo->m_fullMax = CelsiusToCurrentUnit(range.calrangemaxtempc());
            thermo->m_presence |= CThermo::pfFullRange;

            if (flags & lfPixels)
                LoadPixels(thermo, zip, file, image, scale, static_cast<int>(rows));
            if (auto* user = dynamic_cast<VirokaUserData*>(thermo->m_userData))
                KeepExtraParts(zip, *user);
            return TRUE;
        });
}

// All preconditions are tested before the archive is opened for writing, so a refused save leaves
// the file as it was. Given temperatures take precedence over the raw data.
BOOL CKaloTypeTCRViroka::Save(const CThermo* thermo, CFile& file, const double* temperatures)
{
    return RunTypeOperation(
        *this,
        [&]() -> BOOL
        {
            const auto* user = dynamic_cast<const VirokaUserData*>(thermo->m_userData);
            if (!user)
                AfxThrowInvalidArgException();
            const int width = thermo->m_width, height = thermo->m_height;
            if (!temperatures && !thermo->m_raw)
            {
                // Missing pixels are reported with a message and FALSE, whereas missing user data
                // or an empty size is thrown as an invalid argument.
                SetLastError(CString("The thermogram has no pixels."));
                return FALSE;
            }
            if (width <= 0 || height <= 0)
                AfxThrowInvalidArgException();

            OpenContainer open(file, 2);
            CZipContainer& zip = open.zip;
            WriteVirokaMessage(zip, kVirokaCameraPart, user->Camera());
            WriteVirokaMessage(zip, kVirokaCalibrationPart, user->Calibration());

            // The work is done on a copy because the kept message must stay as loaded. Fields not
            // set below go out with the values of the source.
            viroka::THERMAL_IMAGE_INFO_DATA_VGPB image;
            image.CopyFrom(user->Image());
            // Load dropped the header and footer rows, so the height now counts picture rows
            // alone. With the old counts left in place, the next load would skip real rows.
            image.set_irdatawidth(width);
            image.set_irdataheight(height);
            image.set_numheaderrows(0);
            image.set_numfooterrows(0);
            // The picture is written at its full size: a reader must not double it again.
            if (image.irscalefactor() >= 2)
                image.set_irscalefactor(1);
            // The message fields are single precision, so a parameter can come back slightly
            // rounded after a save and a load.
            image.set_capturedemissivity(static_cast<float>(thermo->m_emissivity));
            image.set_capturedbackgroundtempc(static_cast<float>(CurrentUnitToCelsius(thermo->m_ambient)));
            image.set_capturedtransmissionfactor(static_cast<float>(thermo->m_transmission));
            int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, millisecond = 0;
            SplitOleDate(&thermo->m_dateTime, &year, &month, &day, &hour, &minute, &second, &millisecond);
            viroka::THERMAL_IMAGE_DATE_TIME* when = image.mutable_imagedatetime();
            when->set_year4digits(year);
            when->set_month(month);
            when->set_day(day);
            // The counterpart of the division in Load: 01:02:03.004 gives ((1 * 60 + 2) * 60 + 3)
            // * 1000 + 4 = 3723004. The last millisecond of a day is 86399999, which fits an int.
            when->set_millisecondssincestartoftheday(((hour * 60 + minute) * 60 + second) * 1000 + millisecond);
            viroka::IR_PALETTE_DATA_VGPB* palette = image.mutable_irpalettesetup();
            palette->set_paletterangemintempc(static_cast<float>(CurrentUnitToCelsius(thermo->m_currentMin)));
            palette->set_paletterangemaxtempc(static_cast<float>(CurrentUnitToCelsius(thermo->m_currentMax)));
            WriteVirokaMessage(zip, kVirokaImageInfoPart, image);

            const size_t count = static_cast<size_t>(width) * height;
            std::vector<WORD> raw(count);
            if (temperatures)
            {
                const RECT all{0, 0, width, height};
                // Source and target are both packed, with width values to a row, so the rectangle
                // covers them from the origin.
                VirokaTemperaturesToRaw(thermo, temperatures, width, raw.data(), width, all);
            }
            else
            {
                // Rows of the raw buffer can be longer than the picture, while the part stores
                // them without gaps; a single block copy would carry the padding along.
                const int stride = thermo->RawDataWidth();
                for (int y = 0; y < height; ++y)
                    std::copy_n(thermo->m_raw + static_cast<size_t>(y) * stride, width,
                                raw.begin() + static_cast<ptrdiff_t>(y) * width);
            }
            std::vector<unsigned char> bytes(count * 2);
            for (size_t i = 0; i < count; ++i)
            {
                // Low byte first, as LoadPixels joins them again: 0x1234 is stored as 34 12.
                bytes[2 * i] = static_cast<unsigned char>(raw[i] & 0xFF);
                bytes[2 * i + 1] = static_cast<unsigned char>(raw[i] >> 8);
            }
            zip.AddFile(kVirokaPixelsPart, bytes.data(), static_cast<unsigned>(bytes.size()));
            // The photo and the annotations of the source go with the image.
            for (const VirokaUserData::KeptPart& part : user->m_keptParts)
                zip.AddFile(part.first, part.second->data(), static_cast<unsigned>(part.second->size()));
            return TRUE;
        });
}

// Refuses each call, so changed parameters reach a file of this type through Save. The exception
// object is not thrown; it just supplies the error to record.
BOOL CKaloTypeTCRViroka::UpdateFileParameters(const CThermo*, const CString&)
{
    CNotSupportedException e;
    SetLastError(&e);
    return FALSE;
}

// Both slots write the rectangle's top-left pixel to out[0].
void CKaloTypeTCRViroka::RawToTemperature(const CThermo* thermo, double* out, int outStride, const RECT* rect)
{
    // A thermogram with a signal plane is converted from it, and the raw buffer is used when there
    // is none.
    if (thermo->m_signal)
    {
        const int width = rect->right - rect->left, height = rect->bottom - rect->top;
        if (width <= 0 || height <= 0)
            return;
        // Signal rows are m_width apart, unlike raw rows. With m_width 640, top 2 and left 5 the
        // corner is at 2 * 640 + 5 = 1285. Since the pointer already stands there, the rectangle
        // passed on begins at 0, 0.
        const double* corner = thermo->m_signal + static_cast<ptrdiff_t>(rect->top) * thermo->m_width + rect->left;
        VirokaRawValuesToTemperatures(thermo, corner, thermo->m_width, out, outStride, RECT{0, 0, width, height});
    }
    else
        RawBufferToTemperature(thermo, thermo->m_raw, thermo->RawDataWidth(), out, outStride, rect);
}

void CKaloTypeTCRViroka::RawBufferToTemperature(const CThermo* thermo, const WORD* raw, int rawStride, double* out,
                                                int outStride, const RECT* rect)
{
    // RawRectangle supplies the corner pointer and a matching rectangle; if it returns false,
    // nothing is converted and the output stays as it was.
    const WORD* corner = nullptr;
    RECT local{};
    if (typecommon::RawRectangle(raw, rawStride, out, outStride, rect, &corner, &local))
        VirokaRawToTemperatures(thermo, corner, rawStride, out, outStride, local);
}

KaloConversion CKaloTypeTCRViroka::GetRawToSignal(const CThermo*)
{
    return VirokaRawToSignal;
}

KaloConversion CKaloTypeTCRViroka::GetSignalToTemperature(const CThermo*)
{
    return VirokaSignalToTemperature;
}

KaloConversion CKaloTypeTCRViroka::GetTemperatureToSignal(const CThermo*)
{
    return VirokaTemperatureToSignal;
}

KaloConversion CKaloTypeTCRViroka::GetSignalToRaw(const CThermo*)
{
    return VirokaRawToSignal;
}

// Looks for the photo's description, not for the photo itself. Unlike in IsThermoPicture, a failed
// container check reaches the caller as an exception.
int CKaloTypeTCRViroka::GetFileVisualCapabilities(CFile& file)
{
    OpenContainer open(file, 0);
    VirokaCheckContainer(open.zip);
    return open.zip.FindFile(kVirokaVisualInfoPart) >= 0 ? 5 : 4;
}

// The caller owns the returned bitmap. Another photo format, or bytes that do not decode to a
// picture with a size, end in an exception and not in null.
CDIBWrapper* CKaloTypeTCRViroka::LoadVisualImage(CFile& file)
{
    OpenContainer open(file, 0);
    CZipContainer& zip = open.zip;
    VirokaCheckContainer(zip);
    viroka::VL_IMAGE_METADATA_VGPB visual;
    ReadVirokaMessage(zip, kVirokaVisualInfoPart, visual);
    if (visual.vldataformat() != viroka::VL_DATA_FORMAT_JPEG)
        throw new CCustomException(CString("Not supported visual image format."));
    // The photo can be stored under a name made from its data size or from its field-of-view size.
    // The second is tried when the archive lacks the first, and KeepExtraParts considers the same
    // two names.
    CString name = VirokaVisualPartName(visual.vldatawidth(), visual.vldataheight(), viroka::VL_DATA_FORMAT_JPEG);
    if (zip.FindFile(name) < 0)
        name = VirokaVisualPartName(visual.fovimagewidth(), visual.fovimageheight(), visual.vldataformat());
    const std::vector<unsigned char> bytes = ReadVirokaPart(zip, name);
    gdi::Picture picture;
    if (!gdi::DecodePicture(bytes.data(), bytes.size(), picture) || picture.width <= 0 || picture.height <= 0)
        AfxThrowFileException(CFileException::genericException, -1, file.GetFilePath());
    return PictureToDib(picture, file);
}

// Places the thermal picture on the photo: by the window in the description if it has a size and
// is no larger than the photo, otherwise by a centred share of the field-of-view image. With
// neither, the answer is FALSE and info is not written. The caller must pass a valid info.
BOOL CKaloTypeTCRViroka::GetVisualLayerInfo(CFile& file, CKaloVisualLayerInfo* info)
{
    OpenContainer open(file, 0);
    VirokaCheckContainer(open.zip);
    viroka::VL_IMAGE_METADATA_VGPB visual;
    ReadVirokaMessage(open.zip, kVirokaVisualInfoPart, visual);
    // Held in 64 bits so that adding the window's position below cannot overflow.
    const int64_t fsWidth = visual.fsmodefovwindowwidth(), fsHeight = visual.fsmodefovwindowheight();
    if (fsWidth > 0 && fsHeight > 0 && visual.vldatawidth() >= fsWidth && visual.vldataheight() >= fsHeight)
    {
        info->m_sourceWidth = visual.vldatawidth();
        info->m_sourceHeight = visual.vldataheight();
        info->m_kaloRectLeft = visual.fsmodefovwindowx();
        info->m_kaloRectTop = visual.fsmodefovwindowy();
        // Right and bottom are position plus size, brought back into the range of an int before
        // the narrowing cast.
        info->m_kaloRectRight =
            static_cast<int>(std::clamp<int64_t>(visual.fsmodefovwindowx() + fsWidth, INT32_MIN, INT32_MAX));
        info->m_kaloRectBottom =
            static_cast<int>(std::clamp<int64_t>(visual.fsmodefovwindowy() + fsHeight, INT32_MIN, INT32_MAX));
        return TRUE;
    }
    const int fovWidth = visual.fovimagewidth(), fovHeight = visual.fovimageheight();
    if (fovWidth > 0 && fovHeight > 0)
    {
        // Both shares are 0.625. A 640 x 480 image gives an area of 400 x 300, with left 320 - 200
        // = 120, top 240 - 150 = 90, right 520 and bottom 390. The products are formed in 64 bits
        // to avoid overflow.
        const int width = static_cast<int>(int64_t(fovWidth) * 400 / 640);
        const int height = static_cast<int>(int64_t(fovHeight) * 300 / 480);
        info->m_sourceWidth = fovWidth;
        info->m_sourceHeight = fovHeight;
        info->m_kaloRectLeft = fovWidth / 2 - width / 2;
        info->m_kaloRectTop = fovHeight / 2 - height / 2;
        info->m_kaloRectRight = info->m_kaloRectLeft + width;
        info->m_kaloRectBottom = info->m_kaloRectTop + height;
        return TRUE;
    }
    return FALSE;
}

// Returns FALSE alike for a file that cannot be opened, is of another kind or has no readable
// annotations, so a caller cannot tell these cases apart.
BOOL CKaloTypeTCRViroka::LoadNotations(const CString& path, IKaloNotationsLoader** loader)
{
    try
    {
        CFile file;
        if (!file.Open(path, CFile::modeRead | CFile::shareDenyWrite | CFile::typeBinary))
            return FALSE;
        // Declared after the file and therefore destroyed before it, so the archive is closed
        // while its file is still open.
        OpenContainer open(file, 0);
        VirokaCheckContainer(open.zip);
        if (open.zip.FindFile(kVirokaNotationsPart) < 0)
            return FALSE;
        CRefcountPtr<IKaloNotationsLoader> notations;
        if (!ReadVirokaNotations(open.zip, notations))
            return FALSE;
        // A caller that only asks whether the file has notations passes no out-parameter.
        if (!loader)
            return TRUE;
        IKaloNotationsLoader* result = notations;
        // Taking the new reference first keeps the object alive even if the caller already holds
        // it. The local smart pointer releases its own on return, and the caller is left with one
        // to release.
        result->AddRef();
        if (*loader)
            (*loader)->Release();
        *loader = result;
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
