#pragma once
// What an image type answers while its family's reader is not in the library yet: it recognises
// no file (so detection goes on to the next type), loads and writes nothing and says so in its
// last-error text, and converts nothing into a temperature. Its identity and catalogue answers
// (names, extensions, cameras, masks, signature) are the type's own and final, so registration
// and detection order do not change when the reader arrives.
//
// A type class takes the refusals with QUARNET_PENDING_FORMAT in its body and writes everything
// else itself; the family's reader replaces the macro by the real operations.

#include "basalt/ErrorInfo.h"
#include "kalo/core/Thermo.h"
#include "kalo/types/KaloType.h"
#include "win/Exception.h"
#include "win/String.h"

#include <initializer_list>
#include <set>

namespace quarnet::pending
{

// "Reading <name> files is not available in this version."
inline BOOL RefuseRead(CKaloType& type)
{
    CString text;
    text.Format("Reading %s files is not available in this version.", type.GetDisplayName().GetString());
    type.SetLastError(text);
    return FALSE;
}

inline BOOL RefuseWrite(CKaloType& type)
{
    CString text;
    text.Format("Writing %s files is not available in this version.", type.GetDisplayName().GetString());
    type.SetLastError(text);
    return FALSE;
}

inline BOOL RefuseUpdate(CKaloType& type)
{
    CString text;
    text.Format("Updating %s files is not available in this version.", type.GetDisplayName().GetString());
    type.SetLastError(text);
    return FALSE;
}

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

inline double NoTemperature(const CThermo*, const double*)
{
    return InvalidTemperature();
}

inline double NoSignal(const CThermo*, const double*)
{
    return 0.0;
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

} // namespace quarnet::pending

// The refusing operations of a type whose reader is still missing. Base is the type's direct base
// class; the three refusals are functions of quarnet::pending for loading from an open file,
// saving to an open file and updating a file in place. Raw values pass unchanged to the signal;
// no signal has a temperature yet.
#define QUARNET_PENDING_FORMAT(Base, LoadRefusal, SaveRefusal, UpdateRefusal)                                          \
    QUARNET_PENDING_FORMAT_CONVERTING(Base, LoadRefusal, SaveRefusal, UpdateRefusal, NoTemperature, NoSignal)

// The same for a format whose raw values are the temperatures themselves.
#define QUARNET_PENDING_FORMAT_IDENTITY(Base, LoadRefusal, SaveRefusal, UpdateRefusal)                                 \
    QUARNET_PENDING_FORMAT_CONVERTING(Base, LoadRefusal, SaveRefusal, UpdateRefusal, Identity, Identity)

#define QUARNET_PENDING_FORMAT_CONVERTING(Base, LoadRefusal, SaveRefusal, UpdateRefusal, ToTemperature, ToSignal)      \
    using Base::Load;                                                                                                  \
    using Base::Save;                                                                                                  \
    ECameraId IsThermoPicture(CFile&, int) override                                                                    \
    {                                                                                                                  \
        return kNoCamera;                                                                                              \
    }                                                                                                                  \
    BOOL Load(CThermo*, CFile&, unsigned) override                                                                     \
    {                                                                                                                  \
        return ::quarnet::pending::LoadRefusal(*this);                                                                 \
    }                                                                                                                  \
    BOOL Save(const CThermo*, CFile&, const double*) override                                                          \
    {                                                                                                                  \
        return ::quarnet::pending::SaveRefusal(*this);                                                                 \
    }                                                                                                                  \
    BOOL UpdateFileParameters(const CThermo*, const CString&) override                                                 \
    {                                                                                                                  \
        return ::quarnet::pending::UpdateRefusal(*this);                                                               \
    }                                                                                                                  \
    void RawToTemperature(const CThermo*, double* out, int outStride, const RECT* rect) override                       \
    {                                                                                                                  \
        ::quarnet::pending::FillInvalid(out, outStride, rect);                                                         \
    }                                                                                                                  \
    void RawBufferToTemperature(const CThermo*, const WORD*, int, double* out, int outStride, const RECT* rect)        \
        override                                                                                                       \
    {                                                                                                                  \
        ::quarnet::pending::FillInvalid(out, outStride, rect);                                                         \
    }                                                                                                                  \
    KaloConversion GetRawToSignal(const CThermo*) override                                                             \
    {                                                                                                                  \
        return ::quarnet::pending::Identity;                                                                           \
    }                                                                                                                  \
    KaloConversion GetSignalToTemperature(const CThermo*) override                                                     \
    {                                                                                                                  \
        return ::quarnet::pending::ToTemperature;                                                                      \
    }                                                                                                                  \
    KaloConversion GetTemperatureToSignal(const CThermo*) override                                                     \
    {                                                                                                                  \
        return ::quarnet::pending::ToSignal;                                                                           \
    }                                                                                                                  \
    KaloConversion GetSignalToRaw(const CThermo*) override                                                             \
    {                                                                                                                  \
        return ::quarnet::pending::Identity;                                                                           \
    }

// The operations of a sequence factory whose reader is still missing: it takes no file, so the
// factory lookup goes on to the next one, and opens nothing.
#define QUARNET_PENDING_SEQUENCE_FACTORY(Extension)                                                                    \
    BOOL IsSequenceFile(const CString&) override                                                                       \
    {                                                                                                                  \
        return FALSE;                                                                                                  \
    }                                                                                                                  \
    CString GetExtension() override                                                                                    \
    {                                                                                                                  \
        return Extension;                                                                                              \
    }                                                                                                                  \
    CRefcountPtr<CKaloSq> Create(const CString&) override                                                              \
    {                                                                                                                  \
        return nullptr;                                                                                                \
    }                                                                                                                  \
    BOOL LoadFirstFrame(const CString&, CThermo*, unsigned) override                                                   \
    {                                                                                                                  \
        return FALSE;                                                                                                  \
    }
