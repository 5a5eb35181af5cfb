#pragma once
// Export formats, as bits so that a file filter can offer a set of them.

#include "win/Guid.h"
#include "win/String.h"

namespace quarnet
{
enum e_ExportFormat
{
    EXPORT_NONE = 0,
    EXPORT_PNG = 1,
    EXPORT_JPEG = 2,
    EXPORT_TEXT = 4, // tab-separated text
    EXPORT_CSV = 8,
    EXPORT_BINARY = 16,
    EXPORT_AVI = 32,
    EXPORT_METAFILE = 64, // vector picture
    EXPORT_MATLAB = 128,
};

// The format a file extension names ("png", ".PNG", "csv" ...); EXPORT_NONE for any other.
e_ExportFormat FormatByExt(const CString& extension);
// The extension (without the dot) of one format; empty for none.
CString ExtByFormat(e_ExportFormat format);
// Whether a format is a picture (PNG, JPEG, metafile).
bool IsPictureFormat(e_ExportFormat format);
// Whether the export of a format lays a picture out (PNG, JPEG, metafile, AVI), so that a
// placement and the palette scale are asked for.
bool IsFormatWithPlacement(int format);
// The picture encoder of PNG and JPEG (by the encoder's MIME type); false for other formats or
// when no such encoder is installed.
bool GetCodecClsid(int format, CLSID* clsid);
} // namespace quarnet
