// The base behaviours of the image-type interface and the type exception.
#include "kalo/core/Thermo.h"
#include "kalo/tests/StubKaloType.h"
#include "kalo/tests/support/TestTypes.h"
#include "kalo/types/Kalo.h"
#include "kalo/types/KaloException.h"
#include "kalo/types/RawRange.h"
#include "testsupport/ByteBuilder.h"
#include "testsupport/TempRoot.h"
#include "win/FileFind.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <barrier>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <stdexcept>
#include <thread>
#include <vector>

namespace
{
using namespace quarnet;
using namespace quarnet::test;

// Reads through stream buffer iterators, which skip no whitespace, so the string holds the file
// byte for byte. A file that cannot be opened gives an empty string, which a comparison with a
// real image then rejects.
std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteAll(const std::string& path, const std::vector<uint8_t>& bytes)
{
    ByteBuilder b;
    b.Raw(bytes);
    b.WriteFile(path);
}

TEST(KaloTypeTest, ExtensionsAreComparedWholeAfterLowering)
{
    struct Case
    {
        CKaloType* type;
        const char* extension;
        BOOL accepted;
    };
    const Case cases[] = {
        {&NoExtensionType(), "lin2", TRUE}, // list ";lin2"
        {&NoExtensionType(), "LIN2", TRUE},
        {&NoExtensionType(), "", TRUE}, // the leading ';' accepts files without
                                        // extension
        {&NoExtensionType(), "lin", FALSE},
        {&LateKeyType(), "ircomp", TRUE}, // list "ircomp"
        {&LateKeyType(), "IRComp", TRUE},
        {&LateKeyType(), "ircom", FALSE},
        {&LateKeyType(), "ircompx", FALSE},
        {&LateKeyType(), "", FALSE},
        {&LinearType(), "lint", TRUE}, // list "lin;lint"
    };
    // The list entries are matched as wholes: "lin" is refused by ";lin2" and "ircompx" by
    // "ircomp", although one is a prefix of the other. An empty extension passes only where the
    // list has an empty entry.
    for (const Case& c : cases)
        EXPECT_EQ(c.type->AcceptsExtension(nullptr, c.extension), c.accepted)
            << c.type->GetName().GetString() << " " << c.extension;
}

TEST(KaloTypeTest, StreamOperationsWithoutTheUniversalTypeReportIR001)
{
    // The expectations below hold only while no universal type is registered, so the test stops
    // here otherwise, before null streams are handed to anything that might use them.
    ASSERT_EQ(CKalo::GetType(kTypeUniversal), nullptr);
    auto thermo = CThermo::Create();
    // The cast selects the stream overload; a bare nullptr would not say which of the Load
    // overloads is meant.
    EXPECT_FALSE(LinearType().Load(thermo, static_cast<IIStream*>(nullptr), 0));
    EXPECT_EQ(LinearType().GetLastError(), "Stream operations are not supported by Linear format.");
    // Save is expected to leave the very same text, so without this reset its check could pass on
    // what Load left behind.
    LinearType().ResetLastError();
    EXPECT_FALSE(LinearType().Save(thermo, static_cast<IOStream*>(nullptr), nullptr));
    EXPECT_EQ(LinearType().GetLastError(), "Stream operations are not supported by Linear format.");
}

TEST(KaloTypeTest, LoadingAMissingFileLeavesTheFileErrorText)
{
    TempDir dir;
    auto thermo = CThermo::Create();
    const std::string path = dir.File("missing.lin");
    EXPECT_FALSE(LinearType().Load(thermo, CString(path.c_str()), CKalo::lfPixels));
    const CString text = LinearType().GetLastError();
    // Find gives -1 for no match. The text must name the file as well as the reason, and only
    // these parts are checked, not the full wording.
    EXPECT_NE(text.Find("missing.lin"), -1) << text.GetString();
    EXPECT_NE(text.Find("not found"), -1) << text.GetString();
}

// The name is looked for in steps: the camera the thermogram refers to, then the type's camera if
// it has exactly one, then the name of the type. A null thermogram is allowed and goes straight to
// the later steps.
TEST(KaloTypeTest, CameraNameComesFromTheThermogramsCameraOrTheTypesOnlyCamera)
{
    auto thermo = CThermo::Create();
    thermo->m_cameraId = kCameraAny;
    EXPECT_EQ(NoExtensionType().GetCameraName(thermo), "Any");
    thermo->m_cameraId = 99;                                           // not registered
    EXPECT_EQ(LinearType().GetCameraName(thermo), "Lin7");             // its one camera
    EXPECT_EQ(NoExtensionType().GetCameraName(thermo), "NoExtension"); // two cameras: the type name
    EXPECT_EQ(LateKeyType().GetCameraName(nullptr), "Composition");    // none
}

TEST(KaloTypeTest, PixelTemperatureOutsideTheImageIsInvalid)
{
    TempDir dir;
    const std::string path = dir.File("a.lin");
    // One row of two pixels, so x = 1 holds raw 2731 and is the last valid column.
    WriteAll(path, LinearImage(2, 1, {3000, 2731}));
    auto thermo = CThermo::Create();
    ASSERT_TRUE(LinearType().Load(thermo, CString(path.c_str()), CKalo::lfPixels));
    EXPECT_DOUBLE_EQ(LinearType().GetPixelTemperature(thermo, 1, 0), thermo->I2T(2731));
    // One step past the right edge, one past the bottom and one before the left edge. With a width
    // of 2, x = 2 is the first column outside.
    for (const auto& [x, y] : {std::pair{2, 0}, std::pair{0, 1}, std::pair{-1, 0}})
        EXPECT_TRUE(IsInvalidTemperature(LinearType().GetPixelTemperature(thermo, x, y))) << x << "," << y;
    EXPECT_TRUE(IsInvalidTemperature(LinearType().GetPixelTemperature(nullptr, 0, 0)));
}

// A save by path must not touch the target until the whole image has been written. The first half
// makes the save fail part way and compares the old bytes, the second lets it succeed and looks
// for leftovers in the directory.
TEST(KaloTypeTest, FailedSaveByPathLeavesTheOriginalFileWhole)
{
    TempDir dir;
    const std::string path = dir.File("kept.lin");
    const std::vector<uint8_t> original = LinearImage(2, 2, {1, 2, 3, 4});
    WriteAll(path, original);

    auto thermo = CThermo::Create(); // no pixels: the save fails after writing the header
    thermo->m_width = thermo->m_height = 2;
    EXPECT_FALSE(LinearType().Save(thermo, CString(path.c_str()), nullptr));
    EXPECT_EQ(LinearType().GetLastError(), "The thermogram has no pixels.");
    EXPECT_EQ(ReadAll(path), std::string(original.begin(), original.end()));

    // A successful save replaces the file; no temporary file is left beside it either way.
    ASSERT_TRUE(LinearType().Load(thermo, CString(path.c_str()), CKalo::lfPixels));
    // One changed pixel makes the expected file differ from the original, so a save that reported
    // success without replacing the file would be noticed.
    thermo->m_raw[0] = 77;
    ASSERT_TRUE(LinearType().Save(thermo, CString(path.c_str()), nullptr));
    const std::vector<uint8_t> saved = LinearImage(2, 2, {77, 2, 3, 4});
    EXPECT_EQ(ReadAll(path), std::string(saved.begin(), saved.end()));
    CFileFind find;
    int files = 0;
    // FindNextFile loads an entry and tells whether another follows, so the body still has to
    // handle the entry for which it returns FALSE. If FindFile finds nothing, the loop does not
    // run and the count stays 0.
    for (BOOL more = find.FindFile(CString((dir.Path() + "/*").c_str())); more;)
    {
        more = find.FindNextFile();
        // The directory's own "." and ".." entries match the pattern too and must not be counted.
        files += find.IsDots() ? 0 : 1;
    }
    EXPECT_EQ(files, 1);
}

TEST(KaloTypeTest, OneGuardTurnsWhatAnOperationThrowsIntoTheLastError)
{
    StubKaloType<> type;
    struct Case
    {
        const char* what;
        std::function<BOOL()> operation;
        BOOL answer;
        const char* text; // null: any text but an empty one
    };
    // The lambdas that only throw need the written return type; without it they would be deduced
    // as void and would not fit the BOOL signature.
    const Case cases[] = {
        {"success", [] { return TRUE; }, TRUE, ""},
        {"bad_alloc", []() -> BOOL { throw std::bad_alloc(); }, FALSE, "Out of memory."},
        {"standard", []() -> BOOL { throw std::runtime_error("Broken table."); }, FALSE, "Broken table."},
        {"framework", []() -> BOOL { AfxThrowNotSupportedException(); }, FALSE, nullptr},
    };
    for (const Case& c : cases)
    {
        // Emptied before each row, so that the text found afterwards was set by this row. For the
        // success row it shows that the guard adds no text of its own.
        type.SetLastError(CString());
        EXPECT_EQ(RunTypeOperation(type, c.operation), c.answer) << c.what;
        if (c.text)
        {
            EXPECT_EQ(type.GetLastError(), c.text) << c.what;
        }
        else
        {
            EXPECT_FALSE(type.GetLastError().IsEmpty()) << c.what;
        }
    }

    // The exception that reports an unsupported operation reaches the caller.
    bool reached = false;
    // The guard has to let this one exception type through while it turns the others into a FALSE
    // answer, so the test catches it itself.
    try
    {
        RunTypeOperation(type, []() -> BOOL { CKaloException::ThrowUnsupportedType(nullptr); });
    }
    catch (CKaloException* e)
    {
        reached = true;
        // The exception is thrown as a pointer, so whoever catches it must release it with Delete.
        e->Delete();
    }
    EXPECT_TRUE(reached);
}

// Both threads use the same type object. If the last error were one text per type, the later
// failure would overwrite the earlier one and both threads would read the same message.
TEST(KaloTypeTest, EachThreadReadsItsOwnLastError)
{
    TempDir dir;
    const std::string shortFile = dir.File("short.lin");
    const std::string wrongFile = dir.File("wrong.lin");
    // The image is declared as 4 x 4, which needs 16 pixels, but only one is supplied.
    WriteAll(shortFile, LinearImage(4, 4, {1}));        // truncated pixels
    WriteAll(wrongFile, std::vector<uint8_t>(40, 'z')); // not a linear image
    std::barrier bothFailed(2);
    CString seen[2];
    auto run = [&](int i, const std::string& path)
    {
        auto thermo = CThermo::Create();
        EXPECT_FALSE(LinearType().Load(thermo, CString(path.c_str()), CKalo::lfPixels));
        bothFailed.arrive_and_wait(); // both texts are set before either is read
        seen[i] = LinearType().GetLastError();
    };
    std::thread a(run, 0, shortFile);
    std::thread b(run, 1, wrongFile);
    // Joining first makes the threads' writes to seen visible here. Each thread writes only its
    // own element, so no lock is needed.
    a.join();
    b.join();
    EXPECT_EQ(seen[0], "The linear image is truncated.");
    EXPECT_EQ(seen[1], "The file is not a linear image.");
}

TEST(KaloTypeTest, ExceptionTextComesFromTheTypeAndAlwaysFitsWithItsTerminator)
{
    char buffer[64];
    // Without a type there is no last error to take the text from, and a fixed text is used
    // instead.
    CKaloException none(nullptr);
    EXPECT_TRUE(none.GetErrorMessage(buffer, sizeof buffer));
    EXPECT_STREQ(buffer, "Unsupported KaloType.");

    BrokenType().SetLastError(CString("Broken by design."));
    CKaloException typed(&BrokenType());
    char small[8];
    std::memset(small, 'x', sizeof small);
    // A length of 6 leaves room for five characters and the terminator, in elements 0 to 5. The
    // buffer is larger than the length given, so element 6 can show an overrun.
    EXPECT_TRUE(typed.GetErrorMessage(small, 6));
    EXPECT_STREQ(small, "Broke");
    EXPECT_EQ(small[6], 'x'); // nothing written past the given length

    bool caught = false;
    try
    {
        CKaloException::ThrowUnsupportedType(&BrokenType());
    }
    catch (CKaloException* e)
    {
        caught = true;
        EXPECT_EQ(e->m_type, &BrokenType());
        char text[64];
        EXPECT_TRUE(e->GetErrorMessage(text, sizeof text));
        EXPECT_STREQ(text, "Broken by design.") << "the thrown exception carries the type's last error";
        e->Delete();
    }
    EXPECT_TRUE(caught) << "ThrowUnsupportedType must throw";
}

// The raw range is found eight or sixteen values at a time: what lies outside the rectangle (the
// stride's padding) is never counted, values on either side of 0x8000 keep their order, and the
// extremes count wherever they lie, the last row and the columns past the last full step included.
TEST(KaloTypeTest, RawRangeIsTheRangeOfExactlyTheGivenPixels)
{
    struct Layout
    {
        int width, height, stride;
    };
    // The widths lie on and around multiples of 8 and 16: 7 is less than one step of eight, 17 is
    // one step of sixteen and one pixel over, 319 is nineteen steps and 15 over. Strides equal to
    // the width have no padding.
    const Layout layouts[] = {{1, 1, 1},   {7, 3, 9},   {8, 2, 8},     {15, 4, 16},  {16, 5, 16},
                              {17, 3, 18}, {33, 7, 40}, {640, 4, 640}, {319, 6, 320}};
    // A fixed seed gives the same pixels on every run, so a failing layout can be repeated.
    uint32_t seed = 12345;
    auto next = [&]
    {
        seed = seed * 1103515245u + 12345u;
        // The lowest bits of such a generator repeat after short periods, so the value is taken
        // from bits 8 to 23.
        return static_cast<WORD>(seed >> 8);
    };
    // Case 0 keeps the full range of random values and case 1 gathers them around 0x8000. From
    // case 2 on they lie between 1000 and 5999, so the extremes that cases 3 and 4 plant are
    // certain to be the minimum and maximum.
    for (const Layout& l : layouts)
        for (int where = 0; where < 6; ++where)
        {
            SCOPED_TRACE(testing::Message()
                         << l.width << " x " << l.height << " in rows of " << l.stride << ", case " << where);
            // The padding holds values beyond every pixel's, which must not be counted.
            std::vector<WORD> raw(static_cast<size_t>(l.stride) * l.height, 0);
            // Odd columns get 0xFFFF and even ones 0. For a width of 7 in rows of 9, column 7
            // would raise the maximum and column 8 would lower the minimum if either were read.
            for (int y = 0; y < l.height; ++y)
                for (int x = l.width; x < l.stride; ++x)
                    raw[static_cast<size_t>(y) * l.stride + x] = static_cast<WORD>(x % 2 ? 0xFFFF : 0);
            for (int y = 0; y < l.height; ++y)
                for (int x = 0; x < l.width; ++x)
                {
                    WORD v = next();
                    // Values close to 0x8000 on both sides, where a signed comparison would turn.
                    if (where == 1)
                        v = static_cast<WORD>(0x7FF0 + v % 32);
                    if (where >= 2)
                        v = static_cast<WORD>(1000 + v % 5000);
                    raw[static_cast<size_t>(y) * l.stride + x] = v;
                }
            // The last pixel inside the rectangle, not the last element of the buffer: for 7 x 3
            // in rows of 9 it is 2 * 9 + 6 = 24, with two padding values after it.
            WORD* last = &raw[static_cast<size_t>(l.height - 1) * l.stride + l.width - 1];
            if (where == 3) // both extremes in the last pixel and the one before it, past any full step
            {
                last[0] = 0xFFFF;
                // With a width of 1 there is no neighbour in the same row; for the 1 x 1 layout
                // the element before would lie outside the buffer.
                if (l.width > 1)
                    last[-1] = 0;
            }
            if (where == 4) // both in the first row's first pixels
            {
                raw[0] = 1;
                if (l.width > 1)
                    raw[1] = 0xFFFE;
            }
            if (where == 5) // every pixel the same
                for (int y = 0; y < l.height; ++y)
                    std::fill_n(&raw[static_cast<size_t>(y) * l.stride], l.width, WORD{0x8000});
            // A plain loop over the same rectangle gives the expected range. It starts from the
            // reversed pair, so the first pixel replaces both limits.
            WORD lo = 0xFFFF, hi = 0;
            for (int y = 0; y < l.height; ++y)
                for (int x = 0; x < l.width; ++x)
                {
                    lo = std::min(lo, raw[static_cast<size_t>(y) * l.stride + x]);
                    hi = std::max(hi, raw[static_cast<size_t>(y) * l.stride + x]);
                }
            WORD foundLo = 1, foundHi = 1;
            FindRawRange(raw.data(), static_cast<size_t>(l.stride), l.width, l.height, &foundLo, &foundHi);
            EXPECT_EQ(lo, foundLo);
            EXPECT_EQ(hi, foundHi);
        }
    WORD lo = 1, hi = 1;
    const WORD one = 5;
    // A width of 0 holds no pixel and gives the reversed pair, low 0xFFFF above high 0. Both
    // variables start at 1, so the function must have written them.
    FindRawRange(&one, 1, 0, 1, &lo, &hi);
    EXPECT_EQ(0xFFFF, lo);
    EXPECT_EQ(0, hi);
}

} // namespace
