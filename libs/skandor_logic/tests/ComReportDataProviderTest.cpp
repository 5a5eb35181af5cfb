// The COM face of a provider: what it answers in text form, and how a provider's failures and
// refusals reach the caller.
#include "skandor_logic/ComReportDataProvider.h"

#include "com/Bstr.h"
#include "com/ComBSTR.h"
#include "com/ComError.h"
#include "com/ComPtr.h"
#include "com/HGlobal.h"
#include "com/Stream.h"
#include "skandor_logic/ReportClient.h"

#include <gtest/gtest.h>

#include <string>

namespace quarnet
{
namespace
{
// Two infrared pictures; each is drawn as a text naming what it was asked for.
class FakeFrameData : public IReportFrameData, public IRefCounterT<CRefCountMultiThreadModel>
{
public:
    // The limit is tested before the stream is touched, so an index above 1 gives 0 and leaves the
    // stream empty. For index 0 or 1 the answer is 1 with or without a stream; a null stream asks
    // about existence alone.
    int GetImage(const CReportFrameDataImageParams& params, ::IStream* stream) override
    {
        const CReportFrameDataImageParams::Traits& traits = params.GetTraits();
        if (traits.infraredImageIndex > 1)
            return 0;
        if (stream)
        {
            // The request is spelled out as one string, so a single comparison covers the traits,
            // object index, size and editor data. Options 5 of 7, image 1, object 2, 320 by 240
            // and "zoom=2" give "Infrared 5/7 ir1 #2 320x240 [zoom=2]".
            const std::string drawn = std::string(traits.clipartId.GetString()) + " " +
                                      std::to_string(traits.options) + "/" + std::to_string(traits.allowedOptions) +
                                      " ir" + std::to_string(traits.infraredImageIndex) + " #" +
                                      std::to_string(params.GetObjectIndex()) + " " +
                                      std::to_string(params.GetPictureSize().cx) + "x" +
                                      std::to_string(params.GetPictureSize().cy) + " [" +
                                      params.GetEditorData().GetString() + "]";
            ULONG written = 0;
            stream->Write(drawn.data(), ULONG(drawn.size()), &written);
        }
        return 1;
    }
    void GetFieldValues(CRefcountPtr<CReportFieldValueCollection>& out) override
    {
        out = new CReportFieldValueCollection;
        out->AddFieldValue(0, "IMG_FILENAME", 0, "Filename", "a.irsu");
    }
    void GetNotationsTableData(CRefcountPtr<CNotationsTableData>& out) override
    {
        out = new CNotationsTableData;
        out->Add(0, "Building", "Hall 3");
    }
};

// Knows one image key; notation schemes fail as unconvertible notations do.
class FakeProvider : public IReportDataProvider, public IRefCounterT<CRefCountMultiThreadModel>
{
public:
    CString GetId() override { return "Test.ReportDataProvider"; }
    CString GetDisplayName() override { return "Test"; }
    CString GetHomePage() override { return "https://example.org"; }
    int ShowSettings(CWnd*) override { return 1; }
    int ShowAbout(CWnd*) override { return 2; }
    void GetPolicyScheme(CRefcountPtr<CReportPolicyScheme>& out) override { out = CReportPolicyScheme::Create(); }
    void GetClipartScheme(CRefcountPtr<CReportClipartScheme>& out) override { out = new CReportClipartScheme; }
    void GetGlobalFieldScheme(CRefcountPtr<CReportFieldScheme>& out) override { out = new CReportFieldScheme; }
    // _com_issue_error throws a _com_error and leaves the out parameter untouched; the COM object
    // has to catch it and hand E_FAIL back as its result, since a C++ exception must not cross a
    // COM call.
    int GetNotationFieldScheme(const CString&, CRefcountPtr<CReportFieldScheme>&) override { _com_issue_error(E_FAIL); }
    // A plain 0 stands for a refusal, not a failure: the caller sees S_OK with the selected flag
    // false.
    int SelectNotationFieldScheme(CWnd*, CRefcountPtr<CReportFieldScheme>&) override { return 0; }
    void StartFrameEditor(const CReportFrameEditorStartupInfo& startup, IReportFrameEditorFeedback* feedback,
                          CRefcountPtr<IReportFrameEditor>& out) override
    {
        // The key and the feedback are kept so that a test can play the editor after this call has
        // returned. No editor object is handed out, which StartFrameEditor reports as not started.
        startedKey = startup.GetImageKey();
        startedFeedback = feedback;
        out = nullptr;
    }
    int GetFrameData(const CString& key, CRefcountPtr<IReportFrameData>& out) override
    {
        if (key != "single:/a.irsu")
            return 0;
        out = new FakeFrameData;
        return 1;
    }
    CString startedKey;
    CRefcountPtr<IReportFrameEditorFeedback> startedFeedback;
};

class ComFeedbackRecorder : public IReportFrameEditorFeedback, public IRefCounterT<CRefCountMultiThreadModel>
{
public:
    void Apply(const CReportFrameEditorResultInfo& result) override
    {
        // The call is recorded before the failure is raised, so a failed Apply is listed in
        // applied too.
        applied.push_back(result.GetImageKey() + "|" + result.GetText());
        if (failure)
            _com_issue_error(failure);
    }
    void Cancel() override { ++cancelled; }
    void ActivateWindow() override { ++activated; }
    std::vector<CString> applied;
    int cancelled = 0;
    int activated = 0;
    HRESULT failure = S_OK;
};
} // namespace

TEST(ComReportDataProvider, AnswersInTextAndTurnsFailuresIntoResults)
{
    CComObject<IComReportDataProviderImpl>* object = nullptr;
    ASSERT_EQ(S_OK, CComObject<IComReportDataProviderImpl>::CreateInstance(&object));
    // CreateInstance returns an object with a reference count of zero, so the test takes its own
    // reference before using it and gives it back with Release at the end.
    object->AddRef();
    CComBSTR text;
    EXPECT_EQ(E_UNEXPECTED, object->get_ClientId(&text)) << "no provider bound yet";
    object->Init(new FakeProvider);

    ASSERT_EQ(S_OK, object->get_ClientId(&text));
    EXPECT_EQ("Test.ReportDataProvider", com::StringFromBstr(text));
    int result = 0;
    EXPECT_EQ(S_OK, object->ShowAbout(0, &result));
    EXPECT_EQ(2, result);
    EXPECT_EQ(E_POINTER, object->ChangeSettings(0, nullptr));

    // The provider throws here; its code comes back as the result while scheme stays null, so
    // there is nothing to free.
    BSTR scheme = nullptr;
    EXPECT_EQ(E_FAIL, object->GetNotationFieldScheme(nullptr, &scheme));
    EXPECT_EQ(nullptr, scheme);
    // The flag starts as true so that false afterwards shows the call wrote it.
    VARIANT_BOOL selected = VARIANT_TRUE;
    EXPECT_EQ(S_OK, object->SelectNotationFieldScheme(0, &scheme, &selected));
    EXPECT_EQ(VARIANT_FALSE, selected);
    EXPECT_EQ(nullptr, scheme);
    VARIANT_BOOL started = VARIANT_TRUE;
    EXPECT_EQ(S_OK, object->StartFrameEditor(nullptr, &started));
    EXPECT_EQ(VARIANT_FALSE, started);

    BSTR values = nullptr, table = nullptr;
    VARIANT_BOOL found = VARIANT_FALSE;
    CComBSTR key("single:/a.irsu");
    ASSERT_EQ(S_OK, object->GetFrameData(key, &values, &table, &found));
    EXPECT_EQ(VARIANT_TRUE, found);
    CReportFieldValueCollection valuesBack;
    ASSERT_TRUE(valuesBack.FromText(com::StringFromBstr(values)));
    EXPECT_EQ("a.irsu", valuesBack.Find(0, "IMG_FILENAME", 0)->GetValue().GetValue());
    CNotationsTableData tableBack;
    ASSERT_TRUE(tableBack.FromText(com::StringFromBstr(table)));
    EXPECT_EQ("Hall 3", tableBack.GetImageData(0).rows.at(0).second);
    // A BSTR handed out through an out parameter belongs to the caller. Both pointers are then
    // cleared so that the null check after the next call cannot see a freed value.
    SysFreeString(values);
    SysFreeString(table);
    values = table = nullptr;
    CComBSTR other("single:/b.irsu");
    EXPECT_EQ(S_OK, object->GetFrameData(other, &values, &table, &found));
    EXPECT_EQ(VARIANT_FALSE, found);
    EXPECT_EQ(nullptr, values);

    ISupportErrorInfo* errors = nullptr;
    // QueryInterface adds a reference, hence the separate Release. S_OK from
    // InterfaceSupportsErrorInfo tells a client that it may read the thread's error information
    // after a failed call on this interface.
    ASSERT_EQ(S_OK, object->QueryInterface(IID_ISupportErrorInfo, reinterpret_cast<void**>(&errors)));
    EXPECT_EQ(S_OK, errors->InterfaceSupportsErrorInfo(IID_IComReportDataProvider));
    errors->Release();
    object->Release();
}

TEST(ComReportDataProvider, AnEditorsResultGoesBackThroughTheCallersFeedbackObject)
{
    CComObject<IComReportDataProviderImpl>* object = nullptr;
    ASSERT_EQ(S_OK, CComObject<IComReportDataProviderImpl>::CreateInstance(&object));
    object->AddRef();
    CRefcountPtr<FakeProvider> provider = new FakeProvider;
    object->Init(provider);
    CRefcountPtr<ComFeedbackRecorder> recorder = new ComFeedbackRecorder;
    // The caller's COM object wraps the recorder, so a call on provider->startedFeedback goes over
    // COM to caller and from there to recorder.
    CComObject<IComReportFrameEditorFeedbackImpl>* caller = nullptr;
    ASSERT_EQ(S_OK, CComObject<IComReportFrameEditorFeedbackImpl>::CreateInstance(&caller));
    caller->AddRef();
    caller->Init(recorder);

    CComBSTR key("single:/a.irsu");
    VARIANT_BOOL started = VARIANT_TRUE;
    EXPECT_EQ(E_INVALIDARG, object->StartFrameEditorWithFeedback(key, nullptr, &started)) << "no feedback object";
    EXPECT_EQ(VARIANT_FALSE, started);
    ASSERT_EQ(S_OK, object->StartFrameEditorWithFeedback(key, caller, &started));
    EXPECT_EQ("single:/a.irsu", provider->startedKey);
    ASSERT_TRUE(provider->startedFeedback);

    // What the program's editor does with the feedback it was given reaches the caller's.
    provider->startedFeedback->Apply(CReportFrameEditorResultInfo("single:/b.irsu", "edited"));
    provider->startedFeedback->Cancel();
    provider->startedFeedback->ActivateWindow();
    EXPECT_EQ((std::vector<CString>{"single:/b.irsu|edited"}), recorder->applied);
    EXPECT_EQ(1, recorder->cancelled);
    EXPECT_EQ(1, recorder->activated);
    // The caller's failure comes back to the editor as the same COM error.
    recorder->failure = RPC_E_DISCONNECTED;
    // The recorder throws, the caller's COM object turns that into an HRESULT, and the feedback
    // held by the provider must throw it again as a _com_error. ADD_FAILURE is reached when Apply
    // returns normally.
    try
    {
        provider->startedFeedback->Apply(CReportFrameEditorResultInfo("single:/b.irsu", ""));
        ADD_FAILURE() << "the failure was swallowed";
    }
    catch (const _com_error& error)
    {
        EXPECT_EQ(RPC_E_DISCONNECTED, error.Error());
    }
    // The provider lives until the end of the test through its local pointer and would keep the
    // feedback alive past the releases below, so the feedback is dropped first.
    provider->startedFeedback = nullptr;
    caller->Release();
    object->Release();
}
namespace
{
// Returns the whole content whatever the current position: the length comes from Stat, and the
// stream is rewound because writing left the position at the end. An empty stream gives an empty
// string without a Read.
std::string ComReportStreamText(::IStream* stream)
{
    STATSTG stat{};
    // STATFLAG_NONAME leaves out the stream's name, which the caller would otherwise have to free.
    stream->Stat(&stat, STATFLAG_NONAME);
    std::string text(size_t(stat.cbSize.QuadPart), '\0');
    LARGE_INTEGER zero{};
    stream->Seek(zero, STREAM_SEEK_SET, nullptr);
    ULONG read = 0;
    if (!text.empty())
        stream->Read(text.data(), ULONG(text.size()), &read);
    return text;
}
} // namespace

// A report in another program asks the provider's program for each clipart's picture: the
// clipart's traits, place, size and editor data go there, the drawn bytes come back, and the
// image-count probe (no stream) is answered without drawing.
TEST(ComReportDataProvider, AFramesPictureIsDrawnByTheProgramAndComesBackAsItsBytes)
{
    CComObject<IComReportDataProviderImpl>* object = nullptr;
    ASSERT_EQ(S_OK, CComObject<IComReportDataProviderImpl>::CreateInstance(&object));
    object->AddRef();
    object->Init(new FakeProvider);
    CRefcountPtr<IReportDataProvider> client;
    // The client side is itself an IReportDataProvider, so the calls on client and frame below run
    // through the COM object to the fakes and back.
    ASSERT_TRUE(AttachReportDataProvider(static_cast<IComReportDataProvider*>(object), client));

    CRefcountPtr<IReportFrameData> frame;
    ASSERT_EQ(1, client->GetFrameData("single:/a.irsu", frame));
    CReportFrameDataImageParams::Traits traits;
    traits.clipartId = "Infrared";
    traits.options = 5;
    traits.allowedOptions = 7;
    traits.infraredImageIndex = 1;
    CReportFrameDataImageParams params(traits, 2, SIZE{320, 240});
    params.SetEditorData("zoom=2");
    CComPtr<::IStream> stream;
    ASSERT_EQ(S_OK, CreateStreamOnHGlobal(nullptr, TRUE, &stream));
    EXPECT_EQ(1, frame->GetImage(params, stream));
    EXPECT_EQ("Infrared 5/7 ir1 #2 320x240 [zoom=2]", ComReportStreamText(stream));

    // The probe of the image count: answered, nothing drawn; a third image there is not.
    EXPECT_EQ(1, frame->GetImage(params, nullptr));
    // The valid indexes are 0 and 1, so 2 makes the frame answer 0 before it writes; the stream
    // has to come back empty.
    traits.infraredImageIndex = 2;
    CComPtr<::IStream> none;
    ASSERT_EQ(S_OK, CreateStreamOnHGlobal(nullptr, TRUE, &none));
    EXPECT_EQ(0, frame->GetImage(CReportFrameDataImageParams(traits, 0, SIZE{320, 240}), none));
    EXPECT_EQ("", ComReportStreamText(none));

    // The object itself: no frame for the key gives 0 and no bytes; missing out pointers and
    // negative sizes are refused.
    CComBSTR other("single:/b.irsu"), id("Infrared"), data("");
    VARIANT picture;
    // VariantInit sets VT_EMPTY; without it the check of vt below would read an indeterminate
    // value.
    VariantInit(&picture);
    int answer = -1;
    EXPECT_EQ(S_OK, object->GetFrameImage(other, id, 0, 0, 0, 0, 10, 10, data, VARIANT_TRUE, &picture, &answer));
    EXPECT_EQ(0, answer);
    EXPECT_EQ(VT_EMPTY, picture.vt);
    EXPECT_EQ(E_POINTER, object->GetFrameImage(other, id, 0, 0, 0, 0, 10, 10, data, VARIANT_TRUE, nullptr, &answer));
    CComBSTR key("single:/a.irsu");
    // The key is a known one here, so the refusal comes from the width of -1 and not from a
    // missing frame.
    EXPECT_EQ(E_INVALIDARG, object->GetFrameImage(key, id, 0, 0, 0, 0, -1, 10, data, VARIANT_TRUE, &picture, &answer));
    object->Release();
}
} // namespace quarnet
