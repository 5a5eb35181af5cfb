/*
 * Reads, recognises and writes the IRI thermograms of three related types, with virtual methods
 * supplying what differs between them. Recognition, loading from a file and updating in place all
 * start from ReadIriHeader, which checks the container and works out where the pixels and the
 * information block lie; IdentifyIriCamera then reads the texts that name the camera. Saving
 * builds the information block first, because the directory repeats two of its values, and then
 * writes header, rows and block in that order. Calibration arithmetic, stream records and the
 * wrapping of each operation are left to the shared Avio helpers.
 */
#include "kalo/formats/avio_dias/KaloTypeTVS600.h"

#include "basalt/CheckedReader.h"
#include "basalt/Stream.h"
#include "kalo/core/KaloVisualLayerInfo.h"
#include "kalo/core/TemperatureUnit.h"
#include "kalo/core/Thermo.h"
#include "kalo/formats/avio_dias/AvioCalibration.h"
#include "kalo/formats/avio_dias/AvioFiles.h"
#include "kalo/formats/avio_dias/AvioStreamRecords.h"
#include "win/Error.h"
#include "win/Exception.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace quarnet
{

namespace
{

// Presence bits that only the stream Load hands on, to LoadAvioStreamRecords; loading from an IRI
// file starts with none set.
constexpr uint32_t kPresetFromStream = CThermo::pfTransmission | CThermo::pfDistance | CThermo::pfHumidity |
                                       CThermo::pfAtmosphere | CThermo::pfCorrectionMode;

// The positions of one save variant.
struct IriLayout
{
    uint32_t directory;
    uint32_t description;
    uint32_t text;
    uint32_t colourMap;
    uint32_t table;
    uint32_t pixels;
};
// Each area starts where the one before it ends. The directory takes 2 + 19 * 12 + 4 = 234 bytes,
// so the description is at 8 + 234 = 242; 20 bytes each for description and text lead to 262 and
// 282, 768 words of colour map to 1818, and 4096 values of four bytes to the pixels at 18202.
// Moving one position moves all that follow.
constexpr IriLayout kShortLayout{8, 242, 262, 282, 1818, 18202};
// The same chain from a directory at 10, with 32 bytes instead of 20 for the description: 244 + 32
// = 276. CKaloTypeTVS700 passes this text position to its constructor and GetSignature reports it,
// so the two must agree.
constexpr IriLayout kLongLayout{10, 244, 276, 296, 1832, 18216};

// Writes one 12-byte directory entry in little-endian order. A 16-bit value stored through the
// 32-bit field still lands in the first two bytes, where a TIFF reader looks for it.
void PutEntry(uint8_t* at, uint16_t tag, uint16_t type, uint32_t count, uint32_t value)
{
    StoreU16(at, tag, false);
    StoreU16(at + 2, type, false);
    StoreU32(at + 4, count, false);
    StoreU32(at + 8, value, false);
}

// Everything before the pixels.
std::vector<uint8_t> BuildIriHeader(const char* mark, bool longText, const CThermo* thermo, const uint8_t* info)
{
    const IriLayout& l = longText ? kLongLayout : kShortLayout;
    // The zero filling supplies what is not written below: the link that ends the directory, the
    // description, the colour map and the 4096-entry table.
    std::vector<uint8_t> h(l.pixels, 0);
    h[0] = static_cast<uint8_t>(mark[0]);
    h[1] = static_cast<uint8_t>(mark[1]);
    StoreU16(&h[2], 42, false);
    StoreU32(&h[4], l.directory, false);
    StoreU16(&h[l.directory], 19, false);
    struct Entry
    {
        uint16_t tag, type;
        uint32_t count, value;
    };
    // Entry 257 holds the height plus one, which ReadIriHeader takes off again: 236 rows are
    // stored as 237. Entries 32770 and 32771 repeat the 16-bit values at 78 and 80 of the
    // information block, so the caller must have built that block already. The number of entries
    // has to match the count stored above and the room the layouts leave.
    const Entry entries[19] = {
        {256, 4, 1, static_cast<uint32_t>(thermo->m_width)},
        {257, 4, 1, static_cast<uint32_t>(thermo->m_height) + 1},
        {258, 3, 1, 12},
        {259, 3, 1, 1},
        {262, 3, 1, 3},
        {270, 2, 20, l.description},
        {273, 4, 1, l.pixels},
        {277, 3, 1, 1},
        {278, 4, 1, 0},
        {320, 3, 768, l.colourMap},
        {32768, 2, 20, l.text},
        {32769, 3, 1, 256},
        {32770, 4, 1, LoadU16(info + 78, false)},
        {32771, 4, 1, LoadU16(info + 80, false)},
        {32772, 3, 1, 16},
        {32773, 3, 1, 4096},
        {32774, 3, 1, 16},
        {32775, 3, 1, 16},
        {32776, 4, 4096, l.table},
    };
    uint8_t* at = &h[l.directory + 2];
    for (const Entry& e : entries)
    {
        PutEntry(at, e.tag, e.type, e.count, e.value);
        at += 12;
    }
    const char* text = longText ? "AvioInfraredImage3.0" : "AvioInfraredImage";
    // Copied without a terminator: the long text fills its 20 bytes exactly, while the short one
    // has 17 characters and is followed by three zeros of the buffer.
    std::memcpy(&h[l.text], text, std::strlen(text));
    return h;
}

} // namespace

// The mark comes from the type, so one check serves the II files and the SA files; the numbers are
// little-endian in both. Rewinding first makes the result independent of where the caller left the
// file.
bool CKaloTypeTVS600::CheckFileHeader(CFile& file)
{
    file.SeekToBegin();
    uint8_t head[8];
    if (file.Read(head, sizeof head) != sizeof head)
        return false;
    const char* mark = GetByteOrderMark();
    const uint32_t directory = LoadU32(head + 4, false);
    if (head[0] != static_cast<uint8_t>(mark[0]) || head[1] != static_cast<uint8_t>(mark[1]) ||
        LoadU16(head + 2, false) != 42 || directory >= file.GetLength())
        return false;
    file.Seek(directory, CFile::begin);
    return true;
}

std::optional<IriHeader> CKaloTypeTVS600::ReadIriHeader(CFile& file)
{
    // The lambda brings each refusal, a bad field as well as a CException from the file, to the
    // one place below that sets the last file error. A failed probe by IsThermoPicture therefore
    // sets that error too.
    std::optional<IriHeader> header = [&]() -> std::optional<IriHeader>
    {
        try
        {
            IriHeader h;
            const uint64_t length = file.GetLength();
            file.SeekToBegin();
            uint8_t mark[2];
            if (file.Read(mark, 2) != 2)
                return std::nullopt;
            // Kept for IdentifyIriCamera, which is static and cannot ask the type for its mark.
            h.sample = mark[0] == 'S' && mark[1] == 'A';
            if (!CheckFileHeader(file))
                return std::nullopt;
            const std::vector<AvioTiffEntry> entries = ReadAvioTiffDirectory(file, false);
            if (entries.empty())
                return std::nullopt;
            int64_t width = 0, heightPlusOne = 0;
            // The order of the entries does not matter, a repeated tag overwrites the earlier one
            // and unknown tags are passed over. Offsets count only with the expected field type,
            // while width and height go through Number.
            for (const AvioTiffEntry& e : entries)
            {
                switch (e.tag)
                {
                case 256:
                    width = e.Number(false);
                    break;
                case 257:
                    heightPlusOne = e.Number(false);
                    break;
                case 273:
                    if (e.type != 4)
                        return std::nullopt;
                    h.pixelOffset = e.value;
                    break;
                // Two tag numbers are accepted here and for the table below; BuildIriHeader writes
                // the 32768 and 32776 forms. Without a text entry the offset stays 0, where
                // IdentifyIriCamera finds the byte-order mark and refuses the file.
                case 2048:
                case 32768:
                    if (e.type != 2)
                        return std::nullopt;
                    h.textOffset = e.value;
                    break;
                case 2056:
                case 32776:
                    if (e.type != 4)
                        return std::nullopt;
                    h.tableOffset = e.value;
                    break;
                default:
                    break;
                }
            }
            const int64_t height = heightPlusOne - 1;
            // The pixels must lie in the file, which also bounds the size of the image.
            if (width <= 0 || height <= 0 || width > INT32_MAX / 4 || height > INT32_MAX / 4 || h.pixelOffset == 0)
                return std::nullopt;
            h.width = static_cast<int32_t>(width);
            h.height = static_cast<int32_t>(height);
            // Rows are padded to four bytes: a width of 5 has 10 bytes of codes, (10 + 3) / 4 = 3
            // groups, so 12 bytes a row. The limits checked above keep the 64-bit product from
            // overflowing.
            h.pixelEnd =
                h.pixelOffset + 4 * (static_cast<uint64_t>((2 * width + 3) / 4) * static_cast<uint64_t>(height));
            if (h.pixelEnd > length || h.textOffset + 20 > length)
                return std::nullopt;
            return h;
        }
        catch (CException* e)
        {
            e->Delete();
        }
        return std::nullopt;
    }();
    if (!header)
        SetLastFileError(ERROR_INVALID_BLOCK, file.GetFilePath());
    return header;
}

// The text separates the families first: the long form leads on to the model text, while another
// text starting with Avio, or one starting with a zero byte, means camera 2 or, behind the SA
// mark, the sample camera. The file position moves, so a caller has to seek again before reading
// on.
ECameraId CKaloTypeTVS600::IdentifyIriCamera(CFile& file, const IriHeader& header)
{
    uint8_t text[20] = {};
    file.Seek(static_cast<LONGLONG>(header.textOffset), CFile::begin);
    if (file.Read(text, sizeof text) != sizeof text)
        return kNoCamera;
    if (text[0] != 0 && std::memcmp(text, "Avio", 4) != 0)
        return kNoCamera;
    if (std::memcmp(text, "AvioInfraredImage3.0", 20) != 0)
        return header.sample ? kCameraSample : 2;
    // The model text of the cameras that share the TVS700 files; missing bytes read as zeros.
    uint8_t model[16] = {};
    // These are the last 16 bytes of the 640-byte information block, looked at as two slots of
    // eight. CKaloTypeTVS700::PatchInfoBlock fills the first slot.
    file.Seek(static_cast<LONGLONG>(header.pixelEnd + 624), CFile::begin);
    file.Read(model, sizeof model);
    auto at = [&](size_t position, const char* name)
    { return std::memcmp(model + position, name, std::strlen(name)) == 0; };
    if (at(0, "TVS-200") || at(8, "TVS-200"))
        return 26;
    if (at(0, "TVS-500") || at(8, "TVS-500"))
        return 30;
    if (at(0, "F30"))
        return 39;
    // Without a known model text the camera is 7, and PatchInfoBlock accordingly writes no text
    // for that camera.
    return 7;
}

// The TVS600 and TVS700 types share the II mark, so the header check alone accepts the files of
// both and TakesCamera decides: a long-text file gives camera 7 or a relative, which the TVS600
// type turns down. No exception leaves the method; a failure reads as no camera.
ECameraId CKaloTypeTVS600::IsThermoPicture(CFile& file, int)
{
    try
    {
        const std::optional<IriHeader> header = ReadIriHeader(file);
        if (!header)
            return kNoCamera;
        const ECameraId camera = IdentifyIriCamera(file, *header);
        return camera != kNoCamera && TakesCamera(camera) ? camera : kNoCamera;
    }
    catch (CException* e)
    {
        e->Delete();
    }
    catch (...)
    {
    }
    return kNoCamera;
}

// Adds to the caller's set without clearing it, so the cameras of several types can be gathered in
// one set. The default is written only when a pointer is given.
void CKaloTypeTVS600::EnumCameras(std::set<ECameraId>& cameras, ECameraId* defaultCamera)
{
    cameras.insert(2);
    if (defaultCamera)
        *defaultCamera = 2;
}

void CKaloTypeTVS700::EnumCameras(std::set<ECameraId>& cameras, ECameraId* defaultCamera)
{
    cameras.insert({7, 26, 30, 39});
    if (defaultCamera)
        *defaultCamera = 7;
}

void CKaloTypeSample::EnumCameras(std::set<ECameraId>& cameras, ECameraId* defaultCamera)
{
    cameras.insert(kCameraSample);
    if (defaultCamera)
        *defaultCamera = kCameraSample;
}

BOOL CKaloTypeTVS600::Load(CThermo* thermo, CFile& file, unsigned flags)
{
    return RunAvioOperation(*this,
                            [&]() -> BOOL
                            {
                                // Cleared before anything can fail, so no presence bit of earlier
                                // contents outlives the attempt.
                                thermo->m_presence = 0;
                                const std::optional<IriHeader> header = ReadIriHeader(file);
                                if (!header)
                                    return FALSE;
                                const ECameraId camera = IdentifyIriCamera(file, *header);
                                if (camera == kNoCamera)
                                {
                                    SetLastFileError(ERROR_INVALID_BLOCK, file.GetFilePath());
                                    return FALSE;
                                }
                                thermo->m_cameraId = camera;
                                thermo->m_typeId = GetId();
                                thermo->m_valueFlags = GetId() == CKaloTypeTVS700::kId ? 7 : 5;
                                // The size has to be in the thermogram before the pixels are read,
                                // because AllocRawData and RawDataWidth take no size of their own.
                                thermo->m_width = header->width;
                                thermo->m_height = header->height;
                                file.Seek(static_cast<LONGLONG>(header->pixelOffset), CFile::begin);
                                // Both branches must leave the file at pixelEnd, since the
                                // information block is read from the current position. For the
                                // reading branch this needs RawDataWidth to be the width rounded
                                // up to even, as the file rows are.
                                if (flags & lfPixels)
                                {
                                    if (!thermo->AllocRawData())
                                        AfxThrowMemoryException();
                                    const size_t count = static_cast<size_t>(thermo->RawDataWidth()) * header->height;
                                    ReadExactly(file, thermo->m_raw, 2 * count);
                                    // Converts the little-endian bytes in the buffer they were
                                    // read into and limits each code to 12 bits: 5000 becomes
                                    // 4095. The range is stored afterwards so that it describes
                                    // the limited codes.
                                    for (size_t i = 0; i < count; ++i)
                                        thermo->m_raw[i] = std::min<WORD>(LoadU16(&thermo->m_raw[i], false), 4095);
                                    StoreRawRange(thermo);
                                    thermo->m_presence |= CThermo::pfRawMinMax;
                                }
                                else
                                    file.Seek(static_cast<LONGLONG>(header->pixelEnd), CFile::begin);
                                uint8_t info[kIriInfoSize];
                                ReadExactly(file, info, sizeof info);
                                FillFromIriInfoBlock(thermo, info);
                                return TRUE;
                            });
}

// Temperatures, when given, win over the raw codes. They are packed at the image width, while raw
// rows lie RawDataWidth apart, so the two sources are indexed differently.
BOOL CKaloTypeTVS600::Save(const CThermo* thermo, CFile& file, const double* temperatures)
{
    return RunAvioOperation(
        *this,
        [&]() -> BOOL
        {
            const int width = thermo->m_width, height = thermo->m_height;
            if (width <= 0 || height <= 0 || (!temperatures && !thermo->m_raw))
            {
                SetLastError(CString("The thermogram has no pixels to save."));
                return FALSE;
            }
            uint8_t info[kIriInfoSize];
            BuildIriInfoBlock(thermo, info);
            const bool longText = WritesLongText();
            const std::vector<uint8_t> head = BuildIriHeader(GetByteOrderMark(), longText, thermo, info);
            file.Write(head.data(), static_cast<UINT>(head.size()));

            // An odd width gets one zero pixel, which gives the four-byte rows ReadIriHeader
            // expects: 5 pixels become 6, or 12 bytes.
            const size_t stride = static_cast<size_t>(width + (width & 1));
            std::vector<uint8_t> row(2 * stride, 0);
            AvioCalibration calibration;
            if (temperatures)
                calibration = MakeAvioCalibration(thermo);
            const double factor = calibration.emissivity * calibration.transmission;
            for (int y = 0; y < height; ++y)
            {
                for (size_t x = 0; x < stride; ++x)
                {
                    WORD value = 0;
                    if (temperatures)
                    {
                        // The code is the signal of the temperature scaled by emissivity and
                        // transmission, plus the background. With emissivity 0.9, transmission 1,
                        // a signal of 2000 and a background of 150 it is 0.9 * 2000 + 150 = 1950.
                        if (x < static_cast<size_t>(width))
                            value = AvioRoundRaw(factor * calibration.Signal(CurrentUnitToKelvin(
                                                              temperatures[static_cast<size_t>(y) * width + x])) +
                                                 calibration.background);
                    }
                    else if (x < static_cast<size_t>(width))
                        value = thermo->m_raw[static_cast<size_t>(y) * thermo->RawDataWidth() + x];
                    StoreU16(&row[2 * x], value, false);
                }
                file.Write(row.data(), static_cast<UINT>(row.size()));
            }
            PatchInfoBlock(thermo, info);
            file.Write(info, sizeof info);
            if (!longText)
            {
                // Short-text files end in this fixed run of zeros, which does not grow with the
                // image. At 320 x 236 the file comes to 18202 + 151040 + 640 + 2150 = 172032
                // bytes.
                const std::vector<uint8_t> tail(2150, 0);
                file.Write(tail.data(), static_cast<UINT>(tail.size()));
            }
            return TRUE;
        });
}

// Replaces just the information block, at the place the file's own header gives and not one
// derived from the thermogram's size; pixels and directory keep their contents. The open mode
// creates nothing, so a missing file is an error.
BOOL CKaloTypeTVS600::UpdateFileParameters(const CThermo* thermo, const CString& path)
{
    return RunAvioOperation(*this,
                            [&]() -> BOOL
                            {
                                CFile file;
                                CFileException error;
                                if (!file.Open(path, CFile::modeReadWrite | CFile::typeBinary, &error))
                                {
                                    SetLastFileError(static_cast<DWORD>(error.m_lOsError), path);
                                    return FALSE;
                                }
                                // A file without a valid header is left alone.
                                const std::optional<IriHeader> header = ReadIriHeader(file);
                                if (!header)
                                    return FALSE;
                                uint8_t info[kIriInfoSize];
                                BuildIriInfoBlock(thermo, info);
                                // IdentifyIriCamera finds the model text in this block, so an
                                // update has to patch it just as Save does.
                                PatchInfoBlock(thermo, info);
                                file.Seek(static_cast<LONGLONG>(header->pixelEnd), CFile::begin);
                                file.Write(info, sizeof info);
                                file.Close();
                                return TRUE;
                            });
}

// Files of the TVS600 and sample types need no model text, so the block goes out as it was built.
void CKaloTypeTVS600::PatchInfoBlock(const CThermo*, uint8_t*) const {}

// The sizes include the terminating zero: seven characters and a zero fill the first eight-byte
// slot, and F30 takes four bytes.
void CKaloTypeTVS700::PatchInfoBlock(const CThermo* thermo, uint8_t* block) const
{
    const char* model = nullptr;
    size_t size = 0;
    switch (thermo->m_cameraId)
    {
    case 26:
        model = "TVS-200";
        size = 8;
        break;
    case 30:
        model = "TVS-500";
        size = 8;
        break;
    case 39:
        model = "F30";
        size = 4;
        break;
    default:
        return;
    }
    std::memcpy(block + 624, model, size);
}

// Acts for flag 0 only. The lambda passes on the type's own header check, and false selects
// little-endian order as it does for ReadAvioTiffDirectory.
void CKaloTypeTVS700::FixupFile(const CString& path, int flag)
{
    if (flag == 0)
        ClearAvioTiffTag278(path, false, [this](CFile& file) { return CheckFileHeader(file); });
}

BOOL CKaloTypeTVS600::Load(CThermo* thermo, IIStream* stream, unsigned flags)
{
    return RunAvioOperation(*this,
                            [&]() -> BOOL
                            {
                                thermo->m_typeId = GetId();
                                LoadAvioStreamRecords(thermo, stream, (flags & lfPixels) != 0, kPresetFromStream);
                                // The records may name the camera, so the type's default is
                                // applied after them and only when there is still none.
                                if (thermo->m_cameraId == kNoCamera)
                                    thermo->m_cameraId = GetDefaultCamera();
                                return TRUE;
                            });
}

BOOL CKaloTypeTVS600::Save(const CThermo* thermo, IOStream* stream, const double* temperatures)
{
    return RunAvioOperation(*this,
                            [&]() -> BOOL
                            {
                                SaveAvioStreamRecords(thermo, stream, temperatures);
                                return TRUE;
                            });
}

void CKaloTypeTVS600::RawToTemperature(const CThermo* thermo, double* out, int outStride, const RECT* rect)
{
    AvioRawToTemperature(thermo, out, outStride, rect);
}

void CKaloTypeTVS600::RawBufferToTemperature(const CThermo* thermo, const WORD* raw, int rawStride, double* out,
                                             int outStride, const RECT* rect)
{
    AvioRawBufferToTemperature(thermo, raw, rawStride, out, outStride, rect);
}

// The stored codes already are signals, as Save shows by writing rounded signals as pixels. Raw to
// signal and back are therefore identities, and the whole calibration lies between signal and
// temperature.
KaloConversion CKaloTypeTVS600::GetRawToSignal(const CThermo*)
{
    return AvioIdentity;
}

KaloConversion CKaloTypeTVS600::GetSignalToTemperature(const CThermo*)
{
    return AvioSignalToTemperatureFn;
}

KaloConversion CKaloTypeTVS600::GetTemperatureToSignal(const CThermo*)
{
    return AvioTemperatureToSignalFn;
}

KaloConversion CKaloTypeTVS600::GetSignalToRaw(const CThermo*)
{
    return AvioIdentity;
}

// The placement is the same for every file of these types, so the file is not consulted.
BOOL CKaloTypeTVS600::GetVisualLayerInfo(CFile&, CKaloVisualLayerInfo* info)
{
    if (!info)
        return FALSE;
    SetVgaPhotoPlacement(*info);
    return TRUE;
}

void CKaloTypeTVS600::GetExtensions(const CThermo*, CString* extensions, CString* defaultExtension)
{
    FixedExtensions("iri", "iri", extensions, defaultExtension);
}

void CKaloTypeSample::GetExtensions(const CThermo*, CString* extensions, CString* defaultExtension)
{
    FixedExtensions("zvkample", "zvkample", extensions, defaultExtension);
}

// The offset follows the type: 262 for TVS600 and sample files, 276 for TVS700, matching where
// BuildIriHeader puts the text. The length covers the 17 characters the short and long texts
// share, given as 34 hex digits starting 4176696F. Each pointer may be null.
BOOL CKaloTypeTVS600::GetSignature(int* offset, int* length, int, CString* bytes)
{
    if (offset)
        *offset = m_description[8];
    if (length)
        *length = 17;
    if (bytes)
    {
        bytes->Empty();
        for (int i = 0; i < 17; ++i)
            bytes->AppendFormat("%02X", static_cast<unsigned char>(kIdentification[i]));
    }
    return TRUE;
}

} // namespace quarnet
