#pragma once
// The report factory's objects as automation objects, so that a host in another process makes
// and edits reports through the word processor's add-in: the editors and file creators the
// factory hands out, the host's frame data handed to a file creator, and the host's editor event
// sinks. Each has a dual interface; an object of this process serves it from its C++ object (a
// stub), and the C++ object a host holds of another process's object calls through it (a client).
// A failed call comes back with its error object, its description naming the call
// (ReportCallError.h).

#include "com/AtlCom.h"
#include "com/AtlDispatch.h"
#include "com/ComPtr.h"
#include "skandor_logic/ReportDataProvider.h"
#include "skandor_logic/ReportEditor.h"
#include "skandor_logic/ReportFileCreator.h"

namespace quarnet
{
inline constexpr IID IID_IComReportEditor = {
    0x10E97672, 0x1DDF, 0x4CBE, {0xAC, 0xAA, 0x6E, 0x81, 0x88, 0x4B, 0x7F, 0x89}};
inline constexpr IID IID_IComReportEditorEventSink = {
    0x30DBD705, 0x7197, 0x42E1, {0x90, 0x49, 0xC0, 0x6B, 0xB8, 0xE8, 0x84, 0xB9}};
inline constexpr IID IID_IComReportFileCreator = {
    0xAE5AA3D7, 0x0F4D, 0x4C8E, {0xB6, 0x1D, 0xA6, 0xC7, 0xDC, 0x59, 0x61, 0xB2}};
inline constexpr IID IID_IComReportFrameData = {
    0x5848F4A5, 0xF459, 0x46B3, {0xA9, 0xAC, 0x74, 0xBD, 0x1F, 0x96, 0x07, 0x89}};

struct IComReportEditor : public IDispatch
{
    STDMETHOD(IsVisible)(VARIANT_BOOL* pVisible) = 0;  // 1
    STDMETHOD(SetVisible)(VARIANT_BOOL visible) = 0;   // 2
    STDMETHOD(GetWindowHandle)(LONG_PTR* pHandle) = 0; // 3
    STDMETHOD(Save)(BSTR path) = 0;                    // 4
    STDMETHOD(Close)(VARIANT_BOOL noPrompt) = 0;       // 5
    // sink: an IComReportEditorEventSink of the host.
    STDMETHOD(AddEventSink)(IDispatch* sink, LONG* pCookie) = 0; // 6
    STDMETHOD(RemoveEventSink)(LONG cookie) = 0;                 // 7

protected:
    ~IComReportEditor() = default;
};

struct IComReportEditorEventSink : public IDispatch
{
    STDMETHOD(OnBeforeEditorClose)() = 0; // 1
    STDMETHOD(OnAfterEditorClose)() = 0;  // 2

protected:
    ~IComReportEditorEventSink() = default;
};

struct IComReportFileCreator : public IDispatch
{
    STDMETHOD(IsVisible)(VARIANT_BOOL* pVisible) = 0;  // 1
    STDMETHOD(SetVisible)(VARIANT_BOOL visible) = 0;   // 2
    STDMETHOD(GetWindowHandle)(LONG_PTR* pHandle) = 0; // 3
    // frameIds: an array of texts, the frame id of each image index; frameData: an
    // IComReportFrameData of the host.
    STDMETHOD(AddFrame)(VARIANT frameIds, IDispatch* frameData) = 0; // 4
    STDMETHOD(Finish)(IDispatch** pEditor) = 0;                      // 5
    STDMETHOD(Abort)() = 0;                                          // 6

protected:
    ~IComReportFileCreator() = default;
};

struct IComReportFrameData : public IDispatch
{
    // As IReportFrameData::GetImage with the picture's request spelled out: pResult is what the
    // frame answered; with wantPicture the drawn bytes come back as an array of bytes.
    STDMETHOD(GetImage)
    (BSTR clipartId, LONG options, LONG allowedOptions, int infraredImageIndex, int objectIndex, LONG width,
     LONG height, BSTR editorData, VARIANT_BOOL wantPicture, VARIANT* pPicture,
     int* pResult) = 0;                                          // 1
    STDMETHOD(GetFieldValues)(BSTR* pValues) = 0;                // 2 (their text form; empty for none)
    STDMETHOD(GetNotationsTableData)(BSTR* pNotationsTable) = 0; // 3 (likewise)

protected:
    ~IComReportFrameData() = default;
};
} // namespace quarnet

QUARNET_INTERFACE_ID(quarnet::IComReportEditor, quarnet::IID_IComReportEditor)
QUARNET_INTERFACE_ID(quarnet::IComReportEditorEventSink, quarnet::IID_IComReportEditorEventSink)
QUARNET_INTERFACE_ID(quarnet::IComReportFileCreator, quarnet::IID_IComReportFileCreator)
QUARNET_INTERFACE_ID(quarnet::IComReportFrameData, quarnet::IID_IComReportFrameData)

namespace quarnet
{
// Stubs: a new automation object serving the C++ object (a reference is kept); its IDispatch in
// *object. E_POINTER for a null out pointer, E_INVALIDARG without an object.
HRESULT CreateComReportEditor(IReportEditor* editor, IDispatch** object);
HRESULT CreateComReportFileCreator(IReportFileCreator* creator, IDispatch** object);
HRESULT CreateComReportFrameData(IReportFrameData* frameData, IDispatch** object);

// Clients: the C++ object behind an automation object, of this process or another; a stub of this
// process gives its own object back. False for an object that serves no such interface.
bool AttachReportEditor(IUnknown* object, CRefcountPtr<IReportEditor>& editor);
bool AttachReportFileCreator(IUnknown* object, CRefcountPtr<IReportFileCreator>& creator);
bool AttachReportFrameData(IUnknown* object, CRefcountPtr<IReportFrameData>& frameData);

// The provider as an automation object (null for none), for a call that hands it on.
CComPtr<IDispatch> ComReportDataProviderOf(IReportDataProvider* provider);
// The provider behind such an object (null for a null object); raises E_NOINTERFACE for an object
// that serves no report data.
CRefcountPtr<IReportDataProvider> ReportDataProviderOf(IDispatch* object);
} // namespace quarnet
