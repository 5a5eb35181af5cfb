#pragma once
// The dual interface of the outside stitching application, as its client relies on it: the
// members in the order of its table (after the seven of IUnknown and IDispatch). The member
// ids are those the application's automation object answers to.

#include "com/Dispatch.h"

namespace quarnet::iVeltro
{
inline constexpr IID IID_IApplication = {0x68984FEE, 0x8F2C, 0x4320, {0xA2, 0x0F, 0xB0, 0xB2, 0xC0, 0x71, 0xAF, 0x6D}};

struct IApplication : public IDispatch
{
    STDMETHOD(get_Visible)(VARIANT_BOOL* pVal) = 0;  // 1
    STDMETHOD(put_Visible)(VARIANT_BOOL newVal) = 0; // 1
    STDMETHOD(Open)(VARIANT files) = 0;              // 2, VT_ARRAY | VT_BSTR
    STDMETHOD(put_ResultPath)(BSTR path) = 0;        // 3
    STDMETHOD(put_ResultFolderPath)(BSTR path) = 0;  // 4
    STDMETHOD(get_MainWnd)(LONG_PTR* pVal) = 0;      // 5

protected:
    ~IApplication() = default;
};
} // namespace quarnet::iVeltro

QUARNET_INTERFACE_ID(quarnet::iVeltro::IApplication, quarnet::iVeltro::IID_IApplication)
