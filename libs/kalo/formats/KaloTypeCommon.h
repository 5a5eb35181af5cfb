#pragma once
// Small answers that many image types give in the same way: the refusals of operations a format
// does not offer, the identity conversion of formats whose raw values are temperatures, marking
// pixels as having no temperature, the rectangle of a raw buffer a conversion covers, and the
// catalogue answers (extensions, cameras, a byte signature).

#include "basalt/ErrorInfo.h"
#include "kalo/core/Thermo.h"
#include "kalo/types/KaloType.h"
#include "win/Exception.h"
#include "win/String.h"

#include <initializer_list>
#include <set>

namespace quarnet::typecommon
{

// The operation is one the format never offers: the framework's not-supported message.
inline BOOL RefuseNotSupported(CKaloType& type)
{
    CNotSupportedException e;
    type.SetLastError(&e);
    return FALSE;
}

// The operation is one the format's own reader leaves out.
inline BOOL RefuseNotImplemented(CKaloType& type)
{
    type.SetLastError(CString("Not implemented."));
    return FALSE;
}

inline double Identity(const CThermo*, const double* value)
{
    return *value;
}

// Marks every pixel of the rectangle as having no temperature.
inline void FillInvalid(double* out, int outStride, const RECT* rect)
{
    if (!out || !rect)
        return;
    const double invalid = InvalidTemperature();
    for (LONG y = 0; y < rect->bottom - rect->top; ++y)
        for (LONG x = 0; x < rect->right - rect->left; ++x)
            out[static_cast<size_t>(y) * outStride + x] = invalid;
}

// The part of a raw buffer that a rectangle of it covers, for conversions that write the
// rectangle's corner at out[0]: false when there is nothing to convert (an empty rectangle, or no
// raw values, whose output is then marked invalid).
inline bool RawRectangle(const WORD* raw, int rawStride, double* out, int outStride, const RECT* rect,
                         const WORD** corner, RECT* local)
{
    const LONG width = rect->right - rect->left, height = rect->bottom - rect->top;
    if (width <= 0 || height <= 0)
        return false;
    if (!raw)
    {
        FillInvalid(out, outStride, rect);
        return false;
    }
    *corner = raw + static_cast<ptrdiff_t>(rect->top) * rawStride + rect->left;
    *local = RECT{0, 0, width, height};
    return true;
}

// The list of extensions and the default extension, each only where asked for.
inline void Extensions(const char* list, const char* defaultExtension, CString* extensions, CString* defaultOut)
{
    if (extensions)
        *extensions = list;
    if (defaultOut)
        *defaultOut = defaultExtension;
}

// The cameras a type produces: the first one is its default.
inline void Cameras(std::initializer_list<ECameraId> ids, std::set<ECameraId>& cameras, ECameraId* defaultCamera)
{
    cameras.insert(ids.begin(), ids.end());
    if (defaultCamera)
        *defaultCamera = ids.size() ? *ids.begin() : kNoCamera;
}

// A signature of plain bytes at a fixed offset, written as two upper-case hexadecimal digits per
// byte.
inline BOOL ByteSignature(int at, const char* text, int textLength, int* offset, int* length, CString* bytes)
{
    if (offset)
        *offset = at;
    if (length)
        *length = textLength;
    if (bytes)
    {
        bytes->Empty();
        for (int i = 0; i < textLength; ++i)
            bytes->AppendFormat("%02X", static_cast<unsigned char>(text[i]));
    }
    return TRUE;
}

} // namespace quarnet::typecommon
