// Compositions: the layout, the composite's signals and temperatures, saving, the radiometric
// model and its signal table, refused files, and loads on several threads at once.
#include "kalo/core/AutomationState.h"
#include "kalo/core/CompositeThermo.h"
#include "kalo/core/TemperatureUnit.h"
#include "kalo/core/Thermo.h"
#include "kalo/tests/support/OwnFormatFiles.h"
#include "kalo/types/Kalo.h"
#include "kalo/types/KaloTypeComposition.h"
#include "testsupport/ByteBuilder.h"
#include "testsupport/Seeds.h"
#include "testsupport/TempRoot.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <thread>
#include <vector>

namespace quarnet
{
namespace
{
// Checks compositions: thermograms whose pixels come from component thermograms placed on one
// canvas. The file tests build bytes with Scene() or CompositionFile, put them on disk through
// Write and load them, while the panel test hands a CompositeThermoLayout to the builder. Expected
// temperatures are taken from the components themselves: Temperatures converts a thermogram
// through its own type, so canvas and component can be compared pixel by pixel. The remaining
// tests cover the signal formula with its table, and the small helpers for rows, camera names and
// condition states.
const char kCorpus[] = "libs/kalo/fuzz/corpus/composition";

class CompositionTest : public testing::Test
{
protected:
    CKaloType& Type() { return *CKalo::GetType(kTypeComposition); }

    // Calls without a name share one path, so a test that needs two files at once has to name
    // them.
    std::string Write(const std::vector<uint8_t>& bytes, const char* name = "scene.ircomp")
    {
        test::ByteBuilder b;
        b.Raw(bytes);
        const std::string path = m_dir.Path() + "/" + name;
        b.WriteFile(path);
        return path;
    }
    // The result is packed, with pixel (x, y) at y * m_width + x, whereas m_raw has to be stepped
    // through by RawDataWidth().
    static std::vector<double> Temperatures(CThermo* t)
    {
        std::vector<double> out(static_cast<size_t>(t->m_width) * t->m_height);
        const RECT all{0, 0, t->m_width, t->m_height};
        CKalo::GetType(t->m_typeId)->RawToTemperature(t, out.data(), t->m_width, &all);
        return out;
    }
    // The cast result is dereferenced unchecked, so t must already hold a composition's layout,
    // from a load or from Assign.
    static const CompositionUserData& Layout(const CThermo* t)
    {
        return *dynamic_cast<const CompositionUserData*>(t->m_userData);
    }
    // Two components side by side, with emissivity 0.97 of their own, and one off the left edge.
    std::vector<uint8_t> Scene(int width = 6)
    {
        auto a = test::LinearThermo(3, 2, 2931, 10, 5);
        auto b = test::LinearThermo(2, 2, 3731, 20);
        auto off = test::LinearThermo(2, 2, 3000);
        for (CThermo* t : {static_cast<CThermo*>(a), static_cast<CThermo*>(b)})
        {
            t->m_emissivity = 0.97;
            t->m_presence |= CThermo::pfEmissivity;
        }
        // The first part covers columns 0 to 2 of rows 0 and 1, the second columns 4 and 5 of rows
        // 1 and 2. The second ends at 4 + 2 = 6, so 6 is the narrowest canvas that holds both.
        return test::CompositionFile(width, 3, {{0, 0, a}, {4, 1, b}, {-1, 0, off}});
    }

    test::TempDir m_dir;
};

TEST_F(CompositionTest, ComponentsBecomeSignalsOnOneCanvas)
{
    const auto file = Scene();
    test::SaveFuzzSeed(kCorpus, "scene", file);
    auto t = CThermo::Create();
    CString error;
    ASSERT_TRUE(CKalo::Load(t, Write(file).c_str(), CKalo::lfPixels, &error, nullptr)) << error.GetString();
    EXPECT_EQ(t->m_typeId, kTypeComposition);
    EXPECT_EQ(t->m_cameraId, kCameraComposition);
    EXPECT_EQ(t->m_width, 6);
    EXPECT_EQ(t->m_height, 3);
    EXPECT_TRUE(t->m_valueFlags & CThermo::vfEvenRawWidth);
    EXPECT_TRUE(t->m_valueFlags & CThermo::vfTemperatureMetric);
    const auto& layout = Layout(t);
    ASSERT_EQ(layout.m_entries.size(), 2u) << "the component at left -1 is dropped";
    // Dropping the third component leaves the places of the others as the file gave them.
    EXPECT_EQ(layout.m_entries[1].left, 4);
    EXPECT_EQ(layout.m_entries[1].top, 1);

    // The reference values: each component converted by its own type with its own emissivity of
    // 0.97.
    const std::vector<double> own[2] = {Temperatures(layout.m_entries[0].thermo),
                                        Temperatures(layout.m_entries[1].thermo)};
    const std::vector<double> canvas = Temperatures(t);
    const int stride = t->RawDataWidth();
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 6; ++x)
        {
            // Stays null for the 8 of 18 pixels that no component covers, such as all of column 3.
            // Otherwise it points at the component's own pixel: canvas (5, 2) is (2 - 1) * 2 + (5
            // - 4) = 3 in the second one.
            const double* component = nullptr;
            if (x < 3 && y < 2)
                component = &own[0][y * 3 + x];
            else if (x >= 4 && y >= 1)
                component = &own[1][(y - 1) * 2 + (x - 4)];
            const WORD raw = t->m_raw[y * stride + x];
            if (!component)
            {
                EXPECT_EQ(raw, 0) << x << "," << y;
                // Signal 0 marks an uncovered pixel, which must read as invalid and not as some
                // very low temperature.
                EXPECT_TRUE(IsInvalidTemperature(canvas[y * 6 + x])) << x << "," << y;
                continue;
            }
            // Compared as equal doubles because the canvas converts through the component; going
            // through the rounded 16-bit signal would lose digits, hence the tolerance of 0.15
            // further down.
            EXPECT_DOUBLE_EQ(canvas[y * 6 + x], *component) << x << "," << y;
            EXPECT_EQ(raw, std::lround(CompositionTableSignal(*component))) << x << "," << y;
            // Through the composite's own model (emissivity 1) the signal gives the temperature back.
            double back = 0;
            // Right and bottom are exclusive, so this rectangle is the single pixel (x, y) and one
            // double is enough for the output.
            const RECT one{x, y, x + 1, y + 1};
            Type().RawBufferToTemperature(t, t->m_raw, stride, &back, 1, &one);
            EXPECT_NEAR(back, *component, 0.15) << x << "," << y;
        }

    // A copy with other parameters converts through the shared components without writing them.
    auto copy = CThermo::Create();
    copy->Assign(t);
    copy->m_emissivity = 0.5;
    copy->m_presence |= CThermo::pfEmissivity;
    // The result is not needed; the call is made to see whether converting the copy changes the
    // shared components.
    Temperatures(copy);
    for (const auto& entry : Layout(copy).m_entries)
        EXPECT_DOUBLE_EQ(entry.thermo->m_emissivity, 0.97) << "neither building the pixels nor converting wrote it";
    // The original must still convert to the very same values after its copy was changed and
    // converted.
    EXPECT_EQ(Temperatures(t), canvas);
}

// Panels as a recomposer hands them to the builder: an image per panel (null: blank), the size of a
// blank panel's place.
class PanelListForTest : public CompositeImageList
{
public:
    std::vector<CRefcountPtr<CThermo>> images;
    int blankWidth = 0;
    int blankHeight = 0;

    int GetCount() const override { return static_cast<int>(images.size()); }
    // Sizes come from the image if there is one; a blank panel, or an index out of range, gets the
    // blank size because GetImage returns null for both.
    void GetImageSize(int index, int& width, int& height) const override
    {
        const CThermo* image = GetImage(index);
        width = image ? image->m_width : blankWidth;
        height = image ? image->m_height : blankHeight;
    }
    const CThermo* GetImage(int index) const override
    {
        return index >= 0 && index < GetCount() ? static_cast<const CThermo*>(images[static_cast<size_t>(index)])
                                                : nullptr;
    }
    void GetImageInfo(int, int*, CString*) const override {}
};

TEST_F(CompositionTest, PanelsAreBuiltRowByRowIntoOneComposition)
{
    // Three panels, two in a row: a 3 x 2 image, a blank 3 x 2 place, and a 2 x 2 image below.
    PanelListForTest list;
    list.images = {test::LinearThermo(3, 2, 2931, 10), nullptr, test::LinearThermo(2, 2, 3731)};
    list.blankWidth = 3;
    list.blankHeight = 2;
    CompositeThermoLayout layout;
    layout.LayoutSimple(2, list);
    // The width is the first row's 3 + 3, the height the two rows' 2 + 2.
    EXPECT_EQ(layout.GetWidth(), 6);
    EXPECT_EQ(layout.GetHeight(), 4);
    ASSERT_EQ(layout.Places().size(), 3u);
    EXPECT_EQ(layout.Places()[1].rect, CRect(3, 0, 6, 2));
    // The smaller image keeps its own 2 x 2 size at the left of its row; it is neither stretched
    // nor centred.
    EXPECT_EQ(layout.Places()[2].rect, CRect(0, 2, 2, 4));

    CKaloTypeComposition builder;
    auto t = CThermo::Create();
    ASSERT_TRUE(builder.CreateFromKaloImages(t, layout, 0));
    EXPECT_EQ(t->m_typeId, kTypeComposition);
    EXPECT_EQ(t->m_width, 6);
    EXPECT_EQ(t->m_height, 4);
    const CompositeThermo parts = CompositeThermo::Of(t);
    ASSERT_EQ(parts.GetImageCount(), 2) << "the blank panel has no component";
    EXPECT_EQ(parts.GetImage(0), static_cast<const CThermo*>(list.images[0])) << "components are shared";
    // Component numbers skip blank panels, so panel 2 is component 1.
    EXPECT_EQ(parts.GetImage(1), static_cast<const CThermo*>(list.images[2]));
    const std::vector<double> canvas = Temperatures(t);
    const std::vector<double> first = Temperatures(list.images[0]);
    EXPECT_DOUBLE_EQ(canvas[1], first[1]);
    EXPECT_TRUE(IsInvalidTemperature(canvas[4])) << "the blank place";
    // Canvas pixel (1, 3) lies in the panel whose top is 2, so it is that panel's pixel (1, 1),
    // index 1 * 2 + 1 = 3.
    EXPECT_DOUBLE_EQ(canvas[3 * 6 + 1], Temperatures(list.images[2])[3]);

    // A layout of nothing but blank panels still gives a canvas; one of no panels gives none.
    list.images = {nullptr, nullptr};
    // With one panel in a row the two blank 3 x 2 places stand one above the other, which gives 3
    // x 4. The thermogram is reused, so its earlier 6 x 4 size has to be replaced.
    layout.LayoutSimple(1, list);
    ASSERT_TRUE(builder.CreateFromKaloImages(t, layout, 0));
    EXPECT_EQ(t->m_width, 3);
    EXPECT_EQ(t->m_height, 4);
    list.images.clear();
    layout.LayoutSimple(3, list);
    EXPECT_FALSE(builder.CreateFromKaloImages(t, layout, 0));
}

TEST(CompositionHelpers, RowCountsCameraNamesAndConditionStates)
{
    const struct
    {
        int count;
        // The smallest n whose square holds the count, and at least 1: 5 images need 3 because 2 *
        // 2 is only 4, and 10 need 4.
        int inRow;
    } rows[] = {{0, 1}, {1, 1}, {2, 2}, {3, 2}, {4, 2}, {5, 3}, {9, 3}, {10, 4}};
    for (const auto& r : rows)
        EXPECT_EQ(ImagesInRowCount(r.count), r.inRow) << r.count;

    // The index counts from 0 and the shown number from 1; an empty name leaves out the
    // parentheses.
    EXPECT_EQ(CompositionCameraDisplayName(0, ""), CString("Camera 1"));
    EXPECT_EQ(CompositionCameraDisplayName(2, "Kiln"), CString("Camera 3 (Kiln)"));

    // The spaces around the second name are deliberate: looking up "Cold" must still find it. Its
    // state 0 also has to stay distinct from -1, the answer for a name that is not there.
    const std::vector<KaloConditionState> states = {{"Hot", 1, {}}, {" Cold ", 0, {}}};
    EXPECT_EQ(FindConditionState(states, "Hot"), 1);
    EXPECT_EQ(FindConditionState(states, "Cold"), 0);
    EXPECT_EQ(FindConditionState(states, "Warm"), -1);
    EXPECT_EQ(FindConditionState(states, "_true"), 1) << "the constant-true condition needs no state";
    EXPECT_EQ(FindConditionState({}, ""), -1);
}

TEST_F(CompositionTest, SavedCompositionKeepsItsComponentsInOrder)
{
    auto t = CThermo::Create();
    ASSERT_TRUE(Type().Load(t, CString(Write(Scene()).c_str()), CKalo::lfPixels));
    const std::string saved = m_dir.Path() + "/saved.ircomp";
    ASSERT_TRUE(Type().Save(t, CString(saved.c_str()), nullptr)) << Type().GetLastError().GetString();
    auto back = CThermo::Create();
    ASSERT_TRUE(Type().Load(back, CString(saved.c_str()), CKalo::lfPixels)) << Type().GetLastError().GetString();
    ASSERT_EQ(Layout(back).m_entries.size(), 2u);
    for (size_t i = 0; i < 2; ++i)
    {
        EXPECT_EQ(Layout(back).m_entries[i].left, Layout(t).m_entries[i].left);
        EXPECT_EQ(Layout(back).m_entries[i].thermo->m_width, Layout(t).m_entries[i].thermo->m_width);
    }
    // 18 is 6 x 3, the whole canvas of Scene().
    EXPECT_EQ(std::vector<WORD>(back->m_raw, back->m_raw + 18), std::vector<WORD>(t->m_raw, t->m_raw + 18));

    // Without pixels only the layout and the header are read; without a layout nothing is saved.
    ASSERT_TRUE(Type().Load(back, CString(saved.c_str()), 0));
    // The same thermogram held pixels from the load before, so this also shows that a load without
    // lfPixels does not leave the old ones behind.
    EXPECT_EQ(back->m_raw, nullptr);
    EXPECT_EQ(Layout(back).m_entries.size(), 2u);
    // An ordinary thermogram carries no composition layout, so there is nothing to write and Save
    // must fail with a text.
    auto plain = test::LinearThermo(2, 2, 3000);
    EXPECT_FALSE(Type().Save(plain, CString((m_dir.Path() + "/plain.ircomp").c_str()), nullptr));
    EXPECT_FALSE(Type().GetLastError().IsEmpty());
}

TEST_F(CompositionTest, RadiometricModelAndSignalTable)
{
    auto t = CThermo::Create();
    t->m_emissivity = 0.9;
    t->m_transmission = 0.8;
    t->m_presence |= CThermo::pfTransmission | CThermo::pfAtmosphere;
    t->m_ambient = 15;
    t->m_atmosphere = 5;
    const double kelvin = 330;
    // Signal and temperature must be exact inverses with emissivity, transmission, ambient and
    // atmosphere all away from their simple values; a term missing from one direction would show
    // here.
    EXPECT_NEAR(CompositionTemperature(t, CompositionSignal(t, kelvin)), kelvin, 1e-9);
    // The same 330 K in Celsius (330 - 273.15), now through the conversion functions the type
    // hands out.
    const double celsius = 56.85;
    const double signal = Type().GetTemperatureToSignal(t)(t, &celsius);
    EXPECT_NEAR(Type().GetSignalToTemperature(t)(t, &signal), celsius, 1e-9);

    // Between whole temperatures the table interpolates; beyond its end the formula answers.
    const double inside = 25.3;
    const double exact = CompositionBlackBodySignal(CurrentTemperatureUnit().ToKelvin(&inside));
    EXPECT_NEAR(CompositionTableSignal(inside), exact, exact * 1e-3);
    // Being close but not equal proves that the table answered and not the formula; past the end
    // of the table the two must be equal.
    EXPECT_NE(CompositionTableSignal(inside), exact);
    const double beyond = 3500.5;
    EXPECT_EQ(CompositionTableSignal(beyond), CompositionBlackBodySignal(CurrentTemperatureUnit().ToKelvin(&beyond)));

    // A component hotter than 16-bit signals reach is stored as 65535.
    auto hot = test::LinearThermo(1, 1, 40000);
    auto c = CThermo::Create();
    // The component sits at column 1 of a 2 x 1 canvas, so pixel 0 stays empty. Without the limit
    // a signal would wrap when narrowed to 16 bits: 70000 would be stored as 4464.
    ASSERT_TRUE(Type().Load(c, CString(Write(test::CompositionFile(2, 1, {{1, 0, hot}})).c_str()), CKalo::lfPixels));
    EXPECT_EQ(c->m_raw[0], 0);
    EXPECT_EQ(c->m_raw[1], 65535);
}

TEST_F(CompositionTest, FilesThatDoNotFitAreRefused)
{
    auto t = CThermo::Create();
    // One column too few: the second component reaches column 6.
    const auto narrow = Scene(5);
    test::SaveFuzzSeed(kCorpus, "narrow", narrow);
    EXPECT_FALSE(Type().Load(t, CString(Write(narrow).c_str()), CKalo::lfPixels)) << "canvas narrower than its parts";
    EXPECT_FALSE(Type().GetLastError().IsEmpty());

    const auto whole = Scene();
    // Cuts near the start, in the middle and 4 bytes before the end, so that reading stops in
    // different parts of the file.
    for (size_t cut : {size_t(9), whole.size() / 2, whole.size() - 4})
    {
        const std::vector<uint8_t> part(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(cut));
        test::SaveFuzzSeed(kCorpus, "cut_" + std::to_string(cut), part);
        EXPECT_FALSE(Type().Load(t, CString(Write(part).c_str()), CKalo::lfPixels)) << cut;
        EXPECT_FALSE(Type().GetLastError().IsEmpty()) << cut;
    }

    // Another record first: neither recognised nor loaded.
    test::ByteBuilder other;
    // The length 11 matches the ten letters and the closing zero, so the record itself is well
    // formed and only its name, one letter short of "Composition", is wrong.
    other.U32LE(7).U32LE(11).Chars("Compositio").U8(0);
    CFile file;
    ASSERT_TRUE(file.Open(Write(other.Bytes()).c_str(), CFile::modeRead));
    EXPECT_EQ(Type().IsThermoPicture(file, 1), kNoCamera);
    EXPECT_FALSE(Type().Load(t, file, CKalo::lfPixels));
    EXPECT_FALSE(Type().UpdateFileParameters(t, CString("x.ircomp")));
}

TEST_F(CompositionTest, LoadsOnSeveralThreadsAgree)
{
    const std::string path = Write(Scene());
    auto reference = CThermo::Create();
    ASSERT_TRUE(Type().Load(reference, CString(path.c_str()), CKalo::lfPixels));
    // Copied before the threads start and only read by them, so it needs no lock.
    const std::vector<WORD> want(reference->m_raw, reference->m_raw + 18);
    std::vector<std::thread> threads;
    // Sized in full beforehand with one counter per thread, so no two threads write the same
    // element and the vector never moves.
    std::vector<int> mismatches(4, 0);
    for (int i = 0; i < 4; ++i)
        threads.emplace_back(
            [&, i]
            {
                for (int n = 0; n < 5; ++n)
                {
                    // Each load gets a thermogram of its own; what the threads share is the type
                    // object and the file.
                    auto t = CThermo::Create();
                    // A failed load counts as a mismatch at once, and the || then keeps m_raw from
                    // being read.
                    if (!Type().Load(t, CString(path.c_str()), CKalo::lfPixels) ||
                        std::vector<WORD>(t->m_raw, t->m_raw + 18) != want)
                        ++mismatches[i];
                }
            });
    // The counters may be read only after every thread has been joined.
    for (auto& th : threads)
        th.join();
    EXPECT_EQ(mismatches, std::vector<int>(4, 0));
}

} // namespace
} // namespace quarnet
