// What the organiser's main-frame commands call in this library: its settings, the conversions
// into ".zvki" and pictures, the image information of several images, and the sound of an image.

#include "afx/WinApp.h"
#include "basalt/Drawing.h"
#include "basalt/IStreamBinary.h"
#include "kalo/core/ImageStream.h"
#include "kalo/core/PaletteDefinition.h"
#include "kalo/core/Thermo.h"
#include "kalo/formats/KaloRegistration.h"
#include "kalo/types/Kalo.h"
#include "kalo/types/KaloType.h"
#include "ovlogic/OvKaloImageInfo.h"
#include "ovlogic_desk/OlvexSettings.h"
#include "ovlogic_desk/OvConvertManager.h"
#include "ovlogic_desk/OvKaloImageInfoMenuHandler.h"
#include "ovlogic_desk/OvShellItemSoundPlayer.h"
#include "testsupport/ModalScript.h"
#include "testsupport/TempRoot.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>

using namespace quarnet;

namespace
{
// Reads in binary, so that the bytes of a picture arrive unchanged. A file that cannot be opened
// gives an empty string and no error.
std::string ReadCommandServicesFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// A folder with the sample thermograms the samples tool writes, one damaged image and a note.
class CommandServices : public testing::Test
{
protected:
    // Runs once before the first test of the suite, and the static local keeps the registration
    // from being repeated.
    static void SetUpTestSuite()
    {
        static const bool registered = []
        {
            RegisterBuiltinTypes();
            return true;
        }();
        (void)registered;
    }
    // Runs before each test, so every test starts with its own folder and may overwrite or add
    // files without touching the others.
    void SetUp() override
    {
        const std::string tool = std::string(QUARNET_SAMPLES_TOOL) + " '" + dir.Path() + "' >/dev/null";
        ASSERT_EQ(std::system(tool.c_str()), 0) << tool;
        // One byte under an image's extension: the file is taken for an image by its name but
        // fails when it is read. The tests use it as the image that has to be reported or left
        // out.
        std::ofstream(dir.File("damaged.irsu")) << "x";
        std::ofstream(dir.File("notes.txt")) << "x";
        // The cast gives null when the shell makes an item of another kind for the folder, which
        // the check below turns into a failed set-up.
        folder = std::dynamic_pointer_cast<COvFolderItem>(shell.GetItem(dir.Path().c_str()));
        ASSERT_TRUE(folder);
    }
    COvShellItemRef Item(const char* name) { return shell.GetItem(dir.File(name).c_str()); }

    // The order of the members matters, as they are destroyed in reverse: the folder item and the
    // shell go before the directory they refer to, and the root set up first goes last.
    test::ScopedQuarnetRoot root;
    CWinApp app{"commandservices"};
    test::TempDir dir;
    COvShell shell;
    COvFolderItemRef folder;
};
} // namespace

TEST_F(CommandServices, SettingsComeBackAsStoredAndDamagedValuesGiveDefaults)
{
    // Set before the first access to the settings, so that reading and writing both use this key.
    // Reset drops the shared instance, and the next Instance() call reads the stored values again.
    app.SetRegistryKey("Vantrel");
    COlvexSettings::Reset();
    EXPECT_EQ(COlvexSettings::Instance().GetReportImageFormat(), e_ReportImagePrint) << "the default";
    {
        // A separate object and not the shared instance, so the values found after the next Reset
        // can only have come through the store.
        COlvexSettings settings;
        settings.SetReportImageFormat(e_ReportImageScreen);
        KaloPaletteDefinition palette;
        palette.DefaultInit(nullptr);
        palette.SetPaletteName("Rain", nullptr);
        palette.SetColorSteps(16, nullptr);
        palette.SetContrastEnhancement(ContrastEnhancement{e_HistogramEqualization, 0.5}, nullptr);
        // Differs before the palette is made the default and no longer afterwards, so the
        // comparison covers at least one of the three values changed above.
        EXPECT_TRUE(settings.IsPaletteDiffer(palette));
        settings.SetDefaultPalette(palette);
        EXPECT_FALSE(settings.IsPaletteDiffer(palette));
        ASSERT_TRUE(settings.StoreSettings());
    }
    // Without this the shared instance would still hold the defaults it was loaded with at the
    // start of the test.
    COlvexSettings::Reset();
    const COlvexSettings& loaded = COlvexSettings::Instance();
    EXPECT_EQ(loaded.GetReportImageFormat(), e_ReportImageScreen);
    EXPECT_EQ(loaded.GetDefaultPalette().GetPaletteName(), "Rain");
    EXPECT_EQ(loaded.GetDefaultPalette().GetColorSteps(), 16);
    EXPECT_EQ(loaded.GetDefaultPalette().GetContrastEnhancement().m_method, e_HistogramEqualization);

    // Values no dialog writes: the defaults stand in for them.
    app.WriteProfileInt(COlvexSettings::kSection, "ReportImageFormat", 9);
    // The stored 16 is replaced by a number of steps that is not accepted. The result must be the
    // default and not the earlier 16.
    app.WriteProfileInt(COlvexSettings::kSection, "PaletteSteps", 7);
    app.WriteProfileString(COlvexSettings::kSection, "ContrastEnhMethod", "Sharpest");
    COlvexSettings::Reset();
    // The expected values come from a freshly initialised definition, so the test goes on holding
    // when the built-in defaults are changed.
    KaloPaletteDefinition fresh;
    fresh.DefaultInit(nullptr);
    EXPECT_EQ(COlvexSettings::Instance().GetReportImageFormat(), e_ReportImagePrint);
    EXPECT_EQ(COlvexSettings::Instance().GetDefaultPalette().GetColorSteps(), fresh.GetColorSteps());
    EXPECT_EQ(COlvexSettings::Instance().GetDefaultPalette().GetContrastEnhancement().m_method,
              fresh.GetContrastEnhancement().m_method);
    // Drops the instance loaded from this test's values, so that the next use of the settings
    // loads its own.
    COlvexSettings::Reset();
}

TEST_F(CommandServices, ConversionToZvkiWritesReadableRecordsAndNamesTheFailures)
{
    const std::vector<COvShellItemRef> items{Item("gradient.irsu"), Item("damaged.irsu"), Item("notes.txt")};
    // One convertible item among others is enough for the command to be offered, while a text file
    // alone is not.
    EXPECT_TRUE(COvConvertZVKManager::CanConvert(items));
    EXPECT_FALSE(COvConvertZVKManager::CanConvert({Item("notes.txt")}));
    {
        test::ModalScript script;
        // Queues the answer to the message box before the conversion asks for it. The box that
        // names the failures is the one request expected.
        script.MessageBox(IDOK);
        // The result counts the images written: gradient.irsu is, damaged.irsu fails and notes.txt
        // is no image.
        EXPECT_EQ(COvConvertZVKManager::ConvertUI(items, folder), 1);
        ASSERT_EQ(script.Requests().size(), 1u);
        EXPECT_NE(script.Requests()[0].text.Find("damaged.irsu"), -1) << script.Requests()[0].text.GetString();
    }
    // A failed conversion leaves no file under the final name, and a successful one leaves no
    // temporary file beside its result.
    EXPECT_FALSE(std::filesystem::exists(dir.File("damaged.zvki")));
    EXPECT_FALSE(std::filesystem::exists(dir.File("gradient.zvki.tmp")));

    const std::string written = dir.File("gradient.zvki");
    ASSERT_TRUE(CImageStreamInfo::IsImageStreamFile(written.c_str()));
    // Loads the original once more, to have its type and size to compare the written file with.
    const CMeasurementPtr measurement = Item("gradient.irsu")->GetMeasurement();
    ASSERT_TRUE(measurement->LoadImage());
    CThermo* source = measurement->GetThermo();
    ASSERT_NE(source, nullptr);
    CIStreamBinary in(written.c_str());
    CImageStreamReader reader(&in);
    // The calls have to follow the layout of the stream: enter the document, begin the record,
    // then read the image inside it. The record carries the name of the image's type.
    ASSERT_TRUE(reader.EnterDocument());
    CString name;
    ASSERT_TRUE(in.BeginRecordIn(name));
    CKaloType* type = CKalo::GetType(source->m_typeId);
    ASSERT_NE(type, nullptr);
    EXPECT_EQ(name, type->GetName());
    CRefcountPtr<CThermo> loaded = CThermo::Create();
    // Asks for the pixels by lfPixels, and the size that arrives with them is then compared with
    // the original's.
    reader.ReadKaloImage(type, loaded, CKalo::lfPixels);
    EXPECT_EQ(loaded->m_width, source->m_width);
    EXPECT_EQ(loaded->m_height, source->m_height);

    // A file already there is replaced only when the user agrees.
    std::ofstream(written, std::ios::trunc) << "kept";
    {
        test::ModalScript script;
        // The answer No makes the conversion count 0 images, and the text "kept" put in the file
        // before shows whether it was written to all the same.
        script.MessageBox(IDNO);
        EXPECT_EQ(COvConvertZVKManager::ConvertUI({Item("gradient.irsu")}, folder), 0);
    }
    EXPECT_EQ(ReadCommandServicesFile(written), "kept");
}

TEST_F(CommandServices, ExportWritesAPicturePerImage)
{
    std::vector<CString> failed;
    test::TempDir target;
    // Three items go in and one picture comes out. The failures are collected in the list and not
    // shown, so no message box has to be answered here.
    EXPECT_EQ(COvConvertManager::ConvertTo({Item("gradient.irsu"), Item("damaged.irsu"), Item("notes.txt")},
                                           target.Path().c_str(), CDrawingExporter::FormatPng, &failed),
              1);
    // A PNG file begins with the byte 0x89 and the letters PNG. The escape ends before the P,
    // which is no hexadecimal digit.
    EXPECT_EQ(ReadCommandServicesFile(target.File("gradient.png")).substr(0, 4), "\x89PNG");
    // The text file is passed over and is not a failure, so the damaged image alone is listed.
    ASSERT_EQ(failed.size(), 1u);
    EXPECT_NE(failed[0].Find("damaged.irsu"), -1);
    EXPECT_FALSE(std::filesystem::exists(target.File("damaged.png")));
}

// The image information of several images as a table: a row per image that can be read, with a
// cell under every heading and each value under its own heading however long the values are, and
// one "File" column.
TEST_F(CommandServices, ImageInfoTableKeepsEachValueUnderItsHeading)
{
    const char* longName = "a survey image whose name is much longer than any tab stop of a text window.irsu";
    // The copy has the same content as gradient.irsu, so its row differs in length through the
    // name.
    std::filesystem::copy_file(dir.File("gradient.irsu"), dir.File(longName));
    // Four of the six names can be read. The unreadable ones stand between and after them, so that
    // a skipped image would show if it left a gap in the rows.
    const std::vector<const char*> names{"gradient.irsu", "flir.fff",        longName,
                                         "damaged.irsu",  "flir_camera.jpg", "notes.txt"};
    std::vector<COvShellItemRef> items;
    for (const char* name : names)
        items.push_back(Item(name));
    EXPECT_TRUE(COvKaloImageInfoMenuHandler::TestKaloImageInfoItems(items, 0));
    EXPECT_FALSE(COvKaloImageInfoMenuHandler::TestKaloImageInfoItems({Item("notes.txt")}, 0));
    COvKaloImageInfoMenuHandler::CTable table;
    COvKaloImageInfoMenuHandler::BuildImageInfoTable(items, table);

    const std::vector<CString>& heading = table.GetHeading();
    EXPECT_EQ(std::count(heading.begin(), heading.end(), CString("File")), 1);
    EXPECT_GT(heading.size(), 5u);
    // Stops the test here when the count is wrong, as the loop below fetches rows 0 to 3.
    ASSERT_EQ(table.GetRowCount(), 4) << "the damaged image and the note get no row";
    // Counts the rows apart from the items, since the unreadable ones have none: flir_camera.jpg
    // is item 4 but row 3.
    int row = 0;
    for (const char* name : {"gradient.irsu", "flir.fff", longName, "flir_camera.jpg"})
    {
        // The image's own information, read apart.
        CMeasurement image(dir.File(name).c_str());
        ASSERT_TRUE(image.LoadImage()) << name;
        const COvKaloImageInfo* info = image.KaloImageInfo();
        const std::vector<CString> cells = table.GetRow(row++);
        // Must hold before cells are fetched by the position of a heading, which could otherwise
        // lie past the end of the row.
        ASSERT_EQ(cells.size(), heading.size()) << name;
        for (int i = 0; i < info->GetSubPropCount(); ++i)
        {
            const IProp* value = info->GetSubProp(i);
            // Finds the column by the display name of the value. The check for the end of the
            // headings comes before the position is used as an index.
            const auto column = std::find(heading.begin(), heading.end(), value->GetDisplayName());
            ASSERT_NE(column, heading.end()) << value->GetDisplayName().GetString();
            EXPECT_EQ(cells[static_cast<size_t>(column - heading.begin())], value->GetDisplayValue())
                << name << ", " << value->GetDisplayName().GetString();
        }
    }
}

// Commands over many images read each image for its turn and give it back; an image the program
// holds (shown in a view) is used as it is and stays read.
TEST_F(CommandServices, CommandsOverImagesGiveBackWhatTheyRead)
{
    const std::vector<COvShellItemRef> items{Item("gradient.irsu"), Item("flir.fff"), Item("flir_camera.jpg")};
    // Loaded and held for the whole test, as an image shown in a view would be. It is the one
    // image that must stay loaded through all three commands.
    const CMeasurementPtr shown = Item("flir.fff")->GetMeasurement();
    ASSERT_TRUE(shown->LoadImage());
    test::TempDir target;
    // Pairs each command with a name for the failure message. They run in this order on the same
    // items, so each starts from what the one before left loaded.
    const struct
    {
        const char* command;
        std::function<void()> run;
    } commands[] = {
        {"image information",
         [&]
         {
             COvKaloImageInfoMenuHandler::CTable table;
             COvKaloImageInfoMenuHandler::BuildImageInfoTable(items, table);
             EXPECT_EQ(table.GetRowCount(), 3);
         }},
        {"export", [&]
         { EXPECT_EQ(COvConvertManager::ConvertTo(items, target.Path().c_str(), CDrawingExporter::FormatPng), 3); }},
        {"conversion", [&] { EXPECT_EQ(COvConvertZVKManager::ConvertUI(items, folder), 3); }},
    };
    for (const auto& c : commands)
    {
        c.run();
        // Checked after every command and over all images of the folder, also the damaged one,
        // which was not among the items. The comparison with FALSE makes a bool of the BOOL, to be
        // set against m == shown.
        for (const CMeasurementPtr& m : folder->GetMeasurementList().GetItems())
            EXPECT_EQ(m->IsLoaded() != FALSE, m == shown) << c.command << ": " << m->GetDisplayName().GetString();
    }
}

TEST_F(CommandServices, AnImageHasTheSoundOfTheWaveFileOfItsName)
{
    // No wave file is there yet. The next lines create one and ask again with a new player.
    EXPECT_FALSE(OvShellItemSoundPlayer(Item("gradient.irsu")).IsWithSound());
    // Four bytes are enough for the answer, so this shows that the file is found by its name and
    // not that it can be played.
    std::ofstream(dir.File("gradient.wav")) << "RIFF";
    EXPECT_TRUE(OvShellItemSoundPlayer(Item("gradient.irsu")).IsWithSound());
    EXPECT_FALSE(OvShellItemSoundPlayer(folder).IsWithSound()) << "a folder has none";
    // The extension is replaced in the last part of the path alone. The dot in the folder name b.c
    // must not count, as in the second path, where there is no extension and ".wav" is added.
    EXPECT_EQ(OvShellItemSoundPlayer::GetSoundFilePath("/a/b.c/IR_1.irsu"), "/a/b.c/IR_1.wav");
    EXPECT_EQ(OvShellItemSoundPlayer::GetSoundFilePath("/a/b.c/IR"), "/a/b.c/IR.wav");
}
