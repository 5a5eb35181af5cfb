/*
 * Reads and writes thermograms as an eight-byte signature, a frame header, an extra block and
 * 16-bit pixels. The blocks stand one after another in a file or travel as named records of a
 * document stream; the TIFF class takes a frame header and pixels out of a TIFF instead. The
 * header has to be parsed before the pixels, because their expected length and their buffer come
 * from the thermogram's size. Loads and saves run as lambdas inside RunTypeOperation, and
 * conversions are handed on to the radiometry functions.
 */
#include "kalo/formats/other/KaloTypeOptris.h"

#include "basalt/CheckedReader.h"
#include "basalt/Stream.h"
#include "kalo/core/Thermo.h"
#include "kalo/formats/KaloTypeCommon.h"
#include "kalo/formats/other/OptrisFrame.h"
#include "kalo/formats/other/OptrisRadiometry.h"
#include "kalo/formats/other/OptrisTiff.h"
#include "kalo/types/StreamPixelSize.h"
#include "win/Exception.h"

#include <cstring>
#include <new>
#include <vector>

namespace quarnet
{

namespace
{

const char kMagic[8] = {'O', 'p', 't', 'r', 'i', 's', 0, 1};

// The raw image a save writes: computed from the temperatures when given, else the thermogram's
// own pixels; empty when there is neither.
std::vector<WORD> PixelsToSave(const CThermo* thermo, const double* temperatures)
{
    const size_t stride = static_cast<size_t>(thermo->RawDataWidth());
    const size_t height = static_cast<size_t>(thermo->m_height > 0 ? thermo->m_height : 0);
    uint64_t count = 0;
    // The limit keeps the byte count of the pixels within an int, as the stream save needs for its
    // length: 1,073,741,823 words make 2,147,483,646 bytes, one below INT32_MAX.
    if (thermo->m_width <= 0 || !CheckedMul(stride, height, INT32_MAX / 2, &count))
        return {};
    if (temperatures)
    {
        // Starts as zeros, so words that the conversion leaves alone beyond the picture's width go
        // out as zeros.
        std::vector<WORD> raw(static_cast<size_t>(count), 0);
        const RECT all = {0, 0, thermo->m_width, thermo->m_height};
        OptrisTemperaturesToRaw(thermo->m_width, static_cast<int>(stride), all, temperatures, raw.data(),
                                OptrisRadiometry::FromThermo(thermo));
        return raw;
    }
    if (!thermo->m_raw)
        return {};
    return std::vector<WORD>(thermo->m_raw, thermo->m_raw + count);
}

// The binary value of the record just named; anything else breaks the stream.
void ReadBinary(IIStream* stream, const void*& data, int& length)
{
    int kind = 0;
    stream->ReadValue(kind, data, length);
    // A null pointer passes for an empty value alone, so callers compare the length before they
    // read through the pointer; the && in their checks keeps that order.
    stream->Check(kind == IStream::e_Binary && length >= 0 && (data || length == 0));
}

} // namespace

ECameraId CKaloTypeOptris::IsThermoPicture(CFile& file, int)
{
    // Reads from the current position and leaves the file behind the bytes read; a file with fewer
    // than eight bytes left is simply no match.
    uint8_t start[8];
    if (file.Read(start, 8) != 8 || std::memcmp(start, kMagic, 7) != 0)
        return kNoCamera;
    return kOptrisCameraId;
}

void CKaloTypeOptris::EnumCameras(std::set<ECameraId>& cameras, ECameraId* defaultCamera)
{
    typecommon::Cameras({kOptrisCameraId}, cameras, defaultCamera);
}

BOOL CKaloTypeOptris::Load(CThermo* thermo, CFile& file, unsigned flags)
{
    return RunTypeOperation(
        *this,
        [&]() -> BOOL
        {
            const auto invalid = [this]
            {
                SetLastError(CString("Invalid infrared data."));
                return FALSE;
            };
            uint8_t start[8], header[kOptrisHeaderSize], extra[kOptrisExtraSize];
            if (file.Read(start, 8) != 8 || std::memcmp(start, kMagic, 8) != 0)
                return invalid();
            // Both blocks begin with their own size as a 16-bit number; a size other than the
            // expected constant is refused, even when enough bytes follow.
            if (file.Read(header, sizeof header) != sizeof header || LoadU16(header, false) != kOptrisHeaderSize)
                return invalid();
            if (file.Read(extra, sizeof extra) != sizeof extra || LoadU16(extra, false) != kOptrisExtraSize)
                return invalid();
            // Cleared before parsing, so that presence flags of an earlier content do not survive
            // into this picture.
            thermo->m_presence = 0;
            // An image without pixels in one of its directions is not a picture a user can open.
            if (!ParseOptrisHeader(header, thermo) || thermo->m_width <= 0 || thermo->m_height <= 0)
                return invalid();
            ApplyOptrisExtra(extra, thermo);
            if (!(flags & lfPixels))
                return TRUE;
            // Counts the stride, not the width: a stride of 384 words and 288 rows need 384 x 288
            // x 2 = 221,184 bytes. Comparing with the rest of the file before the allocation keeps
            // a short file with a large size in its header from claiming memory. Bytes after the
            // pixels are ignored.
            const size_t bytes = static_cast<size_t>(thermo->RawDataWidth()) * thermo->m_height * 2;
            if (file.GetLength() - file.GetPosition() < bytes)
                return invalid();
            if (!thermo->AllocRawData())
                AfxThrowMemoryException();
            if (file.Read(thermo->m_raw, static_cast<UINT>(bytes)) != bytes)
                return invalid();
            UpdateOptrisRawRange(thermo);
            return TRUE;
        });
}

BOOL CKaloTypeOptris::Save(const CThermo* thermo, CFile& file, const double* temperatures)
{
    return RunTypeOperation(*this,
                            [&]() -> BOOL
                            {
                                const std::vector<WORD> pixels = PixelsToSave(thermo, temperatures);
                                // Checked before anything is written: a file of headers alone
                                // would open as an image whose pixels are missing.
                                if (pixels.empty())
                                {
                                    SetLastError(CString("The thermogram holds no pixels to save."));
                                    return FALSE;
                                }
                                uint8_t header[kOptrisHeaderSize], extra[kOptrisExtraSize];
                                BuildOptrisHeader(thermo, header);
                                BuildOptrisExtra(thermo, extra);
                                file.Write(kMagic, sizeof kMagic);
                                file.Write(header, sizeof header);
                                file.Write(extra, sizeof extra);
                                file.Write(pixels.data(), static_cast<UINT>(pixels.size() * 2));
                                return TRUE;
                            });
}

BOOL CKaloTypeOptris::Save(const CThermo* thermo, IOStream* stream, const double* temperatures)
{
    return RunTypeOperation(*this,
                            [&]() -> BOOL
                            {
                                uint8_t header[kOptrisHeaderSize], extra[kOptrisExtraSize];
                                BuildOptrisHeader(thermo, header);
                                BuildOptrisExtra(thermo, extra);
                                stream->BeginCompositeOut();
                                // The header record goes first, because the stream load handles
                                // records in their order and checks the pixel length against the
                                // size parsed so far.
                                stream->BeginRecordOut("metadata");
                                stream->WriteBin(header, sizeof header, 2);
                                stream->BeginRecordOut("metadata_extra");
                                stream->WriteBin(extra, sizeof extra, 2);
                                const std::vector<WORD> pixels = PixelsToSave(thermo, temperatures);
                                // Unlike the file save, a thermogram without pixels is still kept
                                // here: the record is left out, and the load does not insist on
                                // it.
                                if (!pixels.empty())
                                {
                                    stream->BeginRecordOut("pixels");
                                    stream->WriteBin(pixels.data(), static_cast<int>(pixels.size() * 2), 2);
                                }
                                stream->EndCompositeOut();
                                return TRUE;
                            });
}

BOOL CKaloTypeOptris::Load(CThermo* thermo, IIStream* stream, unsigned flags)
{
    return RunTypeOperation(
        *this,
        [&]() -> BOOL
        {
            thermo->m_presence = 0;
            StreamPixelSize pixelSize(thermo);
            stream->BeginCompositeIn();
            CString name;
            while (stream->BeginRecordIn(name))
            {
                const void* data = nullptr;
                int length = 0;
                if (name == "metadata")
                {
                    ReadBinary(stream, data, length);
                    const auto* bytes = static_cast<const uint8_t*>(data);
                    stream->Check(length == static_cast<int>(kOptrisHeaderSize) &&
                                  LoadU16(bytes, false) == kOptrisHeaderSize);
                    stream->Check(ParseOptrisHeader(bytes, thermo));
                }
                else if (name == "metadata_extra")
                {
                    ReadBinary(stream, data, length);
                    const auto* bytes = static_cast<const uint8_t*>(data);
                    stream->Check(length == static_cast<int>(kOptrisExtraSize) &&
                                  LoadU16(bytes, false) == kOptrisExtraSize);
                    ApplyOptrisExtra(bytes, thermo);
                }
                else if (name == "pixels" && (flags & lfPixels))
                {
                    ReadBinary(stream, data, length);
                    // Computed in 64 bits with a negative height taken as 0, so pixels that arrive
                    // while the thermogram has no usable size fail the check below. The length has
                    // to match exactly, where the file load accepts surplus bytes.
                    const uint64_t expected = static_cast<uint64_t>(thermo->RawDataWidth()) *
                                              static_cast<uint64_t>(thermo->m_height > 0 ? thermo->m_height : 0) * 2;
                    stream->Check(thermo->m_width > 0 && expected > 0 && static_cast<uint64_t>(length) == expected);
                    if (!thermo->AllocRawData())
                        AfxThrowMemoryException();
                    std::memcpy(thermo->m_raw, data, static_cast<size_t>(expected));
                    pixelSize.Read();
                    UpdateOptrisRawRange(thermo);
                }
                else
                    stream->SkipRecord();
            }
            // Asked after the last record, since a metadata record behind the pixels can still
            // change the width and height they were read for.
            stream->Check(pixelSize.Fits());
            // Records that leave the thermogram without a type or a size end as FALSE, not as a
            // stream error.
            return thermo->m_typeId != 0 && thermo->m_width > 0 && thermo->m_height > 0;
        });
}

BOOL CKaloTypeOptris::UpdateFileParameters(const CThermo*, const CString&)
{
    return typecommon::RefuseNotImplemented(*this);
}

void CKaloTypeOptris::RawToTemperature(const CThermo* thermo, double* out, int outStride, const RECT* rect)
{
    OptrisRawToTemperature(thermo, nullptr, 0, out, outStride, *rect);
}

void CKaloTypeOptris::RawBufferToTemperature(const CThermo* thermo, const WORD* raw, int rawStride, double* out,
                                             int outStride, const RECT* rect)
{
    // A caller's null buffer must not be passed on, since RawToTemperature uses null for the
    // thermogram's own pixels; the output is filled as invalid instead.
    if (!raw)
    {
        typecommon::FillInvalid(out, outStride, rect);
        return;
    }
    OptrisRawToTemperature(thermo, raw, rawStride, out, outStride, *rect);
}

KaloConversion CKaloTypeOptris::GetRawToSignal(const CThermo*)
{
    return OptrisRawToSignal;
}

KaloConversion CKaloTypeOptris::GetSignalToTemperature(const CThermo*)
{
    return OptrisSignalToTemperature;
}

KaloConversion CKaloTypeOptris::GetTemperatureToSignal(const CThermo*)
{
    return OptrisTemperatureToSignal;
}

KaloConversion CKaloTypeOptris::GetSignalToRaw(const CThermo*)
{
    return OptrisSignalToRaw;
}

CDIBWrapper* CKaloTypeOptris::LoadVisualImage(CFile&)
{
    AfxThrowNotSupportedException();
}

void CKaloTypeOptris::GetExtensions(const CThermo*, CString* extensions, CString* defaultExtension)
{
    FixedExtensions("optris", "optris", extensions, defaultExtension);
}

void CKaloTypeOptrisTIFF::GetExtensions(const CThermo*, CString* extensions, CString* defaultExtension)
{
    // The default extension stays optris, since a thermogram loaded from a TIFF is saved in the
    // native format.
    FixedExtensions("tiff", "optris", extensions, defaultExtension);
}

} // namespace quarnet

// --- TIFF ---

namespace quarnet
{

namespace
{

// The rest of the file from its current position; none when it is larger than a picture of the
// largest accepted size could reasonably be.
bool ReadRest(CFile& file, std::vector<uint8_t>& bytes)
{
    // Testing the position against the length first keeps the unsigned subtraction from wrapping.
    // The limit is 2^28 = 268,435,456 bytes, itself still accepted, which also fits the UINT
    // length of a read.
    const ULONGLONG position = file.GetPosition(), length = file.GetLength();
    if (position >= length || length - position > (ULONGLONG{1} << 28))
        return false;
    bytes.resize(static_cast<size_t>(length - position));
    return file.Read(bytes.data(), static_cast<UINT>(bytes.size())) == bytes.size();
}

// Whether the file starts as a TIFF does, in either byte order; the position is kept.
bool HasTiffMagic(CFile& file)
{
    const ULONGLONG position = file.GetPosition();
    uint8_t magic[4] = {};
    const UINT got = file.Read(magic, sizeof magic);
    // Set back before the result is judged, so a short read restores the position too; ReadRest
    // then starts from it.
    file.Seek(static_cast<LONGLONG>(position), CFile::begin);
    // The number after the byte-order letters is 42 for a classic TIFF and 43 for a BigTIFF,
    // stored low byte first after II and high byte first after MM.
    return got == 4 && ((magic[0] == 'I' && magic[1] == 'I' && (magic[2] == 42 || magic[2] == 43) && magic[3] == 0) ||
                        (magic[0] == 'M' && magic[1] == 'M' && magic[2] == 0 && (magic[3] == 42 || magic[3] == 43)));
}

} // namespace

ECameraId CKaloTypeOptrisTIFF::IsThermoPicture(CFile& file, int)
{
    // A read error, or too little memory for the file, counts as no match here, so that it does
    // not end the recognition of a file that may belong to another format.
    try
    {
        // Every file of every format passes through here: only a TIFF is read whole.
        if (!HasTiffMagic(file))
            return kNoCamera;
        std::vector<uint8_t> bytes;
        OptrisTiffFrame frame;
        if (ReadRest(file, bytes) && ReadOptrisTiff(bytes.data(), bytes.size(), false, frame))
            return kOptrisCameraId;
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

BOOL CKaloTypeOptrisTIFF::Load(CThermo* thermo, CFile& file, unsigned flags)
{
    return RunTypeOperation(
        *this,
        [&]() -> BOOL
        {
            std::vector<uint8_t> bytes;
            OptrisTiffFrame frame;
            const bool pixels = (flags & lfPixels) != 0;
            // The thermogram is not touched until the TIFF has been read, so a failure here leaves
            // it as it was.
            if (!ReadRest(file, bytes) || !ReadOptrisTiff(bytes.data(), bytes.size(), pixels, frame))
            {
                SetLastError(CString("Failed."));
                return FALSE;
            }
            // Null pixels stand for a load of the header alone. The frame owns the pixels, so it
            // has to live until the call returns.
            return ReadOptrisPixels(*this, thermo, frame.header, pixels ? frame.pixels.data() : nullptr);
        });
}

} // namespace quarnet
