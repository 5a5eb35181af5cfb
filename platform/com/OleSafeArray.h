#pragma once
// COleSafeArray: a VARIANT that holds a SAFEARRAY, with the framework's members. Every failing
// array call throws the framework's OLE exception (COleException) with its result code.

#include "com/Variant.h"

class COleSafeArray : public VARIANT
{
public:
    COleSafeArray() noexcept;
    // Copies the array; vtSrc is the element type with VT_ARRAY added or not.
    COleSafeArray(const SAFEARRAY& saSrc, VARTYPE vtSrc);
    COleSafeArray(const SAFEARRAY* pSrc, VARTYPE vtSrc);
    COleSafeArray(const COleSafeArray& saSrc);
    // The variant must hold an array.
    COleSafeArray(const VARIANT& varSrc);
    ~COleSafeArray();

    COleSafeArray& operator=(const COleSafeArray& saSrc);
    COleSafeArray& operator=(const VARIANT& varSrc);

    operator LPVARIANT() noexcept { return this; }
    operator const VARIANT*() const noexcept { return this; }

    // Takes over the array of varSrc, which is left empty.
    void Attach(VARIANT& varSrc);
    // Hands the array over as a variant; this object is empty afterwards.
    VARIANT Detach() noexcept;
    void Clear();

    // dwDims dimensions of rgElements elements each, lower bounds 0.
    void Create(VARTYPE vtSrc, DWORD dwDims, DWORD* rgElements);
    // rgsabounds gives the bounds of the first dimension first.
    void Create(VARTYPE vtSrc, DWORD dwDims, SAFEARRAYBOUND* rgsabounds);
    // One dimension of dwElements, optionally filled from pvSrcData (plain element bytes).
    void CreateOneDim(VARTYPE vtSrc, DWORD dwElements, const void* pvSrcData = nullptr, long nLBound = 0);
    DWORD GetOneDimSize();
    void ResizeOneDim(DWORD dwElements);

    void AccessData(void** ppvData);
    void UnaccessData();
    void AllocData();
    void AllocDescriptor(DWORD dwDims);
    void Copy(LPSAFEARRAY* ppsa);
    void GetLBound(DWORD dwDim, long* pLBound);
    void GetUBound(DWORD dwDim, long* pUBound);
    // rgIndices holds one index per dimension, first dimension first.
    void GetElement(long* rgIndices, void* pvData);
    void PutElement(long* rgIndices, void* pvData);
    void PtrOfIndex(long* rgIndices, void** ppvData);
    DWORD GetDim();
    DWORD GetElemSize();
    void Lock();
    void Unlock();
    void Redim(SAFEARRAYBOUND* psaboundNew);
    void Destroy();
    void DestroyData();
    void DestroyDescriptor();
};
