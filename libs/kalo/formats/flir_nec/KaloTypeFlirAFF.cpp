/*
 * Recognises, loads and saves thermal pictures whose disk layout is a 64-byte header, a 32-byte
 * entry pointing to a parameter record, and 16-bit pixel rows right after that record.
 * ReadAffHeader brings the record into little-endian order in memory whatever the file used, and
 * the field getters and setters depend on that; WriteAffHeader turns it back. Load copies the
 * fields into the thermogram, builds a calibration from them to derive the temperature scale, and
 * then reads and crops the pixels. Save goes the other way, starting from the header of the source
 * file when that file can be opened, so fields it does not set carry over.
 */
#include "kalo/formats/flir_nec/KaloTypeFlirAFF.h"

#include "basalt/CheckedReader.h"
#include "basalt/OleDate.h"
#include "kalo/core/TemperatureUnit.h"
#include "kalo/core/Thermo.h"
#include "kalo/formats/flir_nec/FlirConversions.h"
#include "kalo/formats/flir_nec/FlirSave.h"
#include "kalo/formats/flir_nec/FlirUserData.h"
#include "kalo/types/KaloException.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace quarnet
{

namespace
{

// Longest side accepted on both load and save. It also keeps byte counts small: 8000 x 8000 pixels
// of 2 bytes are 128,000,000 bytes, which fits the 32-bit size that Save stores in the entry.
constexpr int kMaxSide = 8000;

float ToKelvin(double value)
{
    return static_cast<float>(CurrentUnitToKelvin(value));
}

// The listed fields of a big-endian record, swapped between file order and little-endian order.
void SwapRecordFirst(uint8_t* r)
{
    SwapFields(r, 2, 2, 2);
    SwapFields(r, 10, 5, 2);
    SwapFields(r, 20, 12, 2);
}

// Covers the numeric fields from byte 44 on. ReadAffHeader swaps the same fields piece by piece
// while it reads, so a field added here must be added there too, or a loaded and saved file
// changes its byte order. The texts at 112 and 143 are bytes and are left out.
void SwapRecordRest(uint8_t* r)
{
    SwapFields(r, 44, 6, 4);
    SwapFields(r, 68, 10, 4);
    SwapFields(r, 268, 5, 4);
    for (size_t offset : {288, 290, 294, 344, 346})
        Swap16At(r + offset);
    for (size_t offset : {348, 352, 392, 396})
        Swap32At(r + offset);
}

// Hands back the count actually read, so a caller finds a truncated file by comparing it with n.
size_t ReadSome(CFile& file, uint8_t* destination, size_t n)
{
    return file.Read(destination, static_cast<UINT>(n));
}

[[noreturn]] void FormatFault(CFile& file)
{
    AfxThrowFileException(CFileException::genericException, -1, file.GetFilePath());
}

} // namespace

// The header and entry are big-endian in every file, even where the record and pixels are
// little-endian.
uint32_t FlirAffHeader::RecordOffset() const
{
    return LoadU32(entry.data() + 12, true);
}
uint32_t FlirAffHeader::Version() const
{
    return LoadU32(header.data() + 32, true);
}
// The record accessors from here on work in little-endian, so they give right values only for
// fields that have already been swapped into memory order.
uint16_t FlirAffHeader::U16(size_t offset) const
{
    return LoadU16(record.data() + offset, false);
}
int32_t FlirAffHeader::I32(size_t offset) const
{
    return static_cast<int32_t>(LoadU32(record.data() + offset, false));
}
float FlirAffHeader::F32(size_t offset) const
{
    return LoadF32(record.data() + offset, false);
}
void FlirAffHeader::SetU16(size_t offset, uint16_t value)
{
    StoreU16(record.data() + offset, value, false);
}
void FlirAffHeader::SetI32(size_t offset, int32_t value)
{
    StoreU32(record.data() + offset, static_cast<uint32_t>(value), false);
}
void FlirAffHeader::SetF32(size_t offset, float value)
{
    StoreF32(record.data() + offset, value, false);
}

// Reads header and entry from the current position, then jumps to the record. False means a short
// file or values out of range, and h may then be partly filled, so callers must not use it.
bool ReadAffHeader(CFile& file, FlirAffHeader* h)
{
    if (ReadSome(file, h->header.data(), 64) != 64 || ReadSome(file, h->entry.data(), 32) != 32)
        return false;
    const ULONGLONG offset = h->RecordOffset();
    // An offset equal to the file length gets past this test, but the 44-byte read that follows
    // then comes up short and fails.
    if (offset > file.GetLength())
        return false;
    file.Seek(static_cast<LONGLONG>(offset), CFile::begin);
    uint8_t* r = h->record.data();
    if (ReadSome(file, r, 44) != 44)
        return false;
    // The first two bytes are the byte-order mark: 02 00 reads as 2 and means little-endian, while
    // 00 02 reads as 512 and, like any value other than 2, means big-endian. The mark itself is
    // never swapped, so it goes back to disk as it came.
    h->bigEndian = LoadU16(r, false) != 2;
    if (h->bigEndian)
        SwapRecordFirst(r);
    // The sides are tested as soon as their part of the record is in memory order, before the rest
    // is read.
    if (h->U16(2) > kMaxSide || h->U16(4) > kMaxSide)
        return false;
    // The remaining blocks: 24, 44, 156, 108 and 192 bytes.
    if (ReadSome(file, r + 44, 24) != 24 || ReadSome(file, r + 68, 44) != 44)
        return false;
    if (h->bigEndian)
    {
        SwapFields(r, 44, 6, 4);
        SwapFields(r, 68, 10, 4);
    }
    // The upper and lower limits of the full range are stored in kelvin. Writing the test as a
    // negated conjunction also rejects NaN, since each comparison with NaN is false; an empty
    // range with max equal to min is refused as well.
    const float max = h->F32(100), min = h->F32(104);
    if (!(min >= 0 && max >= 0 && max > min))
        return false;
    if (ReadSome(file, r + 112, 156) != 156 || ReadSome(file, r + 268, 108) != 108 ||
        ReadSome(file, r + 376, 192) != 192)
        return false;
    // Byte 132 ends the text at 112 after at most 20 characters, so building a string from it in
    // Load cannot run on into the following fields. Byte 152 likewise puts a zero nine bytes after
    // the start of the text at 143.
    r[132] = r[152] = 0;
    if (h->bigEndian)
    {
        SwapFields(r, 268, 5, 4);
        for (size_t at : {288, 290, 294, 344, 346})
            Swap16At(r + at);
        for (size_t at : {348, 352, 392, 396})
            Swap32At(r + at);
    }
    return true;
}

// Header, entry and 416 zero bytes make 64 + 32 + 416 = 512, the record offset that Save puts into
// the entry. If the padding changes, that number must change with it.
void WriteAffHeader(CFile& file, const FlirAffHeader& h)
{
    file.Write(h.header.data(), 64);
    file.Write(h.entry.data(), 32);
    const std::vector<uint8_t> zeros(416, 0);
    file.Write(zeros.data(), 416);
    // The swap is done on a copy, so the caller's header stays in memory order and remains usable
    // after the call.
    std::array<uint8_t, FlirAffHeader::kRecordSize> record = h.record;
    if (h.bigEndian)
    {
        SwapRecordFirst(record.data());
        SwapRecordRest(record.data());
    }
    file.Write(record.data(), static_cast<UINT>(record.size()));
}

ECameraId CKaloTypeFlirAFF::IsThermoPicture(CFile& file, int)
{
    try
    {
        FlirAffHeader h;
        // Four bytes are compared, so the zero after the three letters must match too. Save copies
        // the same four bytes.
        if (ReadAffHeader(file, &h) && std::memcmp(h.header.data(), "AFF", 4) == 0 &&
            (h.Version() == 2 || h.Version() == 3))
            return kCamera;
    }
    catch (CException* e)
    {
        // A read error during recognition only means that the file is not taken; the exception is
        // owned here and must be deleted.
        e->Delete();
    }
    return kNoCamera;
}

void CKaloTypeFlirAFF::EnumCameras(std::set<ECameraId>& cameras, ECameraId* defaultCamera)
{
    cameras.insert(kCamera);
    if (defaultCamera)
        *defaultCamera = kCamera;
}

BOOL CKaloTypeFlirAFF::Load(CThermo* thermo, CFile& file, unsigned flags)
{
    const BOOL loaded = RunTypeOperation(
        *this,
        [&]() -> BOOL
        {
            thermo->m_typeId = kId;
            thermo->m_cameraId = kCamera;
            // Cleared first, so that each block below marks just the values it has filled in.
            thermo->m_presence = 0;
            thermo->m_valueFlags = 0x25;

            FlirAffHeader h;
            if (!ReadAffHeader(file, &h))
                FormatFault(file);
            const int W = h.U16(2), H = h.U16(4);
            const int x0 = h.U16(10), x1 = h.U16(12), y0 = h.U16(14), y1 = h.U16(16);
            // Both crop edges are inclusive: x0 = 10 and x1 = 320 give a width of 311. An x1 of x0
            // - 1 gives 0 and is refused.
            const int w = x1 - x0 + 1, h_ = y1 - y0 + 1;
            // The crop must lie inside the stored image, its origin included.
            if (w <= 0 || h_ <= 0 || x0 + w > W || y0 + h_ > H)
                FormatFault(file);
            thermo->m_width = w;
            thermo->m_height = h_;

            std::fill(std::begin(thermo->m_A), std::end(thermo->m_A), 0.0f);
            thermo->m_A[0] = h.U16(294);
            thermo->m_A[1] = static_cast<float>(h.I32(268));
            thermo->m_A[2] = h.F32(272);
            thermo->m_A[3] = h.F32(284);
            thermo->m_B[0] = h.F32(68);
            thermo->m_B[1] = h.F32(72);
            thermo->m_B[2] = h.F32(76);

            auto* user = new CKaloTypeFlirUserData(file.GetFilePath());
            for (int i = 0; i < 5; ++i)
                user->m_k[i] = h.F32(80 + 4 * i);
            user->m_model = CString(reinterpret_cast<const char*>(h.record.data() + 112));
            AttachUserData(thermo, user);

            thermo->m_correctionMode = 2;
            thermo->m_emissivity = h.F32(44);
            thermo->m_ambient = KelvinToCurrentUnit(h.F32(52));
            thermo->m_transmission = 1.0;
            thermo->m_distance = h.F32(48);
            thermo->m_atmosphere = KelvinToCurrentUnit(h.F32(60));
            thermo->m_humidity = h.F32(64);
            thermo->m_fullMax = KelvinToCurrentUnit(h.F32(100));
            thermo->m_fullMin = KelvinToCurrentUnit(h.F32(104));
            thermo->m_presence |= CThermo::pfCorrectionMode | CThermo::pfEmissivity | CThermo::pfAmbient |
                                  CThermo::pfTransmission | CThermo::pfDistance | CThermo::pfAtmosphere |
                                  CThermo::pfHumidity | CThermo::pfFullRange;

            // The calibration is made from the thermogram, so this must come after the constants,
            // user data and measurement parameters have been set.
            const FlirCalibration c = MakeAffCalibration(thermo);
            // The scale is stored as the sum of both signal limits at 348 and twice their
            // difference at 352. With 2500 and 1000, half is 500 and the limits become (2500 -
            // 500) / 2 = 1000 and (2500 + 500) / 2 = 1500. The 64-bit type keeps the sum and
            // difference from overflowing on extreme stored values.
            const int64_t centre = h.I32(348), half = h.I32(352) / 2;
            thermo->m_displayMin = static_cast<double>(centre - half) * 0.5;
            thermo->m_displayMax = static_cast<double>(centre + half) * 0.5;
            thermo->m_currentMin = FlirSignalToTemperature(c, thermo->m_displayMin);
            thermo->m_currentMax = FlirSignalToTemperature(c, thermo->m_displayMax);
            thermo->m_presence |= CThermo::pfDisplayRange | CThermo::pfCurrentRange;

            thermo->m_dateTime = FlirFileDate(h.I32(392), 0, static_cast<uint32_t>(h.I32(396)));
            thermo->m_presence |= CThermo::pfDateTime;
            FlirSerial(reinterpret_cast<const char*>(h.record.data() + 143), 40, thermo);

            if (flags & lfPixels)
            {
                // Rows in memory have an even length, so a width of 311 takes 312 words. The
                // buffer is as wide as the larger of this and the stored row, because whole stored
                // rows are read into it first and then packed in place.
                const int s = (w + 1) & ~1;
                const size_t bufferWidth = static_cast<size_t>(std::max(W, s));
                // The stored rows must be in the file before memory is taken for them.
                const ULONGLONG start = static_cast<ULONGLONG>(h.RecordOffset()) + FlirAffHeader::kRecordSize +
                                        static_cast<ULONGLONG>(y0) * W * 2;
                const size_t count = static_cast<size_t>(W) * h_;
                // The start is compared with the length first, since the unsigned subtraction
                // after it would otherwise wrap to a huge number and let a truncated file through.
                if (start > file.GetLength() || file.GetLength() - start < count * 2 || !thermo->m_allocator)
                    FormatFault(file);
                thermo->m_allocator->Free(thermo->m_raw);
                thermo->m_raw = thermo->m_allocator->AllocWords(bufferWidth * h_);
                thermo->ResetHistograms();
                if (!thermo->m_raw)
                    AfxThrowMemoryException();
                WORD* p = thermo->m_raw;
                file.Seek(static_cast<LONGLONG>(start), CFile::begin);
                ReadExactly(file, p, count * 2);
                if (!(s == W && W == w))
                {
                    // Rows move towards the front here, or stay put, so going from first to last
                    // never overwrites a row still to be moved.
                    if (s <= W)
                        for (int i = 0; i < h_; ++i)
                            std::memmove(p + static_cast<size_t>(i) * s, p + static_cast<size_t>(i) * W + x0,
                                         static_cast<size_t>(w) * 2);
                    else
                        for (int i = h_ - 1; i >= 0; --i)
                        {
                            // A padded row longer than the stored one occurs only when an odd
                            // stored width is used in full, so x0 is 0 and needs no adding. Rows
                            // move towards the end, hence last to first: with W = 5 and s = 6, row
                            // 1 goes from word 5 to word 6.
                            std::memmove(p + static_cast<size_t>(i) * s, p + static_cast<size_t>(i) * W,
                                         static_cast<size_t>(W) * 2);
                            std::fill(p + static_cast<size_t>(i) * s + W, p + static_cast<size_t>(i + 1) * s, 0);
                        }
                }
                // Only the packed rows are converted; words left over behind them are no longer
                // part of the image.
                const size_t total = static_cast<size_t>(s) * h_;
                // The stored values are in the file's order, LE on disk for mark 2.
                for (size_t i = 0; i < total; ++i)
                    p[i] = LoadU16(&p[i], h.bigEndian);
                // The row length s is the image's even raw width.
                StoreRawRange(thermo);
                thermo->m_presence |= CThermo::pfRawMinMax;
            }
            return TRUE;
        });
    // A failed load must not leave behind user data that describes a picture which was not loaded.
    if (!loaded)
        AttachUserData(thermo, nullptr);
    return loaded;
}

BOOL CKaloTypeFlirAFF::UpdateFileParameters(const CThermo*, const CString&)
{
    // The refusal is thrown inside RunTypeOperation, so it is reported the same way as a failure
    // in Load or Save.
    return RunTypeOperation(*this, []() -> BOOL { AfxThrowNotSupportedException(); });
}

BOOL CKaloTypeFlirAFF::Save(const CThermo* thermo, CFile& file, const double* temperatures)
{
    return RunTypeOperation(
        *this,
        [&]() -> BOOL
        {
            const CKaloTypeFlirUserData* user = FlirUserDataForSave(*this, thermo);
            if (!user)
                return FALSE;
            FlirAffHeader h;
            h.bigEndian = true;
            const CString source = user->GetSourcePath();
            CFile templateFile;
            // A source that cannot be opened is passed over and the header stays as constructed,
            // in big-endian order. One that opens but holds no valid header makes the save fail.
            if (!source.IsEmpty() && templateFile.Open(source, CFile::modeRead | CFile::shareDenyWrite))
                if (!ReadAffHeader(templateFile, &h))
                    FormatFault(templateFile);
            const int width = thermo->m_width, height = thermo->m_height, stride = thermo->RawDataWidth();
            if (width <= 0 || height <= 0 || stride > kMaxSide || height > kMaxSide)
                AfxThrowArchiveException(CArchiveException::badIndex, file.GetFilePath());

            std::memcpy(h.header.data(), "AFF", 4);
            // A file this type cannot recognise again would be lost to the user: without a
            // template the newer version is written.
            if (h.Version() != 2 && h.Version() != 3)
                StoreU32(h.header.data() + 32, 3, true);
            StoreU32(h.entry.data() + 12, 512, true);
            StoreU32(h.entry.data() + 16, static_cast<uint32_t>(stride) * height * 2 + FlirAffHeader::kRecordSize,
                     true);
            // The padded row length is stored as the image width, and the crop gives the real one:
            // a width of 311 is written as 312 with a last column of 310, from which Load gets 311
            // back.
            h.SetU16(2, static_cast<uint16_t>(stride));
            h.SetU16(4, static_cast<uint16_t>(height));
            h.SetU16(10, 0);
            h.SetU16(12, static_cast<uint16_t>(width - 1));
            h.SetU16(14, 0);
            h.SetU16(16, static_cast<uint16_t>(height - 1));

            // Converting NaN, infinity or a value outside the int32_t range is undefined, so such
            // values become 0.
            auto truncated = [](double v) -> int32_t
            { return std::isfinite(v) && std::fabs(v) < 2.0e9 ? static_cast<int32_t>(v) : 0; };
            h.SetU16(294, static_cast<uint16_t>(truncated(thermo->m_A[0]) & 0xFFFF));
            h.SetI32(268, truncated(thermo->m_A[1]));
            h.SetF32(272, thermo->m_A[2]);
            h.SetF32(284, thermo->m_A[3]);
            h.SetF32(68, thermo->m_B[0]);
            h.SetF32(72, thermo->m_B[1]);
            h.SetF32(76, thermo->m_B[2]);
            for (int i = 0; i < 5; ++i)
                h.SetF32(80 + 4 * i, user->m_k[i]);
            CopyTextField(user->m_model.GetString(), reinterpret_cast<char*>(h.record.data() + 112), 21);
            h.SetF32(44, static_cast<float>(thermo->m_emissivity));
            h.SetF32(48, static_cast<float>(thermo->m_distance));
            h.SetF32(52, ToKelvin(thermo->m_ambient));
            h.SetF32(60, ToKelvin(thermo->m_atmosphere));
            h.SetF32(64, static_cast<float>(thermo->m_humidity));
            h.SetF32(100, ToKelvin(thermo->m_fullMax));
            h.SetF32(104, ToKelvin(thermo->m_fullMin));
            // Rewritten only if the template has a value here; a zero stays zero. The unit is a
            // tenth of a kelvin with the fraction cut off: 300 K gives 26.85 x 10 + 2731 = 2999.5,
            // stored as 2999.
            if (h.U16(344) != 0)
                h.SetU16(344, static_cast<uint16_t>(
                                  truncated((ToKelvin(thermo->m_extOptTemperature) - 273.15) * 10 + 2731)));
            // Stored in thousandths, so 0.5 becomes 500; a zero in the template is again left
            // alone.
            if (h.U16(346) != 0)
                h.SetU16(346, static_cast<uint16_t>(truncated(thermo->m_extOptTransmission * 1000)));

            const FlirCalibration c = MakeAffCalibration(thermo);
            const double g = FlirTemperatureToSignal(c, thermo->m_currentMin);
            const double k = FlirTemperatureToSignal(c, thermo->m_currentMax);
            // The inverse of what Load does with these two fields: signal limits of 1000 and 1500
            // are written as a span of 1000 and a sum of 2500.
            h.SetI32(352, truncated(std::round((k - g) * 2)));
            h.SetI32(348, truncated(std::round(k + g)));
            const double date = thermo->m_dateTime;
            h.SetI32(392, static_cast<int32_t>(OleDateToTime64(&date)));
            int year, month, day, hour, minute, second, millisecond;
            SplitOleDate(&date, &year, &month, &day, &hour, &minute, &second, &millisecond);
            h.SetI32(396, millisecond);
            CopyTextField(thermo->m_serial, reinterpret_cast<char*>(h.record.data() + 143), 40);

            WriteAffHeader(file, h);
            std::vector<uint8_t> row(static_cast<size_t>(stride) * 2, 0);
            if (temperatures || thermo->m_raw)
                for (int y = 0; y < height; ++y)
                {
                    for (int x = 0; x < stride; ++x)
                    {
                        uint16_t value = 0;
                        // The temperatures are packed with width values per row, while the raw
                        // buffer below has stride words per row, so the two need different row
                        // steps. The padding column has no temperature and is written as 0.
                        if (temperatures)
                            value = x < width ? FlirRawWord(AffSignalToRaw(
                                                    c, FlirTemperatureToSignal(
                                                           c, temperatures[static_cast<size_t>(y) * width + x])))
                                              : 0;
                        else
                            value = thermo->m_raw[static_cast<size_t>(y) * stride + x];
                        // Pixels must follow the byte order of the record's mark, because Load
                        // uses that one mark for both.
                        StoreU16(&row[2 * static_cast<size_t>(x)], value, h.bigEndian);
                    }
                    file.Write(row.data(), static_cast<UINT>(row.size()));
                }
            return TRUE;
        });
}

void CKaloTypeFlirAFF::RawToTemperature(const CThermo* thermo, double* out, int outStride, const RECT* rect)
{
    FlirRawToTemperature(thermo, true, nullptr, 0, out, outStride, rect);
}

void CKaloTypeFlirAFF::RawBufferToTemperature(const CThermo* thermo, const WORD* raw, int rawStride, double* out,
                                              int outStride, const RECT* rect)
{
    FlirRawBufferToTemperature(thermo, true, raw, rawStride, out, outStride, rect);
}

KaloConversion CKaloTypeFlirAFF::GetRawToSignal(const CThermo*)
{
    // The thermogram is not looked at, so every one of this type gets the same conversion; the
    // three getters that follow work alike.
    return flir::AffRawToSignalFn;
}

KaloConversion CKaloTypeFlirAFF::GetSignalToTemperature(const CThermo*)
{
    return flir::AffSignalToTemperatureFn;
}

KaloConversion CKaloTypeFlirAFF::GetTemperatureToSignal(const CThermo*)
{
    return flir::AffTemperatureToSignalFn;
}

KaloConversion CKaloTypeFlirAFF::GetSignalToRaw(const CThermo*)
{
    return flir::AffSignalToRawFn;
}

void CKaloTypeFlirAFF::GetExtensions(const CThermo*, CString* extensions, CString* defaultExtension)
{
    FixedExtensions("img", "img", extensions, defaultExtension);
}

} // namespace quarnet
