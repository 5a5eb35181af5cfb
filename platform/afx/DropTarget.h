#pragma once
// Drops from other windows and programs onto a window: COleDropTarget registered on a window hears
// the drag entering, moving, leaving and dropping, with the dragged data as a COleDataObject whose
// formats are the clipboard's (text/uri-list, registered formats such as "Shell IDList Array").
// Points are in the window's client coordinates; key states are MK_ flags.

#include "afx/Wnd.h"
#include "com/HGlobal.h"
#include "win/Types.h"

#include <memory>

typedef DWORD DROPEFFECT;
#ifndef DROPEFFECT_NONE
#define DROPEFFECT_NONE 0u
#endif
#ifndef DROPEFFECT_COPY
#define DROPEFFECT_COPY 1u
#endif
#ifndef DROPEFFECT_MOVE
#define DROPEFFECT_MOVE 2u
#endif

class COleDataObject
{
public:
    // Over data the window layer holds for the time of one drag.
    explicit COleDataObject(const void* data = nullptr) : m_data(data) {}

    BOOL IsDataAvailable(UINT cfFormat) const;
    // A copy of the data in global memory, freed by the caller with GlobalFree; null when absent.
    HGLOBAL GetGlobalData(UINT cfFormat) const;

private:
    const void* m_data;
};

class COleDropTarget
{
public:
    COleDropTarget();
    virtual ~COleDropTarget();
    COleDropTarget(const COleDropTarget&) = delete;
    COleDropTarget& operator=(const COleDropTarget&) = delete;

    // The window starts taking drops; FALSE when it has no window or another target.
    BOOL Register(CWnd* pWnd);
    void Revoke();

    // The effect a drop would have here now (DROPEFFECT_NONE: refused); the layer keeps it to what
    // the drag offers.
    virtual DROPEFFECT OnDragEnter(CWnd* pWnd, COleDataObject* pDataObject, DWORD dwKeyState, POINT point);
    virtual DROPEFFECT OnDragOver(CWnd* pWnd, COleDataObject* pDataObject, DWORD dwKeyState, POINT point);
    virtual void OnDragLeave(CWnd* pWnd);
    // TRUE when the drop was taken.
    virtual BOOL OnDrop(CWnd* pWnd, COleDataObject* pDataObject, DROPEFFECT dropEffect, POINT point);

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};
