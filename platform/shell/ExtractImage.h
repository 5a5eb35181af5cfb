#pragma once
// Thumbnail extraction as the desktop asks for it: an object that is given a file (through
// IPersistFile::Load), told where and how big the picture is to be (GetLocation) and then asked
// for the bitmap (Extract). IExtractImage2 adds the file date the thumbnail cache compares.

#include "com/Unknown.h"
#include "gdi/Gdi.h"
#include "win/Types.h"

extern const IID IID_IExtractImage;
extern const IID IID_IExtractImage2;

// Flags of GetLocation: asked in the call, answered in the same word.
constexpr DWORD IEIFLAG_ASYNC = 0x0001;    // the caller extracts on a background thread
constexpr DWORD IEIFLAG_CACHE = 0x0002;    // the caller may cache the thumbnail
constexpr DWORD IEIFLAG_ASPECT = 0x0004;   // keep the aspect ratio
constexpr DWORD IEIFLAG_OFFLINE = 0x0008;  // use only what is available offline
constexpr DWORD IEIFLAG_GLEAM = 0x0010;    // add a gleam
constexpr DWORD IEIFLAG_SCREEN = 0x0020;   // render for the screen
constexpr DWORD IEIFLAG_ORIGSIZE = 0x0040; // keep the original size when smaller
constexpr DWORD IEIFLAG_NOSTAMP = 0x0080;  // no icon overlay
constexpr DWORD IEIFLAG_NOBORDER = 0x0100; // no border
constexpr DWORD IEIFLAG_QUALITY = 0x0200;  // slower, better rendering
constexpr DWORD IEIFLAG_REFRESH = 0x0400;  // the cached picture is out of date

// The priority the caller proposes for extraction work.
constexpr DWORD IEI_PRIORITY_MAX = 0xFFFFFFFF;
constexpr DWORD IEI_PRIORITY_MIN = 0;
constexpr DWORD IEI_PRIORITY_NORMAL = 0x7FFFFFFF;

struct IExtractImage : public IUnknown
{
    STDMETHOD(GetLocation)
    (LPWSTR pszPathBuffer, DWORD cch, DWORD* pdwPriority, const SIZE* prgSize, DWORD dwRecClrDepth,
     DWORD* pdwFlags) = 0;
    STDMETHOD(Extract)(HBITMAP* phBmpImage) = 0;

protected:
    ~IExtractImage() = default;
};

struct IExtractImage2 : public IExtractImage
{
    STDMETHOD(GetDateStamp)(FILETIME* pDateStamp) = 0;

protected:
    ~IExtractImage2() = default;
};

QUARNET_INTERFACE_ID(IExtractImage, IID_IExtractImage)
QUARNET_INTERFACE_ID(IExtractImage2, IID_IExtractImage2)
