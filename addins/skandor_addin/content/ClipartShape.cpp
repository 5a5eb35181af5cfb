/*
 * Reaches the clipart controls embedded in a Word range through dispatch calls and runs an
 * operation on them. TraverseCliparts wraps each shape it comes to in a CClipartShape, GetControl
 * turns the wrapper into a native clipart pointer, and OnClipart receives both. Its answer travels
 * back through VisitShape and VisitShapes, so a zero ends the whole recursion. The counter and the
 * finders keep their results as members, which the free functions read after the traversal; the
 * pointers found hold no count of their own. Insertion hands the traits over through the shared
 * ClipartCreationContext before Word creates the control.
 */
#include "ClipartShape.h"

#include "ClipartCreationContext.h"
#include "ReportClipart.h"

#include "com/Activation.h"
#include "com/Bstr.h"
#include "com/ComError.h"
#include "com/DispatchProxy.h"
#include "com/HGlobal.h"
#include "gdi/Gdi.h"
#include "officebridge/OfficeBridge.h"
#include "skandor_addin/word/WordCalls.h"
#include "skandor_logic/ReportClipartScheme.h"
#include "skandor_logic/ReportDataProvider.h"
#include "word/Word.h"

#include <algorithm>

namespace quarnet
{
namespace
{
using namespace word::dispid;
using wordcall::Arg;

// A floating shape's OLE format (the word processor's Shape numbering).
constexpr DISPID kShapeOLEFormat = 500;

// Stays at 96 when no screen context can be made and is at least 1 otherwise, so the conversions
// get a positive resolution.
int ScreenDpiX()
{
    int dpi = 96;
    if (HDC screen = CreateCompatibleDC(nullptr))
    {
        dpi = std::max(1, GetDeviceCaps(screen, LOGPIXELSX));
        DeleteDC(screen);
    }
    return dpi;
}

// The class name the OLE format names, or nothing (no error) when the shape has no OLE format.
bool ClassTypeOf(IDispatch* shape, DISPID oleFormatId, CComPtr<IDispatch>& format, CString& classType)
{
    VARIANT answer;
    VariantInit(&answer);
    const HRESULT hr = com::InvokeByDispid(shape, oleFormatId, DISPATCH_PROPERTYGET, nullptr, 0, &answer);
    if (FAILED(hr) || answer.vt != VT_DISPATCH || answer.pdispVal == nullptr)
    {
        // An answer of an unexpected type may own something, such as a string, so it is cleared on
        // this path.
        VariantClear(&answer);
        return false;
    }
    // Attach takes over the reference the answer holds without adding one, so the answer must not
    // be cleared afterwards.
    format.Attach(answer.pdispVal);
    classType = wordcall::Text(format, OLEFormatClassType);
    return true;
}
} // namespace

CString GetClipartClassName()
{
    LPOLESTR progId = nullptr;
    const HRESULT hr = ProgIDFromCLSID(CLSID_ThermoClipart, &progId);
    if (FAILED(hr) || progId == nullptr)
        _com_issue_error(FAILED(hr) ? hr : E_FAIL);
    // ProgIDFromCLSID allocates the string for its caller, so the text is copied before the block
    // is freed.
    const std::string text = com::Utf16ToUtf8(progId);
    CoTaskMemFree(progId);
    return CString(text.c_str());
}

// ---------------------------------------------------------------------------------------------

CRefcountPtr<CClipartShape> CClipartShape::FromInlineShape(IDispatch* inlineShape)
{
    return CRefcountPtr<CClipartShape>(new CClipartShape(inlineShape, true));
}

CRefcountPtr<CClipartShape> CClipartShape::FromShape(IDispatch* shape)
{
    return CRefcountPtr<CClipartShape>(new CClipartShape(shape, false));
}

// Compares the class name first, so an object of another class is not asked for its interface. The
// out pointer is written only on success, and a COM error on the way, even from looking up the
// class name, counts as no clipart; this lets a traversal pass over shapes it cannot read.
bool CClipartShape::GetControl(IComNativeReportClipart*& clipart) const
{
    try
    {
        CComPtr<IDispatch> format;
        CString classType;
        if (!ClassTypeOf(m_shape, m_inline ? DISPID(InlineShapeOLEFormat) : kShapeOLEFormat, format, classType) ||
            classType != GetClipartClassName())
            return false;
        CComPtr<IDispatch> object = wordcall::Object(format, OLEFormatObject);
        CComPtr<IComReportClipart> control;
        if (FAILED(object->QueryInterface(IID_IComReportClipart, reinterpret_cast<void**>(&control))) || !control)
            return false;
        void* native = nullptr;
        if (FAILED(control->GetNativeClipartInterface(&native)) || native == nullptr)
            return false;
        // The interface came back as a void pointer, so it has to be exactly an
        // IComNativeReportClipart pointer for this cast to hold.
        clipart = static_cast<IComNativeReportClipart*>(native);
        clipart->Release(); // the count never keeps the control: the document does
        return true;
    }
    catch (const _com_error&)
    {
        return false;
    }
}

void CClipartShape::Delete()
{
    // Inline and floating shapes number the same members differently, so the id follows m_inline.
    wordcall::Method(m_shape, m_inline ? DISPID(InlineShapeDelete) : DISPID(ShapeDelete));
}

void CClipartShape::GetSize(float& width, float& height) const
{
    VARIANT answer;
    VariantInit(&answer);
    auto read = [&](DISPID id)
    {
        // The same variant serves both reads, which is why it is cleared after its number is taken
        // out.
        wordcall::Invoke(m_shape, id, DISPATCH_PROPERTYGET, {}, &answer);
        VARIANT number;
        VariantInit(&number);
        if (FAILED(VariantChangeType(&number, &answer, 0, VT_R4)))
            _com_issue_error(DISP_E_TYPEMISMATCH);
        VariantClear(&answer);
        return number.fltVal;
    };
    // The width is written before the height is read, so a failure on the height leaves the new
    // width in place.
    width = read(m_inline ? DISPID(InlineShapeWidth) : DISPID(ShapeWidth));
    height = read(m_inline ? DISPID(InlineShapeHeight) : DISPID(ShapeHeight));
}

void CClipartShape::GetScreenRect(IDispatch* window, long* left, long* top, long* width, long* height) const
{
    LONG measures[4] = {0, 0, 0, 0};
    // Wraps one slot of the measures as a by-reference long, which Word fills during the call; the
    // array has to outlive that call.
    auto out = [&](int i)
    {
        Arg arg;
        arg.v.vt = VT_I4 | VT_BYREF;
        arg.v.plVal = &measures[i];
        return arg;
    };
    // GetPoint takes a range or a floating shape, so an inline shape is represented by its range.
    CComPtr<IDispatch> object = m_inline ? wordcall::Object(m_shape, InlineShapeRange) : CComPtr<IDispatch>(m_shape);
    wordcall::Method(window, WindowGetPoint, {out(0), out(1), out(2), out(3), Arg(object.p)});
    if (left)
        *left = measures[0];
    if (top)
        *top = measures[1];
    // A caller that wants just the position is spared the reads of the size and the zoom.
    if (!width && !height)
        return;
    // The size comes from the shape itself at the window's zoom.
    float w = 0, h = 0;
    GetSize(w, h);
    const long zoom = wordcall::Long(wordcall::Object(wordcall::Object(window, WindowView), ViewZoom), ZoomPercentage);
    const int dpi = ScreenDpiX();
    // The zoom is a percentage and the fraction is cut off: 33 device pixels at zoom 150 give
    // 49.5, so 49.
    if (width)
        *width = static_cast<long>(static_cast<double>(Word::WordPixelToDevicePixel(w, dpi)) * zoom / 100.0);
    if (height)
        *height = static_cast<long>(static_cast<double>(Word::WordPixelToDevicePixel(h, dpi)) * zoom / 100.0);
}

// ---------------------------------------------------------------------------------------------

int CReportClipartCounter::OnClipart(IComNativeReportClipart* clipart, CClipartShape*)
{
    if (clipart->GetTraits()->GetId() == m_id)
        ++m_count;
    return 1;
}

namespace
{
// An image index of -1 matches any image of the id. The traits are borrowed from the control and
// used at once.
bool Matches(IComNativeReportClipart* clipart, const CString& id, int imageIndex)
{
    const CReportClipartTraits* traits = clipart->GetTraits();
    return traits->GetId() == id && (imageIndex == -1 || traits->GetImageIndex() == imageIndex);
}
} // namespace

// The zero on a match stops the traversal, so the first clipart in traversal order is the one
// kept.
int CReportClipartFinder::OnClipart(IComNativeReportClipart* clipart, CClipartShape*)
{
    if (!Matches(clipart, m_id, m_imageIndex))
        return 1;
    m_found = clipart;
    return 0;
}

int CReportClipartMultiFinder::OnClipart(IComNativeReportClipart* clipart, CClipartShape*)
{
    if (Matches(clipart, m_id, m_imageIndex))
        m_found.push_back(clipart);
    return 1;
}

CReportClipartFillerBase::CReportClipartFillerBase(IReportFrameData* frameData) : m_frameData(frameData) {}

CReportClipartFillerBase::~CReportClipartFillerBase() = default;

// A pair not seen before starts at 0 in the map, so successive calls for one pair give 0, 1, 2.
// The counts live as long as the filler, so one filler has to serve all ranges that are to be
// numbered together.
int CReportClipartFillerBase::NextOccurrence(const CString& clipartId, int imageIndex)
{
    return m_occurrences[{std::string(clipartId.GetString()), imageIndex}]++;
}

// Builds a request from the clipart's traits, pixel size and editor data, lets the frame data
// write the picture into a memory stream, and passes the result to SetFrame. Without frame data or
// a picture the clipart still gets its frame id, occurrence and size, with a null image.
void CReportClipartFillerBase::Fill(const CString& frameId, int imageIndex, IComNativeReportClipart* clipart,
                                    CClipartShape* shape)
{
    CComPtr<::IStream> stream;
    const HRESULT made = CreateStreamOnHGlobal(nullptr, TRUE, &stream);
    if (FAILED(made) || !stream)
        _com_issue_error(FAILED(made) ? made : E_OUTOFMEMORY);
    float width = 0, height = 0;
    shape->GetSize(width, height);
    const int dpi = ScreenDpiX();
    const SIZE pixels{Word::WordPixelToDevicePixel(width, dpi), Word::WordPixelToDevicePixel(height, dpi)};
    const CReportClipartTraits* traits = clipart->GetTraits();
    CReportFrameDataImageParams::Traits requested;
    requested.clipartId = traits->GetId();
    requested.options = traits->GetOptions();
    requested.allowedOptions = traits->GetAllowedOptions();
    requested.infraredImageIndex = imageIndex;
    // Counted by the clipart's own image index, not by the imageIndex argument, which goes just
    // into the request. The count also advances when no picture is delivered, so later occurrences
    // keep their numbers.
    const int occurrence = NextOccurrence(traits->GetId(), traits->GetImageIndex());
    CReportFrameDataImageParams params(requested, occurrence, pixels);
    params.SetEditorData(clipart->GetEditorData());
    ::IStream* image = nullptr;
    if (m_frameData && m_frameData->GetImage(params, stream))
    {
        LARGE_INTEGER zero{};
        // Writing the picture leaves the stream's position behind the data, so it is set back for
        // SetFrame to read from the start.
        const HRESULT rewound = stream->Seek(zero, STREAM_SEEK_SET, nullptr);
        if (FAILED(rewound))
            _com_issue_error(rewound);
        image = stream;
    }
    clipart->SetFrame(frameId, occurrence, pixels.cx, pixels.cy, image);
}

int CReportClipartSingleFiller::OnClipart(IComNativeReportClipart* clipart, CClipartShape* shape)
{
    // The image index selects the clipart, but the request asks for image 0 of the frame.
    if (clipart->GetTraits()->GetImageIndex() == m_imageIndex)
        Fill(m_frameId, 0, clipart, shape);
    return 1;
}

int CReportClipartMultiFiller::OnClipart(IComNativeReportClipart* clipart, CClipartShape* shape)
{
    // With two frame ids, index 1 takes the second, while 2 or -1 takes the empty id; the clipart
    // is filled in each case.
    const int index = clipart->GetTraits()->GetImageIndex();
    const CString frameId = index >= 0 && size_t(index) < m_frameIds.size() ? m_frameIds[size_t(index)] : CString();
    Fill(frameId, index, clipart, shape);
    return 1;
}

int CReportClipartCleaner::OnClipart(IComNativeReportClipart* clipart, CClipartShape*)
{
    clipart->Clear();
    return 1;
}

// ---------------------------------------------------------------------------------------------

namespace
{
bool VisitShapes(IDispatch* shapes, DISPID countId, DISPID itemId, IClipartEnumerator& operation);

// A shape that is itself a clipart ends the descent here. Otherwise its text goes through
// TraverseCliparts, which may come back to this function for shapes anchored there, and then its
// group members are visited.
bool VisitShape(IDispatch* shape, IClipartEnumerator& operation)
{
    CRefcountPtr<CClipartShape> wrapped = CClipartShape::FromShape(shape);
    IComNativeReportClipart* clipart = nullptr;
    if (wrapped->GetControl(clipart))
        return operation.OnClipart(clipart, wrapped) != 0;
    CComPtr<IDispatch> frame = wordcall::Object(shape, ShapeTextFrame);
    if (wordcall::Long(frame, TextFrameHasText) != 0 &&
        !TraverseCliparts(wordcall::Object(frame, TextFrameTextRange), operation))
        return false;
    CComPtr<IDispatch> items;
    // The helper's result is attached, so its reference is released here; null means there are no
    // members to visit.
    items.Attach(Word::SafeGetGroupItems(shape));
    return !items || VisitShapes(items, GroupItemsCount, GroupItemsItem, operation);
}

// Visits the shapes of a collection (a shape range or a group's items) in order; false when the
// operation stopped.
bool VisitShapes(IDispatch* shapes, DISPID countId, DISPID itemId, IClipartEnumerator& operation)
{
    // Word's collections count from 1. The count is read once, so an operation must not add or
    // delete shapes during the visit, or the indexes would no longer fit.
    const long count = wordcall::Long(shapes, countId);
    for (long i = 1; i <= count; ++i)
        if (!VisitShape(wordcall::Object(shapes, itemId, {Arg(i)}), operation))
            return false;
    return true;
}
} // namespace

bool TraverseCliparts(IDispatch* range, IClipartEnumerator& operation)
{
    CComPtr<IDispatch> inlineShapes = wordcall::Object(range, RangeInlineShapes);
    const long inlineCount = wordcall::Long(inlineShapes, InlineShapesCount);
    for (long i = 1; i <= inlineCount; ++i)
    {
        CRefcountPtr<CClipartShape> wrapped =
            CClipartShape::FromInlineShape(wordcall::Object(inlineShapes, InlineShapesItem, {Arg(i)}));
        IComNativeReportClipart* clipart = nullptr;
        // A shape without a clipart goes on to the next one; just a zero from the operation ends
        // the loop.
        if (wrapped->GetControl(clipart) && operation.OnClipart(clipart, wrapped) == 0)
            return false;
    }
    CComPtr<IDispatch> shapes;
    shapes.Attach(Word::SafeGetShapeRange(range));
    return !shapes || VisitShapes(shapes, ShapesCount, ShapesItem, operation);
}

int CountCliparts(IDispatch* range, const CString& clipartId)
{
    CReportClipartCounter counter(clipartId);
    // The result can be ignored because the counter does not stop a traversal.
    TraverseCliparts(range, counter);
    return counter.GetCount();
}

bool FindClipart(IDispatch* range, const CString& clipartId, int imageIndex, IComNativeReportClipart*& clipart)
{
    CReportClipartFinder finder(clipartId, imageIndex);
    // Emptied first, so the caller holds null rather than an old pointer if the traversal raises
    // an error.
    clipart = nullptr;
    TraverseCliparts(range, finder);
    clipart = finder.GetFound();
    return clipart != nullptr;
}

bool FindCliparts(IDispatch* range, const CString& clipartId, int imageIndex,
                  std::vector<IComNativeReportClipart*>& cliparts)
{
    CReportClipartMultiFinder finder(clipartId, imageIndex);
    TraverseCliparts(range, finder);
    // The swap replaces what the caller's list held, and an error during the traversal leaves that
    // list as it was.
    cliparts.swap(finder.GetFound());
    return !cliparts.empty();
}

void ClearCliparts(IDispatch* range)
{
    CReportClipartCleaner cleaner;
    TraverseCliparts(range, cleaner);
}

CComPtr<IDispatch> InsertClipartShape(IDispatch* range, const CReportClipartTraits& traits)
{
    // Must come before the insertion: Word creates the control by its class id and passes no
    // traits, so they have to be waiting in the context.
    ClipartCreationContext::Instance().SetNextTraits(traits);
    const Arg missing = Arg::Missing();
    // The arguments are positional: the class name comes first, the six file, link and icon
    // arguments are left out, and the range is the eighth.
    return wordcall::Object(
        wordcall::Object(range, RangeInlineShapes), InlineShapesAddOLEObject,
        {Arg(GetClipartClassName()), missing, missing, missing, missing, missing, missing, Arg(range)});
}

// Judges by the class name alone without reaching the control, so it can be true where GetControl
// fails. Unlike GetControl, it lets COM errors through.
bool IsClipartInlineShape(IDispatch* inlineShape)
{
    CComPtr<IDispatch> format;
    CString classType;
    return ClassTypeOf(inlineShape, InlineShapeOLEFormat, format, classType) && classType == GetClipartClassName();
}

bool IsClipartShape(IDispatch* shape)
{
    CComPtr<IDispatch> format;
    CString classType;
    return ClassTypeOf(shape, kShapeOLEFormat, format, classType) && classType == GetClipartClassName();
}
} // namespace quarnet
