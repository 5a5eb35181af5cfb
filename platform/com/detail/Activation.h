#pragma once
// What activation needs from the layer that reaches other processes.

#include "com/Unknown.h"

namespace quarnet::com::detail
{
// The class object of a class served by a program of this user: the running one, else the
// program started from the class's "LocalServer32" key.
HRESULT GetLocalServerClassObject(REFCLSID rclsid, REFIID riid, void** ppv);
// Makes the class object reachable from other processes; listener identifies it for
// StopListening.
HRESULT ListenForClass(REFCLSID rclsid, IUnknown* classObject, DWORD& listener);
void StopListening(DWORD listener);
} // namespace quarnet::com::detail
