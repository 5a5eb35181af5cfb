// The ribbon host: reads the custom-UI description of each add-in that offers one, asks the
// add-in for the pictures of its controls through its loadImage callback, lays its tabs out
// offscreen (groups side by side, large controls a column each, normal ones three to a column,
// labels, enabled and visible states from the description or from the add-in's getLabel,
// getEnabled and getVisible callbacks), draws them, and calls a control's onAction callback by
// name with an IRibbonControl when the control is clicked.

#include "word/Ribbon.h"

#include "com/Bstr.h"
#include "com/ComPtr.h"
#include "com/OlePicture.h"
#include "gdi/Gdi.h"
#include "gdi/Picture.h"
#include "word/Objects.h"
#include "word/Office.h"

#include <pugixml.hpp>

#include <algorithm>
#include <cstring>
#include <mutex>

// {000C0396-0000-0000-C000-000000000046}, {000C0395-0000-0000-C000-000000000046}
const IID IID_IRibbonExtensibility = {0x000C0396, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
const IID IID_IRibbonControl = {0x000C0395, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

namespace quarnet::word
{
namespace
{
const char* const kCustomUiNamespace = "http://schemas.microsoft.com/office/2006/01/customui";
// Compared with the size of the description after its conversion to UTF-8, so the limit is 4194304
// bytes and not characters.
constexpr size_t kMaxCustomUi = 4u << 20;
constexpr size_t kMaxElements = 10000; // of one description

// Metrics of the laid out tab, in pixels.
constexpr int kTabStrip = 24; // the strip with the tab's name
// With the numbers here the content begins at 24 + 4 = 28 and is 3 * 22 = 66 high, the group names
// begin at 28 + 66 + 2 = 96, and the whole tab is 96 + 18 + 2 = 116 high. Draw places text and
// pictures with fixed offsets inside these heights, so a change here must be carried there.
constexpr int kContentTop = kTabStrip + 4;
constexpr int kRowHeight = 22; // a normal control; three fill a group's height
constexpr int kContentHeight = 3 * kRowHeight;
constexpr int kLabelTop = kContentTop + kContentHeight + 2; // the groups' names
constexpr int kLabelHeight = 18;
constexpr int kTabHeight = kLabelTop + kLabelHeight + 2;
constexpr int kLargeImage = 32, kSmallImage = 16;
// Place stops adding groups once the tab is wider than this and cuts the size to it, which bounds
// the bitmap DrawRibbonTab creates.
constexpr int kMaxTabWidth = 8192;

// One element of a description as the host keeps it: a tab, a group, or a control.
struct Element
{
    // An attribute that is missing and one that is empty both give an empty string, so empty
    // stands for "not given" in all of these.
    std::u16string kind, id, label, tag, image, onAction, getLabel, getEnabled, getVisible;
    bool enabled = true, visible = true, large = false;
    // The object that answers this element's callbacks. Each copy of an Element holds its own
    // reference, so a copy taken under the lock stays usable after ClearRibbon has emptied the
    // lists.
    CComPtr<IDispatch> addIn;
    CComPtr<IUnknown> picture;
    std::vector<Element> children; // a tab's groups, a group's controls
};

// Guards both Controls() and Tabs(); hold it for as long as a reference into either is in use. A
// std::mutex is not recursive, so the functions here that take it must not be called while it is
// held.
std::mutex& Lock()
{
    static std::mutex lock;
    return lock;
}

// Every control with an id and an action, a picture or a tag, in the order of the descriptions.
std::vector<Element>& Controls()
{
    static std::vector<Element> controls;
    return controls;
}

// The tabs as trees for layout and drawing. Their items are separate copies of what Controls()
// holds, matched by id and add-in and not by pointer, so a change to one list does not reach the
// other.
std::vector<Element>& Tabs()
{
    static std::vector<Element> tabs;
    return tabs;
}

std::u16string U16(const char* s)
{
    return com::Utf8ToUtf16(s ? s : "");
}

// Cuts off a namespace prefix, so "x:button" and "button" both compare as "button". The result
// points into the name passed in and lives no longer than that.
const char* Local(const char* name)
{
    const char* colon = std::strchr(name, ':');
    return colon ? colon + 1 : name;
}

// A missing attribute is not false, which is why enabled and visible default to true. Only the
// exact texts "false" and "0" count; any other value leaves the control on.
bool IsFalse(const pugi::xml_attribute& a)
{
    const std::string v = a.value();
    return a && (v == "false" || v == "0");
}

// Reads the attributes of this one node alone: children are added by ReadTabs and AddGroupItems,
// and the picture by Walk or WithPicture.
Element Read(const pugi::xml_node& node, IDispatch* addIn)
{
    Element e;
    e.kind = U16(Local(node.name()));
    e.id = U16(node.attribute("id").value());
    e.label = U16(node.attribute("label").value());
    e.tag = U16(node.attribute("tag").value());
    e.image = U16(node.attribute("image").value());
    e.onAction = U16(node.attribute("onAction").value());
    e.getLabel = U16(node.attribute("getLabel").value());
    e.getEnabled = U16(node.attribute("getEnabled").value());
    e.getVisible = U16(node.attribute("getVisible").value());
    e.enabled = !IsFalse(node.attribute("enabled"));
    e.visible = !IsFalse(node.attribute("visible"));
    e.large = std::strcmp(node.attribute("size").value(), "large") == 0;
    e.addIn = addIn;
    return e;
}

// Calls a callback of the add-in by its name; the arguments in call order.
HRESULT CallByName(IDispatch* addIn, const std::u16string& name, std::vector<VARIANT> arguments, VARIANT* result)
{
    // GetIDsOfNames takes pointers to writable characters, so it gets a copy and not the caller's
    // constant string.
    std::u16string copy = name;
    LPOLESTR names[] = {copy.data()};
    DISPID id = DISPID_UNKNOWN;
    HRESULT hr = addIn->GetIDsOfNames(IID_NULL, names, 1, 0, &id);
    if (FAILED(hr))
        return hr;
    // DISPPARAMS holds arguments last to first: a call f(a, b) is passed as {b, a}. The vector is
    // a shallow copy of the caller's VARIANTs, so the strings and objects in them still belong to
    // the caller, who frees them after the call.
    std::reverse(arguments.begin(), arguments.end());
    DISPPARAMS params{arguments.data(), nullptr, static_cast<UINT>(arguments.size()), 0};
    EXCEPINFO excep{};
    hr = addIn->Invoke(id, IID_NULL, 0, DISPATCH_METHOD, &params, result, &excep, nullptr);
    // An add-in that raises an error may have filled in strings here that the caller of Invoke has
    // to free.
    com::ClearExcepInfo(&excep);
    return hr;
}

// The control object handed to callbacks. It keeps its own copies of the id and tag, so an add-in
// may hold on to it after the Element it was made from is gone.
class RibbonControlObj : public DispObject
{
public:
    RibbonControlObj(std::u16string id, std::u16string tag) : id_(std::move(id)), tag_(std::move(tag)) {}

protected:
    void* Extra(REFIID riid) override { return riid == IID_IRibbonControl ? static_cast<IDispatch*>(this) : nullptr; }
    HRESULT Call(DISPID id, WORD, const Args&, VARIANT* result) override
    {
        switch (id)
        {
        case ribbon::ControlId:
            return RetText(result, id_);
        case ribbon::ControlTag:
            return RetText(result, tag_);
        case ribbon::ControlContext:
            return RetObject(result, nullptr);
        }
        return DISP_E_MEMBERNOTFOUND;
    }

private:
    std::u16string id_, tag_;
};

// A get... callback of the element, called with the element as IRibbonControl; false when it
// is not there or fails, and the description's value then stands.
bool AskAddIn(const Element& e, const std::u16string& callback, VARIANT* result)
{
    if (callback.empty() || !e.addIn)
        return false;
    // The reference from new is the one the argument carries. It is dropped by the Release after
    // the call, so the argument must not be cleared as well, or the object would be released
    // twice.
    IDispatch* control = new RibbonControlObj(e.id, e.tag);
    VARIANT argument;
    VariantInit(&argument);
    argument.vt = VT_DISPATCH;
    argument.pdispVal = control;
    const HRESULT hr = CallByName(e.addIn, callback, {argument}, result);
    control->Release();
    return SUCCEEDED(hr);
}

struct Shown
{
    std::u16string label;
    bool enabled = true, visible = true;
};

// Gives the state of an element at this moment: the description's values first, then each replaced
// by the add-in's answer if a usable one comes. It runs add-in code up to three times, so call it
// on a copy and without the lock.
Shown Evaluate(const Element& e)
{
    Shown shown{e.label, e.enabled, e.visible};
    VARIANT v;
    VariantInit(&v);
    // An answer of another type leaves the description's label in place. A null BSTR is a valid
    // empty string, so it does replace the label, with an empty one.
    if (AskAddIn(e, e.getLabel, &v) && v.vt == VT_BSTR)
        shown.label = v.bstrVal ? std::u16string(v.bstrVal, SysStringLen(v.bstrVal)) : std::u16string();
    VariantClear(&v);
    for (auto [callback, flag] : {std::pair{&e.getEnabled, &shown.enabled}, std::pair{&e.getVisible, &shown.visible}})
    {
        VARIANT answer;
        VariantInit(&answer);
        VARIANT asBool;
        VariantInit(&asBool);
        // The answer need not be a boolean: an integer 1 converts to VARIANT_TRUE and 0 to
        // VARIANT_FALSE. If the call or the conversion fails, the flag keeps the value from the
        // description. The converted value owns nothing, so only the raw answer needs clearing.
        if (AskAddIn(e, *callback, &answer) && SUCCEEDED(VariantChangeType(&asBool, &answer, 0, VT_BOOL)))
            *flag = asBool.boolVal != VARIANT_FALSE;
        VariantClear(&answer);
    }
    return shown;
}

// Goes through the whole description depth first, not just its tabs, so that controls nested in
// menus and the like can also be found by id. The caller holds the lock. It must run before
// ReadTabs, because WithPicture takes the pictures from the list filled here.
void Walk(const pugi::xml_node& node, IDispatch* addIn, const std::u16string& loadImage, int depth)
{
    // Bounds the recursion, so that a deeply nested description cannot exhaust the stack.
    if (depth > 32)
        return;
    for (pugi::xml_node child : node.children())
    {
        if (Controls().size() >= kMaxElements)
            return;
        // Elements that fail this test are not listed, but their children are still visited below;
        // a group without an id does not hide its buttons.
        if (*child.attribute("id").value() &&
            (child.attribute("onAction") || child.attribute("image") || child.attribute("tag")))
        {
            Element c = Read(child, addIn);
            if (!c.image.empty() && !loadImage.empty())
            {
                VARIANT image;
                VariantInit(&image);
                image.vt = VT_BSTR;
                image.bstrVal = SysAllocStringLen(c.image.data(), static_cast<UINT>(c.image.size()));
                VARIANT picture;
                VariantInit(&picture);
                // IDispatch derives from IUnknown, so punkVal reads the pointer for either type.
                // The assignment takes a reference of its own, after which clearing the variant
                // gives up the one the add-in returned. If the call fails, the control is still
                // listed, without a picture.
                if (SUCCEEDED(CallByName(addIn, loadImage, {image}, &picture)) &&
                    (picture.vt == VT_DISPATCH || picture.vt == VT_UNKNOWN) && picture.punkVal)
                    c.picture = picture.punkVal;
                VariantClear(&picture);
                VariantClear(&image);
            }
            Controls().push_back(std::move(c));
        }
        Walk(child, addIn, loadImage, depth + 1);
    }
}

// The element with its picture as the flat list holds it.
Element WithPicture(Element e)
{
    // The id alone is not enough, as two add-ins may use the same one; the add-in pointer must
    // match too. An element with no id finds nothing, because the list holds only elements that
    // have one. The caller holds the lock.
    for (const Element& c : Controls())
        if (c.id == e.id && c.addIn == e.addIn && c.picture)
            e.picture = c.picture;
    return e;
}

// The first button inside a split button or a dialog-box launcher: what is clicked.
pugi::xml_node Face(const pugi::xml_node& node)
{
    for (pugi::xml_node child : node.children())
        if (std::strcmp(Local(child.name()), "button") == 0 || std::strcmp(Local(child.name()), "toggleButton") == 0)
            return child;
    // An empty node tests as false, and AddGroupItems then leaves the whole element out.
    return {};
}

// Fills the group with what Place can lay out. Boxes and button groups are flattened: their items
// join the group's own list in document order, and the nesting is lost. Elements of a kind not
// named here are skipped.
void AddGroupItems(Element& group, const pugi::xml_node& node, IDispatch* addIn, int depth)
{
    if (depth > 8)
        return;
    for (pugi::xml_node child : node.children())
    {
        const std::string kind = Local(child.name());
        if (kind == "box" || kind == "buttonGroup")
            AddGroupItems(group, child, addIn, depth + 1);
        else if (kind == "splitButton" || kind == "dialogBoxLauncher")
        {
            const pugi::xml_node face = Face(child);
            if (!face)
                continue;
            // Two elements become one item. The id, label, picture and action come from the inner
            // button, since that is what a click runs; the kind and size come from the outer
            // element, since they decide the arrow, the launcher box and the column.
            Element outer = Read(child, addIn);
            Element e = WithPicture(Read(face, addIn));
            e.kind = outer.kind;
            e.large = outer.large;
            // Switching off either element switches off the item. For the callbacks the inner
            // button's own comes first, and the outer one is used only where the inner has none.
            e.enabled = outer.enabled && e.enabled;
            e.visible = outer.visible && e.visible;
            if (e.getEnabled.empty())
                e.getEnabled = outer.getEnabled;
            if (e.getVisible.empty())
                e.getVisible = outer.getVisible;
            group.children.push_back(std::move(e));
        }
        else if (kind == "button" || kind == "toggleButton" || kind == "checkBox" || kind == "menu" ||
                 kind == "dynamicMenu" || kind == "gallery" || kind == "labelControl" || kind == "separator" ||
                 kind == "editBox" || kind == "comboBox" || kind == "dropDown")
            group.children.push_back(WithPicture(Read(child, addIn)));
    }
}

// Follows the path ribbon, tabs, tab, group by local names and ignores everything beside it. Tabs
// are appended, so those of several add-ins stand in the order they were loaded. The caller holds
// the lock, and Walk has already run for the same description.
void ReadTabs(const pugi::xml_node& root, IDispatch* addIn)
{
    for (pugi::xml_node ribbon : root.children())
    {
        if (std::strcmp(Local(ribbon.name()), "ribbon") != 0)
            continue;
        for (pugi::xml_node tabs : ribbon.children())
        {
            if (std::strcmp(Local(tabs.name()), "tabs") != 0)
                continue;
            for (pugi::xml_node tabNode : tabs.children())
            {
                if (std::strcmp(Local(tabNode.name()), "tab") != 0)
                    continue;
                Element tab = Read(tabNode, addIn);
                for (pugi::xml_node groupNode : tabNode.children())
                    if (std::strcmp(Local(groupNode.name()), "group") == 0)
                    {
                        Element group = Read(groupNode, addIn);
                        AddGroupItems(group, groupNode, addIn, 0);
                        tab.children.push_back(std::move(group));
                    }
                Tabs().push_back(std::move(tab));
            }
        }
    }
}

// Text extents in the font the tab is drawn with.
class TextMeasure
{
public:
    TextMeasure() : dc_(CreateCompatibleDC(nullptr))
    {
        // This has to be the font Draw selects; with another one the widths reserved by Place
        // would not fit the text drawn.
        old_ = dc_ ? SelectObject(dc_, GetStockObject(DEFAULT_GUI_FONT)) : nullptr;
    }
    ~TextMeasure()
    {
        if (dc_)
        {
            // A DC is to be deleted with its original objects back in place, hence the font is
            // restored first.
            SelectObject(dc_, old_);
            DeleteDC(dc_);
        }
    }
    // A copy would delete the same DC a second time.
    TextMeasure(const TextMeasure&) = delete;
    TextMeasure& operator=(const TextMeasure&) = delete;
    int Width(const std::u16string& text) const
    {
        const std::string utf8 = com::Utf16ToUtf8(text);
        SIZE size{};
        // Empty text, a missing DC and a failed measurement all give 0, so a control then gets
        // just the room for its picture and margins.
        if (dc_ == nullptr || utf8.empty() ||
            !GetTextExtentPoint32(dc_, utf8.c_str(), static_cast<int>(utf8.size()), &size))
            return 0;
        return static_cast<int>(size.cx);
    }

private:
    HDC dc_;
    HGDIOBJ old_ = nullptr;
};

// A laid out tab with, for each item, what it stands for.
struct Placed
{
    RibbonTabLayout layout;
    // Pointers into the tab given to Place, which must outlive this and must not be changed
    // meanwhile. Each entry matches the entry at the same index in layout.groups or
    // layout.controls.
    std::vector<const Element*> groups, controls;
};

// Lays the groups out from left to right and asks the add-in for the state of the tab and of each
// group and item it reaches. Hidden groups and items take no room. The visibility of the tab
// itself is not looked at here; callers check it first.
Placed Place(const Element& tab)
{
    TextMeasure text;
    Placed placed;
    const Shown tabShown = Evaluate(tab);
    placed.layout.id = tab.id;
    placed.layout.label = tabShown.label;
    int x = 0;
    for (const Element& group : tab.children)
    {
        const Shown groupShown = Evaluate(group);
        if (!groupShown.visible)
            continue;
        const int left = x;
        int column = left + 4, columnWidth = 0, row = 0;
        const Element* launcher = nullptr;
        Shown launcherShown;
        // Moves past the column of normal controls being filled, by the width of its widest one.
        // With no column open the width is 0 and nothing moves, so it can be called before each
        // large control and separator.
        auto endColumn = [&]()
        {
            column += columnWidth;
            columnWidth = 0;
            row = 0;
        };
        for (const Element& item : group.children)
        {
            if (item.kind == u"dialogBoxLauncher")
            {
                // A launcher takes no place among the columns. It is kept aside until the group's
                // right edge is known; if there are several visible ones, the last is used.
                launcherShown = Evaluate(item);
                if (launcherShown.visible)
                    launcher = &item;
                continue;
            }
            const Shown shown = Evaluate(item);
            if (!shown.visible)
                continue;
            RibbonItemLayout l;
            l.id = item.id;
            l.kind = item.kind;
            l.label = shown.label;
            l.enabled = shown.enabled;
            l.large = item.large;
            l.hasPicture = static_cast<bool>(item.picture);
            if (item.kind == u"separator")
            {
                endColumn();
                l.bounds = RECT{column, kContentTop, column + 6, kContentTop + kContentHeight};
                column += 6;
            }
            else if (item.large)
            {
                endColumn();
                // The wider of picture and label decides, plus 10 for margins: a label of 50
                // pixels gives 60, one of 20 gives 32 + 10 = 42.
                const int width = std::max(kLargeImage, text.Width(shown.label)) + 10;
                l.bounds = RECT{column, kContentTop, column + width, kContentTop + kContentHeight};
                column += width;
            }
            else
            {
                // The fourth normal control in a row of them starts a new column. The rows begin
                // at 28, 50 and 72, and the last ends at 94, where the content ends.
                if (row == 3)
                    endColumn();
                const bool arrow = item.kind == u"menu" || item.kind == u"splitButton" || item.kind == u"gallery" ||
                                   item.kind == u"dynamicMenu";
                // Left margin, small picture, gap, label, room for the arrow, right margin. A menu
                // with a label of 40 pixels takes 3 + 16 + 4 + 40 + 10 + 6 = 79. Room for a
                // picture is kept even when there is none, so labels in a column line up.
                const int width = 3 + kSmallImage + 4 + text.Width(shown.label) + (arrow ? 10 : 0) + 6;
                const int top = kContentTop + row * kRowHeight;
                l.bounds = RECT{column, top, column + width, top + kRowHeight};
                columnWidth = std::max(columnWidth, width);
                ++row;
            }
            // Both lists are extended together, here and for the launcher below; Draw relies on
            // equal indexes.
            placed.layout.controls.push_back(l);
            placed.controls.push_back(&item);
        }
        endColumn();
        RibbonItemLayout g;
        g.id = group.id;
        g.kind = group.kind;
        g.label = groupShown.label;
        const int labelWidth = text.Width(groupShown.label) + 12 + (launcher ? 16 : 0);
        // The group is as wide as its columns or its name needs, whichever is more. With left 0,
        // one large control 60 wide and a name of 50, the columns end at 4 + 60 + 4 = 68 and the
        // name needs 62, so right is 68. With a launcher the name needs 78, so right is 78 and the
        // launcher spans 63 to 75.
        const int right = std::max(column + 4, left + labelWidth);
        g.bounds = RECT{left, kTabStrip, right, kTabHeight};
        if (launcher)
        {
            RibbonItemLayout l;
            l.id = launcher->id;
            l.kind = launcher->kind;
            l.label = launcherShown.label;
            l.enabled = launcherShown.enabled;
            l.bounds = RECT{right - 15, kLabelTop + 3, right - 3, kLabelTop + 15};
            placed.layout.controls.push_back(l);
            placed.controls.push_back(launcher);
        }
        placed.layout.groups.push_back(g);
        placed.groups.push_back(&group);
        x = right + 1; // a line between groups
        if (x > kMaxTabWidth)
            break;
    }
    // A tab with no visible group would have width 0, for which no bitmap can be made, so it gets
    // at least 1. When the width is cut, the last group may reach past the edge, which is why the
    // pixel loops below clip to this size.
    placed.layout.size = SIZE{std::clamp(x, 1, kMaxTabWidth), kTabHeight};
    return placed;
}

// Tabs as they stand: copies taken under the lock, so that callbacks run without it.
std::vector<Element> TabsNow()
{
    std::lock_guard<std::mutex> guard(Lock());
    return Tabs();
}

void Text(HDC dc, const std::u16string& text, RECT rect, UINT format, COLORREF color)
{
    const std::string utf8 = com::Utf16ToUtf8(text);
    SetTextColor(dc, color);
    DrawText(dc, utf8.c_str(), static_cast<int>(utf8.size()), &rect, format | DT_NOPREFIX | DT_SINGLELINE);
}

void Fill(HDC dc, const RECT& rect, COLORREF color)
{
    HBRUSH brush = CreateSolidBrush(color);
    FillRect(dc, &rect, brush);
    DeleteObject(brush);
}

// A picture of 32-bit pixels whose alpha channel is in use (some pixels transparent, some not;
// colours premultiplied, as PNG pictures load) is blended over what lies below, scaled to the
// square; false for any other picture, which is then copied as it is.
bool BlendAlphaPicture(IPicture* p, uint32_t* bits, SIZE size, const RECT& at)
{
    OLE_HANDLE handle = 0;
    SHORT type = 0;
    if (FAILED(p->get_Type(&type)) || type != PICTYPE_BITMAP || FAILED(p->get_Handle(&handle)) || handle == 0)
        return false;
    DIBSECTION ds{};
    // GetObject fills a whole DIBSECTION only for a bitmap made as a DIB section; for others it
    // returns a smaller size, and there are no pixels to read directly. The remaining checks make
    // sure that each row really holds w pixels of four bytes.
    if (GetObject(reinterpret_cast<HGDIOBJ>(handle), sizeof ds, &ds) != static_cast<int>(sizeof ds) ||
        ds.dsBm.bmBitsPixel != 32 || ds.dsBm.bmBits == nullptr || ds.dsBm.bmWidth <= 0 || ds.dsBm.bmHeight <= 0 ||
        ds.dsBm.bmWidthBytes < ds.dsBm.bmWidth * 4)
        return false;
    const LONG w = ds.dsBm.bmWidth, h = ds.dsBm.bmHeight;
    const bool topDown = ds.dsBmih.biHeight < 0;
    const auto* source = static_cast<const uint8_t*>(ds.dsBm.bmBits);
    auto pixel = [&](LONG x, LONG y)
    {
        // A bottom-up bitmap stores its last row first: with a height of 16, the top line y = 0 is
        // row 15 in memory.
        const LONG row = topDown ? y : h - 1 - y;
        return source + static_cast<size_t>(row) * static_cast<size_t>(ds.dsBm.bmWidthBytes) +
               static_cast<size_t>(x) * 4;
    };
    bool transparent = false, opaque = false;
    for (LONG y = 0; y < h; ++y)
        for (LONG x = 0; x < w; ++x)
        {
            const uint8_t a = pixel(x, y)[3];
            transparent = transparent || a != 0xFF;
            opaque = opaque || a != 0;
        }
    // If every alpha is 255 there is nothing to blend, and if every alpha is 0 the byte is taken
    // as unused; blending the latter would treat a solid picture as fully transparent.
    if (!transparent || !opaque)
        return false;
    // GDI may hold drawing back in a batch. The background has to be in the bitmap before its
    // pixels are read and written directly.
    GdiFlush();
    const LONG cx = at.right - at.left, cy = at.bottom - at.top;
    for (LONG y = std::max(at.top, LONG{0}); y < std::min(at.bottom, size.cy); ++y)
        for (LONG x = std::max(at.left, LONG{0}); x < std::min(at.right, size.cx); ++x)
        {
            // Takes the nearest source pixel: for a picture 32 wide in a square of 16, target
            // column 5 reads source column 10. This divides by the sides of the square, so the
            // caller passes only squares that are not empty.
            const uint8_t* s = pixel((x - at.left) * w / cx, (y - at.top) * h / cy);
            uint32_t& px = bits[static_cast<size_t>(y) * static_cast<size_t>(size.cx) + static_cast<size_t>(x)];
            uint32_t blended = 0;
            for (int channel = 0; channel < 3; ++channel)
            {
                const uint32_t below = (px >> (channel * 8)) & 0xFFu;
                // The source colour already contains its alpha, so only what lies below is scaled,
                // with 127 added for rounding. Source 100 with alpha 128 over 200 gives 100 + (200
                // * 127 + 127) / 255 = 200. The limit of 255 below catches colours that exceed
                // their alpha.
                const uint32_t value = s[channel] + (below * (255u - s[3]) + 127u) / 255u;
                blended |= std::min(value, 255u) << (channel * 8);
            }
            px = blended | (px & 0xFF000000u);
        }
    return true;
}

// Draws the add-in's picture into the square; a disabled control's picture is faded (within
// the bitmap of size width x height).
void DrawPicture(HDC dc, uint32_t* bits, SIZE size, IUnknown* picture, const RECT& at, bool enabled)
{
    CComPtr<IPicture> p;
    if (picture == nullptr || FAILED(picture->QueryInterface(IID_IPicture, reinterpret_cast<void**>(&p))) || !p)
        return;
    LONG w = 0, h = 0;
    if (FAILED(p->get_Width(&w)) || FAILED(p->get_Height(&h)) || w <= 0 || h <= 0)
        return;
    // Render measures the picture in HIMETRIC units with the origin at the bottom, so it starts at
    // h and runs over -h to come out upright.
    if (at.right <= at.left || at.bottom <= at.top || !BlendAlphaPicture(p, bits, size, at))
        p->Render(dc, at.left, at.top, at.right - at.left, at.bottom - at.top, 0, h, w, -h, nullptr);
    if (enabled)
        return;
    // Render may have gone through GDI, so its output has to reach the bitmap before the pixels
    // are faded.
    GdiFlush();
    for (LONG y = std::max(at.top, LONG{0}); y < std::min(at.bottom, size.cy); ++y)
        for (LONG x = std::max(at.left, LONG{0}); x < std::min(at.right, size.cx); ++x)
        {
            uint32_t& px = bits[static_cast<size_t>(y) * static_cast<size_t>(size.cx) + static_cast<size_t>(x)];
            uint32_t faded = 0;
            // Moves each colour two thirds of the way to white: 0 becomes 170, 90 becomes 200, 255
            // stays. The whole square is treated, including background that shows through the
            // picture.
            for (int shift = 0; shift < 24; shift += 8)
                faded |= ((((px >> shift) & 0xFFu) + 2u * 0xFFu) / 3u) << shift;
            px = faded;
        }
}

void DrawArrow(HDC dc, int x, int y)
{
    const POINT points[] = {{x, y}, {x + 6, y}, {x + 3, y + 3}};
    HBRUSH brush = CreateSolidBrush(RGB(80, 80, 80));
    HGDIOBJ oldBrush = SelectObject(dc, brush);
    HGDIOBJ oldPen = SelectObject(dc, GetStockObject(NULL_PEN));
    Polygon(dc, points, 3);
    // The brush must be out of the DC before it is deleted; the stock pen is not ours to delete.
    SelectObject(dc, oldPen);
    SelectObject(dc, oldBrush);
    DeleteObject(brush);
}

// Draws with GDI on the DC and also writes pixels directly, so bits must be the memory of the
// 32-bit top-down bitmap selected into dc, with the size given in the layout. The tab that placed
// was made from must still exist, as its elements are read through the pointers.
void Draw(HDC dc, uint32_t* bits, const Placed& placed)
{
    const int width = placed.layout.size.cx;
    const COLORREF text = RGB(38, 38, 38), grey = RGB(160, 160, 160);
    Fill(dc, RECT{0, 0, width, kTabStrip}, RGB(225, 228, 232));
    Fill(dc, RECT{0, kTabStrip, width, kTabHeight}, RGB(248, 248, 248));
    SetBkMode(dc, TRANSPARENT);
    HGDIOBJ oldFont = SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
    // The tab's name on its tab, joined to the body.
    TextMeasure measure;
    const int nameWidth = measure.Width(placed.layout.label) + 24;
    Fill(dc, RECT{6, 3, 6 + nameWidth, kTabStrip}, RGB(248, 248, 248));
    Text(dc, placed.layout.label, RECT{6, 3, 6 + nameWidth, kTabStrip}, DT_CENTER | DT_VCENTER, RGB(0, 84, 166));
    Fill(dc, RECT{6, 3, 6 + nameWidth, 5}, RGB(0, 84, 166));
    for (const RibbonItemLayout& g : placed.layout.groups)
    {
        // The name is centred in what the launcher leaves of the strip.
        LONG labelRight = g.bounds.right;
        // The layout does not say which group a launcher belongs to, so it is found by lying
        // within the group's left and right edges.
        for (const RibbonItemLayout& c : placed.layout.controls)
            if (c.kind == u"dialogBoxLauncher" && c.bounds.left >= g.bounds.left && c.bounds.right <= g.bounds.right)
                labelRight = c.bounds.left - 1;
        Text(dc, g.label, RECT{g.bounds.left, kLabelTop, labelRight, kLabelTop + kLabelHeight}, DT_CENTER | DT_VCENTER,
             RGB(96, 96, 96));
        // Fills the one pixel that Place leaves free between a group's right edge and the next
        // group.
        Fill(dc, RECT{g.bounds.right, kContentTop, g.bounds.right + 1, kTabHeight - 4}, RGB(206, 206, 206));
    }
    for (size_t i = 0; i < placed.layout.controls.size(); ++i)
    {
        const RibbonItemLayout& c = placed.layout.controls[i];
        const Element& e = *placed.controls[i];
        const RECT& b = c.bounds;
        const COLORREF colour = c.enabled ? text : grey;
        const bool arrow =
            e.kind == u"menu" || e.kind == u"splitButton" || e.kind == u"gallery" || e.kind == u"dynamicMenu";
        if (e.kind == u"separator")
            Fill(dc, RECT{b.left + 2, b.top + 2, b.left + 3, b.bottom - 2}, RGB(206, 206, 206));
        else if (e.kind == u"dialogBoxLauncher")
        {
            HBRUSH frame = CreateSolidBrush(c.enabled ? RGB(96, 96, 96) : grey);
            FrameRect(dc, &b, frame);
            DeleteObject(frame);
            Fill(dc, RECT{b.left + 4, b.top + 4, b.right - 3, b.bottom - 3}, c.enabled ? RGB(96, 96, 96) : grey);
        }
        else if (c.large)
        {
            // Inside the 66 pixels of height the picture takes 2 to 34, the label 38 to 54 and the
            // arrow 58 to 61.
            const int center = (b.left + b.right) / 2;
            DrawPicture(dc, bits, placed.layout.size, e.picture, RECT{center - 16, b.top + 2, center + 16, b.top + 34},
                        c.enabled);
            Text(dc, c.label, RECT{b.left, b.top + 38, b.right, b.top + 54}, DT_CENTER | DT_VCENTER, colour);
            if (arrow)
                DrawArrow(dc, center - 3, b.top + 58);
        }
        else
        {
            DrawPicture(dc, bits, placed.layout.size, e.picture,
                        RECT{b.left + 3, b.top + 3, b.left + 3 + kSmallImage, b.top + 3 + kSmallImage}, c.enabled);
            Text(dc, c.label, RECT{b.left + 3 + kSmallImage + 4, b.top, b.right, b.bottom}, DT_LEFT | DT_VCENTER,
                 colour);
            // The arrow is 6 wide and begins 12 before the right edge, in the room Place added
            // after the label for these same four kinds; keep both lists of kinds alike.
            if (arrow)
                DrawArrow(dc, b.right - 12, (b.top + b.bottom) / 2 - 1);
        }
    }
    SelectObject(dc, oldFont);
}
} // namespace

// Appends the add-in's controls and tabs to the shared lists; nothing from an earlier call is
// removed, so ClearRibbon has to come before a reload. An add-in without the interface, or with a
// description that is refused, leaves the lists unchanged.
void LoadRibbon(IDispatch* addIn)
{
    CComPtr<IRibbonExtensibility> extensibility;
    if (addIn == nullptr ||
        FAILED(addIn->QueryInterface(IID_IRibbonExtensibility, reinterpret_cast<void**>(&extensibility))) ||
        !extensibility)
        return;
    BSTR ribbonId = SysAllocString(u"Microsoft.Word.Document");
    BSTR xml = nullptr;
    const HRESULT hr = extensibility->GetCustomUI(ribbonId, &xml);
    SysFreeString(ribbonId);
    if (FAILED(hr) || xml == nullptr)
        return;
    const std::string text = com::Utf16ToUtf8(std::u16string(xml, SysStringLen(xml)));
    SysFreeString(xml);
    pugi::xml_document document;
    if (text.size() > kMaxCustomUi || !document.load_buffer(text.data(), text.size()))
        return; // a description that is no XML adds no tab, as the word processor does
    pugi::xml_node root = document.document_element();
    if (std::strcmp(Local(root.name()), "customUI") != 0)
        return;
    bool known = false;
    // The namespace may be declared as the default or with any prefix, so each xmlns attribute of
    // the root is compared.
    for (pugi::xml_attribute a : root.attributes())
        if (std::strncmp(a.name(), "xmlns", 5) == 0 && std::strcmp(a.value(), kCustomUiNamespace) == 0)
            known = true;
    if (!known)
        return;
    // The callbacks are names of the ribbon object's own dispatch interface, which need not be
    // the connection object's.
    CComPtr<IDispatch> callbacks;
    if (FAILED(extensibility->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&callbacks))) || !callbacks)
        callbacks = addIn;
    // Held until both lists are filled, so that no other thread sees the controls of a description
    // without its tabs. GetCustomUI and the parsing come before it.
    std::lock_guard<std::mutex> guard(Lock());
    Walk(root, callbacks, U16(root.attribute("loadImage").value()), 0);
    ReadTabs(root, callbacks);
}

void ClearRibbon()
{
    // The old contents are swapped out under the lock but destroyed after it is released, because
    // dropping the references can run add-in code. Declaring these outside the inner block is what
    // gives that order.
    std::vector<Element> oldControls, oldTabs;
    {
        std::lock_guard<std::mutex> guard(Lock());
        oldControls.swap(Controls());
        oldTabs.swap(Tabs());
    }
}

// Reports the values of the description; no callback is asked, so a label supplied by getLabel is
// not seen here.
std::vector<RibbonControlInfo> RibbonControls()
{
    std::lock_guard<std::mutex> guard(Lock());
    std::vector<RibbonControlInfo> result;
    for (const Element& c : Controls())
        result.push_back(RibbonControlInfo{c.id, c.label, c.tag, c.image, c.onAction, static_cast<bool>(c.picture)});
    return result;
}

HRESULT ExecuteRibbonControl(const std::u16string& id)
{
    // A copy is taken so that the lock is free again before the add-in is called, and so that the
    // add-in stays referenced if the ribbon is cleared meanwhile.
    Element found;
    {
        std::lock_guard<std::mutex> guard(Lock());
        for (const Element& c : Controls())
            if (c.id == id)
                found = c;
    }
    // The id is still empty when nothing matched; a control listed only for its picture or tag has
    // no action to run.
    if (found.id.empty() || found.onAction.empty())
        return E_INVALIDARG;
    // The state is asked for again at each click, since it may have changed since the tab was
    // drawn. S_FALSE is a success code, so a caller who needs to know that nothing ran must
    // compare with it and not use SUCCEEDED.
    const Shown shown = Evaluate(found);
    if (!shown.enabled || !shown.visible)
        return S_FALSE; // a click on a control that is greyed or hidden does nothing
    IDispatch* control = new RibbonControlObj(found.id, found.tag);
    VARIANT argument;
    VariantInit(&argument);
    argument.vt = VT_DISPATCH;
    argument.pdispVal = control;
    const HRESULT hr = CallByName(found.addIn, found.onAction, {argument}, nullptr);
    control->Release();
    return hr;
}

std::vector<RibbonTabLayout> LayOutRibbon()
{
    std::vector<RibbonTabLayout> result;
    const std::vector<Element> tabs = TabsNow();
    // Only the layout is kept: it owns its strings, while the element pointers in the Placed would
    // dangle once the copied tabs are gone.
    for (const Element& tab : tabs)
        if (Evaluate(tab).visible)
            result.push_back(Place(tab).layout);
    return result;
}

bool DrawRibbonTab(const std::u16string& tabId, std::vector<uint8_t>& png)
{
    png.clear();
    // This copy has to live until drawing is done, because placed points into it.
    const std::vector<Element> tabs = TabsNow();
    const auto tab = std::find_if(tabs.begin(), tabs.end(), [&](const Element& t) { return t.id == tabId; });
    if (tab == tabs.end() || !Evaluate(*tab).visible)
        return false;
    const Placed placed = Place(*tab);
    const int width = placed.layout.size.cx, height = placed.layout.size.cy;
    BITMAPINFO bmi{};
    bmi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    bmi.bmiHeader.biWidth = width;
    // A negative height makes the rows run top-down, so pixel (x, y) is at y * width + x, as Draw
    // and the copy below assume.
    bmi.bmiHeader.biHeight = -height;
    bmi.bmiHeader.biPlanes = 1;
    bmi.bmiHeader.biBitCount = 32;
    bmi.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP bitmap = dc ? CreateDIBSection(dc, &bmi, DIB_RGB_COLORS, &bits, nullptr, 0) : nullptr;
    bool done = false;
    if (bitmap && bits)
    {
        HGDIOBJ old = SelectObject(dc, bitmap);
        Draw(dc, static_cast<uint32_t*>(bits), placed);
        GdiFlush();
        gdi::Picture picture;
        if (picture.Allocate(width, height, gdi::PictureFormat::Bgr24))
        {
            const uint8_t* source = static_cast<const uint8_t*>(bits);
            for (int y = 0; y < height; ++y)
                for (int x = 0; x < width; ++x)
                    std::memcpy(
                        &picture.pixels[static_cast<size_t>(y) * static_cast<size_t>(picture.stride) +
                                        static_cast<size_t>(x) * 3],
                        source + (static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 4, 3);
            done = gdi::EncodePicture(picture, gdi::PictureType::Png, png);
        }
        // A bitmap still selected into a DC cannot be deleted, so the old one goes back before the
        // cleanup.
        SelectObject(dc, old);
    }
    if (bitmap)
        DeleteObject(bitmap);
    if (dc)
        DeleteDC(dc);
    return done;
}

// Lays the ribbon out anew, so the click is tested against the present labels and states. The
// point is in the pixels of the picture DrawRibbonTab makes for the tab.
HRESULT ClickRibbon(const std::u16string& tabId, POINT at)
{
    const std::vector<RibbonTabLayout> layouts = LayOutRibbon();
    const auto tab =
        std::find_if(layouts.begin(), layouts.end(), [&](const RibbonTabLayout& t) { return t.id == tabId; });
    if (tab == layouts.end())
        return E_INVALIDARG;
    // The right and bottom edges are excluded, so a point on the border of two neighbours belongs
    // to one of them. The enabled flag is checked here because for a split button or launcher it
    // includes the outer element, which ExecuteRibbonControl does not know. A hit on an item
    // without an id ends there as E_INVALIDARG.
    for (const RibbonItemLayout& c : tab->controls)
        if (at.x >= c.bounds.left && at.x < c.bounds.right && at.y >= c.bounds.top && at.y < c.bounds.bottom)
            return c.enabled ? ExecuteRibbonControl(c.id) : S_FALSE;
    return S_FALSE;
}
} // namespace quarnet::word
