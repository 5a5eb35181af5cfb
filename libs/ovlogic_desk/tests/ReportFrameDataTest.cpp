// The organiser's report frames: the pictures and values of a frame of one image, of a stack and
// of a pack of images (each image read for its turn and given back), the picture number a frame
// resolves, and the editor data of an infrared clipart (its text, also damaged).

#include "ovlogic_desk/MeasurementReportFrameData.h"

#include "com/ComPtr.h"
#include "com/HGlobal.h"
#include "gdi/Picture.h"
#include "kalo/formats/KaloRegistration.h"
#include "ovlogic_desk/OvShell.h"
#include "skandor_logic/ReportFieldValues.h"
#include "testsupport/TempRoot.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

using namespace quarnet;

namespace
{
// Gives each test its own directory, with the samples in a subfolder. The tests build their
// folders beside that with Copy, so the samples do not show up in the counts.
class ReportFrameData : public ::testing::Test
{
protected:
    test::TempDir m_dir;
    std::string m_samples;
    ReportFrameData()
    {
        static const bool registered = []
        {
            RegisterBuiltinTypes();
            return true;
        }();
        (void)registered;
        m_samples = m_dir.Path() + "/samples";
        std::filesystem::create_directories(m_samples);
        const std::string tool = std::string(QUARNET_SAMPLES_TOOL) + " '" + m_samples + "' >/dev/null";
        // An ASSERT cannot be used here, as it returns from the function, which a constructor does
        // not allow. A failing tool is noted and the test goes on.
        EXPECT_EQ(std::system(tool.c_str()), 0);
    }
    // Each copy has the content of gradient.irsu, so images differ by name alone. A name can be
    // used once per folder, as copy_file throws when the target exists.
    std::string Copy(const std::string& folder, const char* name)
    {
        std::filesystem::create_directories(folder);
        std::filesystem::copy_file(m_samples + "/gradient.irsu", folder + "/" + name);
        return folder + "/" + name;
    }
    // Builds the request for one picture: which clipart, the number of the image, counted from 0,
    // and a size of 200 x 150.
    static CReportFrameDataImageParams Params(const char* clipart, int image)
    {
        CReportFrameDataImageParams::Traits traits;
        traits.clipartId = clipart;
        traits.infraredImageIndex = image;
        traits.allowedOptions = 31;
        return CReportFrameDataImageParams(traits, 0, SIZE{200, 150});
    }
    // The picture the frame data writes, decoded; empty when it writes none.
    static gdi::Picture Picture(IReportFrameData& data, const char* clipart, int image)
    {
        gdi::Picture picture;
        CComPtr<::IStream> stream;
        // TRUE lets the stream free its memory when it is released. When GetImage answers 0, the
        // function returns before decoding and the picture stays empty.
        if (FAILED(CreateStreamOnHGlobal(nullptr, TRUE, &stream)) || !data.GetImage(Params(clipart, image), stream))
            return picture;
        // The block still belongs to the stream, so it is decoded while the stream is alive and is
        // not freed here.
        HGLOBAL block = nullptr;
        if (SUCCEEDED(GetHGlobalFromStream(stream, &block)))
            gdi::DecodePicture(static_cast<const uint8_t*>(GlobalLock(block)), GlobalSize(block), picture);
        return picture;
    }
};
} // namespace

TEST_F(ReportFrameData, AnImageFramesOnePictureAndAStackAllItsImagesInOrder)
{
    const std::string folder = m_dir.Path() + "/Plant";
    Copy(folder, "IR_0001.irsu");
    const std::string stackFolder = folder + "/Stack";
    Copy(stackFolder, "IR_0002.irsu");
    Copy(stackFolder, "IR_0003.irsu");
    // An empty file of this name makes the folder a stack. The end of the test removes it, and the
    // same folder no longer counts as one.
    std::ofstream(stackFolder + "/.ovstack") << "";
    COvShell shell;
    COvShellItemRef image = shell.GetItem((folder + "/IR_0001.irsu").c_str());
    COvShellItemRef stack = shell.GetItem(stackFolder.c_str());
    ASSERT_TRUE(image && stack);

    const ReportFrameMeasurement single = GetReportFrameMeasurement(image);
    ASSERT_TRUE(single.image && !single.IsStack());
    COvFolderItemRef owner;
    // Returns the list the image is in and sets owner to the folder that has this list.
    MeasurementList* list = GetMeasurementList(image, owner);
    ASSERT_TRUE(list);
    EXPECT_EQ(owner, shell.GetItem(folder.c_str()));
    CMeasurementPtr picked, editable;
    // The number picks an image of the frame. A single image has number 0 and nothing else, so 1
    // is refused below.
    EXPECT_TRUE(GetMeasurementForReportFrame(list, single, 0, picked, editable));
    EXPECT_EQ(picked, single.image);
    EXPECT_FALSE(GetMeasurementForReportFrame(list, single, 1, picked, editable)) << "an image has one picture";

    CRefcountPtr<MeasurementReportNormalFrameData> data(
        new MeasurementReportNormalFrameData(owner, single, e_ReportImageScreen));
    // Without a stream nothing is written and the call just answers whether there is a picture: 1
    // for the image's number, 0 for a number past the end or for another clipart.
    EXPECT_EQ(data->GetImage(Params("Infrared", 0), nullptr), 1) << "a probe without a stream";
    EXPECT_EQ(data->GetImage(Params("Infrared", 1), nullptr), 0);
    EXPECT_EQ(data->GetImage(Params("Profile", 0), nullptr), 0);
    const gdi::Picture screen = Picture(*data, "Infrared", 0);
    // The width is compared with that of the thermogram and not with the 200 asked for, so the
    // picture must not be coarser than the image.
    EXPECT_GE(screen.width, single.image->GetWidth());
    CRefcountPtr<MeasurementReportNormalFrameData> print(
        new MeasurementReportNormalFrameData(owner, single, e_ReportImagePrint));
    EXPECT_GT(Picture(*print, "Infrared", 0).width, screen.width) << "print pictures are larger";
    CRefcountPtr<CReportFieldValueCollection> values;
    data->GetFieldValues(values);
    CReportFieldValue name;
    // The first argument is the number of the image within the frame, the same one that picks its
    // picture.
    ASSERT_TRUE(values->FindFieldValue(0, "FileName", 0, name));
    EXPECT_EQ(name.GetValue(), CString("IR_0001.irsu"));

    const ReportFrameMeasurement members = GetReportFrameMeasurement(stack);
    ASSERT_TRUE(members.IsStack());
    // For a stack the owner is the stack's own folder, where for a single image it was the folder
    // around it.
    list = GetMeasurementList(stack, owner);
    EXPECT_EQ(owner, members.stack);
    // The members are numbered in the order of their names here, so 1 is IR_0003.irsu, and 2 is
    // past the end.
    ASSERT_TRUE(GetMeasurementForReportFrame(list, members, 1, picked, editable));
    EXPECT_EQ(picked->GetDisplayName(), CString("IR_0003.irsu"));
    EXPECT_FALSE(GetMeasurementForReportFrame(list, members, 2, picked, editable));
    CRefcountPtr<MeasurementReportNormalFrameData> stacked(
        new MeasurementReportNormalFrameData(owner, members, e_ReportImageScreen));
    EXPECT_EQ(stacked->GetImages().size(), 2u);
    EXPECT_GT(Picture(*stacked, "Infrared", 1).width, 0);
    // The collection of the single image is passed in again, and afterwards it must answer for
    // image 1 of the stack.
    stacked->GetFieldValues(values);
    ASSERT_TRUE(values->FindFieldValue(1, "FileName", 0, name));
    EXPECT_EQ(name.GetValue(), CString("IR_0003.irsu"));

    // Neither a plain folder nor a text file yields a measurement.
    std::ofstream(folder + "/notes.txt") << "x";
    EXPECT_FALSE(GetReportFrameMeasurement(shell.GetItem((folder + "/notes.txt").c_str())).IsValid());
    // The item was fetched while the marker was there. The answer must follow the folder as it is
    // now and not as it was then.
    std::filesystem::remove(stackFolder + "/.ovstack");
    EXPECT_FALSE(GetReportFrameMeasurement(stack).IsValid());
}

TEST_F(ReportFrameData, APackShowsItsImagesByNumberGivingEachBackAndADamagedFileGivesNoPicture)
{
    const std::string folder = m_dir.Path() + "/Pack";
    Copy(folder, "IR_0001.irsu");
    Copy(folder, "IR_0002.irsu");
    // Has an image's extension but no thermogram in it, so it becomes a member of the pack that
    // fails when it is read.
    std::ofstream(folder + "/IR_0003.irsu") << "not a thermogram";
    COvShell shell;
    std::vector<COvShellItemRef> items;
    for (const char* name : {"IR_0001.irsu", "IR_0002.irsu", "IR_0003.irsu"})
        items.push_back(shell.GetItem((folder + "/" + name).c_str()));
    CRefcountPtr<MeasurementReportPackFrameData> pack(new MeasurementReportPackFrameData(items, e_ReportImageScreen));
    // The damaged file is counted, so the numbers of the images stay those of the items handed in.
    EXPECT_EQ(pack->GetImages().size(), 3u);
    EXPECT_EQ(pack->GetImage(Params("Infrared", 1), nullptr), 1);
    EXPECT_EQ(pack->GetImage(Params("Infrared", 2), nullptr), 0) << "a damaged file has no picture";
    EXPECT_EQ(pack->GetImage(Params("Infrared", 3), nullptr), 0);
    // A negative number gets the same answer as one past the end, 3 here: no picture.
    EXPECT_EQ(pack->GetImage(Params("Infrared", -1), nullptr), 0);
    CRefcountPtr<CReportFieldValueCollection> values;
    pack->GetFieldValues(values);
    CReportFieldValue name;
    // The damaged file still has values that need no reading, such as its name, under its own
    // number 2.
    ASSERT_TRUE(values->FindFieldValue(2, "FileName", 0, name));
    EXPECT_EQ(name.GetValue(), CString("IR_0003.irsu"));
    // The width is known after the image has been read, so a filled value shows that collecting
    // the values loads it. The loop below checks that it was given back.
    ASSERT_TRUE(values->FindFieldValue(1, "ImageWidth", 0, name));
    EXPECT_FALSE(name.GetValue().IsEmpty());

    // A report over a folder of many images reads each for its picture and values and gives it back.
    for (const CMeasurementPtr& image : pack->GetImages())
        EXPECT_FALSE(image->IsLoaded()) << image->GetDisplayName().GetString();
}

TEST(InfraredClipartEditorData, KeepsTheVisiblePartAndRefusesDamagedText)
{
    CInfraredClipartEditorData data;
    // The four numbers are left, top, right and bottom, so the part is 100 wide and 70 high.
    data.SetVisiblePart(CRect(10, 20, 110, 90));
    const CString text = data.Serialize();
    CInfraredClipartEditorData back;
    ASSERT_TRUE(back.Deserialize(text));
    EXPECT_EQ(back.GetVisiblePart(), CRect(10, 20, 110, 90));
    // The object still holds the rectangle read above, so the empty one found next shows that
    // empty text is accepted and clears it.
    EXPECT_TRUE(back.Deserialize(""));
    EXPECT_TRUE(back.GetVisiblePart().IsRectEmpty()) << "empty: the whole image";
    // In turn: a number too few, one too many, a right and bottom edge before the left and top, an
    // unknown key, letters for numbers, and a number beyond the 2147483647 that 32 bits can hold.
    for (const char* damaged : {"visible=1,2,3", "visible=1,2,3,4,5", "visible=9,9,1,1", "zoom=2", "visible=a,b,c,d",
                                "visible=1,2,3,99999999999"})
    {
        // Set anew before each text, so that a refused one is seen to clear the old part and not
        // just to leave it standing.
        back.SetVisiblePart(CRect(1, 1, 2, 2));
        EXPECT_FALSE(back.Deserialize(damaged)) << damaged;
        EXPECT_TRUE(back.GetVisiblePart().IsRectEmpty()) << damaged;
    }
    // An object without a visible part writes the empty text, the same one that Deserialize takes
    // for the whole image.
    EXPECT_EQ(CInfraredClipartEditorData().Serialize(), CString());
}
