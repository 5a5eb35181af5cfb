/*
 * Turns requests about sections, tables, properties, macros and windows into late-bound IDispatch
 * calls by numeric id. Arguments travel as Value objects through TryInvoke, which answers with an
 * HRESULT; Call, Get and Put build on it and raise a COM error on failure, so a helper that has to
 * answer quietly uses TryInvoke directly. The section helpers check the index first, then edit
 * through ranges, and fetch a section by number again after a break goes in because the numbers
 * have shifted by then. The screen updating blocker alone holds state between calls: the
 * application and its former setting.
 */
#include "officebridge/OfficeBridge.h"

#include "com/Bstr.h"
#include "com/ComPtr.h"
#include "com/ErrorInfo.h"
#include "word/Word.h"

#include <cmath>
#include <cstdlib>
#include <vector>

namespace
{
using namespace quarnet::word::dispid;

// An argument or result of a late-bound call, freed with it.
struct Value
{
    // Owned by this object: the destructor's VariantClear frees a string or releases an interface
    // pointer held here.
    VARIANT v;
    Value() { VariantInit(&v); }
    // Callers write 1L or 0L, since a plain int converts equally well to long and to bool and the
    // overload would be ambiguous.
    Value(long n)
    {
        VariantInit(&v);
        v.vt = VT_I4;
        v.lVal = static_cast<LONG>(n);
    }
    Value(bool b)
    {
        VariantInit(&v);
        v.vt = VT_BOOL;
        v.boolVal = b ? VARIANT_TRUE : VARIANT_FALSE;
    }
    Value(const CString& text)
    {
        VariantInit(&v);
        v.vt = VT_BSTR;
        v.bstrVal = quarnet::com::BstrFromString(text.GetString());
    }
    // The added reference pairs with the release in VariantClear, so the caller keeps its own. A
    // null object still makes a VT_DISPATCH argument, one holding a null pointer.
    Value(IDispatch* object)
    {
        VariantInit(&v);
        v.vt = VT_DISPATCH;
        v.pdispVal = object;
        if (object)
            object->AddRef();
    }
    Value(const VARIANT& other)
    {
        VariantInit(&v);
        VariantCopy(&v, &other);
    }
    // Needed because braced argument lists copy their elements into the vector. A bitwise copy
    // would make two destructors free the same string or release the same object twice.
    Value(const Value& other) : Value(other.v) {}
    Value& operator=(const Value&) = delete;
    ~Value() { VariantClear(&v); }
    // Accepts whatever converts to a 32-bit integer, such as VT_I2, and raises a type mismatch
    // otherwise. The converted variant is a plain VT_I4, which owns nothing, so it needs no
    // clearing.
    long Long() const
    {
        VARIANT c;
        VariantInit(&c);
        if (FAILED(VariantChangeType(&c, &v, 0, VT_I4)))
            _com_issue_error(DISP_E_TYPEMISMATCH);
        return c.lVal;
    }
    // Takes a reference of its own, so the object outlives the temporary Value it is read from, as
    // in Get. An answer that is not an object, or is a null one, raises E_POINTER.
    CComPtr<IDispatch> Object() const
    {
        if (v.vt != VT_DISPATCH || v.pdispVal == nullptr)
            _com_issue_error(E_POINTER);
        return CComPtr<IDispatch>(v.pdispVal);
    }
};

// The one place that calls Invoke. It does not raise COM errors but returns the failure code, with
// the error object set for a caller that wants to raise it. Arguments come in reading order, and
// result may be null when no answer is wanted.
HRESULT TryInvoke(IDispatch* object, DISPID id, WORD flags, const std::vector<Value>& args, Value* result)
{
    if (object == nullptr)
        return E_POINTER;
    // DISPPARAMS wants the last argument first: name, document is sent as document, name. The
    // elements are bitwise copies that borrow from args, so they are not cleared here and args
    // must live until Invoke returns.
    std::vector<VARIANT> reversed;
    for (auto it = args.rbegin(); it != args.rend(); ++it)
        reversed.push_back(it->v);
    DISPID named = DISPID_PROPERTYPUT;
    const bool put = (flags & DISPATCH_PROPERTYPUT) != 0;
    // A property put must name its new value DISPID_PROPERTYPUT; the other calls pass positional
    // arguments only.
    DISPPARAMS params{reversed.data(), put ? &named : nullptr, static_cast<UINT>(reversed.size()), put ? 1u : 0u};
    EXCEPINFO excep{};
    // The thread's error object is this call's: one an earlier failure left is dropped, and an
    // object that answered only through the exception record gets one made from it.
    SetErrorInfo(0, nullptr);
    HRESULT hr = object->Invoke(id, IID_NULL, 0, flags, &params, result ? &result->v : nullptr, &excep, nullptr);
    if (hr == DISP_E_EXCEPTION)
    {
        // An object may postpone filling the record until asked, so this has to run before the
        // code and the texts are read.
        if (excep.pfnDeferredFillIn)
            excep.pfnDeferredFillIn(&excep);
        // The object's own code replaces the general DISP_E_EXCEPTION. A record without a failure
        // code becomes E_FAIL, so that the FAILED tests of the callers still see a failure.
        hr = FAILED(excep.scode) ? excep.scode : E_FAIL;
        IErrorInfo* held = nullptr;
        // GetErrorInfo takes the error object away from the thread; without putting it back, its
        // text would be lost to whoever raises the error next.
        if (GetErrorInfo(0, &held) == S_OK && held)
        {
            SetErrorInfo(0, held); // the object's own, put back
            held->Release();
        }
        else if (excep.bstrDescription)
            quarnet::com::ReportError(hr, quarnet::com::StringFromBstr(excep.bstrDescription),
                                      quarnet::com::StringFromBstr(excep.bstrSource));
        // Comes last because the description and source are still read just above.
        quarnet::com::ClearExcepInfo(&excep);
    }
    return hr;
}

// Asks for a method and a property at once, so one helper serves both kinds of member:
// SectionsCount is read through it and RowDelete is run through it.
Value Call(IDispatch* object, DISPID id, const std::vector<Value>& args = {})
{
    Value result;
    const HRESULT hr = TryInvoke(object, id, DISPATCH_METHOD | DISPATCH_PROPERTYGET, args, &result);
    if (FAILED(hr))
        _com_issue_errorex(hr, object, IID_IDispatch);
    return result;
}

CComPtr<IDispatch> Get(IDispatch* object, DISPID id, const std::vector<Value>& args = {})
{
    return Call(object, id, args).Object();
}

void Put(IDispatch* object, DISPID id, const Value& value)
{
    const HRESULT hr = TryInvoke(object, id, DISPATCH_PROPERTYPUT, {value}, nullptr);
    if (FAILED(hr))
        _com_issue_errorex(hr, object, IID_IDispatch);
}

// Walks from the document to its sections, to one section, to its range on every call, so the
// number is taken as it stands at that moment.
CComPtr<IDispatch> RangeOfSection(IDispatch* document, long index)
{
    return Get(Get(Get(document, DocSections), SectionsItem, {Value(index)}), quarnet::word::dispid::SectionRange);
}

long SectionCount(IDispatch* document)
{
    return Call(Get(document, DocSections), SectionsCount).Long();
}

CComPtr<IDispatch> Section(IDispatch* document, long index)
{
    return Get(Get(document, DocSections), SectionsItem, {Value(index)});
}

// A section index the operation can use: 1 to the count (plus extra, for a place behind the
// last section); else DISP_E_BADINDEX with a text naming the operation and the index.
void CheckIndex(IDispatch* document, long index, long extra, const char* operation)
{
    const long count = SectionCount(document);
    // With 3 sections and extra 1, indexes 1 to 4 pass, and 5 is refused with a text naming 1 and
    // 4 as the limits.
    if (index >= 1 && index <= count + extra)
        return;
    CString text;
    text.Format("%s: the section index %ld is not between 1 and %ld.", operation, index, count + extra);
    // Stored right before the raise: a TryInvoke in between would drop it when it empties the
    // thread's error object.
    quarnet::com::ReportError(DISP_E_BADINDEX, text, CString("officebridge"));
    _com_issue_errorex(DISP_E_BADINDEX, document, IID_IDispatch);
}
} // namespace

namespace Word
{
// The flags are not read, so each value gives the same result.
HRESULT CreateWordInstance(IDispatch** application, int)
{
    return quarnet::word::GetApplication(application);
}

// Answers 0 for a null application too, since TryInvoke turns that into E_POINTER.
int GetWordVersion(IDispatch* application)
{
    Value version;
    if (FAILED(TryInvoke(application, AppVersion, DISPATCH_PROPERTYGET, {}, &version)) || version.v.vt != VT_BSTR)
        return 0;
    // A null BSTR counts as an empty string, for which atoi gives 0. For "16.0" atoi stops at the
    // point and gives 16.
    const std::string text = quarnet::com::Utf16ToUtf8(std::u16string(
        version.v.bstrVal ? version.v.bstrVal : u"", version.v.bstrVal ? SysStringLen(version.v.bstrVal) : 0));
    return std::atoi(text.c_str());
}

namespace
{
// Gets the application just to read its version and gives the reference back. 0 stands for no
// application as well as for a version that cannot be read.
int InstalledMajor()
{
    IDispatch* application = nullptr;
    if (FAILED(CreateWordInstance(&application, 1)) || application == nullptr)
        return 0;
    const int major = GetWordVersion(application);
    application->Release();
    return major;
}
} // namespace

int CheckWordVersion()
{
    return InstalledMajor() >= 12 ? 1 : 0;
}

// The limit of 12 is also tested in CheckWordVersion. Both have to change together, or a refused
// version would come with an empty explanation.
CString GetWordVersionErrorString()
{
    const int major = InstalledMajor();
    if (major == 0)
        return CString("Microsoft Word is not installed. Reports need Microsoft Word 2007 (version 12) or later.");
    if (major < 12)
        return CString(("The installed Microsoft Word (version " + std::to_string(major) +
                        ") is too old. Reports need Microsoft Word 2007 (version 12) or later.")
                           .c_str());
    return CString();
}

// Probes by fetching row 1 through TryInvoke, so a refusal becomes false instead of a raised
// error. The row itself is released with its Value.
bool TestWordTablePerRowAccess(IDispatch* table)
{
    Value rows;
    if (FAILED(TryInvoke(table, TableRows, DISPATCH_PROPERTYGET, {}, &rows)) || rows.v.vt != VT_DISPATCH)
        return false;
    Value row;
    return SUCCEEDED(TryInvoke(rows.v.pdispVal, RowsItem, DISPATCH_METHOD | DISPATCH_PROPERTYGET, {Value(1L)}, &row));
}

// Grows the table one row at a time, or shrinks it from the end, counting along in current instead
// of asking again. Going from 5 rows to 2 with first 4 removes rows 5 and 4, then stops at 3
// because row 3 is protected, and raises E_INVALIDARG.
void SetWordTableRowCount(IDispatch* table, long count, long first)
{
    if (count < 1)
        _com_issue_error(E_INVALIDARG);
    CComPtr<IDispatch> rows = Get(table, TableRows);
    long current = Call(rows, RowsCount).Long();
    while (current < count)
    {
        Call(rows, RowsAdd);
        ++current;
    }
    // Deleting the highest row leaves the numbers of the others unchanged. The last condition
    // keeps at least one row.
    while (current > count && current > first - 1 && current > 1)
    {
        Call(Get(rows, RowsItem, {Value(current)}), RowDelete);
        --current;
    }
    if (current != count)
        _com_issue_error(E_INVALIDARG);
}

// The count is read once, so an operation that adds or removes cells changes what the later
// numbers refer to. AfterEnumEnd follows a full or a stopped walk, but an error raised on the way
// leaves without it.
void QuickEnumWordTableCells(IDispatch* range, IWordTableCellOperation& operation)
{
    CComPtr<IDispatch> cells = Get(range, RangeCells);
    const long count = Call(cells, CellsCount).Long();
    for (long i = 1; i <= count; ++i)
        if (!operation.OnCell(Get(cells, CellsItem, {Value(i)})))
            break;
    operation.AfterEnumEnd();
}

IDispatch* SafeGetGroupItems(IDispatch* shape)
{
    Value items;
    if (FAILED(TryInvoke(shape, ShapeGroupItems, DISPATCH_PROPERTYGET, {}, &items)) || items.v.vt != VT_DISPATCH ||
        items.v.pdispVal == nullptr)
        return nullptr;
    // The Value releases its reference on return; the extra one is what the caller receives and
    // must release.
    IDispatch* result = items.v.pdispVal;
    result->AddRef();
    return result;
}

IDispatch* SafeGetShapeRange(IDispatch* rangeOrSelection)
{
    Value shapes;
    if (rangeOrSelection == nullptr ||
        FAILED(TryInvoke(rangeOrSelection, RangeShapeRange, DISPATCH_PROPERTYGET, {}, &shapes)) ||
        shapes.v.vt != VT_DISPATCH || shapes.v.pdispVal == nullptr)
        return nullptr;
    IDispatch* result = shapes.v.pdispVal;
    result->AddRef();
    return result;
}

HWND FindWordWindowHandle(IDispatch* window)
{
    return quarnet::word::WindowHandleOf(window);
}

// The result is in points, 72 to an inch of 2.54 cm, so 1 cm gives about 28.35.
// WordPixelToDevicePixel takes it on to the pixels of a screen.
float CentimeterToWordPixel(double centimeters)
{
    return static_cast<float>(centimeters * 72.0 / 2.54);
}

int WordPixelToDevicePixel(float points, int dpi)
{
    // Rounded half away from zero, as MulDiv rounds.
    const double pixels = static_cast<double>(points) * dpi / 72.0;
    // Negative values are mirrored before rounding: flooring -0.5 + 0.5 directly would give 0
    // instead of -1. 10 points at 120 dpi are 16.67 pixels, hence 17.
    return static_cast<int>(pixels < 0 ? -std::floor(-pixels + 0.5) : std::floor(pixels + 0.5));
}

// Reads the setting before switching it off; if it cannot be read, was_ stays true and the
// destructor switches updating on. Blockers can nest: the inner one finds false and restores
// false, so updating returns with the outer one.
CWordScreenUpdatingBlocker::CWordScreenUpdatingBlocker(IDispatch* application) : application_(application)
{
    if (application_ == nullptr)
        return;
    application_->AddRef();
    Value was;
    if (SUCCEEDED(TryInvoke(application_, AppScreenUpdating, DISPATCH_PROPERTYGET, {}, &was)) && was.v.vt == VT_BOOL)
        was_ = was.v.boolVal != VARIANT_FALSE;
    TryInvoke(application_, AppScreenUpdating, DISPATCH_PROPERTYPUT, {Value(false)}, nullptr);
}

// Uses TryInvoke and ignores its result, since raising an error here during the unwinding of
// another would end the process.
CWordScreenUpdatingBlocker::~CWordScreenUpdatingBlocker()
{
    if (application_ == nullptr)
        return;
    TryInvoke(application_, AppScreenUpdating, DISPATCH_PROPERTYPUT, {Value(was_)}, nullptr);
    application_->Release();
}
} // namespace Word

namespace Office
{
// A missing property is an ordinary false, while a document whose property collection cannot be
// reached raises. A null value pointer just asks whether the property exists.
bool GetDocumentProperty(IDispatch* document, const CString& name, VARIANT* value)
{
    CComPtr<IDispatch> properties = Get(document, DocCustomProperties);
    Value property;
    if (FAILED(TryInvoke(properties, PropsItem, DISPATCH_METHOD | DISPATCH_PROPERTYGET, {Value(name)}, &property)) ||
        property.v.vt != VT_DISPATCH)
        return false;
    Value result = Call(property.v.pdispVal, PropValue);
    if (value)
    {
        // Frees what the caller's variant held, so it must have been initialised before the call.
        VariantClear(value);
        VariantCopy(value, &result.v);
    }
    return true;
}

// Looks the name up first and gives an existing property just the new value; a type is worked out
// only when the property has to be added.
void SetDocumentProperty(IDispatch* document, const CString& name, const VARIANT& value)
{
    CComPtr<IDispatch> properties = Get(document, DocCustomProperties);
    Value property;
    if (SUCCEEDED(TryInvoke(properties, PropsItem, DISPATCH_METHOD | DISPATCH_PROPERTYGET, {Value(name)}, &property)) &&
        property.v.vt == VT_DISPATCH)
    {
        Put(property.v.pdispVal, PropValue, Value(value));
        return;
    }
    // The type number follows the variant: VT_I4 gives 1, VT_BOOL 2, VT_DATE 3 and VT_R8 5.
    // Strings and whatever else is not listed are added as text, 4.
    long type = 4;
    switch (value.vt)
    {
    case VT_I1:
    case VT_I2:
    case VT_I4:
    case VT_UI1:
    case VT_UI2:
    case VT_UI4:
    case VT_INT:
    case VT_UINT:
        type = 1;
        break;
    case VT_BOOL:
        type = 2;
        break;
    case VT_DATE:
        type = 3;
        break;
    case VT_R4:
    case VT_R8:
        type = 5;
        break;
    default:
        type = 4;
    }
    // The false says that the value is not linked to content of the document.
    Call(properties, PropsAdd, {Value(name), Value(false), Value(type), Value(value)});
}
} // namespace Office

void InsertEmptyWordDocumentSection(IDispatch* document, long index, bool newPage)
{
    CheckIndex(document, index, 1, "InsertEmptyWordDocumentSection");
    const long count = SectionCount(document);
    if (index <= count)
    {
        // A break at the section's start closes an empty section before it; the section keeps
        // how it starts, the new one starts as asked.
        const long keep = Call(Section(document, index), SectionStartKind).Long();
        CComPtr<IDispatch> range = RangeOfSection(document, index);
        Call(range, RangeCollapse, {Value(1L)});
        // Breaks and section starts are numbered differently: a new page is 2 for both, but
        // continuous is 3 for a break and 0 for a start.
        Call(range, RangeInsertBreak, {Value(newPage ? 2L : 3L)});
        // The old section has moved up by one: after inserting at 2, the former section 2 is
        // number 3.
        Put(Section(document, index + 1), SectionStartKind, Value(keep));
        Put(Section(document, index), SectionStartKind, Value(newPage ? 2L : 0L));
        return;
    }
    // After the last section: a break before the document's final paragraph mark.
    CComPtr<IDispatch> range = RangeOfSection(document, count);
    // The end lies behind the final paragraph mark, so one less is the place before it. With an
    // end of 14 the break goes in at 13 and the mark passes to the new section.
    const long end = Call(range, RangeEnd).Long();
    CComPtr<IDispatch> at = Get(document, DocRange, {Value(end - 1), Value(end - 1)});
    Call(at, RangeInsertBreak, {Value(newPage ? 2L : 3L)});
}

// Checks both indexes before changing anything, then either appends behind the last section or
// inserts before an existing one. The source may be the same document, which is why its positions
// are taken with care around each edit.
void InsertWordDocumentSectionCopy(IDispatch* document, long index, bool newPage, IDispatch* source, long sourceIndex)
{
    CheckIndex(document, index, 1, "InsertWordDocumentSectionCopy");
    CheckIndex(source, sourceIndex, 0, "InsertWordDocumentSectionCopy (source)");
    CComPtr<IDispatch> from = RangeOfSection(source, sourceIndex);
    // Decided before any edit: when source and document are the same, an insertion changes the
    // section count.
    const bool sourceIsLast = sourceIndex == SectionCount(source);
    if (index > SectionCount(document))
    {
        InsertEmptyWordDocumentSection(document, index, newPage);
        CComPtr<IDispatch> target = RangeOfSection(document, index);
        const long start = Call(target, RangeStart).Long();
        // An empty range at the section's start, so the copied text goes in before the final mark
        // instead of replacing it.
        CComPtr<IDispatch> at = Get(document, DocRange, {Value(start), Value(start)});
        // Taken again after the new break: a source that was this document's last section now
        // ends with that break. Copied without its break, or without the final mark of another
        // document's last section: the new last section keeps its own final mark.
        CComPtr<IDispatch> copied = RangeOfSection(source, sourceIndex);
        const long end = Call(copied, RangeEnd).Long();
        Put(copied, RangeEnd, Value(end - 1));
        Put(at, RangeFormattedText, Value(static_cast<IDispatch*>(copied)));
        return;
    }
    // The section now at index keeps how it starts; the copy starts as asked.
    const long keep = Call(Section(document, index), SectionStartKind).Long();
    CComPtr<IDispatch> at = RangeOfSection(document, index);
    Call(at, RangeCollapse, {Value(1L)});
    if (sourceIsLast)
    {
        // The last section ends with the document's final mark, not with a break: copy its text
        // and close it with a break of its own.
        const long end = Call(from, RangeEnd).Long();
        // Shortens just the range object by one position; the source text stays as it is.
        Put(from, RangeEnd, Value(end - 1));
        Put(at, RangeFormattedText, Value(static_cast<IDispatch*>(from)));
        // The range now spans the inserted text, so its end is where the closing break belongs. A
        // five-letter text put in at 0 gets its break at 5.
        const long copied = Call(at, RangeEnd).Long();
        // The kind of this break does not depend on newPage, because both section starts are set
        // explicitly below.
        Call(Get(document, DocRange, {Value(copied), Value(copied)}), RangeInsertBreak, {Value(2L)});
    }
    else
        Put(at, RangeFormattedText, Value(static_cast<IDispatch*>(from)));
    Put(Section(document, index + 1), SectionStartKind, Value(keep));
    Put(Section(document, index), SectionStartKind, Value(newPage ? 2L : 0L));
}

void DeleteWordDocumentSection(IDispatch* document, long index)
{
    CheckIndex(document, index, 0, "DeleteWordDocumentSection");
    const long count = SectionCount(document);
    if (count == 1)
    {
        // The only section keeps its final paragraph mark.
        Call(RangeOfSection(document, 1), RangeDelete);
        return;
    }
    if (index < count)
    {
        // The range of a section that is not the last includes its closing break, so text and
        // break go together.
        Call(RangeOfSection(document, index), RangeDelete);
        return;
    }
    // The last section goes with the break before it, whose section then ends the document.
    const long start = Call(RangeOfSection(document, index - 1), RangeEnd).Long() - 1;
    const long end = Call(RangeOfSection(document, index), RangeEnd).Long();
    Call(Get(document, DocRange, {Value(start), Value(end)}), RangeDelete);
}

// Failures come back as the HRESULT, and the macro's own answer is dropped. A null application or
// an empty name is refused before anything is called.
HRESULT RunWordMacro(IDispatch* application, const CString& name, IDispatch* document)
{
    if (application == nullptr || name.IsEmpty())
        return E_INVALIDARG;
    Value result;
    return TryInvoke(application, AppRun, DISPATCH_METHOD, {Value(name), Value(document)}, &result);
}

// The extra variants are copied as they are, so a marker for a left-out argument reaches the
// application unchanged.
HRESULT RunWordMacro(IDispatch* application, const CString& name, IDispatch* document, const VARIANT& second,
                     const VARIANT& third)
{
    if (application == nullptr || name.IsEmpty())
        return E_INVALIDARG;
    Value result;
    return TryInvoke(application, AppRun, DISPATCH_METHOD, {Value(name), Value(document), Value(second), Value(third)},
                     &result);
}

void SilentCloseWordDocument(IDispatch* document)
{
    if (document)
        TryInvoke(document, DocClose, DISPATCH_METHOD, {Value(0L)}, nullptr);
}
