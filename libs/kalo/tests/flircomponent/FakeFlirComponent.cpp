/*
 * Plays the component in-process: COM creates a FakeObject through the one static class factory,
 * and calls reach its methods through a dispatch table. Each such method first logs itself through
 * Record, which can also make it fail on demand, and then answers from the state that
 * FakeComponent() returns. Files, parameters and the call log are shared by all objects, while the
 * selected image, the open image and the value mode belong to one object. An image has to be
 * selected before the file is opened, because opening is what applies the selection. Pixel values
 * travel in two steps: GetImageString hands out a text token and StringToValues turns it into an
 * array.
 */
#include "kalo/tests/flircomponent/FakeFlirComponent.h"

#include "com/Activation.h"
#include "com/AtlDispatch.h"
#include "com/ErrorInfo.h"
#include "kalo/formats/flir_nec/FlirIRImage.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <fstream>
#include <iterator>

namespace quarnet::test
{

// A kind of 0 matches every call of the id; the real DISPATCH_ flags are nonzero, so 0 is free for
// this. The kind matters for 548, where reading and writing a parameter share one id.
int FakeComponentState::CountCalls(int dispid, int kind) const
{
    return static_cast<int>(std::count_if(calls.begin(), calls.end(),
                                          [&](const FakeCall& c)
                                          { return c.dispid == dispid && (kind == 0 || c.kind == kind); }));
}

FakeComponentState& FakeComponent()
{
    // Created at first use and never replaced, so references stay valid when a registration resets
    // the contents by assignment. Only the creation is thread-safe; later access takes no lock, so
    // calls must not overlap.
    static FakeComponentState state;
    return state;
}

namespace
{

std::string Text(BSTR text)
{
    return std::string(quarnet::com::StringFromBstr(text).GetString());
}

// The key of the file a path names: the path itself, or the key a stand-in file on disk holds.
std::string Resolve(const std::string& path)
{
    // A known path wins without a look at the disk, so an entry answers even if no such file
    // exists.
    const auto& files = FakeComponent().files;
    if (files.count(path))
        return path;
    std::ifstream in(path, std::ios::binary);
    std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The marker is five characters long, hence substr(5). The whole rest of the file must equal a
    // key, so even a trailing line break would make it unknown. A missing file reads as empty
    // content and ends in the empty result below.
    if (content.rfind("FAKE:", 0) == 0 && files.count(content.substr(5)))
        return content.substr(5);
    return std::string();
}

class FakeObject final : public IDispatchImpl<FakeObject, IDispatch>
{
public:
    // The count lives in the shared state, which a new registration resets. An object that
    // outlives its registration would therefore be subtracted from the next one's fresh count.
    FakeObject() { ++FakeComponent().liveObjects; }
    ~FakeObject() { --FakeComponent().liveObjects; }

    // The ids here must equal the ones the methods pass to Record; otherwise CountCalls and
    // failingDispid would work on a different id than the one the caller used.
    BEGIN_DISP_TABLE(FakeObject)
    DISP_TABLE_METHOD_BOOL(518, "OpenImage", &FakeObject::OpenImage)
    DISP_TABLE_METHOD_BOOL(534, "SaveImage", &FakeObject::SaveImage)
    DISP_TABLE_PROPGET(548, "ObjectParameter", &FakeObject::get_ObjectParameter)
    DISP_TABLE_PROPPUT(548, "ObjectParameter", &FakeObject::put_ObjectParameter)
    DISP_TABLE_PROPGET(549, "CameraInfo", &FakeObject::get_CameraInfo)
    DISP_TABLE_METHOD(555, "ImageTime", &FakeObject::ImageTime)
    DISP_TABLE_METHOD(567, "SetScale", &FakeObject::SetScale)
    DISP_TABLE_METHOD(568, "GetScale", &FakeObject::GetScale)
    DISP_TABLE_METHOD(575, "SelectImage", &FakeObject::SelectImage)
    DISP_TABLE_METHOD(580, "ImageCount", &FakeObject::ImageCount)
    DISP_TABLE_METHOD(586, "GetImageSize", &FakeObject::GetImageSize)
    DISP_TABLE_METHOD(598, "GetImageString", &FakeObject::GetImageString)
    DISP_TABLE_METHOD_BOOL(602, "SetImageString", &FakeObject::SetImageString)
    DISP_TABLE_PROPGET(609, "PixelTemperature", &FakeObject::get_PixelTemperature)
    DISP_TABLE_PROPPUT(616, "ValueMode", &FakeObject::put_ValueMode)
    DISP_TABLE_METHOD(630, "StringToValues", &FakeObject::StringToValues)
    DISP_TABLE_METHOD(-550, "Refresh", &FakeObject::Refresh)
    END_DISP_TABLE()

    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override
    {
        if (!ppv)
            return E_POINTER;
        if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IDispatch))
        {
            *ppv = static_cast<IDispatch*>(this);
            AddRef();
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return ++m_refs; }
    STDMETHODIMP_(ULONG) Release() override
    {
        // The count is kept in a local because m_refs no longer exists after the delete.
        const ULONG left = --m_refs;
        if (left == 0)
            delete this;
        return left;
    }

    HRESULT OpenImage(BSTR path, VARIANT_BOOL* result)
    {
        if (HRESULT hr = Record(518, DISPATCH_METHOD, {}, Text(path)); FAILED(hr))
            return hr;
        auto found = State().files.find(Resolve(Text(path)));
        // Selection counts from 1 and m_image from 0: with five images, selecting 4 opens index 3,
        // and selecting 6 fails. The end() test comes first because the size is read through the
        // iterator. A failed open is reported in the result, not the HRESULT, and leaves the
        // previously open image in place.
        const bool ok = found != State().files.end() && m_selected >= 1 &&
                        m_selected <= static_cast<LONG>(found->second.images.size());
        if (ok)
        {
            m_file = found->first;
            m_image = m_selected - 1;
        }
        *result = ok ? VARIANT_TRUE : VARIANT_FALSE;
        return S_OK;
    }
    HRESULT SaveImage(BSTR path, VARIANT_BOOL* result)
    {
        if (HRESULT hr = Record(534, DISPATCH_METHOD, {}, Text(path)); FAILED(hr))
            return hr;
        // The path is noted even if the save then fails, so savedPaths lists attempts that got
        // past Record.
        State().savedPaths.push_back(Text(path));
        const bool saved = File() && File()->saveSucceeds;
        // What it writes stands for the image it holds.
        if (saved)
            std::ofstream(Text(path), std::ios::binary) << "FAKE:" << m_file;
        *result = saved ? VARIANT_TRUE : VARIANT_FALSE;
        return S_OK;
    }
    HRESULT get_ObjectParameter(short index, double* value)
    {
        if (HRESULT hr = Record(548, DISPATCH_PROPERTYGET, {double(index)}); FAILED(hr))
            return hr;
        // The bounds follow the nine entries of the parameters array.
        if (index < 0 || index > 8)
            return E_INVALIDARG;
        *value = State().parameters[index];
        return S_OK;
    }
    HRESULT put_ObjectParameter(short index, double value)
    {
        if (HRESULT hr = Record(548, DISPATCH_PROPERTYPUT, {double(index), value}); FAILED(hr))
            return hr;
        if (index < 0 || index > 8)
            return E_INVALIDARG;
        // Written to the shared state, so every object sees it at once. Setting index 0 to 0.5,
        // with index 2 at 20, turns the answer for raw value 20 into 20 / 0.5 + 2 = 42.
        State().parameters[index] = value;
        return S_OK;
    }
    HRESULT get_CameraInfo(short index, BSTR* text)
    {
        if (HRESULT hr = Record(549, DISPATCH_PROPERTYGET, {double(index)}); FAILED(hr))
            return hr;
        std::string value;
        // With no open file, or for an index not listed here, the call still succeeds and gives an
        // empty text.
        if (const FakeFile* file = File())
            value = index == 0   ? file->cameraName
                    : index == 1 ? file->serial
                    : index == 6 ? file->rangeMin
                    : index == 7 ? file->rangeMax
                                 : std::string();
        *text = quarnet::com::BstrFromString(value);
        return S_OK;
    }
    HRESULT ImageTime(double* time)
    {
        if (HRESULT hr = Record(555, DISPATCH_METHOD, {}); FAILED(hr))
            return hr;
        const FakeImage* image = Image();
        *time = image ? image->time : 0;
        return S_OK;
    }
    HRESULT SetScale(short a, double minimum, double maximum, short b)
    {
        // Only recorded: GetScale keeps deriving its answer from the pixel values.
        return Record(567, DISPATCH_METHOD, {double(a), minimum, maximum, double(b)});
    }
    HRESULT GetScale(double* minimum, double* maximum, short* unused, short* result)
    {
        if (HRESULT hr = Record(568, DISPATCH_METHOD, {}); FAILED(hr))
            return hr;
        const FakeImage* image = Image();
        if (!image || image->values.empty())
            return E_UNEXPECTED;
        const auto [low, high] = std::minmax_element(image->values.begin(), image->values.end());
        // Mode 4 answers in raw values: 10 to 30 with an inset of 2 gives 12 to 28. An inset above
        // half the span turns the scale round, as 15 does with 25 to 15. Any other mode gives the
        // extremes as temperatures, without the inset.
        if (m_valueMode == 4)
        {
            *minimum = *low + State().levelScaleInset;
            *maximum = *high - State().levelScaleInset;
        }
        else
        {
            *minimum = State().Temperature(*low);
            *maximum = State().Temperature(*high);
        }
        *unused = 0;
        *result = 0;
        return S_OK;
    }
    HRESULT SelectImage(LONG number, LONG* result)
    {
        if (HRESULT hr = Record(575, DISPATCH_METHOD, {double(number)}); FAILED(hr))
            return hr;
        // Accepted unchecked and without touching the open image; the range is tested in
        // OpenImage.
        m_selected = number;
        *result = number;
        return S_OK;
    }
    HRESULT ImageCount(BSTR path, LONG* count)
    {
        if (HRESULT hr = Record(580, DISPATCH_METHOD, {}, Text(path)); FAILED(hr))
            return hr;
        auto found = State().files.find(Resolve(Text(path)));
        *count = found == State().files.end() ? 0 : static_cast<LONG>(found->second.images.size());
        return S_OK;
    }
    HRESULT GetImageSize(short* width, short* height)
    {
        if (HRESULT hr = Record(586, DISPATCH_METHOD, {}); FAILED(hr))
            return hr;
        // Without an open image the size is 0 x 0 and the call succeeds.
        const FakeImage* image = Image();
        *width = static_cast<short>(image ? image->width : 0);
        *height = static_cast<short>(image ? image->height : 0);
        return S_OK;
    }
    HRESULT GetImageString(BSTR, short a, short b, short width, short height, BSTR* text)
    {
        // The token is the file's key, a bar and the image index, such as "a.img|0". The requested
        // area is recorded but does not narrow what StringToValues returns.
        if (HRESULT hr = Record(598, DISPATCH_METHOD, {double(a), double(b), double(width), double(height)});
            FAILED(hr))
            return hr;
        *text = Image() ? quarnet::com::BstrFromString(m_file + "|" + std::to_string(m_image)) : nullptr;
        return S_OK;
    }
    HRESULT SetImageString(BSTR text, VARIANT_BOOL* result)
    {
        if (HRESULT hr = Record(602, DISPATCH_METHOD, {}, Text(text)); FAILED(hr))
            return hr;
        *result = VARIANT_TRUE;
        return S_OK;
    }
    HRESULT get_PixelTemperature(short column, short row, short*, double* temperature)
    {
        if (HRESULT hr = Record(609, DISPATCH_PROPERTYGET, {double(column), double(row)}); FAILED(hr))
            return hr;
        // Counted before the checks below, so failed questions count too, but not those Record
        // refused.
        ++State().pixelQueries;
        if (State().failTemperatures)
            return quarnet::com::ReportError(E_FAIL, "No temperature for this pixel.");
        const FakeImage* image = Image();
        if (!image || column < 0 || row < 0 || column >= image->width || row >= image->height)
            return E_INVALIDARG;
        // Rows are stored one after another: column 1, row 1 of a 3-wide image is entry 4. Only
        // mode 0 converts to a temperature; other modes return the raw value.
        const double value = image->values[static_cast<size_t>(row) * image->width + column];
        *temperature = m_valueMode == 0 ? State().Temperature(value) : value;
        return S_OK;
    }
    HRESULT put_ValueMode(short mode)
    {
        if (HRESULT hr = Record(616, DISPATCH_PROPERTYPUT, {double(mode)}); FAILED(hr))
            return hr;
        m_valueMode = mode;
        return S_OK;
    }
    HRESULT StringToValues(BSTR text, VARIANT* result)
    {
        if (HRESULT hr = Record(630, DISPATCH_METHOD, {}, Text(text)); FAILED(hr))
            return hr;
        const std::string s = Text(text);
        // Split at the last bar, so a bar within the key does no harm. The image comes from the
        // token alone, whatever this object has open.
        const size_t bar = s.rfind('|');
        if (bar == std::string::npos)
            return E_INVALIDARG;
        auto found = State().files.find(s.substr(0, bar));
        const size_t index = std::strtoul(s.c_str() + bar + 1, nullptr, 10);
        if (found == State().files.end() || index >= found->second.images.size())
            return E_INVALIDARG;
        const std::vector<float>& values = found->second.images[index].values;
        SAFEARRAY* array = SafeArrayCreateVector(VT_R4, 0, static_cast<ULONG>(values.size()));
        void* data = nullptr;
        SafeArrayAccessData(array, &data);
        std::copy(values.begin(), values.end(), static_cast<float*>(data));
        // Every access needs its matching unaccess, since a locked array cannot be destroyed. The
        // array then passes to the caller with the VARIANT, and VariantClear frees it.
        SafeArrayUnaccessData(array);
        VariantInit(result);
        result->vt = VT_ARRAY | VT_R4;
        result->parray = array;
        return S_OK;
    }
    HRESULT Refresh() { return Record(-550, DISPATCH_METHOD, {}); }

private:
    static FakeComponentState& State() { return FakeComponent(); }
    HRESULT Record(int dispid, int kind, std::vector<double> numbers, std::string text = std::string())
    {
        // Logged before the failure test, so a refused call still shows up in the counts. A
        // failing id of 0 refuses nothing, as no member in the table has that id.
        State().calls.push_back({dispid, kind, std::move(numbers), std::move(text)});
        if (State().failingDispid == dispid)
            return quarnet::com::ReportError(State().failingResult, "The component refused.");
        return S_OK;
    }
    const FakeFile* File() const
    {
        // Looked up anew on each use, so a test can change an entry, such as saveSucceeds, after
        // the file was opened.
        auto found = State().files.find(m_file);
        return found == State().files.end() ? nullptr : &found->second;
    }
    const FakeImage* Image() const
    {
        const FakeFile* file = File();
        // The range is checked again here: m_image is -1 until a first successful open, and the
        // test may have changed the list since.
        return file && m_image >= 0 && m_image < static_cast<int>(file->images.size()) ? &file->images[m_image]
                                                                                       : nullptr;
    }

    // Starts at 1, the reference CreateInstance holds and gives up.
    std::atomic<ULONG> m_refs{1};
    // Opening without a prior SelectImage takes the first image.
    LONG m_selected = 1;
    std::string m_file;
    int m_image = -1;
    int m_valueMode = 0;
};

class FakeFactory final : public IClassFactory
{
public:
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override
    {
        if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IClassFactory))
        {
            *ppv = static_cast<IClassFactory*>(this);
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    // Constant counts, because the factory is a static object that no Release may destroy;
    // QueryInterface can therefore skip AddRef.
    STDMETHODIMP_(ULONG) AddRef() override { return 2; }
    STDMETHODIMP_(ULONG) Release() override { return 1; }
    STDMETHODIMP CreateInstance(IUnknown* outer, REFIID riid, void** ppv) override
    {
        if (outer)
            return CLASS_E_NOAGGREGATION;
        auto* object = new FakeObject;
        const HRESULT hr = object->QueryInterface(riid, ppv);
        // Drops the creator's reference. After a successful query the count goes from 2 to 1 and
        // the caller owns the object; after a failed one it goes from 1 to 0 and the object
        // deletes itself.
        object->Release();
        return hr;
    }
    STDMETHODIMP LockServer(BOOL) override { return S_OK; }
};

FakeFactory g_factory;

} // namespace

FakeComponentRegistration::FakeComponentRegistration()
{
    // Everything a test sets in the state has to come after this, or it is lost.
    FakeComponent() = FakeComponentState();
    CoRegisterClassObject(CLSID_FlirImageComponent, &g_factory, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &m_cookie);
}

FakeComponentRegistration::~FakeComponentRegistration()
{
    // Ends the creation of new objects through this registration. The state stays as it is, so
    // tests can still read it or add files afterwards.
    CoRevokeClassObject(m_cookie);
}

} // namespace quarnet::test
