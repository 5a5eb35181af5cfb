/*
 * Implements the SAFEARRAY functions of OLE Automation on the C heap. An array is two blocks: the
 * descriptor, with a hidden prefix in front, and the data that pvData points to. The feature flags
 * decide how elements are copied and released: strings are duplicated, interface pointers counted,
 * variants handed to the Variant functions and the rest moved as bytes. Creation makes the
 * descriptor before the data, and destruction runs the other way round, because releasing elements
 * needs the descriptor. While cLocks is above zero, destroying and resizing are refused.
 */
#include "com/SafeArray.h"
#include "com/Variant.h"

#include <cstdlib>
#include <cstring>
#include <new>

namespace
{
constexpr UINT kMaxDims = 64;
constexpr ULONGLONG kMaxBytes = ULONGLONG(1) << 40;

// The element type lives in front of the descriptor, where code that walks the descriptor does
// not see it.
struct Prefix
{
    VARTYPE vt;
    unsigned char padding[14];
};
// A prefix of 16 bytes keeps the descriptor as well aligned as the heap block it sits in.
static_assert(sizeof(Prefix) == 16);

Prefix* PrefixOf(SAFEARRAY* psa)
{
    return reinterpret_cast<Prefix*>(reinterpret_cast<unsigned char*>(psa) - sizeof(Prefix));
}

// SAFEARRAY already holds one bound, so three dimensions need two more. cDims must be at least 1,
// as 0 - 1 would wrap round.
size_t DescriptorSize(UINT cDims)
{
    return sizeof(SAFEARRAY) + (cDims - 1) * sizeof(SAFEARRAYBOUND);
}

USHORT FeaturesFor(VARTYPE vt)
{
    switch (vt)
    {
    case VT_BSTR:
        return FADF_HAVEVARTYPE | FADF_BSTR;
    case VT_UNKNOWN:
        return FADF_HAVEVARTYPE | FADF_UNKNOWN;
    case VT_DISPATCH:
        return FADF_HAVEVARTYPE | FADF_DISPATCH;
    case VT_VARIANT:
        return FADF_HAVEVARTYPE | FADF_VARIANT;
    default:
        return FADF_HAVEVARTYPE;
    }
}

// The number of elements, or false when it is beyond what one array may hold.
bool CountOf(const SAFEARRAY* psa, ULONGLONG& count)
{
    count = 1;
    for (UINT d = 0; d < psa->cDims; ++d)
    {
        count *= psa->rgsabound[d].cElements;
        if (count > quarnet::com::kMaxSafeArrayElements)
            return false;
    }
    return true;
}

// Frees what the elements [first, last) own.
void ReleaseElements(SAFEARRAY* psa, ULONGLONG first, ULONGLONG last)
{
    if (psa->pvData == nullptr)
        return;
    auto* base = static_cast<unsigned char*>(psa->pvData);
    // Owned slots are set to null or emptied as they are released, so going over the same range
    // again does nothing.
    for (ULONGLONG i = first; i < last; ++i)
    {
        void* p = base + i * psa->cbElements;
        if (psa->fFeatures & FADF_BSTR)
        {
            SysFreeString(*static_cast<BSTR*>(p));
            *static_cast<BSTR*>(p) = nullptr;
        }
        else if (psa->fFeatures & (FADF_UNKNOWN | FADF_DISPATCH))
        {
            auto*& unk = *static_cast<IUnknown**>(p);
            if (unk)
                unk->Release();
            unk = nullptr;
        }
        else if (psa->fFeatures & FADF_VARIANT)
            VariantClear(static_cast<VARIANT*>(p));
    }
}

// Copies element values from src into the zeroed or cleared dst, duplicating what they own.
HRESULT CopyElements(const SAFEARRAY* src, SAFEARRAY* dst, ULONGLONG count)
{
    const auto* from = static_cast<const unsigned char*>(src->pvData);
    auto* to = static_cast<unsigned char*>(dst->pvData);
    if (count == 0 || from == nullptr)
        return S_OK;
    if (src->fFeatures & FADF_BSTR)
    {
        for (ULONGLONG i = 0; i < count; ++i)
        {
            BSTR s = *reinterpret_cast<const BSTR*>(from + i * sizeof(BSTR));
            BSTR copy = nullptr;
            if (s)
            {
                // Copied by byte length, because a BSTR may contain nulls or an odd number of
                // bytes. On failure the slots not reached keep their empty values, so the caller
                // can still release dst.
                copy = SysAllocStringByteLen(reinterpret_cast<LPCSTR>(s), SysStringByteLen(s));
                if (copy == nullptr)
                    return E_OUTOFMEMORY;
            }
            *reinterpret_cast<BSTR*>(to + i * sizeof(BSTR)) = copy;
        }
    }
    else if (src->fFeatures & (FADF_UNKNOWN | FADF_DISPATCH))
    {
        for (ULONGLONG i = 0; i < count; ++i)
        {
            IUnknown* unk = *reinterpret_cast<IUnknown* const*>(from + i * sizeof(IUnknown*));
            if (unk)
                unk->AddRef();
            *reinterpret_cast<IUnknown**>(to + i * sizeof(IUnknown*)) = unk;
        }
    }
    else if (src->fFeatures & FADF_VARIANT)
    {
        for (ULONGLONG i = 0; i < count; ++i)
        {
            auto* target = reinterpret_cast<VARIANT*>(to + i * sizeof(VARIANT));
            VariantInit(target);
            const HRESULT hr = VariantCopy(target, reinterpret_cast<const VARIANT*>(from + i * sizeof(VARIANT)));
            if (FAILED(hr))
                return hr;
        }
    }
    else
        std::memcpy(to, from, count * src->cbElements);
    return S_OK;
}

HRESULT IndexToOffset(SAFEARRAY* psa, const LONG* rgIndices, ULONGLONG& offset)
{
    // The first index varies fastest. For 3 by 4 elements of 4 bytes with lower bounds 0, the
    // indices 2, 1 give cell 2 + 1 * 3 = 5 and byte offset 20.
    ULONGLONG cell = 0;
    ULONGLONG stride = 1;
    // Index i belongs to dimension i + 1, whose bound is stored at cDims - 1 - i.
    for (UINT i = 0; i < psa->cDims; ++i)
    {
        const SAFEARRAYBOUND& b = psa->rgsabound[psa->cDims - 1 - i];
        // Widened to 64 bits so that a large index less a negative lower bound does not overflow.
        const LONGLONG rel = LONGLONG(rgIndices[i]) - b.lLbound;
        if (rel < 0 || rel >= LONGLONG(b.cElements))
            return DISP_E_BADINDEX;
        cell += ULONGLONG(rel) * stride;
        stride *= b.cElements;
    }
    offset = cell * psa->cbElements;
    return S_OK;
}
} // namespace

namespace quarnet::com
{
ULONGLONG SafeArrayElementCount(const SAFEARRAY* psa)
{
    if (psa == nullptr)
        return 0;
    ULONGLONG count = 0;
    return CountOf(psa, count) ? count : 0;
}
} // namespace quarnet::com

// Makes a zeroed descriptor and returns the address behind the prefix. Features, element size and
// bounds are left for the caller to fill in before SafeArrayAllocData.
HRESULT SafeArrayAllocDescriptor(UINT cDims, SAFEARRAY** ppsaOut)
{
    if (ppsaOut == nullptr)
        return E_POINTER;
    *ppsaOut = nullptr;
    if (cDims == 0 || cDims > kMaxDims)
        return E_INVALIDARG;
    auto* block = static_cast<unsigned char*>(std::calloc(1, sizeof(Prefix) + DescriptorSize(cDims)));
    if (block == nullptr)
        return E_OUTOFMEMORY;
    auto* psa = reinterpret_cast<SAFEARRAY*>(block + sizeof(Prefix));
    psa->cDims = static_cast<USHORT>(cDims);
    *ppsaOut = psa;
    return S_OK;
}

HRESULT SafeArrayAllocDescriptorEx(VARTYPE vt, UINT cDims, SAFEARRAY** ppsaOut)
{
    const ULONG size = quarnet::com::VariantElementSize(vt);
    if (size == 0)
        return E_INVALIDARG;
    const HRESULT hr = SafeArrayAllocDescriptor(cDims, ppsaOut);
    if (FAILED(hr))
        return hr;
    (*ppsaOut)->fFeatures = FeaturesFor(vt);
    (*ppsaOut)->cbElements = size;
    PrefixOf(*ppsaOut)->vt = vt;
    return S_OK;
}

// The new block is zeroed, and zero bytes are a null string, a null interface pointer and an empty
// variant, so elements can be released or overwritten at once. An earlier block is freed without
// releasing what its elements own.
HRESULT SafeArrayAllocData(SAFEARRAY* psa)
{
    if (psa == nullptr)
        return E_INVALIDARG;
    ULONGLONG count = 0;
    if (!CountOf(psa, count) || count * psa->cbElements > kMaxBytes)
        return E_OUTOFMEMORY;
    // At least one byte is asked for, so a null result means failure even for an empty array.
    void* data = std::calloc(count ? count : 1, psa->cbElements ? psa->cbElements : 1);
    if (data == nullptr)
        return E_OUTOFMEMORY;
    std::free(psa->pvData);
    psa->pvData = data;
    return S_OK;
}

SAFEARRAY* SafeArrayCreate(VARTYPE vt, UINT cDims, SAFEARRAYBOUND* rgsabound)
{
    if (rgsabound == nullptr)
        return nullptr;
    SAFEARRAY* psa = nullptr;
    if (FAILED(SafeArrayAllocDescriptorEx(vt, cDims, &psa)))
        return nullptr;
    // Bounds are stored in reverse: callers pass 3 by 4 as {3, 4}, and rgsabound becomes {4, 3}.
    for (UINT d = 0; d < cDims; ++d)
        psa->rgsabound[cDims - 1 - d] = rgsabound[d];
    if (FAILED(SafeArrayAllocData(psa)))
    {
        SafeArrayDestroyDescriptor(psa);
        return nullptr;
    }
    return psa;
}

SAFEARRAY* SafeArrayCreateVector(VARTYPE vt, LONG lLbound, ULONG cElements)
{
    SAFEARRAYBOUND bound{cElements, lLbound};
    return SafeArrayCreate(vt, 1, &bound);
}

// Releases the elements, then the block. A block marked static, automatic or embedded is not from
// this heap, so it is left in place with its elements emptied.
HRESULT SafeArrayDestroyData(SAFEARRAY* psa)
{
    if (psa == nullptr)
        return E_INVALIDARG;
    if (psa->cLocks > 0)
        return DISP_E_ARRAYISLOCKED;
    ULONGLONG count = 0;
    CountOf(psa, count);
    ReleaseElements(psa, 0, count);
    if (!(psa->fFeatures & (FADF_STATIC | FADF_AUTO | FADF_EMBEDDED)))
    {
        std::free(psa->pvData);
        psa->pvData = nullptr;
    }
    return S_OK;
}

// Frees from the prefix, where the allocated block starts; psa itself points 16 bytes into it. The
// data is not touched, which is why SafeArrayDestroy goes through SafeArrayDestroyData first.
HRESULT SafeArrayDestroyDescriptor(SAFEARRAY* psa)
{
    if (psa == nullptr)
        return S_OK;
    if (psa->cLocks > 0)
        return DISP_E_ARRAYISLOCKED;
    std::free(PrefixOf(psa));
    return S_OK;
}

HRESULT SafeArrayDestroy(SAFEARRAY* psa)
{
    if (psa == nullptr)
        return S_OK;
    const HRESULT hr = SafeArrayDestroyData(psa);
    if (FAILED(hr))
        return hr;
    return SafeArrayDestroyDescriptor(psa);
}

UINT SafeArrayGetDim(SAFEARRAY* psa)
{
    return psa ? psa->cDims : 0;
}

UINT SafeArrayGetElemsize(SAFEARRAY* psa)
{
    return psa ? psa->cbElements : 0;
}

HRESULT SafeArrayGetLBound(SAFEARRAY* psa, UINT nDim, LONG* plLbound)
{
    if (psa == nullptr || plLbound == nullptr)
        return E_INVALIDARG;
    if (nDim == 0 || nDim > psa->cDims)
        return DISP_E_BADINDEX;
    *plLbound = psa->rgsabound[psa->cDims - nDim].lLbound;
    return S_OK;
}

HRESULT SafeArrayGetUBound(SAFEARRAY* psa, UINT nDim, LONG* plUbound)
{
    if (psa == nullptr || plUbound == nullptr)
        return E_INVALIDARG;
    if (nDim == 0 || nDim > psa->cDims)
        return DISP_E_BADINDEX;
    // The upper bound is inclusive: lower bound 5 with 3 elements gives 7, and an empty dimension
    // from 0 gives -1.
    const SAFEARRAYBOUND& b = psa->rgsabound[psa->cDims - nDim];
    *plUbound = static_cast<LONG>(LONGLONG(b.lLbound) + LONGLONG(b.cElements) - 1);
    return S_OK;
}

HRESULT SafeArrayGetVartype(SAFEARRAY* psa, VARTYPE* pvt)
{
    if (psa == nullptr || pvt == nullptr)
        return E_INVALIDARG;
    // The stored type counts only with FADF_HAVEVARTYPE set; otherwise it is inferred from the
    // ownership bits, and an array with none of them gives E_INVALIDARG.
    if (psa->fFeatures & FADF_HAVEVARTYPE)
        *pvt = PrefixOf(psa)->vt;
    else if (psa->fFeatures & FADF_BSTR)
        *pvt = VT_BSTR;
    else if (psa->fFeatures & FADF_UNKNOWN)
        *pvt = VT_UNKNOWN;
    else if (psa->fFeatures & FADF_DISPATCH)
        *pvt = VT_DISPATCH;
    else if (psa->fFeatures & FADF_VARIANT)
        *pvt = VT_VARIANT;
    else
        return E_INVALIDARG;
    return S_OK;
}

// A plain counter that holds off destruction and resizing; it does not keep threads apart. Each
// lock needs its own unlock, and more than 65535 at once are refused.
HRESULT SafeArrayLock(SAFEARRAY* psa)
{
    if (psa == nullptr)
        return E_INVALIDARG;
    if (psa->cLocks >= 0xFFFF)
        return E_UNEXPECTED;
    ++psa->cLocks;
    return S_OK;
}

HRESULT SafeArrayUnlock(SAFEARRAY* psa)
{
    if (psa == nullptr)
        return E_INVALIDARG;
    if (psa->cLocks == 0)
        return E_UNEXPECTED;
    --psa->cLocks;
    return S_OK;
}

// On success the array stays locked until SafeArrayUnaccessData, so the block is not destroyed or
// moved by a resize in the meantime.
HRESULT SafeArrayAccessData(SAFEARRAY* psa, void** ppvData)
{
    if (psa == nullptr || ppvData == nullptr)
        return E_INVALIDARG;
    const HRESULT hr = SafeArrayLock(psa);
    *ppvData = SUCCEEDED(hr) ? psa->pvData : nullptr;
    return hr;
}

HRESULT SafeArrayUnaccessData(SAFEARRAY* psa)
{
    return SafeArrayUnlock(psa);
}

HRESULT SafeArrayPtrOfIndex(SAFEARRAY* psa, LONG* rgIndices, void** ppvData)
{
    if (psa == nullptr || rgIndices == nullptr || ppvData == nullptr)
        return E_INVALIDARG;
    ULONGLONG offset = 0;
    const HRESULT hr = IndexToOffset(psa, rgIndices, offset);
    if (FAILED(hr))
        return hr;
    if (psa->pvData == nullptr)
        return E_UNEXPECTED;
    *ppvData = static_cast<unsigned char*>(psa->pvData) + offset;
    return S_OK;
}

// Hands out a copy that the caller owns and must free, release or clear. What pv held before is
// overwritten and not released, so it may be uninitialised.
HRESULT SafeArrayGetElement(SAFEARRAY* psa, LONG* rgIndices, void* pv)
{
    if (pv == nullptr)
        return E_INVALIDARG;
    void* p = nullptr;
    HRESULT hr = SafeArrayPtrOfIndex(psa, rgIndices, &p);
    if (FAILED(hr))
        return hr;
    if (psa->fFeatures & FADF_BSTR)
    {
        BSTR s = *static_cast<BSTR*>(p);
        BSTR copy = nullptr;
        if (s && (copy = SysAllocStringByteLen(reinterpret_cast<LPCSTR>(s), SysStringByteLen(s))) == nullptr)
            return E_OUTOFMEMORY;
        *static_cast<BSTR*>(pv) = copy;
    }
    else if (psa->fFeatures & (FADF_UNKNOWN | FADF_DISPATCH))
    {
        IUnknown* unk = *static_cast<IUnknown**>(p);
        if (unk)
            unk->AddRef();
        *static_cast<IUnknown**>(pv) = unk;
    }
    else if (psa->fFeatures & FADF_VARIANT)
    {
        VariantInit(static_cast<VARIANT*>(pv));
        hr = VariantCopy(static_cast<VARIANT*>(pv), static_cast<VARIANT*>(p));
    }
    else
        std::memcpy(pv, p, psa->cbElements);
    return hr;
}

// For strings and interfaces pv is the value itself, not its address as in SafeArrayGetElement;
// null stores an empty element. For other types it points to the value and may not be null.
HRESULT SafeArrayPutElement(SAFEARRAY* psa, LONG* rgIndices, void* pv)
{
    void* p = nullptr;
    HRESULT hr = SafeArrayPtrOfIndex(psa, rgIndices, &p);
    if (FAILED(hr))
        return hr;
    if (psa->fFeatures & FADF_BSTR)
    {
        auto s = static_cast<BSTR>(pv);
        BSTR copy = nullptr;
        // Copied before the old string is freed, so running out of memory leaves the element as it
        // was, and storing an element's own string back works.
        if (s && (copy = SysAllocStringByteLen(reinterpret_cast<LPCSTR>(s), SysStringByteLen(s))) == nullptr)
            return E_OUTOFMEMORY;
        SysFreeString(*static_cast<BSTR*>(p));
        *static_cast<BSTR*>(p) = copy;
    }
    else if (psa->fFeatures & (FADF_UNKNOWN | FADF_DISPATCH))
    {
        auto* unk = static_cast<IUnknown*>(pv);
        // The new pointer gains its reference before the old one loses its own; otherwise storing
        // the same object again could destroy it.
        if (unk)
            unk->AddRef();
        IUnknown* old = *static_cast<IUnknown**>(p);
        *static_cast<IUnknown**>(p) = unk;
        if (old)
            old->Release();
    }
    else if (psa->fFeatures & FADF_VARIANT)
    {
        if (pv == nullptr)
            return E_INVALIDARG;
        hr = VariantCopy(static_cast<VARIANT*>(p), static_cast<VARIANT*>(pv));
    }
    else
    {
        if (pv == nullptr)
            return E_INVALIDARG;
        std::memcpy(p, pv, psa->cbElements);
    }
    return hr;
}

HRESULT SafeArrayCopy(SAFEARRAY* psa, SAFEARRAY** ppsaOut)
{
    if (ppsaOut == nullptr)
        return E_INVALIDARG;
    *ppsaOut = nullptr;
    if (psa == nullptr)
        return S_OK;
    SAFEARRAY* copy = nullptr;
    HRESULT hr = SafeArrayAllocDescriptor(psa->cDims, &copy);
    if (FAILED(hr))
        return hr;
    // These flags describe where the source's memory lives or that its size is fixed; the copy is
    // on the heap and may be resized.
    copy->fFeatures = psa->fFeatures & ~(FADF_AUTO | FADF_STATIC | FADF_EMBEDDED | FADF_FIXEDSIZE);
    copy->cbElements = psa->cbElements;
    PrefixOf(copy)->vt = PrefixOf(psa)->vt;
    std::memcpy(copy->rgsabound, psa->rgsabound, psa->cDims * sizeof(SAFEARRAYBOUND));
    ULONGLONG count = 0;
    CountOf(psa, count);
    hr = SafeArrayAllocData(copy);
    if (SUCCEEDED(hr))
        hr = CopyElements(psa, copy, count);
    if (FAILED(hr))
    {
        // The block started out zeroed, so this releases just the elements copied so far.
        SafeArrayDestroy(copy);
        return hr;
    }
    *ppsaOut = copy;
    return S_OK;
}

// Copies into an existing array of the same shape, where lower bounds have to match as well: 0 to
// 3 does not fit 1 to 4.
HRESULT SafeArrayCopyData(SAFEARRAY* psaSource, SAFEARRAY* psaTarget)
{
    if (psaSource == nullptr || psaTarget == nullptr || psaSource->cDims != psaTarget->cDims ||
        psaSource->cbElements != psaTarget->cbElements ||
        std::memcmp(psaSource->rgsabound, psaTarget->rgsabound, psaSource->cDims * sizeof(SAFEARRAYBOUND)) != 0 ||
        (psaSource->fFeatures & (FADF_BSTR | FADF_UNKNOWN | FADF_DISPATCH | FADF_VARIANT)) !=
            (psaTarget->fFeatures & (FADF_BSTR | FADF_UNKNOWN | FADF_DISPATCH | FADF_VARIANT)))
        return E_INVALIDARG;
    ULONGLONG count = 0;
    CountOf(psaSource, count);
    // The target's old contents go first, since CopyElements overwrites slots without releasing
    // them.
    ReleaseElements(psaTarget, 0, count);
    return CopyElements(psaSource, psaTarget, count);
}

// Changes only the last dimension, in its size and lower bound. Going from 3 by 4 to 3 by 5 takes
// 12 cells to 15: the first 12 keep their place and the last 3 are zeroed.
HRESULT SafeArrayRedim(SAFEARRAY* psa, SAFEARRAYBOUND* psaboundNew)
{
    if (psa == nullptr || psaboundNew == nullptr)
        return E_INVALIDARG;
    if (psa->cLocks > 0)
        return DISP_E_ARRAYISLOCKED;
    if (psa->fFeatures & FADF_FIXEDSIZE)
        return E_INVALIDARG;
    ULONGLONG oldCount = 0;
    CountOf(psa, oldCount);
    // The last dimension varies slowest, so changing its bound only cuts or extends the tail.
    const SAFEARRAYBOUND old = psa->rgsabound[0];
    psa->rgsabound[0] = *psaboundNew;
    ULONGLONG newCount = 0;
    if (!CountOf(psa, newCount) || newCount * psa->cbElements > kMaxBytes)
    {
        psa->rgsabound[0] = old;
        return E_OUTOFMEMORY;
    }
    // Done while the old block still covers the tail; after the shrink those elements could no
    // longer be reached.
    if (newCount < oldCount)
        ReleaseElements(psa, newCount, oldCount);
    // Size 0 could make realloc free the block and return null, which would look like a failure,
    // so one byte is kept.
    void* data = std::realloc(psa->pvData, newCount ? newCount * psa->cbElements : 1);
    if (data == nullptr)
    {
        // Shrinking never gets here; growing failed and the old block is intact.
        psa->rgsabound[0] = old;
        return E_OUTOFMEMORY;
    }
    if (newCount > oldCount)
        std::memset(static_cast<unsigned char*>(data) + oldCount * psa->cbElements, 0,
                    (newCount - oldCount) * psa->cbElements);
    psa->pvData = data;
    return S_OK;
}
