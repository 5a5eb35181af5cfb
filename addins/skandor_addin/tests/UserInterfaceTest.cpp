// The add-in's ribbon tab and the command bar of older word processors: the tab's description
// in the user's language, the pictures of its buttons, the commands their tags reach, and the
// command bar that the word processor keeps between runs and the add-in rebuilds only when a
// build or a language changed.
#include "skandor_addin/word/AddinResources.h"
#include "skandor_addin/word/SkandorAddinApp.h"
#include "skandor_addin/word/UserInterfaceCommands.h"
#include "skandor_addin/word/UserInterfaceProccessor.h"
#include "skandor_addin/word/UserInterfaceRibbon.h"
#include "skandor_addin/word/UserInterfaceToolBar.h"

#include "CommandTestSupport.h"

#include "basalt/LanguageManager.h"
#include "basalt/TranslatorCSV.h"
#include "com/Bstr.h"
#include "com/ComError.h"
#include "gdi/Picture.h"
#include "officebridge/OfficeCommandBars.h"
#include "skandor_logic/ReportFrameEditorManager.h"
#include "testsupport/TempRoot.h"
#include "word/CommandBars.h"
#include "word/Office.h"
#include "word/Ribbon.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace quarnet
{
namespace
{
using namespace word::dispid;
using wordcall::Arg;

// Tests compare a command's whole list of messages with this one text, so it shows both that a
// click reached the processor and that it spoke exactly once. The wording must match the add-in's
// message to the letter.
const char kNoDocument[] = "This command is not available, because no document is open.";

// The length comes from SysStringLen and not from a terminator, so a null character inside the
// text survives. A null BSTR, which stands for an empty string in COM, gives an empty result. The
// caller still owns the BSTR.
std::string Utf8(BSTR text)
{
    return text ? com::Utf16ToUtf8(std::u16string(text, SysStringLen(text))) : std::string();
}

std::string Utf8(const std::u16string& text)
{
    return com::Utf16ToUtf8(text);
}

// Keeps a drawn picture on disk for a person to look at. The stream's state is not checked, so a
// failed write does not fail the test that calls this.
void SaveGallery(const std::string& name, const std::vector<uint8_t>& png)
{
    std::filesystem::create_directories(QUARNET_GALLERY_DIR);
    // Binary mode matters: in text mode Windows would put a carriage return before each 0x0A byte
    // and spoil the PNG.
    std::ofstream(std::string(QUARNET_GALLERY_DIR) + "/" + name, std::ios::binary)
        .write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
}

// A language whose table translates a few of the add-in's keys; active while the object lives.
class PartlyTranslated
{
public:
    // Writes the language's folder and its two files first, and only then registers and activates
    // the language, so the manager finds the files complete whenever it reads them.
    PartlyTranslated()
    {
        // A name of its own each time: the process keeps the languages it was given, with their folders.
        static int made = 0;
        // The counter is raised before use, so the first object makes RibbonTestLanguage1, the
        // second RibbonTestLanguage2. The counter is static and therefore counts across all tests
        // of one process.
        const std::string name = "RibbonTestLanguage" + std::to_string(++made);
        std::filesystem::create_directories(m_folder.File(name));
        // The stream is a temporary, closed at the end of the statement, so its contents are on
        // disk before the language is added below.
        std::ofstream(m_folder.File(name) + "/language.ini") << "[settings]\nlocale=1031\n";
        // Binary mode keeps the CR LF line ends as they are written here. In the quoted last row a
        // doubled quote stands for one, so the value read is Abschnitte & "Seiten" <Bericht>, with
        // three kinds of characters that XML must escape. The row before the last but one has
        // parentheses inside its text.
        std::ofstream(m_folder.File(name) + "/strings.csv", std::ios::binary)
            << "QV000199,Skandor Berichte\r\nR0029,Neuer Abschnitt\r\n"
               "QV001234,Tabelle mit Werten (z.B. Punkttemperaturen).\r\nQV001220,Tabelle\r\n"
               "QV000200,\"Abschnitte & \"\"Seiten\"\" <Bericht>\"\r\n";
        CLanguageManager& languages = CLanguageManager::Instance();
        languages.AddLanguage(new CLanguageManager::CUiLanguageCustom(m_folder.Path().c_str(), name.c_str()));
        EXPECT_TRUE(languages.SetActiveLanguage(name.c_str()));
    }
    // Goes back to the default language, so that later tests see English again. The body runs
    // before m_folder is destroyed, so the language is no longer active when its folder object
    // goes.
    ~PartlyTranslated()
    {
        CLanguageManager& languages = CLanguageManager::Instance();
        languages.SetActiveLanguage(languages.GetDefaultLanguage()->GetName());
    }
    // A copy would have its own destructor, and the first of the two to die would switch the
    // language back while the other still counted on it.
    PartlyTranslated(const PartlyTranslated&) = delete;
    PartlyTranslated& operator=(const PartlyTranslated&) = delete;

private:
    test::TempDir m_folder;
};

// What the word processor hands a ribbon callback: a control with a tag, or something else.
class FakeControl : public IDispatch
{
public:
    // Each kind stands for one way in which reading the tag can go: it succeeds, the object is not
    // a ribbon control at all, or the control is right but its Tag property fails.
    enum class Kind
    {
        RibbonControl,
        PlainObject,  // no IRibbonControl
        UnreadableTag // the Tag property fails
    };
    FakeControl(Kind kind, std::u16string tag) : m_kind(kind), m_tag(std::move(tag)) {}

    // IUnknown and IDispatch are answered for every kind, and IRibbonControl for all but
    // PlainObject. No reference is added on success, because this object does not count any. On
    // failure the output is set to null, as COM demands.
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override
    {
        const bool control = m_kind != Kind::PlainObject && IsEqualIID(riid, IID_IRibbonControl);
        *ppv = (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IDispatch) || control)
                   ? static_cast<IDispatch*>(this)
                   : nullptr;
        return *ppv ? S_OK : E_NOINTERFACE;
    }
    // Fixed counts: the fakes live on the test's stack, so a Release must never delete them. The
    // test has to keep the object alive for as long as a callback may use it.
    STDMETHODIMP_(ULONG) AddRef() override { return 2; }
    STDMETHODIMP_(ULONG) Release() override { return 1; }
    STDMETHODIMP GetTypeInfoCount(UINT* n) override { return *n = 0, S_OK; }
    STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return DISP_E_UNKNOWNNAME; }
    // Only the Tag property is answered. The string is allocated anew for each call, because the
    // receiver of a result VARIANT owns and frees what is in it.
    STDMETHODIMP Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS*, VARIANT* result, EXCEPINFO*, UINT*) override
    {
        if (id != word::ribbon::ControlTag || m_kind == Kind::UnreadableTag || result == nullptr)
            return E_FAIL;
        result->vt = VT_BSTR;
        result->bstrVal = SysAllocString(m_tag.c_str());
        return S_OK;
    }

private:
    Kind m_kind;
    std::u16string m_tag;
};

// The word processor with a command processor over its documents, for the ribbon and the bar.
class UserInterface : public ::testing::Test
{
protected:
    UserInterface()
    {
        // The editor manager is made first, since the processor takes it in its constructor. Both
        // are held by counted pointers, so neither is deleted by hand.
        editors = new CReportFrameEditorManager;
        processor = new CUserInterfaceProccessor(word.application, word.documents, editors);
    }
    // The loaded ribbon is kept outside the fixture: the word::Ribbon functions find it without
    // being given an object. Without this call it would stay loaded for the next test. The body
    // runs before the members are destroyed, so the ribbon is let go while the processor and the
    // application still exist.
    ~UserInterface() override { word::ClearRibbon(); }

    // Uses EXPECT and not ASSERT, because an ASSERT can only stand in a function that returns
    // void. The same holds for the other helpers that return a value.
    CComPtr<IRibbonExtensibility> NewRibbon()
    {
        CComPtr<IRibbonExtensibility> ribbon;
        EXPECT_EQ(CUserInterfaceRibbon::Create(word.application, processor, &ribbon), S_OK);
        return ribbon;
    }
    // Asks the ribbon afresh on each call, so a test can switch the language and compare two
    // descriptions from the same object. The BSTR belongs to the caller and is freed once its text
    // is copied.
    std::string CustomUi(IRibbonExtensibility* ribbon)
    {
        BSTR xml = nullptr;
        EXPECT_EQ(ribbon->GetCustomUI(nullptr, &xml), S_OK);
        const std::string text = Utf8(xml);
        SysFreeString(xml);
        return text;
    }
    // A ribbon callback called by name through the ribbon's dispatch interface, as the word
    // processor calls it.
    HRESULT Callback(IRibbonExtensibility* ribbon, const char* name, IDispatch* control)
    {
        CComPtr<IDispatch> dispatch;
        EXPECT_EQ(ribbon->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&dispatch)), S_OK);
        // GetIDsOfNames takes pointers to writable characters, so the name needs a buffer of its
        // own that lives until the call returns.
        std::u16string wide = com::Utf8ToUtf16(name);
        LPOLESTR names[] = {wide.data()};
        DISPID id = DISPID_UNKNOWN;
        // A name the ribbon does not know comes back as the failed result, so a misspelt callback
        // shows up as a mismatch with S_OK and not as a call that silently did nothing.
        HRESULT hr = dispatch->GetIDsOfNames(IID_NULL, names, 1, 0, &id);
        if (FAILED(hr))
            return hr;
        // The control is only lent to the argument: no reference is added, and so the VARIANT must
        // not be cleared afterwards, which would release one that was never taken.
        VARIANT argument;
        VariantInit(&argument);
        argument.vt = VT_DISPATCH;
        argument.pdispVal = control;
        // One positional argument and no named ones, the form for a callback that takes just the
        // control.
        DISPPARAMS params{&argument, nullptr, 1, 0};
        return dispatch->Invoke(id, IID_NULL, 0, DISPATCH_METHOD, &params, nullptr, nullptr, nullptr);
    }
    // The log exists only while the action runs, so messages from before or after are not in the
    // result. An empty list means that the action said nothing.
    std::vector<std::string> Messages(const std::function<void()>& action)
    {
        test::MessageLog log;
        action();
        return log.texts;
    }

    // Members are built in the order they are declared and destroyed in reverse. The root
    // therefore exists before the word processor starts and is still there when it goes, and the
    // processor and the editors are let go before the application they work on.
    test::ScopedQuarnetRoot root; // the command bars the word processor keeps live here
    test::RegisteredClipart registered;
    test::ReportWord word;
    CRefcountPtr<CReportFrameEditorManager> editors;
    CRefcountPtr<CUserInterfaceProccessor> processor;
};

// Covers the three outcomes for a text: plain English, a translation where the table has the key,
// and English again where it does not. In neither language may the finished description still
// contain "**(".
TEST_F(UserInterface, RibbonDescriptionIsTranslatedWithEnglishWhereTheLanguageHasNoText)
{
    CComPtr<IRibbonExtensibility> ribbon = NewRibbon();
    const std::string english = CustomUi(ribbon);
    EXPECT_EQ(english.find("**("), std::string::npos);
    EXPECT_NE(english.find("xmlns=\"http://schemas.microsoft.com/office/2006/01/customui\" loadImage=\"LoadImage\""),
              std::string::npos);
    EXPECT_NE(english.find("label=\"Skandor Reports\""), std::string::npos);
    // Parentheses inside a text end with it, not before.
    EXPECT_NE(english.find("supertip=\"Insert table which is automatically filled with data taken from analysis "
                           "objects (e.g. spot temperature values).\""),
              std::string::npos);

    {
        // The ribbon object made before the switch is asked again, so this also shows that the
        // texts are chosen at each GetCustomUI and not fixed when the ribbon is created.
        PartlyTranslated language;
        const std::string partly = CustomUi(ribbon);
        EXPECT_EQ(partly.find("**("), std::string::npos);
        // The German texts have their keys in the table, while Delete Section and Create New
        // Report Section do not and stay English. The last text shows the escapes: & becomes
        // &amp;, a quote &quot;, and the angle brackets &lt; and &gt;.
        for (const char* text : {"label=\"Skandor Berichte\"", "label=\"Neuer Abschnitt\"",
                                 "supertip=\"Tabelle mit Werten (z.B. Punkttemperaturen).\"",
                                 "label=\"Delete Section\"", "screentip=\"Create New Report Section\"",
                                 "label=\"Abschnitte &amp; &quot;Seiten&quot; &lt;Bericht&gt;\""})
            EXPECT_NE(partly.find(text), std::string::npos) << text;
        // A translated label must replace the English one and not stand beside it.
        EXPECT_EQ(partly.find("Skandor Reports"), std::string::npos);
        // A translation holding markup characters leaves the description readable.
        word::LoadRibbon(ribbon);
        const std::vector<word::RibbonTabLayout> tabs = word::LayOutRibbon();
        ASSERT_EQ(tabs.size(), 1u);
        // Read back through the word processor's own parser, the escapes turn into the plain
        // characters again, so the label equals the value in the table and nothing was escaped
        // twice.
        EXPECT_EQ(Utf8(tabs[0].groups.at(0).label), "Abschnitte & \"Seiten\" <Bericht>");
    }
    // A missing place for the result is E_INVALIDARG both here and in Create, whereas LoadImage
    // answers E_POINTER for the same mistake.
    EXPECT_EQ(ribbon->GetCustomUI(nullptr, nullptr), E_INVALIDARG);
    EXPECT_EQ(CUserInterfaceRibbon::Create(word.application, processor, nullptr), E_INVALIDARG);
}

// Compares the description as the word processor understood it with a full table of its controls,
// so a button that is added, moved, renamed or given another tag must be changed here too.
TEST_F(UserInterface, WordReadsOneTabOfFourGroupsWithEveryButtonsPictureTagAndCallback)
{
    CComPtr<IRibbonExtensibility> ribbon = NewRibbon();
    // The ribbon has to be loaded first: the layout, the list of controls and the drawing below
    // all read what this call left behind.
    word::LoadRibbon(ribbon);

    const std::vector<word::RibbonTabLayout> tabs = word::LayOutRibbon();
    ASSERT_EQ(tabs.size(), 1u);
    EXPECT_EQ(Utf8(tabs[0].id), "SkandorReportsTab");
    EXPECT_EQ(Utf8(tabs[0].label), "Skandor Reports");
    // Id and label are joined into one string for each group, so a single comparison checks both
    // as well as the order and the number of groups.
    std::vector<std::string> groups;
    for (const word::RibbonItemLayout& g : tabs[0].groups)
        groups.push_back(Utf8(g.id) + "=" + Utf8(g.label));
    EXPECT_EQ(groups, (std::vector<std::string>{"SectionGroup=Report Sections", "PlaceholderGroup=Pictures and Graphs",
                                                "FieldGroup=Fields and Tables", "SettingsGroup=Settings"}));

    struct Expected
    {
        const char *id, *image, *tag, *onAction;
    };
    // The rows stand in the order in which the controls are reported. Buttons in two sizes share
    // one tag and so one command: InsertFieldButtonLarge and InsertFieldButton both send
    // InsertField. TablesMenu only opens its items, so it has neither tag nor callback, and the
    // launcher button has no picture.
    const Expected expected[] = {
        {"BrowseButton", "section_browse.png", "Edit", "SectionButtonClicked"},
        {"InsertSectionBreakButton", "section_insert_break.png", "InsertSectionBreak", "SectionButtonClicked"},
        {"DeleteSectionButton", "section_delete.png", "Delete", "SectionButtonClicked"},
        {"DuplicateSectionButton", "section_insert_image.png", "Duplicate", "SectionButtonClicked"},
        {"PreviousSectionButton", "section_previous.png", "Previous", "SectionButtonClicked"},
        {"NextSectionButton", "section_next.png", "Next", "SectionButtonClicked"},
        {"DocumentPropertiesButton", "document_properties_small.png", "DocumentProperties", "SectionButtonClicked"},
        {"InfraredPlaceholderButton", "placeholder_infrared.png", "Infrared", "PlaceholderButtonClicked"},
        {"VisualPlaceholderButton", "placeholder_visual.png", "Visual", "PlaceholderButtonClicked"},
        {"ProfilePlaceholderButton", "placeholder_profile.png", "Profile", "PlaceholderButtonClicked"},
        {"HistogramPlaceholderButton", "placeholder_histogram.png", "Histogram", "PlaceholderButtonClicked"},
        {"SelectPlaceholderButton", "placeholder_all.png", "All", "PlaceholderButtonClicked"},
        {"SelectPlaceholderLauncherButton", "", "All", "PlaceholderButtonClicked"},
        {"TablesMenu", "table.png", "", ""},
        {"InsertImageInfoTableButton", "table_image_info.png", "InsertImageInfoTable", "FieldTableButtonClicked"},
        {"InsertAnalysisInfoTableButton", "table_analysis_info.png", "InsertAnalysisInfoTable",
         "FieldTableButtonClicked"},
        {"InsertNotationsTableButton", "table_notations.png", "InsertNotationsTable", "FieldTableButtonClicked"},
        {"InsertFieldButtonLarge", "field_insert.png", "InsertField", "FieldTableButtonClicked"},
        {"InsertFieldButton", "field_insert_small.png", "InsertField", "FieldTableButtonClicked"},
        {"InsertDocPropertyFieldButton", "docproperty_field_insert_small.png", "InsertDocPropertyField",
         "FieldTableButtonClicked"},
        {"FormulasButton", "formulas.png", "EditFormulas", "FieldTableButtonClicked"},
        {"SeletectNotationsButton", "notations_select.png", "SelectNotations", "FieldTableButtonClicked"},
        {"InsertSummaryTableLargeButton", "summary_table_insert.png", "InsertSummaryTable", "FieldTableButtonClicked"},
        {"InsertSummaryTableButton", "summary_table_insert_small.png", "InsertSummaryTable", "FieldTableButtonClicked"},
        {"UpdateFieldButton", "summary_table_update.png", "UpdateSummaryTable", "FieldTableButtonClicked"},
        {"EditFieldButton", "field_edit.png", "Edit", "FieldTableButtonClicked"},
        {"DeleteFieldButton", "field_delete.png", "Delete", "FieldTableButtonClicked"},
        {"SettingsButton", "settings.png", "Settings", "SettingsButtonClicked"},
        {"AboutLaggeButton", "about.png", "About", "SettingsButtonClicked"},
        {"AboutButton", "about_small.png", "About", "SettingsButtonClicked"},
        {"HomePageButton", "home_page.png", "HomePage", "SettingsButtonClicked"},
    };
    const std::vector<word::RibbonControlInfo> controls = word::RibbonControls();
    // Has to be an ASSERT, because the loop uses the same index for both lists and would read past
    // the end of the table if there were more controls than rows.
    ASSERT_EQ(controls.size(), std::size(expected));
    for (size_t i = 0; i < controls.size(); ++i)
    {
        SCOPED_TRACE(expected[i].id);
        EXPECT_EQ(Utf8(controls[i].id), expected[i].id);
        EXPECT_EQ(Utf8(controls[i].image), expected[i].image);
        EXPECT_EQ(Utf8(controls[i].tag), expected[i].tag);
        EXPECT_EQ(Utf8(controls[i].onAction), expected[i].onAction);
        // The right side is true when the row names a picture. The flag must also be false for the
        // one row without a picture, SelectPlaceholderLauncherButton.
        EXPECT_EQ(controls[i].imageLoaded, *expected[i].image != 0) << "the word processor got its picture";
    }

    std::vector<uint8_t> png;
    ASSERT_TRUE(word::DrawRibbonTab(u"SkandorReportsTab", png));
    SaveGallery("skandor-ribbon-tab.png", png);
    gdi::Picture picture;
    ASSERT_TRUE(gdi::DecodePicture(png.data(), png.size(), picture));
    // The drawing must be as wide as the layout says, so the two are known to work from the same
    // measurements.
    EXPECT_EQ(picture.width, tabs[0].size.cx);
}

// Calls LoadImage directly through the event handler interface of the ribbon object, so that
// failing names can be checked one by one, which loading the whole ribbon would not show.
TEST_F(UserInterface, PicturesComeFromTheAddinsPngResourcesOnly)
{
    CComPtr<IRibbonExtensibility> ribbon = NewRibbon();
    CComPtr<IReportRibbonEventHandler> handler;
    ASSERT_EQ(ribbon->QueryInterface(IID_IReportRibbonEventHandler, reinterpret_cast<void**>(&handler)), S_OK);

    // The side is the expected width and height in pixels, since the pictures are square. It is
    // not read for names that fail.
    struct Case
    {
        const char* name;
        HRESULT hr;
        int side;
    };
    const Case cases[] = {
        {"section_browse.png", S_OK, 32},
        {"SECTION_DELETE.PNG", S_OK, 16}, // names compare without regard to case
        {"placeholder_imageinfo.png", S_OK, 32},
        {"PLACEHOLDER_SPOTS.PNG", S_OK, 32},
        {"home_page.png", S_OK, 16},
        {"no_such_picture.png", E_FAIL, 0},
        {"report_ribbon.xml", E_FAIL, 0}, // a resource of the type, but no PNG
        {"", E_FAIL, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        BSTR name = SysAllocString(com::Utf8ToUtf16(c.name).c_str());
        CComPtr<IPictureDisp> picture;
        EXPECT_EQ(handler->LoadImage(name, &picture), c.hr);
        SysFreeString(name);
        // A failed call must leave the output pointer empty, so the caller has nothing to release.
        EXPECT_EQ(static_cast<bool>(picture), c.hr == S_OK);
        if (!picture)
            continue;
        // IPictureDisp only carries the picture to the word processor. The bitmap's handle and
        // type are read through IPicture. The handle still belongs to the picture and must not be
        // deleted here.
        CComPtr<IPicture> bitmap;
        ASSERT_EQ(picture->QueryInterface(IID_IPicture, reinterpret_cast<void**>(&bitmap)), S_OK);
        OLE_HANDLE handle = 0;
        SHORT type = 0;
        ASSERT_EQ(bitmap->get_Handle(&handle), S_OK);
        ASSERT_EQ(bitmap->get_Type(&type), S_OK);
        EXPECT_EQ(type, PICTYPE_BITMAP);
        BITMAP info{};
        // GetObject returns the number of bytes it stored, so 0 means that the handle is no usable
        // bitmap and the sizes below would be meaningless.
        ASSERT_NE(GetObject(reinterpret_cast<HGDIOBJ>(handle), sizeof info, &info), 0);
        EXPECT_EQ(info.bmWidth, c.side);
        EXPECT_EQ(info.bmHeight, c.side);
    }
    // Every picture the description names is there (the two extra ones above are not named).
    for (const addin_resources::NamedResource& r : addin_resources::RibbonResources())
    {
        // The description is kept in the same list as the pictures but is no PNG, so LoadImage
        // would rightly refuse it.
        if (std::string(r.name) == kRibbonDescription)
            continue;
        BSTR name = SysAllocString(com::Utf8ToUtf16(r.name).c_str());
        CComPtr<IPictureDisp> picture;
        EXPECT_EQ(handler->LoadImage(name, &picture), S_OK) << r.name;
        SysFreeString(name);
    }
    // One description and 32 pictures make 33. Adding or removing a picture means changing this
    // number.
    EXPECT_EQ(addin_resources::RibbonResources().size(), 33u) << "the description and 32 pictures";
    // The name is one that loads, so the null output is the only thing wrong with the call.
    BSTR name = SysAllocString(u"about.png");
    EXPECT_EQ(handler->LoadImage(name, nullptr), E_POINTER);
    SysFreeString(name);

    // There is one type description, at index 0, so asking for index 1 is already out of range.
    UINT count = 0;
    ITypeInfo* info = nullptr;
    EXPECT_EQ(handler->GetTypeInfoCount(&count), S_OK);
    EXPECT_EQ(count, 1u);
    EXPECT_EQ(handler->GetTypeInfo(1, 0, &info), DISP_E_BADINDEX);
}

TEST(UserInterfaceCommands, RibbonTagsSelectTheirCommandsCaseSensitively)
{
    using C = EUserInterfaceCommand;
    using R = ERibbonCallback;
    // The command, clipart id and table kind are compared only when the tag is found. In rows with
    // false they are mere fillers.
    struct Case
    {
        R callback;
        const char* tag;
        bool found;
        C command;
        const char* clipartId;
        int tableKind;
    };
    // The callback is part of the key: Edit and Delete name one command under Section and another
    // under FieldTable, and Next is unknown there. A placeholder tag other than All is passed on
    // as the clipart id, whatever it says, so "all" becomes an insert with the id "all", and only
    // an empty tag is refused. The two info tables share a command and differ in the table kind, 0
    // or 1.
    const Case cases[] = {
        {R::Section, "Edit", true, C::SectionBrowse, "", 0},
        {R::Section, "InsertSectionBreak", true, C::SectionInsertBreak, "", 0},
        {R::Section, "Delete", true, C::SectionDelete, "", 0},
        {R::Section, "Duplicate", true, C::SectionDuplicate, "", 0},
        {R::Section, "Previous", true, C::SectionPrevious, "", 0},
        {R::Section, "Next", true, C::SectionNext, "", 0},
        {R::Section, "DocumentProperties", true, C::DocumentProperties, "", 0},
        {R::Section, "edit", false, C::SectionBrowse, "", 0},
        {R::Section, "Settings", false, C::SectionBrowse, "", 0},
        {R::Placeholder, "All", true, C::PlaceholderAll, "", 0},
        {R::Placeholder, "Infrared", true, C::PlaceholderInsert, "Infrared", 0},
        {R::Placeholder, "Spots", true, C::PlaceholderInsert, "Spots", 0}, // unknown to the provider: its message
        {R::Placeholder, "all", true, C::PlaceholderInsert, "all", 0},
        {R::Placeholder, "", false, C::PlaceholderAll, "", 0},
        {R::FieldTable, "InsertField", true, C::InsertField, "", 0},
        {R::FieldTable, "InsertDocPropertyField", true, C::InsertDocPropertyField, "", 0},
        {R::FieldTable, "InsertImageInfoTable", true, C::InsertReportTable, "", 0},
        {R::FieldTable, "InsertAnalysisInfoTable", true, C::InsertReportTable, "", 1},
        {R::FieldTable, "InsertNotationsTable", true, C::InsertNotationsTable, "", 0},
        {R::FieldTable, "InsertSummaryTable", true, C::InsertSummaryTable, "", 0},
        {R::FieldTable, "UpdateSummaryTable", true, C::UpdateSummaryTable, "", 0},
        {R::FieldTable, "Edit", true, C::EditElement, "", 0},
        {R::FieldTable, "Delete", true, C::DeleteElement, "", 0},
        {R::FieldTable, "SelectNotations", true, C::SelectNotations, "", 0},
        {R::FieldTable, "EditFormulas", true, C::EditFormulas, "", 0},
        {R::FieldTable, "Next", false, C::SectionNext, "", 0},
        {R::Settings, "Settings", true, C::Settings, "", 0},
        {R::Settings, "About", true, C::About, "", 0},
        {R::Settings, "HomePage", true, C::HomePage, "", 0},
        {R::Settings, "Homepage", false, C::HomePage, "", 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.tag);
        const std::optional<UserInterfaceCommand> command = FindRibbonCommand(c.callback, c.tag);
        // Stops the test on a mismatch, since the fields below could not be read from an empty
        // result.
        ASSERT_EQ(command.has_value(), c.found);
        if (!command)
            continue;
        EXPECT_EQ(command->command, c.command);
        EXPECT_EQ(command->clipartId, CString(c.clipartId));
        EXPECT_EQ(command->tableKind, c.tableKind);
    }
}

// The command bar knows its groups by name and not by callback, and the placeholder group is
// called Clipart there. Group names are compared with regard to case, just like commands.
TEST(UserInterfaceCommands, CommandBarTagsAreTheRibbonsWithoutDocumentPropertiesAndFormulas)
{
    struct Case
    {
        const char *group, *command;
        bool found;
        EUserInterfaceCommand expected;
    };
    using C = EUserInterfaceCommand;
    // Commands that the ribbon has but the bar lacks must not be found, even under their right
    // group. The expected command in such rows is a filler and is not compared.
    const Case cases[] = {
        {"Section", "Edit", true, C::SectionBrowse},
        {"Section", "Next", true, C::SectionNext},
        {"Section", "DocumentProperties", false, C::SectionBrowse},
        {"Section", "", false, C::SectionBrowse},
        {"Clipart", "All", true, C::PlaceholderAll},
        {"Clipart", "Visual", true, C::PlaceholderInsert},
        {"Clipart", "", false, C::PlaceholderAll},
        {"Field", "InsertAnalysisInfoTable", true, C::InsertReportTable},
        {"Field", "SelectNotations", true, C::SelectNotations},
        {"Field", "InsertDocPropertyField", false, C::InsertField},
        {"Field", "EditFormulas", false, C::InsertField},
        {"Settings", "HomePage", true, C::HomePage},
        {"section", "Edit", false, C::SectionBrowse},
        {"Tools", "Edit", false, C::SectionBrowse},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.group) + ":" + c.command);
        const std::optional<UserInterfaceCommand> command = FindCommandBarCommand(c.group, c.command);
        ASSERT_EQ(command.has_value(), c.found);
        if (command)
        {
            EXPECT_EQ(command->command, c.expected);
        }
    }

    struct Split
    {
        const char *tag, *group, *command;
    };
    // The tag is cut at its first colon, so "a:b:c" gives the group "a" and the command "b:c".
    // Without a colon the whole tag is the group and the command is empty.
    for (const Split& s : {Split{"Section:Edit", "Section", "Edit"}, Split{"Section", "Section", ""},
                           Split{"a:b:c", "a", "b:c"}, Split{":Edit", "", "Edit"}, Split{"", "", ""}})
    {
        // Both outputs start with a text that no case expects, so an output that the function left
        // alone would be noticed, also where the right answer is empty.
        CString group = "x", command = "x";
        SplitButtonTag(s.tag, group, command);
        EXPECT_EQ(group, CString(s.group)) << s.tag;
        EXPECT_EQ(command, CString(s.command)) << s.tag;
        // Joining is checked only where there is a group. There it must undo the split exactly:
        // "Section" with an empty command gives "Section" again, with no colon at its end.
        if (*s.group)
        {
            EXPECT_EQ(JoinButtonTag(group, command), CString(s.tag));
        }
    }
}

TEST(UserInterfaceCommands, ClicksReachTheHandlerOfTheirGroupOnly)
{
    CButtonEventHandler handler;
    std::vector<std::string> heard;
    handler.RegisterGroup("Section", [&](const CString& c) { heard.push_back("first " + c.str()); });
    // A second registration under the same name takes the place of the first, so "first Next" must
    // not be heard below.
    handler.RegisterGroup("Section", [&](const CString& c) { heard.push_back("Section " + c.str()); });
    handler.RegisterGroup("Field", [&](const CString& c) { heard.push_back("Field " + c.str()); });
    handler.OnButtonClicked("Section", "Next");
    // Four clicks but only two heard: "section" differs in case and "Tools" was never registered,
    // and both are dropped quietly. An empty command is still delivered, which gives "Field " with
    // nothing after the blank.
    handler.OnButtonClicked("section", "Next");
    handler.OnButtonClicked("Field", "");
    handler.OnButtonClicked("Tools", "Edit");
    EXPECT_EQ(heard, (std::vector<std::string>{"Section Next", "Field "}));
}

// Goes through the ribbon's dispatch interface from end to end. A callback answers S_OK whether
// the tag was known, unknown or unreadable; what tells them apart is the message or its absence.
TEST_F(UserInterface, RibbonClicksReachTheProcessorAndUnknownOrUnreadableTagsDoNothing)
{
    CComPtr<IRibbonExtensibility> ribbon = NewRibbon();
    word::LoadRibbon(ribbon);

    // Without a document every button's command answers that there is none: each reached it.
    for (const word::RibbonControlInfo& control : word::RibbonControls())
    {
        // A menu has no callback of its own, so there is nothing to click.
        if (control.onAction.empty())
            continue;
        SCOPED_TRACE(Utf8(control.id));
        EXPECT_EQ(Messages([&] { EXPECT_EQ(word::ExecuteRibbonControl(control.id), S_OK); }),
                  std::vector<std::string>{kNoDocument});
    }
    struct Case
    {
        const char* callback;
        FakeControl::Kind kind;
        const char16_t* tag;
    };
    // Each case fails at another point: a tag that no command has, a known tag in the wrong case,
    // an empty tag, an object that is no ribbon control though its tag would fit, and a control
    // whose tag cannot be read though it would fit too.
    for (const Case& c : {Case{"SectionButtonClicked", FakeControl::Kind::RibbonControl, u"AddedByHand"},
                          Case{"FieldTableButtonClicked", FakeControl::Kind::RibbonControl, u"edit"},
                          Case{"PlaceholderButtonClicked", FakeControl::Kind::RibbonControl, u""},
                          Case{"SettingsButtonClicked", FakeControl::Kind::PlainObject, u"Settings"},
                          Case{"SectionButtonClicked", FakeControl::Kind::UnreadableTag, u"Next"}})
    {
        SCOPED_TRACE(c.callback);
        FakeControl control(c.kind, c.tag);
        EXPECT_TRUE(Messages([&] { EXPECT_EQ(Callback(ribbon, c.callback, &control), S_OK); }).empty());
    }
    // The same fake with a known tag does get an answer. This shows that the silence above comes
    // from the tags and kinds and not from the way the fake is called.
    FakeControl next(FakeControl::Kind::RibbonControl, u"Next");
    EXPECT_EQ(Messages([&] { EXPECT_EQ(Callback(ribbon, "SectionButtonClicked", &next), S_OK); }),
              std::vector<std::string>{kNoDocument});

    // In a document the section buttons do what their commands do.
    word.Open("first\rsecond");
    // Position 2 lies inside "first", so the break splits that word and the caret has to end up in
    // the second section for the steps below.
    word.Select(2, 2);
    EXPECT_TRUE(Messages([] { EXPECT_EQ(word::ExecuteRibbonControl(u"InsertSectionBreakButton"), S_OK); }).empty());
    EXPECT_EQ(word.SectionCount(), 2);
    // Remembered after the break was inserted. Previous must go to the document's start at 0 and
    // Next must come back to exactly this place. Delete then removes the section holding the
    // caret, which leaves one.
    const long second = word.SelectionStart();
    word::ExecuteRibbonControl(u"PreviousSectionButton");
    EXPECT_EQ(word.SelectionStart(), 0);
    word::ExecuteRibbonControl(u"NextSectionButton");
    EXPECT_EQ(word.SelectionStart(), second);
    word::ExecuteRibbonControl(u"DeleteSectionButton");
    EXPECT_EQ(word.SectionCount(), 1);
}

// The command bar: its controls as the word processor keeps them.
struct BarControl
{
    // The tests meet two types: 1 for a button and 10 for a popup that has controls of its own.
    long type;
    std::string tag, caption, tooltip;
    long style;
    bool visible, beginGroup, picture;
    // Filled for popups only, and empty for a button.
    std::vector<BarControl> items;
};

// Copies the controls into plain values, so a test can compare them without further calls to the
// word processor. A popup's items are read by the same function one level deeper.
std::vector<BarControl> ReadControls(IDispatch* controls, int depth = 0)
{
    std::vector<BarControl> out;
    const long count = wordcall::Long(controls, CommandBarControlsCount);
    // Office collections count from 1, while the vector counts from 0: control 13 on the bar is
    // element 12 of the result.
    for (long i = 1; i <= count; ++i)
    {
        CComPtr<IDispatch> c = wordcall::Object(controls, CommandBarControlsItem, {Arg(i)});
        // The values are given by position, so they must stay in the order in which the members of
        // BarControl are declared.
        BarControl b{wordcall::Long(c, ControlType),
                     wordcall::Text(c, ControlTag).str(),
                     wordcall::Text(c, ControlCaption).str(),
                     wordcall::Text(c, ControlTooltipText).str(),
                     wordcall::Long(c, ControlStyle),
                     wordcall::Long(c, ControlVisible) != 0,
                     wordcall::Long(c, ControlBeginGroup) != 0,
                     false,
                     {}};
        // The bar itself is depth 0 and a popup's items are depth 1. Popups at depth 2 are listed
        // but not opened, which bounds the recursion.
        if (b.type == 10 && depth < 2)
            b.items = ReadControls(wordcall::Object(c, ControlControls), depth + 1);
        out.push_back(std::move(b));
    }
    return out;
}

// Whether the drawn bar shows the infrared button's picture: its palette's colours.
bool ShowsInfraredPicture(const std::vector<uint8_t>& png)
{
    gdi::Picture picture;
    // The loop below steps three bytes for each pixel, so any other pixel format is refused and
    // not misread.
    if (!gdi::DecodePicture(png.data(), png.size(), picture) || picture.format != gdi::PictureFormat::Bgr24)
        return false;
    for (int y = 0; y < picture.height; ++y)
        for (int x = 0; x < picture.width; ++x)
        {
            // Rows are found by the stride and not by three times the width, because a row may be
            // padded at its end.
            const uint8_t* p =
                &picture
                     .pixels[static_cast<size_t>(y) * static_cast<size_t>(picture.stride) + static_cast<size_t>(x) * 3];
            // The bytes of a pixel are stored blue, green, red, so this looks for red 220, green
            // 40 and blue 60. A single pixel of exactly that colour is enough.
            if (p[2] == 220 && p[1] == 40 && p[0] == 60)
                return true;
        }
    return false;
}

class CommandBar : public UserInterface
{
protected:
    // Looks the bar up by name and checks the result itself, so that a bar that does not exist
    // comes back as a null pointer, which the tests use to ask whether it is there.
    CComPtr<IDispatch> Bar(const char* name = CUserInterfaceToolBar::kBarName)
    {
        CComPtr<IDispatch> bars = wordcall::Object(word.application, AppCommandBars);
        VARIANT key;
        VariantInit(&key);
        key.vt = VT_BSTR;
        key.bstrVal = SysAllocString(com::Utf8ToUtf16(name).c_str());
        VARIANT result;
        VariantInit(&result);
        const HRESULT hr = com::InvokeByDispid(bars, CommandBarsItem, DISPATCH_PROPERTYGET, &key, 1, &result);
        VariantClear(&key);
        CComPtr<IDispatch> bar;
        // The smart pointer takes a reference of its own here, so the VARIANT can be cleared
        // afterwards without losing the bar.
        if (SUCCEEDED(hr) && result.vt == VT_DISPATCH)
            bar = result.pdispVal;
        VariantClear(&result);
        return bar;
    }
    // Fetched anew on every call, so a test sees the present bar even after Create has replaced
    // the one before.
    CComPtr<IDispatch> Controls() { return wordcall::Object(Bar(), CommandBarControls); }
    // The index counts from 1, and control 1 is the hidden stamp, so the first real button is
    // control 2.
    CComPtr<IDispatch> Control(long index)
    {
        return wordcall::Object(Controls(), CommandBarControlsItem, {Arg(index)});
    }
    // Stands in for a user who adds a button: it goes to the end of the bar, and no sink listens
    // to it until Create is called again.
    CComPtr<IDispatch> AddButton(const char* tag, const char* caption)
    {
        CComPtr<IDispatch> button = wordcall::Object(Controls(), CommandBarControlsAdd, {Arg(1L)});
        wordcall::Put(button, ControlTag, Arg(tag));
        wordcall::Put(button, ControlCaption, Arg(caption));
        return button;
    }
    // The returned object holds the sinks while the word processor keeps the bar. A test that
    // drops the result still has the bar with all its buttons, but nobody hears their clicks.
    CRefcountPtr<CUserInterfaceToolBar> Create()
    {
        CRefcountPtr<CUserInterfaceToolBar> bar;
        EXPECT_NO_THROW(bar = CUserInterfaceToolBar::Create(word.application, processor));
        return bar;
    }
};

TEST_F(CommandBar, ANewBarHasTheStampThenTheButtonsWithTheirPicturesAndASinkEach)
{
    CRefcountPtr<CUserInterfaceToolBar> toolBar = Create();
    ASSERT_TRUE(toolBar);
    CComPtr<IDispatch> bar = Bar();
    ASSERT_TRUE(bar);
    EXPECT_EQ(wordcall::Long(bar, CommandBarPosition), 3);
    EXPECT_EQ(wordcall::Long(bar, CommandBarProtection), 1);
    EXPECT_NE(wordcall::Long(bar, CommandBarVisible), 0);

    const CString stamp = CUserInterfaceToolBar::BuildStamp();
    // The version, the build's hh:mm:ss and the language's name (".English" for the built-in one).
    ASSERT_EQ(stamp.GetLength(), 8 + 8 + 1 + 8);
    EXPECT_EQ(stamp.Left(8), CString("7.5.237."));
    EXPECT_EQ(stamp.GetAt(10), ':');
    EXPECT_EQ(stamp.GetAt(13), ':');
    // Two dots in a row: the first separates the time from the language, the second belongs to the
    // language's own name.
    EXPECT_EQ(stamp.Right(9), CString("..English"));

    const std::vector<BarControl> controls = ReadControls(Controls());
    struct Expected
    {
        long type;
        const char *tag, *caption, *tooltip;
        long style;
        bool beginGroup;
    };
    // The rows stand in the bar's order. The first is the stamp, whose caption points into the
    // string above, so that string must outlive the table. The popup has no tag, because only its
    // items are commands.
    const Expected expected[] = {
        {1, "", stamp.GetString(), "", 2, false},
        {1, "Section:Edit", "Browse", "Browse for Images", 3, false},
        {1, "Section:InsertSectionBreak", "New Section", "", 1, false},
        {1, "Section:Delete", "Delete Section", "", 1, false},
        {1, "Section:Duplicate", "Duplicate", "", 1, false},
        {1, "Section:Previous", "Previous Section", "", 1, false},
        {1, "Section:Next", "Next Section", "", 1, false},
        {1, "Clipart:Infrared", "Infrared", "Infrared Image", 3, true},
        {1, "Clipart:Visual", "Visual", "Visual Image", 1, false},
        {1, "Clipart:Profile", "Profile", "Profile Graph", 1, false},
        {1, "Clipart:Histogram", "Histogram", "Histogram Graph", 1, false},
        {1, "Clipart:All", "All Pictures", "All Pictures", 1, false},
        {10, "", "Table", "Insert Table", 0, true},
        {1, "Field:InsertField", "Field", "Insert Field", 3, false},
        {1, "Field:InsertSummaryTable", "Summary Table", "Insert Summary Table", 3, false},
        {1, "Field:UpdateSummaryTable", "Update Summary Table", "", 1, false},
        {1, "Field:Edit", "Edit Report Element", "", 1, false},
        {1, "Field:Delete", "Delete Report Element", "", 1, false},
        {1, "Field:SelectNotations", "Link Notations", "", 1, false},
        {1, "Settings:Settings", "Settings", "", 3, true},
        {1, "Settings:About", "About", "", 1, false},
        {1, "Settings:HomePage", "Home Page", "", 1, false},
    };
    ASSERT_EQ(controls.size(), std::size(expected));
    for (size_t i = 0; i < controls.size(); ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(controls[i].type, expected[i].type);
        EXPECT_EQ(controls[i].tag, expected[i].tag);
        EXPECT_EQ(controls[i].caption, expected[i].caption);
        EXPECT_EQ(controls[i].tooltip, expected[i].tooltip);
        EXPECT_EQ(controls[i].style, expected[i].style);
        EXPECT_EQ(controls[i].beginGroup, expected[i].beginGroup);
        EXPECT_EQ(controls[i].visible, i != 0) << "the stamp is hidden";
    }
    // Element 12 is the popup: before it come the stamp, six section buttons and five clipart
    // buttons.
    const std::vector<BarControl>& table = controls[12].items;
    ASSERT_EQ(table.size(), 3u);
    EXPECT_EQ(table[0].tag, "Field:InsertImageInfoTable");
    EXPECT_EQ(table[1].caption, "Analysis Info");
    EXPECT_EQ(table[2].tag, "Field:InsertNotationsTable");

    // One sink per button with a tag, the table's three included; none for the stamp.
    std::vector<std::string> sinks;
    for (const auto& sink : toolBar->GetSinks())
        sinks.push_back(JoinButtonTag(sink->GetGroup(), sink->GetCommand()).str());
    // Of the 22 controls the stamp and the popup have no sink, which leaves 20, and the popup's
    // three items make it 23.
    ASSERT_EQ(sinks.size(), 23u);
    EXPECT_EQ(sinks.front(), "Section:Edit");
    // A popup's items are taken at the popup's own place in the row. Six section and five clipart
    // sinks come first, numbers 0 to 10, so the first table item is number 11.
    EXPECT_EQ(sinks[11], "Field:InsertImageInfoTable");
    EXPECT_EQ(sinks.back(), "Settings:HomePage");

    std::vector<uint8_t> png;
    ASSERT_TRUE(word::DrawCommandBar(u"Skandor Reports", png));
    SaveGallery("skandor-command-bar.png", png);
    EXPECT_TRUE(ShowsInfraredPicture(png)) << "each button shows its picture of the strip";
}

// A caption changed to "Mine" serves as the marker: it survives when the bar is reused and is
// replaced by "Browse" when the bar is built again.
TEST_F(CommandBar, TheBarIsReusedInTheSameBuildAndLanguageAndRebuiltOtherwise)
{
    Create();
    // A caption changed by hand stays while the stamp matches.
    wordcall::Put(Control(2), ControlCaption, Arg("Mine"));
    Create();
    EXPECT_EQ(wordcall::Text(Control(2), ControlCaption), CString("Mine"));
    // So does it after the word processor restarted: the bar is kept between runs.
    com::InvokeByDispid(word.application, AppQuit, DISPATCH_METHOD, nullptr, 0, nullptr);
    // The pointer is emptied first, because GetApplication writes the new application straight
    // into it. The processor is then made again, since the old one was built over the application
    // that has quit.
    word.application.Release();
    ASSERT_EQ(word::GetApplication(&word.application), S_OK);
    processor = new CUserInterfaceProccessor(word.application, word.documents, editors);
    Create();
    EXPECT_EQ(wordcall::Text(Control(2), ControlCaption), CString("Mine"));
    std::vector<uint8_t> png;
    ASSERT_TRUE(word::DrawCommandBar(u"Skandor Reports", png));
    EXPECT_TRUE(ShowsInfraredPicture(png)) << "the pictures are kept with the bar";

    // Each change spoils one of the things that let a bar be reused: the stamp's text, its being
    // hidden, its being there, and its being a button.
    struct Case
    {
        const char* name;
        std::function<void()> change;
    };
    const Case cases[] = {
        {"another build", [&] { wordcall::Put(Control(1), ControlCaption, Arg("7.5.236.10:00:00..English")); }},
        {"a visible first control", [&] { wordcall::Put(Control(1), ControlVisible, Arg(true)); }},
        {"no controls", [&] { Office::DeleteAllCommandBarControls(Controls()); }},
        {"a first control that is a popup",
         [&]
         {
             Office::DeleteAllCommandBarControls(Controls());
             CComPtr<IDispatch> popup;
             // The returned pointer is put straight into the smart pointer's member, which adds no
             // reference but does release the one it was given at the end of the block.
             popup.p = Office::AddCommandBarPopup(Controls(), false, "Table", "Insert Table");
         }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Control 2 exists at this point because every round ends with a rebuilt bar. The marker
        // is set before the change, so a bar that was wrongly kept would still show it.
        wordcall::Put(Control(2), ControlCaption, Arg("Mine"));
        c.change();
        Create();
        EXPECT_EQ(wordcall::Text(Control(1), ControlCaption), CUserInterfaceToolBar::BuildStamp());
        EXPECT_EQ(wordcall::Text(Control(2), ControlCaption), CString("Browse"));
        // The stamp and 21 others: a rebuild that left old controls on the bar, such as the popup
        // added above, would give more.
        EXPECT_EQ(wordcall::Long(Controls(), CommandBarControlsCount), 22);
    }

    // Another language is another stamp: the buttons come back in it.
    PartlyTranslated language;
    // The stamp ends in the language's name, so the one on the bar no longer matches. BuildStamp
    // is asked again below and now gives the new one.
    Create();
    EXPECT_EQ(wordcall::Text(Control(1), ControlCaption), CUserInterfaceToolBar::BuildStamp());
    EXPECT_EQ(wordcall::Text(Control(3), ControlCaption), CString("Neuer Abschnitt"));
    EXPECT_EQ(wordcall::Text(Control(13), ControlCaption), CString("Tabelle"));
    // The table has no text for this key, so a rebuilt bar mixes both languages, just as the
    // ribbon does.
    EXPECT_EQ(wordcall::Text(Control(4), ControlCaption), CString("Delete Section"));
}

TEST_F(CommandBar, TheEarlierVersionsBarGoesWhenItIsThereAndOnlyTheAddinsBarIsDeleted)
{
    CComPtr<IDispatch> bars = wordcall::Object(word.application, AppCommandBars);
    // Two bars are put there beforehand: one under the earlier name, which must go, and one with a
    // foreign name, which must survive both Create and the deletion.
    wordcall::Object(bars, CommandBarsAdd, {Arg(CUserInterfaceToolBar::kEarlierBarName)});
    wordcall::Object(bars, CommandBarsAdd, {Arg("Someone Else's")});
    Create();
    EXPECT_FALSE(Bar(CUserInterfaceToolBar::kEarlierBarName));
    EXPECT_TRUE(Bar("Someone Else's"));
    // The first Create already removed the earlier bar, so this one runs without it.
    EXPECT_TRUE(Create()) << "without it, nothing fails";

    CUserInterfaceToolBar::DeleteSkandorCommandBar(word.application);
    EXPECT_FALSE(Bar());
    EXPECT_TRUE(Bar("Someone Else's"));
    // The bar was deleted just above, so this second call finds none and must still not throw.
    EXPECT_NO_THROW(CUserInterfaceToolBar::DeleteSkandorCommandBar(word.application));
}

TEST_F(CommandBar, ClicksReachTheProcessorAndButtonsAddedByHandDoNothing)
{
    // This call builds the bar that the buttons are then added to. Its result is dropped, so sinks
    // exist only from the second Create on.
    Create();
    // Buttons added by hand to the bar: no tag, a group alone, an unknown group.
    AddButton("", "Untagged");
    AddButton("Section", "Group alone");
    AddButton("Tools:Edit", "Unknown group");
    // The stamp still matches, so the bar is reused together with the added buttons, and sinks are
    // attached to what is on it now.
    CRefcountPtr<CUserInterfaceToolBar> toolBar = Create();
    // The add-in's 23 sinks and two more, for "Section" and "Tools:Edit", make 25. The added ones
    // come last, as numbers 23 and 24.
    ASSERT_EQ(toolBar->GetSinks().size(), 25u) << "the untagged button has none";
    EXPECT_EQ(toolBar->GetSinks()[23]->GetGroup(), CString("Section"));
    EXPECT_EQ(toolBar->GetSinks()[23]->GetCommand(), CString());

    auto click = [](IDispatch* control) { wordcall::Method(control, ControlExecute); };
    const long count = wordcall::Long(Controls(), CommandBarControlsCount);
    // The bar now has 22 + 3 = 25 controls, so the added ones are 23 to 25. Clicking them must
    // give no message, not even the one about the missing document, which would mean that a
    // command was reached.
    for (long i = count - 2; i <= count; ++i)
        EXPECT_TRUE(Messages([&] { click(Control(i)); }).empty()) << i;

    // Without a document each of the add-in's buttons answers that there is none.
    for (long i = 2; i <= 22; ++i)
    {
        CComPtr<IDispatch> control = Control(i);
        if (wordcall::Long(control, ControlType) == 10)
        {
            CComPtr<IDispatch> items = wordcall::Object(control, ControlControls);
            for (long j = 1; j <= 3; ++j)
                EXPECT_EQ(Messages([&] { click(wordcall::Object(items, CommandBarControlsItem, {Arg(j)})); }),
                          std::vector<std::string>{kNoDocument});
            continue;
        }
        EXPECT_EQ(Messages([&] { click(control); }), std::vector<std::string>{kNoDocument}) << i;
    }

    word.Open("first\rsecond");
    word.Select(2, 2);
    click(Control(3)); // Section:InsertSectionBreak
    EXPECT_EQ(word.SectionCount(), 2);
    click(Control(4)); // Section:Delete
    EXPECT_EQ(word.SectionCount(), 1);

    // Once the bar object is gone its buttons reach nobody.
    toolBar = nullptr;
    EXPECT_TRUE(Messages([&] { click(Control(3)); }).empty());
    EXPECT_EQ(word.SectionCount(), 1);
}
} // namespace
} // namespace quarnet
