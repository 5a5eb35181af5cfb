// Window places: their persistent form, DPI scaling and distances, the placement file with its bad
// inputs, and the memory's arrangements of real child frames found through the census.
#include "korvalis/shell/MdiChildFrame.h"
#include "korvalis/shell/WindowPlaceInfo.h"
#include "korvalis/shell/WindowPlacementMemory.h"
#include "korvalis/shell/WindowWithPlace.h"

#include "basalt/IStreamText.h"
#include "basalt/OStreamText.h"
#include "basalt/ScreenDPIInfo.h"
#include "testsupport/Seeds.h"
#include "win/Exception.h"

#include "MdiTestFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>
#include <sys/resource.h>

using namespace quarnet;
namespace fs = std::filesystem;

namespace
{
const char* kCorpus = "apps/korvalis/shell/fuzz/corpus/window_places";

// Gives the bare fields, without the place_info { } around them; ReadBack expects the same bare
// form.
std::string Text(const WindowPlaceInfo& place)
{
    COStreamText out;
    place.Save(&out);
    return out.GetString().GetString();
}

WindowPlaceInfo ReadBack(const std::string& text)
{
    CIStreamText in;
    in.OpenFromString(CString(text.c_str()), "test");
    WindowPlaceInfo place;
    place.Load(&in);
    return place;
}

bool SameRect(const RECT& a, const RECT& b)
{
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

std::string ReadFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void WriteFile(const fs::path& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
}

fs::path FreshFolder(const char* name)
{
    // The process id keeps test runs going on at the same time apart; remove_all clears what an
    // earlier run with the same id left.
    const fs::path folder = fs::temp_directory_path() / (std::string("wmm_") + name + "_" + std::to_string(::getpid()));
    fs::remove_all(folder);
    fs::create_directories(folder);
    return folder;
}

// The hexadecimal bytes of a "position" value.
std::string Hex(std::initializer_list<int32_t> values)
{
    std::string out;
    char buf[4];
    for (int32_t v : values)
        for (int i = 0; i < 4; ++i)
        {
            // Low byte first, and the cast makes the shift work on the plain bits of a negative
            // value: -5 becomes fb ff ff ff. Two digits and the terminator fit into buf.
            std::snprintf(buf, sizeof buf, "%02x", (static_cast<uint32_t>(v) >> (8 * i)) & 0xFF);
            out += out.empty() ? "" : " ";
            out += buf;
        }
    return out;
}

std::string PlaceRecord(std::initializer_list<int32_t> position)
{
    return "place_info { position binary {" + Hex(position) + "} }\n";
}

// A child frame of kind 5 that answers the census for itself.
class PlacedChild : public MdiChildFrame
{
public:
    PlacedChild() : place(this, WindowKind::PreviewPicture) {}
    WindowWithPlace place;
};

PlacedChild* OpenChild(test::MdiTestFrame& f, const RECT& r)
{
    // The tests never delete a child that has been created; only the newcomer that never got a
    // window is deleted by hand.
    auto* child = new PlacedChild;
    EXPECT_TRUE(child->Create(nullptr, "Preview", WS_CHILD | WS_VISIBLE | WS_OVERLAPPEDWINDOW, r, f.main));
    return child;
}

RECT Normal(PlacedChild* child)
{
    RECT r{};
    child->place.GetNormalRect(r);
    return r;
}
} // namespace

TEST(WindowPlaceInfo, PersistentFormWritesOnlyFieldsThatAreSetAndReadsThemBack)
{
    struct Case
    {
        const char* what;
        WindowPlaceInfo place;
        std::vector<const char*> present, absent;
    };
    WindowPlaceInfo plain;
    plain.position = RECT{-5, 7, 300, 2000000};
    WindowPlaceInfo some = plain;
    some.dParam2 = 2.5;
    some.nParam2 = -3;
    WindowPlaceInfo all = plain;
    all.dParam1 = 1.25, all.dParam2 = -0.5, all.dParam3 = 1e300, all.nParam1 = 1, all.nParam2 = 2,
    all.FlagsParam = 0x40;
    const Case cases[] = {
        {"nothing but the position", plain, {"position"}, {"dParam", "nParam", "FlagsParam"}},
        {"a zero dParam1 is left out", some, {"position", "dParam2", "nParam2"}, {"dParam1", "dParam3", "nParam1"}},
        {"every field", all, {"dParam1", "dParam2", "dParam3", "nParam1", "nParam2", "FlagsParam"}, {}},
    };
    for (const Case& c : cases)
    {
        // The keys are searched as plain text, so the absent key dParam without a digit rules out
        // all three at once.
        const std::string text = Text(c.place);
        for (const char* key : c.present)
            EXPECT_NE(text.find(key), std::string::npos) << c.what << ": " << key;
        for (const char* key : c.absent)
            EXPECT_EQ(text.find(key), std::string::npos) << c.what << ": " << key;
        const WindowPlaceInfo back = ReadBack(text);
        EXPECT_TRUE(SameRect(back.position, c.place.position)) << c.what;
        EXPECT_EQ(back.dParam1, c.place.dParam1) << c.what;
        EXPECT_EQ(back.dParam2, c.place.dParam2) << c.what;
        EXPECT_EQ(back.dParam3, c.place.dParam3) << c.what;
        EXPECT_EQ(back.nParam1, c.place.nParam1) << c.what;
        EXPECT_EQ(back.nParam2, c.place.nParam2) << c.what;
        EXPECT_EQ(back.FlagsParam, c.place.FlagsParam) << c.what;
        test::SaveFuzzSeed(kCorpus, std::string("place_") + std::to_string(&c - cases),
                           "placer { infos { type int {5} place_info {" + text + "} } }\n");
    }
    // The position is 16 little-endian bytes.
    EXPECT_NE(Text(plain).find(Hex({-5, 7, 300, 2000000})), std::string::npos);

    // Unknown keys are skipped, keys come in any order, and the record starts from zero.
    const WindowPlaceInfo mixed =
        ReadBack("nParam1 int {4} colour string {red} position binary {" + Hex({1, 2, 3, 4}) + "} extra { a int {1} }");
    EXPECT_TRUE(SameRect(mixed.position, RECT{1, 2, 3, 4}));
    EXPECT_EQ(mixed.nParam1, 4);
    EXPECT_EQ(mixed.dParam1, 0.0);
}

TEST(WindowPlaceInfo, APositionOfAnotherLengthOrNoWindowRectangleIsAFormatError)
{
    // 12 and 17 bytes lie on both sides of the required 16, so the length must match exactly. The
    // last two have the right length and fail on their values.
    const std::string cases[] = {
        "position binary {01 02 03 04 05 06 07 08 09 0a 0b 0c}",                          // 12 bytes
        "position binary {" + Hex({1, 2, 3, 4}) + " 00}",                                 // 17 bytes
        "position int {5}",                                                               // not binary
        "position binary {" + Hex({0, 0, std::numeric_limits<int32_t>::max(), 10}) + "}", // absurd
        "position binary {" + Hex({100, 0, 50, 10}) + "}",                                // inverted
    };
    for (const std::string& text : cases)
    {
        bool failed = false;
        try
        {
            ReadBack(text);
        }
        catch (CException* e)
        {
            failed = true;
            // The exception is caught by pointer, as MFC code throws it, and has to be released
            // through Delete.
            e->Delete();
        }
        EXPECT_TRUE(failed) << text;
    }
}

TEST(WindowPlaceInfo, ScalesToTheScreenDpiTruncatingAndTakesAMissingDpiAs96)
{
    // The DPI object is shared by the whole process, so the test sets it back to 96 at its end;
    // later tests could otherwise see scaled places.
    CScreenDPIInfo& dpi = CScreenDPIInfo::Instance();
    ASSERT_TRUE(dpi.SetDPI(144, 144));
    struct Case
    {
        int stored;
        RECT from, to;
    };
    // At 144 DPI, places stored for 96 grow by 1.5: 97 gives 145.5 and is cut to 145, -3 gives
    // -4.5 and is cut to -4. Zero and -20 are no usable DPI and give the same as 96. Stored for 1
    // DPI, 20000000 * 144 exceeds the largest LONG and stops there.
    const Case cases[] = {
        {96, {96, 97, 301, 203}, {144, 145, 451, 304}},
        {96, {-3, -1, 1, 3}, {-4, -1, 1, 4}}, // toward zero
        {0, {96, 97, 301, 203}, {144, 145, 451, 304}},
        {-20, {96, 97, 301, 203}, {144, 145, 451, 304}},
        {144, {5, 6, 7, 8}, {5, 6, 7, 8}},
        // 64-bit product, clamped to the coordinate range.
        {1,
         {0, 0, std::numeric_limits<LONG>::max(), 20000000},
         {0, 0, std::numeric_limits<LONG>::max(), std::numeric_limits<LONG>::max()}},
    };
    for (const Case& c : cases)
    {
        WindowPlaceInfo place;
        place.position = c.from;
        place.nParam1 = 9;
        place.ScaleToScreenDPI(c.stored);
        EXPECT_TRUE(SameRect(place.position, c.to))
            << c.stored << ": " << place.position.left << "," << place.position.top << "," << place.position.right
            << "," << place.position.bottom;
        EXPECT_EQ(place.nParam1, 9);
    }
    ASSERT_TRUE(dpi.SetDPI(96, 96));
}

TEST(WindowPlaceInfo, DistanceLeavesFlagsOutAndOrderIsTopThenLeft)
{
    WindowPlaceInfo a, b;
    a.position = RECT{0, 0, 10, 10};
    b.position = RECT{3, -2, 10, 14};
    b.nParam1 = -1, b.nParam2 = 2, b.dParam1 = 0.5, b.dParam2 = -0.25, b.dParam3 = 1, b.FlagsParam = 1000;
    // The absolute differences of edges and parameters add up to 13.75; the FlagsParam of 1000 is
    // not in the sum.
    EXPECT_DOUBLE_EQ(a.Distance(b), 3 + 2 + 0 + 4 + 1 + 2 + 0.5 + 0.25 + 1);
    EXPECT_DOUBLE_EQ(b.Distance(a), a.Distance(b));
    WindowPlaceInfo far;
    // Left and right each differ by about 2^31, and the sum, 4294967295, no longer fits a signed
    // 32-bit integer.
    far.position = RECT{std::numeric_limits<LONG>::min(), 0, std::numeric_limits<LONG>::max(), 0};
    EXPECT_GT(far.Distance(a), 4e9) << "no overflow";

    EXPECT_TRUE(b.IsBefore(a)) << "higher top";
    a.position.top = -2;
    EXPECT_TRUE(a.IsBefore(b)) << "equal tops, further left";
    EXPECT_FALSE(b.IsBefore(a));
    // A value must not come before itself, as sorting needs a strict order.
    EXPECT_FALSE(a.IsBefore(a));
}

TEST(WindowPlacementMemory, ArrangementSurvivesARestartAndANewWindowGetsThePlaceLeftFree)
{
    test::MdiTestFrame f;
    const fs::path folder = FreshFolder("arrangement");
    const CString path((folder / "lastplaces.wmm").string().c_str());
    const RECT A{0, 0, 200, 160}, B{240, 0, 440, 160}, C{0, 200, 200, 360};
    PlacedChild* a = OpenChild(f, C); // opened in another order than their arrangement
    PlacedChild* b = OpenChild(f, B);
    PlacedChild* c = OpenChild(f, A);
    ASSERT_TRUE(SameRect(Normal(a), C)) << "the normal rectangle is in the workspace's coordinates";
    // The first window was opened at C and the third at A; after the swap a and c name the windows
    // at A and C.
    std::swap(a, c);
    {
        // The scope ends this object before fresh is built from the same path, so only the file
        // carries the places over, as in a restart.
        WindowPlacementMemory memory(path);
        EXPECT_EQ(memory.GetEntryCount(), 0u) << "no file yet";
        // One call also fills the lists for fewer windows: with the three ordered by top and then
        // left as A, B, C, the list for two holds A and B and the list for one holds A.
        memory.RememberPlaces(WindowKind::PreviewPicture);
        memory.RememberPlaces(WindowKind::Diagram); // nobody answers: an empty list under 0
        const auto* three = memory.GetPlaces(WindowKind::PreviewPicture, 3);
        ASSERT_NE(three, nullptr);
        ASSERT_EQ(three->size(), 3u);
        EXPECT_TRUE(SameRect((*three)[0].position, A));
        EXPECT_TRUE(SameRect((*three)[1].position, B));
        EXPECT_TRUE(SameRect((*three)[2].position, C));
        ASSERT_NE(memory.GetPlaces(WindowKind::PreviewPicture, 2), nullptr);
        EXPECT_EQ(memory.GetPlaces(WindowKind::PreviewPicture, 2)->size(), 2u);
        ASSERT_NE(memory.GetPlaces(WindowKind::Diagram, 0), nullptr);
        EXPECT_TRUE(memory.Save());
    }

    // The user closes the window at C and moves the one at A a little.
    c->DestroyWindow();
    a->SetWindowPos(nullptr, A.left + 3, A.top + 2, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);

    WindowPlacementMemory fresh(path);
    ASSERT_NE(fresh.GetPlaces(WindowKind::PreviewPicture, 1), nullptr);
    EXPECT_TRUE(SameRect((*fresh.GetPlaces(WindowKind::PreviewPicture, 1))[0].position, A));
    auto* newcomer = new PlacedChild; // not created yet: it has not answered
    WindowPlaceInfo place;
    // The two open windows and the newcomer make three, so the list for three counts. The window
    // at (3, 2) takes A as its nearest place, the other takes B, and C is left.
    ASSERT_TRUE(fresh.FindPlace(WindowKind::PreviewPicture, newcomer, place));
    EXPECT_TRUE(SameRect(place.position, C)) << place.position.left << "," << place.position.top;
    EXPECT_FALSE(fresh.FindPlace(WindowKind::Image3D, newcomer, place)) << "nothing remembered for that kind";
    delete newcomer;

    // A window that asks after it exists counts itself and takes no place away for itself: of the
    // list for two, the other window takes the place nearest to it (A) and B is left.
    ASSERT_TRUE(fresh.FindPlace(WindowKind::PreviewPicture, b, place));
    EXPECT_TRUE(SameRect(place.position, B));

    // Minimised windows are not counted: the census finds one, and the memory has a list for one.
    b->ShowWindow(SW_MINIMIZE);
    // c is destroyed and b minimised, so a alone is counted, and its present rectangle replaces
    // the one in the list for one: A moved by 3 and 2.
    fresh.RememberPlaces(WindowKind::PreviewPicture);
    ASSERT_NE(fresh.GetPlaces(WindowKind::PreviewPicture, 1), nullptr);
    EXPECT_TRUE(SameRect((*fresh.GetPlaces(WindowKind::PreviewPicture, 1))[0].position, RECT{3, 2, 203, 162}));

    // The end of a move or size tells the memory to remember.
    EXPECT_FALSE(fresh.OnFrameMessage(WindowKind::PreviewPicture, WM_MOVE));
    EXPECT_TRUE(fresh.OnFrameMessage(WindowKind::PreviewPicture, WM_EXITSIZEMOVE));
    fs::remove_all(folder);
}

TEST(WindowPlacementMemory, PlaceWindowSnapsAndKeepsTheWindowInsideTheMainWindow)
{
    test::MdiTestFrame f;
    PlacedChild* child = OpenChild(f, RECT{0, 0, 100, 100});
    WindowPlaceInfo place;
    // Each edge goes to the nearest multiple of 8: 43 to 40, 21 to 24, 245 to 248 and 179 to 176.
    // The result is 208 wide, which the size check further down uses.
    place.position = RECT{43, 21, 245, 179};
    child->place.PlaceWindow(place);
    EXPECT_TRUE(SameRect(Normal(child), RECT{40, 24, 248, 176})) << "both corners on the 8-pixel grid";

    // With applySize at 0 only the position is taken from the place: the 300 pixels of the new
    // rectangle are ignored and the width stays 208.
    child->place.applySize = 0;
    place.position = RECT{5000, 5000, 5300, 5300};
    child->place.PlaceWindow(place);
    RECT r{}, main{};
    // Both rectangles are read with GetWindowRect and so share screen coordinates; Normal gives
    // workspace coordinates and could not be compared with the main window.
    child->GetWindowRect(&r);
    f.main->GetWindowRect(&main);
    EXPECT_EQ(r.right - r.left, 208) << "the size stays";
    EXPECT_LE(r.right, main.right);
    EXPECT_LE(r.bottom, main.bottom);

    // An absurd place (from a file) neither crashes nor makes the window larger than the main window.
    child->place.applySize = 1;
    place.position = RECT{-16000000, -16000000, 16000000, 16000000};
    child->place.PlaceWindow(place);
    child->GetWindowRect(&r);
    // The 8 extra pixels leave room for one step of the grid.
    EXPECT_LE(r.right - r.left, main.right - main.left + 8);
    EXPECT_GE(r.left, main.left);
}

TEST(WindowPlacementMemory, BadFilesGiveWhatWasReadBeforeTheFaultAndNeverCrash)
{
    const fs::path folder = FreshFolder("bad");
    const fs::path file = folder / "lastplaces.wmm";
    // An entry is one list under a kind and a number of windows: kind 5 with two places and kind 6
    // with one make two.
    const std::string good = "placer {\n infos { type int {5} " + PlaceRecord({0, 0, 200, 160}) +
                             PlaceRecord({240, 0, 440, 160}) + "}\n infos { type int {6} " +
                             PlaceRecord({8, 8, 80, 80}) + "}\n}\n";
    struct Case
    {
        const char* name;
        std::string text;
        size_t entries; // entries read before the fault
    };
    // A block with a fault gives no entry, while the blocks before it stay. Cutting 40 characters
    // ends the text inside the position of kind 6, with 5 of its 16 bytes left, so only kind 5
    // counts. The kind 2147483647 is accepted, and two lists with the same kind and length share
    // one entry.
    const Case cases[] = {
        {"good", good, 2},
        {"truncated", good.substr(0, good.size() - 40), 1},
        {"position_of_12_bytes",
         "placer { infos { type int {5} " + PlaceRecord({0, 0, 1, 1}) +
             "} infos { type int {6} place_info { position binary {00 00 00 00 00 00 00 00 01 00 00 00} } } }",
         1},
        {"absurd_coordinates",
         "placer { infos { type int {2} " + PlaceRecord({0, 0, 1, 1}) + "} infos { type int {5} " +
             PlaceRecord({0, 0, std::numeric_limits<int32_t>::max(), std::numeric_limits<int32_t>::max()}) + "} }",
         1},
        {"absurd_kind", "placer { infos { type int {2147483647} " + PlaceRecord({0, 0, 8, 8}) + "} }", 1},
        {"later_duplicate_counts",
         "placer { infos { type int {5} " + PlaceRecord({0, 0, 8, 8}) + "} infos { type int {5} " +
             PlaceRecord({16, 16, 32, 32}) + "} }",
         1},
        {"type_of_another_kind", "placer { infos { type string {five} " + PlaceRecord({0, 0, 8, 8}) + "} }", 0},
        {"not_a_record_stream", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16), 0},
        {"empty", "", 0},
        {"unknown_records_only", "other { a int {1} } placer { junk int {3} }", 0},
    };
    for (const Case& c : cases)
    {
        WriteFile(file, c.text);
        test::SaveFuzzSeed(kCorpus, std::string(c.name), c.text);
        WindowPlacementMemory memory(CString(file.string().c_str()));
        EXPECT_EQ(memory.GetEntryCount(), c.entries) << c.name;
        WindowPlaceInfo place;
        // The result does not matter; the call must only get through with whatever was read, and
        // with no window given.
        memory.FindPlace(WindowKind::PreviewPicture, nullptr, place);
    }
    {
        // Picks later_duplicate_counts by its place in the table, so a row added before it means
        // changing this index.
        WriteFile(file, cases[5].text);
        WindowPlacementMemory memory(CString(file.string().c_str()));
        ASSERT_NE(memory.GetPlaces(5, 1), nullptr);
        EXPECT_EQ((*memory.GetPlaces(5, 1))[0].position.left, 16) << "the later of two lists for one key counts";
    }
    fs::remove_all(folder);
}

TEST(WindowPlacementMemory, AFailedSaveLeavesThePreviousFileWhole)
{
    const fs::path folder = FreshFolder("save");
    const fs::path file = folder / "lastplaces.wmm";
    WindowPlacementMemory memory(CString(file.string().c_str()));
    WindowPlaceInfo place;
    place.position = RECT{8, 8, 64, 64};
    memory.SetPlaces(5, 1, {place});
    ASSERT_TRUE(memory.Save());
    const std::string before = ReadFile(file);

    // Enough places that the new file cannot be written under a small file-size limit.
    memory.SetPlaces(5, 400, std::vector<WindowPlaceInfo>(400, place));
    rlimit old{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    // Going over the file-size limit raises SIGXFSZ, which ends the process by default; with the
    // signal ignored, the write fails with an error that Save can report.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = old;
    // Only the soft limit is lowered; the hard one stays, so the old value can be set again
    // without privileges. The limit leaves the size of the first file plus 64 bytes, while 400
    // positions need at least 400 * 47 = 18800 characters.
    small.rlim_cur = before.size() + 64;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const bool saved = memory.Save();
    // The limit and the signal handling hold for the whole process, so both are put back before
    // the first check and before anything else is written.
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);

    EXPECT_FALSE(saved);
    EXPECT_EQ(ReadFile(file), before);
    size_t files = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(folder))
        ++files;
    EXPECT_EQ(files, 1u) << "no temporary file is left beside it";
    EXPECT_EQ(WindowPlacementMemory(CString(file.string().c_str())).GetEntryCount(), 1u);
    fs::remove_all(folder);
}

namespace
{
// Returns void so that ASSERT can leave it early; the caller turns the recorded failures into an
// exit code.
void TheFileLivesInTheWmmFolder()
{
    // The path contains the registry key and the profile name, so the application object and its
    // key must be there before the path is first asked for; later calls return the same path.
    CWinApp app("Korvalis");
    app.SetRegistryKey("Vantrel");
    const CString path = GetWindowPlacementFilePath();
    // Either separator may join the parts; both name the same file.
    std::string text = path.GetString();
    for (char& c : text)
        if (c == '\\')
            c = '/';
    const std::string tail = "/Vantrel/" + std::string(app.m_pszProfileName) + "/WMM/lastplaces.wmm";
    ASSERT_GE(text.size(), tail.size());
    EXPECT_EQ(text.substr(text.size() - tail.size()), tail);
    // Position 0 means that the path begins with the root folder, not merely contains it.
    EXPECT_EQ(text.find(getenv("QUARNET_ROOT")), 0u) << "under the user's application data";
    const std::string folder = text.substr(0, text.size() - std::string("/lastplaces.wmm").size());
    EXPECT_TRUE(fs::is_directory(folder));
    EXPECT_EQ(GetWindowPlacementFilePath(), path) << "built once per run";

    // The path's separators are the program's own; the file is written and read through them.
    WindowPlacementMemory memory(path);
    memory.SetPlaces(5, 1, {WindowPlaceInfo()});
    ASSERT_TRUE(memory.Save());
    EXPECT_TRUE(fs::is_regular_file(folder + "/lastplaces.wmm"));
    EXPECT_EQ(WindowPlacementMemory(path).GetEntryCount(), 1u);
    fs::remove_all(folder);
}
} // namespace

TEST(WindowPlacementMemory, TheFileLivesInTheWmmFolderOfTheProgramsDataFolder)
{
    // The path is made once per run, so the checks run in a process of their own: a program object
    // of an earlier test would otherwise have made it first.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The threadsafe style starts the test program anew for the child, where no path has been made
    // yet. Failures recorded in the child do not reach the parent, so they become exit code 1;
    // _Exit leaves without running static destructors.
    EXPECT_EXIT(
        {
            TheFileLivesInTheWmmFolder();
            std::_Exit(::testing::Test::HasFailure() ? 1 : 0);
        },
        ::testing::ExitedWithCode(0), "");
}
