// A process whose user interface is German: the language folder is laid out and chosen before
// anything translates, as the programs do at start.
#include "afx/Menu.h"
#include "basalt/LanguageManager.h"
#include "basalt/TranslatorCSV.h"
#include "win/Folders.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

using namespace quarnet;

namespace
{
// Both tests share the process-wide language state prepared here. GoogleTest runs SetUp of a
// global environment once, before the first test, so neither test lays out folders or picks a
// language itself.
class GermanEnvironment : public testing::Environment
{
public:
    void SetUp() override
    {
        const std::string languages = (quarnet::win::QuarnetRoot() + "/Languages").str();
        // Missing parent folders are made too, and a folder left by an earlier run is no error.
        std::filesystem::create_directories(languages + "/Deutsch");
        // The unnamed stream closes at the end of the statement, so the file is complete on disk
        // before the language is activated below. Binary mode keeps the \r\n as written.
        std::ofstream(languages + "/Deutsch/language.ini", std::ios::binary) << "[settings]\r\nlocale=1031\r\n";
        // Windows-1252, as the translators of the language write it.
        std::ofstream(languages + "/Deutsch/strings.csv", std::ios::binary) << "M0001,\xD6"
                                                                               "ffnen\r\n"
                                                                               "M0002,Datei\r\n"
                                                                               "R0001,\"%s: %d\"\r\n";
        CLanguageManager::SetLanguagesFolder(languages.c_str());
        // A fatal failure here keeps GoogleTest from running the tests against the wrong language.
        ASSERT_EQ(CLanguageManager::Instance().SetActiveLanguage("Deutsch"), 1);
    }
};
// Initialising this variable registers the environment before RUN_ALL_TESTS. GoogleTest owns the
// object and deletes it.
testing::Environment* const g_german = testing::AddGlobalTestEnvironment(new GermanEnvironment);
} // namespace

TEST(GermanProcess, TranslatesThroughTheProcessTranslator)
{
    CLanguageManager& manager = CLanguageManager::Instance();
    std::vector<std::string> names;
    for (const auto& [name, language] : manager.GetLanguages())
        names.push_back(name.str());
    // The built-in language is listed although no folder was written for it, and it comes first
    // because '.' sorts before 'D'.
    EXPECT_EQ(names, std::vector<std::string>({".English", "Deutsch"}));
    EXPECT_EQ(manager.GetActiveLanguage(), manager.FindLanguage("Deutsch"));

    // Only the **(...) marker is replaced; the words around it stay.
    EXPECT_EQ(TranslateText("Open **(M0002_File) now"), "Open Datei now");
    // The Windows-1252 byte D6 comes back as UTF-8, C3 96.
    EXPECT_EQ(TranslateText("M0001_Open"), "\xC3\x96"
                                           "ffnen");
    EXPECT_EQ(TranslateText("M0002", "File"), "Datei");
    // Placeholders that differ from the English text's: the English text is shown.
    EXPECT_EQ(TranslateText("R0001_Value %d of %s"), "Value %d of %s");
    // No row has this id, so the text after the underscore is the answer.
    EXPECT_EQ(TranslateText("M0003_Not translated"), "Not translated");
}

TEST(GermanProcess, MenusAreTranslatedWithTheirSubMenusAndKeepTheirCommandsAndStates)
{
    CMenu menu;
    CMenu sub;
    ASSERT_TRUE(menu.CreatePopupMenu());
    ASSERT_TRUE(sub.CreatePopupMenu());
    sub.AppendMenu(MF_STRING | MF_CHECKED | MF_GRAYED, 11, "M0001_Open");
    sub.AppendMenu(MF_SEPARATOR);
    sub.AppendMenu(MF_STRING, 12, "**(M0002_File) ...");
    // Detach gives up the handle, so the destructor of sub does not destroy a menu that now
    // belongs to its parent.
    menu.AppendMenu(MF_POPUP, reinterpret_cast<UINT_PTR>(sub.Detach()), "M0002_File");
    menu.AppendMenu(MF_STRING, 13, "Plain");

    CTranslatorCSV::Instance().TranslateMenu(&menu);

    CString text;
    menu.GetMenuString(0, text, MF_BYPOSITION);
    EXPECT_EQ(text, "Datei");
    CMenu* translated = menu.GetSubMenu(0);
    ASSERT_NE(translated, nullptr);
    ASSERT_EQ(translated->GetMenuItemCount(), 3u);
    translated->GetMenuString(0, text, MF_BYPOSITION);
    EXPECT_EQ(text, "\xC3\x96"
                    "ffnen");
    // Translating replaces the text alone: command 11 must still find the item, with both state
    // flags set.
    EXPECT_EQ(translated->GetMenuItemID(0), 11u);
    const UINT state = translated->GetMenuState(11, MF_BYCOMMAND);
    EXPECT_TRUE(state & MF_CHECKED);
    EXPECT_TRUE(state & MF_GRAYED);
    // The separator is reached by position, having no command of its own.
    EXPECT_TRUE(translated->GetMenuState(1, MF_BYPOSITION) & MF_SEPARATOR);
    translated->GetMenuString(2, text, MF_BYPOSITION);
    EXPECT_EQ(text, "Datei ...");
    menu.GetMenuString(1, text, MF_BYPOSITION);
    EXPECT_EQ(text, "Plain");
    EXPECT_EQ(menu.GetMenuItemID(1), 13u);
}
