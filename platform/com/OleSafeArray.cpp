/*
 * Wraps the automation array functions around an object that is itself a VARIANT: vt carries the
 * element type plus VT_ARRAY, and parray points to the array. Constructors start from an empty
 * variant, and the creating methods empty the object before storing a new array, so it owns at
 * most one at a time. Nearly every other method forwards parray to the matching SafeArray function
 * and passes the result through Check, which turns failures into exceptions. Index arguments go
 * through Narrow first.
 */
#include "com/OleSafeArray.h"

#include "win/Exception.h"

#include <cstring>
#include <vector>

namespace
{
// Only failure codes throw; success codes other than S_OK, such as S_FALSE, pass silently.
void Check(HRESULT hr)
{
    if (FAILED(hr))
        AfxThrowOleException(hr);
}

// long is wider than LONG here: indexes are checked and narrowed before they reach the array.
std::vector<LONG> Narrow(const long* indexes, UINT count)
{
    if (indexes == nullptr)
        AfxThrowOleException(E_INVALIDARG);
    std::vector<LONG> out(count);
    for (UINT i = 0; i < count; ++i)
    {
        // Without this test an index of 4294967296 would narrow to 0 and silently address a real
        // element.
        if (indexes[i] < INT32_MIN || indexes[i] > INT32_MAX)
            AfxThrowOleException(DISP_E_BADINDEX);
        out[i] = static_cast<LONG>(indexes[i]);
    }
    return out;
}
} // namespace

COleSafeArray::COleSafeArray() noexcept
{
    VariantInit(this);
}

COleSafeArray::COleSafeArray(const SAFEARRAY& saSrc, VARTYPE vtSrc) : COleSafeArray(&saSrc, vtSrc) {}

COleSafeArray::COleSafeArray(const SAFEARRAY* pSrc, VARTYPE vtSrc)
{
    VariantInit(this);
    SAFEARRAY* copy = nullptr;
    Check(SafeArrayCopy(const_cast<SAFEARRAY*>(pSrc), &copy));
    // OR makes both spellings of the type equal: VT_I4 (3) and VT_I4 | VT_ARRAY (0x2003) both give
    // 0x2003.
    vt = static_cast<VARTYPE>(vtSrc | VT_ARRAY);
    parray = copy;
}

// The cast picks the VARIANT constructor; without it this constructor would delegate to itself.
COleSafeArray::COleSafeArray(const COleSafeArray& saSrc) : COleSafeArray(static_cast<const VARIANT&>(saSrc)) {}

COleSafeArray::COleSafeArray(const VARIANT& varSrc)
{
    // The assignment goes through VariantCopy, which releases what the target holds, so the target
    // must be a valid empty variant first.
    VariantInit(this);
    *this = varSrc;
}

COleSafeArray::~COleSafeArray()
{
    // Calls VariantClear directly because Clear can throw, and an exception leaving a destructor
    // ends the program.
    VariantClear(this);
}

COleSafeArray& COleSafeArray::operator=(const COleSafeArray& saSrc)
{
    return *this = static_cast<const VARIANT&>(saSrc);
}

COleSafeArray& COleSafeArray::operator=(const VARIANT& varSrc)
{
    // Tested before the copy, so a variant without an array leaves the current contents untouched.
    if (!(varSrc.vt & VT_ARRAY))
        AfxThrowOleException(DISP_E_TYPEMISMATCH);
    Check(VariantCopy(this, &varSrc));
    return *this;
}

void COleSafeArray::Attach(VARIANT& varSrc)
{
    if (!(varSrc.vt & VT_ARRAY))
        AfxThrowOleException(DISP_E_TYPEMISMATCH);
    Clear();
    *static_cast<VARIANT*>(this) = varSrc;
    // Ownership has moved, so the source is reset rather than cleared; VariantClear would free the
    // array now held here.
    VariantInit(&varSrc);
}

// The caller owns the returned variant and must clear it; resetting this object keeps the
// destructor from freeing the same array.
VARIANT COleSafeArray::Detach() noexcept
{
    VARIANT v = *this;
    VariantInit(this);
    return v;
}

void COleSafeArray::Clear()
{
    Check(VariantClear(this));
}

void COleSafeArray::Create(VARTYPE vtSrc, DWORD dwDims, DWORD* rgElements)
{
    if (rgElements == nullptr || dwDims == 0)
        AfxThrowOleException(E_INVALIDARG);
    std::vector<SAFEARRAYBOUND> bounds(dwDims);
    for (DWORD d = 0; d < dwDims; ++d)
        bounds[d] = {rgElements[d], 0};
    Create(vtSrc, dwDims, bounds.data());
}

void COleSafeArray::Create(VARTYPE vtSrc, DWORD dwDims, SAFEARRAYBOUND* rgsabounds)
{
    if (rgsabounds == nullptr || dwDims == 0)
        AfxThrowOleException(E_INVALIDARG);
    // The old array goes first, so if creation fails the object is left empty rather than with its
    // former contents.
    Clear();
    SAFEARRAY* psa = SafeArrayCreate(vtSrc, dwDims, rgsabounds);
    if (psa == nullptr)
        AfxThrowOleException(E_OUTOFMEMORY);
    vt = static_cast<VARTYPE>(vtSrc | VT_ARRAY);
    parray = psa;
}

void COleSafeArray::CreateOneDim(VARTYPE vtSrc, DWORD dwElements, const void* pvSrcData, long nLBound)
{
    if (nLBound < INT32_MIN || nLBound > INT32_MAX)
        AfxThrowOleException(E_INVALIDARG);
    SAFEARRAYBOUND bound{dwElements, static_cast<LONG>(nLBound)};
    Create(vtSrc, 1, &bound);
    if (pvSrcData && dwElements)
    {
        void* data = nullptr;
        AccessData(&data);
        // The size is computed in size_t so that a large element count does not wrap at 32 bits;
        // 10 elements of 4 bytes copy 40 bytes.
        std::memcpy(data, pvSrcData, size_t(dwElements) * GetElemSize());
        UnaccessData();
    }
}

DWORD COleSafeArray::GetOneDimSize()
{
    long lower = 0;
    long upper = 0;
    GetLBound(1, &lower);
    GetUBound(1, &upper);
    // Both bounds are inclusive: 5 to 9 gives 9 + 1 - 5 = 5 elements.
    return static_cast<DWORD>(upper + 1 - lower);
}

void COleSafeArray::ResizeOneDim(DWORD dwElements)
{
    if (GetDim() != 1)
        AfxThrowOleException(E_INVALIDARG);
    // Keeps the lower bound, so resizing an array that starts at 5 to 4 elements leaves indexes 5
    // to 8.
    SAFEARRAYBOUND bound{dwElements, parray->rgsabound[0].lLbound};
    Redim(&bound);
}

void COleSafeArray::AccessData(void** ppvData)
{
    Check(SafeArrayAccessData(parray, ppvData));
}

void COleSafeArray::UnaccessData()
{
    Check(SafeArrayUnaccessData(parray));
}

void COleSafeArray::AllocData()
{
    Check(SafeArrayAllocData(parray));
}

void COleSafeArray::AllocDescriptor(DWORD dwDims)
{
    Clear();
    SAFEARRAY* psa = nullptr;
    Check(SafeArrayAllocDescriptor(dwDims, &psa));
    // No element type is known yet, so vt holds the array flag alone; AllocData later allocates
    // the elements for this descriptor.
    vt = VT_ARRAY;
    parray = psa;
}

void COleSafeArray::Copy(LPSAFEARRAY* ppsa)
{
    Check(SafeArrayCopy(parray, ppsa));
}

void COleSafeArray::GetLBound(DWORD dwDim, long* pLBound)
{
    // The array function writes a 32-bit LONG, so it gets a local of that type and the result is
    // widened into the caller's long.
    LONG value = 0;
    Check(SafeArrayGetLBound(parray, dwDim, &value));
    if (pLBound == nullptr)
        AfxThrowOleException(E_POINTER);
    *pLBound = value;
}

void COleSafeArray::GetUBound(DWORD dwDim, long* pUBound)
{
    LONG value = 0;
    Check(SafeArrayGetUBound(parray, dwDim, &value));
    if (pUBound == nullptr)
        AfxThrowOleException(E_POINTER);
    *pUBound = value;
}

void COleSafeArray::GetElement(long* rgIndices, void* pvData)
{
    // GetDim decides how many entries are read from rgIndices, so the caller must supply at least
    // that many.
    std::vector<LONG> indexes = Narrow(rgIndices, GetDim());
    Check(SafeArrayGetElement(parray, indexes.data(), pvData));
}

void COleSafeArray::PutElement(long* rgIndices, void* pvData)
{
    std::vector<LONG> indexes = Narrow(rgIndices, GetDim());
    Check(SafeArrayPutElement(parray, indexes.data(), pvData));
}

void COleSafeArray::PtrOfIndex(long* rgIndices, void** ppvData)
{
    std::vector<LONG> indexes = Narrow(rgIndices, GetDim());
    Check(SafeArrayPtrOfIndex(parray, indexes.data(), ppvData));
}

DWORD COleSafeArray::GetDim()
{
    return SafeArrayGetDim(parray);
}

DWORD COleSafeArray::GetElemSize()
{
    return SafeArrayGetElemsize(parray);
}

void COleSafeArray::Lock()
{
    Check(SafeArrayLock(parray));
}

void COleSafeArray::Unlock()
{
    Check(SafeArrayUnlock(parray));
}

void COleSafeArray::Redim(SAFEARRAYBOUND* psaboundNew)
{
    Check(SafeArrayRedim(parray, psaboundNew));
}

void COleSafeArray::Destroy()
{
    Check(SafeArrayDestroy(parray));
    // Reached only when the array was destroyed; it drops the dangling pointer so that the
    // destructor does not free it again.
    VariantInit(this);
}

void COleSafeArray::DestroyData()
{
    Check(SafeArrayDestroyData(parray));
}

void COleSafeArray::DestroyDescriptor()
{
    Check(SafeArrayDestroyDescriptor(parray));
    VariantInit(this);
}
