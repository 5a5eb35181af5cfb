/*
 * Recognises, loads and saves one SBF frame as a thermogram, from a file or from the named records
 * of a document stream. The file path reads the header, an optional metadata block, then the
 * pixels at the offset the header gives; the stream path takes the same pieces as records and can
 * also meet a whole embedded file, which it hands to the file path. Both saves get their pixels
 * from PixelsToSave and write a copy of the metadata block holding the thermogram's current
 * parameters. In a stream the header has to come before the pixels, whose count is checked against
 * the size it sets.
 */
#include "kalo/formats/other/KaloTypeIRCamerasSBF.h"

#include "basalt/CheckedReader.h"
#include "basalt/PackWords.h"
#include "basalt/Stream.h"
#include "kalo/core/Thermo.h"
#include "kalo/formats/KaloTypeCommon.h"
#include "kalo/formats/other/SbfFormat.h"
#include "kalo/formats/other/SbfRadiometry.h"
#include "kalo/types/StreamPixelSize.h"
#include "win/Exception.h"
#include "win/File.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace quarnet
{

namespace
{

// Raw values serve as the signal unchanged, so GetRawToSignal and GetSignalToRaw both hand out
// this function and the whole conversion lies between signal and temperature. Nothing is rounded
// or clamped here.
double Identity(const CThermo*, const double* value)
{
    return *value;
}

double SignalToTemperatureFn(const CThermo* thermo, const double* signal)
{
    return SbfSignalToTemperature(thermo, *signal);
}

double TemperatureToSignalFn(const CThermo* thermo, const double* temperature)
{
    return SbfTemperatureToSignal(thermo, *temperature);
}

// The binary value of the record just named; anything else breaks the stream.
void ReadBinary(IIStream* stream, const void*& data, int& length)
{
    int kind = 0;
    stream->ReadValue(kind, data, length);
    // A null pointer passes only with length 0, so a caller that needs bytes has to test the
    // length before it reads through the pointer.
    stream->Check(kind == IStream::e_Binary && length >= 0 && (data || length == 0));
}

// The stored pixels of a save (rows of the header's stored width), from the temperatures when
// given, else from the raw buffer; empty when there are none. Pad pixels are 0, or with
// padRepeats the row's last value.
std::vector<WORD> PixelsToSave(const CThermo* thermo, const SBF::ImageHeader& header, const double* temperatures,
                               bool padRepeats)
{
    const size_t stored = header.SensorWidth(), height = header.SensorHeight();
    const size_t width = static_cast<size_t>(header.Width());
    std::vector<WORD> pixels;
    // A thermogram whose size the header cannot hold has no pixels to write.
    if (thermo->m_width != header.Width() || thermo->m_height != header.Height())
        return pixels;
    if (temperatures)
    {
        pixels.assign(stored * height, 0);
        // The lock is taken before the table pointer is fetched and held until the last row is
        // converted, because the table belongs to the shared cache.
        SbfTableCache::Lock lock(GetSbfTableCache());
        const double* table = GetSbfTable(thermo);
        for (size_t y = 0; y < height; ++y)
        {
            WORD* row = pixels.data() + y * stored;
            for (size_t x = 0; x < width; ++x)
                row[x] = SbfTemperatureToRaw(table, temperatures[y * width + x]);
            // With a width of 5, a stored width of 6 and a last value of 700, the file save leaves
            // 0 in the sixth place and the stream save writes 700 again. A width of 0 has no last
            // value to repeat, hence the second test.
            for (size_t x = width; x < stored; ++x)
                row[x] = padRepeats && width > 0 ? row[width - 1] : 0;
        }
    }
    else if (thermo->m_raw)
    {
        // The raw rows are RawDataWidth() long, which the stored width follows.
        const size_t stride = static_cast<size_t>(thermo->RawDataWidth());
        pixels.assign(stored * height, 0);
        // Copies the shorter of the two row lengths, so neither buffer is overrun when they
        // differ; what a shorter source row does not cover stays 0. Pad values of the raw buffer
        // are copied as they are, whatever padRepeats says.
        for (size_t y = 0; y < height; ++y)
            std::memcpy(pixels.data() + y * stored, thermo->m_raw + y * stride, std::min(stride, stored) * 2);
    }
    return pixels;
}

} // namespace

ECameraId CKaloTypeIRCamerasSBF::IsThermoPicture(CFile& file, int)
{
    uint8_t header[kSbfHeaderSize];
    if (file.Read(header, sizeof header) != sizeof header || !IsValidSbfHeader(header))
        return kNoCamera;
    return kSbfCameraId;
}

void CKaloTypeIRCamerasSBF::EnumCameras(std::set<ECameraId>& cameras, ECameraId* defaultCamera)
{
    typecommon::Cameras({kSbfCameraId}, cameras, defaultCamera);
}

BOOL CKaloTypeIRCamerasSBF::Load(CThermo* thermo, CFile& file, unsigned flags)
{
    return RunTypeOperation(
        *this,
        [&]() -> BOOL
        {
            // The SBF data need not begin at byte 0 of the file; the pixel offset counts from
            // here.
            const ULONGLONG start = file.GetPosition();
            SBF::ImageHeader header;
            if (file.Read(header.bytes, kSbfHeaderSize) != kSbfHeaderSize || !IsValidSbfHeader(header.bytes))
                ThrowBadFile(file);
            uint8_t block[kSbfMetadataSize];
            // The block is optional: it counts as metadata only with 0xAC in its second byte and 0
            // to 4 in its first, so 02 AC is taken and 05 AC is not. Otherwise the load goes on
            // without it, since these bytes may already be pixels.
            if (file.Read(block, kSbfMetadataSize) == kSbfMetadataSize && block[1] == 0xAC && block[0] <= 4)
            {
                CRefcountPtr<SBFKaloMetadata> metadata(new SBFKaloMetadata(block));
                thermo->m_metadata = metadata.operator SBFKaloMetadata*();
                ApplySbfMetadata(metadata->Record(), thermo);
            }
            CRefcountPtr<SBFNUCTable> correction;
            if (flags & lfPixels)
            {
                // The metadata read has moved the position, so the file goes back to the start of
                // its data before the correction is read. Without lfPixels the correction stays
                // null and is passed on like that.
                file.Seek(static_cast<LONGLONG>(start), CFile::begin);
                correction = new SBFNUCTable(file, header);
            }
            const uint64_t pixels = start + header.PixelOffset();
            // A sum smaller than start means that the 64-bit addition wrapped around, which would
            // send the read to a place before the data.
            if (pixels < start)
                ThrowBadFile(file);
            if (!ReadSbfFrame(*this, thermo, file, flags, header, correction, pixels))
                return FALSE;
            return TRUE;
        });
}

BOOL CKaloTypeIRCamerasSBF::UpdateFileParameters(const CThermo*, const CString&)
{
    return typecommon::RefuseNotSupported(*this);
}

BOOL CKaloTypeIRCamerasSBF::Save(const CThermo* thermo, CFile& file, const double* temperatures)
{
    return RunTypeOperation(*this,
                            [&]() -> BOOL
                            {
                                SBF::ImageHeader header;
                                FillSbfHeader(thermo, header);
                                // The thermogram's own block stays as it is: the parameters go
                                // into the copy written.
                                const SBFKaloMetadata* metadata = GetSbfMetadata(thermo);
                                uint8_t block[kSbfMetadataSize];
                                if (metadata)
                                {
                                    // The pixels follow the block directly in this layout, so the
                                    // header's offset must count both sizes. It has to be stored
                                    // before the header is written below.
                                    StoreU32(header.bytes + 318, kSbfHeaderSize + kSbfMetadataSize, false);
                                    std::memcpy(block, metadata->Record(), sizeof block);
                                    StoreThermoInSbfMetadata(thermo, block);
                                }
                                // Converted before the first write, so that a failure in the
                                // conversion comes before any byte has gone to the file.
                                const std::vector<WORD> pixels = PixelsToSave(thermo, header, temperatures, false);
                                file.Write(header.bytes, kSbfHeaderSize);
                                if (metadata)
                                    file.Write(block, kSbfMetadataSize);
                                if (!pixels.empty())
                                {
                                    std::vector<uint8_t> bytes(pixels.size() * 2);
                                    for (size_t i = 0; i < pixels.size(); ++i)
                                        StoreU16(bytes.data() + 2 * i, pixels[i], false);
                                    file.Write(bytes.data(), static_cast<UINT>(bytes.size()));
                                }
                                return TRUE;
                            });
}

BOOL CKaloTypeIRCamerasSBF::Save(const CThermo* thermo, IOStream* stream, const double* temperatures)
{
    return RunTypeOperation(*this,
                            [&]() -> BOOL
                            {
                                SBF::ImageHeader header;
                                FillSbfHeader(thermo, header);
                                stream->BeginCompositeOut();
                                // The header goes first because the loader sizes the image from it
                                // and compares the pixel record with that size.
                                stream->BeginRecordOut("header");
                                stream->WriteValue(IStream::e_Binary, header.bytes, kSbfHeaderSize, 1);
                                if (const SBFKaloMetadata* metadata = GetSbfMetadata(thermo))
                                {
                                    uint8_t block[kSbfMetadataSize];
                                    // As in the file save, only the copy takes the thermogram's
                                    // parameters. The header's pixel offset is left alone here,
                                    // since the pixels have a record of their own.
                                    std::memcpy(block, metadata->Record(), sizeof block);
                                    StoreThermoInSbfMetadata(thermo, block);
                                    stream->BeginRecordOut("metadata");
                                    stream->WriteValue(IStream::e_Binary, block, kSbfMetadataSize, 1);
                                }
                                // Packed into a buffer of this save's own: the type object is
                                // shared by every thread.
                                const std::vector<WORD> pixels = PixelsToSave(thermo, header, temperatures, true);
                                if (!pixels.empty())
                                {
                                    std::vector<unsigned char> packed;
                                    PackWords(&packed, pixels.data(), static_cast<unsigned>(pixels.size()));
                                    stream->BeginRecordOut("pixels");
                                    stream->WriteValue(IStream::e_Binary, packed.data(),
                                                       static_cast<int>(packed.size()), 1);
                                }
                                stream->EndCompositeOut();
                                return TRUE;
                            });
}

BOOL CKaloTypeIRCamerasSBF::Load(CThermo* thermo, IIStream* stream, unsigned flags)
{
    return RunTypeOperation(
        *this,
        [&]() -> BOOL
        {
            // A later header record could change the size after pixels were stored. The helper is
            // told through Read() after a pixel load, and Fits() is asked once all records are in.
            StreamPixelSize pixelSize(thermo);
            stream->BeginCompositeIn();
            CString name;
            while (stream->BeginRecordIn(name))
            {
                const void* data = nullptr;
                int length = 0;
                if (name == "header")
                {
                    ReadBinary(stream, data, length);
                    stream->Check(length >= static_cast<int>(kSbfHeaderSize));
                    SBF::ImageHeader header;
                    std::memcpy(header.bytes, data, kSbfHeaderSize);
                    // The window must lie on the sensor, or the image size means nothing.
                    stream->Check(LoadU16(header.bytes, false) == 0xFFFF && IsValidSbfHeader(header.bytes));
                    ApplySbfHeader(header, thermo);
                }
                else if (name == "metadata")
                {
                    ReadBinary(stream, data, length);
                    // Zeroed first, because a shorter record fills only the front of the block; a
                    // longer one is cut at the block size.
                    uint8_t block[kSbfMetadataSize] = {};
                    std::memcpy(block, data, std::min<size_t>(static_cast<size_t>(length), kSbfMetadataSize));
                    CRefcountPtr<SBFKaloMetadata> metadata(new SBFKaloMetadata(block));
                    ApplySbfMetadata(metadata->Record(), thermo);
                    thermo->m_metadata = metadata.operator SBFKaloMetadata*();
                }
                else if (name == "pixels" && (flags & lfPixels))
                {
                    // Reached only with lfPixels; otherwise the record ends in the SkipRecord
                    // branch.
                    ReadBinary(stream, data, length);
                    const auto* bytes = static_cast<const uint8_t*>(data);
                    // The packed data opens with its word count in four little-endian bytes.
                    // Anything shorter than 7 bytes counts as no words, which also keeps this read
                    // inside the record.
                    const uint64_t words = length < 7 ? 0 : LoadU32(bytes, false);
                    const uint64_t expected = static_cast<uint64_t>(std::max(thermo->RawDataWidth(), 0)) *
                                              static_cast<uint64_t>(std::max(thermo->m_height, 0));
                    // Checked before memory is taken: with rows of 640 values and a height of 512
                    // the count must be 327680. A thermogram still without a size expects 0, so
                    // pixels ahead of the header are refused.
                    stream->Check(words == expected);
                    if (expected > 0)
                    {
                        if (!thermo->AllocRawData())
                            AfxThrowMemoryException();
                        stream->Check(UnpackWords(bytes, static_cast<unsigned>(length), thermo->m_raw,
                                                  static_cast<unsigned>(expected)) == 1);
                        pixelSize.Read();
                    }
                }
                else if (name == "filebits")
                {
                    ReadBinary(stream, data, length);
                    // The record holds a whole SBF file, which the file overload of Load reads
                    // from the front of this memory.
                    CMemFile file(static_cast<BYTE*>(const_cast<void*>(data)), static_cast<UINT>(length));
                    if (!Load(thermo, file, flags))
                        return FALSE;
                    pixelSize.Read();
                }
                else
                    stream->SkipRecord();
            }
            stream->Check(pixelSize.Fits());
            // If nothing has set a type and a size by now, the result is FALSE and not an
            // exception.
            return thermo->m_typeId != 0 && thermo->m_width > 0 && thermo->m_height > 0;
        });
}

void CKaloTypeIRCamerasSBF::RawToTemperature(const CThermo* thermo, double* out, int outStride, const RECT* rect)
{
    SbfRawToTemperature(thermo, nullptr, 0, out, outStride, *rect);
}

void CKaloTypeIRCamerasSBF::RawBufferToTemperature(const CThermo* thermo, const WORD* raw, int rawStride, double* out,
                                                   int outStride, const RECT* rect)
{
    if (!raw)
    {
        RawToTemperature(thermo, out, outStride, rect);
        return;
    }
    SbfRawToTemperature(thermo, raw, rawStride, out, outStride, *rect);
}

KaloConversion CKaloTypeIRCamerasSBF::GetRawToSignal(const CThermo*)
{
    return Identity;
}

KaloConversion CKaloTypeIRCamerasSBF::GetSignalToTemperature(const CThermo*)
{
    return SignalToTemperatureFn;
}

KaloConversion CKaloTypeIRCamerasSBF::GetTemperatureToSignal(const CThermo*)
{
    return TemperatureToSignalFn;
}

KaloConversion CKaloTypeIRCamerasSBF::GetSignalToRaw(const CThermo*)
{
    return Identity;
}

void CKaloTypeIRCamerasSBF::GetExtensions(const CThermo*, CString* extensions, CString* defaultExtension)
{
    typecommon::Extensions("img", "img", extensions, defaultExtension);
}

} // namespace quarnet
