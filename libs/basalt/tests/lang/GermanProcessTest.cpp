// A process whose user interface is German: the language folder is laid out and chosen before
// anything translates, as the programs do at start.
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
class GermanEnvironment : public testing::Environment
{
public:
    void SetUp() override
    {
        const std::string languages = (quarnet::win::QuarnetRoot() + "/Languages").str();
        std::filesystem::create_directories(languages + "/Deutsch");
        std::ofstream(languages + "/Deutsch/language.ini", std::ios::binary) << "[settings]\r\nlocale=1031\r\n";
        // Windows-1252, as the translators of the language write it.
        std::ofstream(languages + "/Deutsch/strings.csv", std::ios::binary) << "M0001,\xD6" "ffnen\r\n"
                                                                              "M0002,Datei\r\n"
                                                                              "R0001,\"%s: %d\"\r\n";
        CLanguageManager::SetLanguagesFolder(languages.c_str());
        ASSERT_EQ(CLanguageManager::Instance().SetActiveLanguage("Deutsch"), 1);
    }
};
testing::Environment* const g_german = testing::AddGlobalTestEnvironment(new GermanEnvironment);
} // namespace

TEST(GermanProcess, TranslatesThroughTheProcessTranslator)
{
    CLanguageManager& manager = CLanguageManager::Instance();
    std::vector<std::string> names;
    for (const auto& [name, language] : manager.GetLanguages())
        names.push_back(name.str());
    EXPECT_EQ(names, std::vector<std::string>({".English", "Deutsch"}));
    EXPECT_EQ(manager.GetActiveLanguage(), manager.FindLanguage("Deutsch"));

    EXPECT_EQ(TranslateText("Open **(M0002_File) now"), "Open Datei now");
    EXPECT_EQ(TranslateText("M0001_Open"), "\xC3\x96" "ffnen");
    EXPECT_EQ(TranslateText("M0002", "File"), "Datei");
    // Placeholders that differ from the English text's: the English text is shown.
    EXPECT_EQ(TranslateText("R0001_Value %d of %s"), "Value %d of %s");
    EXPECT_EQ(TranslateText("M0003_Not translated"), "Not translated");
}
