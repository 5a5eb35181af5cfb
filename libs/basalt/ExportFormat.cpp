/*
 * Translates between export formats and file extensions through one table, groups the formats, and
 * finds the GDI+ encoder for PNG and JPEG. The encoder lookup needs GDI+ to be started already.
 */
#include "basalt/ExportFormat.h"

#include "basalt/WideText.h"
#include "gdi/GdiPlus.h"

#include <vector>

namespace quarnet
{
namespace
{
struct FormatExt
{
    e_ExportFormat format;
    const char* ext;
};
// Order matters: ExtByFormat returns the first match, so JPEG gives "jpg", while FormatByExt
// accepts "jpeg" as well.
constexpr FormatExt kFormats[] = {
    {EXPORT_PNG, "png"},    {EXPORT_JPEG, "jpg"}, {EXPORT_JPEG, "jpeg"},    {EXPORT_TEXT, "txt"},   {EXPORT_CSV, "csv"},
    {EXPORT_BINARY, "bin"}, {EXPORT_AVI, "avi"},  {EXPORT_METAFILE, "emf"}, {EXPORT_MATLAB, "mat"},
};
} // namespace

e_ExportFormat FormatByExt(const CString& extension)
{
    CString ext = extension;
    ext.Trim();
    // Drops one leading dot, so " .PNG" becomes "png".
    if (!ext.IsEmpty() && ext[0] == '.')
        ext = ext.Mid(1);
    ext.MakeLower();
    for (const FormatExt& f : kFormats)
        if (ext == f.ext)
            return f.format;
    return EXPORT_NONE;
}

CString ExtByFormat(e_ExportFormat format)
{
    for (const FormatExt& f : kFormats)
        if (f.format == format)
            return f.ext;
    return CString();
}

bool IsPictureFormat(e_ExportFormat format)
{
    return format == EXPORT_PNG || format == EXPORT_JPEG || format == EXPORT_METAFILE;
}
bool IsFormatWithPlacement(int format)
{
    // The picture formats plus AVI.
    return format == EXPORT_PNG || format == EXPORT_JPEG || format == EXPORT_METAFILE || format == EXPORT_AVI;
}

bool GetCodecClsid(int format, CLSID* clsid)
{
    const char* mime = format == EXPORT_PNG ? "image/png" : format == EXPORT_JPEG ? "image/jpeg" : nullptr;
    if (!mime || !clsid)
        return false;
    UINT count = 0, size = 0;
    if (Gdiplus::GetImageEncodersSize(&count, &size) != Gdiplus::Ok || count == 0 || size == 0)
        return false;
    // The size is in bytes and exceeds count structures, because the strings that MimeType and its
    // neighbours point to lie in the same block. The block must therefore outlive the loop.
    std::vector<unsigned char> block(size);
    auto* codecs = reinterpret_cast<Gdiplus::ImageCodecInfo*>(block.data());
    if (Gdiplus::GetImageEncoders(count, size, codecs) != Gdiplus::Ok)
        return false;
    for (UINT i = 0; i < count; ++i)
        if (codecs[i].MimeType && WideToUtf8String(codecs[i].MimeType) == mime)
        {
            *clsid = codecs[i].Clsid;
            return true;
        }
    return false;
}
} // namespace quarnet
