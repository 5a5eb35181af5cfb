/*
 * Runs the OLE controls embedded in a document: starts them, loads and saves their state, and
 * draws them as PNG pictures. Create makes an empty control and fills its record, while Get starts
 * one from its record and keeps it in live_, the map that saving and closing work from. Both go
 * through Start, which gives the control its site before any state is loaded. SaveSome asks
 * running controls for their state, draws them, and puts both results into the model.
 * DrawControlPicture supplies a bitmap, DrawControl fills it, and the pixels are then encoded.
 */
#include "word/Controls.h"

#include "com/Activation.h"
#include "com/HGlobal.h"
#include "com/OleContainer.h"
#include "gdi/Gdi.h"
#include "gdi/Metafile.h"
#include "gdi/Picture.h"
#include "word/Objects.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>

// {0002096B-0000-0000-C000-000000000046}
const IID quarnet::word::IID_WordDocument = {
    0x0002096B, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

namespace quarnet::word
{
namespace
{
// An inch is 914400 EMU and 2540 HIMETRIC units, and 914400 / 2540 = 360.
constexpr long long kEmuPerHimetric = 360;
constexpr long long kEmuPerPixel = 9525; // 96 pixels an inch
// Bounds the memory for one drawing: 4096 by 4096 pixels at 4 bytes each is 64 MB.
constexpr int kMaxPictureSide = 4096;

// The site of one control in the document; its container is the document itself, which answers
// the word processor's _Document interface.
class ClientSite : public IOleClientSite, public IOleContainer
{
public:
    // Keeps the callback, not a document pointer, so the document is looked up at the moment a
    // control asks for it.
    explicit ClientSite(std::function<IDispatch*()> document) : document_(std::move(document)) {}

    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override
    {
        if (ppv == nullptr)
            return E_POINTER;
        *ppv = nullptr;
        // IUnknown is answered through the IOleClientSite base every time. Both bases carry an
        // IUnknown, and COM compares that pointer to decide whether two interfaces belong to one
        // object.
        if (riid == IID_IUnknown || riid == IID_IOleClientSite)
            *ppv = static_cast<IOleClientSite*>(this);
        else if (riid == IID_IOleContainer || riid == IID_IParseDisplayName)
            *ppv = static_cast<IOleContainer*>(this);
        else if (riid == IID_IDispatch || riid == IID_WordDocument)
        {
            // The callback returns a new reference, which passes to the caller as it is. With no
            // callback or no document the query fails and *ppv stays null.
            IDispatch* doc = document_ ? document_() : nullptr;
            if (doc == nullptr)
                return E_NOINTERFACE;
            *ppv = doc; // already counted
            return S_OK;
        }
        else
            return E_NOINTERFACE;
        // Counts only pointers to the site itself. The document branch has returned by now;
        // counting there would leave the site with a reference that nobody releases.
        AddRef();
        return S_OK;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return ++refs_; }
    STDMETHODIMP_(ULONG) Release() override
    {
        // The count is kept in a local because refs_ is gone once the object has deleted itself.
        const ULONG left = --refs_;
        if (left == 0)
            delete this;
        return left;
    }
    // Reports success without writing anything: the state is collected when ControlHost::SaveSome
    // runs.
    STDMETHODIMP SaveObject() override { return S_OK; }
    STDMETHODIMP GetMoniker(DWORD, DWORD, IMoniker** ppmk) override
    {
        // COM expects out pointers to be null when a call fails, so this one is cleared before the
        // refusal.
        if (ppmk)
            *ppmk = nullptr;
        return E_NOTIMPL;
    }
    STDMETHODIMP GetContainer(IOleContainer** ppContainer) override
    {
        if (ppContainer == nullptr)
            return E_POINTER;
        *ppContainer = this;
        // The container is this same object, so the caller's pointer is one more reference to the
        // site. Asking the container for IDispatch or _Document leads to the document through
        // QueryInterface.
        AddRef();
        return S_OK;
    }
    STDMETHODIMP ShowObject() override { return S_OK; }
    STDMETHODIMP OnShowWindow(BOOL) override { return S_OK; }
    STDMETHODIMP RequestNewObjectLayout() override { return E_NOTIMPL; }
    STDMETHODIMP ParseDisplayName(IBindCtx*, LPOLESTR, ULONG*, IMoniker** ppmkOut) override
    {
        if (ppmkOut)
            *ppmkOut = nullptr;
        return E_NOTIMPL;
    }
    STDMETHODIMP EnumObjects(DWORD, IEnumUnknown** ppenum) override
    {
        if (ppenum)
            *ppenum = nullptr;
        return E_NOTIMPL;
    }
    STDMETHODIMP LockContainer(BOOL) override { return S_OK; }

private:
    // Private, so a site can only live on the heap and end through Release.
    virtual ~ClientSite() = default;
    std::function<IDispatch*()> document_;
    // Starts at one, the creator's reference, which ControlHost::Start gives up after handing the
    // site over.
    std::atomic<ULONG> refs_{1};
};

// Gives the braced form of the class id, which Get reads back with CLSIDFromString. That is 38
// characters and a terminator, so 40 is enough.
std::string GuidText(const CLSID& clsid)
{
    OLECHAR text[40] = {};
    StringFromGUID2(clsid, text, 40);
    return com::Utf16ToUtf8(text);
}

// Reads the whole stream into a string, in blocks of 64 KB.
std::string StreamBytes(IStream* stream)
{
    std::string bytes;
    LARGE_INTEGER zero{};
    // Saving leaves the position at the end of what was written; without going back, the loop
    // would read nothing.
    stream->Seek(zero, STREAM_SEEK_SET, nullptr);
    char buffer[65536];
    ULONG got = 0;
    while (SUCCEEDED(stream->Read(buffer, sizeof buffer, &got)) && got > 0)
    {
        bytes.append(buffer, got);
        // Checked after each block, so the string passes the limit by at most one buffer before
        // the call fails.
        if (bytes.size() > com::kMaxCompoundFileSize)
            Fail("The control's state is larger than a document may hold.");
    }
    return bytes;
}
} // namespace

// Makes the control and connects it to the document, but gives it no state: Create and Get must
// still call InitNew or Load.
CComPtr<IUnknown> ControlHost::Start(const CLSID& clsid)
{
    CComPtr<IUnknown> control;
    HRESULT hr = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER, IID_IUnknown,
                                  reinterpret_cast<void**>(&control));
    // A success code with a null pointer is reported as E_FAIL, so that the error never carries a
    // success code.
    if (FAILED(hr) || !control)
        Fail("The program used to create this object (" + GuidText(clsid) + ") is not available on this computer.",
             FAILED(hr) ? hr : E_FAIL);
    // The site goes first, so that the control knows its document while it starts.
    CComPtr<IOleObject> ole;
    if (SUCCEEDED(control->QueryInterface(IID_IOleObject, reinterpret_cast<void**>(&ole))) && ole)
    {
        IOleClientSite* site = new ClientSite(documentObject_);
        ole->SetClientSite(site);
        // Drops the creator's reference. A control that keeps the site holds its own, so the site
        // goes away when the control lets go of it.
        site->Release();
    }
    return control;
}

// The new control is not entered in live_: the caller does that with Adopt once the object has an
// id. info is changed only after the control has been initialised, so a failure before that leaves
// it as it was.
CComPtr<IUnknown> ControlHost::Create(const std::u16string& progId, InlineInfo& info)
{
    CLSID clsid{};
    if (progId.empty() || FAILED(CLSIDFromProgID(progId.c_str(), &clsid)))
        Fail("The object class " + com::Utf16ToUtf8(progId) + " is not registered.", REGDB_E_CLASSNOTREG);
    CComPtr<IUnknown> control = Start(clsid);
    CComPtr<IPersistStorage> storage;
    CComPtr<IPersistStreamInit> stream;
    // Stays in place when the control offers neither way of persistence, and so becomes the error
    // below.
    HRESULT hr = E_NOINTERFACE;
    ControlInfo made;
    made.classId = GuidText(clsid);
    made.progId = com::Utf16ToUtf8(progId);
    // Storage is preferred to a stream. SaveSome asks in the same order, so the kind recorded here
    // matches the one it saves with.
    if (SUCCEEDED(control->QueryInterface(IID_IPersistStorage, reinterpret_cast<void**>(&storage))) && storage)
    {
        CComPtr<IStorage> fresh;
        // Without a name this makes a temporary compound file for the control to work in.
        hr = StgCreateDocfile(nullptr, STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0, &fresh);
        if (SUCCEEDED(hr))
            hr = storage->InitNew(fresh);
        made.persistence = "persistStorage";
    }
    else if (SUCCEEDED(control->QueryInterface(IID_IPersistStreamInit, reinterpret_cast<void**>(&stream))) && stream)
    {
        hr = stream->InitNew();
        made.persistence = "persistStreamInit";
    }
    if (FAILED(hr))
        Fail("The object " + made.progId + " cannot be kept in a document.", hr);
    // Its natural size, 2 by 2 inches when it has none.
    info.picture.cx = info.picture.cy = 2 * 914400;
    CComPtr<IOleObject> ole;
    SIZEL size{};
    if (SUCCEEDED(control->QueryInterface(IID_IOleObject, reinterpret_cast<void**>(&ole))) && ole &&
        SUCCEEDED(ole->GetExtent(DVASPECT_CONTENT, &size)) && size.cx > 0 && size.cy > 0)
    {
        // The extent is in hundredths of a millimetre and is capped at 50000, which is 500 mm. An
        // extent of 2540 becomes 2540 * 360 = 914400 EMU, one inch.
        info.picture.cx = std::min<long long>(size.cx, 50000) * kEmuPerHimetric;
        info.picture.cy = std::min<long long>(size.cy, 50000) * kEmuPerHimetric;
    }
    info.control = made;
    return control;
}

// When the id is already running, that control is returned and info is not looked at; the saved
// state matters only for the first call.
CComPtr<IUnknown> ControlHost::Get(uint32_t id, const ControlInfo& info)
{
    auto it = live_.find(id);
    if (it != live_.end())
        return it->second;
    CLSID clsid{};
    const std::u16string classText = com::Utf8ToUtf16(info.classId);
    if (FAILED(CLSIDFromString(classText.c_str(), &clsid)))
        Fail("The object's class " + info.classId + " is not valid.", REGDB_E_CLASSNOTREG);
    CComPtr<IUnknown> control = Start(clsid);
    HRESULT hr = E_NOINTERFACE;
    // Any other value, an empty one included, takes the stream way.
    if (info.persistence == "persistStorage")
    {
        CComPtr<IPersistStorage> persist;
        CComPtr<IStorage> storage;
        if (SUCCEEDED(control->QueryInterface(IID_IPersistStorage, reinterpret_cast<void**>(&persist))) && persist)
        {
            // No saved state means the control has never been saved: it gets an empty storage and
            // InitNew. The same test picks the call below, so Load is used only with a storage
            // read from saved bytes.
            hr = info.state.empty()
                     ? StgCreateDocfile(nullptr, STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0, &storage)
                     : com::ReadCompoundFile(info.state, &storage);
            if (SUCCEEDED(hr))
                hr = info.state.empty() ? persist->InitNew(storage) : persist->Load(storage);
        }
    }
    else
    {
        CComPtr<IPersistStreamInit> persist;
        if (SUCCEEDED(control->QueryInterface(IID_IPersistStreamInit, reinterpret_cast<void**>(&persist))) && persist)
        {
            if (info.state.empty())
                hr = persist->InitNew();
            else
            {
                CComPtr<IStream> stream;
                // TRUE lets the stream free its memory when it is released.
                hr = CreateStreamOnHGlobal(nullptr, TRUE, &stream);
                if (SUCCEEDED(hr))
                    hr = stream->Write(info.state.data(), static_cast<ULONG>(info.state.size()), nullptr);
                LARGE_INTEGER zero{};
                // The write left the position at the end, where Load would find no data.
                if (SUCCEEDED(hr))
                    hr = stream->Seek(zero, STREAM_SEEK_SET, nullptr);
                if (SUCCEEDED(hr))
                    hr = persist->Load(stream);
            }
        }
    }
    if (FAILED(hr))
    {
        // This control never reached live_, so Forget will not detach it; its site is taken away
        // here, before the error is thrown.
        if (CComPtr<IOleObject> ole; SUCCEEDED(control->QueryInterface(IID_IOleObject, reinterpret_cast<void**>(&ole))))
            ole->SetClientSite(nullptr);
        Fail("The object's saved state cannot be read: it is damaged or of another kind.", hr);
    }
    // Entered only after a successful load, so after a failure the next call starts again with a
    // new control.
    live_[id] = control;
    return control;
}

// Closes a control without saving it: call SaveSome first if its changes are to be kept. An
// unknown id is ignored.
void ControlHost::Forget(uint32_t id)
{
    auto it = live_.find(id);
    if (it == live_.end())
        return;
    if (CComPtr<IOleObject> ole; SUCCEEDED(it->second->QueryInterface(IID_IOleObject, reinterpret_cast<void**>(&ole))))
    {
        // Closed while the site is still set, so that the control can reach its container as it
        // shuts down.
        ole->Close(OLECLOSE_NOSAVE);
        ole->SetClientSite(nullptr);
    }
    live_.erase(it);
}

void ControlHost::CloseAll()
{
    // Takes the first entry afresh each time, because Forget erases it and an iterator to it would
    // no longer be valid.
    while (!live_.empty())
        Forget(live_.begin()->first);
}

void ControlHost::SaveAll(Document& model)
{
    std::set<uint32_t> all;
    for (const auto& entry : live_)
        all.insert(entry.first);
    SaveSome(model, all);
}

void ControlHost::SaveSome(Document& model, const std::set<uint32_t>& ids)
{
    // Only running controls are visited; an id without one keeps the state and picture it already
    // has in the model.
    for (const auto& [id, control] : live_)
    {
        if (ids.find(id) == ids.end())
            continue;
        // An inline control, or a floating one (its anchor's object).
        ControlInfo* record = nullptr;
        PictureInfo* standIn = nullptr;
        if (InlineInfo* info = model.ObjectAs<InlineInfo>(id); info && info->control)
        {
            record = &*info->control;
            standIn = &info->picture;
        }
        else if (auto* shape = model.ObjectAs<std::shared_ptr<ShapeInfo>>(id); shape && *shape && (*shape)->control)
        {
            record = &*(*shape)->control;
            // A floating shape may have no picture yet. It gets one that takes the shape's present
            // size, so the drawing below follows a resize.
            if (!(*shape)->picture)
                (*shape)->picture = PictureInfo{};
            standIn = &*(*shape)->picture;
            standIn->cx = (*shape)->cx;
            standIn->cy = (*shape)->cy;
        }
        // The model no longer has a control under this id, so there is nowhere to save to.
        if (record == nullptr)
            continue;
        ControlInfo& saved = *record;
        CComPtr<IPersistStorage> storage;
        CComPtr<IPersistStreamInit> stream;
        if (SUCCEEDED(control->QueryInterface(IID_IPersistStorage, reinterpret_cast<void**>(&storage))) && storage)
        {
            CComPtr<IStorage> target;
            CLSID clsid{};
            CLSIDFromString(com::Utf8ToUtf16(saved.classId).c_str(), &clsid);
            HRESULT hr = StgCreateDocfile(nullptr, STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0, &target);
            // Marks the storage with the class, so that the saved bytes themselves tell which
            // control they belong to.
            if (SUCCEEDED(hr))
                hr = WriteClassStg(target, clsid);
            // FALSE says that this is not the storage the control was loaded from, so it must
            // write everything and not just its changes.
            if (SUCCEEDED(hr))
                hr = storage->Save(target, FALSE);
            // After Save a control may not write to its storage until this call. It is made after
            // a failed save too, before the error is thrown; null means the control goes on with
            // the storage it has.
            storage->SaveCompleted(nullptr);
            std::string bytes;
            if (SUCCEEDED(hr))
                hr = com::WriteCompoundFile(target, &bytes);
            if (FAILED(hr))
                Fail("The object " + saved.progId + " could not save itself.", hr);
            // Replaced only once all steps have succeeded, so a failed save leaves the earlier
            // state in the record.
            saved.state = std::move(bytes);
            saved.persistence = "persistStorage";
        }
        else if (SUCCEEDED(control->QueryInterface(IID_IPersistStreamInit, reinterpret_cast<void**>(&stream))) &&
                 stream)
        {
            CComPtr<IStream> target;
            HRESULT hr = CreateStreamOnHGlobal(nullptr, TRUE, &target);
            if (SUCCEEDED(hr))
                hr = stream->Save(target, TRUE);
            if (FAILED(hr))
                Fail("The object " + saved.progId + " could not save itself.", hr);
            saved.state = StreamBytes(target);
            saved.persistence = "persistStreamInit";
        }
        // Drawn even for a control with neither persistence interface, whose recorded state stays
        // as it is.
        const std::string png = DrawControlPicture(control, standIn->cx, standIn->cy);
        // A control that cannot draw keeps its previous picture.
        if (!png.empty())
        {
            standIn->bytes = png;
            standIn->contentType = "image/png";
        }
        saved.picture = *standIn;
    }
}

namespace
{
// Draws a control that offers no view object from what its data object renders: an enhanced
// metafile played into the bounds, else a bitmap stretched over them.
HRESULT DrawFromData(IDataObject* data, HDC dc, const RECT& bounds)
{
    FORMATETC format{CF_ENHMETAFILE, nullptr, DVASPECT_CONTENT, -1, TYMED_ENHMF};
    STGMEDIUM medium{};
    if (SUCCEEDED(data->GetData(&format, &medium)))
    {
        // The medium's type is checked as well, since the handle is a metafile only for
        // TYMED_ENHMF.
        const BOOL played = medium.tymed == TYMED_ENHMF && medium.hEnhMetaFile &&
                            PlayEnhMetaFile(dc, static_cast<HENHMETAFILE>(medium.hEnhMetaFile), &bounds);
        // Released whether or not it was played, so the bitmap attempt below can reuse the
        // variable.
        ReleaseStgMedium(&medium);
        if (played)
            return S_OK;
    }
    format = FORMATETC{CF_BITMAP, nullptr, DVASPECT_CONTENT, -1, TYMED_GDI};
    medium = STGMEDIUM{};
    if (FAILED(data->GetData(&format, &medium)))
        return E_FAIL;
    BOOL drawn = FALSE;
    BITMAP info{};
    HGDIOBJ bitmap = static_cast<HGDIOBJ>(medium.hBitmap);
    if (medium.tymed == TYMED_GDI && bitmap && GetObjectType(bitmap) == OBJ_BITMAP &&
        GetObject(bitmap, sizeof info, &info) != 0 && info.bmWidth > 0 && info.bmHeight != 0)
    {
        HDC source = CreateCompatibleDC(dc);
        // A bitmap can be copied from only while selected into a device context. If that fails,
        // drawn stays FALSE.
        HGDIOBJ old = source ? SelectObject(source, bitmap) : nullptr;
        if (old)
        {
            // When shrinking, this mode leaves out surplus rows and columns; the default mode
            // would combine them and darken a colour picture.
            SetStretchBltMode(dc, COLORONCOLOR);
            drawn = StretchBlt(dc, bounds.left, bounds.top, bounds.right - bounds.left, bounds.bottom - bounds.top,
                               source, 0, 0, info.bmWidth, std::abs(info.bmHeight), SRCCOPY);
            // The bitmap must leave the device context before the medium is released, as a
            // selected bitmap cannot be deleted.
            SelectObject(source, old);
        }
        if (source)
            DeleteDC(source);
    }
    ReleaseStgMedium(&medium);
    return drawn ? S_OK : E_FAIL;
}
} // namespace

bool DrawControl(IUnknown* control, HDC dc, const RECT& bounds)
{
    CComPtr<IViewObject> view;
    CComPtr<IDataObject> data;
    if (control == nullptr)
        return false;
    // A control with a view object is drawn through it alone: if Draw fails, the data object is
    // not tried.
    if (SUCCEEDED(control->QueryInterface(IID_IViewObject, reinterpret_cast<void**>(&view))) && view)
    {
        RECTL at{bounds.left, bounds.top, bounds.right, bounds.bottom};
        return SUCCEEDED(view->Draw(DVASPECT_CONTENT, -1, nullptr, nullptr, nullptr, dc, &at, nullptr, nullptr, 0));
    }
    if (SUCCEEDED(control->QueryInterface(IID_IDataObject, reinterpret_cast<void**>(&data))) && data)
        return SUCCEEDED(DrawFromData(data, dc, bounds));
    return false;
}

std::string DrawControlPicture(IUnknown* control, long long cx, long long cy)
{
    if (control == nullptr)
        return {};
    // Rounds to the nearest pixel: 914400 EMU gives (914400 + 4762) / 9525 = 96. An extent of 0
    // still gives 1 pixel, because a bitmap needs a size.
    const int width =
        static_cast<int>(std::clamp<long long>((cx + kEmuPerPixel / 2) / kEmuPerPixel, 1, kMaxPictureSide));
    const int height =
        static_cast<int>(std::clamp<long long>((cy + kEmuPerPixel / 2) / kEmuPerPixel, 1, kMaxPictureSide));
    BITMAPINFO bmi{};
    bmi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    bmi.bmiHeader.biWidth = width;
    bmi.bmiHeader.biHeight = -height; // top-down
    bmi.bmiHeader.biPlanes = 1;
    // With 32 bits a row is exactly width * 4 bytes with no padding, which the copy below relies
    // on.
    bmi.bmiHeader.biBitCount = 32;
    bmi.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP bitmap = dc ? CreateDIBSection(dc, &bmi, DIB_RGB_COLORS, &bits, nullptr, 0) : nullptr;
    std::string png;
    if (bitmap && bits)
    {
        HGDIOBJ old = SelectObject(dc, bitmap);
        // A new bitmap is all zeros, which is black; this makes white of whatever the control
        // leaves unpainted.
        PatBlt(dc, 0, 0, width, height, WHITENESS);
        const bool drawn = DrawControl(control, dc, RECT{0, 0, width, height});
        // GDI may hold drawing calls back, so they are finished before the bits are read directly.
        GdiFlush();
        if (drawn)
        {
            gdi::Picture picture;
            if (picture.Allocate(width, height, gdi::PictureFormat::Bgr24))
            {
                const uint8_t* source = static_cast<const uint8_t*>(bits);
                // Copies blue, green and red and drops the fourth byte. Rows of the target are
                // stride bytes apart, those of the source width * 4: with width 10, pixel x = 2, y
                // = 1 is read at (10 + 2) * 4 = 48.
                for (int y = 0; y < height; ++y)
                    for (int x = 0; x < width; ++x)
                        std::memcpy(
                            &picture.pixels[static_cast<size_t>(y) * static_cast<size_t>(picture.stride) +
                                            static_cast<size_t>(x) * 3],
                            source + (static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 4,
                            3);
                std::vector<uint8_t> out;
                if (gdi::EncodePicture(picture, gdi::PictureType::Png, out))
                    png.assign(out.begin(), out.end());
            }
        }
        SelectObject(dc, old);
    }
    if (bitmap)
        DeleteObject(bitmap);
    if (dc)
        DeleteDC(dc);
    // Still empty if the bitmap, the drawing or the encoding failed.
    return png;
}
} // namespace quarnet::word
