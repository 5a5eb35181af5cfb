#pragma once
// Picture objects over this layer's bitmaps and enhanced metafiles (the interfaces are in
// com/OlePicture.h).

#include "com/OlePicture.h"

// Makes a picture of the bitmap (PICTYPE_BITMAP) or enhanced metafile (PICTYPE_ENHMETAFILE) the
// description names and answers its interface riid (IPicture, IPictureDisp, IDispatch or
// IUnknown). With own the picture deletes the handle when it is released; without, the caller
// keeps it and must let it live as long as the picture. E_INVALIDARG for a missing or malformed
// description, another picture type or a handle that is no bitmap or metafile; E_NOINTERFACE
// for another interface.
HRESULT OleCreatePictureIndirect(LPPICTDESC desc, REFIID riid, BOOL own, void** ppv);
