// The application's command bars: bars of buttons and popups that add-ins make, kept between
// runs (all but the temporary ones) in <QUARNET_ROOT>/WordProcessor/CommandBars.xml, with the
// Click event of _CommandBarButtonEvents for each button.

#include "word/CommandBars.h"

#include "com/ConnectionPoint.h"
#include "win/Folders.h"
#include "word/Objects.h"
#include "word/Word.h"

#include <pugixml.hpp>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>

// {000C0351-0000-0000-C000-000000000046}
const IID IID_CommandBarButtonEvents = {0x000C0351, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

namespace quarnet::word
{
namespace
{
using namespace dispid;

struct ControlData;
using ControlPtr = std::shared_ptr<ControlData>;

struct ControlData
{
    long type = 1; // msoControlButton 1, msoControlPopup 10
    long id = 1;
    std::u16string caption, tag, tooltip, parameter, onAction;
    long style = 0, faceId = 0;
    bool visible = true, beginGroup = false, temporary = false, deleted = false;
    std::vector<ControlPtr> controls; // a popup's
};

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
            if (!b->name.empty())
                bars.push_back(b);
        }
    }

    void Save() const
    {
        pugi::xml_document xml;
        auto root = xml.append_child("CommandBars");
        for (const BarPtr& b : bars)
        {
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
        const std::string temporary = path + ".saving~";
        if (xml.save_file(temporary.c_str()))
            std::rename(temporary.c_str(), path.c_str());
    }

private:
    static void LoadControls(const pugi::xml_node& parent, std::vector<ControlPtr>& controls, int depth)
    {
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
            SaveControls(node, c->controls);
        }
    }
};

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
        store_->objects[data_.get()] = this;
    }
    ~ControlObj() override { store_->objects.erase(data_.get()); }
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override { return DispObject::QueryInterface(riid, ppv); }
    STDMETHODIMP_(ULONG) AddRef() override { return DispObject::AddRef(); }
    STDMETHODIMP_(ULONG) Release() override { return DispObject::Release(); }
    bool IsValid() const override { return !data_->deleted; }

protected:
    void* Extra(REFIID riid) override
    {
        return riid == IID_IConnectionPointContainer ? static_cast<IConnectionPointContainer*>(this) : nullptr;
    }
    HRESULT Call(DISPID id, WORD flags, const Args& args, VARIANT* result) override;

private:
    std::shared_ptr<Store> store_;
    ControlPtr data_;
    CConnectionPoint events_{this, IID_CommandBarButtonEvents};
    friend class ControlsObj;
};

IDispatch* ControlFor(const std::shared_ptr<Store>& store, const ControlPtr& data)
{
    auto it = store->objects.find(data.get());
    if (it != store->objects.end())
    {
        it->second->AddRef();
        return it->second;
    }
    return new ControlObj(store, data);
}

class ControlsObj : public DispObject
{
public:
    ControlsObj(std::shared_ptr<Store> store, std::shared_ptr<void> owner, std::vector<ControlPtr>* controls)
        : store_(std::move(store)), owner_(std::move(owner)), controls_(controls)
    {
    }

protected:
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
            if (key && key->vt == VT_BSTR)
            {
                const std::u16string caption = Lower(Args::ToText(key));
                for (const ControlPtr& c : live)
                    if (Lower(c->caption) == caption)
                        return RetObject(result, ControlFor(store_, c));
                Fail("The requested member of the collection does not exist.", DISP_E_BADINDEX);
            }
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
            if (c->type != 1 && c->type != 10)
                Fail("Only buttons and popups can be added.", E_INVALIDARG);
            c->id = args.Long(1, 1);
            c->parameter = args.Text(2);
            c->temporary = args.Has(4) && Args::ToBool(args.At(4));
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
    case ControlType:
        return RetLong(result, data_->type);
    case ControlId:
        return RetLong(result, data_->id);
    case ControlControls:
        if (data_->type != 10)
            Fail("Only a popup holds controls.");
        return RetObject(result, new ControlsObj(store_, data_, &data_->controls));
    case ControlDelete:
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
        arguments[0].vt = VT_BOOL | VT_BYREF;
        arguments[0].pboolVal = &cancel;
        arguments[1].vt = VT_DISPATCH;
        arguments[1].pdispVal = this;
        const std::vector<CComPtr<IUnknown>> sinks = events_.Sinks();
        for (const CComPtr<IUnknown>& sink : sinks)
        {
            CComPtr<IDispatch> dispatch;
            if (FAILED(sink->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&dispatch))) || !dispatch)
                continue;
            DISPPARAMS params{arguments, nullptr, 2, 0};
            dispatch->Invoke(1, IID_NULL, 0, DISPATCH_METHOD, &params, nullptr, nullptr, nullptr);
        }
        return S_OK;
    }
    }
    return DISP_E_MEMBERNOTFOUND;
}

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
} // namespace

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
    if (!CurrentStore())
        StartCommandBars();
    return new BarsObj(CurrentStore());
}
} // namespace quarnet::word
