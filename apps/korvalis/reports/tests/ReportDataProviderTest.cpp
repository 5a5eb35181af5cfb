// The program's report data provider with the program running offscreen: its names and cliparts,
// the settings and about boxes, frame data for image keys, the notations template choice, and its
// COM class.
#include "korvalis/reports/KorvalisReportDataProvider.h"
#include "korvalis/reports/tests/ReportsTestProgram.h"

#include "afx/PropertySheet.h"
#include "afx/WinApp.h"
#include "afx/WndImpl.h"
#include "com/Bstr.h"
#include "com/ComBSTR.h"
#include "com/ComPtr.h"
#include "kalo/tests/support/GradientThermogram.h"
#include "kalo/tests/support/TestTypes.h"
#include "korvalis/automation/ProjectManager.h"
#include "korvalis/document/NotationsBriefcase.h"
#include "korvalis/document/ThermoDoc.h"
#include "korvalis/shell/KorvalisApp.h"
#include "korvalis/shell/MainFrame.h"
#include "ovlogic/LegacyNotations.h"
#include "ovlogic_desk/NotationsBriefcaseDialog.h"
#include "skandor_logic/ComReportDataProvider.h"
#include "testsupport/Gallery.h"
#include "testsupport/ModalScript.h"
#include "testsupport/SettableClock.h"
#include "testsupport/TempRoot.h"

#include <QtWidgets/QWidget>

#include <gtest/gtest.h>

#include <filesystem>

namespace quarnet
{
namespace
{
bool SaveGallery(CWnd& window, const char* name)
{
    return test::SaveGalleryWindow(window, name);
}

// Runs the whole program for each test, with its own root folder and a clock that the test moves
// by hand.
class ReportProvider : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp skips the test body, so the tests can rely on a running program
        // and a provider.
        ASSERT_TRUE(test::StartReportsTestProgram(m_app));
        CreateReportDataProvider(m_provider);
        ASSERT_TRUE(m_provider);
        m_folder = m_root.Path() + "/roof";
        std::filesystem::create_directories(m_folder);
    }
    void TearDown() override
    {
        // Released while the program is still running, before its window closes.
        m_provider = nullptr;
        // Posted, not sent: the command waits in the queue until Run enters the message loop,
        // handles it and returns once the program has quit.
        m_app.m_pMainWnd->PostMessage(WM_COMMAND, CMainFrame::kExitCommand, 0);
        m_app.Run();
        // The instance is shared by the whole process and would otherwise carry its project over
        // into the next test.
        ProjectManager::ReleaseInstance();
    }
    // Writes a small thermogram, 16 by 12, into the test's folder and returns its full path. If
    // writing fails, the test is marked as failed but the path is returned all the same.
    std::string Image(const std::string& name)
    {
        const std::string path = m_folder + "/" + name;
        EXPECT_TRUE(test::WriteGradientThermogram(path, 16, 12));
        return path;
    }
    // A popup window to be the parent of what the provider shows.
    std::unique_ptr<CWnd> Window(const char* name)
    {
        // The caller owns the window and has to keep it until the provider has finished with it,
        // as only a plain pointer is passed on.
        auto window = std::make_unique<CWnd>();
        EXPECT_TRUE(
            window->CreateEx(0, "ReportParent", name, WS_POPUP | WS_VISIBLE, CRect(0, 0, 200, 100), nullptr, 0));
        return window;
    }

    // Members are destroyed in reverse order, so the root folder outlives the program and the
    // provider that work in it.
    test::ScopedQuarnetRoot m_root;
    test::SettableClock m_clock;
    KorvalisApp m_app;
    CRefcountPtr<IReportDataProvider> m_provider;
    std::string m_folder;
};
} // namespace

TEST_F(ReportProvider, NamesPolicyAndElevenClipartsInOrder)
{
    EXPECT_EQ("Korvalis.ReportDataProvider", m_provider->GetId());
    EXPECT_EQ("Korvalis (64 bit)", m_provider->GetDisplayName());
    EXPECT_EQ("", m_provider->GetHomePage());
    CRefcountPtr<CReportPolicyScheme> policy;
    m_provider->GetPolicyScheme(policy);
    EXPECT_TRUE(policy);

    CRefcountPtr<CReportClipartScheme> cliparts;
    m_provider->GetClipartScheme(cliparts);
    ASSERT_TRUE(cliparts);
    // The ids are collected first, so that one comparison covers their number, spelling and order.
    std::vector<CString> ids;
    for (const auto& clipart : cliparts->GetCliparts())
        ids.push_back(clipart->GetId());
    EXPECT_EQ((std::vector<CString>{"ImagePoints", "ImageInfo", "Infrared", "Visual", "Profile", "Histogram",
                                    "EnvelopeProfile", "MixedTrend", "PointTrend", "AreaTrend", "BoxlineTrend"}),
              ids);
    const CReportClipartTraits* infrared = cliparts->FindClipartById("Infrared");
    EXPECT_EQ("Infrared Image", infrared->GetCaption());
    EXPECT_EQ(408, infrared->GetDefaultSize().cx);
    EXPECT_EQ(240, infrared->GetDefaultSize().cy);
    EXPECT_EQ(0u, infrared->GetOptions());
    // 31 is the low five bits: five options may be switched on, though none is by default.
    EXPECT_EQ(31u, infrared->GetAllowedOptions());
    EXPECT_EQ(0x00CCFFu, infrared->GetFirstColor());
    EXPECT_EQ("Box Line Trend / Profile Trend Envelope", cliparts->FindClipartById("BoxlineTrend")->GetCaption());
    // Here the second option bit is on from the start, unlike the infrared clipart.
    EXPECT_EQ(2u, cliparts->FindClipartById("ImagePoints")->GetOptions());
    EXPECT_EQ(181, cliparts->FindClipartById("ImagePoints")->GetDefaultSize().cx);

    CRefcountPtr<CReportFieldScheme> first, second;
    m_provider->GetGlobalFieldScheme(first);
    m_provider->GetGlobalFieldScheme(second);
    EXPECT_TRUE(first);
    // Compares the addresses: both requests give the same shared scheme, so a change made through
    // one would show in the other.
    EXPECT_EQ(first.operator->(), second.operator->());
}

TEST_F(ReportProvider, TwoSettingsRequestsOpenOneSheetOnTheReportsPageOverTheLaterWindow)
{
    std::unique_ptr<CWnd> first = Window("First");
    std::unique_ptr<CWnd> second = Window("Second");
    // Neither start value can come from an open sheet with a parent, so the checks at the end fail
    // if the handler did not run.
    HWND parent = nullptr;
    int page = -1;
    test::ModalScript script;
    script.Dialog(IDCANCEL,
                  [&](CWnd& sheet)
                  {
                      parent = sheet.GetParent() ? sheet.GetParent()->m_hWnd : nullptr;
                      if (auto* s = dynamic_cast<CPropertySheet*>(&sheet))
                          page = s->GetActiveIndex();
                      EXPECT_TRUE(SaveGallery(sheet, "report-provider-settings.png"));
                  });
    // The request is only noted and answered with 1; the sheet opens later from a timer, once the
    // clock has moved and the messages are pumped.
    EXPECT_EQ(1, m_provider->ShowSettings(first.get()));
    m_clock.Advance(4);
    // Made 4 units after the first request and before the timer has fired, so it joins the waiting
    // request and replaces its parent window.
    EXPECT_EQ(1, m_provider->ShowSettings(second.get()));
    EXPECT_TRUE(script.Requests().empty()) << "the call returns before the sheet opens";
    m_clock.Advance(10);
    afx::PumpPending();
    // Leaves ample time for a second sheet, so the single request counted below shows that the two
    // calls were merged.
    m_clock.Advance(50);
    afx::PumpPending();
    ASSERT_EQ(1u, script.Requests().size());
    EXPECT_EQ(second->m_hWnd, parent);
    // Pages are counted from 0, so this is the third one.
    EXPECT_EQ(2, page);

    // A provider released before its timer fires opens nothing.
    EXPECT_EQ(1, m_provider->ShowSettings(first.get()));
    // Dropped before the clock moves, while the timer is still waiting. The number of requests
    // must then stay at 1, the sheet from the first part.
    m_provider = nullptr;
    m_clock.Advance(50);
    afx::PumpPending();
    EXPECT_EQ(1u, script.Requests().size());
}

TEST_F(ReportProvider, TheAboutWindowShowsOverTheParent)
{
    std::unique_ptr<CWnd> parent = Window("Parent");
    test::ModalScript script;
    // Noted inside the handler, because the about window is gone by the time the call returns.
    HWND seen = nullptr;
    script.Dialog(IDOK,
                  [&](CWnd& about)
                  {
                      seen = about.GetParent() ? about.GetParent()->m_hWnd : nullptr;
                      EXPECT_TRUE(SaveGallery(about, "report-provider-about.png"));
                  });
    // Unlike the settings, this call is modal: it returns the button that closed the window, and
    // needs neither the clock nor a pump.
    EXPECT_EQ(IDOK, m_provider->ShowAbout(parent.get()));
    EXPECT_EQ(parent->m_hWnd, seen);
}

TEST_F(ReportProvider, FrameDataOpensTheImageOfTheKeyAndBadKeysGiveNothing)
{
    const std::string path = Image("a.irsu");
    CRefcountPtr<IReportFrameData> data;
    ASSERT_EQ(1, m_provider->GetFrameData(path.c_str(), data)) << "a key without \":\" is a single image file";
    ASSERT_TRUE(data);
    // Frame data comes by way of the program's own document, so asking for it also changes the
    // image that the program has open.
    ThermoDoc* document = m_app.GetThermoDoc();
    ASSERT_NE(nullptr, document);
    // Kept for the bad keys further down, each of which must leave this image open.
    const CString shown = document->GetImagePath();
    CRefcountPtr<CReportFieldValueCollection> values;
    data->GetFieldValues(values);
    ASSERT_TRUE(values);
    // Asserted first, since the next line uses the result without another check.
    ASSERT_NE(nullptr, values->Find(0, "IMG_FILENAME", 0));
    EXPECT_EQ("a.irsu", values->Find(0, "IMG_FILENAME", 0)->GetValue().GetValue());
    CRefcountPtr<CNotationsTableData> table;
    data->GetNotationsTableData(table);
    EXPECT_TRUE(table);
    EXPECT_EQ(0, data->GetImage(CReportFrameDataImageParams({}, 0, SIZE{10, 10}), nullptr));

    // The key's own form gives the same.
    CRefcountPtr<IReportFrameData> again;
    EXPECT_EQ(1, m_provider->GetFrameData(("single:" + path).c_str(), again));
    // The key built from the open document equals the one passed in, so a report can store it and
    // find the image again.
    EXPECT_EQ("single:" + CString(path.c_str()), GetCurrentReportImageKeyParts(document).Join());

    // The folder exists, so its key fails for not being an image rather than for being missing.
    // The other keys are empty, lack a path, have an unknown kind, name a missing file, or give a
    // sequence without an index or with "x" in place of one.
    std::filesystem::create_directories(m_folder + "/folder");
    for (const std::string& key :
         {std::string(), std::string(":"), "bogus:" + path, m_folder + "/folder", m_folder + "/missing.irsu",
          "sequence:" + path, "sequence:" + path + "|x", "stream:" + m_folder + "/missing.irsu"})
    {
        // A new pointer for each key, so that no result of an earlier key can be mistaken for one
        // of this key.
        CRefcountPtr<IReportFrameData> none;
        EXPECT_EQ(0, m_provider->GetFrameData(key.c_str(), none)) << key;
        EXPECT_FALSE(none) << key;
        EXPECT_EQ(shown, document->GetImagePath()) << key << ": the document stays as it was";
    }
}

TEST_F(ReportProvider, NotationsTemplateChoiceGivesItsFieldsOrNothingOnCancel)
{
    // Saved below as a file in the briefcase folder, this set becomes the one template that the
    // dialog can offer.
    CLegacyNotations set;
    set.SetFieldValue("Building", "Hall 3");
    set.SetFieldValue("Floor", "2");
    const std::filesystem::path briefcase(GetNotationsBriefcaseFolder().GetString());
    std::filesystem::create_directories(briefcase);
    ASSERT_TRUE(set.SaveFile((briefcase / "Facilities.ovnotations").string().c_str()));

    test::ModalScript script;
    script.Dialog(IDCANCEL);
    CRefcountPtr<CReportFieldScheme> scheme;
    // A null parent is accepted. Cancel gives 0 and leaves the scheme empty, so a caller can tell
    // it from a template without fields.
    EXPECT_EQ(0, m_provider->SelectNotationFieldScheme(nullptr, scheme));
    EXPECT_FALSE(scheme);

    script.Dialog(IDOK,
                  [&](CWnd& dialog)
                  {
                      auto& briefcaseDialog = dynamic_cast<CNotationsBriefcaseDialog&>(dialog);
                      EXPECT_EQ(1, briefcaseDialog.GetList().GetCount());
                      EXPECT_TRUE(SaveGallery(dialog, "report-provider-notations-choice.png"));
                  });
    ASSERT_EQ(1, m_provider->SelectNotationFieldScheme(m_app.m_pMainWnd, scheme));
    ASSERT_TRUE(scheme);
    // Field ids carry the prefix "NTN_", so "Building" is found as "NTN_Building", and the value
    // stored in the template serves as its sample.
    ASSERT_NE(nullptr, scheme->FindField("NTN_Building"));
    EXPECT_EQ("Hall 3", scheme->FindField("NTN_Building")->GetSampleValue());
    EXPECT_NE(nullptr, scheme->FindField("NTN_Floor"));

    // A folder without a template of its own gets the default set's fields.
    CLegacyNotations defaults;
    // Has a field that the other template lacks, so finding "NTN_Owner" below proves which set was
    // used.
    defaults.SetFieldValue("Owner", "Nobody");
    ASSERT_TRUE(defaults.SaveFile((briefcase / ".Default.ovnotations").string().c_str()));
    // The briefcase may have read its folder before the new file was written; polling makes it
    // look again now.
    if (NotationsBriefcase* notations = dynamic_cast<CMainFrame*>(m_app.m_pMainWnd)->GetNotationsBriefcase())
        notations->PollFolder();
    CRefcountPtr<CReportFieldScheme> image;
    // "x.irsu" is never written: the notations depend on the folder of the path, not on the image.
    ASSERT_EQ(1, m_provider->GetNotationFieldScheme((m_folder + "/x.irsu").c_str(), image));
    ASSERT_TRUE(image);
    EXPECT_NE(nullptr, image->FindField("NTN_Owner"));
}

TEST_F(ReportProvider, TheComObjectServesTheProviderAndRefusesAggregation)
{
    CComPtr<IComReportDataProvider> object;
    ASSERT_EQ(S_OK, object.CoCreateInstance(CLSID_ReportDataProvider, nullptr, CLSCTX_LOCAL_SERVER));
    // Strings returned by a COM call belong to the caller, so each is freed with SysFreeString
    // after its text has been copied.
    BSTR text = nullptr;
    ASSERT_EQ(S_OK, object->get_ClientId(&text));
    EXPECT_EQ("Korvalis.ReportDataProvider", com::StringFromBstr(text));
    SysFreeString(text);
    // Freeing does not clear the variable, so it is reset before it is handed out again.
    text = nullptr;
    ASSERT_EQ(S_OK, object->GetGlobalFieldScheme(&text));
    CReportFieldScheme scheme;
    // Schemes cross the COM border as text, and reading them back shows that a client can rebuild
    // them.
    EXPECT_TRUE(scheme.FromText(com::StringFromBstr(text)));
    EXPECT_EQ(8u, scheme.GetGroups().size());
    SysFreeString(text);
    text = nullptr;
    ASSERT_EQ(S_OK, object->GetClipartScheme(&text));
    CReportClipartScheme cliparts;
    EXPECT_TRUE(cliparts.FromText(com::StringFromBstr(text)));
    // The same eleven cliparts as the provider lists when it is called directly.
    EXPECT_EQ(11u, cliparts.GetCliparts().size());
    SysFreeString(text);

    BSTR values = nullptr, table = nullptr;
    // Starts as true, so that the false expected below has to come from the call.
    VARIANT_BOOL found = VARIANT_TRUE;
    CComBSTR bogus("bogus:/x");
    // A key that leads to no image is no COM error: the call succeeds and reports the outcome
    // through the last argument.
    EXPECT_EQ(S_OK, object->GetFrameData(bogus, &values, &table, &found));
    EXPECT_EQ(VARIANT_FALSE, found);
    // SysFreeString accepts null, so this holds whether or not the call returned strings.
    SysFreeString(values);
    SysFreeString(table);

    CComPtr<ISupportErrorInfo> errors;
    ASSERT_EQ(S_OK, object->QueryInterface(IID_ISupportErrorInfo, reinterpret_cast<void**>(&errors)));
    EXPECT_EQ(S_OK, errors->InterfaceSupportsErrorInfo(IID_IComReportDataProvider));

    // A plain pointer, unlike the CComPtr objects above, so it has to be released by hand at the
    // end.
    IClassFactory* factory = nullptr;
    ASSERT_EQ(S_OK, CoGetClassObject(CLSID_ReportDataProvider, CLSCTX_LOCAL_SERVER, nullptr, IID_IClassFactory,
                                     reinterpret_cast<void**>(&factory)));
    IUnknown* inner = nullptr;
    // A non-null outer object is what asks for aggregation. The factory is passed only because it
    // is an IUnknown at hand.
    EXPECT_EQ(CLASS_E_NOAGGREGATION, factory->CreateInstance(factory, IID_IUnknown, reinterpret_cast<void**>(&inner)));
    factory->Release();
}
} // namespace quarnet
