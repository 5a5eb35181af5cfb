// Document windows: shown on request, where ranges stand in them, and the window events a
// mouse raises.

#include "WordTestHelpers.h"

#include "afx/SysParams.h"
#include "afx/Wnd.h"
#include "afx/WndImpl.h"
#include "com/ConnectionPoint.h"
#include "testsupport/ModalScript.h"
#include "word/DocWindow.h"
#include "word/Office.h"

#include <QtCore/QCoreApplication>
#include <QtGui/QMouseEvent>
#include <QtWidgets/QWidget>

namespace quarnet::word::test
{
namespace
{
using namespace dispid;

CComPtr<IDispatch> App()
{
    IDispatch* app = nullptr;
    EXPECT_EQ(GetApplication(&app), S_OK);
    CComPtr<IDispatch> result(app);
    if (app)
        app->Release();
    return result;
}

CComPtr<IDispatch> NewDocument(const std::u16string& text)
{
    auto doc = Obj(Obj(App(), AppDocuments), DocsAdd);
    Put(Obj(doc, DocContent), RangeText, Var(text));
    return doc;
}

struct Rect
{
    LONG left = 0, top = 0, width = 0, height = 0;
};

Var OutLong(LONG* target)
{
    Var v;
    v.v.vt = VT_I4 | VT_BYREF;
    v.v.plVal = target;
    return v;
}

Result GetPoint(IDispatch* window, IDispatch* object, Rect& r)
{
    return Invoke(window, WindowGetPoint, DISPATCH_METHOD,
                  {OutLong(&r.left), OutLong(&r.top), OutLong(&r.width), OutLong(&r.height), Var(object)});
}

Rect PointOf(IDispatch* window, IDispatch* doc, long start, long end)
{
    Rect r;
    auto range = Obj(doc, DocRange, {Var(start), Var(end)});
    const Result result = GetPoint(window, range, r);
    EXPECT_EQ(result.hr, S_OK) << result.error;
    return r;
}

TEST(WordWindow, HiddenUntilShownAndRangesStandWhereTheTextFlowsThem)
{
    // 100 characters: the default page's text column holds 80 of the fixed cells.
    auto doc = NewDocument(u"Hello world " + std::u16string(88, u'a'));
    auto window = Obj(doc, DocActiveWindow);
    HWND handle = WindowHandleOf(window);
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(WindowHandleOf(doc), handle);
    EXPECT_FALSE(IsWindowVisible(handle));
    EXPECT_EQ(Get(window, WindowVisible).Long(), 0);
    Put(window, WindowVisible, Var(-1));
    EXPECT_TRUE(IsWindowVisible(handle));
    EXPECT_EQ(Get(window, WindowVisible).Long(), -1);

    // At 100 % a 6-point cell is 8 pixels, a 14-point line about 19.
    const Rect hello = PointOf(window, doc, 0, 5), world = PointOf(window, doc, 6, 11);
    EXPECT_EQ(world.left - hello.left, 48);
    EXPECT_EQ(world.top, hello.top);
    EXPECT_EQ(world.width, 40);
    EXPECT_EQ(world.height, 19);
    const Rect wrapped = PointOf(window, doc, 80, 81);
    EXPECT_EQ(wrapped.left, hello.left);
    EXPECT_EQ(wrapped.top - hello.top, 19);
    // A collapsed range is a caret: no width, the line's height.
    const Rect caret = PointOf(window, doc, 6, 6);
    EXPECT_EQ(caret.left, world.left);
    EXPECT_EQ(caret.width, 0);

    // The zoom scales sizes and distances from the page's corner.
    auto zoom = Obj(Obj(window, WindowView), ViewZoom);
    Put(zoom, ZoomPercentage, Var(200));
    EXPECT_EQ(Get(zoom, ZoomPercentage).Long(), 200);
    const Rect hello2 = PointOf(window, doc, 0, 5), world2 = PointOf(window, doc, 6, 11);
    EXPECT_EQ(world2.width, 80);
    EXPECT_EQ(world2.left - hello2.left, 96);
    EXPECT_EQ(Invoke(zoom, ZoomPercentage, DISPATCH_PROPERTYPUT, {Var(5)}).hr, DISP_E_EXCEPTION);

    // Only ranges and shapes of this document's main text, and outs passed by reference.
    auto other = NewDocument(u"other");
    Rect r;
    EXPECT_EQ(GetPoint(window, Obj(other, DocContent), r).hr, DISP_E_EXCEPTION);
    EXPECT_EQ(
        Invoke(window, WindowGetPoint, DISPATCH_METHOD, {Var(0), Var(0), Var(0), Var(0), Var(Obj(doc, DocContent).p)})
            .hr,
        DISP_E_TYPEMISMATCH);
    EXPECT_EQ(Invoke(window, WindowGetPoint, DISPATCH_METHOD, {Var(0), Var(0), Var(0), Var(0)}).hr, DISP_E_EXCEPTION);

    // Closing the document ends its window.
    Get(other, DocClose, {Var(0)});
    Get(doc, DocClose, {Var(0)});
    EXPECT_FALSE(IsWindow(handle));
}

// The user's close of a document's window closes the document, as its Close does: a changed
// document asks first, and Cancel keeps the document and its window.
TEST(WordWindow, ClosingTheWindowClosesItsDocument)
{
    auto app = App();
    auto documents = Obj(app, AppDocuments);
    const long before = Get(documents, DocsCount).Long();
    auto doc = NewDocument(u"read and closed");
    auto window = Obj(doc, DocActiveWindow);
    Put(window, WindowVisible, Var(-1));
    const HWND handle = WindowHandleOf(window);
    ASSERT_NE(handle, nullptr);
    Put(doc, DocSaved, Var(0));
    {
        quarnet::test::ModalScript script;
        script.MessageBox(IDCANCEL);
        ::SendMessage(handle, WM_SYSCOMMAND, SC_CLOSE, 0);
        ASSERT_EQ(script.Requests().size(), 1u);
        EXPECT_TRUE(IsWindowVisible(handle));
        EXPECT_EQ(Get(app, AppIsObjectValid, {Var(doc.p)}).Long(), -1);
        EXPECT_EQ(Get(documents, DocsCount).Long(), before + 1);
    }
    Put(doc, DocSaved, Var(-1));
    quarnet::test::ModalScript none; // nothing unsaved: nobody is asked
    ::SendMessage(handle, WM_SYSCOMMAND, SC_CLOSE, 0);
    EXPECT_FALSE(IsWindow(handle));
    EXPECT_EQ(Get(app, AppIsObjectValid, {Var(doc.p)}).Long(), 0);
    EXPECT_EQ(Get(documents, DocsCount).Long(), before);
}

// A hidden word processor keeps every document window hidden; shown again, it shows the windows
// that were asked to show.
TEST(WordWindow, AHiddenApplicationKeepsItsWindowsHidden)
{
    auto app = App();
    auto doc = NewDocument(u"text");
    auto window = Obj(doc, DocActiveWindow);
    Put(app, AppVisible, Var(0));
    Put(window, WindowVisible, Var(-1));
    EXPECT_EQ(Get(window, WindowVisible).Long(), 0);
    EXPECT_FALSE(IsWindowVisible(WindowHandleOf(window)));
    Put(app, AppVisible, Var(-1));
    EXPECT_EQ(Get(window, WindowVisible).Long(), -1);
    Put(app, AppVisible, Var(0));
    EXPECT_EQ(Get(window, WindowVisible).Long(), 0);
    Put(app, AppVisible, Var(-1));
    Get(doc, DocClose, {Var(0)});
}

TEST(WordWindow, ADocumentWindowOpensInsideTheWorkArea)
{
    const struct
    {
        RECT work;
        RECT expected;
    } cases[] = {
        {{0, 0, 1920, 1080}, {40, 40, 940, 1040}},      // room enough: the word processor's own place and size
        {{0, 0, 1600, 1000}, {40, 28, 940, 1000}},      // 1000 px high: shorter, its caption still on the screen
        {{0, 30, 800, 600}, {0, 58, 792, 600}},         // a small screen under a panel: narrower as well
        {{-1280, 0, 0, 1024}, {-1240, 28, -340, 1024}}, // a work area left of the origin
    };
    for (const auto& c : cases)
    {
        quarnet::afx::SetWorkAreaForTesting(c.work);
        DocWindow window("placed", {});
        RECT r{};
        ASSERT_TRUE(::GetWindowRect(window.Handle(), &r));
        EXPECT_EQ(r.left, c.expected.left);
        EXPECT_EQ(r.top, c.expected.top);
        EXPECT_EQ(r.right, c.expected.right);
        EXPECT_EQ(r.bottom, c.expected.bottom);
    }
    quarnet::afx::ResetWorkArea();
}

// An ApplicationEvents4 sink that records the window events with where the selection stood, and
// cancels the word processor's own answer when asked to.
class WindowEventSink : public IDispatch
{
public:
    struct Event
    {
        DISPID id;
        long start, end;
        bool cancelledBefore;
    };
    std::vector<Event> events;
    bool cancel = false;
    bool closeDocument = false; // closes the selection's document from inside the event

    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override
    {
        if (riid == IID_IUnknown || riid == IID_IDispatch || riid == IID_ApplicationEvents4)
        {
            *ppv = static_cast<IDispatch*>(this);
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return 2; }
    STDMETHODIMP_(ULONG) Release() override { return 1; }
    STDMETHODIMP GetTypeInfoCount(UINT* n) override { return *n = 0, S_OK; }
    STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    STDMETHODIMP Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT*, EXCEPINFO*, UINT*) override
    {
        if (id != 13 && id != 14)
            return S_OK;
        // (Selection, Cancel): Cancel is rgvarg[0], by reference.
        EXPECT_EQ(params->cArgs, 2u);
        EXPECT_EQ(params->rgvarg[1].vt, VT_DISPATCH);
        EXPECT_EQ(params->rgvarg[0].vt, VT_BOOL | VT_BYREF);
        IDispatch* selection = params->rgvarg[1].pdispVal;
        events.push_back({id, Get(selection, RangeStart).Long(), Get(selection, RangeEnd).Long(),
                          *params->rgvarg[0].pboolVal != VARIANT_FALSE});
        if (cancel)
            *params->rgvarg[0].pboolVal = VARIANT_TRUE;
        if (closeDocument)
            Get(Obj(selection, SelDocument), DocClose, {Var(0)});
        return S_OK;
    }
};

void Click(HWND window, POINT screen, QEvent::Type type, Qt::MouseButton button)
{
    CWnd* wnd = CWnd::FromHandle(window);
    POINT origin{0, 0};
    wnd->ClientToScreen(&origin);
    QWidget* widget = afx::detail::WidgetOf(window);
    ASSERT_NE(widget, nullptr);
    const QPointF local(screen.x - origin.x, screen.y - origin.y);
    QMouseEvent event(type, local, widget->mapToGlobal(local), button, button, Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &event);
    if (type != QEvent::MouseButtonDblClick)
    {
        QMouseEvent up(QEvent::MouseButtonRelease, local, widget->mapToGlobal(local), button, Qt::NoButton,
                       Qt::NoModifier);
        QCoreApplication::sendEvent(widget, &up);
    }
    afx::PumpPending();
}

TEST(WordWindow, DoubleAndRightClicksSelectWhatWasClickedAndRaiseTheWindowEvents)
{
    auto app = App();
    auto doc = NewDocument(u"Hello world and more");
    auto window = Obj(doc, DocActiveWindow);
    Put(window, WindowVisible, Var(-1));
    HWND handle = WindowHandleOf(window);
    ASSERT_NE(handle, nullptr);
    WindowEventSink sink;
    DWORD cookie = 0;
    ASSERT_EQ(AtlAdvise(app, &sink, IID_ApplicationEvents4, &cookie), S_OK);

    // A double click in "world" selects the word, then asks the sinks (Cancel false on entry).
    const Rect world = PointOf(window, doc, 6, 11);
    Click(handle, POINT{world.left + 10, world.top + 5}, QEvent::MouseButtonDblClick, Qt::LeftButton);
    ASSERT_EQ(sink.events.size(), 1u);
    EXPECT_EQ(sink.events[0].id, 14);
    EXPECT_EQ(sink.events[0].start, 6);
    EXPECT_EQ(sink.events[0].end, 11);
    EXPECT_FALSE(sink.events[0].cancelledBefore);
    auto selection = Obj(app, AppSelection);
    EXPECT_EQ(Get(selection, RangeStart).Long(), 6);
    EXPECT_EQ(Get(selection, RangeEnd).Long(), 11);

    // A right click inside the selection keeps it; outside it moves the insertion point there.
    sink.cancel = true;
    Click(handle, POINT{world.left + 20, world.top + 5}, QEvent::MouseButtonPress, Qt::RightButton);
    const Rect more = PointOf(window, doc, 16, 17);
    Click(handle, POINT{more.left + 1, more.top + 5}, QEvent::MouseButtonPress, Qt::RightButton);
    ASSERT_EQ(sink.events.size(), 3u);
    EXPECT_EQ(sink.events[1].id, 13);
    EXPECT_EQ(sink.events[1].start, 6);
    EXPECT_EQ(sink.events[1].end, 11);
    EXPECT_EQ(sink.events[2].id, 13);
    EXPECT_EQ(sink.events[2].start, 16);
    EXPECT_EQ(sink.events[2].end, 16);
    EXPECT_FALSE(sink.events[2].cancelledBefore); // each click asks afresh

    // A click below the text lands on the last line; a single left click raises nothing.
    Click(handle, POINT{world.left, world.top + 400}, QEvent::MouseButtonPress, Qt::LeftButton);
    EXPECT_EQ(sink.events.size(), 3u);

    EXPECT_EQ(AtlUnadvise(app, IID_ApplicationEvents4, cookie), S_OK);
    Get(doc, DocClose, {Var(0)});
}
TEST(WordWindow, ASinkMayCloseTheDocumentFromInsideTheClick)
{
    auto app = App();
    auto doc = NewDocument(u"Hello world");
    auto window = Obj(doc, DocActiveWindow);
    Put(window, WindowVisible, Var(-1));
    HWND handle = WindowHandleOf(window);
    ASSERT_NE(handle, nullptr);
    WindowEventSink sink;
    sink.closeDocument = true;
    DWORD cookie = 0;
    ASSERT_EQ(AtlAdvise(app, &sink, IID_ApplicationEvents4, &cookie), S_OK);
    const Rect hello = PointOf(window, doc, 0, 5);
    Click(handle, POINT{hello.left + 2, hello.top + 2}, QEvent::MouseButtonDblClick, Qt::LeftButton);
    ASSERT_EQ(sink.events.size(), 1u);
    EXPECT_FALSE(IsWindow(handle));
    EXPECT_EQ(Get(app, AppIsObjectValid, {Var(doc.p)}).Long(), 0);
    EXPECT_EQ(AtlUnadvise(app, IID_ApplicationEvents4, cookie), S_OK);
}
} // namespace
} // namespace quarnet::word::test
