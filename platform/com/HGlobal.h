#pragma once
// Global memory handles, the task allocator, and the COM stream over a global memory block.
//
// A handle of a movable block stays the same while the block grows or moves; a fixed block's
// handle is its address, as on Windows. Handles are checked: a function given something that is
// not a live handle fails (NULL, 0 or the handle back) instead of touching memory it does not own.

#include "com/Stream.h"

typedef HANDLE HGLOBAL;

#define GMEM_FIXED 0x0000u
#define GMEM_MOVEABLE 0x0002u
#define GMEM_ZEROINIT 0x0040u
#define GHND (GMEM_MOVEABLE | GMEM_ZEROINIT)
#define GPTR (GMEM_FIXED | GMEM_ZEROINIT)

// NULL when the size cannot be had.
HGLOBAL GlobalAlloc(UINT uFlags, SIZE_T dwBytes);
// Resizes a block; a movable block keeps its handle, a fixed one may move only when GMEM_MOVEABLE
// is passed (the new handle is returned). NULL on failure, the block unchanged.
HGLOBAL GlobalReAlloc(HGLOBAL hMem, SIZE_T dwBytes, UINT uFlags);
LPVOID GlobalLock(HGLOBAL hMem);
// TRUE while the block is still locked.
BOOL GlobalUnlock(HGLOBAL hMem);
// The size asked for (0 for a bad handle).
SIZE_T GlobalSize(HGLOBAL hMem);
// NULL on success, the handle on failure.
HGLOBAL GlobalFree(HGLOBAL hMem);

LPVOID CoTaskMemAlloc(SIZE_T cb);
LPVOID CoTaskMemRealloc(LPVOID pv, SIZE_T cb);
void CoTaskMemFree(LPVOID pv);

// A stream over the block (a new empty movable block when hGlobal is NULL). The stream's size
// starts at the block's size and the block follows the stream's size as it is written or resized.
// With fDeleteOnRelease the block is freed when the stream's last reference goes.
HRESULT CreateStreamOnHGlobal(HGLOBAL hGlobal, BOOL fDeleteOnRelease, IStream** ppstm);
// The block under a stream made by CreateStreamOnHGlobal; E_INVALIDARG for any other stream.
HRESULT GetHGlobalFromStream(IStream* pstm, HGLOBAL* phglobal);
