/*
 * Stores a thermogram in a document stream by wrapping the format's own file. Save lets the
 * derived type write that file into memory through its CFile overload, puts the bytes into the
 * filebits record and adds the header records behind it. Load walks the records in the order they
 * come, hands the bytes to the CFile overload and applies the other records to the same
 * thermogram. Exceptions on either way end in FailTypeOperation.
 */
#include "kalo/types/KaloTypeFilePersistent.h"

#include "basalt/Stream.h"
#include "kalo/core/Thermo.h"
#include "kalo/types/FormatExtraData.h"
#include "kalo/types/StreamPixelSize.h"
#include "kalo/types/ThermoHeader.h"
#include "win/Exception.h"
#include "win/File.h"

#include <cstdlib>
#include <limits>
#include <memory>

namespace quarnet
{

namespace
{
constexpr UINT kGrowBy = 200000;

// Frees the buffer a CMemFile hands over.
struct FreeDeleter
{
    // CMemFile allocates with malloc by default, so delete would not match.
    void operator()(BYTE* p) const { std::free(p); }
};
} // namespace

BOOL CKaloTypeFilePersistent::Save(const CThermo* thermo, IOStream* stream, const double* temperatures)
{
    try
    {
        stream->BeginCompositeOut();
        CMemFile file(kGrowBy);
        if (!Save(thermo, static_cast<CFile&>(file), temperatures))
            return FALSE;
        // Taken before Detach, which leaves the memory file empty. WriteBin counts in int, so a
        // longer file is refused.
        const ULONGLONG length = file.GetLength();
        if (length > static_cast<ULONGLONG>(std::numeric_limits<int>::max()))
            AfxThrowMemoryException();
        std::unique_ptr<BYTE, FreeDeleter> bytes(file.Detach());
        stream->BeginRecordOut("filebits");
        stream->WriteBin(bytes.get(), static_cast<int>(length), IOStream::e_PackNone);
        SaveThermoHeader(thermo, stream, FALSE);
        // Only a format whose file cannot hold the position gets this record; a default frame is
        // written when there is no position.
        if (!IsFeatureSupported(featureKeepsGps))
        {
            CFormatExtraData extra(thermo->m_gps ? *thermo->m_gps : CGPSFrame());
            extra.Save(stream);
        }
        stream->EndCompositeOut();
        return TRUE;
    }
    catch (...)
    {
        return FailTypeOperation(*this);
    }
}

BOOL CKaloTypeFilePersistent::Load(CThermo* thermo, IIStream* stream, unsigned flags)
{
    try
    {
        StreamPixelSize pixelSize(thermo);
        stream->BeginCompositeIn();
        CString name;
        while (stream->BeginRecordIn(name))
        {
            if (name == "filebits")
            {
                int kind = 0;
                const void* data = nullptr;
                int length = 0;
                stream->ReadValue(kind, data, length);
                if (kind != quarnet::IStream::e_Binary)
                    AfxThrowArchiveException(CArchiveException::badIndex, stream->GetPath());
                // The stream's data stays valid only until its next read: the file gets a copy.
                std::vector<BYTE> bytes(static_cast<const BYTE*>(data), static_cast<const BYTE*>(data) + length);
                CMemFile file(bytes.data(), static_cast<UINT>(bytes.size()));
                if (!Load(thermo, static_cast<CFile&>(file), flags))
                    return FALSE;
                // Taken straight after the file has loaded, because header records behind it may
                // still write to the thermogram; Fits is asked once the records are through.
                pixelSize.Read();
            }
            else if (name == "kalo_extra_data")
            {
                CFormatExtraData extra;
                extra.Load(stream);
                extra.TakeGPSFrame(thermo);
            }
            else if (!LoadThermoHeaderValue(thermo, stream, name))
                stream->SkipRecord();
        }
        if (!pixelSize.Fits())
            AfxThrowArchiveException(CArchiveException::badIndex, stream->GetPath());
        // A stream that sets no type or size fails here without an exception.
        return thermo->m_typeId != 0 && thermo->m_width > 0 && thermo->m_height > 0;
    }
    catch (...)
    {
        return FailTypeOperation(*this);
    }
}

} // namespace quarnet
