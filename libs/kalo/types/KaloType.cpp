/*
 * Gives an image format its default behaviour and holds helpers that formats share. The stream
 * overloads of Load and Save hand over to the universal type, while the path overloads open a file
 * and pass it to the CFile overload that a format must implement. Work that may throw runs inside
 * RunTypeOperation, so an exception ends up as the type's last-error text and the caller sees
 * FALSE. Optional abilities answer FALSE, 0 or null until a format overrides them.
 */
#include "kalo/types/KaloType.h"
#include "kalo/types/RawRange.h"

#include "basalt/IStreamBinary.h"
#include "basalt/Stream.h"
#include "basalt/TempSiblingFile.h"
#include "basalt/TranslatorCSV.h"
#include "kalo/core/Thermo.h"
#include "kalo/types/Kalo.h"
#include "kalo/types/KaloCamera.h"
#include "kalo/types/KaloException.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <exception>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace quarnet
{

BOOL FailTypeOperation(const CKaloType& type)
{
    try
    {
        // Brings back the exception that the caller's catch block is handling, so one set of typed
        // handlers can sort it. Outside a catch block there is nothing to rethrow and the program
        // would terminate.
        throw;
    }
    catch (CKaloException*)
    {
        // Passed on undeleted: the same object reaches the caller, who takes over its disposal.
        throw;
    }
    catch (CException* e)
    {
        // The text has to be taken before Delete, after which e must not be used.
        type.SetLastError(e);
        e->Delete();
        if (type.GetLastError().IsEmpty())
            type.SetLastError(CString("The file is damaged or incomplete."));
    }
    catch (const std::bad_alloc&)
    {
        // std::bad_alloc derives from std::exception, so its handler must stand before the general
        // one or its fixed text would not be reached.
        type.SetLastError(CString("Out of memory."));
    }
    catch (const std::exception& e)
    {
        type.SetLastError(CString(e.what()));
    }
    return FALSE;
}

// Bases are destroyed in reverse order, so the critical section also outlives the error texts that
// hold its address.
CKaloType::CKaloType(int orderKey) : super_base(orderKey), IErrorInfoSeparatedByThread(&m_typeLock) {}

CKaloType::~CKaloType() = default;

void CKaloType::EnumCameras(std::set<ECameraId>&, ECameraId*) {}

BOOL CKaloType::GetCompanionExtension(CString*)
{
    return FALSE;
}

void CKaloType::SetStreamNotSupported()
{
    CString text;
    // A translation of IR001 must keep the single %s, which takes the display name.
    text.Format(TranslateText("IR001", "Stream operations are not supported by %s format.").GetString(),
                GetDisplayName().GetString());
    SetLastError(text);
}

BOOL CKaloType::Load(CThermo* thermo, IIStream* stream, unsigned flags)
{
    CKaloType* universal = CKalo::GetType(kTypeUniversal);
    // The comparison with this stops endless recursion when the universal type itself inherits
    // this method. A failure of the delegated call is not copied into this type's last error.
    if (universal && universal != this)
        return universal->Load(thermo, stream, flags);
    SetStreamNotSupported();
    return FALSE;
}

BOOL CKaloType::Load(CThermo* thermo, const CString& path, unsigned flags)
{
    CFile file;
    CFileException error;
    // Other readers may share the file while it is loaded, but writers are kept out. A failed open
    // is reported through the error object, so it is handled here without an exception.
    if (!file.Open(path, CFile::modeRead | CFile::shareDenyWrite | CFile::osSequentialScan | CFile::typeBinary, &error))
    {
        SetLastError(&error);
        return FALSE;
    }
    return RunTypeOperation(*this, [&] { return Load(thermo, file, flags); });
}

BOOL CKaloType::LoadCalibration(IIStream* stream)
{
    return RunTypeOperation(*this,
                            [&]
                            {
                                // Passes over the one record that SaveCalibration writes, which
                                // keeps reader and writer in step. A null stream counts as
                                // success.
                                if (stream)
                                    stream->SkipRecord();
                                return TRUE;
                            });
}

CRefcountPtr<IRefCounterBase> CKaloType::CreateMetaData(CFile&, int)
{
    SetLastError(CString("Not supported"));
    return nullptr;
}

CKaloType* CKaloType::GetPersistenceType()
{
    return this;
}

BOOL CKaloType::Save(const CThermo* thermo, IOStream* stream, const double* temperatures)
{
    CKaloType* universal = CKalo::GetType(kTypeUniversal);
    if (universal && universal != this)
        return universal->Save(thermo, stream, temperatures);
    SetStreamNotSupported();
    return FALSE;
}

BOOL CKaloType::Save(const CThermo* thermo, const CString& path, const double* temperatures)
{
    return RunTypeOperation(
        *this,
        [&]
        {
            // The new file is written beside the target and replaces it only when it
            // is complete, so a failed save leaves the original as it was.
            CTempSiblingFile temp(path);
            // Declared after temp, so an early exit or an exception destroys, and thereby closes,
            // the file before the destructor of temp runs.
            CFile file;
            CFileException error;
            if (!file.Open(temp.m_tempPath,
                           CFile::modeCreate | CFile::modeWrite | CFile::osSequentialScan | CFile::typeBinary, &error))
            {
                // The message names the path the caller asked for, not the temporary one.
                SetLastFileError(static_cast<DWORD>(error.m_lOsError), path);
                return FALSE;
            }
            const BOOL saved = Save(thermo, file, temperatures);
            // Closed on success and failure alike, and before Commit, so that the replacement
            // works on a file no longer open here.
            file.Close();
            if (!saved)
                return FALSE;
            temp.Commit();
            return TRUE;
        });
}

BOOL CKaloType::SaveCalibration(const CThermo*, IOStream* stream)
{
    return RunTypeOperation(*this,
                            [&]
                            {
                                // Writes an empty item as a placeholder, so that LoadCalibration
                                // has a record to skip.
                                if (stream)
                                    stream->WriteValue(IStream::e_Nothing, nullptr, 0, IOStream::e_PackDefault);
                                return TRUE;
                            });
}

void CKaloType::FixupFile(const CString&, int) {}

double CKaloType::GetPixelTemperature(const CThermo* thermo, int x, int y)
{
    if (!thermo || !thermo->m_raw || x < 0 || y < 0 || x >= thermo->m_width || y >= thermo->m_height)
        return InvalidTemperature();
    // Rows are RawDataWidth apart, which can exceed m_width by a padding column. With a width of 5
    // and raw rows of 6, pixel (2, 3) is at 3 * 6 + 2 = 20.
    const double raw = thermo->m_raw[static_cast<size_t>(y) * thermo->RawDataWidth() + x];
    const double signal = GetRawToSignal(thermo)(thermo, &raw);
    return GetSignalToTemperature(thermo)(thermo, &signal);
}

int CKaloType::GetVisualCapabilities()
{
    return 0;
}

int CKaloType::GetFileVisualCapabilities(CFile&)
{
    return 0;
}

CDIBWrapper* CKaloType::LoadVisualImage(CFile&)
{
    return nullptr;
}

BOOL CKaloType::GetVisualLayerInfo(CFile&, CKaloVisualLayerInfo*)
{
    return FALSE;
}

int CKaloType::GetVendorData(const CThermo*)
{
    return 0;
}

CString CKaloType::GetCameraName(const CThermo* thermo)
{
    if (thermo)
        if (CKaloCamera* camera = CKalo::GetCamera(thermo->m_cameraId, FALSE))
            return camera->GetModel(thermo);
    std::set<ECameraId> cameras;
    ECameraId defaultCamera = kNoCamera;
    EnumCameras(cameras, &defaultCamera);
    // Without a known camera in the thermogram, a camera model is given only when the format lists
    // exactly one; otherwise the format's own name has to do.
    if (cameras.size() == 1)
        if (CKaloCamera* camera = CKalo::GetCamera(defaultCamera, FALSE))
            return camera->GetModel(nullptr);
    return GetName();
}

CString CKaloType::GetDisplayName()
{
    return GetName();
}

BOOL CKaloType::IsFeatureSupported(int)
{
    return FALSE;
}

int CKaloType::GetPixelValueType(const CThermo*)
{
    return 1;
}

unsigned CKaloType::GetEditableParameters()
{
    return kDefaultEditableParameters;
}

BOOL CKaloType::AcceptsExtension(const CThermo* thermo, const CString& extension)
{
    CString wanted(extension);
    // Only the wanted extension is lowered, so GetExtensions must supply its list in lower case.
    wanted.MakeLower();
    CString list;
    GetExtensions(thermo, &list, nullptr);
    // Without this test the loop would find one empty item in an empty list and accept files
    // without an extension.
    if (list.IsEmpty())
        return FALSE;
    // Items are compared whole; an empty item (a leading ';') stands for "no extension".
    int start = 0;
    // The comparison includes the length itself, so an empty item after a trailing ';' is seen
    // too. For ";abc" the items are "" at 0 and "abc" at 1, then start becomes 5 and the loop
    // ends.
    while (start <= list.GetLength())
    {
        int end = list.Find(';', start);
        if (end < 0)
            end = list.GetLength();
        if (list.Mid(start, end - start) == wanted)
            return TRUE;
        start = end + 1;
    }
    return FALSE;
}

BOOL CKaloType::GetSignature(int*, int*, int, CString*)
{
    return FALSE;
}

void CKaloType::AfterLoad(CThermo*) {}

BOOL CKaloType::LoadNotations(const CString&, IKaloNotationsLoader**)
{
    return FALSE;
}

BOOL CKaloType::ReadVoiceComment(CFile&, KaloSound*, CString*)
{
    return FALSE;
}

void FindRawRange(const WORD* raw, size_t stride, int width, int height, WORD* lo, WORD* hi)
{
    // Inverted start values let the first pixel replace both. An image without pixels therefore
    // answers low 0xFFFF and high 0.
    WORD low = 0xFFFF, high = 0;
    const size_t w = static_cast<size_t>(std::max(width, 0));
#if defined(__SSE2__)
    // The baseline instruction set compares signed 16-bit lanes only: the values are moved by
    // 0x8000, which keeps their order, and moved back at the end.
    const __m128i flip = _mm_set1_epi16(static_cast<short>(0x8000));
    // These are the start values 0xFFFF and 0 after the move by 0x8000, so lanes that meet no
    // pixel stay neutral.
    __m128i lows = _mm_set1_epi16(0x7FFF), highs = _mm_set1_epi16(static_cast<short>(0x8000));
    __m128i lows2 = lows, highs2 = highs;
#endif
    for (int y = 0; y < height && w > 0; ++y)
    {
        const WORD* row = raw + static_cast<size_t>(y) * stride;
        size_t x = 0;
#if defined(__SSE2__)
        // Takes 16 pixels a step and leaves the rest of the row to the scalar loop: for a width of
        // 37, pixels 0 to 31 go here and 32 to 36 below. Unaligned loads are needed because a row
        // may start at any address.
        for (; x + 16 <= w; x += 16)
        {
            const __m128i a = _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(row + x)), flip);
            const __m128i b = _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(row + x + 8)), flip);
            lows = _mm_min_epi16(lows, a);
            highs = _mm_max_epi16(highs, a);
            lows2 = _mm_min_epi16(lows2, b);
            highs2 = _mm_max_epi16(highs2, b);
        }
#endif
        for (; x < w; ++x)
        {
            low = std::min(low, row[x]);
            high = std::max(high, row[x]);
        }
    }
#if defined(__SSE2__)
    // The aligned store below requires 16-byte alignment.
    alignas(16) int16_t lanes[2][8];
    _mm_store_si128(reinterpret_cast<__m128i*>(lanes[0]), _mm_xor_si128(_mm_min_epi16(lows, lows2), flip));
    _mm_store_si128(reinterpret_cast<__m128i*>(lanes[1]), _mm_xor_si128(_mm_max_epi16(highs, highs2), flip));
    for (int i = 0; i < 8; ++i)
    {
        low = std::min(low, static_cast<WORD>(lanes[0][i]));
        high = std::max(high, static_cast<WORD>(lanes[1][i]));
    }
#endif
    *lo = low;
    *hi = high;
}

void StoreRawRange(CThermo* thermo)
{
    FindRawRange(thermo->m_raw, static_cast<size_t>(thermo->RawDataWidth()), thermo->m_width, thermo->m_height,
                 &thermo->m_rawMin, &thermo->m_rawMax);
}

void ThrowBadFile(const IStream* stream)
{
    AfxThrowArchiveException(CArchiveException::badIndex, stream->GetPath().GetString());
}

void ThrowBadFile(const CFile& file)
{
    AfxThrowArchiveException(CArchiveException::badIndex, file.GetFilePath());
}

void FixedExtensions(const char* list, const char* defaultExtension, CString* extensions, CString* defaultOut)
{
    if (extensions)
        *extensions = list;
    if (defaultOut)
        *defaultOut = defaultExtension;
}

bool IsRecordNameItem(const CIStreamBinary& in, const char* recordName)
{
    const size_t size = std::strlen(recordName) + 1;
    // Kind and length are tested first, so memcmp stays within the item, and a longer name that
    // merely begins alike does not match.
    return in.GetItemKind() == IStream::e_RecordName && in.GetItemLength() == static_cast<int>(size) &&
           std::memcmp(in.GetItemData(), recordName, size) == 0;
}

BOOL LeadingRecordSignature(const char* recordName, int* offset, int* length, CString* bytes)
{
    const int n = static_cast<int>(std::strlen(recordName));
    if (offset)
        *offset = 8;
    if (length)
        *length = n;
    if (bytes)
    {
        bytes->Empty();
        // The cast to unsigned char prevents sign extension, which would print a byte above 0x7F
        // as eight digits. "AB" gives "4142".
        for (int i = 0; i < n; ++i)
            bytes->AppendFormat("%02X", static_cast<unsigned char>(recordName[i]));
    }
    return TRUE;
}

} // namespace quarnet
