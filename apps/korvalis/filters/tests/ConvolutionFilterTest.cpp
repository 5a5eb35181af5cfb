// The convolution filter: its class, its arithmetic against a plain reference (clamped edges, 1
// and 8 threads, image and objects), the temperature-scale test, its record with bad input, and
// the seed of the chain fuzz target that holds convolution records.

#include "basalt/IStreamText.h"
#include "basalt/OStreamText.h"
#include "basalt/StreamMemory.h"
#include "kalo/core/Thermo.h"
#include "korvalis/analysis/AnaBaseLineObj.h"
#include "korvalis/analysis/AnaPointObj.h"
#include "korvalis/filters/AnaFilterConvolution.h"
#include "korvalis/filters/AnaFilterList.h"
#include "korvalis/filters/tests/support/FilterTestObjects.h"
#include "testsupport/Seeds.h"
#include "win/Exception.h"
#include "win/Parallel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <vector>

using namespace quarnet;

namespace
{
using Image = test::OwnedImage;
using test::ChangeCounter;
using test::LoadText;
using test::SaveText;
using test::TestArea;
using test::ThreadScope;

CRefcountPtr<AnaFilterConvolution> Make(const convolution_kernel& kernel, const char* name = "")
{
    CRefcountPtr<AnaFilterConvolution> filter(new AnaFilterConvolution());
    filter->SetKernel(kernel, name);
    return filter;
}

// The kernel at (x, y) written out plainly: every tap's row and column clamped into the image.
double Reference(const convolution_kernel& k, const std::vector<double>& src, int w, int h, int x, int y)
{
    // The taps are added row by row and divided once at the end. The image test compares with
    // exact equality, so another order of addition here could fail it through rounding alone.
    double acc = 0;
    for (int i = 0; i < 5; ++i)
        for (int j = 0; j < 5; ++j)
        {
            // Clamping repeats the edge pixel: for y = 0 the five taps read rows 0, 0, 0, 1 and 2.
            const int r = std::clamp(y - 2 + i, 0, h - 1);
            const int c = std::clamp(x - 2 + j, 0, w - 1);
            acc += static_cast<double>(k.matrix[i * 5 + j]) * src[static_cast<size_t>(r * w + c)];
        }
    return acc / k.divisor;
}

// A kernel whose every entry differs, so that a mirrored or shifted tap shows.
convolution_kernel Asymmetric()
{
    convolution_kernel k{7.0, {}};
    // 37 leaves 4 when divided by 11, so each tap is 4 above the last, wrapped into -5 to 5. The
    // first row is -5, -1, 3, -4, 0.
    for (int i = 0; i < 25; ++i)
        k.matrix[i] = (i * 37) % 11 - 5;
    return k;
}

// A chain record of one convolution filter whose "kernel" value the callback writes.
CString RecordWithKernel(const std::function<void(IOStream&)>& value)
{
    // The nesting has to match what a chain saves: the chain's composite holds a
    // filter_convolution record, whose own composite holds name and then kernel.
    COStreamText out;
    out.BeginRecordOut("filters");
    out.BeginCompositeOut();
    out.BeginRecordOut("filter_convolution");
    out.BeginCompositeOut();
    out.BeginRecordOut("name");
    out.WriteStr("Stored");
    out.BeginRecordOut("kernel");
    // The record name is already written, so the callback must write one value and nothing else;
    // the two closing calls then end the filter and the chain.
    value(out);
    out.EndCompositeOut();
    out.EndCompositeOut();
    return out.GetString();
}

// True for any CException, whatever its class; exceptions of other types pass through and fail the
// test.
template <class F> bool RaisesStreamError(F&& call)
{
    try
    {
        call();
    }
    catch (CException* e)
    {
        // The exception arrives as a pointer, so the handler has to release it through its own
        // Delete.
        e->Delete();
        return true;
    }
    return false;
}
} // namespace

TEST(ConvolutionClass, IsRegisteredWithItsTableEntry)
{
    // The registry is checked by address, so the lookup by tag and the list of known classes must
    // both lead to this one instance and not to an equal copy.
    AnaFilter::ClassInfo& info = AnaFilterConvolution::ClassInfo::Instance();
    EXPECT_EQ(&info, AnaFilter::ClassInfo::FindByTag("filter_convolution"));
    EXPECT_EQ(5, info.GetTypeId());
    EXPECT_EQ(0, info.GetPriority());
    const auto& known = AnaFilter::ClassInfo::GetKnownClasses();
    EXPECT_NE(known.end(), std::find(known.begin(), known.end(), &info));
    CString key, caption;
    UINT_PTR command = 0;
    UINT flags = 0;
    info.GetMenuItem(nullptr, key, caption, command, flags);
    EXPECT_EQ(CString("SD057"), key);
    EXPECT_EQ(CString("Convolution"), caption);
    EXPECT_EQ(1003u, command);
    EXPECT_EQ(0u, flags);
    for (int place : {0, 1, 2})
        EXPECT_TRUE(info.IsOffered(place)) << place;

    // Without a parent window the command makes a filter to load into: zero kernel, divisor 1.
    CRefcountPtr<AnaFilter> made = info.CreateByCommand(nullptr, nullptr, nullptr, 1003);
    // 1003 is the command that GetMenuItem reported above. The neighbouring 1004 must give an
    // empty pointer, so the class answers only to its own command.
    ASSERT_TRUE(made);
    // The smart pointer is first turned into a plain one for the cast. The result owns nothing
    // here, so made must stay alive while filter is used.
    auto* filter = dynamic_cast<AnaFilterConvolution*>(static_cast<AnaFilter*>(made));
    ASSERT_NE(nullptr, filter);
    EXPECT_EQ((convolution_kernel{1.0, {}}), filter->GetKernel());
    EXPECT_FALSE(info.CreateByCommand(nullptr, nullptr, nullptr, 1004));

    AnaPointObj spot(nullptr, 0, POINT{1, 1});
    const POINT ends[] = {{0, 0}, {3, 3}};
    AnaBaseLineObj line(nullptr, e_ProfLine, 2, ends);
    TestArea area(CRect(0, 0, 3, 3));
    // The list type is spelled out because the elements have different pointer types and could not
    // be deduced. The null pointer must be accepted like the three objects.
    for (const AnaObject* object : std::initializer_list<const AnaObject*>{nullptr, &spot, &line, &area})
        EXPECT_TRUE(info.IsApplicable(object));
}

TEST(ConvolutionFilter, NamesMarginAndTemperatureScale)
{
    EXPECT_EQ(CString("Convolution - Prewitt Vertical"), Make(ckPrewittV, "Prewitt Vertical")->GetName());
    EXPECT_EQ(CString("Convolution - User defined"), Make(ckPrewittV, "User defined")->GetName());
    EXPECT_EQ(CString("Convolution - "),
              CRefcountPtr<AnaFilter>(new AnaFilterConvolution(&AnaFilterConvolution::ClassInfo::Instance(), ckSobelH))
                  ->GetName());

    // The nine ones fill the inner 3 x 3 of the 5 x 5 matrix. Their sum of 9 over the divisor 9 is
    // a gain of 1, which leaves a uniform image as it was.
    convolution_kernel ones{9.0, {}};
    for (int i : {6, 7, 8, 11, 12, 13, 16, 17, 18})
        ones.matrix[i] = 1;
    struct Case
    {
        convolution_kernel kernel;
        bool changes;
    };
    // The kernel is taken by value, so the shared constants and ones keep their divisors.
    auto withDivisor = [](convolution_kernel k, double d)
    {
        k.divisor = d;
        return k;
    };
    // For ones the gain decides: 9 / 9.5 is about 0.95 and still counts as keeping the scale,
    // while 9 / 8 = 1.125 does not. 9 / -9 = -1 shows that the sign counts too, not just the size.
    const Case cases[] = {
        {IdentityKernel(), false},       {ckPrewittV, true},
        {ckLaplacian5x5, true},          {ones, false},
        {withDivisor(ones, 9.5), false}, {withDivisor(ones, 8.0), true},
        {withDivisor(ones, -9.0), true}, {ckGaussian5x5, false},
        {ckFocusEnhance, false},         {withDivisor(ckSharpen, 1.05), false},
    };
    for (size_t i = 0; i < std::size(cases); ++i)
    {
        auto filter = Make(cases[i].kernel);
        EXPECT_EQ(cases[i].changes, filter->ChangesTemperatureScale()) << i;
        // A 5 x 5 kernel reaches two pixels to each side, whatever its weights are.
        EXPECT_EQ(2, filter->GetMargin()) << i;
        AnaFilterList chain;
        chain.Add(filter);
        EXPECT_EQ(cases[i].changes, chain.ChangesTemperatureScale()) << i;
    }
}

TEST(ConvolutionFilter, OnePixelImageReadsThatPixelAtEveryTap)
{
    for (const convolution_kernel* k : {&ckSobelV, &ckGaussian5x5, &ckFocusEnhance, &ckSharpen})
    {
        // A copy is needed because the list points at shared kernels and the next line replaces
        // the divisor.
        convolution_kernel kernel = *k;
        kernel.divisor = 3.0;
        Image image(1, 1, 12.5);
        AnaFilterList chain;
        chain.Add(Make(kernel));
        chain.ApplyToImage(*image.thermo, nullptr);
        // All 25 taps clamp to the one pixel, so the result is 12.5 times the kernel sum over 3.
        // The filter adds 25 products where this line has one, hence a comparison that allows for
        // rounding.
        EXPECT_DOUBLE_EQ(12.5 * static_cast<double>(KernelSum(kernel)) / 3.0, image.temps[0]);
        EXPECT_EQ(image.temps, image.final);
    }
}

TEST(ConvolutionFilter, ImageMatchesThePlainKernelWithClampedEdges1And8Threads)
{
    const convolution_kernel kernels[] = {Asymmetric(), IdentityKernel(), ckLaplacian5x5};
    // 3 x 2 and 1 x 6 are smaller than the kernel, so one window can be clamped on opposite sides
    // at once.
    const std::pair<int, int> sizes[] = {{13, 9}, {3, 2}, {1, 6}, {70, 40}};
    for (int threads : {1, 8})
        for (const auto& kernel : kernels)
            for (auto [w, h] : sizes)
            {
                ThreadScope scope(threads);
                Image image(w, h);
                image.Fill([](int x, int y) { return std::sin(0.7 * x) * 10 + y * y - 0.25 * x * y; });
                // ApplyToImage overwrites temps, so the reference needs a copy taken before it
                // runs.
                const std::vector<double> source = image.temps;
                AnaFilterList chain;
                chain.Add(Make(kernel));
                chain.ApplyToImage(*image.thermo, nullptr);
                // Exact equality at each pixel, for 1 and 8 threads alike, also shows that no row
                // reads values that have already been filtered.
                for (int y = 0; y < h; ++y)
                    for (int x = 0; x < w; ++x)
                        ASSERT_EQ(Reference(kernel, source, w, h, x, y), image.temps[static_cast<size_t>(y * w + x)])
                            << threads << " threads, " << w << "x" << h << " at " << x << "," << y;
                EXPECT_EQ(image.temps, image.final);
                if (kernel == IdentityKernel())
                {
                    EXPECT_EQ(source, image.temps);
                }
            }
}

TEST(ConvolutionFilter, ObjectsTakeTheKernelOfTheUnfilteredImageAtTheirOwnPixels)
{
    const int w = 12, h = 10;
    Image image(w, h);
    // The extra 50 at (6, 4) falls into the window of the line's sample (5, 3). It meets tap 18,
    // whose weight is 1, and so adds 50 / 7 to the expected value.
    image.Fill([](int x, int y) { return 3.0 * x - y + (x == 6 && y == 4 ? 50 : 0); });
    const std::vector<double> source = image.temps;
    AnaFilterList imageChain;
    // The image chain is empty, so temps still equals source when the objects are filtered.
    imageChain.ApplyToImage(*image.thermo, nullptr);
    const convolution_kernel kernel = Asymmetric();

    AnaPointObj spot(nullptr, 0, POINT{0, 9});
    const POINT lineEnds[] = {{1, 1}, {9, 5}};
    AnaBaseLineObj line(nullptr, e_ProfLine, 2, lineEnds);
    TestArea area(CRect(5, 5, 14, 12));
    // Each object is paired with one of its pixels. (0, 9) and (11, 9) are corners of the 12 x 10
    // image, so their windows clamp; (5, 3) is the middle of the line from (1, 1) to (9, 5). The
    // area itself reaches past the image.
    const std::pair<AnaObject*, POINT> objects[] = {{&spot, {0, 9}}, {&line, {5, 3}}, {&area, {11, 9}}};
    for (auto [object, own] : objects)
    {
        AnaFilterList chain;
        chain.Add(Make(kernel));
        // Filling final with -99 before each object keeps a result left by the previous one from
        // passing as this one's.
        image.final.assign(image.final.size(), -99.0);
        chain.ApplyToObject(*object, &imageChain, *image.thermo, nullptr, false);
        EXPECT_DOUBLE_EQ(Reference(kernel, source, w, h, own.x, own.y),
                         image.final[static_cast<size_t>(own.y * w + own.x)])
            << object->GetType();
        EXPECT_EQ(source, image.temps) << "the image's own temperatures stay";
    }
}

TEST(ConvolutionRecord, ReadsBackAndRefusesAKernelOfAnotherLength)
{
    convolution_kernel kernel = Asymmetric();
    kernel.divisor = -3.25;
    auto filter = Make(kernel, "Mine");
    AnaFilterList chain;
    chain.Add(filter);

    // Binary: the 112 bytes as written, byte for byte.
    CStreamMemory binary;
    binary.BeginRecordOut("filters");
    chain.Save(&binary);
    // Writing leaves the stream at its end, so it is rewound before the record is read by hand.
    // That walk fixes the stored order: name first, then kernel.
    binary.SeekBegin();
    CString name;
    ASSERT_TRUE(binary.BeginRecordIn(name));
    binary.BeginCompositeIn();
    ASSERT_TRUE(binary.BeginRecordIn(name));
    EXPECT_EQ(CString("filter_convolution"), name);
    binary.BeginCompositeIn();
    ASSERT_TRUE(binary.BeginRecordIn(name));
    EXPECT_EQ(CString("name"), name);
    EXPECT_EQ(CString("Mine"), binary.ReadStr());
    ASSERT_TRUE(binary.BeginRecordIn(name));
    EXPECT_EQ(CString("kernel"), name);
    const void* data = nullptr;
    int length = 0;
    binary.ReadBin(data, length);
    ASSERT_EQ(112, length);
    uint8_t expected[kKernelRecordSize];
    KernelToBytes(kernel, expected);
    EXPECT_EQ(0, std::memcmp(expected, data, 112));

    // Text and binary chains load back with the kernel and its name; the load tells the sinks.
    for (bool text : {true, false})
    {
        AnaFilterList back;
        if (text)
            LoadText(back, SaveText(chain));
        else
        {
            // The walk above stopped inside the filter's record, so the stream goes back to the
            // start and the outer record name is read again before Load.
            binary.SeekBegin();
            ASSERT_TRUE(binary.BeginRecordIn(name));
            back.Load(&binary, nullptr);
        }
        ASSERT_EQ(1, back.GetCount());
        auto* loaded = dynamic_cast<AnaFilterConvolution*>(back.GetAt(0));
        ASSERT_NE(nullptr, loaded);
        EXPECT_EQ(kernel, loaded->GetKernel()) << text;
        EXPECT_EQ(CString("Convolution - Mine"), loaded->GetName());
    }

    // 111 or 113 bytes, or a value of another kind, fail the chain's load with the stream's error.
    const std::vector<uint8_t> bytes(113, 0);
    const std::function<void(IOStream&)> bad[] = {
        [&](IOStream& out) { out.WriteBin(bytes.data(), 111, IOStream::e_PackNone); },
        [&](IOStream& out) { out.WriteBin(bytes.data(), 113, IOStream::e_PackNone); },
        [&](IOStream& out) { out.WriteBin(bytes.data(), 0, IOStream::e_PackNone); },
        [](IOStream& out) { out.WriteInt(112); },
    };
    for (size_t i = 0; i < std::size(bad); ++i)
    {
        // A new chain for each case, so that whatever a failed load leaves behind cannot affect
        // the next.
        AnaFilterList chain2;
        EXPECT_TRUE(RaisesStreamError([&] { LoadText(chain2, RecordWithKernel(bad[i])); })) << i;
    }
}

TEST(ConvolutionRecord, AStoredDivisorNearZeroOrNoNumberReadsAsOne)
{
    struct Case
    {
        double stored;
        double loaded;
    };
    // The limit applies to the size without the sign: 0.00001 and -0.000005 become 1, while
    // 0.00002 is kept. -4 shows that a negative divisor alone is no reason to replace it.
    const Case cases[] = {
        {0.0, 1.0},
        {0.00001, 1.0},
        {-0.000005, 1.0},
        {std::numeric_limits<double>::quiet_NaN(), 1.0},
        {std::numeric_limits<double>::infinity(), 1.0},
        {-std::numeric_limits<double>::infinity(), 1.0},
        {0.00002, 0.00002},
        {-4.0, -4.0},
    };
    for (const Case& c : cases)
    {
        convolution_kernel kernel = ckSmooth3x3;
        kernel.divisor = c.stored;
        uint8_t bytes[kKernelRecordSize];
        // The bytes are put into the record directly, without a filter in between, so it is the
        // load that has to correct the divisor.
        KernelToBytes(kernel, bytes);
        AnaFilterList chain;
        LoadText(chain, RecordWithKernel([&](IOStream& out) { out.WriteBin(bytes, 112, IOStream::e_PackNone); }));
        ASSERT_EQ(1, chain.GetCount());
        auto* loaded = dynamic_cast<AnaFilterConvolution*>(chain.GetAt(0));
        ASSERT_NE(nullptr, loaded);
        EXPECT_EQ(c.loaded, loaded->GetKernel().divisor) << c.stored;

        // Applied, every value stays a finite number.
        Image image(6, 5);
        image.Fill([](int x, int y) { return 20.0 + x + y; });
        chain.ApplyToImage(*image.thermo, nullptr);
        for (double v : image.temps)
            ASSERT_TRUE(std::isfinite(v)) << c.stored;
    }
}

TEST(ConvolutionFilter, SetKernelTellsTheSinks)
{
    auto filter = Make(ckSobelV);
    ChangeCounter counter;
    // The sink is added after Make has already set a kernel, so that first change is not counted.
    // The single call below changes kernel and name but must give one notice, not two.
    filter->AddSink(counter);
    filter->SetKernel(ckSobelH, "Sobel Horizontal");
    EXPECT_EQ(1, counter.changes);
    EXPECT_EQ(ckSobelH, filter->GetKernel());
    // The counter is declared after the filter and so is destroyed before it; it has to be taken
    // off while both still exist.
    filter->RemoveSink(counter);
}

// A seed of the chain fuzz target: convolution filters in the image chain and each object's chain,
// one stored with a zero divisor.
TEST(ConvolutionRecord, FuzzSeedLoadsBack)
{
    convolution_kernel zero = ckLaplacian5x5;
    zero.divisor = 0;
    const char* names[] = {"filters", "spot", "line", "area"};
    // One stream takes four records in a row, each with its own name and chain.
    COStreamText out;
    for (const char* name : names)
    {
        AnaFilterList chain;
        chain.Add(Make(ckGaussian5x5, "Gaussian 5x5"));
        // The name is wrapped in a CString so that == compares the text; two plain char pointers
        // would be compared by address.
        chain.Add(Make(CString(name) == "line" ? zero : Asymmetric(), "User defined"));
        out.BeginRecordOut(name);
        chain.Save(&out);
    }
    const CString& text = out.GetString();
    test::SaveFuzzSeed("apps/korvalis/filters/fuzz/corpus/filter_chains", "convolution.txt",
                       std::string_view(text.GetString(), static_cast<size_t>(text.GetLength())));
    CIStreamText in;
    in.OpenFromString(text, "seed");
    // The records are read in the order they were written. Each Load has to stop exactly at the
    // end of its own record, or the next BeginRecordIn would not find the expected name.
    for (const char* expected : names)
    {
        CString name;
        ASSERT_TRUE(in.BeginRecordIn(name));
        EXPECT_EQ(CString(expected), name);
        AnaFilterList chain;
        chain.Load(&in, nullptr);
        // Both filters must be there for line as well: a zero divisor does not make the load
        // refuse or drop the filter.
        EXPECT_EQ(2, chain.GetCount());
    }
}
