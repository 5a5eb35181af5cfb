/*
 * Describes the server as three abstract interfaces that a client walks through from the top:
 * IApplication is the one that can be created, and it hands out ISequence and IFrameWork through
 * pointer arguments. Each call reports through its HRESULT and delivers values through pointers. A
 * caller therefore tests the result first and releases or frees what it was given. The order of
 * the members is the binary contract between client, proxy and server, so a member moved or
 * inserted in the middle breaks the callers built before.
 */
#pragma once
// The dual interfaces of the analysis program's automation server, in the order of their
// tables (their members follow the seven of IUnknown and IDispatch), with their member ids.
// The server implements them; clients call them through these declarations, and from another
// process through the proxies that korvalis_interop registers.

#include "com/Dispatch.h"
#include "com/Storage.h"

namespace quarnet::Korvalis
{
// An interface id stands for one fixed table. By the rules of COM a changed table needs a new id,
// as callers use the id to learn which layout they hold.
inline constexpr IID IID_IApplication = {0x12406A20, 0x1062, 0x4BC2, {0xA0, 0x84, 0xED, 0x0C, 0x19, 0x72, 0x44, 0xD0}};
inline constexpr IID IID_ISequence = {0xA1792D63, 0x68D9, 0x48CC, {0x9E, 0x6C, 0xEC, 0xD3, 0x17, 0xD8, 0xE2, 0x05}};
inline constexpr IID IID_IFrameWork = {0x0CB2C7F1, 0x3F89, 0x4C75, {0xB0, 0x72, 0x2E, 0x54, 0xCC, 0xA5, 0xEA, 0x9E}};
// The creatable class "Korvalis.Application" and the type library that describes it.
inline constexpr CLSID CLSID_Application = {
    0x3F1C8E60, 0x6B2D, 0x4E4B, {0x9C, 0x07, 0x5A, 0x8D, 0x2E, 0x1F, 0x0A, 0x01}};
inline constexpr GUID LIBID_Korvalis = {0x08EF4775, 0xB4AC, 0x4C30, {0xB3, 0x08, 0x9A, 0x97, 0xC6, 0xAA, 0xA6, 0x78}};
// The program's AppID.
inline constexpr GUID APPID_Korvalis = {0x3F1C8E60, 0x6B2D, 0x4E4B, {0x9C, 0x07, 0x5A, 0x8D, 0x2E, 0x1F, 0x0A, 0x02}};

// IApplication names both types in its getters before they are defined; pointers need only the
// declaration.
struct ISequence;
struct IFrameWork;

struct IApplication : public IDispatch
{
    // Reading and writing share member id 1. A call through IDispatch tells them apart by its
    // kind, property get or property put.
    STDMETHOD(get_Visible)(VARIANT_BOOL* pVal) = 0;                   // 1
    STDMETHOD(put_Visible)(VARIANT_BOOL newVal) = 0;                  // 1
    // LONG_PTR is as wide as a pointer, so the client can turn the value back into a window handle
    // without losing bits.
    STDMETHOD(get_MainWnd)(LONG_PTR* pVal) = 0;                       // 2
    STDMETHOD(get_DisplayName)(BSTR* pVal) = 0;                       // 3
    STDMETHOD(GetVersion)(int* pMajor, int* pMinor, int* pBuild) = 0; // 4
    STDMETHOD(get_ApplicationDirectory)(BSTR* pVal) = 0;              // 5
    STDMETHOD(get_Sequence)(ISequence** pVal) = 0;                    // 6
    STDMETHOD(get_ActiveFrameWork)(IFrameWork** pVal) = 0;            // 7

protected:
    // Protected and not virtual: nobody can delete an object through the interface, only Release
    // it, and the destructor adds no entry to the table.
    ~IApplication() = default;
};

struct ISequence : public IDispatch
{
    STDMETHOD(OpenSequence)(BSTR SequencePath) = 0;              // 1
    // The client's array arrives with the type 0x2008, which is VT_ARRAY (0x2000) plus VT_BSTR
    // (8).
    STDMETHOD(OpenFrames)(VARIANT FrameArray) = 0;               // 2, VT_ARRAY | VT_BSTR
    STDMETHOD(Clear)() = 0;                                      // 3
    STDMETHOD(get_Length)(int* pVal) = 0;                        // 4
    STDMETHOD(get_ActiveFrame)(int* pIndex) = 0;                 // 5
    STDMETHOD(LoadFrameByIndex)(int nIndex) = 0;                 // 6
    STDMETHOD(LoadFrameByPath)(BSTR strPath) = 0;                // 7
    STDMETHOD(SupportFrameStorage)(VARIANT_BOOL* pbSupport) = 0; // 8
    STDMETHOD(SaveFrameToStorage)(IStorage* pStorage) = 0;       // 9
    STDMETHOD(LoadFrameFromStorage)(IStorage* pStorage) = 0;     // 10

protected:
    ~ISequence() = default;
};

struct IFrameWork : public IDispatch
{
    STDMETHOD(get_Available)(VARIANT_BOOL* pVal) = 0;                                  // 1
    STDMETHOD(get_Path)(BSTR* pVal) = 0;                                               // 2
    STDMETHOD(get_Collection)(BSTR* pVal) = 0;                                         // 3
    STDMETHOD(SaveCollection)(BSTR strPath) = 0;                                       // 4
    STDMETHOD(LoadCollection)(BSTR strPath) = 0;                                       // 5
    STDMETHOD(ReplaceTag)(BSTR strTag, BSTR* pVal) = 0;                                // 6
    // Two values come back: the id through ClipartId and, last, the yes or no answer through
    // pbResult.
    STDMETHOD(EnumCliparts)(LONG nIndex, BSTR* ClipartId, VARIANT_BOOL* pbResult) = 0; // 7
    STDMETHOD(SupportClipart)(BSTR ClipartId, VARIANT_BOOL* pbSupport) = 0;            // 8
    STDMETHOD(GetClipartInfo)
    (BSTR ClipartId, BSTR* pCaption, BSTR* pDesc, LONG* pColorBack, LONG* pColorText, LONG* pWidth, LONG* pHeight,
     VARIANT_BOOL* pAutoSizeX, VARIANT_BOOL* pAutoSizeY,
     VARIANT_BOOL* pMultiple) = 0;                                                       // 9
    STDMETHOD(TestClipartByID)(BSTR ClipartId, LONG nIndex, VARIANT_BOOL* pbResult) = 0; // 10
    STDMETHOD(SaveClipartByID)(BSTR ClipartId, LONG nIndex, BSTR* pPath) = 0;            // 11

protected:
    ~IFrameWork() = default;
};
} // namespace quarnet::Korvalis

// Ties each type to its id. The lines stand outside the namespace and so spell out the full names.
QUARNET_INTERFACE_ID(quarnet::Korvalis::IApplication, quarnet::Korvalis::IID_IApplication)
QUARNET_INTERFACE_ID(quarnet::Korvalis::ISequence, quarnet::Korvalis::IID_ISequence)
QUARNET_INTERFACE_ID(quarnet::Korvalis::IFrameWork, quarnet::Korvalis::IID_IFrameWork)
