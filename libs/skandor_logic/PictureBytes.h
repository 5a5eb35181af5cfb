#pragma once
// A picture's bytes between processes: what a program drew into a stream travels as an array of
// bytes in a VARIANT, and is written into the caller's stream on the other side.

#include "com/Variant.h"

struct IStream;

namespace quarnet
{
// The bytes written into the stream (from its start) as an array of bytes.
HRESULT PutStreamPictureBytes(::IStream* stream, VARIANT* out);
// The array of bytes into the stream; a picture that did not come as bytes is E_UNEXPECTED.
HRESULT WritePictureBytes(const VARIANT& picture, ::IStream* stream);
} // namespace quarnet
