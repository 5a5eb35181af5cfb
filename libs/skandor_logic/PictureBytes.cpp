/*
 * Carries pictures between streams and byte arrays. DrawFramePicture rebuilds the request from its
 * plain arguments, lets the frame draw into a memory stream and packs that with
 * PutStreamPictureBytes; WritePictureBytes unpacks such an array on the receiving side. Failures
 * come back as HRESULTs, but exceptions of the frame's GetImage pass through.
 */
#include "skandor_logic/PictureBytes.h"

#include "com/Bstr.h"
#include "com/ComPtr.h"
#include "com/HGlobal.h"
#include "com/SafeArray.h"
#include "com/Stream.h"
#include "skandor_logic/ReportDataProvider.h"

#include <climits>

namespace quarnet
{
HRESULT PutStreamPictureBytes(::IStream* stream, VARIANT* out)
{
    STATSTG stat{};
    HRESULT hr = stream->Stat(&stat, STATFLAG_NONAME);
    if (FAILED(hr))
        return hr;
    // Larger sizes are refused here, so the cast to ULONG below cannot cut the size short.
    if (stat.cbSize.QuadPart > ULONGLONG(LONG_MAX))
        return E_OUTOFMEMORY;
    const ULONG size = ULONG(stat.cbSize.QuadPart);
    SAFEARRAY* bytes = SafeArrayCreateVector(VT_UI1, 0, size);
    if (!bytes)
        return E_OUTOFMEMORY;
    void* data = nullptr;
    hr = SafeArrayAccessData(bytes, &data);
    if (SUCCEEDED(hr))
    {
        LARGE_INTEGER zero{};
        ULONG read = 0;
        hr = stream->Seek(zero, STREAM_SEEK_SET, nullptr);
        if (SUCCEEDED(hr) && size)
            hr = stream->Read(data, size, &read);
        // A short read is an error, since the rest of the array would not be picture data.
        if (SUCCEEDED(hr) && read != size)
            hr = E_UNEXPECTED;
        // Unlocked before the failure branch, as SafeArrayDestroy refuses a locked array.
        SafeArrayUnaccessData(bytes);
    }
    if (FAILED(hr))
    {
        SafeArrayDestroy(bytes);
        return hr;
    }
    // Set on success only; the caller then owns the array. The old content of out is overwritten
    // without being freed.
    out->vt = VT_ARRAY | VT_UI1;
    out->parray = bytes;
    return S_OK;
}

HRESULT WritePictureBytes(const VARIANT& picture, ::IStream* stream)
{
    if (picture.vt != (VT_ARRAY | VT_UI1) || !picture.parray || SafeArrayGetDim(picture.parray) != 1)
        return E_UNEXPECTED;
    const ULONGLONG size = com::SafeArrayElementCount(picture.parray);
    void* data = nullptr;
    HRESULT hr = SafeArrayAccessData(picture.parray, &data);
    if (FAILED(hr))
        return hr;
    ULONG written = 0;
    // An empty array writes nothing and succeeds.
    hr = size ? stream->Write(data, ULONG(size), &written) : S_OK;
    SafeArrayUnaccessData(picture.parray);
    if (SUCCEEDED(hr) && written != ULONG(size))
        hr = STG_E_MEDIUMFULL;
    return hr;
}

HRESULT DrawFramePicture(IReportFrameData* data, BSTR clipartId, LONG options, LONG allowedOptions,
                         int infraredImageIndex, int objectIndex, LONG width, LONG height, BSTR editorData,
                         VARIANT_BOOL wantPicture, VARIANT* picture, int* result)
{
    CReportFrameDataImageParams::Traits traits;
    traits.clipartId = com::StringFromBstr(clipartId);
    traits.options = DWORD(options);
    traits.allowedOptions = DWORD(allowedOptions);
    traits.infraredImageIndex = infraredImageIndex;
    CReportFrameDataImageParams params(traits, objectIndex, SIZE{width, height});
    params.SetEditorData(com::StringFromBstr(editorData));
    CComPtr<::IStream> stream;
    if (wantPicture != VARIANT_FALSE)
    {
        const HRESULT made = CreateStreamOnHGlobal(nullptr, TRUE, &stream);
        if (FAILED(made))
            return made;
    }
    // The stream is null when no picture is wanted, so the frame just answers the request.
    const int answer = data->GetImage(params, stream);
    // With an answer of 0 the picture stays as the caller passed it in.
    if (answer && stream)
    {
        const HRESULT put = PutStreamPictureBytes(stream, picture);
        if (FAILED(put))
            return put;
    }
    *result = answer;
    return S_OK;
}
} // namespace quarnet
