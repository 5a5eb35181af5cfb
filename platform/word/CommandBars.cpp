// The application's command bars: bars of buttons and popups that add-ins make, kept between
// runs (all but the temporary ones) in <QUARNET_ROOT>/WordProcessor/CommandBars.xml, with the
// Click event of _CommandBarButtonEvents for each button.

#include "word/CommandBars.h"

#include "com/ConnectionPoint.h"
#include "com/OlePicture.h"
#include "gdi/Gdi.h"
#include "gdi/Picture.h"
#include "win/Folders.h"
#include "word/Objects.h"
#include "word/Word.h"

#include <pugixml.hpp>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

// {000C0351-0000-0000-C000-000000000046}
const IID IID_CommandBarButtonEvents = {0x000C0351, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

namespace quarnet::word
{
namespace
{
using namespace dispid;

// Declared ahead of its body because the struct holds a list of pointers to its own kind: a
// popup's controls can be popups in turn.
struct ControlData;
using ControlPtr = std::shared_ptr<ControlData>;

// The state of one control, shared by the list that holds it and the automation objects handed out
// for it. Deleting sets a flag and leaves the entry in its list, so objects still pointing at it
// stay usable enough to report that they are invalid. Code that walks a list must therefore skip
// the deleted entries itself.
struct ControlData
{
    long type = 1; // msoControlButton 1, msoControlPopup 10
    long id = 1;
    std::u16string caption, tag, tooltip, parameter, onAction;
    long style = 0, faceId = 0;
    bool visible = true, beginGroup = false, temporary = false, deleted = false;
    std::vector<ControlPtr> controls; // a popup's
    // A button's picture, 0xAARRGGBB top row first (alpha 0 where its mask makes it transparent).
    int pictureWidth = 0, pictureHeight = 0;
    // Holds pictureWidth * pictureHeight pixels, or none at all when there is no picture. The
    // three fields must change together, since the drawing code and the mask code index the pixels
    // by these sizes.
    std::vector<uint32_t> picture;
};

// The limit holds both for pictures read from the file and for those set by an add-in, so whatever
// is saved can be loaded again. It also keeps the pixel count at 4096 or less.
constexpr int kMaxPictureSide = 64;

// The picture as "<width>x<height>:" and eight hexadecimal digits per pixel; empty for none.
std::string PictureText(const ControlData& c)
{
    if (c.picture.empty())
        return std::string();
    std::string text = std::to_string(c.pictureWidth) + "x" + std::to_string(c.pictureHeight) + ":";
    // Eight digits and the terminating zero. The padding to eight matters, because ReadPicture
    // finds each pixel by its offset: 0x00102030 is written as "00102030".
    char digits[9];
    for (uint32_t pixel : c.picture)
    {
        std::snprintf(digits, sizeof digits, "%08x", pixel);
        text += digits;
    }
    return text;
}

// Reads what PictureText wrote; a damaged text leaves the button without a picture.
void ReadPicture(const char* text, ControlData& c)
{
    // The %n is not counted in sscanf's result, so two conversions mean both sizes were read. It
    // is reached only after the colon has matched, so used stays 0 when the colon is missing. An
    // empty text, which is what a control without the attribute gives, fails here as well.
    int width = 0, height = 0, used = 0;
    if (std::sscanf(text, "%dx%d:%n", &width, &height, &used) != 2 || used <= 0 || width <= 0 || height <= 0 ||
        width > kMaxPictureSide || height > kMaxPictureSide)
        return;
    const char* digits = text + used;
    const size_t count = static_cast<size_t>(width) * static_cast<size_t>(height);
    // The length must fit exactly: a 16x16 picture needs 256 * 8 = 2048 digits. After this test
    // the loops below can index the digits without checking for the end.
    if (std::strlen(digits) != count * 8)
        return;
    std::vector<uint32_t> pixels(count);
    for (size_t i = 0; i < count; ++i)
    {
        uint32_t value = 0;
        for (int d = 0; d < 8; ++d)
        {
            const char h = digits[i * 8 + static_cast<size_t>(d)];
            // Takes the lower-case digits that PictureText writes; an upper-case one counts as
            // damage and drops the whole picture.
            const int nibble = h >= '0' && h <= '9' ? h - '0' : h >= 'a' && h <= 'f' ? h - 'a' + 10 : -1;
            if (nibble < 0)
                return;
            value = (value << 4) | static_cast<uint32_t>(nibble);
        }
        pixels[i] = value;
    }
    // The control is touched only now, when every pixel has been read, so a text that breaks off
    // or goes wrong half way leaves no partial picture behind.
    c.pictureWidth = width;
    c.pictureHeight = height;
    c.picture = std::move(pixels);
}

// The pixels of a picture object (IPictureDisp of a bitmap), 0xAARRGGBB top row first, opaque.
bool PicturePixels(IUnknown* object, int& width, int& height, std::vector<uint32_t>& pixels)
{
    CComPtr<IPicture> picture;
    OLE_HANDLE handle = 0;
    SHORT type = 0;
    if (object == nullptr || FAILED(object->QueryInterface(IID_IPicture, reinterpret_cast<void**>(&picture))) ||
        !picture || FAILED(picture->get_Type(&type)) || type != PICTYPE_BITMAP ||
        FAILED(picture->get_Handle(&handle)) || handle == 0)
        return false;
    // The bitmap still belongs to the picture object, so it is not deleted here. The smart pointer
    // keeps that object alive until the pixels have been copied.
    HBITMAP bitmap = reinterpret_cast<HBITMAP>(handle);
    BITMAP info{};
    if (GetObject(bitmap, sizeof info, &info) == 0 || info.bmWidth <= 0 || info.bmHeight <= 0 ||
        info.bmWidth > kMaxPictureSide || info.bmHeight > kMaxPictureSide)
        return false;
    BITMAPINFO bmi{};
    bmi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    bmi.bmiHeader.biWidth = info.bmWidth;
    // A negative height asks for the top row first, which is the order ControlData keeps. At 32
    // bits per pixel the rows need no padding, so the vector can be filled as one block.
    bmi.bmiHeader.biHeight = -info.bmHeight;
    bmi.bmiHeader.biPlanes = 1;
    bmi.bmiHeader.biBitCount = 32;
    bmi.bmiHeader.biCompression = BI_RGB;
    std::vector<uint32_t> bits(static_cast<size_t>(info.bmWidth) * static_cast<size_t>(info.bmHeight));
    HDC dc = CreateCompatibleDC(nullptr);
    const int lines =
        dc ? GetDIBits(dc, bitmap, 0, static_cast<UINT>(info.bmHeight), bits.data(), &bmi, DIB_RGB_COLORS) : 0;
    if (dc)
        DeleteDC(dc);
    // GetDIBits returns the number of rows it copied, so a partial copy is refused along with a
    // failed one, and so is a device context that could not be made.
    if (lines != info.bmHeight)
        return false;
    // The top byte of a BI_RGB pixel carries no alpha, so it is set here. Without this DrawIcon
    // could take the whole picture for transparent; a mask clears it again for single pixels.
    for (uint32_t& pixel : bits)
        pixel |= 0xFF000000u;
    width = info.bmWidth;
    height = info.bmHeight;
    pixels = std::move(bits);
    return true;
}

// One bar, shared between the store's list and the BarObj objects made for it. As with controls,
// deleted is a mark and the entry stays in the list. A new bar starts hidden and is not drawn
// until its Visible property is set.
struct BarData
{
    std::u16string name;
    long position = 1;
    bool visible = false, temporary = false, deleted = false;
    long protection = 0;
    std::vector<ControlPtr> controls;
};
using BarPtr = std::shared_ptr<BarData>;

std::u16string U16(std::string_view s)
{
    return com::Utf8ToUtf16(s);
}
std::string U8(std::u16string_view s)
{
    return com::Utf16ToUtf8(s);
}

// Folds the letters A to Z only, for comparing names and captions without regard to case. Letters
// outside ASCII stay as they are, so two names that differ in the case of an accented letter count
// as different.
std::u16string Lower(std::u16string s)
{
    for (char16_t& c : s)
        if (c < 0x80)
            c = static_cast<char16_t>(std::tolower(static_cast<int>(c)));
    return s;
}

std::string StoreFile()
{
    return std::string(win::QuarnetRoot().GetString()) + "/WordProcessor/CommandBars.xml";
}

class ControlObj;

// Owns the bars and their file. StartCommandBars loads it once, the automation objects then change
// the shared data directly and call Save after each change, and DrawCommandBar reads the same
// lists. Each automation object holds a share of the store, so it outlives EndCommandBars for as
// long as one of them is in use.
class Store
{
public:
    std::vector<BarPtr> bars;
    // The one object of each control while it lives, so that a sink connected to a button
    // hears every click of it.
    std::map<ControlData*, ControlObj*> objects;

    void Load()
    {
        bars.clear();
        pugi::xml_document xml;
        if (!xml.load_file(StoreFile().c_str()))
            return; // none yet, or damaged: the bars start empty
        for (pugi::xml_node bar : xml.child("CommandBars").children("Bar"))
        {
            auto b = std::make_shared<BarData>();
            b->name = U16(bar.attribute("name").value());
            b->position = bar.attribute("position").as_int(1);
            b->visible = bar.attribute("visible").as_bool();
            b->protection = bar.attribute("protection").as_int();
            LoadControls(bar, b->controls, 0);
            // A bar without a name is dropped, in keeping with the rule for adding one.
            if (!b->name.empty())
                bars.push_back(b);
        }
    }

    // Writes the whole tree anew, without the deleted and temporary entries. The order of the
    // elements is the order of the bars and controls, so no index needs storing.
    void Save() const
    {
        pugi::xml_document xml;
        auto root = xml.append_child("CommandBars");
        for (const BarPtr& b : bars)
        {
            // Skipping a bar skips its controls too, even those not marked temporary themselves.
            // The same holds for a popup in SaveControls.
            if (b->temporary || b->deleted)
                continue;
            auto bar = root.append_child("Bar");
            bar.append_attribute("name") = U8(b->name).c_str();
            bar.append_attribute("position") = b->position;
            bar.append_attribute("visible") = b->visible;
            bar.append_attribute("protection") = b->protection;
            SaveControls(bar, b->controls);
        }
        const std::string path = StoreFile();
        win::CreateFolderTree(CString(path.substr(0, path.rfind('/')).c_str()));
        // The text goes to a neighbouring file first and takes the real name only once it is
        // complete. A write that fails half way, on a full disk for example, thus leaves the
        // former file as it was.
        const std::string temporary = path + ".saving~";
        if (xml.save_file(temporary.c_str()))
            std::rename(temporary.c_str(), path.c_str());
    }

private:
    // Reads the controls below one element, going down into popups. Attributes that are missing
    // get the same defaults as a new ControlData, which is why visible and the two numbers
    // starting at 1 pass their default explicitly.
    static void LoadControls(const pugi::xml_node& parent, std::vector<ControlPtr>& controls, int depth)
    {
        // Bounds the recursion on a deeply nested file. The bar's own controls are depth 0, so 17
        // levels are read and anything below is left out.
        if (depth > 16)
            return;
        for (pugi::xml_node node : parent.children("Control"))
        {
            auto c = std::make_shared<ControlData>();
            c->type = node.attribute("type").as_int(1);
            c->id = node.attribute("id").as_int(1);
            c->caption = U16(node.attribute("caption").value());
            c->tag = U16(node.attribute("tag").value());
            c->tooltip = U16(node.attribute("tooltip").value());
            c->parameter = U16(node.attribute("parameter").value());
            c->onAction = U16(node.attribute("onAction").value());
            c->style = node.attribute("style").as_int();
            c->faceId = node.attribute("faceId").as_int();
            c->visible = node.attribute("visible").as_bool(true);
            c->beginGroup = node.attribute("beginGroup").as_bool();
            ReadPicture(node.attribute("picture").value(), *c);
            LoadControls(node, c->controls, depth + 1);
            controls.push_back(c);
        }
    }
    static void SaveControls(pugi::xml_node parent, const std::vector<ControlPtr>& controls)
    {
        for (const ControlPtr& c : controls)
        {
            if (c->temporary || c->deleted)
                continue;
            auto node = parent.append_child("Control");
            node.append_attribute("type") = c->type;
            node.append_attribute("id") = c->id;
            node.append_attribute("caption") = U8(c->caption).c_str();
            node.append_attribute("tag") = U8(c->tag).c_str();
            node.append_attribute("tooltip") = U8(c->tooltip).c_str();
            node.append_attribute("parameter") = U8(c->parameter).c_str();
            node.append_attribute("onAction") = U8(c->onAction).c_str();
            node.append_attribute("style") = c->style;
            node.append_attribute("faceId") = c->faceId;
            node.append_attribute("visible") = c->visible;
            node.append_attribute("beginGroup") = c->beginGroup;
            if (!c->picture.empty())
                node.append_attribute("picture") = PictureText(*c).c_str();
            SaveControls(node, c->controls);
        }
    }
};

// The one current store, null before StartCommandBars and after EndCommandBars. It is returned by
// reference so that those two can replace it.
std::shared_ptr<Store>& CurrentStore()
{
    static std::shared_ptr<Store> store;
    return store;
}

class ControlsObj;

// A button or popup. Buttons raise Click (dispatch id 1 of _CommandBarButtonEvents) at every
// connected sink when executed.
class ControlObj : public DispObject, public CConnectionPointContainerImpl
{
public:
    ControlObj(std::shared_ptr<Store> store, ControlPtr data) : store_(std::move(store)), data_(std::move(data))
    {
        AddConnectionPoint(&events_);
        // Replaces any entry for the same data, so a control object should be made through
        // ControlFor, which looks for a living one first.
        store_->objects[data_.get()] = this;
    }
    ~ControlObj() override { store_->objects.erase(data_.get()); }
    // Both bases bring in the IUnknown methods. Sending all three to DispObject gives the object a
    // single identity and a single reference count, whichever interface a caller holds.
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override { return DispObject::QueryInterface(riid, ppv); }
    STDMETHODIMP_(ULONG) AddRef() override { return DispObject::AddRef(); }
    STDMETHODIMP_(ULONG) Release() override { return DispObject::Release(); }
    bool IsValid() const override { return !data_->deleted; }

protected:
    void* Extra(REFIID riid) override
    {
        // The cast picks the right base part of the object, since the container's pointer differs
        // from the dispatch pointer under multiple inheritance.
        return riid == IID_IConnectionPointContainer ? static_cast<IConnectionPointContainer*>(this) : nullptr;
    }
    HRESULT Call(DISPID id, WORD flags, const Args& args, VARIANT* result) override;

private:
    std::shared_ptr<Store> store_;
    ControlPtr data_;
    CConnectionPoint events_{this, IID_CommandBarButtonEvents};
    friend class ControlsObj;
};

// Gives the living object of a control or makes one. Two lookups of the same button thus give the
// same object, and a sink connected through the first hears an Execute called through the second.
IDispatch* ControlFor(const std::shared_ptr<Store>& store, const ControlPtr& data)
{
    auto it = store->objects.find(data.get());
    if (it != store->objects.end())
    {
        // The found object may be held by others already, so the caller gets a reference of its
        // own to release.
        it->second->AddRef();
        return it->second;
    }
    return new ControlObj(store, data);
}

// The collection of a bar's or a popup's controls. It keeps no list of its own but works on the
// owner's, so several such objects for one owner see each other's changes at once.
class ControlsObj : public DispObject
{
public:
    ControlsObj(std::shared_ptr<Store> store, std::shared_ptr<void> owner, std::vector<ControlPtr>* controls)
        : store_(std::move(store)), owner_(std::move(owner)), controls_(controls)
    {
    }

protected:
    // Positions seen by callers count only these controls. With the first of three deleted, the
    // second becomes item 1, though it still stands at position 1, counted from 0, in the stored
    // list.
    std::vector<ControlPtr> Live() const
    {
        std::vector<ControlPtr> live;
        for (const ControlPtr& c : *controls_)
            if (!c->deleted)
                live.push_back(c);
        return live;
    }
    HRESULT Call(DISPID id, WORD, const Args& args, VARIANT* result) override
    {
        const auto live = Live();
        switch (id)
        {
        case CommandBarControlsCount:
            return RetLong(result, static_cast<long>(live.size()));
        case CommandBarControlsItem:
        {
            const VARIANT* key = args.At(0);
            // A string is looked up as a caption even when it holds digits. The first match wins,
            // and access-key markers count: a control captioned "&Save" is found by "&save" but
            // not by "save".
            if (key && key->vt == VT_BSTR)
            {
                const std::u16string caption = Lower(Args::ToText(key));
                for (const ControlPtr& c : live)
                    if (Lower(c->caption) == caption)
                        return RetObject(result, ControlFor(store_, c));
                Fail("The requested member of the collection does not exist.", DISP_E_BADINDEX);
            }
            // Items count from 1, so a missing key becomes 0 and fails the range test. The code
            // after each Fail relies on it not returning.
            const long index = key ? Args::ToLong(key) : 0;
            if (index < 1 || index > static_cast<long>(live.size()))
                Fail("The requested member of the collection does not exist.", DISP_E_BADINDEX);
            return RetObject(result, ControlFor(store_, live[static_cast<size_t>(index - 1)]));
        }
        case CommandBarControlsAdd:
        {
            // Add(Type, Id, Parameter, Before, Temporary): buttons (1) and popups (10).
            auto c = std::make_shared<ControlData>();
            c->type = args.Long(0, 1);
            // Checked before the control enters the list, so a refused type leaves the collection
            // and the file unchanged.
            if (c->type != 1 && c->type != 10)
                Fail("Only buttons and popups can be added.", E_INVALIDARG);
            c->id = args.Long(1, 1);
            c->parameter = args.Text(2);
            c->temporary = args.Has(4) && Args::ToBool(args.At(4));
            // Before counts the live controls, while the stored list may hold deleted ones as
            // well, so the neighbour is looked up by pointer. With A deleted and B and C live,
            // Before 2 means C, and the new control goes between B and C. A missing or
            // out-of-range value appends.
            const long before = args.Long(3, 0);
            if (before >= 1 && before <= static_cast<long>(live.size()))
                controls_->insert(
                    std::find(controls_->begin(), controls_->end(), live[static_cast<size_t>(before - 1)]), c);
            else
                controls_->push_back(c);
            store_->Save();
            return RetObject(result, ControlFor(store_, c));
        }
        }
        return DISP_E_MEMBERNOTFOUND;
    }

private:
    std::shared_ptr<Store> store_;
    std::shared_ptr<void> owner_; // keeps the list alive
    std::vector<ControlPtr>* controls_;
};

// Serves reading and writing of the properties and runs the methods of a control. The three
// helpers below pair a get with a put for one type of field; each put saves the file at once, so a
// change survives even if EndCommandBars is not reached.
HRESULT ControlObj::Call(DISPID id, WORD flags, const Args& args, VARIANT* result)
{
    auto text = [&](std::u16string& field) -> HRESULT
    {
        if (IsPut(flags))
        {
            field = Args::ToText(args.PutValue());
            store_->Save();
            return S_OK;
        }
        return RetText(result, field);
    };
    auto number = [&](long& field) -> HRESULT
    {
        if (IsPut(flags))
        {
            field = Args::ToLong(args.PutValue());
            store_->Save();
            return S_OK;
        }
        return RetLong(result, field);
    };
    auto flag = [&](bool& field) -> HRESULT
    {
        if (IsPut(flags))
        {
            field = Args::ToBool(args.PutValue());
            store_->Save();
            return S_OK;
        }
        return RetBool(result, field);
    };
    switch (id)
    {
    case ControlCaption:
        return text(data_->caption);
    case ControlTag:
        return text(data_->tag);
    case ControlTooltipText:
        return text(data_->tooltip);
    case ControlParameter:
        return text(data_->parameter);
    case ControlOnAction:
        return text(data_->onAction);
    case ControlStyle:
        return number(data_->style);
    case ControlFaceId:
        return number(data_->faceId);
    case ControlVisible:
        return flag(data_->visible);
    case ControlBeginGroup:
        return flag(data_->beginGroup);
    case ControlPicture:
    case ControlMask:
    {
        if (!IsPut(flags) || data_->type != 1)
            Fail("Only a button's picture and mask can be set.", E_INVALIDARG);
        const VARIANT* value = args.PutValue();
        // Reading punkVal is right for both types, because the members share storage in the
        // VARIANT and IDispatch derives from IUnknown. Any other type gives null, which
        // PicturePixels refuses.
        IUnknown* object = value && (value->vt == VT_DISPATCH || value->vt == VT_UNKNOWN) ? value->punkVal : nullptr;
        int width = 0, height = 0;
        std::vector<uint32_t> pixels;
        if (!PicturePixels(object, width, height, pixels))
            Fail("The value is no picture of a bitmap.", E_INVALIDARG);
        // Setting a picture replaces all pixels with opaque ones and so undoes an earlier mask.
        // The mask has to be set after the picture it belongs to.
        if (id == ControlPicture)
        {
            data_->pictureWidth = width;
            data_->pictureHeight = height;
            data_->picture = std::move(pixels);
        }
        else if (width == data_->pictureWidth && height == data_->pictureHeight)
        {
            // White in the mask is transparent.
            for (size_t i = 0; i < pixels.size(); ++i)
                if ((pixels[i] & 0xFFFFFFu) == 0xFFFFFFu)
                    data_->picture[i] &= 0x00FFFFFFu;
        }
        store_->Save();
        return S_OK;
    }
    case ControlType:
        return RetLong(result, data_->type);
    case ControlId:
        return RetLong(result, data_->id);
    case ControlControls:
        if (data_->type != 10)
            Fail("Only a popup holds controls.");
        // The popup's data goes along as owner, because the collection keeps a plain pointer to
        // the list inside it.
        return RetObject(result, new ControlsObj(store_, data_, &data_->controls));
    case ControlDelete:
        // The entry stays in the list, hidden by the flag. From here on IsValid is false for the
        // control's object, and Save leaves out the control with everything below it.
        data_->deleted = true;
        store_->Save();
        return S_OK;
    case ControlExecute:
    {
        // Click(Ctrl, CancelDefault): every sink connected to any object of this button.
        VARIANT_BOOL cancel = VARIANT_FALSE;
        VARIANT arguments[2];
        VariantInit(&arguments[0]);
        VariantInit(&arguments[1]);
        // Automation passes arguments last to first, so CancelDefault stands at index 0 and Ctrl
        // at index 1. CancelDefault goes by reference so that a handler can write to it.
        arguments[0].vt = VT_BOOL | VT_BYREF;
        arguments[0].pboolVal = &cancel;
        arguments[1].vt = VT_DISPATCH;
        // Lent for the length of the calls without an added reference, so the variant must not be
        // cleared afterwards.
        arguments[1].pdispVal = this;
        // Works on a copy that holds a reference to each sink, so a handler may connect or
        // disconnect sinks during the click without upsetting the loop.
        const std::vector<CComPtr<IUnknown>> sinks = events_.Sinks();
        for (const CComPtr<IUnknown>& sink : sinks)
        {
            CComPtr<IDispatch> dispatch;
            if (FAILED(sink->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&dispatch))) || !dispatch)
                continue;
            DISPPARAMS params{arguments, nullptr, 2, 0};
            // The result is not looked at, so a handler that fails does not keep the click from
            // the sinks after it.
            dispatch->Invoke(1, IID_NULL, 0, DISPATCH_METHOD, &params, nullptr, nullptr, nullptr);
        }
        return S_OK;
    }
    }
    return DISP_E_MEMBERNOTFOUND;
}

// One bar as seen by add-ins. Unlike controls, bars raise no events here, so no map of living
// objects is needed: a new object is made for each request, and all of them share the state in
// BarData.
class BarObj : public DispObject
{
public:
    BarObj(std::shared_ptr<Store> store, BarPtr data) : store_(std::move(store)), data_(std::move(data)) {}
    bool IsValid() const override { return !data_->deleted; }

protected:
    HRESULT Call(DISPID id, WORD flags, const Args& args, VARIANT* result) override
    {
        switch (id)
        {
        case CommandBarName:
            if (IsPut(flags))
            {
                data_->name = Args::ToText(args.PutValue());
                store_->Save();
                return S_OK;
            }
            return RetText(result, data_->name);
        case CommandBarVisible:
            if (IsPut(flags))
            {
                data_->visible = Args::ToBool(args.PutValue());
                store_->Save();
                return S_OK;
            }
            return RetBool(result, data_->visible);
        case CommandBarProtection:
            if (IsPut(flags))
            {
                data_->protection = Args::ToLong(args.PutValue());
                store_->Save();
                return S_OK;
            }
            return RetLong(result, data_->protection);
        case CommandBarPosition:
            return RetLong(result, data_->position);
        case CommandBarControls:
            return RetObject(result, new ControlsObj(store_, data_, &data_->controls));
        case CommandBarDelete:
            data_->deleted = true;
            store_->Save();
            return S_OK;
        }
        return DISP_E_MEMBERNOTFOUND;
    }

private:
    std::shared_ptr<Store> store_;
    BarPtr data_;
};

class BarsObj : public DispObject
{
public:
    explicit BarsObj(std::shared_ptr<Store> store) : store_(std::move(store)) {}

protected:
    HRESULT Call(DISPID id, WORD, const Args& args, VARIANT* result) override
    {
        // Built anew for each call, so the count, the positions and the check for a taken name all
        // pass over deleted bars. The name of a deleted bar can be used again.
        std::vector<BarPtr> live;
        for (const BarPtr& b : store_->bars)
            if (!b->deleted)
                live.push_back(b);
        switch (id)
        {
        case CommandBarsCount:
            return RetLong(result, static_cast<long>(live.size()));
        case CommandBarsItem:
        {
            const VARIANT* key = args.At(0);
            if (key && key->vt == VT_BSTR)
            {
                const std::u16string name = Lower(Args::ToText(key));
                for (const BarPtr& b : live)
                    if (Lower(b->name) == name)
                        return RetObject(result, new BarObj(store_, b));
                Fail("The requested member of the collection does not exist.", DISP_E_BADINDEX);
            }
            const long index = key ? Args::ToLong(key) : 0;
            if (index < 1 || index > static_cast<long>(live.size()))
                Fail("The requested member of the collection does not exist.", DISP_E_BADINDEX);
            return RetObject(result, new BarObj(store_, live[static_cast<size_t>(index - 1)]));
        }
        case CommandBarsAdd:
        {
            // Add(Name, Position, MenuBar, Temporary)
            auto b = std::make_shared<BarData>();
            b->name = args.Text(0);
            b->position = args.Long(1, 1);
            b->temporary = args.Has(3) && Args::ToBool(args.At(3));
            // Both tests come before the bar enters the list, so a refused one is neither kept nor
            // saved. The name is compared without regard to ASCII case, as in the lookup: with
            // "Tools" present, "TOOLS" is refused.
            if (b->name.empty())
                Fail("A command bar needs a name.", E_INVALIDARG);
            for (const BarPtr& other : live)
                if (Lower(other->name) == Lower(b->name))
                    Fail("A command bar of this name exists already.", E_INVALIDARG);
            store_->bars.push_back(b);
            store_->Save();
            return RetObject(result, new BarObj(store_, b));
        }
        }
        return DISP_E_MEMBERNOTFOUND;
    }

private:
    std::shared_ptr<Store> store_;
};
// Drawing a bar: a row of its visible controls, each popup's controls opened below it.
constexpr int kBarHeight = 26, kItemHeight = 22, kIcon = 16;
// Bounds the bitmap however many controls a bar has: placing stops once x reaches it, and the
// final width is clamped to it.
constexpr int kMaxBarWidth = 8192;

// The caption as drawn and measured, so "&Save" becomes "Save". Erasing single bytes does no harm
// to UTF-8, where '&' cannot be part of a longer character.
std::string Caption(const std::u16string& caption)
{
    std::string text = U8(caption);
    text.erase(std::remove(text.begin(), text.end(), '&'), text.end()); // access-key markers
    return text;
}

// Measures controls before there is a bitmap to draw on, since the bitmap's size depends on the
// result. It uses the same stock font as the drawing, so the measured widths fit the labels.
class BarPainter
{
public:
    BarPainter() : measure_(CreateCompatibleDC(nullptr))
    {
        if (measure_)
            SelectObject(measure_, GetStockObject(DEFAULT_GUI_FONT));
    }
    ~BarPainter()
    {
        if (measure_)
            DeleteDC(measure_);
    }
    BarPainter(const BarPainter&) = delete;
    BarPainter& operator=(const BarPainter&) = delete;

    int TextWidth(const std::string& text) const
    {
        SIZE size{};
        // Without a device context each text counts as 0 wide, and the layout still goes through
        // with its fixed margins.
        if (measure_ == nullptr || text.empty() ||
            !GetTextExtentPoint32(measure_, text.c_str(), static_cast<int>(text.size()), &size))
            return 0;
        return static_cast<int>(size.cx);
    }
    static bool ShowsIcon(const ControlData& c)
    {
        // Styles 1 and 3 keep room for an icon even when there is no picture; style 0 does so only
        // when there is one.
        return c.style == 1 || c.style == 3 || (c.style == 0 && !c.picture.empty());
    }
    // A popup shows its caption in any style; a button of style 1 is the one case without.
    static bool ShowsCaption(const ControlData& c) { return c.type == 10 || c.style != 1; }
    // With a caption 40 pixels wide, a button of style 0 without picture takes 6 + 40 + 4 = 50,
    // and a popup 10 more for its arrow. A button of style 1 takes 6 + 16 + 4 = 26. The drawing
    // code places icon, text and arrow by the same amounts.
    int Width(const ControlData& c) const
    {
        int width = 6;
        if (ShowsIcon(c))
            width += kIcon + 4;
        if (ShowsCaption(c))
            width += TextWidth(Caption(c.caption)) + 4;
        if (c.type == 10)
            width += 10;
        return width;
    }

private:
    HDC measure_;
};

void FillBox(HDC dc, const RECT& rect, COLORREF colour)
{
    HBRUSH brush = CreateSolidBrush(colour);
    FillRect(dc, &rect, brush);
    DeleteObject(brush);
}

// Copies a picture straight into the bitmap's pixels, at its own size: of a larger one the top
// left 16x16 pixels are shown. There is no blending; a pixel with alpha 0 leaves the background
// and any other replaces it.
void DrawIcon(uint32_t* bits, SIZE size, const ControlData& c, int left, int top)
{
    if (c.picture.empty())
        return;
    for (int y = 0; y < std::min(c.pictureHeight, kIcon); ++y)
        for (int x = 0; x < std::min(c.pictureWidth, kIcon); ++x)
        {
            const uint32_t pixel =
                c.picture[static_cast<size_t>(y) * static_cast<size_t>(c.pictureWidth) + static_cast<size_t>(x)];
            const int px = left + x, py = top + y;
            // The bounds test is needed because these writes bypass GDI's clipping, and the
            // clamped width can cut through a control at the right edge.
            if ((pixel >> 24) == 0 || px < 0 || py < 0 || px >= size.cx || py >= size.cy)
                continue;
            bits[static_cast<size_t>(py) * static_cast<size_t>(size.cx) + static_cast<size_t>(px)] = pixel;
        }
}

void DrawLabel(HDC dc, const std::string& text, RECT rect)
{
    DrawText(dc, text.c_str(), static_cast<int>(text.size()), &rect,
             DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
}

std::vector<ControlPtr> Visible(const std::vector<ControlPtr>& controls)
{
    std::vector<ControlPtr> shown;
    for (const ControlPtr& c : controls)
        if (!c->deleted && c->visible)
            shown.push_back(c);
    return shown;
}
} // namespace

// The store is filled before it becomes the current one. Calling this again loads a fresh store,
// while objects made earlier go on with the one they hold.
void StartCommandBars()
{
    auto store = std::make_shared<Store>();
    store->Load();
    CurrentStore() = store;
}

void EndCommandBars()
{
    if (CurrentStore())
        CurrentStore()->Save();
    CurrentStore().reset();
}

IDispatch* NewCommandBars()
{
    // Starts the store on first use, so a caller need not have called StartCommandBars.
    if (!CurrentStore())
        StartCommandBars();
    return new BarsObj(CurrentStore());
}
} // namespace quarnet::word

namespace quarnet::word
{
// Draws the named bar with its popups opened as a PNG. It first lays the controls out to find the
// size, then draws boxes and text with GDI, then writes the icons into the pixels, and last
// converts and encodes them. It returns false with an empty result when there is no store or no
// visible bar of that name.
bool DrawCommandBar(const std::u16string& name, std::vector<uint8_t>& png)
{
    png.clear();
    const std::shared_ptr<Store> store = CurrentStore();
    if (!store)
        return false;
    BarPtr bar;
    for (const BarPtr& b : store->bars)
        if (!b->deleted && Lower(b->name) == Lower(name))
            bar = b;
    if (!bar || !bar->visible)
        return false;

    // Where each control goes, and how deep the opened popups reach.
    BarPainter painter;
    struct Placed
    {
        ControlPtr control;
        int left, width;
        bool separator;
    };
    std::vector<Placed> placed;
    // Starts 8 pixels in to leave room for the grip. right tracks the furthest edge of controls
    // and opened popups alike, since a popup can reach beyond the last control.
    int x = 8, depth = 0, right = 8;
    const std::vector<ControlPtr> shown = Visible(bar->controls);
    for (size_t i = 0; i < shown.size() && x < kMaxBarWidth; ++i)
    {
        const ControlPtr& c = shown[i];
        // The first visible control gets no separator, whatever its flag says, as there is nothing
        // to part it from.
        const bool separator = c->beginGroup && i > 0;
        if (separator)
            x += 8;
        const int width = painter.Width(*c);
        placed.push_back({c, x, width, separator});
        if (c->type == 10)
        {
            int menuWidth = width;
            // 30 pixels for the icon column, then the text, then 12 of margin. The drawing pass
            // below repeats this sum; the two must stay equal, or a menu could reach past the
            // width computed here.
            for (const ControlPtr& item : Visible(c->controls))
                menuWidth = std::max(menuWidth, 30 + painter.TextWidth(Caption(item->caption)) + 12);
            // Popups open side by side, so the longest one sets the height. Only one level is
            // opened: a popup inside a popup counts as a plain item.
            depth = std::max(depth, static_cast<int>(Visible(c->controls).size()));
            right = std::max(right, x + menuWidth);
        }
        x += width;
        right = std::max(right, x);
    }
    const int width = std::clamp(right + 8, 1, kMaxBarWidth);
    // With three items in the longest popup this gives 26 + 3 * 22 + 6 = 98. The menu's box ends
    // at 26 + 3 * 22 + 4 = 96, which leaves 2 pixels below it.
    const int height = kBarHeight + (depth > 0 ? depth * kItemHeight + 6 : 0);

    BITMAPINFO bmi{};
    bmi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    bmi.bmiHeader.biWidth = width;
    // Top row first again, so that a pixel sits at y * width + x, as DrawIcon and the final copy
    // expect.
    bmi.bmiHeader.biHeight = -height;
    bmi.bmiHeader.biPlanes = 1;
    bmi.bmiHeader.biBitCount = 32;
    bmi.bmiHeader.biCompression = BI_RGB;
    void* raw = nullptr;
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP bitmap = dc ? CreateDIBSection(dc, &bmi, DIB_RGB_COLORS, &raw, nullptr, 0) : nullptr;
    bool done = false;
    if (bitmap && raw)
    {
        auto* bits = static_cast<uint32_t*>(raw);
        const SIZE size{width, height};
        // The former bitmap and font are kept so that they can go back before the clean-up: a
        // bitmap cannot be deleted while it is selected into a device context.
        HGDIOBJ old = SelectObject(dc, bitmap);
        HGDIOBJ oldFont = SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
        SetBkMode(dc, TRANSPARENT);
        SetTextColor(dc, RGB(30, 30, 30));
        FillBox(dc, RECT{0, 0, width, height}, RGB(255, 255, 255));
        FillBox(dc, RECT{0, 0, width, kBarHeight}, RGB(236, 236, 236));
        FillBox(dc, RECT{0, kBarHeight - 1, width, kBarHeight}, RGB(200, 200, 200));
        for (int dot = 5; dot < kBarHeight - 5; dot += 3)
            FillBox(dc, RECT{3, dot, 5, dot + 2}, RGB(150, 150, 150)); // the grip
        for (const Placed& p : placed)
        {
            const ControlData& c = *p.control;
            // Falls within the 8 pixels the layout added before the control: for a control at 58
            // the gap runs from 50, and the line stands at 53.
            if (p.separator)
                FillBox(dc, RECT{p.left - 5, 4, p.left - 4, kBarHeight - 4}, RGB(180, 180, 180));
            int text = p.left + 3;
            if (BarPainter::ShowsIcon(c))
                text += kIcon + 4;
            if (BarPainter::ShowsCaption(c))
                DrawLabel(dc, Caption(c.caption), RECT{text, 0, p.left + p.width, kBarHeight});
            if (c.type == 10)
            {
                // The arrow, and the popup opened below with its controls.
                const int ax = p.left + p.width - 10, ay = kBarHeight / 2 - 1;
                // Three rows, each a pixel shorter at both ends, so 6, 4 and 2 pixels wide: a
                // triangle pointing down.
                for (int row = 0; row < 3; ++row)
                    FillBox(dc, RECT{ax + row, ay + row, ax + 6 - row, ay + row + 1}, RGB(60, 60, 60));
                const std::vector<ControlPtr> items = Visible(c.controls);
                int menuWidth = p.width;
                for (const ControlPtr& item : items)
                    menuWidth = std::max(menuWidth, 30 + painter.TextWidth(Caption(item->caption)) + 12);
                if (!items.empty())
                {
                    const RECT menu{p.left, kBarHeight, p.left + menuWidth,
                                    kBarHeight + static_cast<int>(items.size()) * kItemHeight + 4};
                    // The border comes from painting the whole box dark and then a lighter box one
                    // pixel smaller on each side. The strip for the icons goes over that, so the
                    // order of the three fills matters.
                    FillBox(dc, menu, RGB(160, 160, 160));
                    FillBox(dc, RECT{menu.left + 1, menu.top + 1, menu.right - 1, menu.bottom - 1}, RGB(250, 250, 250));
                    FillBox(dc, RECT{menu.left + 1, menu.top + 1, menu.left + 26, menu.bottom - 1}, RGB(236, 236, 236));
                    for (size_t i = 0; i < items.size(); ++i)
                    {
                        const int top = kBarHeight + 2 + static_cast<int>(i) * kItemHeight;
                        DrawLabel(dc, Caption(items[i]->caption),
                                  RECT{p.left + 30, top, menu.right - 4, top + kItemHeight});
                    }
                }
            }
        }
        // GDI may still hold drawing calls in its batch, and the pixels must be complete before
        // they are touched directly. The icons need a pass of their own for this reason; drawn
        // earlier, they could also be painted over by the fills.
        GdiFlush();
        for (const Placed& p : placed)
        {
            const ControlData& c = *p.control;
            if (BarPainter::ShowsIcon(c))
                DrawIcon(bits, size, c, p.left + 3, (kBarHeight - kIcon) / 2);
            if (c.type == 10)
            {
                const std::vector<ControlPtr> items = Visible(c.controls);
                for (size_t i = 0; i < items.size(); ++i)
                    DrawIcon(bits, size, *items[i], p.left + 5,
                             kBarHeight + 2 + static_cast<int>(i) * kItemHeight + (kItemHeight - kIcon) / 2);
            }
        }
        gdi::Picture picture;
        if (picture.Allocate(width, height, gdi::PictureFormat::Bgr24))
        {
            for (int y = 0; y < height; ++y)
                for (int px = 0; px < width; ++px)
                {
                    const uint32_t v =
                        bits[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(px)];
                    // Rows are found by the picture's own stride, as a row of 3-byte pixels may be
                    // padded. The bitmap's rows have 4 bytes per pixel and need none.
                    uint8_t* out = &picture.pixels[static_cast<size_t>(y) * static_cast<size_t>(picture.stride) +
                                                   static_cast<size_t>(px) * 3];
                    // The lowest byte is blue, so 0xFF102030 gives the bytes 0x30, 0x20, 0x10. The
                    // alpha byte is dropped; transparency was settled when the icons were drawn.
                    out[0] = static_cast<uint8_t>(v);
                    out[1] = static_cast<uint8_t>(v >> 8);
                    out[2] = static_cast<uint8_t>(v >> 16);
                }
            done = gdi::EncodePicture(picture, gdi::PictureType::Png, png);
        }
        SelectObject(dc, oldFont);
        SelectObject(dc, old);
    }
    // The pixels behind bits belong to the bitmap and go with it, so this has to come after the
    // encoding.
    if (bitmap)
        DeleteObject(bitmap);
    if (dc)
        DeleteDC(dc);
    return done;
}
} // namespace quarnet::word
