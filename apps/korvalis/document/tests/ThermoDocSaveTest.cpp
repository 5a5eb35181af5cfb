// Saving the thermogram document beyond the plain record: the preview pictures kept with the
// record, image format saves with the corrections on show, and Save As through the file dialog.
#include "afx/Archive.h"
#include "afx/ModalHook.h"
#include "basalt/IStreamBinary.h"
#include "basalt/Persistent.h"
#include "kalo/core/CorrectParameterSet.h"
#include "kalo/core/ImageStream.h"
#include "kalo/core/PalScale.h"
#include "kalo/core/Thermo.h"
#include "kalo/formats/flir_nec/KaloTypeFlirFFF.h"
#include "kalo/tests/support/FlirFixtures.h"
#include "kalo/tests/support/TestTypes.h"
#include "kalo/types/Kalo.h"
#include "kalo/types/KaloRegistry.h"
#include "kalo/types/KaloTypeDrastic.h"
#include "korvalis/document/FilePreviewDialog.h"
#include "korvalis/document/PreviewPictureWindowFinder.h"
#include "korvalis/document/ThermoDoc.h"
#include "korvalis/document/ThermoDocFileCommands.h"
#include "korvalis/document/ThermoPicture.h"
#include "korvalis/document/tests/DocumentFileTest.h"
#include "korvalis/document/tests/ViewTestImages.h"
#include "korvalis/filters/AnaFilterList.h"
#include "korvalis/shell/AppMessage.h"
#include "korvalis/shell/AppMessageSubscriber.h"
#include "korvalis/shell/FileFilters.h"
#include "testsupport/Seeds.h"
#include "testsupport/TempRoot.h"
#include "win/Exception.h"
#include "win/File.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace
{
using namespace quarnet;
using quarnet::testing::GradientImage;

// FLIR thermograms convert with their emissivity, so the corrections on show change their values;
// the type is registered before the first type lookup of the process.
const bool g_flirRegistered = []
{
    static CKaloTypeFlirFFF fff;
    RegisterObject(&fff);
    return true;
}();

void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

using test::DocumentRecordNames;
using test::ReadBytes;

// Reads the file into the document as an embedding container hands it over; false when the
// record is refused.
bool ReadThroughArchive(ThermoDoc& doc, const std::string& path)
{
    try
    {
        CFile file(path.c_str(), CFile::modeRead);
        CArchive archive(&file, CArchive::load);
        doc.Serialize(archive);
        return true;
    }
    catch (CException* e)
    {
        e->Delete();
        return false;
    }
}

// A preview picture window as far as the document record sees it: it answers the record census
// and writes and reads its number.
class TestPreviewPicture : public IPersistent, public AppMessageSubscriber
{
public:
    explicit TestPreviewPicture(int number = 0) : number(number)
    {
        m_factory = IPersistentFactory::Find(PreviewPictureWindowFinder::kRecordTag);
        Live().push_back(this);
    }
    ~TestPreviewPicture() override { Live().erase(std::find(Live().begin(), Live().end(), this)); }

    static std::vector<TestPreviewPicture*>& Live()
    {
        static std::vector<TestPreviewPicture*> live;
        return live;
    }

    int IsComposite() const override { return 1; }
    void SaveImpl(IOStream* stream) const override
    {
        stream->BeginRecordOut("number");
        stream->WriteInt(number);
    }
    int LoadImpl(IIStream* stream, const CString& name) override
    {
        if (name != "number")
            return 0;
        number = stream->ReadInt();
        return 1;
    }
    void OnAppMessage(const AppMessage& message) override
    {
        if (message.code != AppMsg::WindowCensus)
            return;
        if (auto* finder = dynamic_cast<PreviewPictureWindowFinder*>(message.source))
            if (message.param == PreviewPictureWindowFinder::kRecordCensus)
                finder->AddAnswer(this);
    }

    int number;
};

class ThermoDocSaveTest : public test::DocumentFileTest
{
protected:
    void TearDown() override
    {
        test::DocumentFileTest::TearDown();
        while (!TestPreviewPicture::Live().empty())
            delete TestPreviewPicture::Live().back();
    }

    // A 16 x 12 FLIR thermogram of emissivity 1 opened in the document, the display range on show
    // set on the document's scale within its values (the thermogram still holding the full range
    // its last painting left), and the document's correction filter at emissivity 0.5, not applied
    // to the thermogram yet.
    std::string OpenFlirWithCorrections(ThermoDoc& doc)
    {
        EXPECT_TRUE(g_flirRegistered);
        test::FffSpec spec;
        spec.width = 16;
        spec.height = 12;
        spec.transmission = 1;
        const std::string path = dir.File("roof.fff");
        const std::vector<uint8_t> bytes = test::BuildFff(spec);
        WriteBytes(path, bytes);
        EXPECT_TRUE(doc.OnOpenDocument(path.c_str()));
        CThermo* thermo = doc.GetThermo();
        EXPECT_NE(thermo, nullptr);
        EXPECT_DOUBLE_EQ(thermo->m_emissivity, 1.0);
        // Within the calibration range (about 14 and 48 degrees Celsius).
        const double span = thermo->m_fullMax - thermo->m_fullMin;
        shownMin = thermo->m_fullMin + 0.2 * span;
        shownMax = thermo->m_fullMin + 0.4 * span;
        PalScale* scale = doc.GetPalScale();
        scale->SetRangeType(range_custom);
        scale->SetCustomMinMax(shownMin, shownMax);
        thermo->m_currentMin = thermo->m_fullMin;
        thermo->m_currentMax = thermo->m_fullMax;
        thermo->m_presence |= CThermo::pfCurrentRange;
        // Every picture on show has a correction filter made from the thermogram's own parameters.
        AnaFilterEmissivity* correction = doc.GetFilterList()->GetEmissivityFilterEx();
        EXPECT_NE(correction, nullptr);
        if (correction)
        {
            thermo->m_emissivity = 0.5;
            CCorrectParameterSet halved(thermo, CString());
            thermo->m_emissivity = 1.0;
            correction->AssignCorrectParameters(thermo, halved);
        }
        return path;
    }

    // The thermogram on show is left as it was by a save.
    void ExpectUnchanged(ThermoDoc& doc)
    {
        const CThermo* thermo = doc.GetThermo();
        EXPECT_DOUBLE_EQ(thermo->m_emissivity, 1.0);
        EXPECT_DOUBLE_EQ(thermo->m_currentMin, thermo->m_fullMin);
        EXPECT_DOUBLE_EQ(thermo->m_currentMax, thermo->m_fullMax);
    }

    double shownMin = 0;
    double shownMax = 0;
};

TEST_F(ThermoDocSaveTest, PreviewPicturesAreKeptBetweenTheImageAndTheCollection)
{
    CPersistentFactoryT<TestPreviewPicture> factory(PreviewPictureWindowFinder::kRecordTag);
    const std::string source = WriteGradientFile("gradient.irsu");
    const std::string target = dir.File("with_previews.zvki");
    {
        ThermoDoc doc;
        ASSERT_TRUE(doc.OnOpenDocument(source.c_str()));
        TestPreviewPicture first(7);
        TestPreviewPicture second(9);
        ASSERT_TRUE(doc.OnSaveDocument(target.c_str()));
    }
    const std::string type = GetKaloTypeDrastic().GetName().GetString();
    EXPECT_EQ(DocumentRecordNames(target),
              (std::vector<std::string>{"original_path", "original_filename", type, "preview_picture",
                                        "preview_picture", "plenarix_collection"}));
    const std::vector<uint8_t> bytes = ReadBytes(target);
    test::SaveFuzzSeed("apps/korvalis/document/fuzz/corpus/document_record", "previews", bytes);

    // Read back, the pictures come again in their order and stay when the record was read.
    ASSERT_TRUE(TestPreviewPicture::Live().empty());
    {
        ThermoDoc back;
        ASSERT_TRUE(ReadThroughArchive(back, target));
        ASSERT_NE(back.GetThermo(), nullptr);
    }
    ASSERT_EQ(TestPreviewPicture::Live().size(), 2u);
    EXPECT_EQ(TestPreviewPicture::Live()[0]->number, 7);
    EXPECT_EQ(TestPreviewPicture::Live()[1]->number, 9);
    while (!TestPreviewPicture::Live().empty())
        delete TestPreviewPicture::Live().back();

    // A record cut anywhere is refused and leaves no picture behind: on a grid of lengths, and
    // right behind each item of the record's tail (the end of the file there ends every open
    // composite as a whole record would).
    const std::string cut = dir.File("cut.zvki");
    std::vector<long> lengths;
    const long step = std::max<long>(1, static_cast<long>(bytes.size()) / 23);
    for (long length = static_cast<long>(bytes.size()) - 1; length > 8; length -= step)
        lengths.push_back(length);
    std::vector<long> itemEnds;
    for (size_t at = 0; at + 8 <= bytes.size();)
    {
        int32_t length = 0;
        std::memcpy(&length, bytes.data() + at + 4, 4);
        ASSERT_GE(length, 0);
        at += 8 + static_cast<size_t>(length);
        if (at < bytes.size())
            itemEnds.push_back(static_cast<long>(at));
    }
    ASSERT_GT(itemEnds.size(), 40u);
    lengths.insert(lengths.end(), itemEnds.end() - 40, itemEnds.end());
    for (long length : lengths)
    {
        SCOPED_TRACE(length);
        WriteBytes(cut, std::vector<uint8_t>(bytes.begin(), bytes.begin() + length));
        ThermoDoc doc;
        EXPECT_FALSE(ReadThroughArchive(doc, cut));
        EXPECT_TRUE(TestPreviewPicture::Live().empty());
    }

    // Without a registered preview picture class the records are passed over.
    {
        IPersistentFactory::Unregistry(&factory);
        ThermoDoc doc;
        EXPECT_TRUE(ReadThroughArchive(doc, target));
        EXPECT_TRUE(TestPreviewPicture::Live().empty());
    }
}

TEST_F(ThermoDocSaveTest, AnImageFormatSaveTakesTheCorrectionsOnShowAndKeepsTheDisplayRange)
{
    ThermoDoc doc;
    OpenFlirWithCorrections(doc);
    const double ownTemperature = (doc.GetThermo()->m_fullMin + doc.GetThermo()->m_fullMax) / 3;
    const double raw = doc.GetThermo()->T2I(ownTemperature);

    // The universal format keeps the range as shown and the corrections it was shown with.
    const std::string universal = dir.File("roof.irsu");
    ASSERT_TRUE(doc.OnSaveDocument(universal.c_str()));
    ExpectUnchanged(doc);
    CRefcountPtr<CThermo> loaded = CThermo::Create();
    ASSERT_TRUE(GetKaloTypeDrastic().Load(loaded, CString(universal.c_str()), CKalo::lfPixels));
    EXPECT_DOUBLE_EQ(loaded->m_emissivity, 0.5);
    EXPECT_NEAR(loaded->m_currentMin, shownMin, 1e-3);
    EXPECT_NEAR(loaded->m_currentMax, shownMax, 1e-3);

    // The image's own format goes through the imaging library's saver of the extension.
    const std::string own = dir.File("roof_copy.fff");
    doc.SetModifiedFlag(TRUE);
    ASSERT_TRUE(doc.OnSaveDocument(own.c_str())) << (requests.empty() ? "" : requests.back().text.GetString());
    EXPECT_FALSE(doc.IsModified());
    ExpectUnchanged(doc);
    CRefcountPtr<CThermo> reopened = CThermo::Create();
    ASSERT_TRUE(CKalo::Load(reopened, CString(own.c_str()), CKalo::lfPixels, nullptr, nullptr));
    EXPECT_NEAR(reopened->m_emissivity, 0.5, 1e-6);
    // The same raw value now reads warmer: half the emissivity, more of the signal is the object's.
    EXPECT_GT(reopened->I2T(raw), ownTemperature + 1);
    EXPECT_TRUE(requests.empty());
}

// A FLIR image read from a plain FFF file has no JPEG picture to be saved in: asked for a ".jpg" file
// (which its type accepts), the program tells the user so and writes no file.
TEST_F(ThermoDocSaveTest, AFlirImageWithoutAJpegPictureIsNotSavedAsOneAndTheUserIsTold)
{
    ThermoDoc doc;
    OpenFlirWithCorrections(doc);
    const std::string target = dir.File("roof.jpg");
    EXPECT_FALSE(doc.OnSaveDocument(target.c_str()));
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests.back().kind, afx::ModalKind::MessageBox);
    EXPECT_NE(requests.back().text.Find("cannot be saved as a JPEG picture"), -1) << requests.back().text.GetString();
    EXPECT_FALSE(std::ifstream(target).good());
}

TEST_F(ThermoDocSaveTest, TheStreamRecordCarriesTheDisplayRangeOverToTheImagesOwnParameters)
{
    ThermoDoc doc;
    OpenFlirWithCorrections(doc);
    CThermo* thermo = doc.GetThermo();
    // The raw values of the limits as shown with the corrections, read with the own parameters.
    thermo->m_emissivity = 0.5;
    const double rawMin = thermo->T2I(shownMin);
    const double rawMax = thermo->T2I(shownMax);
    thermo->m_emissivity = 1.0;
    const double carriedMin = thermo->I2T(rawMin);
    const double carriedMax = thermo->I2T(rawMax);
    ASSERT_GT(std::abs(carriedMin - shownMin), 1.0) << "the corrections must matter for this test";

    const std::string target = dir.File("roof.zvki");
    ASSERT_TRUE(doc.OnSaveDocument(target.c_str()));
    ExpectUnchanged(doc);
    ThermoDoc back;
    ASSERT_TRUE(ReadThroughArchive(back, target));
    ASSERT_NE(back.GetThermo(), nullptr);
    EXPECT_NEAR(back.GetThermo()->m_currentMin, carriedMin, 1e-3);
    EXPECT_NEAR(back.GetThermo()->m_currentMax, carriedMax, 1e-3);
}

TEST_F(ThermoDocSaveTest, SaveAsAnAnalysedImageThroughThePreviewDialogAndBack)
{
    const std::string source = WriteGradientFile("gradient.irsu");
    const std::string target = dir.File("gradient.zvki");
    ThermoDoc doc;
    ASSERT_TRUE(doc.OnOpenDocument(source.c_str()));
    doc.SetModifiedFlag(TRUE);

    struct Seen
    {
        int dialogs = 0;
        bool preview = false;
        bool save = false;
        DWORD flags = 0, filterIndex = 0;
        CString filter, fileName, initialDir;
        bool sourcePreviewed = false;
        bool targetPreviewed = false;
    } seen;
    afx::SetModalHook(
        [&](const afx::ModalRequest& request, afx::ModalAnswer& answer)
        {
            requests.push_back(request);
            auto* dialog = dynamic_cast<CFilePreviewDialog*>(request.window);
            if (request.kind != afx::ModalKind::FileDialog || !dialog)
                return false;
            ++seen.dialogs;
            seen.save = !request.openFile;
            seen.flags = request.flags;
            seen.filter = request.filter;
            seen.filterIndex = dialog->m_ofn.nFilterIndex;
            seen.fileName = request.initialPath;
            seen.initialDir = dialog->m_ofn.lpstrInitialDir ? dialog->m_ofn.lpstrInitialDir : "";
            // The user looks at the image on the way: the one on show when saving, the saved one when
            // opening it again.
            dialog->SelectPath(request.openFile ? target.c_str() : source.c_str());
            (request.openFile ? seen.targetPreviewed : seen.sourcePreviewed) = dialog->GetPreviewPicture() != nullptr;
            answer.result = IDOK;
            answer.paths = {target.c_str()};
            return true;
        });
    ASSERT_TRUE(ThermoDocFileCommands(&doc).SaveAs());

    CString filter;
    int count = 0;
    ASSERT_TRUE(BuildThermogramSaveFilter(doc.GetThermo(), 0, filter, count));
    EXPECT_EQ(seen.dialogs, 1);
    EXPECT_TRUE(seen.save);
    EXPECT_EQ(seen.flags & (OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT), DWORD(OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT));
    EXPECT_EQ(seen.filter, filter);
    EXPECT_NE(filter.Find("*.zvki"), -1);
    EXPECT_EQ(seen.filterIndex, DWORD(count)) << "the analysed-infrared entry is proposed";
    EXPECT_EQ(seen.fileName, seen.initialDir + "/gradient") << "the name is proposed in the initial folder";
    EXPECT_EQ(std::string(seen.initialDir.GetString()), dir.File("").substr(0, dir.File("").size() - 1));
    EXPECT_TRUE(seen.sourcePreviewed);
    EXPECT_FALSE(doc.IsModified());
    EXPECT_EQ(DocumentRecordNames(target),
              (std::vector<std::string>{"original_path", "original_filename",
                                        GetKaloTypeDrastic().GetName().GetString(), "plenarix_collection"}));

    // Chosen again in an open dialog, the analysed image previews and opens.
    CFilePreviewDialog open(TRUE, nullptr, nullptr, OFN_HIDEREADONLY, "All|*.*||");
    ASSERT_EQ(open.DoModal(), IDOK);
    EXPECT_EQ(seen.dialogs, 2);
    EXPECT_TRUE(seen.targetPreviewed);
    ThermoDoc back;
    ASSERT_TRUE(back.OnOpenDocument(open.GetPathName()));
    ASSERT_NE(back.GetThermo(), nullptr);
    EXPECT_EQ(back.GetThermo()->m_width, 64);
    EXPECT_EQ(back.GetThermo()->m_height, 48);

    // A cancelled dialog saves nothing.
    doc.SetModifiedFlag(TRUE);
    afx::SetModalHook(
        [](const afx::ModalRequest&, afx::ModalAnswer& answer)
        {
            answer.result = IDCANCEL;
            return true;
        });
    EXPECT_FALSE(ThermoDocFileCommands(&doc).SaveAs());
    EXPECT_TRUE(doc.IsModified());
}
} // namespace
