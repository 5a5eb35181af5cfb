/*
 * Drives the word processor through late-bound calls by dispatch id. The helpers turn a failed
 * call into a COM error, and small owner structs release interim objects when that error unwinds.
 * The public methods catch it and answer 0 or simply return. Open has to get the application and
 * scratch document before anything can be pasted or cut; both references stay in the members until
 * CloseDocument or the destructor lets go of them.
 */
#include "korvalis/reports/WordConnection.h"

#include "basalt/CallTrace.h"
#include "com/ComError.h"
#include "com/DispatchProxy.h"
#include "officebridge/OfficeBridge.h"
#include "word/Word.h"

#include <vector>

namespace quarnet
{
namespace
{
int g_wordProcessorUsable = 1;
WordConnection::InstanceMaker g_instanceMaker = nullptr;

// An owned result of a late-bound call.
struct WordCallResult
{
    VARIANT v;
    WordCallResult() { VariantInit(&v); }
    ~WordCallResult() { VariantClear(&v); }
    WordCallResult(const WordCallResult&) = delete;
    WordCallResult& operator=(const WordCallResult&) = delete;
    // The object the call gave, with a reference of the caller's; a COM error when it gave none.
    IDispatch* TakeObject()
    {
        // Other result types, and an object result that is null, count as a missing interface, so
        // callers need no null check.
        if (v.vt != VT_DISPATCH || !v.pdispVal)
            _com_issue_error(E_NOINTERFACE);
        IDispatch* object = v.pdispVal;
        // Emptying the variant passes its reference to the caller. Otherwise the destructor's
        // VariantClear would release the object as well.
        v.vt = VT_EMPTY;
        v.pdispVal = nullptr;
        return object;
    }
};

// The arguments are not cleared here, so they should be plain values that own nothing, like the
// numbers passed in this code. A null object is reported as a COM error, just like a failed call.
void CallWord(IDispatch* object, DISPID id, WORD flags, std::vector<VARIANT> args = {},
              WordCallResult* result = nullptr)
{
    if (!object)
        _com_issue_error(E_POINTER);
    const HRESULT hr = com::InvokeByDispid(object, id, flags, args.empty() ? nullptr : args.data(),
                                           static_cast<UINT>(args.size()), result ? &result->v : nullptr);
    if (FAILED(hr))
        _com_issue_error(hr);
}

// A property or method that gives an object.
IDispatch* GetWordObject(IDispatch* object, DISPID id, WORD flags = DISPATCH_PROPERTYGET,
                         std::vector<VARIANT> args = {})
{
    // The returned reference belongs to the caller, who puts it in a WordObjectRef or a member.
    WordCallResult result;
    CallWord(object, id, flags, std::move(args), &result);
    return result.TakeObject();
}

// Releases the object when it goes.
struct WordObjectRef
{
    IDispatch* p;
    explicit WordObjectRef(IDispatch* object) : p(object) {}
    ~WordObjectRef()
    {
        if (p)
            p->Release();
    }
    WordObjectRef(const WordObjectRef&) = delete;
    WordObjectRef& operator=(const WordObjectRef&) = delete;
};

VARIANT WordLong(long value)
{
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_I4;
    v.lVal = value;
    return v;
}
} // namespace

int IsWordProcessorUsable()
{
    return g_wordProcessorUsable;
}

void SetWordProcessorUsable(int usable)
{
    g_wordProcessorUsable = usable;
}

WordConnection::InstanceMaker WordConnection::SetInstanceMaker(InstanceMaker maker)
{
    InstanceMaker previous = g_instanceMaker;
    g_instanceMaker = maker;
    return previous;
}

WordConnection::~WordConnection()
{
    ReleaseAll();
}

// Clearing the pointers lets this run again, as it does when Open fails to add a document and the
// destructor follows later.
void WordConnection::ReleaseAll()
{
    if (m_document)
        m_document->Release();
    if (m_application)
        m_application->Release();
    m_document = nullptr;
    m_application = nullptr;
}

int WordConnection::Answer()
{
    // A version of 0, the initial value, counts as unusable even when both objects are held. The
    // answer also becomes the program-wide flag.
    const int answer = m_application && m_document && m_version != 0 ? 1 : 0;
    g_wordProcessorUsable = answer;
    return answer;
}

int WordConnection::Open()
{
    // Anything already held is judged as it stands and nothing is created, so a maker set by
    // SetInstanceMaker takes effect only when an Open starts with both pointers null.
    if (m_application || m_document)
        return Answer();
    try
    {
        IDispatch* application = nullptr;
        const HRESULT hr = (g_instanceMaker ? g_instanceMaker : &Word::CreateWordInstance)(&application, 1);
        if (FAILED(hr))
            _com_issue_error(hr);
        if (!application)
            _com_issue_error(E_POINTER);
        m_application = application;
        WordObjectRef documents(GetWordObject(m_application, word::dispid::AppDocuments));
        try
        {
            m_document = GetWordObject(documents.p, word::dispid::DocsAdd, DISPATCH_METHOD);
        }
        catch (const _com_error&)
        {
            // Without a document the application is let go too, so that the next Open starts
            // afresh instead of answering 0 until the program ends.
            ReleaseAll();
            throw;
        }
        // The version is read last because Answer needs it; MoveShapesToClipboard later chooses
        // its path by it.
        m_version = Word::GetWordVersion(m_application);
        return Answer();
    }
    catch (const _com_error&)
    {
        return 0;
    }
}

int WordConnection::PasteClipboard()
{
    if (!Open())
        return 0;
    try
    {
        WordObjectRef selection(GetWordObject(m_application, word::dispid::AppSelection));
        CallWord(selection.p, word::dispid::SelPaste, DISPATCH_METHOD);
        return 1;
    }
    catch (const _com_error&)
    {
        return 0;
    }
}

void WordConnection::MoveShapesToClipboard()
{
    using namespace word::dispid;
    try
    {
        if (m_version != 8)
        {
            WordObjectRef selection(GetWordObject(m_application, AppSelection));
            CallWord(selection.p, SelWholeStory, DISPATCH_METHOD);
            // Each conversion takes a picture out of the inline collection, so the count is read
            // afresh and item 1 is the next one. With three pictures the counts are 3, 2, 1 and 0,
            // giving three conversions before the loop ends.
            for (;;)
            {
                WordObjectRef inlines(GetWordObject(selection.p, SelInlineShapes));
                WordCallResult count;
                CallWord(inlines.p, InlineShapesCount, DISPATCH_PROPERTYGET, {}, &count);
                // The count is converted in place to a long first, since lVal can be read only
                // once the variant has that type. A failed conversion ends the loop like a count
                // of zero.
                if (FAILED(VariantChangeType(&count.v, &count.v, 0, VT_I4)) || count.v.lVal <= 0)
                    break;
                WordObjectRef item(GetWordObject(inlines.p, InlineShapesItem, DISPATCH_METHOD, {WordLong(1)}));
                WordObjectRef shape(GetWordObject(item.p, InlineShapeConvertToShape, DISPATCH_METHOD));
                VARIANT left;
                VariantInit(&left);
                left.vt = VT_R4;
                left.fltVal = 100.0f;
                CallWord(shape.p, ShapeLeft, DISPATCH_PROPERTYPUT, {left});
            }
        }
        {
            // Selecting the shapes through the document changes the application's selection, which
            // the cut below works on.
            WordObjectRef shapes(GetWordObject(m_document, DocShapes));
            CallWord(shapes.p, ShapesSelectAll, DISPATCH_METHOD);
        }
        WordObjectRef selection(GetWordObject(m_application, AppSelection));
        CallWord(selection.p, SelCut, DISPATCH_METHOD);
    }
    catch (const _com_error&)
    {
    }
}

void WordConnection::CloseDocument()
{
    if (!m_document)
        return;
    try
    {
        VARIANT save;
        VariantInit(&save);
        save.vt = VT_I2;
        save.iVal = 0;
        CallWord(m_document, word::dispid::DocClose, DISPATCH_METHOD, {save});
    }
    catch (const _com_error&)
    {
    }
    // The reference is dropped even when the close call failed, so the pointer is null afterwards
    // in either case.
    m_document->Release();
    m_document = nullptr;
}

void WordConnection::Quit()
{
    TraceCall("WordConnection::Quit");
    if (!m_application)
        return;
    try
    {
        // The 0 asks for no saving. The application pointer is kept here; its reference goes in
        // ReleaseAll.
        CallWord(m_application, word::dispid::AppQuit, DISPATCH_METHOD, {WordLong(0)});
    }
    catch (const _com_error&)
    {
    }
}
} // namespace quarnet
