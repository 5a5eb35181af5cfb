#pragma once
// Picture objects of OLE automation: a bitmap or an enhanced metafile handed between a program
// and its host as one object (IPicture for drawing, IPictureDisp for late-bound callers). Sizes
// are in HIMETRIC (0.01 mm). The objects themselves are made by the drawing layer, which owns
// the handles they hold (OleCreatePictureIndirect in gdi/OlePicture.h).

#include "com/Dispatch.h"
#include "com/Stream.h"

struct HDC__;
typedef HDC__* HDC;

// A GDI handle as an automation value. Handles are pointers here, so the type is pointer-sized
// and IPictureDisp hands the handle out as a 64-bit integer.
typedef ULONG_PTR OLE_HANDLE;
typedef LONG OLE_XPOS_HIMETRIC;
typedef LONG OLE_YPOS_HIMETRIC;
typedef LONG OLE_XSIZE_HIMETRIC;
typedef LONG OLE_YSIZE_HIMETRIC;

enum PICTYPE
{
    PICTYPE_UNINITIALIZED = -1,
    PICTYPE_NONE = 0,
    PICTYPE_BITMAP = 1,
    PICTYPE_METAFILE = 2,
    PICTYPE_ICON = 3,
    PICTYPE_ENHMETAFILE = 4
};

// What a picture is made from. cbSizeofstruct must be sizeof(PICTDESC).
struct PICTDESC
{
    UINT cbSizeofstruct;
    UINT picType;
    union
    {
        struct
        {
            void* hbitmap; // HBITMAP
            void* hpal;    // HPALETTE, may be null
        } bmp;
        struct
        {
            void* hemf; // HENHMETAFILE
        } emf;
    };
};
typedef PICTDESC* LPPICTDESC;

// Attributes (get_Attributes)
#define PICTURE_SCALABLE 0x1
#define PICTURE_TRANSPARENT 0x2

// Dispatch ids of IPictureDisp's properties and of its Render method.
#define DISPID_PICT_HANDLE 0
#define DISPID_PICT_HPAL 2
#define DISPID_PICT_TYPE 3
#define DISPID_PICT_WIDTH 4
#define DISPID_PICT_HEIGHT 5
#define DISPID_PICT_RENDER 6

extern const IID IID_IPicture;
extern const IID IID_IPictureDisp;

struct IPicture : public IUnknown
{
    STDMETHOD(get_Handle)(OLE_HANDLE* pHandle) = 0;
    STDMETHOD(get_hPal)(OLE_HANDLE* phPal) = 0;
    STDMETHOD(get_Type)(SHORT* pType) = 0;
    STDMETHOD(get_Width)(OLE_XSIZE_HIMETRIC* pWidth) = 0;
    STDMETHOD(get_Height)(OLE_YSIZE_HIMETRIC* pHeight) = 0;
    // Draws the part (xSrc, ySrc, cxSrc, cySrc) of the picture into (x, y, cx, cy) of hdc. The
    // source is in HIMETRIC with y counted from the bottom, so the whole picture upright is
    // (0, Height, Width, -Height).
    STDMETHOD(Render)
    (HDC hDC, LONG x, LONG y, LONG cx, LONG cy, OLE_XPOS_HIMETRIC xSrc, OLE_YPOS_HIMETRIC ySrc,
     OLE_XSIZE_HIMETRIC cxSrc, OLE_YSIZE_HIMETRIC cySrc, LPCRECT pRcWBounds) = 0;
    STDMETHOD(set_hPal)(OLE_HANDLE hPal) = 0;
    STDMETHOD(get_CurDC)(HDC* phDC) = 0;
    STDMETHOD(SelectPicture)(HDC hDCIn, HDC* phDCOut, OLE_HANDLE* phBmpOut) = 0;
    STDMETHOD(get_KeepOriginalFormat)(BOOL* pKeep) = 0;
    STDMETHOD(put_KeepOriginalFormat)(BOOL keep) = 0;
    STDMETHOD(PictureChanged)() = 0;
    STDMETHOD(SaveAsFile)(IStream* pStream, BOOL fSaveMemCopy, LONG* pCbSize) = 0;
    STDMETHOD(get_Attributes)(DWORD* pDwAttr) = 0;

protected:
    ~IPicture() = default;
};
typedef IPicture* LPPICTURE;

// The late-bound face of a picture: Handle, hPal, Type, Width and Height as properties, Render as
// a method (arguments as IPicture::Render, the device context as an integer).
struct IPictureDisp : public IDispatch
{
protected:
    ~IPictureDisp() = default;
};
typedef IPictureDisp* LPPICTUREDISP;

QUARNET_INTERFACE_ID(IPicture, IID_IPicture)
QUARNET_INTERFACE_ID(IPictureDisp, IID_IPictureDisp)
