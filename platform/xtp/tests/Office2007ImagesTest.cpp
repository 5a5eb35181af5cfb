// The theme's style file: its colours read, and a FIFO in its place refused at once.
#include "xtp/PaintManager.h"

#include "testsupport/FifoWatchdog.h"
#include "testsupport/TempRoot.h"

#include <gtest/gtest.h>

#include <fstream>

namespace
{
TEST(Office2007Images, TheStyleFileGivesItsColoursAndAFifoInItsPlaceNone)
{
    quarnet::test::TempDir dir;
    const std::string style = dir.File("Office2007Blue.dll");
    // The temporary stream is destroyed at the semicolon, so the text is flushed and the file
    // closed before SetHandle reads it.
    std::ofstream(style) << "; colours\n[Window]\nWindowFrame = #1A2B3C\nNoColour = 12\n";
    CXTPOffice2007Images images;
    ASSERT_TRUE(images.SetHandle(style.c_str()));
    // Section and key are found whatever their case: the file writes Window and WindowFrame.
    EXPECT_EQ(RGB(0x1A, 0x2B, 0x3C), images.GetImageColor("window", "WINDOWFRAME"));
    // The value 12 is not taken as a colour, so the caller's default, 7, comes back.
    EXPECT_EQ(COLORREF(7), images.GetImageColor("Window", "NoColour", 7));

    quarnet::test::FifoWatchdog fifo(dir.File("Office2007Black.dll"));
    ASSERT_TRUE(fifo.Made());
    EXPECT_FALSE(images.SetHandle(fifo.Path().c_str()));
    // The refused file also ends the validity gained from the blue one.
    EXPECT_FALSE(images.IsValid());
    EXPECT_FALSE(fifo.Fired()) << "the style file's reader waited for a writer";
}
} // namespace
