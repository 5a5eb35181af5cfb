/*
 * Checks how languages are found on disk and how texts are translated with their tables. Most
 * tests lay out a temporary folder with a language.ini and perhaps a strings.csv for each
 * language, build a CLanguageManager on it and pass that manager to a CTranslatorCSV. A text such
 * as "M0002_File" is split at its first underscore into a key for the table and a default that is
 * used when the table has no fitting entry. The manager's active language decides whether a table
 * is consulted, so it has to be chosen before a translated result can be expected. Window texts
 * are reached through shared hooks, which one test points at fake windows and then clears.
 */
#include "basalt/LanguageManager.h"
#include "basalt/TranslatorCSV.h"
#include "testsupport/Seeds.h"
#include "testsupport/TempRoot.h"
#include "testsupport/UserLocaleScope.h"
#include "win/CodePage.h"
#include "win/Error.h"
#include "win/Exception.h"
#include "win/Folders.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

using namespace quarnet;
using quarnet::test::TempDir;

namespace
{
// This program's process-wide language manager reads a folder that does not exist, whatever
// the build lays out beside the library.
class NoLanguagesEnvironment : public testing::Environment
{
public:
    // GoogleTest runs this before the first test, so the folder is set by the time a test asks for
    // the process-wide manager.
    void SetUp() override { CLanguageManager::SetLanguagesFolder(quarnet::win::QuarnetRoot() + "/NoLanguages"); }
};
// The variable exists to make the registration run during static initialisation, before the tests
// start. GoogleTest owns the environment and deletes it.
testing::Environment* const g_noLanguages = testing::AddGlobalTestEnvironment(new NoLanguagesEnvironment);

// Binary mode keeps the bytes as given; text mode on Windows would turn "\r\n" into "\r\r\n". The
// stream is a temporary, so the file is closed and complete when the function returns. An existing
// file is replaced, which the table tests rely on.
void WriteFile(const std::string& path, const std::string& bytes)
{
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

// With empty strings no strings.csv is written, so the language exists but has no table.
void MakeLanguage(const TempDir& dir, const std::string& name, const std::string& ini,
                  const std::string& strings = std::string())
{
    WriteFile(dir.File(name + "/language.ini"), ini);
    if (!strings.empty())
        WriteFile(dir.File(name + "/strings.csv"), strings);
}

// Keeps the order in which the manager lists its languages, so the comparisons in the tests check
// that order too.
std::vector<std::string> Names(const CLanguageManager& manager)
{
    std::vector<std::string> names;
    for (const auto& [name, language] : manager.GetLanguages())
        names.push_back(name.str());
    return names;
}

// The German table of the tests, in Windows-1252 as translators write it.
const std::string kGermanStrings = "M0001,\xD6"
                                   "ffnen\r\n"
                                   "M0002,Datei\r\n"
                                   "R,\"%s: %d\"\r\n"
                                   "W,\"Wert %d von %s %%\"\r\n"
                                   "P,\"%.1f Grad\"\r\n"
                                   "ESC,Zeile\\nzwei\\tTab\r\n"
                                   "ESC2,a\\\\nb\r\n"
                                   "TMP,x __TMP__ y\r\n"
                                   "K, text ,x\r\n"
                                   ",no key\r\n"
                                   "E,\r\n"
                                   "SIZE,Gr\xF6\xDF"
                                   "e\r\n"
                                   "NEST,\"**(M0002_File) **(M0001_Open)\"\r\n"
                                   "SELF,a **(SELF_b)\r\n"
                                   "TWICE,**(TWICE_x)**(TWICE_x)\r\n"
                                   "M0002,Datei\r\n";

// Stands in for a window in the translation test. Children and parent are plain pointers without
// ownership, and the test has to set both directions, because the first-child hook reads one and
// the next-sibling hook the other.
struct FakeWindow
{
    explicit FakeWindow(std::string t) : text(std::move(t)) {}
    std::string text;
    std::vector<FakeWindow*> children;
    FakeWindow* parent = nullptr;
    // Counts writes, so that a text set again to the same value can be told from one left alone.
    int sets = 0;
};

// The result is only a handle to carry a FakeWindow through the translator. It must not be used as
// a real CWnd; the hooks turn it back with AsFake before they touch it.
CWnd* AsWnd(FakeWindow* w)
{
    return reinterpret_cast<CWnd*>(w);
}
FakeWindow* AsFake(CWnd* w)
{
    return reinterpret_cast<FakeWindow*>(w);
}

// The hooks stay in force after this returns, so the caller has to put empty ones back when it is
// done.
void InstallFakeWindowHooks()
{
    WindowTranslationHooks hooks;
    hooks.getWindowText = [](CWnd* w) { return CString(AsFake(w)->text); };
    hooks.setWindowText = [](CWnd* w, const CString& text)
    {
        AsFake(w)->text = text.str();
        ++AsFake(w)->sets;
    };
    hooks.getFirstChild = [](CWnd* w)
    { return AsFake(w)->children.empty() ? nullptr : AsWnd(AsFake(w)->children.front()); };
    // Finds the window in its parent's list and returns the entry after it. The last child gives
    // null, and so does a window without a parent, which keeps a walk from leaving the tree at its
    // root. Comparing i + 1 with the size also keeps an empty list from being read.
    hooks.getNextSibling = [](CWnd* w) -> CWnd*
    {
        FakeWindow* self = AsFake(w);
        if (!self->parent)
            return nullptr;
        auto& siblings = self->parent->children;
        for (size_t i = 0; i + 1 < siblings.size(); ++i)
            if (siblings[i] == self)
                return AsWnd(siblings[i + 1]);
        return nullptr;
    };
    SetWindowTranslationHooks(hooks);
}
} // namespace

TEST(Languages, FindsLanguageFoldersAndSkipsBrokenOnes)
{
    TempDir dir;
    // Section and key names match in any case, and blanks around the equals sign are allowed.
    MakeLanguage(dir, "Deutsch", "[Settings]\nLocale = 1031\n");
    MakeLanguage(dir, ".hidden", "[settings]\nlocale=1036\n");
    MakeLanguage(dir, "Nihongo", "[settings]\nlocale=1041\nhieroglyphic=1\n");
    MakeLanguage(dir, "Unknown", "[settings]\nlocale=999999\n");
    MakeLanguage(dir, "NoLocale", "[settings]\nhieroglyphic=1\n");
    // A locale counts only inside the settings section: neither the one before any section nor the
    // one under another section makes this a language.
    MakeLanguage(dir, "NoSettings", "locale=1031\n[other]\nlocale=1031\n");
    // Takes the name of the built-in language, which wins: below, .English still has locale 1033
    // and no folder.
    MakeLanguage(dir, ".English", "[settings]\nlocale=1031\n");
    WriteFile(dir.File("Francais/LANGUAGE.INI"), "[settings]\nlocale=1036\n");
    std::filesystem::create_directories(dir.File("NoIni"));
    WriteFile(dir.File("notafolder"), "[settings]\nlocale=1031\n");

    CLanguageManager manager(dir.Path().c_str());
    EXPECT_EQ(Names(manager),
              std::vector<std::string>({".English", ".hidden", "Deutsch", "Francais", "Nihongo", "Unknown"}));
    CUiLanguage* english = manager.GetDefaultLanguage();
    EXPECT_EQ(english, manager.FindLanguage(".English"));
    EXPECT_EQ(manager.GetActiveLanguage(), english);

    struct Case
    {
        const char* name;
        int locale;
        int hieroglyphic;
        int hasCodePage;
        int codePage;
    };
    // The code page follows from the locale, such as 932 for 1041. For 999999 there is none, so
    // the call returns 0 and the -1 set beforehand stays.
    const Case cases[] = {
        {".English", 1033, 0, 1, 65001}, {"Deutsch", 1031, 0, 1, 1252}, {"Nihongo", 1041, 1, 1, 932},
        {"Francais", 1036, 0, 1, 1252},  {"Unknown", 999999, 0, 0, -1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const CUiLanguage* language = manager.FindLanguage(c.name);
        ASSERT_NE(language, nullptr);
        EXPECT_EQ(language->GetName(), c.name);
        EXPECT_EQ(language->GetLocale(), c.locale);
        EXPECT_EQ(language->IsHieroglyphic(), c.hieroglyphic);
        int codePage = -1;
        EXPECT_EQ(language->GetCodePage(&codePage), c.hasCodePage);
        EXPECT_EQ(codePage, c.codePage);
        // A marker: the built-in language has no folder and must leave the argument as it was.
        CString folder = "untouched";
        const bool custom = std::string(c.name) != ".English";
        EXPECT_EQ(language->GetFolder(folder), custom ? 1 : 0);
        EXPECT_EQ(folder, custom ? CString(dir.File(c.name).c_str()) : CString("untouched"));
    }

    // Adding a name that is already there keeps the first language.
    EXPECT_EQ(manager.AddLanguage(new CLanguageManager::CUiLanguageEnglish), 0);
    EXPECT_EQ(manager.FindLanguage(".English"), english);

    // A missing folder is no error; the built-in language is still there.
    CLanguageManager empty(dir.File("missing").c_str());
    EXPECT_EQ(Names(empty), std::vector<std::string>({".English"}));
}

// The folder scan passes over such languages silently, but building one directly throws, and the
// two causes can be told apart by the exception's fields.
TEST(Languages, LanguageSettingsErrors)
{
    TempDir dir;
    MakeLanguage(dir, "NoLocale", "[settings]\n");
    try
    {
        CLanguageManager::CUiLanguageCustom language(dir.Path().c_str(), "NoLocale");
        // Reached only if the constructor did not throw.
        FAIL() << "a language without locale was accepted";
    }
    catch (CFileException* e)
    {
        EXPECT_EQ(e->m_lOsError, ERROR_BAD_FORMAT);
        EXPECT_EQ(e->m_strFileName, "");
        // MFC-style exceptions are thrown by pointer, so whoever catches one has to free it with
        // Delete.
        e->Delete();
    }
    try
    {
        CLanguageManager::CUiLanguageCustom language(dir.Path().c_str(), "Missing");
        FAIL() << "a language without settings file was accepted";
    }
    catch (CFileException* e)
    {
        // The missing file is reported as accessDenied, not as fileNotFound, and with its full
        // path, while the missing locale above carries no file name.
        EXPECT_EQ(e->m_cause, CFileException::accessDenied);
        EXPECT_EQ(e->m_strFileName, CString(dir.File("Missing/language.ini").c_str()));
        e->Delete();
    }
}

TEST(Languages, TheProcessManagerWithoutLanguagesFolder)
{
    CLanguageManager& manager = CLanguageManager::Instance();
    EXPECT_EQ(Names(manager), std::vector<std::string>({".English"}));
    EXPECT_EQ(manager.GetActiveLanguage(), manager.GetDefaultLanguage());
    EXPECT_EQ(manager.SetActiveLanguage("Deutsch"), 0);
    // Without a table the text after the first underscore is the result. Its escapes are still
    // resolved, so the backslash and n below become a line break.
    EXPECT_EQ(TranslateText("IR025_Permissible range"), "Permissible range");
    EXPECT_EQ(TranslateText("K", "a\\nb"), "a\nb");
}

class Translator : public testing::Test
{
protected:
    // Runs for each test with a new folder, so a table replaced in one test does not reach the
    // next.
    void SetUp() override
    {
        MakeLanguage(dir, "Deutsch", "[settings]\nlocale=1031\n", kGermanStrings);
        // The seed holds the table and a text to translate, parted by a zero byte. That byte is
        // built with a count because the literal "\0" would be taken as an empty string.
        quarnet::test::SaveFuzzSeed("libs/basalt/fuzz/corpus/table_ini", "translator_german",
                                    kGermanStrings + std::string(1, '\0') + "Open **(M0002_File) now");
    }

    TempDir dir;
};

TEST_F(Translator, TranslatesTextsAndMacros)
{
    CLanguageManager manager(dir.Path().c_str());
    ASSERT_EQ(manager.SetActiveLanguage("Deutsch"), 1);
    CTranslatorCSV translator(manager);

    struct Case
    {
        const char* text;
        const char* expected;
    };
    // The R row is refused because "%s: %d" swaps the places of "%d of %s"; used as a format it
    // would read the arguments as the wrong types. NEST shows that a macro's result is expanded
    // again: it yields two macros, which become "Datei" and the word for open. In X the inner
    // brackets are matched, so the macro ends at the last one. An empty table entry, as for E,
    // counts as no translation. In ESC2 the doubled backslash becomes one and the n after it stays
    // a letter.
    const Case cases[] = {
        {"M0002_File", "Datei"},
        {"M0001_Open", "\xC3\x96"
                       "ffnen"}, // converted from the language's code page
        {"SIZE_Size", "Gr\xC3\xB6\xC3\x9F"
                      "e"},
        {"Open **(M0002_File) now", "Open Datei now"},
        {"Open **(M0002_File now", "Open **(M0002_File now"},
        {"**(X_a (b) c)", "a (b) c"},
        {"**(NEST_x) and **(M0002_File)", "Datei \xC3\x96"
                                          "ffnen and Datei"},
        {"No underscore here", "No underscore here"},
        {"A_b_c", "b_c"},
        {"R_Value %d of %s", "Value %d of %s"},    // "%d" against "%s"
        {"W_Value %d of %s", "Wert %d von %s %%"}, // extra "%" signs are not compared
        {"P_%.2f degrees", "%.1f Grad"},           // only "%" and the next character count
        {"ESC_x", "Zeile\nzwei\tTab"},
        {"ESC2_x", "a\\nb"},
        {"TMP_x", "x __TMP__ y"},
        {"K_x", "text"},
        {"E_empty", "empty"},
        {"_no key", "no key"},
        {"Missing_default \\n kept", "default \n kept"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(translator.Translate(CString(c.text)), c.expected);
    }

    CString result;
    EXPECT_EQ(translator.Lookup("M0002", "File", result), 1);
    // A refused translation counts as not found, yet the result is still written: it held "Datei"
    // from the call before and now holds the default.
    EXPECT_EQ(translator.Lookup("R", "Value %d of %s", result), 0);
    EXPECT_EQ(result, "Value %d of %s");
    EXPECT_EQ(translator.Lookup("Missing", "Default", result), 0);
    EXPECT_EQ(result, "Default");
    EXPECT_EQ(translator.Translate("M0002", "File"), "Datei");
}

// SELF puts itself back after "a ", so "[**(SELF_b)]" becomes "[a **(SELF_b)]", then "[a a
// **(SELF_b)]" and so on. The length limit ends this and leaves the last macro unexpanded in the
// text.
TEST_F(Translator, MacrosThatExpandThemselvesStop)
{
    CLanguageManager manager(dir.Path().c_str());
    manager.SetActiveLanguage("Deutsch");
    CTranslatorCSV translator(manager);

    quarnet::test::SaveFuzzSeed("libs/basalt/fuzz/corpus/table_ini", "translator_cycles",
                                kGermanStrings + std::string(1, '\0') + "[**(SELF_b)] **(TWICE_x)");
    const std::string self = translator.Translate(CString("[**(SELF_b)]")).str();
    EXPECT_EQ(self.substr(0, 5), "[a a ");
    EXPECT_NE(self.find("**(SELF_b)]"), std::string::npos);
    EXPECT_LE(self.size(), static_cast<size_t>(CTranslatorCSV::kMaxExpandedLength));

    // Each expansion puts two copies in place of one, so expanding all of them doubles the text
    // each time, from 11 characters to 22 and 44. A limit on length holds here where a generous
    // limit on rounds would not.
    const std::string twice = translator.Translate(CString("**(TWICE_x)")).str();
    EXPECT_NE(twice.find("**(TWICE_x)"), std::string::npos);
    EXPECT_LE(twice.size(), static_cast<size_t>(CTranslatorCSV::kMaxExpandedLength));
}

TEST_F(Translator, LoadsWhatIsActiveAndFallsBackWithoutTable)
{
    CLanguageManager manager(dir.Path().c_str());
    // Built while English is active, so the later switch to German has to reach a translator that
    // already exists.
    CTranslatorCSV translator(manager);
    // English is active: nothing is looked up.
    EXPECT_EQ(translator.Translate(CString("M0002_File")), "File");
    CString result;
    // In English the default is the wanted text, so this reports success without a table. German
    // without a usable table reports 0 below.
    EXPECT_EQ(translator.Lookup("M0002", "File", result), 1);

    // Choosing the language reaches the translators that exist.
    ASSERT_EQ(manager.SetActiveLanguage("Deutsch"), 1);
    EXPECT_EQ(translator.Translate(CString("M0002_File")), "Datei");

    struct Case
    {
        const char* name;
        const char* strings; // null: no strings.csv
    };
    // The second table has a sound first row, but the open quote makes the whole file unusable, so
    // M0002 is not found either.
    const Case broken[] = {
        {"missing table", nullptr},
        {"unterminated quote", "M0002,Datei\nM0003,\"never closed\n"},
    };
    for (const Case& c : broken)
    {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(dir.File("Deutsch/strings.csv"));
        if (c.strings)
            WriteFile(dir.File("Deutsch/strings.csv"), c.strings);
        // The German table loaded earlier must be gone after a failed load; otherwise the lookup
        // would still give "Datei".
        EXPECT_EQ(translator.LoadLanguage(manager.GetActiveLanguage()), 0);
        EXPECT_EQ(translator.Lookup("M0002", "File", result), 0);
        EXPECT_EQ(result, "File");
    }
    // English has no table to load, so 0 here does not mean that a file is broken.
    EXPECT_EQ(translator.LoadLanguage(manager.GetDefaultLanguage()), 0);
}

TEST_F(Translator, TablesInUtf8AreReadAsWrittenOthersInTheLanguagesCodePage)
{
    MakeLanguage(dir, "Nihongo", "[settings]\nlocale=1041\nhieroglyphic=1\n");
    CLanguageManager manager(dir.Path().c_str());
    CTranslatorCSV translator(manager);
    struct Case
    {
        const char* language;
        const char* name;
        std::string strings;
        const char* key;
        const char* expected;
    };
    // A table that is valid UTF-8 is taken as it stands, others are converted from the language's
    // code page. D6 followed by "f" is not valid UTF-8, so it is read as Windows-1252 and becomes
    // C3 96. The byte-order mark has to be dropped, or it would become part of the first key.
    // Literals are split after some escapes because a hex escape would swallow a following letter
    // such as "f" or "C".
    const Case cases[] = {
        {"Deutsch", "UTF-8",
         "M0001,\xC3\x96"
         "ffnen\r\nSIZE,Gr\xC3\xB6\xC3\x9F"
         "e\r\n",
         "SIZE",
         "Gr\xC3\xB6\xC3\x9F"
         "e"},
        {"Deutsch", "UTF-8 with byte-order mark",
         "\xEF\xBB\xBFM0001,\xC3\x96"
         "ffnen\r\n",
         "M0001",
         "\xC3\x96"
         "ffnen"},
        {"Deutsch", "Windows-1252",
         "M0001,\xD6"
         "ffnen\r\n",
         "M0001",
         "\xC3\x96"
         "ffnen"},
        {"Nihongo", "UTF-8", "M0002,\xE3\x83\x95\xE3\x82\xA1\xE3\x82\xA4\xE3\x83\xAB\r\n", "M0002",
         "\xE3\x83\x95\xE3\x82\xA1\xE3\x82\xA4\xE3\x83\xAB"},
        {"Nihongo", "Shift-JIS",
         "M0002,\x83t\x83@\x83"
         "C\x83\x8B\r\n",
         "M0002", "\xE3\x83\x95\xE3\x82\xA1\xE3\x82\xA4\xE3\x83\xAB"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.language) + " " + c.name);
        WriteFile(dir.File(std::string(c.language) + "/strings.csv"), c.strings);
        // Called for each row because the file has just been replaced, and several rows in turn
        // use the same language.
        ASSERT_EQ(translator.LoadLanguage(manager.FindLanguage(c.language)), 1);
        ASSERT_EQ(manager.SetActiveLanguage(c.language), 1);
        CString result;
        EXPECT_EQ(translator.Lookup(c.key, "default", result), 1);
        EXPECT_EQ(result.str(), std::string(c.expected));
    }
}

// The folder is empty, so English is active and no table plays a part. Three keys still get a
// degree sign, whatever default they come with: "ID003_anything" gives the sign and "F". ID004
// shows that other keys keep their default.
TEST(TranslatorJapanese, DegreeSignsOnAJapaneseSystem)
{
    TempDir dir;
    quarnet::test::SystemLocaleScope japanese(1041);
    CLanguageManager manager(dir.Path().c_str());
    CTranslatorCSV translator(manager);
    const CString degree = quarnet::win::DegreeSign();
    EXPECT_EQ(translator.Translate(CString("ID002_deg C")), degree + "C");
    EXPECT_EQ(translator.Translate(CString("ID003_anything")), degree + "F");
    EXPECT_EQ(translator.Translate("S0004", "x"), degree);
    EXPECT_EQ(translator.Translate(CString("ID004_other")), "other");
}

TEST_F(Translator, TranslatesWindowTrees)
{
    CLanguageManager manager(dir.Path().c_str());
    manager.SetActiveLanguage("Deutsch");
    CTranslatorCSV translator(manager);

    FakeWindow dialog("M0001_Open"), group("Plain"), button("**(M0002_File)..."), empty(""), label("M0002_File");
    // The button lies one level deeper and the label comes after the group, so the walk has to go
    // down and then carry on with the next sibling.
    dialog.children = {&group, &label};
    group.children = {&button, &empty};
    for (FakeWindow* child : {&group, &label})
        child->parent = &dialog;
    for (FakeWindow* child : {&button, &empty})
        child->parent = &group;

    // Without the window layer nothing happens.
    SetWindowTranslationHooks(WindowTranslationHooks());
    translator.TranslateWindow(AsWnd(&dialog));
    EXPECT_EQ(dialog.text, "M0001_Open");

    InstallFakeWindowHooks();
    translator.TranslateWindow(nullptr);
    translator.TranslateWindow(AsWnd(&dialog));
    // Cleared before the checks, which read the fake windows directly, so that no hook stays
    // behind for later tests.
    SetWindowTranslationHooks(WindowTranslationHooks());
    EXPECT_EQ(dialog.text, "\xC3\x96"
                           "ffnen");
    EXPECT_EQ(group.text, "Plain");
    EXPECT_EQ(group.sets, 0); // unchanged texts are not set again
    EXPECT_EQ(button.text, "Datei...");
    EXPECT_EQ(empty.sets, 0);
    EXPECT_EQ(label.text, "Datei");
}

// Values go into a translated text's places in order; a translation with fewer places takes fewer
// values, and a value's own "%s" is left as it is.
TEST(Languages, FillTextPlacesFillsOnlyTheTextsOwnPlaces)
{
    struct Case
    {
        const char* text;
        std::initializer_list<CString> values;
        const char* expected;
    };
    // In the second row "100%s" fills the first place and the search goes on behind it, giving
    // "100%s: b". Searching again from the start would give "100b: %s". Places without a value
    // stay as "%s", and values without a place are dropped.
    const Case cases[] = {
        {"The file \"%s\" cannot be read: %s.", {"a.jpg", "no room"}, "The file \"a.jpg\" cannot be read: no room."},
        {"%s: %s", {"100%s", "b"}, "100%s: b"},
        {"Only %s here", {"one", "two"}, "Only one here"},
        {"No place", {"one"}, "No place"},
        {"%s %s %s", {"x"}, "x %s %s"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CString(c.expected), FillTextPlaces(c.text, c.values)) << c.text;
}
