/*
 * Drives an automation component through late-bound calls to open a FLIR image, fetch and write it
 * back, and answer queries about it. Open is the central path: it selects and opens the image,
 * reads its size, pulls the raw values while three object parameters are held at 1, restores those
 * parameters, and passes the values to NormalizeValues. That step maps them to 0 to 255 and
 * records one pixel per level, which FillConversionTable later uses to ask for temperatures. Calls
 * are packed by Args and sent by Invoke, which turns a failed HRESULT into an exception. Value
 * mode and image size are shared state, so the order of the steps in Open matters.
 */
#include "kalo/formats/flir_nec/FlirIRImage.h"

#include "basalt/ConversionTable.h"
#include "basalt/OleDate.h"
#include "basalt/Utils.h"
#include "com/Activation.h"
#include "com/ComError.h"
#include "com/DispatchProxy.h"

#include <climits>
#include <cmath>
#include <cstdlib>
#include <ctime>

namespace quarnet
{

const CLSID CLSID_FlirImageComponent = {0x6E0C5A4B, 0x3F2D, 0x4A71, {0x9B, 0x8E, 0x1C, 0x2D, 0x3E, 0x4F, 0x5A, 0x6B}};

namespace
{

// The arguments of one call, in their natural order; owns what it allocated.
class Args
{
public:
    Args() = default;
    Args(const Args&) = delete;
    Args& operator=(const Args&) = delete;
    ~Args()
    {
        // VariantClear frees the BSTRs made by Text and Bstr. For a by-reference entry it leaves
        // the target alone, which stays the caller's.
        for (VARIANT& v : m_values)
            VariantClear(&v);
    }

    Args& Short(int value)
    {
        VARIANT& v = Add();
        v.vt = VT_I2;
        // Only the low 16 bits are sent, so value has to lie in -32768 to 32767.
        v.iVal = static_cast<SHORT>(value);
        return *this;
    }
    Args& Long(LONG value)
    {
        VARIANT& v = Add();
        v.vt = VT_I4;
        v.lVal = value;
        return *this;
    }
    Args& Double(double value)
    {
        VARIANT& v = Add();
        v.vt = VT_R8;
        v.dblVal = value;
        return *this;
    }
    Args& Text(const CString& text)
    {
        // The string is allocated before the slot is added, so a failed allocation throws without
        // leaving a half-filled argument behind.
        BSTR bstr = quarnet::com::BstrFromString(std::string_view(text.GetString(), text.GetLength()));
        if (!bstr)
            throw _com_error(E_OUTOFMEMORY);
        VARIANT& v = Add();
        v.vt = VT_BSTR;
        v.bstrVal = bstr;
        return *this;
    }
    Args& Bstr(BSTR text)
    {
        // Copied by length, so embedded nulls survive. A null source has length 0 and is passed as
        // an empty string.
        BSTR copy = SysAllocStringLen(text, SysStringLen(text));
        if (!copy)
            throw _com_error(E_OUTOFMEMORY);
        VARIANT& v = Add();
        v.vt = VT_BSTR;
        v.bstrVal = copy;
        return *this;
    }
    Args& ShortRef(SHORT* target)
    {
        // The component writes through this pointer during the call, so target has to outlive it.
        VARIANT& v = Add();
        v.vt = VT_BYREF | VT_I2;
        v.piVal = target;
        return *this;
    }
    Args& DoubleRef(double* target)
    {
        VARIANT& v = Add();
        v.vt = VT_BYREF | VT_R8;
        v.pdblVal = target;
        return *this;
    }

    VARIANT* Data() { return m_values.empty() ? nullptr : m_values.data(); }
    UINT Count() const { return static_cast<UINT>(m_values.size()); }

private:
    // The returned reference points into the vector and is good only until the next Add. Each
    // builder method fills its slot before returning.
    VARIANT& Add()
    {
        m_values.emplace_back();
        VariantInit(&m_values.back());
        return m_values.back();
    }
    std::vector<VARIANT> m_values;
};

// A call's result, freed when it goes.
struct Result : VARIANT
{
    // Starting as VT_EMPTY makes the destructor's clear valid even when the call fails before
    // writing a result.
    Result() { VariantInit(this); }
    ~Result() { VariantClear(this); }
    Result(const Result&) = delete;
    Result& operator=(const Result&) = delete;
};

// One call by dispatch id; a failure raises _com_error with the component's error object.
void Invoke(IDispatch* dispatch, DISPID id, WORD flags, Args& args, VARIANT* result = nullptr)
{
    // Methods that do not test m_dispatch themselves end up here without a component, and raise
    // E_POINTER.
    if (!dispatch)
        throw _com_error(E_POINTER);
    // Receives a result the caller did not ask for, so that whatever it owns is still freed.
    Result ignored;
    const HRESULT hr =
        quarnet::com::InvokeByDispid(dispatch, id, flags, args.Data(), args.Count(), result ? result : &ignored);
    if (FAILED(hr))
        _com_issue_errorex(hr, dispatch, IID_IDispatch);
}

void Invoke(IDispatch* dispatch, DISPID id, WORD flags, VARIANT* result = nullptr)
{
    // The other overload takes the arguments by non-const reference, so an empty list needs a
    // named object.
    Args none;
    Invoke(dispatch, id, flags, none, result);
}

// A result of the given type; one the component answers in another type that cannot be
// converted is a component fault.
VARIANT Converted(const VARIANT& value, VARTYPE type)
{
    // The caller owns what is returned. Numbers need no clearing, but a VT_BSTR has to be cleared
    // or handed on, as AsText and FetchImageString do.
    VARIANT out;
    VariantInit(&out);
    if (FAILED(VariantChangeType(&out, &value, 0, type)))
        throw _com_error(DISP_E_TYPEMISMATCH);
    return out;
}

LONG AsLong(const VARIANT& value)
{
    // VARIANT_TRUE comes back as -1, the value OpenImage and Save compare with.
    if ((value.vt & ~VT_BYREF) == VT_BOOL)
        return (value.vt & VT_BYREF) ? *value.pboolVal : value.boolVal;
    return Converted(value, VT_I4).lVal;
}

double AsDouble(const VARIANT& value)
{
    return Converted(value, VT_R8).dblVal;
}

CString AsText(const VARIANT& value)
{
    // Tested before the conversion because VT_NULL cannot be changed to a string and would raise a
    // type mismatch.
    if (value.vt == VT_EMPTY || value.vt == VT_NULL)
        return CString();
    VARIANT text = Converted(value, VT_BSTR);
    CString result = quarnet::com::StringFromBstr(text.bstrVal);
    // The converted BSTR is owned here and is cleared once StringFromBstr has read it.
    VariantClear(&text);
    return result;
}

// The leading decimal integer of a text; 0 for empty text or text that is no number.
int LeadingInteger(const CString& text)
{
    // strtol skips leading white space and stops at the first character that is no digit: "-20 C"
    // gives -20 and "1500.7" gives 1500.
    const long value = std::strtol(text.GetString(), nullptr, 10);
    // Where long is wider than int, a large number is clamped to the int range instead of losing
    // its high bits.
    return static_cast<int>(value < INT_MIN ? INT_MIN : value > INT_MAX ? INT_MAX : value);
}

} // namespace

// Keeps both interface pointers or neither: when the object offers no IDispatch, its only
// reference is released again. An instance without the component is still valid, and HasComponent
// then answers false.
CFlirIRImage::CFlirIRImage()
{
    InitializeCriticalSection(&m_lock);
    // -1 marks a level on which no pixel falls; the array has no initializer of its own.
    for (auto& pixel : m_levelPixels)
        pixel[0] = pixel[1] = -1;
    IUnknown* unknown = nullptr;
    if (SUCCEEDED(CoCreateInstance(CLSID_FlirImageComponent, nullptr, CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER,
                                   IID_IUnknown, reinterpret_cast<void**>(&unknown))) &&
        unknown)
    {
        IDispatch* dispatch = nullptr;
        if (SUCCEEDED(unknown->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&dispatch))) && dispatch)
        {
            m_unknown = unknown;
            m_dispatch = dispatch;
        }
        else
            unknown->Release();
    }
}

CFlirIRImage::~CFlirIRImage()
{
    // The dispatch interface goes first, then the object's other reference.
    if (m_dispatch)
        m_dispatch->Release();
    if (m_unknown)
        m_unknown->Release();
    m_values.clear();
    m_imageString = _bstr_t();
    DeleteCriticalSection(&m_lock);
}

// A level outside 0 to 255 gets the same (-1, -1) as an empty one. Both pointers are written
// without a test and must not be null.
void CFlirIRImage::GetLevelPixel(int level, int* column, int* row) const
{
    const bool inside = level >= 0 && level < kLevels;
    *column = inside ? m_levelPixels[level][0] : -1;
    *row = inside ? m_levelPixels[level][1] : -1;
}

bool CFlirIRImage::OpenImage(const CString& fileName)
{
    Args args;
    args.Text(fileName);
    Result result;
    Invoke(m_dispatch, dispidOpenImage, DISPATCH_METHOD, args, &result);
    // Only -1 counts as success. An empty result converts to 0 and so means failure.
    return AsLong(result) == -1;
}

// The number counts from 1, while the index in a path counts from 0.
void CFlirIRImage::SelectImage(int number)
{
    Args args;
    args.Long(number);
    Invoke(m_dispatch, dispidSelectImage, DISPATCH_METHOD, args);
}

double CFlirIRImage::GetObjectParameter(int index)
{
    Args args;
    args.Short(index);
    Result result;
    Invoke(m_dispatch, dispidObjectParameter, DISPATCH_PROPERTYGET, args, &result);
    return AsDouble(result);
}

void CFlirIRImage::PutObjectParameter(int index, double value)
{
    Args args;
    // The index comes first and the new value last, the natural order for an indexed property put.
    args.Short(index).Double(value);
    Invoke(m_dispatch, dispidObjectParameter, DISPATCH_PROPERTYPUT, args);
}

void CFlirIRImage::FetchImageString()
{
    Args args;
    // m_width and m_height must already hold the image size, so Open asks for the size before it
    // calls this.
    args.Text(CString()).Short(0).Short(0).Short(m_width).Short(m_height);
    Result result;
    Invoke(m_dispatch, dispidGetImageString, DISPATCH_METHOD, args, &result);
    // An empty string is kept rather than raised as an error; Open tests its length at the end.
    if (result.vt == VT_EMPTY || result.vt == VT_NULL)
    {
        m_imageString = _bstr_t();
        return;
    }
    VARIANT text = Converted(result, VT_BSTR);
    // The false makes m_imageString take over the BSTR without a copy, so text must not be cleared
    // here.
    m_imageString = _bstr_t(text.bstrVal, false);
}

void CFlirIRImage::FetchValues()
{
    // Cleared first so that a failure below does not leave the values of an earlier image in
    // place.
    m_values.clear();
    Args args;
    args.Bstr(m_imageString.GetBSTR());
    Result result;
    Invoke(m_dispatch, dispidStringToValues, DISPATCH_METHOD, args, &result);
    SAFEARRAY* array = nullptr;
    // Just these two forms of a float array are accepted. The array is borrowed from result, so
    // its elements have to be copied before result goes out of scope.
    if (result.vt == (VT_ARRAY | VT_R4))
        array = result.parray;
    else if (result.vt == (VT_BYREF | VT_ARRAY | VT_R4) && result.pparray)
        array = *result.pparray;
    if (!array)
        throw _com_error(DISP_E_TYPEMISMATCH);
    // A negative dimension counts as 0. An image of 320 x 240 needs 76800 elements; extra elements
    // in the array are ignored.
    const size_t count = static_cast<size_t>(std::max<short>(m_width, 0)) * std::max<short>(m_height, 0);
    // The array must hold the whole image; a shorter one is not read past its end.
    if (quarnet::com::SafeArrayElementCount(array) < count || SafeArrayGetElemsize(array) != sizeof(float))
        throw _com_error(DISP_E_BADINDEX);
    void* data = nullptr;
    const HRESULT hr = SafeArrayAccessData(array, &data);
    if (FAILED(hr))
        throw _com_error(hr);
    const float* floats = static_cast<const float*>(data);
    m_values.assign(floats, floats + count);
    // The array has to be unlocked before result is cleared, as a locked array cannot be
    // destroyed.
    SafeArrayUnaccessData(array);
}

// Which scale comes back depends on the current value mode: Open calls this once in mode 4 and
// once in mode 0.
void CFlirIRImage::GetScale(double* minimum, double* maximum)
{
    SHORT unused = 0;
    Args args;
    args.DoubleRef(minimum).DoubleRef(maximum).ShortRef(&unused);
    Invoke(m_dispatch, dispidGetScale, DISPATCH_METHOD, args);
}

BOOL CFlirIRImage::Open(const CString& path)
{
    if (!m_dispatch)
        return FALSE;
    CString fileName;
    int index = 0;
    SplitNameAndIndex(path, &fileName, &index);
    // INT_MAX has to be refused before the index + 1 below, which would overflow.
    if (index == INT_MAX)
        return FALSE; // no image number follows it
    SelectImage(index + 1);
    if (!OpenImage(fileName))
        return FALSE;
    {
        Args args;
        // The component writes the size straight into the members, and the fetches below rely on
        // it.
        args.ShortRef(&m_width).ShortRef(&m_height);
        Invoke(m_dispatch, dispidGetImageSize, DISPATCH_METHOD, args);
    }
    m_path = path;
    // The raw values are fetched with emissivity and both transmissions at 1.
    const double emissivity = SetObjectParameter(opEmissivity, 1.0);
    const double transmission = SetObjectParameter(opTransmission, 1.0);
    const double extOptTransmission = SetObjectParameter(opExtOptTransmission, 1.0);
    // Has to come before FetchValues, which sends this string to the component to be turned into
    // values.
    FetchImageString();
    SelectImage(index + 1);
    SetValueMode(4);
    FetchValues();
    // These put back the values returned by the earlier calls. One that already matches within
    // 1e-5 is not sent.
    SetObjectParameter(opEmissivity, emissivity);
    SetObjectParameter(opTransmission, transmission);
    SetObjectParameter(opExtOptTransmission, extOptTransmission);
    // Read while mode 4 is still set, because NormalizeValues maps this scale with the same offset
    // and span as the values.
    GetScale(&m_levelScaleMin, &m_levelScaleMax);
    NormalizeValues();
    SetValueMode(0);
    Invoke(m_dispatch, dispidRefresh, DISPATCH_METHOD);
    GetScale(&m_scaleMin, &m_scaleMax);
    return m_imageString.length() > 0;
}

// Works in two passes: the first finds the smallest and largest finite value, the second rewrites
// each value as (v - smallest) / span * 255. With values from 1000 to 3000, 2000 becomes 127.5 and
// is recorded under level 127.
void CFlirIRImage::NormalizeValues()
{
    for (auto& pixel : m_levelPixels)
        pixel[0] = pixel[1] = -1;
    // Bounded by both the image size and the vector, so a vector shorter than the image is not
    // overrun.
    const size_t count = std::min(m_values.size(), static_cast<size_t>(std::max<short>(m_width, 0)) *
                                                       static_cast<size_t>(std::max<short>(m_height, 0)));
    // Values that are no number (or infinite) take no part in the range and become level 0
    // without standing for it.
    bool any = false;
    float smallest = 0, largest = 0;
    for (size_t i = 0; i < count; ++i)
    {
        const float v = m_values[i];
        if (!std::isfinite(v))
            continue;
        if (!any || v < smallest)
            smallest = v;
        if (!any || v > largest)
            largest = v;
        any = true;
    }
    // An image whose values are all equal is one level: 0.
    const float span = largest - smallest;
    // The difference of two finite floats can overflow to infinity, as from -3e38 to 3e38; such an
    // image is also treated as one level.
    const bool spread = any && span > 0 && std::isfinite(span);
    // Not zero whenever the loop below runs, since a count above 0 needs a positive width.
    const int width = m_width;
    for (size_t i = 0; i < count; ++i)
    {
        const float v = m_values[i];
        if (!std::isfinite(v))
        {
            m_values[i] = 0;
            continue;
        }
        const float level = spread ? (v - smallest) / span * 255.0f : 0.0f;
        m_values[i] = level;
        // The fraction is dropped, so slot 254 covers 254 up to but not including 255, and slot
        // 255 takes only a level of exactly 255. The remainder keeps the index inside the array.
        const int slot = static_cast<int>(level) % kLevels;
        // A later pixel of the same level replaces an earlier one, so the last in row order stays.
        // At width 320, i = 645 is column 5, row 2.
        m_levelPixels[slot][0] = static_cast<int>(i % width);
        m_levelPixels[slot][1] = static_cast<int>(i / width);
    }
    if (spread)
    {
        // The scale may end up outside 0 to 255: with smallest 1000 and span 2000, a minimum of
        // 900 becomes -12.75.
        m_levelScaleMin = (m_levelScaleMin - smallest) / span * 255.0;
        m_levelScaleMax = (m_levelScaleMax - smallest) / span * 255.0;
    }
    else
        m_levelScaleMin = m_levelScaleMax = 0;
}

// Only stores the input; NormalizeValues has to be called afterwards to turn the values into
// levels.
void CFlirIRImage::SetValuesForTests(int width, int height, std::vector<float> values, double levelScaleMin,
                                     double levelScaleMax)
{
    m_width = static_cast<short>(width);
    m_height = static_cast<short>(height);
    m_values = std::move(values);
    m_levelScaleMin = levelScaleMin;
    m_levelScaleMax = levelScaleMax;
}

BOOL CFlirIRImage::Save(const CString& path)
{
    {
        Args args;
        args.Bstr(m_imageString.GetBSTR());
        // The stored image string goes back to the component before it is told to write the file.
        Invoke(m_dispatch, dispidSetImageString, DISPATCH_METHOD, args);
    }
    bool saved = false;
    {
        Args args;
        args.Text(path);
        Result result;
        Invoke(m_dispatch, dispidSaveImage, DISPATCH_METHOD, args, &result);
        saved = AsLong(result) == -1;
    }
    // Fetched again whether or not the file was written.
    FetchImageString();
    return saved ? TRUE : FALSE;
}

BOOL CFlirIRImage::IsSupported(const CString& path)
{
    // A file with no image or with several is refused before its extension is looked at.
    if (!m_dispatch || GetImageCount(path) != 1)
        return FALSE;
    CString extension;
    SplitName2(path, nullptr, &extension);
    extension.MakeLower();
    // For this extension the image count is not enough and the file must really open. The trial
    // uses the same component object as Open but fills none of the image members.
    if (extension == "jpg")
        return OpenImage(path) ? TRUE : FALSE;
    return TRUE;
}

int CFlirIRImage::GetImageCount(const CString& path)
{
    if (!m_dispatch)
        return 0;
    Args args;
    args.Text(path);
    Result result;
    Invoke(m_dispatch, dispidImageCount, DISPATCH_METHOD, args, &result);
    return AsLong(result);
}

// Index 0 is read as the camera name, 1 as the serial number, and 6 and 7 as the ends of the full
// range.
CString CFlirIRImage::GetCameraInfo(int index)
{
    Args args;
    args.Short(index);
    Result result;
    Invoke(m_dispatch, dispidCameraInfo, DISPATCH_PROPERTYGET, args, &result);
    return AsText(result);
}

CString CFlirIRImage::GetCameraName()
{
    // The test gives empty text without a component, where GetCameraInfo alone would raise.
    return m_dispatch ? GetCameraInfo(0) : CString();
}

CString CFlirIRImage::GetSerialNumber()
{
    return m_dispatch ? GetCameraInfo(1) : CString();
}

double CFlirIRImage::GetTimestamp()
{
    if (!m_dispatch)
        return 0;
    Result result;
    Invoke(m_dispatch, dispidImageTime, DISPATCH_METHOD, &result);
    const double time = AsDouble(result);
    // Beyond any calendar the conversion can split: no date.
    if (!std::isfinite(time) || std::fabs(time) > 1e13)
        return 0;
    // Whole seconds and the rest are split toward zero: 1000.25 gives 1000 and 250 ms, -1.5 gives
    // -1 and -500 ms.
    const double seconds = std::trunc(time);
    const int milliseconds = static_cast<int>(std::trunc((time - seconds) * 1000.0));
    const time_t whole = static_cast<time_t>(seconds);
    double date = 0;
    std::tm utc{};
    // The time of day is added as a fraction of 86400000 ms, so 06:00:00 adds 0.25. A failed split
    // or day number leaves the date at 0.
    if (gmtime_r(&whole, &utc) && OleDayNumber(utc.tm_year + 1900, utc.tm_mon + 1, utc.tm_mday, &date))
        date += ((utc.tm_hour * 60 + utc.tm_min) * 60 + utc.tm_sec) * 1000 / 86400000.0;
    else
        date = 0;
    AddToOleDate(&date, 0, 0, milliseconds);
    return date;
}

// Both ends are whole numbers taken from the start of a text, and a text without one counts as 0.
// The outputs are written even when the comparison then answers FALSE, but not when the component
// is missing.
BOOL CFlirIRImage::GetFullRange(double* minimum, double* maximum)
{
    if (!m_dispatch)
        return FALSE;
    *minimum = LeadingInteger(GetCameraInfo(6));
    *maximum = LeadingInteger(GetCameraInfo(7));
    return *maximum > *minimum ? TRUE : FALSE;
}

double CFlirIRImage::SetObjectParameter(int index, double value)
{
    if (!m_dispatch)
        return 0.0;
    const double previous = GetObjectParameter(index);
    // Written as a negation so that a current value that is NaN, which fails the comparison, is
    // still overwritten.
    if (!(std::fabs(previous - value) <= 1e-5))
        PutObjectParameter(index, value);
    return previous;
}

// A mode equal to the cached one costs no call; the initial -1 lets the first real mode through.
// The emissivity is written back with PutObjectParameter because SetObjectParameter would skip an
// unchanged value.
void CFlirIRImage::SetValueMode(int mode)
{
    if (mode == m_valueMode)
        return;
    if (!m_dispatch)
        throw _com_error(E_POINTER);
    m_valueMode = mode;
    {
        Args args;
        args.Short(mode);
        Invoke(m_dispatch, dispidValueMode, DISPATCH_PROPERTYPUT, args);
    }
    // Writing a parameter back makes the component apply the new mode.
    PutObjectParameter(opEmissivity, GetObjectParameter(opEmissivity));
}

void CFlirIRImage::SetScale(double minimum, double maximum)
{
    // Only the temperature scale changes here; the level scale keeps what Open worked out.
    m_scaleMin = minimum;
    m_scaleMax = maximum;
    Args args;
    args.Short(0).Double(minimum).Double(maximum).Short(0);
    Invoke(m_dispatch, dispidSetScale, DISPATCH_METHOD, args);
}

void CFlirIRImage::FillConversionTable(CConversionTable& table)
{
    // Points the table held before are dropped.
    table = CConversionTable();
    // The temperatures are asked for in mode 0, so a different current mode has to be changed
    // first.
    SetValueMode(0);
    const size_t width = static_cast<size_t>(std::max<short>(m_width, 0));
    for (int level = 0; level < kLevels; ++level)
    {
        const int column = m_levelPixels[level][0], row = m_levelPixels[level][1];
        if (column < 0 || row < 0)
            continue;
        SHORT unused = 0;
        Args args;
        args.Short(column).Short(row).ShortRef(&unused);
        Result result;
        Invoke(m_dispatch, dispidPixelTemperature, DISPATCH_PROPERTYGET, args, &result);
        const double temperature = AsDouble(result);
        // Reverses the split made in NormalizeValues: column 5, row 2 at width 320 is element 645
        // again.
        const size_t at = static_cast<size_t>(row) * width + static_cast<size_t>(column);
        // A temperature that is no number would break the table's order.
        if (!std::isfinite(temperature) || at >= m_values.size())
            continue;
        // This is the pixel's own fractional level, such as 127.5, not the slot number 127, so it
        // matches the temperature of that very pixel.
        const double value = m_values[at];
        table.AddPoint(CConversionTable::e_Forward, value, temperature);
        table.AddPoint(CConversionTable::e_Reverse, temperature, value);
    }
}

} // namespace quarnet
