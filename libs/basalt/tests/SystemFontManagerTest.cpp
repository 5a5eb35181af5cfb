/*
 * Checks how the font manager turns the system's message font into a set of GUI fonts, using a
 * fake drawing layer that records what it is asked to make. The manager takes the message font,
 * puts in the character set of the code page and picks a scalable face by system version. Scaled
 * and bold variants are made on request and kept. The fake must outlive the manager, which gives
 * its fonts back on destruction.
 */
#include "basalt/SystemFontManager.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <vector>

using namespace quarnet;

namespace
{
// Stands in for the drawing layer: hands out distinct font pointers (never dereferenced) and
// remembers the logical font of each.
class FakeFontBackend : public ISystemFontBackend
{
public:
    bool GetMessageFont(SystemLogFont& font) override
    {
        font.height = -11;
        font.weight = 400;
        // Differs from the 204 given for the code page, so a test can see which of the two ended
        // up in a font.
        font.charSet = 0;
        font.faceName = "MS Shell Dlg";
        return true;
    }
    bool GetCharsetOfCodePage(UINT codePage, BYTE& charSet) override
    {
        askedCodePage = codePage;
        if (!hasCharset)
            return false;
        charSet = 204;
        return true;
    }
    bool GetOsVersion(DWORD& major, DWORD& minor, DWORD& platformId) override
    {
        major = 4;
        minor = 0;
        platformId = 2;
        // The version numbers are filled in even when the answer is false, so a manager that
        // ignored the result would pick "Arial" instead of "Tahoma".
        return knowsVersion;
    }
    CFont* CreateFont(const SystemLogFont& font) override
    {
        if (failCreation)
            return nullptr;
        // The allocation serves only as a unique address. Slots are kept after a font is deleted,
        // so no later font gets the same pointer.
        slots.push_back(std::make_unique<char>());
        CFont* f = reinterpret_cast<CFont*>(slots.back().get());
        live[f] = font;
        return f;
    }
    // Erasing gives 1 only for a font that is still live, so a second deletion or a foreign
    // pointer fails the test.
    void DeleteFont(CFont* font) override { EXPECT_EQ(live.erase(font), 1u); }

    bool hasCharset = true;
    bool knowsVersion = false;
    bool failCreation = false;
    UINT askedCodePage = 0;
    std::vector<std::unique_ptr<char>> slots;
    std::map<CFont*, SystemLogFont> live;
};
} // namespace

TEST(SystemFonts, DerivesTheGuiFontsFromTheMessageFont)
{
    FakeFontBackend backend;
    {
        // The inner scope ends the manager's life before the check that no font is left.
        CSystemFontManager fonts(&backend);
        EXPECT_EQ(backend.askedCodePage, 65001u);
        ASSERT_NE(fonts.GetGUIFont(), nullptr);
        const SystemLogFont& gui = backend.live.at(fonts.GetGUIFont());
        EXPECT_EQ(gui.charSet, 204);
        EXPECT_EQ(gui.faceName, "MS Shell Dlg");
        EXPECT_EQ(gui.height, -11);

        CFont* scalable = fonts.GetGUIFontTT(1.0, 0);
        ASSERT_NE(scalable, nullptr);
        EXPECT_NE(scalable, fonts.GetGUIFont());
        EXPECT_EQ(backend.live.at(scalable).faceName, "Tahoma"); // the version is not known
        EXPECT_EQ(backend.live.at(scalable).charSet, 204);
        // A scale this close to 1 counts as 1 and gives the same font, not a new variant.
        EXPECT_EQ(fonts.GetGUIFontTT(1.000001, 0), scalable);

        CFont* bold = fonts.GetGUIFontTT(1.0, 1);
        EXPECT_NE(bold, scalable);
        EXPECT_EQ(fonts.GetGUIFontTT(1.0, 1), bold);
        EXPECT_EQ(backend.live.at(bold).weight, 700);
        EXPECT_EQ(backend.live.at(bold).height, -11);

        CFont* larger = fonts.GetGUIFontTT(1.5, 0);
        EXPECT_EQ(backend.live.at(larger).height, -16); // -16.5 truncated toward zero
        EXPECT_EQ(backend.live.at(larger).weight, 400);
        EXPECT_EQ(backend.live.at(larger).faceName, "Tahoma");

        // A variant that cannot be made gives the scalable font and is tried again later.
        backend.failCreation = true;
        // The failure is not remembered: once creation works again, the same request below yields
        // a real font. A scale that is not a number also falls back to the scalable font.
        EXPECT_EQ(fonts.GetGUIFontTT(2.0, 1), scalable);
        EXPECT_EQ(fonts.GetGUIFontTT(std::numeric_limits<double>::quiet_NaN(), 0), scalable);
        backend.failCreation = false;
        CFont* doubled = fonts.GetGUIFontTT(2.0, 1);
        EXPECT_NE(doubled, scalable);
        EXPECT_EQ(backend.live.at(doubled).height, -22);
        // The GUI font, the scalable one, bold, larger and doubled; repeated and failed requests
        // added none.
        EXPECT_EQ(backend.live.size(), 5u);

        // The fixed-pitch font: made once, at the GUI font's height.
        CFont* fixed = fonts.GetFixedPitchFont();
        ASSERT_NE(fixed, nullptr);
        EXPECT_EQ(fonts.GetFixedPitchFont(), fixed);
        EXPECT_EQ(backend.live.at(fixed).faceName, "Courier New");
        // The two low bits hold the pitch, the higher ones the font family.
        EXPECT_EQ(backend.live.at(fixed).pitchAndFamily & 0x03, 1); // FIXED_PITCH
        EXPECT_EQ(backend.live.at(fixed).height, -11);
    }
    // Every font made is given back when the manager goes.
    EXPECT_TRUE(backend.live.empty());

    // Without a character set for the code page the message font's own 0 stays. The version now
    // counts as known, and 4.0 on platform 2 gives "Arial".
    backend.hasCharset = false;
    backend.knowsVersion = true;
    CSystemFontManager older(&backend);
    EXPECT_EQ(older.GetGUILogFont().charSet, 0);
    EXPECT_EQ(older.GetGUILogFontTT().faceName, "Arial");
}

TEST(SystemFonts, ScalableFaceByVersion)
{
    struct Case
    {
        bool known;
        DWORD major, minor, platform;
        const char* face;
    };
    // Within 4.x, "Tahoma" needs platform 1 and a minor version above 0. The last row has the
    // numbers of the first but is not known, and so gets "Tahoma".
    const Case cases[] = {
        {true, 4, 0, 1, "Arial"},   // Windows 95
        {true, 4, 0, 2, "Arial"},   // NT 4.0
        {true, 4, 10, 1, "Tahoma"}, // Windows 98
        {true, 4, 90, 2, "Arial"},  // 4.x on NT
        {true, 5, 1, 2, "Tahoma"},  {true, 10, 0, 2, "Tahoma"}, {false, 4, 0, 1, "Tahoma"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.major << "." << c.minor << " platform " << c.platform);
        EXPECT_EQ(CSystemFontManager::ScalableFaceName(c.known, c.major, c.minor, c.platform), c.face);
    }
}

TEST(SystemFonts, WithoutDrawingLayer)
{
    // With no drawing layer there are no font objects, but the logical fonts are still filled with
    // usable defaults.
    CSystemFontManager fonts(nullptr);
    EXPECT_EQ(fonts.GetGUIFont(), nullptr);
    EXPECT_EQ(fonts.GetGUIFontTT(1.5, 1), nullptr);
    EXPECT_EQ(fonts.GetFixedPitchFont(), nullptr);
    EXPECT_EQ(fonts.GetGUILogFontTT().faceName, "Tahoma");
    EXPECT_LT(fonts.GetGUILogFont().height, 0);
}
