// The word processor's application: its documents, its COM add-ins and their ribbons and command
// bars, its events, options and macros.

#include "com/Activation.h"
#include "com/ConnectionPoint.h"
#include "win/Error.h"
#include "win/Folders.h"
#include "win/Registry.h"
#include "win/RegularFile.h"
#include "word/CommandBars.h"
#include "word/DocObject.h"
#include "word/DocWindow.h"
#include "word/Office.h"
#include "word/Package.h"
#include "word/Ribbon.h"

#include <algorithm>
#include <cerrno>
#include <mutex>

// {B65AD801-ABAF-11D0-BB8B-00A0C90F2744}
const IID IID_IDTExtensibility2 = {0xB65AD801, 0xABAF, 0x11D0, {0xBB, 0x8B, 0x00, 0xA0, 0xC9, 0x0F, 0x27, 0x44}};
// {000209FE-0000-0000-C000-000000000046}
const IID IID_ApplicationEvents4 = {0x000209FE, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
// {00020970-0000-0000-C000-000000000046}
const IID IID_WordApplication = {0x00020970, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
// {000C033A-0000-0000-C000-000000000046}
const IID IID_COMAddIn = {0x000C033A, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

namespace quarnet::word::detail
{
namespace
{
// Options: the folders the word processor uses (DefaultFilePath by WdDefaultFilePath).
class OptionsObj : public DispObject
{
protected:
    // Reads one folder path, picked by the first argument; a put is refused before any lookup.
    // Kind 8, for example, takes the CSIDL_APPDATA folder and appends "/Microsoft/Word/STARTUP".
    // An unknown kind also looks that folder up first and is then refused by the switch. Fail does
    // not return, so no case falls through.
    HRESULT Call(DISPID id, WORD flags, const Args& args, VARIANT* result) override
    {
        if (id != OptionsDefaultFilePath)
            return DISP_E_MEMBERNOTFOUND;
        const long kind = args.Long(0, 0);
        if (IsPut(flags))
            Fail("The folders of the word processor are fixed here.", E_NOTIMPL);
        char folder[MAX_PATH] = {};
        const int csidl = kind == 0 ? CSIDL_PERSONAL : CSIDL_APPDATA;
        if (FAILED(SHGetFolderPath(nullptr, csidl, nullptr, 0, folder)))
            Fail("The folder cannot be found.");
        std::string path = folder;
        switch (kind)
        {
        case 0: // documents
            break;
        case 2: // user templates
            path += "/Microsoft/Templates";
            break;
        case 8: // startup: global templates loaded at start
            path += "/Microsoft/Word/STARTUP";
            break;
        default:
            Fail("This kind of folder is not known.", E_INVALIDARG);
        }
        return RetText(result, U16(path));
    }
};

// Call is defined further down, because it needs the complete ApplicationObj.
class DocumentsObj : public DispObject
{
protected:
    HRESULT Call(DISPID id, WORD flags, const Args& args, VARIANT* result) override;
};

// Guards Macros(). A static inside a function is made at its first use, so a macro can be
// registered even while other globals are still being constructed.
std::mutex& MacroLock()
{
    static std::mutex lock;
    return lock;
}

// Macros by lowercased name; RegisterMacro and Run both lower the name before the lookup. Hold
// MacroLock() while touching the map.
std::map<std::u16string, Macro>& Macros()
{
    static std::map<std::u16string, Macro> macros;
    return macros;
}
} // namespace

// One COM add-in the application knows from the registry: its class, its connection and the
// object it hands out through COMAddIns.
class AddInObj : public DispObject
{
public:
    // Kept in the spelling of the registry; lookups compare it lowercased.
    std::u16string progId;
    // Null until Connect first creates the instance. It stays set after Disconnect, so connecting
    // again reuses the same instance.
    CComPtr<IDTExtensibility2> addIn;
    // Whatever the add-in offers to others, put through COMAddIn.Object; null until then.
    CComPtr<IDispatch> object;
    // True from a successful OnConnection until Disconnect.
    bool connected = false;
    // The application that lists the add-in; null once the application ended.
    ApplicationObj* app = nullptr;

    // The flag is cleared before the add-in is called, so a nested Disconnect from inside
    // OnDisconnection returns at once and the add-in hears of it once. An entry that is not
    // connected is left alone, which also covers a null addIn.
    void Disconnect(ext_DisconnectMode mode)
    {
        if (!connected)
            return;
        connected = false;
        SAFEARRAY* custom = nullptr;
        addIn->OnDisconnection(mode, &custom);
    }

protected:
    HRESULT Call(DISPID id, WORD flags, const Args& args, VARIANT* result) override;
    void* Extra(REFIID riid) override { return riid == IID_COMAddIn ? static_cast<IDispatch*>(this) : nullptr; }
};

// The COMAddIns collection. It holds a reference on its application, so a caller may keep the
// collection after Quit; the list is then empty and Count gives 0.
class AddInsObj : public DispObject
{
public:
    explicit AddInsObj(ApplicationObj* app);

protected:
    ~AddInsObj() override;
    HRESULT Call(DISPID id, WORD, const Args& args, VARIANT* result) override;

private:
    ApplicationObj* app_;
};

// The application object and the state behind it: open documents, listed add-ins, event sinks and
// display settings. TheApplication creates it and then calls ConnectAddIns; Quit runs Shutdown,
// which empties the lists and clears running. The object itself lives on while callers hold
// references, but the next TheApplication call makes a new one.
class ApplicationObj : public DispObject, public CConnectionPointContainerImpl
{
public:
    ApplicationObj() { AddConnectionPoint(&events_); }

    // Both bases bring the IUnknown methods. Sending all three to DispObject gives the object one
    // reference count and one identity, whichever base a caller holds.
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override { return DispObject::QueryInterface(riid, ppv); }
    STDMETHODIMP_(ULONG) AddRef() override { return DispObject::AddRef(); }
    STDMETHODIMP_(ULONG) Release() override { return DispObject::Release(); }

    CConnectionPoint events_{this, IID_ApplicationEvents4};
    // In the order they were listed, which is the order of COMAddIns.Item. Entries added by
    // UpdateAddIns may be unconnected.
    std::vector<CComPtr<AddInObj>> addIns;
    // Cleared at the end of Shutdown; TheApplication then replaces this object.
    bool running = true;

    // Raises an event of ApplicationEvents4 at every connected sink; arguments in call order.
    // Returns whether a sink set the Cancel argument (given by reference as cancel).
    void Fire(DISPID id, std::vector<VARIANT> arguments)
    {
        // DISPPARAMS holds arguments last to first: (Doc, SaveAsUI, Cancel) goes out as Cancel,
        // SaveAsUI, Doc. The vector is this method's own copy, so the caller's order is unchanged.
        // The VARIANTs are not cleared here; what they refer to stays the caller's to release.
        std::reverse(arguments.begin(), arguments.end());
        for (const CComPtr<IUnknown>& sink : events_.Sinks())
        {
            CComPtr<IDispatch> dispatch;
            if (FAILED(sink->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&dispatch))) || !dispatch)
                continue;
            DISPPARAMS params{arguments.data(), nullptr, static_cast<UINT>(arguments.size()), 0};
            // The result is ignored, so a sink that fails does not keep the others from being
            // called. All sinks get the same array, so a by-reference argument carries what an
            // earlier sink wrote into it.
            dispatch->Invoke(id, IID_NULL, 0, DISPATCH_METHOD, &params, nullptr, nullptr, nullptr);
        }
    }
    // DocumentBeforeClose and DocumentBeforeSave: the document and the Cancel flag (with
    // SaveAsUI before it for a save); true when a sink cancelled.
    bool FireBefore(DISPID id, const DocPtr& doc)
    {
        // The two flags are passed by address, so they must live until Fire has returned.
        VARIANT_BOOL cancel = VARIANT_FALSE;
        VARIANT_BOOL saveAsUi = VARIANT_FALSE;
        std::vector<VARIANT> arguments(1);
        VariantInit(&arguments[0]);
        arguments[0].vt = VT_DISPATCH;
        arguments[0].pdispVal = NewDocument(doc);
        if (id == events::DocumentBeforeSave)
        {
            VARIANT ui;
            VariantInit(&ui);
            ui.vt = VT_BOOL | VT_BYREF;
            ui.pboolVal = &saveAsUi;
            arguments.push_back(ui);
        }
        VARIANT c;
        VariantInit(&c);
        c.vt = VT_BOOL | VT_BYREF;
        c.pboolVal = &cancel;
        arguments.push_back(c);
        // Fire reverses a copy of the vector, so arguments[0] is still the document afterwards and
        // the Release below gives back the reference from NewDocument. The copied VARIANTs still
        // point at cancel and saveAsUi here, which is how a sink's answer arrives.
        Fire(id, arguments);
        arguments[0].pdispVal->Release();
        // With several sinks, the value written last counts: a later sink can take back an earlier
        // cancel.
        return cancel != VARIANT_FALSE;
    }

    // The add-ins the user installed: the ProgID of each entry of
    // HKCU\Software\Microsoft\Office\Word\Addins whose LoadBehavior is 3.
    static std::vector<std::u16string> RegisteredAddIns()
    {
        std::vector<std::u16string> found;
        HKEY key = nullptr;
        if (RegOpenKeyEx(HKEY_CURRENT_USER, _T("Software\\Microsoft\\Office\\Word\\Addins"), 0, KEY_READ, &key) !=
            ERROR_SUCCESS)
            return found;
        std::vector<std::string> names;
        // The names are gathered first and the entries opened afterwards. The first failure,
        // normally the end of the list, ends the loop. The size is set anew for each name because
        // RegEnumKeyEx overwrites it with the length it found.
        for (DWORD i = 0;; ++i)
        {
            TCHAR name[256] = {};
            DWORD size = 255;
            if (RegEnumKeyEx(key, i, name, &size, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
                break;
            names.emplace_back(name);
        }
        for (const std::string& name : names)
        {
            HKEY entry = nullptr;
            if (RegOpenKeyEx(key, name.c_str(), 0, KEY_READ, &entry) != ERROR_SUCCESS)
                continue;
            DWORD behavior = 0, type = 0, size = sizeof behavior;
            const LONG status =
                RegQueryValueEx(entry, _T("LoadBehavior"), nullptr, &type, reinterpret_cast<LPBYTE>(&behavior), &size);
            RegCloseKey(entry);
            // The type is checked as well, so a text value "3" does not count. The comparison is
            // exact: an entry with 2 or 9 is left out.
            if (status == ERROR_SUCCESS && type == REG_DWORD && behavior == 3)
                found.push_back(U16(name));
        }
        RegCloseKey(key);
        return found;
    }

    // Makes the add-in by its ProgID and connects it; false when it cannot be made or refuses.
    bool Connect(AddInObj& entry, ext_ConnectMode mode)
    {
        // An entry already connected counts as success and gets no second OnConnection.
        if (entry.connected)
            return true;
        if (!entry.addIn)
        {
            CLSID clsid{};
            CComPtr<IDTExtensibility2> addIn;
            if (FAILED(CLSIDFromProgID(entry.progId.c_str(), &clsid)) ||
                FAILED(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER,
                                        IID_IDTExtensibility2, reinterpret_cast<void**>(&addIn))) ||
                !addIn)
                return false;
            // Stored before OnConnection is tried, so if the add-in refuses, a later attempt uses
            // this same instance.
            entry.addIn = addIn;
        }
        SAFEARRAY* custom = nullptr;
        // The add-in receives its own list entry as the third argument and can set COMAddIn.Object
        // on it during this call. connected is still false at that time.
        if (FAILED(entry.addIn->OnConnection(this, mode, &entry, &custom)))
            return false;
        entry.connected = true;
        return true;
    }

    // Assigning to entry.p directly takes over the reference that new gives; assigning to the
    // smart pointer would add a second one that nobody releases. The entry's app pointer is not
    // counted, so application and entry do not keep each other alive; Shutdown sets it to null.
    CComPtr<AddInObj> NewAddIn(const std::u16string& progId)
    {
        CComPtr<AddInObj> entry;
        entry.p = new AddInObj();
        entry->progId = progId;
        entry->app = this;
        return entry;
    }

    // Connected at startup; an add-in that cannot be made is skipped, as the word processor does.
    void ConnectAddIns()
    {
        // Works in three passes: every add-in is connected first, then all are told that startup
        // is complete, then their ribbons are loaded. An entry joins the list after its own
        // OnConnection, so an add-in does not find itself in COMAddIns during that call.
        for (const std::u16string& progId : RegisteredAddIns())
        {
            CComPtr<AddInObj> entry = NewAddIn(progId);
            if (Connect(*entry, ext_cm_Startup))
                addIns.push_back(entry);
        }
        for (const auto& a : addIns)
        {
            SAFEARRAY* custom = nullptr;
            a->addIn->OnStartupComplete(&custom);
        }
        for (const auto& a : addIns)
            LoadRibbon(a->addIn);
    }

    // COMAddIns.Update: add-ins installed since the start join the list, not connected yet.
    void UpdateAddIns()
    {
        // Entries already listed keep their state, and those gone from the registry are not
        // removed. An add-in that failed at startup was not listed, so it appears here unconnected
        // and can be tried again through COMAddIn.Connect.
        for (const std::u16string& progId : RegisteredAddIns())
        {
            const std::u16string lower = Lower(progId);
            if (std::none_of(addIns.begin(), addIns.end(),
                             [&](const CComPtr<AddInObj>& a) { return Lower(a->progId) == lower; }))
                addIns.push_back(NewAddIn(progId));
        }
    }

    // COMAddIn.Connect = True on a listed add-in after the start.
    void ConnectLater(AddInObj& entry)
    {
        // Returning here also keeps the ribbon from being loaded a second time.
        if (entry.connected)
            return;
        if (!Connect(entry, ext_cm_AfterStartup))
            Fail("The COM add-in " + U8(entry.progId) + " cannot be loaded (COMAddIn.Connect).");
        LoadRibbon(entry.addIn);
    }

    // Connected add-ins hear OnBeginShutdown while all are still connected, and are disconnected
    // before the documents close, so they can still reach the documents in both calls. running is
    // cleared last: until then TheApplication returns this object to an add-in that asks for it,
    // rather than starting another.
    void Shutdown()
    {
        for (const auto& a : addIns)
            if (a->connected)
            {
                SAFEARRAY* custom = nullptr;
                a->addIn->OnBeginShutdown(&custom);
            }
        for (const auto& a : addIns)
        {
            a->Disconnect(ext_dm_HostShutdown);
            // A caller may still hold the COMAddIn object; with a null app, its Connect reports
            // that the application has ended.
            a->app = nullptr;
        }
        // Loops over a copy, because Close erases from documents.
        for (const DocPtr& doc : std::vector<DocPtr>(documents))
            Close(doc);
        addIns.clear();
        ClearRibbon();
        EndCommandBars();
        running = false;
    }

    // In the order they were opened or created. The last one serves as the active document, window
    // and selection.
    std::vector<DocPtr> documents;
    // The word processor the user works in shows itself; hidden, it hides every document window.
    bool visible = true;
    bool screenUpdating = true;
    long displayAlerts = -1;
    // Shared by New and by Open from a template, so the names run on: Document1, Document2 and so
    // forth. Closing a document does not free its number.
    int untitled = 0;

    // Reads the file and adds it to documents. The model is read completely before the state is
    // made, so a failure leaves the list unchanged. With asNewDocument the file serves as a
    // template: its content is taken, but the document gets an untitled name instead of the path.
    DocPtr Open(const std::u16string& path, bool asNewDocument)
    {
        std::unique_ptr<Document> model;
        try
        {
            model = ReadDocx(
                [&]
                {
                    // Only a regular file is read, and the open never waits (a FIFO named like a
                    // document).
                    std::string bytes;
                    int error = 0;
                    if (quarnet::win::ReadRegularFile(CString(U8(path)), Package::kMaxTotalSize, bytes, error))
                        return bytes;
                    if (error == ENOENT || error == ENOTDIR)
                        Fail("The file " + U8(path) + " cannot be found.", static_cast<HRESULT>(0x800A1436));
                    if (error == EFBIG)
                        Fail("The file " + U8(path) + " is larger than a document may be.");
                    Fail("The file " + U8(path) +
                         " cannot be opened: " + quarnet::win::RegularFileErrorText(error).GetString() + ".");
                }());
        }
        catch (const PackageError& e)
        {
            Fail(e.what(), static_cast<HRESULT>(0x800A175D));
        }
        auto doc = MakeDocState();
        doc->model = std::move(model);
        const std::u16string lower = Lower(path);
        // The ending is compared lowercased, so "Letter.DOTX" opens as a template too; a document
        // made from it does not become one.
        doc->isTemplate = !asNewDocument && lower.ends_with(u".dotx");
        if (asNewDocument)
            doc->fullName = u"Document" + U16(std::to_string(++untitled));
        else
            doc->fullName = path;
        documents.push_back(doc);
        return doc;
    }

    DocPtr New()
    {
        auto doc = MakeDocState();
        doc->model = std::make_unique<Document>();
        doc->fullName = u"Document" + U16(std::to_string(++untitled));
        documents.push_back(doc);
        return doc;
    }

    void* Extra(REFIID riid) override
    {
        if (riid == IID_WordApplication)
            return static_cast<IDispatch*>(this);
        // The cast matters: the connection point container is a second base, and its pointer
        // differs from the IDispatch pointer.
        return riid == IID_IConnectionPointContainer ? static_cast<IConnectionPointContainer*>(this) : nullptr;
    }

    // Takes the document out of the list after closing its controls and window. Objects that still
    // hold the DocPtr keep the state alive and can tell from closed that it has ended. No event is
    // raised here.
    void Close(const DocPtr& doc)
    {
        doc->controls->CloseAll();
        doc->window.reset();
        doc->closed = true;
        std::erase(documents, doc);
    }

protected:
    HRESULT Call(DISPID id, WORD flags, const Args& args, VARIANT* result) override
    {
        switch (id)
        {
        case AppName:
            return RetText(result, u"Microsoft Word");
        case AppVersion:
            return RetText(result, U16(InstalledVersion().GetString()));
        case AppDocuments:
            return RetObject(result, new DocumentsObj());
        case AppActiveDocument:
        case AppActiveWindow:
        case AppSelection:
            // All three need an open document; past this check, documents.back() is valid.
            if (documents.empty())
                Fail("This command is not available because no document is open.", static_cast<HRESULT>(0x800A1066));
            if (id == AppActiveWindow)
                return RetObject(result, NewWindow(documents.back()));
            if (id == AppSelection)
                return RetObject(result, NewSelection(documents.back()));
            return RetObject(result, NewDocument(documents.back()));
        case AppVisible:
            if (IsPut(flags))
            {
                visible = Args::ToBool(args.PutValue());
                // A window shows when both the application is visible and the document wants its
                // window, so making the application visible does not reveal a document opened
                // hidden.
                for (const DocPtr& doc : documents)
                    if (doc->window)
                        doc->window->SetVisible(visible && doc->windowWanted);
                return S_OK;
            }
            return RetBool(result, visible);
        case AppScreenUpdating:
            if (IsPut(flags))
                return screenUpdating = Args::ToBool(args.PutValue()), S_OK;
            return RetBool(result, screenUpdating);
        case AppDisplayAlerts:
            if (IsPut(flags))
                return displayAlerts = Args::ToLong(args.PutValue()), S_OK;
            return RetLong(result, displayAlerts);
        case AppIsObjectValid:
        {
            IDispatch* object = args.Dispatch(0);
            DispObject* ours = nullptr;
            // Asking for this private interface tells our own objects from foreign ones; a null or
            // foreign object is reported as not valid. The query adds a reference, hence the
            // Release below.
            if (object && SUCCEEDED(object->QueryInterface(IID_IQuarnetWordObject, reinterpret_cast<void**>(&ours))))
            {
                const bool valid = ours->IsValid();
                ours->Release();
                return RetBool(result, valid);
            }
            return RetBool(result, false);
        }
        case AppQuit:
            Shutdown();
            return S_OK;
        case AppCOMAddIns:
            return RetObject(result, new AddInsObj(this));
        case AppOptions:
            return RetObject(result, new OptionsObj());
        case AppCommandBars:
            return RetObject(result, NewCommandBars());
        case AppRun:
        {
            // Run(MacroName, arguments...): only macros this process registered.
            const std::u16string name = Lower(args.Text(0));
            Macro macro;
            {
                // The macro is copied out under the lock and called after it is released. A macro
                // may itself call RegisterMacro or Run, which would deadlock on this non-recursive
                // mutex if it were still held.
                std::lock_guard<std::mutex> guard(MacroLock());
                auto it = Macros().find(name);
                if (it != Macros().end())
                    macro = it->second;
            }
            if (!macro)
                Fail("Unable to run the specified macro: " + U8(args.Text(0)) + " is not available.",
                     static_cast<HRESULT>(0x800A9C68));
            std::vector<VARIANT> arguments;
            // Argument 0 is the macro's name, so Run("Name", 5, "x") passes two values, in call
            // order. An omitted argument arrives as VT_EMPTY. The copies are shallow: texts and
            // objects in them still belong to the caller, so the macro must not clear them.
            for (UINT i = 1; i < args.Count(); ++i)
            {
                const VARIANT* v = args.At(i);
                VARIANT copy;
                VariantInit(&copy);
                if (v)
                    copy = *v;
                arguments.push_back(copy);
            }
            return macro(arguments, result);
        }
        }
        return DISP_E_MEMBERNOTFOUND;
    }
};

HRESULT AddInObj::Call(DISPID id, WORD flags, const Args& args, VARIANT* result)
{
    switch (id)
    {
    case AddInDescription:
    case AddInProgId:
        return RetText(result, progId);
    case AddInObject:
        if (IsPut(flags))
        {
            const VARIANT* v = args.PutValue();
            // A value of any type but VT_DISPATCH clears the object. The smart pointer adds its
            // own reference and releases the one it held.
            object = v && v->vt == VT_DISPATCH ? v->pdispVal : nullptr;
            return S_OK;
        }
        // RetObject hands the caller a reference, so one is added first and the entry keeps its
        // own.
        if (object)
            object->AddRef();
        return RetObject(result, object);
    case AddInConnect:
        if (IsPut(flags))
        {
            if (!Args::ToBool(args.PutValue()))
                Disconnect(ext_dm_UserClosed); // unloading by the user: the add-in removes what it added
            else if (!app)
                Fail("The word processor that listed the COM add-in " + U8(progId) + " has ended (COMAddIn.Connect).");
            else
                app->ConnectLater(*this);
            return S_OK;
        }
        return RetBool(result, connected);
    }
    return DISP_E_MEMBERNOTFOUND;
}

AddInsObj::AddInsObj(ApplicationObj* app) : app_(app)
{
    app_->AddRef();
}

AddInsObj::~AddInsObj()
{
    app_->Release();
}

HRESULT AddInsObj::Call(DISPID id, WORD, const Args& args, VARIANT* result)
{
    const std::vector<CComPtr<AddInObj>>& addIns = app_->addIns;
    switch (id)
    {
    case AddInsCount:
        return RetLong(result, static_cast<long>(addIns.size()));
    case AddInsUpdate:
        app_->UpdateAddIns();
        return S_OK;
    case AddInsItem:
    {
        const VARIANT* key = args.At(0);
        AddInObj* found = nullptr;
        if (key && key->vt == VT_BSTR)
        {
            const std::u16string name = Lower(Args::ToText(key));
            for (const auto& a : addIns)
                if (Lower(a->progId) == name)
                    found = a;
        }
        else if (key)
        {
            const long index = Args::ToLong(key);
            // Positions count from 1: index 1 is addIns[0], while 0 or size + 1 finds nothing and
            // fails below.
            if (index >= 1 && index <= static_cast<long>(addIns.size()))
                found = addIns[static_cast<size_t>(index - 1)];
        }
        if (found == nullptr)
            Fail("The requested member of the collection does not exist.", DISP_E_BADINDEX);
        // found is a plain pointer into the list; the caller needs a reference of its own.
        found->AddRef();
        return RetObject(result, found);
    }
    }
    return DISP_E_MEMBERNOTFOUND;
}

// Goes through TheApplication, so merely asking starts the application when none is running.
bool ApplicationVisible()
{
    return TheApplication()->visible;
}

namespace
{
std::mutex& ApplicationLock()
{
    static std::mutex lock;
    return lock;
}
} // namespace

// Returns the running application, starting one if there is none or the last one has quit. The
// pointer carries no reference for the caller; whoever hands it out must call AddRef, as
// GetApplication does.
ApplicationObj* TheApplication()
{
    static ApplicationObj* app = nullptr;
    bool started = false;
    {
        std::lock_guard<std::mutex> guard(ApplicationLock());
        if (app == nullptr || !app->running)
        {
            if (app)
                app->Release();         // an application Quit ended lives on only in its callers' hands
            app = new ApplicationObj(); // the process keeps this reference
            started = true;
        }
    }
    // Startup runs outside the lock because an add-in may call back into TheApplication while it
    // connects. That nested call finds app set and running, leaves started false and returns the
    // same object instead of deadlocking or starting twice.
    if (started)
    {
        StartCommandBars();
        app->ConnectAddIns();
    }
    return app;
}

// This and the next three functions serve code outside this file, where ApplicationObj is known by
// name but its members are not.
void FireEvent(ApplicationObj& app, DISPID id, std::vector<VARIANT> arguments)
{
    app.Fire(id, std::move(arguments));
}

bool FireBeforeEvent(ApplicationObj& app, DISPID id, const DocPtr& doc)
{
    return app.FireBefore(id, doc);
}

long DisplayAlerts(const ApplicationObj& app)
{
    return app.displayAlerts;
}

void CloseDocument(ApplicationObj& app, const DocPtr& doc)
{
    app.Close(doc);
}

namespace
{
HRESULT DocumentsObj::Call(DISPID id, WORD, const Args& args, VARIANT* result)
{
    // Looked up on each call rather than stored, so a Documents object kept past Quit works on the
    // new application, and starts it if need be.
    ApplicationObj* app = TheApplication();
    switch (id)
    {
    case DocsCount:
        return RetLong(result, static_cast<long>(app->documents.size()));
    case DocsItem:
    {
        const VARIANT* key = args.At(0);
        if (key && key->vt == VT_BSTR)
        {
            const std::u16string name = Lower(Args::ToText(key));
            // Matches the bare file name or the full path, ignoring case; the earliest opened
            // match wins.
            for (const DocPtr& doc : app->documents)
                if (Lower(NameOf(doc->fullName)) == name || Lower(doc->fullName) == name)
                    return RetObject(result, NewDocument(doc));
            Fail("The requested member of the collection does not exist.", DISP_E_BADINDEX);
        }
        // A missing index becomes 0 and fails the range check, since positions count from 1.
        const long index = key ? Args::ToLong(key) : 0;
        if (index < 1 || index > static_cast<long>(app->documents.size()))
            Fail("The requested member of the collection does not exist.", DISP_E_BADINDEX);
        return RetObject(result, NewDocument(app->documents[static_cast<size_t>(index - 1)]));
    }
    case DocsAdd:
    {
        // Add(Template, NewTemplate, DocumentType, Visible): a new document, from a template
        // when one is named.
        const std::u16string from = args.Text(0);
        DocPtr doc = from.empty() ? app->New() : app->Open(from, true);
        // Decided by the NewTemplate argument alone; without it the new document is no template.
        doc->isTemplate = args.Has(1) && Args::ToBool(args.At(1));
        // Raised once the document is in the list, so a sink that asks for ActiveDocument gets the
        // new one.
        app->Fire(events::DocumentChange, {});
        return RetObject(result, NewDocument(doc));
    }
    case DocsOpen:
    {
        const std::u16string path = args.Text(0);
        if (path.empty())
            Fail("Open needs a file name.", DISP_E_PARAMNOTOPTIONAL);
        // A path that is already open returns the existing document, without reading the file or
        // raising an event. Unlike Item, this comparison heeds case, so paths that differ in case
        // count as different files.
        for (const DocPtr& doc : app->documents)
            if (doc->fullName == path)
                return RetObject(result, NewDocument(doc));
        DocPtr doc = app->Open(path, false);
        app->Fire(events::DocumentChange, {});
        return RetObject(result, NewDocument(doc));
    }
    }
    return DISP_E_MEMBERNOTFOUND;
}
} // namespace
} // namespace quarnet::word::detail

namespace quarnet::word
{
// Adds or replaces a macro; an empty function removes it, and removing an unknown name does
// nothing.
void RegisterMacro(const std::u16string& name, Macro macro)
{
    std::lock_guard<std::mutex> guard(detail::MacroLock());
    if (macro)
        detail::Macros()[detail::Lower(name)] = std::move(macro);
    else
        detail::Macros().erase(detail::Lower(name));
}

// Gives "16.0" when the key or value is missing, is not REG_SZ or does not fit the buffer. A value
// that is present but empty comes back empty, which GetApplication takes to mean that no word
// processor is installed.
CString InstalledVersion()
{
    HKEY key = nullptr;
    if (RegOpenKeyEx(HKEY_CURRENT_USER, _T("Software\\quarnet\\WordProcessor"), 0, KEY_READ, &key) != ERROR_SUCCESS)
        return CString(_T("16.0"));
    TCHAR buffer[64] = {};
    // One character less than the buffer, so the text stays terminated even if the stored value
    // has no final zero.
    DWORD size = sizeof buffer - sizeof(TCHAR);
    DWORD type = 0;
    const LONG status = RegQueryValueEx(key, _T("Version"), nullptr, &type, reinterpret_cast<LPBYTE>(buffer), &size);
    RegCloseKey(key);
    if (status != ERROR_SUCCESS || type != REG_SZ)
        return CString(_T("16.0"));
    return CString(buffer);
}

HRESULT GetApplication(IDispatch** application)
{
    if (application == nullptr)
        return E_POINTER;
    *application = nullptr;
    // Checked before TheApplication, so that nothing is started when the answer is "not
    // installed". The caller's pointer is already null at this point.
    if (InstalledVersion().IsEmpty())
        return REGDB_E_CLASSNOTREG;
    *application = detail::TheApplication();
    (*application)->AddRef();
    return S_OK;
}
} // namespace quarnet::word
