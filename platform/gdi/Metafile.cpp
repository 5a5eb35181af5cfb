#include "gdi/Metafile.h"

namespace
{
thread_local const char* t_error = "";
}

HDC CreateEnhMetaFile(HDC, LPCSTR, const RECT*, LPCSTR)
{
    t_error = "Metafiles are not available yet.";
    return nullptr;
}
HENHMETAFILE CloseEnhMetaFile(HDC)
{
    return nullptr;
}
BOOL DeleteEnhMetaFile(HENHMETAFILE)
{
    return FALSE;
}
HENHMETAFILE GetEnhMetaFile(LPCSTR)
{
    return nullptr;
}
HENHMETAFILE CopyEnhMetaFile(HENHMETAFILE, LPCSTR)
{
    return nullptr;
}
UINT GetEnhMetaFileBits(HENHMETAFILE, UINT, LPBYTE)
{
    return 0;
}
HENHMETAFILE SetEnhMetaFileBits(UINT, const BYTE*)
{
    return nullptr;
}
UINT GetEnhMetaFileHeader(HENHMETAFILE, UINT, ENHMETAHEADER*)
{
    return 0;
}
BOOL PlayEnhMetaFile(HDC, HENHMETAFILE, const RECT*)
{
    return FALSE;
}
const char* quarnet::gdi::GetMetafileError()
{
    return t_error;
}
