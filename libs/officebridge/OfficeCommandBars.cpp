/*
 * Finds, empties and fills command bars through late-bound calls. Arguments are wrapped in Value
 * objects and sent through Invoke, which raises a COM error on failure; Object, Put and Count are
 * built on it. FindCommandBar goes round Invoke because a missing bar is a normal answer there.
 * Buttons are added one by one from records, and their images pass from the image list through
 * SetFace and NewPicture to become picture objects.
 */
#include "officebridge/OfficeCommandBars.h"

#include "afx/CommonControls.h"
#include "basalt/TranslatorCSV.h"
#include "com/Bstr.h"
#include "com/ComPtr.h"
#include "com/DispatchProxy.h"
#include "gdi/Gdi.h"
#include "gdi/OlePicture.h"
#include "word/Word.h"

#include <initializer_list>
#include <string>
#include <vector>

namespace
{
using namespace quarnet::word::dispid;

constexpr long kControlButton = 1, kControlPopup = 10;

// The constructors delegate to Value(), so the variant is initialised before it is filled. Because
// that first constructor has finished, the destructor still runs if a later step in the body
// raises.
struct Value
{
    VARIANT v;
    Value() { VariantInit(&v); }
    Value(long n) : Value()
    {
        v.vt = VT_I4;
        v.lVal = static_cast<LONG>(n);
    }
    Value(bool b) : Value()
    {
        v.vt = VT_BOOL;
        v.boolVal = b ? VARIANT_TRUE : VARIANT_FALSE;
    }
    Value(const CString& text) : Value()
    {
        v.vt = VT_BSTR;
        v.bstrVal = SysAllocString(quarnet::com::Utf8ToUtf16(text.GetString()).c_str());
        if (v.bstrVal == nullptr)
            _com_issue_error(E_OUTOFMEMORY);
    }
    // The type has to match the pointer given, VT_DISPATCH for an IDispatch. The added reference
    // lets a caller pass a pointer from a temporary that releases its own.
    Value(IUnknown* object, VARTYPE type) : Value()
    {
        v.vt = type;
        v.punkVal = object;
        if (object)
            object->AddRef();
    }
    Value(const Value& other) : Value()
    {
        if (FAILED(VariantCopy(&v, &other.v)))
            _com_issue_error(E_OUTOFMEMORY);
    }
    Value& operator=(const Value&) = delete;
    ~Value() { VariantClear(&v); }
    // The standard marker for an optional argument left out; it keeps the positions of the
    // arguments around it.
    static Value Missing()
    {
        Value m;
        m.v.vt = VT_ERROR;
        m.v.scode = DISP_E_PARAMNOTFOUND;
        return m;
    }
};

// The vector holds bitwise copies that borrow from args, which stays alive and does the freeing.
// Arguments are passed on in the order written, and result may be null for calls without an
// answer.
void Invoke(IDispatch* object, DISPID id, WORD flags, std::initializer_list<Value> args, VARIANT* result)
{
    if (object == nullptr)
        _com_issue_error(E_POINTER);
    std::vector<VARIANT> values;
    for (const Value& a : args)
        values.push_back(a.v);
    const HRESULT hr =
        quarnet::com::InvokeByDispid(object, id, flags, values.data(), static_cast<UINT>(values.size()), result);
    if (FAILED(hr))
        _com_issue_error(hr);
}

CComPtr<IDispatch> Object(IDispatch* object, DISPID id, std::initializer_list<Value> args = {})
{
    Value answer;
    Invoke(object, id, DISPATCH_PROPERTYGET | DISPATCH_METHOD, args, &answer.v);
    if (answer.v.vt != VT_DISPATCH || answer.v.pdispVal == nullptr)
        _com_issue_error(E_POINTER);
    return CComPtr<IDispatch>(answer.v.pdispVal);
}

void Put(IDispatch* object, DISPID id, const Value& value)
{
    Invoke(object, id, DISPATCH_PROPERTYPUT, {value}, nullptr);
}

// The count may arrive in another numeric type and is converted; the VT_I4 result owns nothing to
// clear.
long Count(IDispatch* controls)
{
    Value answer;
    Invoke(controls, CommandBarControlsCount, DISPATCH_PROPERTYGET, {}, &answer.v);
    VARIANT n;
    VariantInit(&n);
    if (FAILED(VariantChangeType(&n, &answer.v, 0, VT_I4)))
        _com_issue_error(DISP_E_TYPEMISMATCH);
    return n.lVal;
}

// A picture object that owns a new 32-bit bitmap of the pixels (0xAARRGGBB).
CComPtr<IDispatch> NewPicture(int width, int height, const std::vector<uint32_t>& pixels)
{
    // Reads width times height pixels, so the vector must hold at least that many.
    HBITMAP bitmap = CreateBitmap(width, height, 1, 32, pixels.data());
    if (bitmap == nullptr)
        _com_issue_error(E_OUTOFMEMORY);
    PICTDESC desc{};
    desc.cbSizeofstruct = sizeof desc;
    desc.picType = PICTYPE_BITMAP;
    desc.bmp.hbitmap = bitmap;
    CComPtr<IDispatch> picture;
    // TRUE hands the bitmap to the picture, which then deletes it. On failure no picture has taken
    // it over, so it is deleted below.
    const HRESULT hr = OleCreatePictureIndirect(&desc, IID_IPictureDisp, TRUE, reinterpret_cast<void**>(&picture));
    if (FAILED(hr) || !picture)
    {
        DeleteObject(bitmap);
        _com_issue_error(FAILED(hr) ? hr : E_POINTER);
    }
    return picture;
}

// The image of the list as the button's face and its mask (white where transparent).
void SetFace(IDispatch* button, CImageList* images, int index)
{
    int cx = 0, cy = 0;
    // A null list leaves pixels null, so the next test returns before the list is used.
    const uint32_t* pixels = images ? images->GetPixels(index) : nullptr;
    if (pixels == nullptr || !images->GetIconSize(cx, cy) || cx <= 0 || cy <= 0)
        return; // no image: the button shows its caption
    const size_t count = static_cast<size_t>(cx) * static_cast<size_t>(cy);
    // Works on a copy, since the loop changes the pixels and the list's own must stay as they are.
    std::vector<uint32_t> face(pixels, pixels + count), mask(count);
    for (size_t i = 0; i < count; ++i)
    {
        // Only alpha 0 counts as transparent: 0x00123456 gives mask 0xFFFFFFFF and face
        // 0xFF123456. The half transparent 0x80FF0000 gives mask 0xFF000000 and the fully opaque
        // face 0xFFFF0000.
        const bool transparent = (face[i] >> 24) == 0;
        mask[i] = transparent ? 0xFFFFFFFFu : 0xFF000000u;
        face[i] |= 0xFF000000u;
    }
    Put(button, ControlPicture, Value(NewPicture(cx, cy, face).p, VT_DISPATCH));
    Put(button, ControlMask, Value(NewPicture(cx, cy, mask).p, VT_DISPATCH));
}
} // namespace

namespace Office
{
bool FindCommandBar(IDispatch* commandBars, const CString& name, IDispatch** bar)
{
    // Cleared first, so the caller holds null whenever no bar is found. A null bar pointer just
    // asks whether the bar exists.
    if (bar)
        *bar = nullptr;
    if (commandBars == nullptr)
        _com_issue_error(E_POINTER);
    Value key(name);
    Value answer;
    // A bar that is not there is an answer here, not an error.
    const HRESULT hr = quarnet::com::InvokeByDispid(commandBars, CommandBarsItem,
                                                    DISPATCH_PROPERTYGET | DISPATCH_METHOD, &key.v, 1, &answer.v);
    if (FAILED(hr) || answer.v.vt != VT_DISPATCH || answer.v.pdispVal == nullptr)
        return false;
    if (bar)
    {
        *bar = answer.v.pdispVal;
        (*bar)->AddRef();
    }
    return true;
}

void DeleteAllCommandBarControls(IDispatch* controls)
{
    // Runs from the last control to the first, because deleting one moves those behind it down a
    // number and a forward walk would skip some.
    for (long n = Count(controls); n > 0; --n)
    {
        CComPtr<IDispatch> control = Object(controls, CommandBarControlsItem, {Value(n)});
        Invoke(control, ControlDelete, DISPATCH_METHOD, {}, nullptr);
    }
}

// A null record array is accepted only with a count of 0 or less. An error on the way leaves the
// buttons added before it in place.
void AddCommandBarButtons(IDispatch* controls, const ButtonData* buttons, int count, CImageList* images)
{
    if (buttons == nullptr && count > 0)
        _com_issue_error(E_POINTER);
    for (int i = 0; i < count; ++i)
    {
        const ButtonData& b = buttons[i];
        // The four omitted arguments include the position, so each button goes to the end and the
        // bar keeps the order of the records.
        CComPtr<IDispatch> button =
            Object(controls, CommandBarControlsAdd,
                   {Value(kControlButton), Value::Missing(), Value::Missing(), Value::Missing(), Value::Missing()});
        Put(button, ControlStyle, Value(static_cast<long>(b.style)));
        Put(button, ControlTag, Value(CString(b.tag ? b.tag : "")));
        // A null caption becomes an empty text, whereas a null tooltip is not set at all.
        Put(button, ControlCaption, Value(quarnet::TranslateText(CString(b.caption ? b.caption : ""))));
        if (b.tooltip)
            Put(button, ControlTooltipText, Value(quarnet::TranslateText(CString(b.tooltip))));
        if (b.beginGroup)
            Put(button, ControlBeginGroup, Value(true));
        if (b.imageIndex >= 0)
            SetFace(button, images, b.imageIndex);
    }
}

IDispatch* AddCommandBarPopup(IDispatch* controls, bool beginGroup, const CString& caption, const CString& tooltip)
{
    CComPtr<IDispatch> popup =
        Object(controls, CommandBarControlsAdd,
               {Value(kControlPopup), Value::Missing(), Value::Missing(), Value::Missing(), Value::Missing()});
    Put(popup, ControlCaption, Value(caption));
    Put(popup, ControlTooltipText, Value(tooltip));
    if (beginGroup)
        Put(popup, ControlBeginGroup, Value(true));
    // Detach passes the reference to the caller, who must release it; otherwise the smart pointer
    // would release it on return.
    return popup.Detach();
}
} // namespace Office
