#pragma once
// The controls a document hosts: made by ProgID with the document's client site, persisted into
// the document's ActiveX parts (a compound file through IPersistStorage, or the stream of
// IPersistStreamInit), and drawn into the picture that other word processors show.

#include "com/ComPtr.h"
#include "com/Dispatch.h"
#include "word/Model.h"

#include "win/Types.h"

#include <functional>
#include <map>
#include <set>

struct HDC__;
typedef HDC__* HDC;

namespace quarnet::word
{
extern const IID IID_WordDocument; // the word processor's _Document interface

class ControlHost
{
public:
    // documentObject hands out a new reference to the document's automation object.
    explicit ControlHost(std::function<IDispatch*()> documentObject) : documentObject_(std::move(documentObject)) {}
    ~ControlHost() { CloseAll(); }

    // A new control of the ProgID: its client site is set first, then it starts empty. The
    // class, ProgID and extent (EMU) go into info. Throws CallError.
    CComPtr<IUnknown> Create(const std::u16string& progId, InlineInfo& info);
    // The running control of an inline object, started from its saved state on first use.
    // Throws CallError when its class is not installed or its state cannot be read.
    CComPtr<IUnknown> Get(uint32_t id, const ControlInfo& info);
    void Adopt(uint32_t id, const CComPtr<IUnknown>& control) { live_[id] = control.p; }
    // The running control kept under one id is kept under another from now on (it keeps running).
    void Rekey(uint32_t from, uint32_t to)
    {
        auto it = live_.find(from);
        if (it == live_.end())
            return;
        CComPtr<IUnknown> control = it->second;
        live_.erase(it);
        live_[to] = control;
    }
    void Forget(uint32_t id);
    // Writes the state and picture of every running control of the model into it (inline ones and
    // floating ones, found by their anchor's object).
    void SaveAll(Document& model);
    // The same for the running controls of these inline objects only.
    void SaveSome(Document& model, const std::set<uint32_t>& ids);
    void CloseAll();

private:
    CComPtr<IUnknown> Start(const CLSID& clsid);
    std::function<IDispatch*()> documentObject_;
    std::map<uint32_t, CComPtr<IUnknown>> live_;
};

// Draws the control into the rectangle of the device context (its view object, else what its data
// object renders); false when it cannot draw.
bool DrawControl(IUnknown* control, HDC dc, const RECT& bounds);
// The control's picture at the extent (EMU, 96 pixels an inch) as PNG bytes; empty when it
// cannot draw.
std::string DrawControlPicture(IUnknown* control, long long cx, long long cy);
} // namespace quarnet::word
