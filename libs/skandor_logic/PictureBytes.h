#pragma once
// A picture's bytes between processes: what a program drew into a stream travels as an array of
// bytes in a VARIANT, and is written into the caller's stream on the other side.

#include "com/Variant.h"

struct IStream;

namespace quarnet
{
class IReportFrameData;

// The bytes written into the stream (from its start) as an array of bytes.
HRESULT PutStreamPictureBytes(::IStream* stream, VARIANT* out);
// The array of bytes into the stream; a picture that did not come as bytes is E_UNEXPECTED.
HRESULT WritePictureBytes(const VARIANT& picture, ::IStream* stream);
// Asks the frame for the picture the request spells out (IReportFrameData::GetImage), drawn into
// a memory stream when the picture is wanted: the answer in *result, the bytes in *picture.
// Raises what the frame raises.
HRESULT DrawFramePicture(IReportFrameData* data, BSTR clipartId, LONG options, LONG allowedOptions,
                         int infraredImageIndex, int objectIndex, LONG width, LONG height, BSTR editorData,
                         VARIANT_BOOL wantPicture, VARIANT* picture, int* result);
} // namespace quarnet
