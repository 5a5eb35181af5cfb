// The report clipart control: its size from the traits it is made with, its record (what it
// writes, what older add-ins wrote, what damaged streams leave), its dirty state, its frame and
// picture, the document number it keeps, and a clipart kept in a document and opened again.
#include "skandor_addin/content/ReportClipart.h"
#include "skandor_addin/content/ClipartCreationContext.h"
#include "skandor_addin/content/ReportControls.h"
#include "skandor_addin/word/WordCalls.h"

#include "basalt/StreamMemory.h"
#include "com/Activation.h"
#include "com/ClassFactory.h"
#include "com/ComError.h"
#include "com/DispatchProxy.h"
#include "com/HGlobal.h"
#include "gdi/Gdi.h"
#include "gdi/Picture.h"
#include "officebridge/OfficeBridge.h"
#include "skandor_logic/ReportClipartScheme.h"
#include "skandor_logic/ReportFieldValues.h"
#include "testsupport/TempRoot.h"
#include "win/Registry.h"
#include "word/Word.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace quarnet
{
namespace
{
using namespace word::dispid;
using wordcall::Arg;

// The default kind for these tests, with the size in pixels. The image index is 1 and not 0, so a
// load that loses the index shows up.
CReportClipartTraits InfraredTraits(int width = 400, int height = 300)
{
    CReportClipartTraits traits("Infrared", "Infrared Image", "", 0x00CCFF, 0x000000, SIZE{width, height}, 0x10, 0x30);
    traits.SetImageIndex(1);
    return traits;
}

// A new control as the word processor makes it: after the next traits were set.
CComPtr<IUnknown> NewClipart(const CReportClipartTraits& traits = InfraredTraits())
{
    // The traits must be in the context before the control is created, since creation itself takes
    // no traits.
    ClipartCreationContext::Instance().SetNextTraits(traits);
    CComPtr<IUnknown> control;
    EXPECT_EQ(com::CreateComObject<CComReportClipart>(nullptr, IID_IUnknown, reinterpret_cast<void**>(&control)), S_OK);
    return control;
}

// The result is borrowed: the reference from QueryInterface goes on return, and the caller's
// control keeps the object alive.
CComReportClipart* ClipartOf(IUnknown* control)
{
    CComPtr<IComReportClipart> dispatch;
    EXPECT_EQ(control->QueryInterface(IID_IComReportClipart, reinterpret_cast<void**>(&dispatch)), S_OK);
    return static_cast<CComReportClipart*>(dispatch.p);
}

// Fetches the native interface through the dispatch interface, which returns it as a void pointer
// with a reference of its own. That reference is given back at once, so callers must not release
// the result or use it after the control is gone.
IComNativeReportClipart* NativeOf(IUnknown* control)
{
    CComPtr<IComReportClipart> dispatch;
    control->QueryInterface(IID_IComReportClipart, reinterpret_cast<void**>(&dispatch));
    void* native = nullptr;
    EXPECT_EQ(dispatch->GetNativeClipartInterface(&native), S_OK);
    auto* result = static_cast<IComNativeReportClipart*>(native);
    result->Release(); // the control outlives the test's use
    return result;
}

CComPtr<::IStream> NewStream()
{
    CComPtr<::IStream> stream;
    EXPECT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, &stream), S_OK);
    return stream;
}

// Reading and writing share one position in the stream, so a stream that was just written must be
// rewound before it is loaded.
void Rewind(::IStream* stream)
{
    LARGE_INTEGER zero{};
    stream->Seek(zero, STREAM_SEEK_SET, nullptr);
}

// A record of the control written by hand: the tag, then what the writer puts inside.
CComPtr<::IStream> Record(const std::function<void(IOStream&)>& write)
{
    CComPtr<::IStream> stream = NewStream();
    {
        // The writer lives in an inner block, so it is gone before the stream is rewound and
        // returned.
        CStreamMemory out(stream);
        // The record needs the control's own tag and a composite around its contents, or the tests
        // would check a wrong tag and not the fields they write.
        out.BeginRecordOut(CComReportClipart::kPersistId);
        out.BeginCompositeOut();
        write(out);
        out.EndCompositeOut();
    }
    Rewind(stream);
    return stream;
}

// Hands back the result of Load unchecked, because several tests expect E_FAIL.
HRESULT LoadInto(IUnknown* control, ::IStream* stream)
{
    CComPtr<IPersistStreamInit> persist;
    EXPECT_EQ(control->QueryInterface(IID_IPersistStreamInit, reinterpret_cast<void**>(&persist)), S_OK);
    return persist->Load(stream);
}

// Saves into a new stream and returns it rewound, ready to be loaded.
CComPtr<::IStream> SaveOf(IUnknown* control)
{
    CComPtr<IPersistStreamInit> persist;
    EXPECT_EQ(control->QueryInterface(IID_IPersistStreamInit, reinterpret_cast<void**>(&persist)), S_OK);
    CComPtr<::IStream> stream = NewStream();
    // TRUE also clears the control's dirty flag. Some tests call this helper for that effect alone
    // and drop the stream.
    EXPECT_EQ(persist->Save(stream, TRUE), S_OK);
    Rewind(stream);
    return stream;
}

// The names of the records inside the control's record, in order.
std::vector<std::string> KeysOf(::IStream* stream)
{
    CStreamMemory in(stream);
    CString name;
    EXPECT_TRUE(in.BeginRecordIn(name));
    EXPECT_EQ(CString(CComReportClipart::kPersistId), name);
    in.BeginCompositeIn();
    std::vector<std::string> keys;
    // BeginRecordIn returns false after the last record of the composite, which ends the loop.
    // Each record's contents are skipped, since only its name is wanted, and without the skip the
    // next name would be read from the middle of a value.
    while (in.BeginRecordIn(name))
    {
        keys.emplace_back(name.GetString());
        in.SkipRecord();
    }
    // Leaves the stream as it was found, so the caller can still load the record from it.
    Rewind(stream);
    return keys;
}

bool IsDirty(IUnknown* control)
{
    CComPtr<IPersistStreamInit> persist;
    control->QueryInterface(IID_IPersistStreamInit, reinterpret_cast<void**>(&persist));
    // A clean object answers S_FALSE, which is a success code too, so the result must be compared
    // with S_OK and not merely tested for success.
    return persist->IsDirty() == S_OK;
}

// The pixels are not set, because these tests need a picture that can be decoded and never look at
// its colours.
CComPtr<::IStream> PngStream(int width, int height)
{
    gdi::Picture picture;
    EXPECT_TRUE(picture.Allocate(width, height, gdi::PictureFormat::Bgr24));
    std::vector<uint8_t> bytes;
    EXPECT_TRUE(gdi::EncodePicture(picture, gdi::PictureType::Png, bytes));
    CComPtr<::IStream> stream = NewStream();
    stream->Write(bytes.data(), ULONG(bytes.size()), nullptr);
    Rewind(stream);
    return stream;
}
} // namespace

TEST(ReportClipart, ANewClipartTakesTheNextTraitsAndItsSizeInHimetric)
{
    CComPtr<IUnknown> control = NewClipart(InfraredTraits(400, 300));
    CComPtr<IOleObject> ole;
    ASSERT_EQ(control->QueryInterface(IID_IOleObject, reinterpret_cast<void**>(&ole)), S_OK);
    SIZEL extent{};
    ASSERT_EQ(ole->GetExtent(DVASPECT_CONTENT, &extent), S_OK);
    // MulDiv(2540, 400, 96) and MulDiv(2540, 300, 96), rounded half away from zero.
    EXPECT_EQ(10583, extent.cx);
    EXPECT_EQ(7938, extent.cy);
    DWORD status = 0;
    EXPECT_EQ(ole->GetMiscStatus(DVASPECT_CONTENT, &status), S_OK);
    EXPECT_EQ(0x20191u, status);
    IComNativeReportClipart* native = NativeOf(control);
    // A clipart made new carries the current version. A loaded one takes the version from its
    // record, or 0 when the record has none, as the test of older records shows.
    EXPECT_EQ(0x070500EDu, native->GetVersion());
    EXPECT_EQ(CString("Infrared"), native->GetTraits()->GetId());
    EXPECT_EQ(1, native->GetTraits()->GetImageIndex());
    EXPECT_FALSE(native->HasFrame());
    // The context keeps its traits for the next clipart.
    EXPECT_EQ(
        CString("Infrared"),
        ClipartOf(NewClipart(ClipartCreationContext::Instance().GetNextTraits()))->GetNative()->GetTraits()->GetId());
}

TEST(ReportClipart, WhatMakesItDirtyAndWhatDoesNot)
{
    CComPtr<IUnknown> control = NewClipart();
    IComNativeReportClipart* native = NativeOf(control);
    EXPECT_FALSE(IsDirty(control));
    CComPtr<IPersistStreamInit> persist;
    control->QueryInterface(IID_IPersistStreamInit, reinterpret_cast<void**>(&persist));
    // A control is clean right after creation, but initialising it as a new object makes it dirty,
    // so its container has a reason to save it.
    EXPECT_EQ(persist->InitNew(), S_OK);
    EXPECT_EQ(persist->IsDirty(), S_OK);

    struct Case
    {
        const char* what;
        std::function<void()> change;
        bool dirty;
    };
    CRefcountPtr<CReportFieldValueCollection> values = new CReportFieldValueCollection;
    CRefcountPtr<CNotationsTableData> notations = new CNotationsTableData;
    // The cases run in order on one control, so Clear acts on the frame that SetFrame has just
    // set. Field values and notations do not set the flag although the record holds them: a change
    // to them alone does not make the control ask to be saved.
    const Case cases[] = {
        {"SetTraits", [&] { native->SetTraits(InfraredTraits()); }, true},
        {"SetEditorData", [&] { native->SetEditorData("palette=iron"); }, true},
        {"SetFieldValues", [&] { native->SetFieldValues(values); }, false},
        {"SetNotationsTableData", [&] { native->SetNotationsTableData(notations); }, false},
        {"SetFrame", [&] { native->SetFrame("C:/a.irt", 0, 10, 10, nullptr); }, true},
        {"Clear", [&] { native->Clear(); }, true},
    };
    for (const Case& c : cases)
    {
        SaveOf(control); // clears the flag
        ASSERT_FALSE(IsDirty(control)) << c.what;
        c.change();
        EXPECT_EQ(c.dirty, IsDirty(control)) << c.what;
    }
}

TEST(ReportClipart, TheRecordKeepsEverythingButThePictureAndWritesNoValuesItHasNot)
{
    CComPtr<IUnknown> control = NewClipart();
    IComNativeReportClipart* native = NativeOf(control);
    // A new clipart writes its empty frame id and editor data, but leaves out the records for
    // field values and notations altogether. The comparison fixes the order of the names as well.
    EXPECT_EQ((std::vector<std::string>{"version", "cx", "cy", CReportClipartTraits::kPersistId, "frame_id", "index",
                                        "image_update_error", "editor_data", "cached_word_document"}),
              KeysOf(SaveOf(control)));

    // The size passed in, 200 x 100, is what sets the control's extent. The picture's own 4 x 3
    // pixels do not.
    native->SetFrame("C:/images/a.irt", 2, 200, 100, PngStream(4, 3));
    EXPECT_TRUE(ClipartOf(control)->HasImage());
    CRefcountPtr<CReportFieldValueCollection> values = new CReportFieldValueCollection;
    values->AddFieldValue(0, "SPT_VAL", 1, "Spot 1", "20.5");
    native->SetFieldValues(values);
    CRefcountPtr<CNotationsTableData> notations = new CNotationsTableData;
    notations->Add(0, "Place", "Roof");
    native->SetNotationsTableData(notations);
    native->SetEditorData("zoom=2");
    CComPtr<::IStream> saved = SaveOf(control);
    // With values and notations set, their two records appear between the error flag and the
    // editor data. The other names keep their places.
    EXPECT_EQ((std::vector<std::string>{"version", "cx", "cy", CReportClipartTraits::kPersistId, "frame_id", "index",
                                        "image_update_error", "report_field_value_collection", "notations_table_data",
                                        "editor_data", "cached_word_document"}),
              KeysOf(saved));

    // The target starts with quite different traits and a size of 10 x 10. Each value checked
    // below must therefore have come from the record and cannot be left over from creation.
    CReportClipartTraits other("Visual", "Visual", "", 0, 0, SIZE{10, 10}, 0, 0);
    CComPtr<IUnknown> back = NewClipart(other);
    ASSERT_EQ(LoadInto(back, saved), S_OK);
    // What was just loaded equals what is stored, so loading must not leave the control dirty.
    EXPECT_FALSE(IsDirty(back));
    IComNativeReportClipart* loaded = NativeOf(back);
    EXPECT_EQ(CString("C:/images/a.irt"), loaded->GetFrameId());
    EXPECT_EQ(2, loaded->GetIndex());
    EXPECT_EQ(CString("zoom=2"), loaded->GetEditorData());
    EXPECT_EQ(CString("Infrared"), loaded->GetTraits()->GetId());
    EXPECT_EQ(1, loaded->GetTraits()->GetImageIndex());
    EXPECT_EQ(0x070500EDu, loaded->GetVersion());
    // Both widths come from the 200 pixels given to SetFrame, 200 * 2540 / 96 rounded to 5292, and
    // not from the 400 of the traits.
    EXPECT_EQ(ClipartOf(control)->GetControlExtent().cx, ClipartOf(back)->GetControlExtent().cx);
    CRefcountPtr<CReportFieldValueCollection> loadedValues;
    ASSERT_TRUE(loaded->GetFieldValues(loadedValues));
    // The collections are two different objects, so their contents are compared.
    EXPECT_EQ(values->GetValues(), loadedValues->GetValues());
    CRefcountPtr<CNotationsTableData> loadedNotations;
    ASSERT_TRUE(loaded->GetNotationsTableData(loadedNotations));
    EXPECT_EQ(CString("Roof"), loadedNotations->GetImageData(0).rows.at(0).second);
    // The picture is never stored: the provider is asked for it again.
    EXPECT_FALSE(ClipartOf(back)->HasImage());
}

TEST(ReportClipart, OlderRecordsMissingVersionAndTheTwoFormerIdKeys)
{
    CComPtr<IUnknown> control = NewClipart();
    ASSERT_EQ(LoadInto(control, Record(
                                    [](IOStream& out)
                                    {
                                        out.BeginRecordOut("cx");
                                        out.WriteInt(100);
                                    })),
              S_OK);
    // A record without a version still loads, and the version becomes 0 instead of keeping the
    // number the control was created with.
    EXPECT_EQ(0u, NativeOf(control)->GetVersion());

    CReportClipartTraits written("Written", "Caption", "", 0, 0, SIZE{10, 10}, 0, 0);
    // Writes the traits under the former key, with the same inner layout that the traits write for
    // themselves.
    auto traitsRecord = [&](IOStream& out)
    {
        out.BeginRecordOut("clipart_traits");
        out.BeginCompositeOut();
        written.SaveImpl(&out);
        out.EndCompositeOut();
    };
    auto idRecord = [](IOStream& out)
    {
        out.BeginRecordOut("clipart_id");
        out.WriteStr("FromId");
    };
    ASSERT_EQ(LoadInto(control, Record(
                                    [&](IOStream& out)
                                    {
                                        traitsRecord(out);
                                        idRecord(out);
                                    })),
              S_OK);
    // The separate id wins over the one inside the traits, so "Written" is replaced by "FromId".
    EXPECT_EQ(CString("FromId"), NativeOf(control)->GetTraits()->GetId());
    // A fresh control is needed for the reverse order, because the first one already has "FromId"
    // and would pass without reading anything.
    CComPtr<IUnknown> reverse = NewClipart();
    ASSERT_EQ(LoadInto(reverse, Record(
                                    [&](IOStream& out)
                                    {
                                        idRecord(out);
                                        traitsRecord(out);
                                    })),
              S_OK);
    EXPECT_EQ(CString("FromId"), NativeOf(reverse)->GetTraits()->GetId());
    // The separate id replaces nothing but the id: the caption still comes from the traits record,
    // even when that is read second.
    EXPECT_EQ(CString("Caption"), NativeOf(reverse)->GetTraits()->GetCaption());
}

TEST(ReportClipart, DamagedRecordsFailButKeepWhatWasReadAndHugeExtentsAreClamped)
{
    CComPtr<::IStream> whole = Record(
        [](IOStream& out)
        {
            out.BeginRecordOut("frame_id");
            out.WriteStr("C:/kept.irt");
            // The frame id before it is well formed, while this record holds a string where a
            // number is expected. That places the failure after a value has already been taken
            // over.
            out.BeginRecordOut("index");
            out.WriteStr("not a number");
        });
    CComPtr<IUnknown> control = NewClipart();
    EXPECT_EQ(E_FAIL, LoadInto(control, whole));
    // Loading is not all or nothing. Fields read before the damage stay in the control, so a
    // caller that gets E_FAIL must not assume it is unchanged.
    EXPECT_EQ(CString("C:/kept.irt"), NativeOf(control)->GetFrameId());

    // Every cut of a full record fails or loads, and never harms the process.
    CComPtr<IUnknown> full = NewClipart();
    NativeOf(full)->SetFrame("C:/images/a.irt", 2, 200, 100, nullptr);
    NativeOf(full)->SetEditorData("zoom=2");
    CComPtr<::IStream> saved = SaveOf(full);
    STATSTG stat{};
    // The flag 1 is STATFLAG_NONAME: only the size is needed, and no name is allocated that would
    // have to be freed.
    saved->Stat(&stat, 1);
    std::string bytes(size_t(stat.cbSize.QuadPart), '\0');
    saved->Read(bytes.data(), ULONG(bytes.size()), nullptr);
    // Starts with an empty stream and goes on in steps of 7 bytes, so the cuts fall inside tags,
    // lengths and values alike without trying every length.
    for (size_t cut = 0; cut < bytes.size(); cut += 7)
    {
        CComPtr<::IStream> part = NewStream();
        part->Write(bytes.data(), ULONG(cut), nullptr);
        Rewind(part);
        // Each cut gets its own control, because a failed load leaves behind whatever it had read
        // so far.
        CComPtr<IUnknown> target = NewClipart();
        const HRESULT hr = LoadInto(target, part);
        EXPECT_TRUE(hr == S_OK || hr == E_FAIL) << cut;
    }

    CComPtr<IUnknown> huge = NewClipart();
    ASSERT_EQ(LoadInto(huge, Record(
                                 [](IOStream& out)
                                 {
                                     out.BeginRecordOut("cx");
                                     // Extents from a record are limited to between 0 and 500000.
                                     // This value comes down to the upper limit and the -5 below
                                     // up to zero, and the load still succeeds.
                                     out.WriteInt(2000000000);
                                     out.BeginRecordOut("cy");
                                     out.WriteInt(-5);
                                 })),
              S_OK);
    EXPECT_EQ(500000, ClipartOf(huge)->GetControlExtent().cx);
    EXPECT_EQ(0, ClipartOf(huge)->GetControlExtent().cy);
}

TEST(ReportClipart, APictureThatCannotBeReadIsRefusedAndChangesNothing)
{
    CComPtr<IUnknown> control = NewClipart();
    IComNativeReportClipart* native = NativeOf(control);
    // 96 pixels at 96 to the inch make exactly 2540 hundredths of a millimetre. The extent check
    // below would notice if the refused call had applied its own size of 10.
    native->SetFrame("C:/first.irt", 1, 96, 48, PngStream(2, 2));
    // Clears the dirty flag that SetFrame has set, so the check at the end shows whether the
    // refused call touched it.
    SaveOf(control);
    CComPtr<::IStream> junk = NewStream();
    junk->Write("not a picture", 13, nullptr);
    Rewind(junk);
    try
    {
        native->SetFrame("C:/second.irt", 5, 10, 10, junk);
        // Reached if SetFrame returns normally, so a junk picture that is silently accepted also
        // fails the test.
        ADD_FAILURE() << "no error";
    }
    catch (const _com_error& e)
    {
        EXPECT_EQ(E_FAIL, e.Error());
    }
    // The picture has to be read before anything is changed. Frame id, index, picture, extent and
    // dirty flag must all be those from before the call.
    EXPECT_EQ(CString("C:/first.irt"), native->GetFrameId());
    EXPECT_EQ(1, native->GetIndex());
    EXPECT_TRUE(ClipartOf(control)->HasImage());
    EXPECT_EQ(2540, ClipartOf(control)->GetControlExtent().cx);
    EXPECT_FALSE(IsDirty(control));

    native->Clear();
    EXPECT_FALSE(native->HasFrame());
    EXPECT_FALSE(ClipartOf(control)->HasImage());
    // Clear removes the frame and the picture but keeps the traits, so the clipart goes back to
    // being a placeholder of the same kind.
    EXPECT_EQ(CString("Infrared"), native->GetTraits()->GetId());
}

TEST(ReportClipart, AnEmptyClipartAsksNothingAndOneWithoutItsProviderKeepsItsError)
{
    CComPtr<IUnknown> control = NewClipart();
    CComReportClipart* clipart = ClipartOf(control);
    // Without a frame there is nothing to fetch, so refreshing counts as a success and sets no
    // error.
    EXPECT_TRUE(clipart->RefreshImage());
    EXPECT_FALSE(clipart->HasImageUpdateError());

    // The frame id is set but no picture comes with it, so a refresh has to look for a provider.
    NativeOf(control)->SetFrame("C:/gone.irt", 0, 10, 10, nullptr);
    // No document, then no document manager: every drawing asks again and fails again.
    for (int drawing = 0; drawing < 2; ++drawing)
    {
        EXPECT_FALSE(clipart->RefreshImage());
        // The flag must still be set after the second failure, as a retry may not clear it without
        // having got a picture.
        EXPECT_TRUE(clipart->HasImageUpdateError());
    }
}

TEST(ReportClipart, TheSavedDocumentNumberIsTakenOnlyWhenItNamesAnOpenDocument)
{
    CComPtr<IDispatch> application;
    ASSERT_EQ(word::GetApplication(&application), S_OK);
    CComPtr<IDispatch> open = wordcall::Object(wordcall::Object(application, AppDocuments), DocsAdd);
    CComPtr<IDispatch> closed = wordcall::Object(wordcall::Object(application, AppDocuments), DocsAdd);
    // Asking for a token numbers the document and enters it in the table. The same document gets
    // the same number when asked again, as the check below shows.
    const int openToken = CLiveWordDocuments::TokenOf(open);
    const int closedToken = CLiveWordDocuments::TokenOf(closed);
    EXPECT_NE(0, openToken);
    EXPECT_EQ(openToken, CLiveWordDocuments::TokenOf(open));
    // The pointer still holds a reference to this document. The lookup must therefore refuse it
    // for being closed and not merely for being gone.
    SilentCloseWordDocument(closed);

    struct Case
    {
        int token;
        IDispatch* found;
    };
    // Beside the open and the closed document come numbers that a damaged or foreign record might
    // hold: zero, a negative one, one not given out and the largest int. All but the first must
    // give a null document.
    for (const Case& c : {Case{openToken, open.p}, Case{closedToken, nullptr}, Case{0, nullptr}, Case{-1, nullptr},
                          Case{123456, nullptr}, Case{int(0x7FFFFFFF), nullptr}})
    {
        CComPtr<IUnknown> control = NewClipart();
        ASSERT_EQ(LoadInto(control, Record(
                                        [&](IOStream& out)
                                        {
                                            out.BeginRecordOut("cached_word_document");
                                            out.WriteInt(c.token);
                                        })),
                  S_OK);
        // The pointers themselves are compared, so the control must return the very document that
        // was numbered. A refused number is no loading error, as the load above still returns
        // S_OK.
        EXPECT_EQ(c.found, ClipartOf(control)->GetWordDocument()) << c.token;
    }
    SilentCloseWordDocument(open);
    com::InvokeByDispid(application, AppQuit, DISPATCH_METHOD, nullptr, 0, nullptr);
}

// A document numbered for its pictures stays in the table only while it is open: once closed it
// goes (with all it holds) at the next sweep, which numbering a new document makes too, and its
// number is never given again.
TEST(ReportClipart, AClosedDocumentLeavesTheDocumentNumbersAndItsNumberStaysRefused)
{
    CComPtr<IDispatch> application;
    ASSERT_EQ(word::GetApplication(&application), S_OK);
    // What tests before this one closed goes first.
    CLiveWordDocuments::ForgetClosed();
    // The counts cover the whole process, and earlier tests may have left documents in it. The
    // checks therefore compare with these starting values and not with zero.
    const long aliveBefore = word::LiveDocumentCount();
    const size_t heldBefore = CLiveWordDocuments::HeldCount();
    // The first pass numbers a new document before sweeping, to show that numbering alone removes
    // the closed one. The second pass relies on the explicit sweep.
    for (const bool sweepByNumbering : {false, true})
    {
        SCOPED_TRACE(sweepByNumbering ? "a new document numbered" : "the table swept");
        int closedToken = 0;
        {
            // The inner block drops the test's own reference when it ends. After that a reference
            // held by the table would be what keeps the closed document alive, which is what the
            // live count measures.
            CComPtr<IDispatch> closing = wordcall::Object(wordcall::Object(application, AppDocuments), DocsAdd);
            closedToken = CLiveWordDocuments::TokenOf(closing);
            SilentCloseWordDocument(closing);
        }
        CComPtr<IDispatch> next;
        if (sweepByNumbering)
        {
            next = wordcall::Object(wordcall::Object(application, AppDocuments), DocsAdd);
            // Numbers rise, so a new document cannot receive the number of a closed one, and an
            // old record cannot come to name the wrong document.
            EXPECT_LT(closedToken, CLiveWordDocuments::TokenOf(next));
            EXPECT_EQ(aliveBefore + 1, word::LiveDocumentCount()) << "the new one alone";
            EXPECT_EQ(heldBefore + 1, CLiveWordDocuments::HeldCount());
            SilentCloseWordDocument(next);
            // Without letting go here, the test's own reference would keep the document alive and
            // the live count after the sweep would be one too high.
            next = nullptr;
        }
        CLiveWordDocuments::ForgetClosed();
        EXPECT_EQ(aliveBefore, word::LiveDocumentCount());
        EXPECT_EQ(heldBefore, CLiveWordDocuments::HeldCount());
        // Even after the entry is gone, its number must find nothing.
        EXPECT_EQ(nullptr, CLiveWordDocuments::Find(closedToken).p);
    }
    com::InvokeByDispid(application, AppQuit, DISPATCH_METHOD, nullptr, 0, nullptr);
}

namespace
{
// The word processor's site of a control active in place: its window and the control's position.
class InPlaceSite final : public IOleClientSite, public IOleInPlaceSite
{
public:
    STDMETHODIMP QueryInterface(REFIID iid, void** ppv) override
    {
        *ppv = nullptr;
        // The class inherits IUnknown twice, through each interface, so one of the two has to be
        // chosen. Always answering with the same one gives the site a single COM identity.
        // IOleWindow is a base of the in-place site and is reached through it.
        if (iid == IID_IUnknown || iid == IID_IOleClientSite)
            *ppv = static_cast<IOleClientSite*>(this);
        else if (iid == IID_IOleInPlaceSite || iid == IID_IOleWindow)
            *ppv = static_cast<IOleInPlaceSite*>(this);
        return *ppv ? S_OK : E_NOINTERFACE;
    }
    // The fixed counts are why QueryInterface does not call AddRef. The site's life is that of the
    // stack variable, whatever the control holds, so the control must let go of it before the
    // test's loop body ends.
    STDMETHODIMP_(ULONG) AddRef() override { return 2; }
    STDMETHODIMP_(ULONG) Release() override { return 1; } // lives on the test's stack
    STDMETHODIMP SaveObject() override { return S_OK; }
    STDMETHODIMP GetMoniker(DWORD, DWORD, IMoniker**) override { return E_NOTIMPL; }
    STDMETHODIMP GetContainer(IOleContainer** ppContainer) override
    {
        *ppContainer = nullptr;
        // There is no container to offer, so the out pointer is null and the call fails.
        return E_NOINTERFACE;
    }
    STDMETHODIMP ShowObject() override { return S_OK; }
    STDMETHODIMP OnShowWindow(BOOL) override { return S_OK; }
    STDMETHODIMP RequestNewObjectLayout() override { return E_NOTIMPL; }
    STDMETHODIMP GetWindow(HWND* phwnd) override
    {
        *phwnd = nullptr;
        // Succeeds with a null window, so the control is activated without a real parent window.
        return S_OK;
    }
    STDMETHODIMP ContextSensitiveHelp(BOOL) override { return E_NOTIMPL; }
    STDMETHODIMP CanInPlaceActivate() override { return S_OK; }
    STDMETHODIMP OnInPlaceActivate() override { return S_OK; }
    STDMETHODIMP OnUIActivate() override { return S_OK; }
    STDMETHODIMP GetWindowContext(IOleInPlaceFrame** ppFrame, IOleInPlaceUIWindow** ppDoc, LPRECT lprcPosRect,
                                  LPRECT lprcClipRect, OLEINPLACEFRAMEINFO*) override
    {
        *ppFrame = nullptr;
        *ppDoc = nullptr;
        *lprcPosRect = *lprcClipRect = RECT{0, 0, 60, 40};
        // The position is 60 x 40, the same size as the bitmap in PaintedPixels. The two must be
        // changed together.
        return S_OK;
    }
    STDMETHODIMP Scroll(SIZE) override { return E_NOTIMPL; }
    STDMETHODIMP OnUIDeactivate(BOOL) override { return S_OK; }
    STDMETHODIMP OnInPlaceDeactivate() override { return S_OK; }
    STDMETHODIMP DiscardUndoState() override { return S_OK; }
    STDMETHODIMP DeactivateAndUndo() override { return S_OK; }
    STDMETHODIMP OnPosRectChange(LPCRECT) override { return S_OK; }
};

// The share of a white 60 x 40 picture that painting the window changed.
int PaintedPixels(HWND window)
{
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = 60;
    // A negative height puts the top row first in memory.
    info.bmiHeader.biHeight = -40;
    info.bmiHeader.biPlanes = 1;
    // At 32 bits a pixel the rows need no padding, so the loop below can run through all 60 * 40
    // pixels as one array.
    info.bmiHeader.biBitCount = 32;
    HDC dc = CreateCompatibleDC(nullptr);
    DWORD* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, reinterpret_cast<void**>(&bits), nullptr, 0);
    HGDIOBJ old = SelectObject(dc, bitmap);
    PatBlt(dc, 0, 0, 60, 40, WHITENESS);
    // Stays at -1 when the window cannot be painted, which differs from a window that painted
    // nothing, 0. Both fail the caller's lower bound.
    int painted = -1;
    if (com::PaintControlWindow(window, dc))
    {
        // GDI may still hold drawing calls in its batch. They must be carried out before the bits
        // are read directly from memory.
        GdiFlush();
        painted = 0;
        for (int i = 0; i < 60 * 40; ++i)
            painted += (bits[i] & 0xFFFFFF) != 0xFFFFFF;
    }
    // The bitmap has to be taken out of the context before it is deleted, because a bitmap that is
    // still selected cannot be deleted.
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteDC(dc);
    return painted;
}
} // namespace

// Both controls of the add-in as the word processor meets them: every stock interface, quick
// activation with their status, their class, and activation in place with a window that shows
// the control and goes with deactivation.
TEST(ReportControls, BothControlsActivateInPlaceAsFullControls)
{
    struct Case
    {
        const char* what;
        const CLSID* clsid;
        DWORD status;
        int minPainted;
    };
    // The clipart must paint more than half of the 2400 pixels, as its placeholder fills the
    // background. The earlier placeholder needs more than 2 * (60 + 40) = 200, about one line
    // around its edge. The two expected status values differ in the lowest bit.
    const Case cases[] = {{"clipart", &CLSID_ThermoClipart, 0x20191, 60 * 40 / 2},
                          {"earlier placeholder", &CLSID_LegacyPlaceHolder, 0x20190, 2 * (60 + 40)}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Set again in each pass, before the control is created, so the result does not depend on
        // traits left by another test.
        ClipartCreationContext::Instance().SetNextTraits(InfraredTraits());
        CComPtr<IUnknown> control;
        const HRESULT made =
            *c.clsid == CLSID_ThermoClipart
                ? com::CreateComObject<CComReportClipart>(nullptr, IID_IUnknown, reinterpret_cast<void**>(&control))
                : com::CreateComObject<SkandorLegacy542::CLegacyPlaceHolder>(nullptr, IID_IUnknown,
                                                                             reinterpret_cast<void**>(&control));
        ASSERT_EQ(made, S_OK);
        for (const IID* iid : {&IID_IOleObject, &IID_IOleControl, &IID_IOleWindow, &IID_IOleInPlaceObject,
                               &IID_IOleInPlaceObjectWindowless, &IID_IOleInPlaceActiveObject, &IID_IQuickActivate,
                               &IID_IProvideClassInfo, &IID_IProvideClassInfo2, &IID_IViewObjectEx})
        {
            // Declared inside the loop, so each interface is released before the next one is asked
            // for.
            CComPtr<IUnknown> answer;
            EXPECT_EQ(control->QueryInterface(*iid, reinterpret_cast<void**>(&answer)), S_OK);
        }

        // Declared after the control and therefore destroyed before it. The control must have
        // given up the site by then, which the last two calls of the loop see to.
        InPlaceSite site;
        CComPtr<IQuickActivate> quick;
        ASSERT_EQ(control->QueryInterface(IID_IQuickActivate, reinterpret_cast<void**>(&quick)), S_OK);
        QACONTAINER container{};
        // Both structures carry their own size, which has to be filled in before the call.
        container.cbSize = sizeof(container);
        // Quick activation hands over the client site together with the other settings, so no
        // separate SetClientSite call is made before the verb.
        container.pClientSite = &site;
        QACONTROL answer{};
        answer.cbSize = sizeof(answer);
        ASSERT_EQ(quick->QuickActivate(&container, &answer), S_OK);
        EXPECT_EQ(answer.dwMiscStatus, c.status);

        CComPtr<IOleObject> ole;
        ASSERT_EQ(control->QueryInterface(IID_IOleObject, reinterpret_cast<void**>(&ole)), S_OK);
        CLSID clsid{};
        EXPECT_EQ(ole->GetUserClassID(&clsid), S_OK);
        EXPECT_EQ(clsid, *c.clsid);
        CComPtr<IProvideClassInfo2> info;
        ASSERT_EQ(control->QueryInterface(IID_IProvideClassInfo2, reinterpret_cast<void**>(&info)), S_OK);
        GUID source{};
        EXPECT_EQ(info->GetGUID(GUIDKIND_DEFAULT_SOURCE_DISP_IID, &source), E_FAIL); // it fires no events

        // Activation creates the control's window. It comes after quick activation because the
        // control needs its site by then.
        ASSERT_EQ(ole->DoVerb(OLEIVERB_INPLACEACTIVATE, nullptr, &site, 0, nullptr, nullptr), S_OK);
        CComPtr<IOleInPlaceObject> inPlace;
        ASSERT_EQ(control->QueryInterface(IID_IOleInPlaceObject, reinterpret_cast<void**>(&inPlace)), S_OK);
        HWND window = nullptr;
        ASSERT_EQ(inPlace->GetWindow(&window), S_OK);
        ASSERT_TRUE(com::IsControlWindow(window));
        // The empty clipart paints its placeholder, the earlier placeholder its frame.
        EXPECT_GT(PaintedPixels(window), c.minPainted);
        EXPECT_EQ(inPlace->InPlaceDeactivate(), S_OK);
        // The handle is kept from before, so this shows that deactivation has really destroyed the
        // window and not just hidden it.
        EXPECT_FALSE(com::IsControlWindow(window));
        ole->Close(0);
        // Takes the stack's site away from the control while it still exists. Otherwise the
        // control would be left with a pointer to a destroyed object when it is released.
        ole->SetClientSite(nullptr);
    }
}
} // namespace quarnet
