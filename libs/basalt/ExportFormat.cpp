#include "basalt/ExportFormat.h"

namespace quarnet
{
namespace
{
struct FormatExt
{
    e_ExportFormat format;
    const char* ext;
};
constexpr FormatExt kFormats[] = {
    {EXPORT_PNG, "png"},  {EXPORT_JPEG, "jpg"},   {EXPORT_JPEG, "jpeg"},    {EXPORT_TEXT, "txt"}, {EXPORT_CSV, "csv"},
    {EXPORT_BINARY, "bin"}, {EXPORT_AVI, "avi"}, {EXPORT_METAFILE, "emf"}, {EXPORT_MATLAB, "mat"},
};
} // namespace

e_ExportFormat FormatByExt(const CString& extension)
{
    CString ext = extension;
    ext.Trim();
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
} // namespace quarnet
