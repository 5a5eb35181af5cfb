/*
 * Offers GDI+ drawing in two layers: flat functions that work on native objects through pointers
 * and return a status, and classes that each hold one such native pointer. Coordinates pass
 * through the world transform to page space, and from there through the page unit and scale to
 * device pixels. A class object keeps its latest failure in lastResult until GetLastStatus hands
 * it out and clears it. Startup comes before other calls and shutdown after the last object is
 * gone. Saving a picture needs an encoder's CLSID, which the codec lists supply.
 */
#pragma once
// The GDI+ subset the system calls: the flat functions and the classes over them (namespace
// Gdiplus). Graphics over a device context or a bitmap with page unit, world transform,
// interpolation and pixel-offset modes; bitmaps from DIBs, streams, files and GDI bitmaps,
// LockBits, GetPixel, GetHBITMAP; DrawImage; the picture codecs of gdi/Picture.h with their
// ImageCodecInfo lists. Vector drawing: paths (lines, cardinal curves, rectangles, ellipses,
// polygons), matrices, pens with joins and custom caps, solid brushes, strings in the device
// context's font, under any world transform, anti-aliased or not. Pictures under a rotating or
// shearing world transform are not drawn (NotImplemented).

#include "com/Stream.h"
#include "gdi/Gdi.h"

#include <cstdint>

// Pixel formats are global names, as with the system's GDI+: bits 8-15 give the bits per pixel.
typedef int PixelFormat;
// The flags sit above bit 15 and combine with the bit count and a low-byte index.
// PixelFormat32bppARGB, 0x0026200A, is Canonical + Alpha + GDI (0x00260000), 32 bits per pixel
// (0x2000) and index 10.
constexpr PixelFormat PixelFormatIndexed = 0x00010000;
constexpr PixelFormat PixelFormatGDI = 0x00020000;
constexpr PixelFormat PixelFormatAlpha = 0x00040000;
constexpr PixelFormat PixelFormatPAlpha = 0x00080000;
constexpr PixelFormat PixelFormatExtended = 0x00100000;
constexpr PixelFormat PixelFormatCanonical = 0x00200000;
// Undefined and DontCare share the value 0, so a function that receives it cannot tell them apart;
// GetPixelFormatSize yields 0 bits for both.
constexpr PixelFormat PixelFormatUndefined = 0;
constexpr PixelFormat PixelFormatDontCare = 0;
// The three indexed formats store palette positions, not colours, so their pixels mean nothing
// without the picture's ColorPalette. With 1, 4 and 8 bits they can address at most 2, 16 and 256
// entries.
constexpr PixelFormat PixelFormat1bppIndexed = 0x00030101;
constexpr PixelFormat PixelFormat4bppIndexed = 0x00030402;
constexpr PixelFormat PixelFormat8bppIndexed = 0x00030803;
constexpr PixelFormat PixelFormat16bppGrayScale = 0x00101004;
constexpr PixelFormat PixelFormat16bppRGB555 = 0x00021005;
constexpr PixelFormat PixelFormat16bppRGB565 = 0x00021006;
constexpr PixelFormat PixelFormat16bppARGB1555 = 0x00061007;
constexpr PixelFormat PixelFormat24bppRGB = 0x00021808;
// Takes 32 bits per pixel like the ARGB formats but lacks the alpha flag: the fourth byte is
// padding, so its content must not be read as opacity.
constexpr PixelFormat PixelFormat32bppRGB = 0x00022009;
constexpr PixelFormat PixelFormat32bppARGB = 0x0026200A;
// Colour channels are stored already multiplied by alpha: half-transparent white (alpha 128) holds
// 128 in each channel, where PixelFormat32bppARGB holds 255. Mixing up the two formats makes
// translucent pixels too dark or too bright.
constexpr PixelFormat PixelFormat32bppPARGB = 0x000E200B;
constexpr PixelFormat PixelFormat48bppRGB = 0x0010300C;
constexpr PixelFormat PixelFormat64bppARGB = 0x0034400D;
constexpr PixelFormat PixelFormat64bppPARGB = 0x001A400E;
// Returns bits per pixel, not bytes. For PixelFormat24bppRGB, 0x00021808 shifted right by 8 is
// 0x218, and the mask leaves 0x18, which is 24. The mask is needed to drop the flag bits above.
inline UINT GetPixelFormatSize(PixelFormat format)
{
    return (static_cast<UINT>(format) >> 8) & 0xFF;
}

namespace Gdiplus
{

// Single precision: whole numbers are exact only up to 16,777,216, so very large coordinates lose
// their low digits when they go through the REAL functions.
typedef float REAL;
typedef DWORD ARGB;
using ::PixelFormat;

// The enumerations are int-sized, as the interface passes them: a value outside the named ones,
// which callers may pass and the functions refuse, is no undefined behaviour.
enum Status : int
{
    // Must stay 0 and the only success value: the SetStatus helpers of the classes treat whatever
    // differs from Ok as a failure to remember.
    Ok = 0,
    GenericError = 1,
    InvalidParameter = 2,
    OutOfMemory = 3,
    ObjectBusy = 4,
    InsufficientBuffer = 5,
    NotImplemented = 6,
    Win32Error = 7,
    WrongState = 8,
    Aborted = 9,
    FileNotFound = 10,
    ValueOverflow = 11,
    AccessDenied = 12,
    UnknownImageFormat = 13,
    FontFamilyNotFound = 14,
    FontStyleNotFound = 15,
    NotTrueTypeFont = 16,
    UnsupportedGdiplusVersion = 17,
    GdiplusNotInitialized = 18,
    PropertyNotFound = 19,
    PropertyNotSupported = 20
};
// The Gp names of enumerations and geometry structs are aliases, not separate types, so the class
// methods can hand their arguments and results to the flat functions without casts.
typedef Status GpStatus;

enum Unit : int
{
    UnitWorld = 0,
    UnitDisplay = 1,
    UnitPixel = 2,
    UnitPoint = 3,
    UnitInch = 4,
    UnitDocument = 5,
    UnitMillimeter = 6
};
typedef Unit GpUnit;

// The quality levels are not in rising order of value: NearestNeighbor is 5, above Bicubic at 4,
// so modes must be compared by name and not with less-than or greater-than.
enum InterpolationMode : int
{
    InterpolationModeInvalid = -1,
    InterpolationModeDefault = 0,
    InterpolationModeLowQuality = 1,
    InterpolationModeHighQuality = 2,
    InterpolationModeBilinear = 3,
    InterpolationModeBicubic = 4,
    InterpolationModeNearestNeighbor = 5,
    InterpolationModeHighQualityBilinear = 6,
    InterpolationModeHighQualityBicubic = 7
};

// Decides where a pixel lies relative to the coordinates. With None its centre is at the whole
// number, so pixel 0 spans -0.5 to 0.5; with Half it spans 0 to 1. The choice shifts scaled
// pictures and filled edges by half a pixel.
enum PixelOffsetMode : int
{
    PixelOffsetModeInvalid = -1,
    PixelOffsetModeDefault = 0,
    PixelOffsetModeHighSpeed = 1,
    PixelOffsetModeHighQuality = 2,
    PixelOffsetModeNone = 3,
    PixelOffsetModeHalf = 4
};

// Prepend applies the new operation to a point before the existing matrix, Append after it. With
// an existing scale by 2 and a new translation by 10, x = 1 becomes (1 + 10) * 2 = 22 when
// prepended and 1 * 2 + 10 = 12 when appended.
enum MatrixOrder : int
{
    MatrixOrderPrepend = 0,
    MatrixOrderAppend = 1
};
typedef MatrixOrder GpMatrixOrder;

enum SmoothingMode : int
{
    SmoothingModeInvalid = -1,
    SmoothingModeDefault = 0,
    SmoothingModeHighSpeed = 1,
    SmoothingModeHighQuality = 2,
    SmoothingModeNone = 3,
    SmoothingModeAntiAlias = 4
};

enum LineJoin : int
{
    LineJoinMiter = 0,
    LineJoinBevel = 1,
    LineJoinRound = 2
};

// The plain caps are fully described by their value. LineCapCustom stands for a shape made of
// paths, which a pen receives through GdipSetPenCustomStartCap or GdipSetPenCustomEndCap.
enum LineCap : int
{
    LineCapFlat = 0,
    LineCapSquare = 1,
    LineCapRound = 2,
    LineCapTriangle = 3,
    LineCapCustom = 0xff
};
typedef LineCap GpLineCap;

// Alternate fills where a ray to the outside crosses the outline an odd number of times, Winding
// where the signed crossings do not sum to 0. Two nested squares drawn in the same direction give
// 2 crossings in the inner one: a hole with Alternate, filled with Winding.
enum FillMode : int
{
    FillModeAlternate = 0,
    FillModeWinding = 1
};
typedef FillMode GpFillMode;

// Near and Far are relative, not left and right: the same values serve for placing text along the
// line and for placing the block of lines from top to bottom.
enum StringAlignment : int
{
    StringAlignmentNear = 0,
    StringAlignmentCenter = 1,
    StringAlignmentFar = 2
};

// Values are bits to be combined, as BoldItalic = 1 | 2 shows; bold underlined is 1 | 4 = 5, which
// has no name here. Font functions therefore take the style as a plain INT.
enum FontStyle : int
{
    FontStyleRegular = 0,
    FontStyleBold = 1,
    FontStyleItalic = 2,
    FontStyleBoldItalic = 3,
    FontStyleUnderline = 4,
    FontStyleStrikeout = 8
};

// Independent bits: text that neither wraps nor is cut needs 0x1000 | 0x4000 = 0x5000.
enum StringFormatFlags : int
{
    StringFormatFlagsNoWrap = 0x00001000,
    StringFormatFlagsNoClip = 0x00004000
};

enum CoordinateSpace : int
{
    CoordinateSpaceWorld = 0,
    CoordinateSpacePage = 1,
    CoordinateSpaceDevice = 2
};

// Bits for the flags argument of LockBits; reading and writing is 1 | 2 = 3. With UserInputBuf the
// caller fills in Scan0 and Stride of the BitmapData before the lock, so that the pixels go to its
// own buffer.
enum ImageLockMode : int
{
    ImageLockModeRead = 1,
    ImageLockModeWrite = 2,
    ImageLockModeUserInputBuf = 4
};

// The colour table of an indexed picture: Count entries of 0xAARRGGBB (the array is declared
// with one entry; callers allocate room for Count).
enum PaletteFlags : int
{
    PaletteFlagsHasAlpha = 0x0001,
    PaletteFlagsGrayScale = 0x0002,
    PaletteFlagsHalftone = 0x0004
};
// Entries runs past its declared end, so sizeof covers a single colour only. A palette of 256
// colours needs 8 bytes for Flags and Count plus 256 * 4, that is 1032 bytes.
struct ColorPalette
{
    UINT Flags;
    UINT Count;
    ARGB Entries[1];
};

// Describes the pixels between LockBits and UnlockBits. Row y starts at Scan0 + y * Stride bytes,
// and Scan0 must not be used once the bits are unlocked.
struct BitmapData
{
    UINT Width;
    UINT Height;
    // Bytes from one row to the next, which may exceed the bytes used: 5 pixels of 24 bits take 15
    // bytes but a stride of 16. It is signed because bottom-up pictures have a negative stride,
    // with Scan0 at the top row.
    INT Stride;
    // The member has the same name as the type and hides it within the struct, hence the plain
    // INT, which is what PixelFormat is underneath.
    INT PixelFormat; // a Gdiplus::PixelFormat value
    void* Scan0;
    UINT_PTR Reserved;
};

// A value type around a single 0xAARRGGBB number. Alpha 255 is opaque and 0 is fully transparent;
// a default Color is opaque black.
class Color
{
public:
    Color() : m_argb(0xFF000000) {}
    Color(BYTE r, BYTE g, BYTE b) : m_argb(MakeARGB(255, r, g, b)) {}
    Color(BYTE a, BYTE r, BYTE g, BYTE b) : m_argb(MakeARGB(a, r, g, b)) {}
    // Implicit, so a plain number passes wherever a Color is expected. The top byte is taken as
    // alpha: 0x00FF0000 is fully transparent red, not opaque red. A COLORREF is also a 32-bit
    // number but has another channel order, and must come in through SetFromCOLORREF.
    Color(ARGB argb) : m_argb(argb) {}
    BYTE GetA() const { return static_cast<BYTE>(m_argb >> 24); }
    BYTE GetR() const { return static_cast<BYTE>(m_argb >> 16); }
    BYTE GetG() const { return static_cast<BYTE>(m_argb >> 8); }
    BYTE GetB() const { return static_cast<BYTE>(m_argb); }
    BYTE GetAlpha() const { return GetA(); }
    BYTE GetRed() const { return GetR(); }
    BYTE GetGreen() const { return GetG(); }
    BYTE GetBlue() const { return GetB(); }
    ARGB GetValue() const { return m_argb; }
    void SetValue(ARGB argb) { m_argb = argb; }
    // COLORREF keeps red in the lowest byte (0x00BBGGRR), so the channels are taken apart and put
    // together again. Red, 0x000000FF, becomes 0xFFFF0000. COLORREF has no alpha, and the result
    // is made opaque.
    void SetFromCOLORREF(COLORREF c) { m_argb = MakeARGB(255, GetRValue(c), GetGValue(c), GetBValue(c)); }
    // Alpha is dropped without blending: half-transparent red, 0x80FF0000, gives the same
    // 0x000000FF as opaque red.
    COLORREF ToCOLORREF() const { return RGB(GetR(), GetG(), GetB()); }
    // The bytes are widened to ARGB before shifting, because a BYTE would otherwise be promoted to
    // signed int, where 255 << 24 does not fit. (255, 16, 32, 48) gives 0xFF102030.
    static ARGB MakeARGB(BYTE a, BYTE r, BYTE g, BYTE b)
    {
        return (static_cast<ARGB>(a) << 24) | (static_cast<ARGB>(r) << 16) | (static_cast<ARGB>(g) << 8) | b;
    }
    // The fixed underlying type lets these names convert to Color through the ARGB constructor.
    // Transparent is white with alpha 0, so ToCOLORREF turns it into plain white.
    enum : ARGB
    {
        Black = 0xFF000000,
        White = 0xFFFFFFFF,
        Transparent = 0x00FFFFFF
    };

private:
    ARGB m_argb;
};

// Has no constructor, unlike PointF; the members start at 0 and are set one by one or with a
// braced list.
struct Point
{
    INT X = 0;
    INT Y = 0;
};
typedef Point GpPoint;
struct PointF
{
    PointF() = default;
    PointF(REAL x, REAL y) : X(x), Y(y) {}
    REAL X = 0;
    REAL Y = 0;
};
typedef PointF GpPointF;
// Holds a size, not a right and bottom edge as the GDI RECT does. Rect(10, 20, 30, 40) reaches to
// x = 40 and y = 60; passing edges instead of sizes would make it too large.
struct Rect
{
    Rect() = default;
    Rect(INT x, INT y, INT w, INT h) : X(x), Y(y), Width(w), Height(h) {}
    INT X = 0;
    INT Y = 0;
    INT Width = 0;
    INT Height = 0;
};
typedef Rect GpRect;
struct RectF
{
    RectF() = default;
    RectF(REAL x, REAL y, REAL w, REAL h) : X(x), Y(y), Width(w), Height(h) {}
    REAL X = 0;
    REAL Y = 0;
    REAL Width = 0;
    REAL Height = 0;
};
typedef RectF GpRectF;

// Codec lists: filled in one block (records, then their strings and signatures).
enum ImageCodecFlags : int
{
    ImageCodecFlagsEncoder = 0x00000001,
    ImageCodecFlagsDecoder = 0x00000002,
    ImageCodecFlagsSupportBitmap = 0x00000004,
    ImageCodecFlagsBuiltin = 0x00010000,
    ImageCodecFlagsSystem = 0x00020000
};

// The string and signature pointers lead into the same block as the records. A record copied out
// of the list becomes useless when the block is freed, so copy the Clsid or the strings themselves
// to keep them.
struct ImageCodecInfo
{
    CLSID Clsid;
    GUID FormatID;
    const WCHAR* CodecName;
    const WCHAR* DllName;
    const WCHAR* FormatDescription;
    const WCHAR* FilenameExtension;
    const WCHAR* MimeType;
    DWORD Flags;
    DWORD Version;
    // SigPattern and SigMask each hold SigCount * SigSize bytes, one signature after the other:
    // with 2 signatures of 6 bytes the second starts at offset 6. A file header matches if its
    // bytes, masked with SigMask, equal the pattern.
    DWORD SigCount;
    DWORD SigSize;
    const BYTE* SigPattern;
    const BYTE* SigMask;
};

enum EncoderParameterValueType : int
{
    EncoderParameterValueTypeLong = 4
};
// Value points to NumberOfValues items of the kind given by Type. The struct holds only the
// pointer, so the items must stay alive until the save call returns.
struct EncoderParameter
{
    GUID Guid;
    ULONG NumberOfValues;
    ULONG Type;
    void* Value;
};
// Room for one parameter is built in, enough for the common case of a quality setting. A Count
// above 1 requires a larger allocation, with the further records directly behind the first.
struct EncoderParameters
{
    UINT Count;
    EncoderParameter Parameter[1];
};
// Identifies the quality setting in EncoderParameter::Guid; its value is one
// EncoderParameterValueTypeLong from 0 to 100.
extern const GUID EncoderQuality;

// The defaults make a default-constructed object a complete request for version 1, so callers need
// to set fields only to depart from that.
struct GdiplusStartupInput
{
    UINT GdiplusVersion = 1;
    void* DebugEventCallback = nullptr;
    BOOL SuppressBackgroundThread = FALSE;
    BOOL SuppressExternalCodecs = FALSE;
};
struct GdiplusStartupOutput
{
    void* NotificationHook = nullptr;
    void* NotificationUnhook = nullptr;
};
// Must succeed before other GDI+ calls are made. The token it stores is the caller's to keep for
// the matching GdiplusShutdown.
Status GdiplusStartup(ULONG_PTR* token, const GdiplusStartupInput* input, GdiplusStartupOutput* output);
// GDI+ objects must be gone before this call. A local Graphics or Bitmap in the same scope is
// destroyed only at the closing brace, after the shutdown, so put such objects in an inner scope.
void GdiplusShutdown(ULONG_PTR token);

// Call first, then allocate size bytes and pass both numbers on to GetImageDecoders. The size
// exceeds count * sizeof(ImageCodecInfo), since strings and signatures follow the records in the
// block.
Status GetImageDecodersSize(UINT* count, UINT* size);
Status GetImageDecoders(UINT count, UINT size, ImageCodecInfo* decoders);
// The encoder list works like the decoder list. Its main use is to find the record with a wanted
// MimeType, such as image/png, and take its Clsid for Save.
Status GetImageEncodersSize(UINT* count, UINT* size);
Status GetImageEncoders(UINT count, UINT size, ImageCodecInfo* encoders);

// ---- flat interface ----

struct GpGraphics;
// Pictures of the flat interface; the layer's bitmaps derive from GpBitmap.
struct GpImage
{
    // Virtual so that deleting through a GpImage pointer also runs the destructor of the bitmap
    // class derived from it.
    virtual ~GpImage() = default;
};
// Adds nothing to GpImage but a distinct type: a GpBitmap pointer converts to GpImage by itself,
// while the way back needs the cast in Bitmap::Native.
struct GpBitmap : GpImage
{
};
// Called during drawing with the callbackData pointer; returning TRUE asks for the drawing to
// stop.
typedef BOOL (*DrawImageAbort)(void*);

// The creating functions store the new object through their last argument, and the caller releases
// it with the delete function of its kind, here GdipDeleteGraphics.
GpStatus GdipCreateFromHDC(HDC hdc, GpGraphics** graphics);
// Drawing on this graphics changes the image's own pixels, so the image has to exist for as long
// as the graphics does.
GpStatus GdipGetImageGraphicsContext(GpImage* image, GpGraphics** graphics);
GpStatus GdipDeleteGraphics(GpGraphics* graphics);
GpStatus GdipSetPageUnit(GpGraphics* graphics, GpUnit unit);
GpStatus GdipGetPageUnit(GpGraphics* graphics, GpUnit* unit);
// Multiplies with the page unit. With UnitInch on a device of 96 pixels per inch and a scale of 2,
// one page unit spans 192 device pixels.
GpStatus GdipSetPageScale(GpGraphics* graphics, REAL scale);
GpStatus GdipTranslateWorldTransform(GpGraphics* graphics, REAL dx, REAL dy, GpMatrixOrder order);
GpStatus GdipScaleWorldTransform(GpGraphics* graphics, REAL sx, REAL sy, GpMatrixOrder order);
GpStatus GdipResetWorldTransform(GpGraphics* graphics);
// The world matrix as m11, m12, m21, m22, dx, dy.
GpStatus GdipGetWorldTransformElements(GpGraphics* graphics, REAL elements[6]);
GpStatus GdipSetInterpolationMode(GpGraphics* graphics, InterpolationMode mode);
GpStatus GdipGetInterpolationMode(GpGraphics* graphics, InterpolationMode* mode);
GpStatus GdipSetPixelOffsetMode(GpGraphics* graphics, PixelOffsetMode mode);
GpStatus GdipGetPixelOffsetMode(GpGraphics* graphics, PixelOffsetMode* mode);
GpStatus GdipDrawImageRectI(GpGraphics* graphics, GpImage* image, INT x, INT y, INT width, INT height);
GpStatus GdipDrawImageRect(GpGraphics* graphics, GpImage* image, REAL x, REAL y, REAL width, REAL height);
GpStatus GdipDrawImageI(GpGraphics* graphics, GpImage* image, INT x, INT y);
// Draws only a part of the picture: the source rectangle, measured in srcUnit, is scaled to the
// destination rectangle. A 10 x 10 source drawn to 20 x 20 doubles each side.
GpStatus GdipDrawImageRectRectI(GpGraphics* graphics, GpImage* image, INT dstX, INT dstY, INT dstWidth, INT dstHeight,
                                INT srcX, INT srcY, INT srcWidth, INT srcHeight, GpUnit srcUnit, const void* attributes,
                                DrawImageAbort callback, void* callbackData);

// The bitmap refers to the DIB's bits without copying them: they must outlive it.
GpStatus GdipCreateBitmapFromGdiDib(const BITMAPINFO* info, void* bits, GpBitmap** bitmap);
GpStatus GdipCreateBitmapFromStream(IStream* stream, GpBitmap** bitmap);
GpStatus GdipCreateBitmapFromFile(const WCHAR* fileName, GpBitmap** bitmap);
GpStatus GdipLoadImageFromFile(const WCHAR* fileName, GpImage** image);
GpStatus GdipLoadImageFromStream(IStream* stream, GpImage** image);
GpStatus GdipCreateBitmapFromHBITMAP(HBITMAP hbm, HPALETTE palette, GpBitmap** bitmap);
// With a scan0 the bitmap works directly on the caller's memory, which must outlive it; with null
// the bitmap gets pixels of its own. The stride is in bytes.
GpStatus GdipCreateBitmapFromScan0(INT width, INT height, INT stride, PixelFormat format, BYTE* scan0,
                                   GpBitmap** bitmap);
// The new handle belongs to the caller, who frees it with DeleteObject. It is independent of the
// bitmap, which may be disposed of first.
GpStatus GdipCreateHBITMAPFromBitmap(GpBitmap* bitmap, HBITMAP* hbm, ARGB background);
GpStatus GdipBitmapGetPixel(GpBitmap* bitmap, INT x, INT y, ARGB* color);
GpStatus GdipBitmapSetPixel(GpBitmap* bitmap, INT x, INT y, ARGB color);
// The format may differ from the picture's own; the pixels are then converted for the caller, and
// converted back at the unlock if the lock was for writing. Each successful lock needs one
// GdipBitmapUnlockBits.
GpStatus GdipBitmapLockBits(GpBitmap* bitmap, const GpRect* rect, UINT flags, PixelFormat format, BitmapData* data);
// Needs the same BitmapData that the lock filled in. Changes made to converted pixels reach the
// picture only here.
GpStatus GdipBitmapUnlockBits(GpBitmap* bitmap, BitmapData* data);
GpStatus GdipGetImageWidth(GpImage* image, UINT* width);
GpStatus GdipGetImageHeight(GpImage* image, UINT* height);
GpStatus GdipGetImagePixelFormat(GpImage* image, PixelFormat* format);
// The colour table of 1-, 4- and 8-bit pictures; pictures of more bits have none (size of a
// palette of 0 entries, InvalidParameter when set).
GpStatus GdipGetImagePaletteSize(GpImage* image, INT* size);
// The size is in bytes, as obtained from GdipGetImagePaletteSize, and not a number of entries.
GpStatus GdipGetImagePalette(GpImage* image, ColorPalette* palette, INT size);
GpStatus GdipSetImagePalette(GpImage* image, const ColorPalette* palette);
GpStatus GdipGetImageHorizontalResolution(GpImage* image, REAL* dpi);
GpStatus GdipGetImageVerticalResolution(GpImage* image, REAL* dpi);
GpStatus GdipGetImageRawFormat(GpImage* image, GUID* format);
// Takes bitmaps as well, since GpBitmap derives from GpImage; the pointer must not be used
// afterwards.
GpStatus GdipDisposeImage(GpImage* image);
GpStatus GdipGetImageDecodersSize(UINT* count, UINT* size);
GpStatus GdipGetImageDecoders(UINT count, UINT size, ImageCodecInfo* decoders);
GpStatus GdipGetImageEncodersSize(UINT* count, UINT* size);
GpStatus GdipGetImageEncoders(UINT count, UINT size, ImageCodecInfo* encoders);
// The encoder is the Clsid of an ImageCodecInfo, not its FormatID; both are GUIDs, so the compiler
// does not catch a mix-up.
GpStatus GdipSaveImageToFile(GpImage* image, const WCHAR* fileName, const CLSID* encoder,
                             const EncoderParameters* parameters);
GpStatus GdipSaveImageToStream(GpImage* image, IStream* stream, const CLSID* encoder,
                               const EncoderParameters* parameters);

// Vector drawing: paths, matrices, pens with caps and joins, solid brushes, fonts and string
// formats. Every operation rasterises at device resolution and reaches the device context's
// backend as one alpha-blended picture (see README.md).
struct GpPath;
struct GpMatrix;
struct GpPen;
struct GpBrush;
// These types are only declared, so callers can hold pointers but not see a relation between them.
// A GpSolidFill or GpPathGradient pointer therefore needs an explicit cast where a GpBrush pointer
// is expected.
struct GpSolidFill;
struct GpCustomLineCap;
struct GpFont;
struct GpFontFamily;
struct GpStringFormat;
struct GpPathGradient;

GpStatus GdipCreateMatrix(GpMatrix** matrix);
// Points are row vectors: x' = m11 * x + m21 * y + dx and y' = m12 * x + m22 * y + dy. The matrix
// (0, 1, -1, 0, 5, 0) sends (2, 3) to (-3 + 5, 2) = (2, 2).
GpStatus GdipCreateMatrix2(REAL m11, REAL m12, REAL m21, REAL m22, REAL dx, REAL dy, GpMatrix** matrix);
GpStatus GdipCloneMatrix(const GpMatrix* matrix, GpMatrix** clone);
GpStatus GdipDeleteMatrix(GpMatrix* matrix);
GpStatus GdipSetMatrixElements(GpMatrix* matrix, REAL m11, REAL m12, REAL m21, REAL m22, REAL dx, REAL dy);
// The array needs room for six values, in the argument order of GdipCreateMatrix2; the pointer
// carries no length to check against.
GpStatus GdipGetMatrixElements(const GpMatrix* matrix, REAL* elements);
// Matrix products depend on the order: with Prepend a point goes through other first and then
// through the old matrix, with Append the other way round.
GpStatus GdipMultiplyMatrix(GpMatrix* matrix, const GpMatrix* other, GpMatrixOrder order);
GpStatus GdipTranslateMatrix(GpMatrix* matrix, REAL dx, REAL dy, GpMatrixOrder order);
GpStatus GdipScaleMatrix(GpMatrix* matrix, REAL sx, REAL sy, GpMatrixOrder order);
// The angle is in degrees, not radians. As y grows downwards, positive angles turn clockwise on
// the screen: 90 takes (1, 0) to (0, 1).
GpStatus GdipRotateMatrix(GpMatrix* matrix, REAL degrees, GpMatrixOrder order);
// Replaces the matrix by its inverse. None exists when m11 * m22 - m12 * m21 is 0, as for (1, 2,
// 2, 4) with 4 - 4; GdipIsMatrixInvertible tells beforehand.
GpStatus GdipInvertMatrix(GpMatrix* matrix);
GpStatus GdipIsMatrixInvertible(const GpMatrix* matrix, BOOL* result);
GpStatus GdipIsMatrixIdentity(const GpMatrix* matrix, BOOL* result);
GpStatus GdipTransformMatrixPoints(const GpMatrix* matrix, GpPointF* points, INT count);
// The points are overwritten in place and can hold only whole numbers, so repeated transforms add
// up rounding errors. Use the GpPointF form for chains of transforms.
GpStatus GdipTransformMatrixPointsI(const GpMatrix* matrix, GpPoint* points, INT count);

GpStatus GdipCreatePath(GpFillMode fillMode, GpPath** path);
GpStatus GdipClonePath(const GpPath* path, GpPath** clone);
GpStatus GdipDeletePath(GpPath* path);
GpStatus GdipResetPath(GpPath* path);
GpStatus GdipGetPathFillMode(const GpPath* path, GpFillMode* fillMode);
GpStatus GdipSetPathFillMode(GpPath* path, GpFillMode fillMode);
// Gives the length of the array that GdipGetPathPoints needs, so it comes first. Curves count with
// their control points, not just the points they pass through.
GpStatus GdipGetPointCount(const GpPath* path, INT* count);
GpStatus GdipGetPathPoints(const GpPath* path, GpPointF* points, INT count);
// While a figure is open, a new line is linked to its last point by a further straight line.
// GdipStartPathFigure beforehand avoids that link.
GpStatus GdipAddPathLine(GpPath* path, REAL x1, REAL y1, REAL x2, REAL y2);
GpStatus GdipAddPathLineI(GpPath* path, INT x1, INT y1, INT x2, INT y2);
GpStatus GdipAddPathLine2(GpPath* path, const GpPointF* points, INT count);
GpStatus GdipAddPathLine2I(GpPath* path, const GpPoint* points, INT count);
// Points 1 and 4 are the ends of the curve; points 2 and 3 pull it towards them and in general do
// not lie on it.
GpStatus GdipAddPathBezier(GpPath* path, REAL x1, REAL y1, REAL x2, REAL y2, REAL x3, REAL y3, REAL x4, REAL y4);
// A cardinal spline through the points; tension 0 gives straight lines.
GpStatus GdipAddPathCurve2(GpPath* path, const GpPointF* points, INT count, REAL tension);
GpStatus GdipAddPathCurve2I(GpPath* path, const GpPoint* points, INT count, REAL tension);
GpStatus GdipAddPathRectangle(GpPath* path, REAL x, REAL y, REAL width, REAL height);
GpStatus GdipAddPathRectangleI(GpPath* path, INT x, INT y, INT width, INT height);
// The ellipse is given by its bounding box, not by centre and radii: (10, 10, 40, 20) has its
// centre at (30, 20) and radii of 20 and 10.
GpStatus GdipAddPathEllipse(GpPath* path, REAL x, REAL y, REAL width, REAL height);
GpStatus GdipAddPathEllipseI(GpPath* path, INT x, INT y, INT width, INT height);
// Forms a closed figure, so the first point need not be repeated at the end.
GpStatus GdipAddPathPolygon(GpPath* path, const GpPointF* points, INT count);
GpStatus GdipAddPathPolygonI(GpPath* path, const GpPoint* points, INT count);
// With connect TRUE, the first figure of the other path continues the open last figure of this one
// instead of starting on its own.
GpStatus GdipAddPathPath(GpPath* path, const GpPath* other, BOOL connect);
// Leaves the previous figure open. GdipClosePathFigure instead draws the line back to its start,
// which gives that corner a join where an open figure has two caps.
GpStatus GdipStartPathFigure(GpPath* path);
GpStatus GdipClosePathFigure(GpPath* path);
// Changes the stored points for good, unlike a world transform, which acts only while drawing.
// Calling it twice applies the matrix twice.
GpStatus GdipTransformPath(GpPath* path, const GpMatrix* matrix);
// Bounds of the points transformed by the matrix; with a pen, of the stroke (width, joins, caps).
GpStatus GdipGetPathWorldBounds(const GpPath* path, GpRectF* bounds, const GpMatrix* matrix, const GpPen* pen);
GpStatus GdipGetPathWorldBoundsI(const GpPath* path, GpRect* bounds, const GpMatrix* matrix, const GpPen* pen);
// The point (world units) lies within the stroke of the path; with a graphics, path, pen and
// point go through its world transform first.
GpStatus GdipIsOutlineVisiblePathPoint(const GpPath* path, REAL x, REAL y, const GpPen* pen, const GpGraphics* graphics,
                                       BOOL* result);
GpStatus GdipIsOutlineVisiblePathPointI(const GpPath* path, INT x, INT y, const GpPen* pen, const GpGraphics* graphics,
                                        BOOL* result);
// Tests the filled area, so the result depends on the path's fill mode; the outline functions
// above test the stroke and depend on the pen.
GpStatus GdipIsVisiblePathPoint(const GpPath* path, REAL x, REAL y, const GpGraphics* graphics, BOOL* result);
GpStatus GdipIsVisiblePathPointI(const GpPath* path, INT x, INT y, const GpGraphics* graphics, BOOL* result);

// The cap's paths are in pen-width units: y runs along the line, outwards, the end point at the
// origin. The line is shortened by baseInset pen widths.
GpStatus GdipCreateCustomLineCap(const GpPath* fillPath, const GpPath* strokePath, GpLineCap baseCap, REAL baseInset,
                                 GpCustomLineCap** cap);
GpStatus GdipCloneCustomLineCap(const GpCustomLineCap* cap, GpCustomLineCap** clone);
GpStatus GdipDeleteCustomLineCap(GpCustomLineCap* cap);
GpStatus GdipSetCustomLineCapBaseInset(GpCustomLineCap* cap, REAL inset);
GpStatus GdipGetCustomLineCapBaseInset(const GpCustomLineCap* cap, REAL* inset);
GpStatus GdipSetCustomLineCapBaseCap(GpCustomLineCap* cap, GpLineCap baseCap);
GpStatus GdipGetCustomLineCapBaseCap(const GpCustomLineCap* cap, GpLineCap* baseCap);
// Sizes the cap relative to the pen: at scale 2 and a pen width of 5, one unit of the cap's paths
// spans 10 units.
GpStatus GdipSetCustomLineCapWidthScale(GpCustomLineCap* cap, REAL scale);
GpStatus GdipGetCustomLineCapWidthScale(const GpCustomLineCap* cap, REAL* scale);

GpStatus GdipCreatePen1(ARGB color, REAL width, GpUnit unit, GpPen** pen);
GpStatus GdipClonePen(const GpPen* pen, GpPen** clone);
GpStatus GdipDeletePen(GpPen* pen);
GpStatus GdipSetPenWidth(GpPen* pen, REAL width);
GpStatus GdipGetPenWidth(const GpPen* pen, REAL* width);
GpStatus GdipSetPenColor(GpPen* pen, ARGB color);
GpStatus GdipGetPenColor(const GpPen* pen, ARGB* color);
GpStatus GdipSetPenLineJoin(GpPen* pen, LineJoin join);
GpStatus GdipGetPenLineJoin(const GpPen* pen, LineJoin* join);
GpStatus GdipSetPenStartCap(GpPen* pen, GpLineCap cap);
GpStatus GdipSetPenEndCap(GpPen* pen, GpLineCap cap);
GpStatus GdipGetPenStartCap(const GpPen* pen, GpLineCap* cap);
GpStatus GdipGetPenEndCap(const GpPen* pen, GpLineCap* cap);
// The pen keeps a copy of the cap; null removes it (the flat cap).
GpStatus GdipSetPenCustomStartCap(GpPen* pen, const GpCustomLineCap* cap);
GpStatus GdipSetPenCustomEndCap(GpPen* pen, const GpCustomLineCap* cap);

GpStatus GdipCreateSolidFill(ARGB color, GpSolidFill** brush);
GpStatus GdipCloneBrush(const GpBrush* brush, GpBrush** clone);
GpStatus GdipDeleteBrush(GpBrush* brush);
GpStatus GdipGetSolidFillColor(const GpSolidFill* brush, ARGB* color);
GpStatus GdipSetSolidFillColor(GpSolidFill* brush, ARGB color);

// The font selected in the device context (its height turned into device pixels), or the one
// described; its size is in world units, one per device pixel under the identity transforms.
GpStatus GdipCreateFontFromDC(HDC hdc, GpFont** font);
// Takes the narrow-character LOGFONTA, so the face name is in the ANSI code page, whereas
// GdipCreateFontFamilyFromName expects wide characters.
GpStatus GdipCreateFontFromLogfontA(HDC hdc, const LOGFONTA* logFont, GpFont** font);
GpStatus GdipCloneFont(const GpFont* font, GpFont** clone);
GpStatus GdipDeleteFont(GpFont* font);
GpStatus GdipGetFontSize(const GpFont* font, REAL* size);

// Families by name (the stand-ins of gdi/FontEngine for the system's names); FontFamilyNotFound
// when none is installed under the name. The generic sans-serif family always exists.
GpStatus GdipCreateFontFamilyFromName(const WCHAR* name, void* fontCollection, GpFontFamily** family);
GpStatus GdipGetGenericFontFamilySansSerif(GpFontFamily** family);
GpStatus GdipCloneFontFamily(const GpFontFamily* family, GpFontFamily** clone);
GpStatus GdipDeleteFontFamily(GpFontFamily* family);
// A font of the family, emSize in the unit (points and inches at the screen's 96 pixels per inch,
// so that the size in world units is the same on every device).
GpStatus GdipCreateFont(const GpFontFamily* family, REAL emSize, INT style, GpUnit unit, GpFont** font);

// A brush shading a path from its surround colour at the outline to its centre colour at the
// centre point (the mean of the outline's points): along each ray from the centre the position
// runs from 0 at the outline to 1 at the centre, and the blend maps a position to the share of
// the centre colour (linear without one).
GpStatus GdipCreatePathGradientFromPath(const GpPath* path, GpPathGradient** brush);
GpStatus GdipSetPathGradientCenterColor(GpPathGradient* brush, ARGB color);
GpStatus GdipGetPathGradientCenterColor(const GpPathGradient* brush, ARGB* color);
// One colour for the whole outline, or one per outline point (count at most the point count).
GpStatus GdipSetPathGradientSurroundColorsWithCount(GpPathGradient* brush, const ARGB* colors, INT* count);
// Positions rise from 0 to 1 (first 0, last 1); factors lie in 0 to 1.
GpStatus GdipSetPathGradientBlend(GpPathGradient* brush, const REAL* factors, const REAL* positions, INT count);

GpStatus GdipCreateStringFormat(INT formatFlags, WORD language, GpStringFormat** format);
GpStatus GdipCloneStringFormat(const GpStringFormat* format, GpStringFormat** clone);
GpStatus GdipDeleteStringFormat(GpStringFormat* format);
// Places each line horizontally in the layout rectangle for text that runs from left to right.
GpStatus GdipSetStringFormatAlign(GpStringFormat* format, StringAlignment align);
GpStatus GdipGetStringFormatAlign(const GpStringFormat* format, StringAlignment* align);
// Places the whole block of lines vertically. With Center, text 40 high in a rectangle 100 high
// starts (100 - 40) / 2 = 30 below the top.
GpStatus GdipSetStringFormatLineAlign(GpStringFormat* format, StringAlignment align);
GpStatus GdipGetStringFormatLineAlign(const GpStringFormat* format, StringAlignment* align);

GpStatus GdipSetSmoothingMode(GpGraphics* graphics, SmoothingMode mode);
GpStatus GdipGetSmoothingMode(GpGraphics* graphics, SmoothingMode* mode);
// Replaces the whole world transform, whereas GdipMultiplyWorldTransform and its relatives combine
// with what is there.
GpStatus GdipSetWorldTransform(GpGraphics* graphics, const GpMatrix* matrix);
// Writes into a matrix the caller has already created; unlike the creating functions it takes a
// plain pointer and allocates nothing for the caller.
GpStatus GdipGetWorldTransform(GpGraphics* graphics, GpMatrix* matrix);
GpStatus GdipMultiplyWorldTransform(GpGraphics* graphics, const GpMatrix* matrix, GpMatrixOrder order);
GpStatus GdipRotateWorldTransform(GpGraphics* graphics, REAL degrees, GpMatrixOrder order);
// World → page is the world transform, page → device the page unit and scale.
GpStatus GdipTransformPoints(GpGraphics* graphics, CoordinateSpace dest, CoordinateSpace src, GpPointF* points,
                             INT count);
GpStatus GdipTransformPointsI(GpGraphics* graphics, CoordinateSpace dest, CoordinateSpace src, GpPoint* points,
                              INT count);
GpStatus GdipDrawLine(GpGraphics* graphics, const GpPen* pen, REAL x1, REAL y1, REAL x2, REAL y2);
GpStatus GdipDrawLineI(GpGraphics* graphics, const GpPen* pen, INT x1, INT y1, INT x2, INT y2);
// The lines form an open run: the last point is not linked to the first and both ends get the
// pen's caps. GdipDrawPolygon closes the shape.
GpStatus GdipDrawLines(GpGraphics* graphics, const GpPen* pen, const GpPointF* points, INT count);
GpStatus GdipDrawLinesI(GpGraphics* graphics, const GpPen* pen, const GpPoint* points, INT count);
GpStatus GdipDrawCurve2(GpGraphics* graphics, const GpPen* pen, const GpPointF* points, INT count, REAL tension);
GpStatus GdipDrawCurve2I(GpGraphics* graphics, const GpPen* pen, const GpPoint* points, INT count, REAL tension);
GpStatus GdipDrawPath(GpGraphics* graphics, const GpPen* pen, const GpPath* path);
GpStatus GdipFillPath(GpGraphics* graphics, const GpBrush* brush, const GpPath* path);
// The stroke is centred on the outline. With a pen 2 wide, a rectangle from x = 10 to x = 30
// covers 9 to 31, while GdipFillRectangle with the same numbers covers 10 to 30.
GpStatus GdipDrawRectangle(GpGraphics* graphics, const GpPen* pen, REAL x, REAL y, REAL width, REAL height);
GpStatus GdipDrawRectangleI(GpGraphics* graphics, const GpPen* pen, INT x, INT y, INT width, INT height);
GpStatus GdipFillRectangle(GpGraphics* graphics, const GpBrush* brush, REAL x, REAL y, REAL width, REAL height);
GpStatus GdipFillRectangleI(GpGraphics* graphics, const GpBrush* brush, INT x, INT y, INT width, INT height);
GpStatus GdipDrawEllipse(GpGraphics* graphics, const GpPen* pen, REAL x, REAL y, REAL width, REAL height);
GpStatus GdipDrawEllipseI(GpGraphics* graphics, const GpPen* pen, INT x, INT y, INT width, INT height);
GpStatus GdipFillEllipse(GpGraphics* graphics, const GpBrush* brush, REAL x, REAL y, REAL width, REAL height);
GpStatus GdipFillEllipseI(GpGraphics* graphics, const GpBrush* brush, INT x, INT y, INT width, INT height);
GpStatus GdipDrawPolygon(GpGraphics* graphics, const GpPen* pen, const GpPointF* points, INT count);
GpStatus GdipDrawPolygonI(GpGraphics* graphics, const GpPen* pen, const GpPoint* points, INT count);
// The fill mode matters only where the outline crosses or overlaps itself: the middle of a
// five-pointed star drawn in one stroke stays empty with Alternate and is filled with Winding.
GpStatus GdipFillPolygon(GpGraphics* graphics, const GpBrush* brush, const GpPointF* points, INT count,
                         GpFillMode fillMode);
GpStatus GdipFillPolygonI(GpGraphics* graphics, const GpBrush* brush, const GpPoint* points, INT count,
                          GpFillMode fillMode);
// One line per line feed. A layout rectangle of zero width and height places the text at its
// corner; otherwise the lines wrap between words to its width (unless StringFormatFlagsNoWrap;
// a word wider than the rectangle is broken between characters), the format aligns them in it
// (near by default) and what lies outside it is cut (unless StringFormatFlagsNoClip).
GpStatus GdipDrawString(GpGraphics* graphics, const WCHAR* text, INT length, const GpFont* font, const GpRectF* layout,
                        const GpStringFormat* format, const GpBrush* brush);
// The box the text takes in world units at the layout's place; length -1: up to the NUL.
GpStatus GdipMeasureString(GpGraphics* graphics, const WCHAR* text, INT length, const GpFont* font,
                           const GpRectF* layout, const GpStringFormat* format, GpRectF* box, INT* codepointsFitted,
                           INT* linesFilled);

// ---- classes ----

class Image
{
public:
    // A constructor cannot return a status, so call GetLastStatus after it to learn whether the
    // picture was loaded.
    explicit Image(const WCHAR* fileName, BOOL useEmbeddedColorManagement = FALSE);
    explicit Image(IStream* stream, BOOL useEmbeddedColorManagement = FALSE);
    // Virtual because callers may delete a Bitmap through an Image pointer.
    virtual ~Image();
    // Copying is ruled out because a copy would share nativeImage with its source, leaving two
    // owners for one native picture. The other classes with a native pointer do the same.
    Image(const Image&) = delete;
    Image& operator=(const Image&) = delete;

    // Returns a new object that the caller deletes. A pointer that is not null does not prove a
    // successful load; GetLastStatus tells.
    static Image* FromFile(const WCHAR* fileName, BOOL useEmbeddedColorManagement = FALSE);
    static Image* FromStream(IStream* stream, BOOL useEmbeddedColorManagement = FALSE);

    // This getter and the next few return the value itself, which leaves GetLastStatus as the way
    // to tell a failure from a real result.
    UINT GetWidth();
    UINT GetHeight();
    PixelFormat GetPixelFormat();
    // The size is in bytes, for allocating the ColorPalette and passing on to GetPalette.
    INT GetPaletteSize();
    Status GetPalette(ColorPalette* palette, INT size);
    Status SetPalette(const ColorPalette* palette);
    REAL GetHorizontalResolution();
    REAL GetVerticalResolution();
    Status GetRawFormat(GUID* format);
    Status Save(const WCHAR* fileName, const CLSID* encoder, const EncoderParameters* parameters = nullptr);
    Status Save(IStream* stream, const CLSID* encoder, const EncoderParameters* parameters = nullptr);
    // Reading clears the stored failure, so keep the result if it is needed twice: after a failed
    // call the first read gives the error and the second gives Ok.
    Status GetLastStatus() const
    {
        const Status s = lastResult;
        lastResult = Ok;
        return s;
    }

    // Public, so flat functions can be called on the same picture. The pointer stays with this
    // object and must not be disposed of through such a call.
    GpImage* nativeImage = nullptr;

protected:
    // For derived classes that set up nativeImage themselves; until then it is null.
    Image() = default;
    // Passes the status through, so a method can end in return SetStatus(...). Success does not
    // erase an earlier failure: after InvalidParameter and then Ok, lastResult still holds
    // InvalidParameter. A later failure replaces it.
    Status SetStatus(Status status) const
    {
        if (status != Ok)
            lastResult = status;
        return status;
    }
    // Mutable, since const methods also record failures and GetLastStatus, itself const, resets
    // it.
    mutable Status lastResult = Ok;

    // Gives Graphics access to the protected status members of a picture.
    friend class Graphics;
};

class Bitmap : public Image
{
public:
    Bitmap(const BITMAPINFO* info, void* bits);
    explicit Bitmap(IStream* stream, BOOL useEmbeddedColorManagement = FALSE);
    explicit Bitmap(const WCHAR* fileName, BOOL useEmbeddedColorManagement = FALSE);
    Bitmap(HBITMAP hbm, HPALETTE palette);
    // Creates a bitmap without source pixels. The default format has straight alpha, not the
    // premultiplied kind.
    Bitmap(INT width, INT height, PixelFormat format = PixelFormat32bppARGB);
    Bitmap(INT width, INT height, INT stride, PixelFormat format, BYTE* scan0);

    // Hides Image::FromFile, so that callers get a Bitmap pointer without a cast.
    static Bitmap* FromFile(const WCHAR* fileName, BOOL useEmbeddedColorManagement = FALSE);
    static Bitmap* FromStream(IStream* stream, BOOL useEmbeddedColorManagement = FALSE);
    static Bitmap* FromHBITMAP(HBITMAP hbm, HPALETTE palette);

    // Pair each successful call with UnlockBits on the same BitmapData. For many pixels one lock
    // costs far less than a GetPixel or SetPixel call per pixel.
    Status LockBits(const Rect* rect, UINT flags, PixelFormat format, BitmapData* data);
    Status UnlockBits(BitmapData* data);
    Status GetPixel(INT x, INT y, Color* color);
    Status SetPixel(INT x, INT y, const Color& color);
    // A 32-bit DIB section of the picture over the background colour.
    Status GetHBITMAP(const Color& background, HBITMAP* hbm);

private:
    // The cast is unchecked and relies on nativeImage of a Bitmap being a GpBitmap or null. As the
    // pointer is public, code that assigns it must keep to that.
    GpBitmap* Native() const { return static_cast<GpBitmap*>(nativeImage); }
};

// GraphicsPath below takes pointers to Pen and Graphics, which are defined only after it.
class Graphics;
class Pen;

class Matrix
{
public:
    Matrix();
    Matrix(REAL m11, REAL m12, REAL m21, REAL m22, REAL dx, REAL dy);
    ~Matrix();
    Matrix(const Matrix&) = delete;
    Matrix& operator=(const Matrix&) = delete;

    // The clone is a separate object that the caller deletes; changes to one do not reach the
    // other.
    Matrix* Clone() const;
    // m11, m12, m21, m22, dx, dy
    Status GetElements(REAL* m) const;
    Status SetElements(REAL m11, REAL m12, REAL m21, REAL m22, REAL dx, REAL dy);
    // The fifth matrix element, dx; OffsetY is the sixth, dy.
    REAL OffsetX() const;
    REAL OffsetY() const;
    // Sets the identity: factors of 1 on the diagonal, no shear and no offset, so points come out
    // unchanged.
    Status Reset() { return SetElements(1, 0, 0, 1, 0, 0); }
    Status Multiply(const Matrix* matrix, MatrixOrder order = MatrixOrderPrepend);
    Status Translate(REAL dx, REAL dy, MatrixOrder order = MatrixOrderPrepend);
    Status Scale(REAL sx, REAL sy, MatrixOrder order = MatrixOrderPrepend);
    Status Rotate(REAL degrees, MatrixOrder order = MatrixOrderPrepend);
    Status Invert();
    BOOL IsInvertible() const;
    BOOL IsIdentity() const;
    // The points are overwritten with the results. Because count defaults to 1, an array passed
    // without a count has only its first point transformed.
    Status TransformPoints(PointF* points, INT count = 1) const;
    Status TransformPoints(Point* points, INT count = 1) const;
    Status GetLastStatus() const
    {
        const Status s = lastResult;
        lastResult = Ok;
        return s;
    }

    GpMatrix* nativeMatrix = nullptr;

private:
    Status SetStatus(Status status) const
    {
        if (status != Ok)
            lastResult = status;
        return status;
    }
    mutable Status lastResult = Ok;
};

class GraphicsPath
{
public:
    explicit GraphicsPath(FillMode fillMode = FillModeAlternate);
    ~GraphicsPath();
    GraphicsPath(const GraphicsPath&) = delete;
    GraphicsPath& operator=(const GraphicsPath&) = delete;

    GraphicsPath* Clone() const;
    Status Reset();
    FillMode GetFillMode() const;
    Status SetFillMode(FillMode fillMode);
    INT GetPointCount() const;
    Status GetPathPoints(PointF* points, INT count) const;

    Status AddLine(REAL x1, REAL y1, REAL x2, REAL y2);
    // All four arguments must be integers or all REAL. A mix of int and float, or doubles such as
    // 1.5 without the f, matches neither overload better and does not compile.
    Status AddLine(INT x1, INT y1, INT x2, INT y2);
    Status AddLine(const PointF& a, const PointF& b) { return AddLine(a.X, a.Y, b.X, b.Y); }
    Status AddLine(const Point& a, const Point& b) { return AddLine(a.X, a.Y, b.X, b.Y); }
    Status AddLines(const PointF* points, INT count);
    Status AddLines(const Point* points, INT count);
    Status AddBezier(const PointF& a, const PointF& b, const PointF& c, const PointF& d);
    // Tension sets how far the curve swings between the points: 0 gives straight lines, and larger
    // values give rounder bends.
    Status AddCurve(const PointF* points, INT count, REAL tension = 0.5f);
    Status AddCurve(const Point* points, INT count, REAL tension = 0.5f);
    Status AddRectangle(const RectF& rect);
    Status AddRectangle(const Rect& rect);
    Status AddEllipse(REAL x, REAL y, REAL width, REAL height);
    Status AddEllipse(INT x, INT y, INT width, INT height);
    Status AddEllipse(const RectF& r) { return AddEllipse(r.X, r.Y, r.Width, r.Height); }
    Status AddEllipse(const Rect& r) { return AddEllipse(r.X, r.Y, r.Width, r.Height); }
    Status AddPolygon(const PointF* points, INT count);
    Status AddPolygon(const Point* points, INT count);
    Status AddPath(const GraphicsPath* path, BOOL connect);
    Status StartFigure();
    Status CloseFigure();
    Status Transform(const Matrix* matrix);

    // Without a matrix and a pen, the bounds are those of the path's own points. With a thick pen
    // they grow, as the stroke reaches beyond the outline.
    Status GetBounds(RectF* bounds, const Matrix* matrix = nullptr, const Pen* pen = nullptr) const;
    Status GetBounds(Rect* bounds, const Matrix* matrix = nullptr, const Pen* pen = nullptr) const;
    // FALSE can mean a miss or a failed test; GetLastStatus tells them apart.
    BOOL IsOutlineVisible(REAL x, REAL y, const Pen* pen, const Graphics* g = nullptr) const;
    BOOL IsOutlineVisible(INT x, INT y, const Pen* pen, const Graphics* g = nullptr) const;
    // The coordinate type of the point picks the overload: PointF goes to the REAL form, Point to
    // the INT form below.
    BOOL IsOutlineVisible(const PointF& p, const Pen* pen, const Graphics* g = nullptr) const
    {
        return IsOutlineVisible(p.X, p.Y, pen, g);
    }
    BOOL IsOutlineVisible(const Point& p, const Pen* pen, const Graphics* g = nullptr) const
    {
        return IsOutlineVisible(p.X, p.Y, pen, g);
    }
    BOOL IsVisible(REAL x, REAL y, const Graphics* g = nullptr) const;
    BOOL IsVisible(INT x, INT y, const Graphics* g = nullptr) const;
    BOOL IsVisible(const PointF& p, const Graphics* g = nullptr) const { return IsVisible(p.X, p.Y, g); }
    BOOL IsVisible(const Point& p, const Graphics* g = nullptr) const { return IsVisible(p.X, p.Y, g); }
    Status GetLastStatus() const
    {
        const Status s = lastResult;
        lastResult = Ok;
        return s;
    }

    GpPath* nativePath = nullptr;

private:
    Status SetStatus(Status status) const
    {
        if (status != Ok)
            lastResult = status;
        return status;
    }
    mutable Status lastResult = Ok;
};

class CustomLineCap
{
public:
    CustomLineCap(const GraphicsPath* fillPath, const GraphicsPath* strokePath, LineCap baseCap = LineCapFlat,
                  REAL baseInset = 0);
    virtual ~CustomLineCap();
    CustomLineCap(const CustomLineCap&) = delete;
    CustomLineCap& operator=(const CustomLineCap&) = delete;

    CustomLineCap* Clone() const;
    Status SetBaseInset(REAL inset);
    REAL GetBaseInset() const;
    Status SetBaseCap(LineCap baseCap);
    LineCap GetBaseCap() const;
    Status SetWidthScale(REAL scale);
    REAL GetWidthScale() const;
    Status GetLastStatus() const
    {
        const Status s = lastResult;
        lastResult = Ok;
        return s;
    }

    GpCustomLineCap* nativeCap = nullptr;

protected:
    // Leaves nativeCap null; a derived class has to fill it in.
    CustomLineCap() = default;
    Status SetStatus(Status status) const
    {
        if (status != Ok)
            lastResult = status;
        return status;
    }
    mutable Status lastResult = Ok;
};

class Pen
{
public:
    explicit Pen(const Color& color, REAL width = 1.0f);
    ~Pen();
    Pen(const Pen&) = delete;
    Pen& operator=(const Pen&) = delete;

    Pen* Clone() const;
    Status SetWidth(REAL width);
    REAL GetWidth() const;
    Status SetColor(const Color& color);
    Status GetColor(Color* color) const;
    Status SetLineJoin(LineJoin join);
    LineJoin GetLineJoin() const;
    Status SetStartCap(LineCap cap);
    Status SetEndCap(LineCap cap);
    LineCap GetStartCap() const;
    LineCap GetEndCap() const;
    // The pen takes its own copy, so the cap may be changed or destroyed afterwards without effect
    // on the pen; to apply a changed cap, set it again.
    Status SetCustomStartCap(const CustomLineCap* cap);
    Status SetCustomEndCap(const CustomLineCap* cap);
    Status GetLastStatus() const
    {
        const Status s = lastResult;
        lastResult = Ok;
        return s;
    }

    GpPen* nativePen = nullptr;

private:
    // Private, because it leaves nativePen null: only the class itself can start from such an
    // empty pen, and callers must give a colour.
    Pen() = default;
    Status SetStatus(Status status) const
    {
        if (status != Ok)
            lastResult = status;
        return status;
    }
    mutable Status lastResult = Ok;
};

class Brush
{
public:
    // Virtual so that a SolidBrush or PathGradientBrush can be deleted through a Brush pointer.
    virtual ~Brush();
    Brush(const Brush&) = delete;
    Brush& operator=(const Brush&) = delete;
    // The result is typed as Brush even when called on a derived brush, which is enough for the
    // fill methods of Graphics, as they take a Brush pointer.
    Brush* Clone() const;
    Status GetLastStatus() const
    {
        const Status s = lastResult;
        lastResult = Ok;
        return s;
    }

    GpBrush* nativeBrush = nullptr;

protected:
    Brush() = default;
    Status SetStatus(Status status) const
    {
        if (status != Ok)
            lastResult = status;
        return status;
    }
    mutable Status lastResult = Ok;
};

// Adds no data of its own; the colour lives in the native brush that the base class points to.
class SolidBrush : public Brush
{
public:
    explicit SolidBrush(const Color& color);
    Status GetColor(Color* color) const;
    Status SetColor(const Color& color);
};

// A linear shade from the outline of a path to its centre; see GdipCreatePathGradientFromPath.
class PathGradientBrush : public Brush
{
public:
    explicit PathGradientBrush(const GraphicsPath* path);
    Status SetCenterColor(const Color& color);
    Status GetCenterColor(Color* color) const;
    // count: in, the colours given; out, the colours taken.
    Status SetSurroundColors(const Color* colors, INT* count);
    // Factors and positions are parallel arrays of count entries. Factors 0, 1, 1 at positions 0,
    // 0.5, 1 give half the centre colour at position 0.25 and the full centre colour from the
    // middle of each ray inwards.
    Status SetBlend(const REAL* blendFactors, const REAL* blendPositions, INT count);
};

class FontFamily
{
public:
    // Creates a family without a native object; IsAvailable is FALSE for it, and a Font made from
    // it fails with FontFamilyNotFound.
    FontFamily() = default;
    explicit FontFamily(const WCHAR* name, const void* fontCollection = nullptr);
    ~FontFamily();
    FontFamily(const FontFamily&) = delete;
    FontFamily& operator=(const FontFamily&) = delete;

    // The object is shared by its callers and must not be deleted by them.
    static const FontFamily* GenericSansSerif();
    BOOL IsAvailable() const { return nativeFamily != nullptr; }
    Status GetLastStatus() const
    {
        const Status s = lastResult;
        lastResult = Ok;
        return s;
    }

    GpFontFamily* nativeFamily = nullptr;

private:
    mutable Status lastResult = Ok;
};

class Font
{
public:
    // The family's font at emSize in the unit (FontFamilyNotFound without a family).
    Font(const FontFamily* family, REAL emSize, INT style = FontStyleRegular, Unit unit = UnitPoint);
    // The font selected in the device context.
    explicit Font(HDC hdc);
    Font(HDC hdc, HFONT font);
    Font(HDC hdc, const LOGFONTA* logFont);
    ~Font();
    Font(const Font&) = delete;
    Font& operator=(const Font&) = delete;

    Font* Clone() const;
    BOOL IsAvailable() const { return nativeFont != nullptr; }
    // In world units, whatever unit the font was created with: 12 points at 96 pixels per inch are
    // 12 * 96 / 72 = 16.
    REAL GetSize() const;
    Status GetLastStatus() const
    {
        const Status s = lastResult;
        lastResult = Ok;
        return s;
    }

    GpFont* nativeFont = nullptr;

private:
    Font() = default;
    Status SetStatus(Status status) const
    {
        if (status != Ok)
            lastResult = status;
        return status;
    }
    mutable Status lastResult = Ok;
};

class StringFormat
{
public:
    // formatFlags takes StringFormatFlags bits joined with |. The parameter is an INT because a
    // joined value is no longer of the enumeration type.
    explicit StringFormat(INT formatFlags = 0, WORD language = 0);
    ~StringFormat();
    StringFormat(const StringFormat&) = delete;
    StringFormat& operator=(const StringFormat&) = delete;

    StringFormat* Clone() const;
    Status SetAlignment(StringAlignment align);
    StringAlignment GetAlignment() const;
    Status SetLineAlignment(StringAlignment align);
    StringAlignment GetLineAlignment() const;
    Status GetLastStatus() const
    {
        const Status s = lastResult;
        lastResult = Ok;
        return s;
    }

    GpStringFormat* nativeFormat = nullptr;

private:
    Status SetStatus(Status status) const
    {
        if (status != Ok)
            lastResult = status;
        return status;
    }
    mutable Status lastResult = Ok;
};

class Graphics
{
public:
    // Created from a device context or a picture, which must stay valid while this object draws on
    // it. Failure shows in GetLastStatus.
    explicit Graphics(HDC hdc);
    explicit Graphics(Image* image);
    ~Graphics();
    Graphics(const Graphics&) = delete;
    Graphics& operator=(const Graphics&) = delete;

    // Yields an object even if the native graphics could not be created, so check GetLastStatus
    // rather than the pointer. The caller deletes the object.
    static Graphics* FromHDC(HDC hdc) { return new Graphics(hdc); }
    static Graphics* FromImage(Image* image) { return new Graphics(image); }

    Status SetPageUnit(Unit unit) { return SetStatus(GdipSetPageUnit(nativeGraphics, unit)); }
    Unit GetPageUnit();
    Status SetPageScale(REAL scale) { return SetStatus(GdipSetPageScale(nativeGraphics, scale)); }
    Status TranslateTransform(REAL dx, REAL dy, MatrixOrder order = MatrixOrderPrepend)
    {
        return SetStatus(GdipTranslateWorldTransform(nativeGraphics, dx, dy, order));
    }
    // With the default order, the transform set last acts on points first. TranslateTransform(100,
    // 0) followed by ScaleTransform(2, 2) takes x = 10 to 10 * 2 + 100 = 120; the calls in reverse
    // order give (10 + 100) * 2 = 220.
    Status ScaleTransform(REAL sx, REAL sy, MatrixOrder order = MatrixOrderPrepend)
    {
        return SetStatus(GdipScaleWorldTransform(nativeGraphics, sx, sy, order));
    }
    // Clears the world transform alone; the page unit and page scale have setters of their own and
    // stay in force.
    Status ResetTransform() { return SetStatus(GdipResetWorldTransform(nativeGraphics)); }
    Status SetInterpolationMode(InterpolationMode mode)
    {
        return SetStatus(GdipSetInterpolationMode(nativeGraphics, mode));
    }
    InterpolationMode GetInterpolationMode();
    Status SetPixelOffsetMode(PixelOffsetMode mode) { return SetStatus(GdipSetPixelOffsetMode(nativeGraphics, mode)); }
    PixelOffsetMode GetPixelOffsetMode();
    Status DrawImage(Image* image, INT x, INT y);
    Status DrawImage(Image* image, INT x, INT y, INT width, INT height);
    Status DrawImage(Image* image, REAL x, REAL y, REAL width, REAL height);
    // Rect leads to the INT overload and RectF to the REAL one, so fractions in a RectF are not
    // cut off.
    Status DrawImage(Image* image, const Rect& rect)
    {
        return DrawImage(image, rect.X, rect.Y, rect.Width, rect.Height);
    }
    Status DrawImage(Image* image, const RectF& rect)
    {
        return DrawImage(image, rect.X, rect.Y, rect.Width, rect.Height);
    }
    // The source rectangle is given in srcUnit, normally UnitPixel. The last three arguments can
    // be left out for a plain copy with scaling.
    Status DrawImage(Image* image, const Rect& dest, INT srcX, INT srcY, INT srcWidth, INT srcHeight, Unit srcUnit,
                     const void* attributes = nullptr, DrawImageAbort callback = nullptr, void* callbackData = nullptr);

    Status SetSmoothingMode(SmoothingMode mode) { return SetStatus(GdipSetSmoothingMode(nativeGraphics, mode)); }
    SmoothingMode GetSmoothingMode() const;
    Status SetTransform(const Matrix* matrix);
    // Fills a Matrix supplied by the caller. To change the transform for a while, read it here
    // first and hand it back to SetTransform later.
    Status GetTransform(Matrix* matrix) const;
    Status MultiplyTransform(const Matrix* matrix, MatrixOrder order = MatrixOrderPrepend);
    Status RotateTransform(REAL degrees, MatrixOrder order = MatrixOrderPrepend)
    {
        return SetStatus(GdipRotateWorldTransform(nativeGraphics, degrees, order));
    }
    // The target space comes before the source space in the argument list. From
    // CoordinateSpaceDevice to CoordinateSpaceWorld, it turns a mouse position into drawing
    // coordinates, overwriting the points.
    Status TransformPoints(CoordinateSpace dest, CoordinateSpace src, PointF* points, INT count)
    {
        return SetStatus(GdipTransformPoints(nativeGraphics, dest, src, points, count));
    }
    Status TransformPoints(CoordinateSpace dest, CoordinateSpace src, Point* points, INT count)
    {
        return SetStatus(GdipTransformPointsI(nativeGraphics, dest, src, points, count));
    }

    Status DrawLine(const Pen* pen, REAL x1, REAL y1, REAL x2, REAL y2);
    Status DrawLine(const Pen* pen, INT x1, INT y1, INT x2, INT y2);
    Status DrawLine(const Pen* pen, const PointF& a, const PointF& b) { return DrawLine(pen, a.X, a.Y, b.X, b.Y); }
    Status DrawLine(const Pen* pen, const Point& a, const Point& b) { return DrawLine(pen, a.X, a.Y, b.X, b.Y); }
    Status DrawLines(const Pen* pen, const PointF* points, INT count);
    Status DrawLines(const Pen* pen, const Point* points, INT count);
    Status DrawCurve(const Pen* pen, const PointF* points, INT count, REAL tension = 0.5f);
    Status DrawCurve(const Pen* pen, const Point* points, INT count, REAL tension = 0.5f);
    Status DrawPath(const Pen* pen, const GraphicsPath* path);
    Status FillPath(const Brush* brush, const GraphicsPath* path);
    Status DrawRectangle(const Pen* pen, REAL x, REAL y, REAL width, REAL height);
    Status DrawRectangle(const Pen* pen, INT x, INT y, INT width, INT height);
    Status DrawRectangle(const Pen* pen, const RectF& r) { return DrawRectangle(pen, r.X, r.Y, r.Width, r.Height); }
    Status DrawRectangle(const Pen* pen, const Rect& r) { return DrawRectangle(pen, r.X, r.Y, r.Width, r.Height); }
    Status FillRectangle(const Brush* brush, REAL x, REAL y, REAL width, REAL height);
    Status FillRectangle(const Brush* brush, INT x, INT y, INT width, INT height);
    Status FillRectangle(const Brush* brush, const RectF& r)
    {
        return FillRectangle(brush, r.X, r.Y, r.Width, r.Height);
    }
    Status FillRectangle(const Brush* brush, const Rect& r)
    {
        return FillRectangle(brush, r.X, r.Y, r.Width, r.Height);
    }
    Status DrawEllipse(const Pen* pen, REAL x, REAL y, REAL width, REAL height);
    Status DrawEllipse(const Pen* pen, INT x, INT y, INT width, INT height);
    Status DrawEllipse(const Pen* pen, const RectF& r) { return DrawEllipse(pen, r.X, r.Y, r.Width, r.Height); }
    Status DrawEllipse(const Pen* pen, const Rect& r) { return DrawEllipse(pen, r.X, r.Y, r.Width, r.Height); }
    Status FillEllipse(const Brush* brush, REAL x, REAL y, REAL width, REAL height);
    Status FillEllipse(const Brush* brush, INT x, INT y, INT width, INT height);
    Status FillEllipse(const Brush* brush, const RectF& r) { return FillEllipse(brush, r.X, r.Y, r.Width, r.Height); }
    Status FillEllipse(const Brush* brush, const Rect& r) { return FillEllipse(brush, r.X, r.Y, r.Width, r.Height); }
    Status DrawPolygon(const Pen* pen, const PointF* points, INT count);
    Status DrawPolygon(const Pen* pen, const Point* points, INT count);
    // Here the fill mode is an argument with a default of Alternate, whereas FillPath takes the
    // mode stored in the path.
    Status FillPolygon(const Brush* brush, const PointF* points, INT count, FillMode fillMode = FillModeAlternate);
    Status FillPolygon(const Brush* brush, const Point* points, INT count, FillMode fillMode = FillModeAlternate);
    Status DrawString(const WCHAR* text, INT length, const Font* font, const RectF& layout, const StringFormat* format,
                      const Brush* brush);
    // Gives a point instead of a rectangle, so there is no width to wrap the text to; lines break
    // only at line feeds.
    Status DrawString(const WCHAR* text, INT length, const Font* font, const PointF& origin, const Brush* brush);
    Status DrawString(const WCHAR* text, INT length, const Font* font, const PointF& origin, const StringFormat* format,
                      const Brush* brush);
    Status MeasureString(const WCHAR* text, INT length, const Font* font, const PointF& origin, RectF* box) const;
    // Draws nothing and can be called to choose a layout before DrawString. Use the same font,
    // layout and format for both, or the box will not match the drawn text. The two counts are
    // optional.
    Status MeasureString(const WCHAR* text, INT length, const Font* font, const RectF& layout,
                         const StringFormat* format, RectF* box, INT* codepointsFitted = nullptr,
                         INT* linesFilled = nullptr) const;
    Status GetLastStatus() const
    {
        const Status s = lastResult;
        lastResult = Ok;
        return s;
    }

    // Ties the inline methods above to the flat functions, which get this pointer as their first
    // argument. It also lets callers use flat functions that have no method here.
    GpGraphics* nativeGraphics = nullptr;

private:
    // Lets a run of drawing calls be checked once at the end: a failure in the middle survives
    // later successes until GetLastStatus is called.
    Status SetStatus(Status status) const
    {
        if (status != Ok)
            lastResult = status;
        return status;
    }
    mutable Status lastResult = Ok;
};

} // namespace Gdiplus
