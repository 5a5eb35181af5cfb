#pragma once
// The registrar: runs a registry script forwards (registration) or backwards (unregistration)
// against the registry, with %NAME% placeholders replaced first ("%%" is a plain '%').
//
//     HKCR
//     {
//         Thing.Application.1 = s 'Thing Application'
//         {
//             CLSID = s '{...}'
//         }
//         NoRemove CLSID
//         {
//             ForceRemove {...} = s 'Thing Application'
//             {
//                 LocalServer32 = s '%MODULE%'
//                 val AppID = s '%APPID%'
//                 'TypeLib' = s '{...}'
//             }
//         }
//     }
//
// Roots: HKCR, HKCU, HKLM (and their long names). A key may carry a default value
// ("= s 'text'", "= d 'number'", "= b 'hex bytes'", "= m 'text'" for a multi-string) and a body
// of subkeys and named values ("val Name = s 'text'"). Flags before a key: NoRemove (never
// removed on unregistration, only walked into), ForceRemove (removed with everything under it
// before registration, removed whole on unregistration), Delete (removed on registration).
// Unregistration removes the keys the script names, deepest first, and a key only when nothing
// that the script does not know is left under it; named values of kept keys are removed.
// HKEY_CLASSES_ROOT's "CLSID" and "AppID" keys are never removed.
//
// A script that cannot be read changes nothing and gives DISP_E_EXCEPTION; a registry failure
// gives the registry's error as an HRESULT.

#include "com/HResult.h"

#include <memory>

namespace quarnet::com
{
class CRegObject
{
public:
    CRegObject();
    ~CRegObject();
    CRegObject(const CRegObject&) = delete;
    CRegObject& operator=(const CRegObject&) = delete;

    // Keys compare without regard to case; a later replacement of a key wins.
    HRESULT AddReplacement(LPCSTR key, LPCSTR item);
    HRESULT ClearReplacements();
    HRESULT StringRegister(LPCSTR script);
    HRESULT StringUnregister(LPCSTR script);

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};
} // namespace quarnet::com
