// Detection over every registered type gives, for every seed file of every format and under every
// extension some type takes, the type that asking each recogniser on a plain file gives. The
// recognisers share one cached file during detection; this shows that none of them, nor the order
// in which they read, can tell it from the file itself: files that several types could claim, too
// short for a header, truncated, or cut inside a JPEG's segments, all go to the same type.
#include "kalo/tests/support/FlirFixtures.h"
#include "kalo/types/Kalo.h"
#include "kalo/types/KaloRegistry.h"
#include "kalo/types/KaloType.h"
#include "testsupport/TempRoot.h"

#include <gtest/gtest.h>

#include <cctype>
#include <exception>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

namespace quarnet
{
namespace
{

// Each recogniser in registry order on a plain file, opened once for the first type asked; only
// the types that take the extension when one is given.
ETPicFileType PlainFileWalk(const CString& path, const CString* extension, int mode)
{
    CFile file;
    bool opened = false;
    for (CKaloType* type : GetRegisteredTypes())
    {
        if (extension && !type->AcceptsExtension(nullptr, *extension))
            continue;
        try
        {
            if (!opened && (!file.Open(path, CFile::modeRead | CFile::shareDenyWrite) || file.GetLength() == 0))
                return kNoType;
            opened = true;
            file.SeekToBegin();
            if (type->IsThermoPicture(file, mode) != kNoCamera)
                return type->GetId();
        }
        catch (CException* e)
        {
            e->Delete();
            if (!opened)
                return kNoType;
        }
        catch (const std::exception&)
        {
        }
    }
    return kNoType;
}

// Every extension a registered type takes, lower case, and none at all.
std::set<std::string> RegisteredExtensions()
{
    std::set<std::string> all{""};
    for (CKaloType* type : GetRegisteredTypes())
    {
        CString list, preferred;
        type->GetExtensions(nullptr, &list, &preferred);
        std::string text = std::string(list.GetString()) + ";" + preferred.GetString() + ";";
        std::string extension;
        for (char c : text)
        {
            if (c != ';')
            {
                extension += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
                continue;
            }
            if (!extension.empty() && extension.find_first_of("*?./\\") == std::string::npos)
                all.insert(extension);
            extension.clear();
        }
    }
    return all;
}

std::vector<char> FileBytes(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(Detection, EverySeedGoesToTheTypeThatAPlainFileWalkFinds)
{
    const std::set<std::string> extensions = RegisteredExtensions();
    ASSERT_TRUE(extensions.count("jpg") && extensions.count("fff") && extensions.count("tc2"));
    test::TempDir dir;
    int files = 0, recognised = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(KALO_FUZZ_CORPUS))
    {
        if (!entry.is_regular_file())
            continue;
        const std::vector<char> bytes = FileBytes(entry.path());
        const std::string seed =
            entry.path().parent_path().filename().string() + "/" + entry.path().filename().string();
        ++files;
        for (const std::string& extension : extensions)
        {
            const std::string name = dir.File(extension.empty() ? "seed" : "seed." + extension);
            std::ofstream(name, std::ios::binary | std::ios::trunc).write(bytes.data(), bytes.size());
            const CString path(name.c_str());
            const CString ext(extension.c_str());
            const ETPicFileType byExtension = DetectFileTypeByExtension(path);
            EXPECT_EQ(byExtension, PlainFileWalk(path, &ext, CKalo::dmLoad)) << seed << " as ." << extension;
            recognised += byExtension != kNoType;
            // The content walk: the FLIR component's recogniser alone looks at the extension.
            if (extension.empty() || extension == "jpg" || extension == "fff")
            {
                for (int mode : {CKalo::dmProbe, CKalo::dmLoad})
                {
                    EXPECT_EQ(CKalo::IsThermoPicture(path, mode), PlainFileWalk(path, nullptr, mode))
                        << seed << " as ." << extension << " in mode " << mode;
                }
            }
            std::filesystem::remove(name);
        }
    }
    // The corpus holds seeds of every family; most are found by one type or another.
    EXPECT_GT(files, 200);
    EXPECT_GT(recognised, 100);
}

// A radiometric JPEG as cameras write one (FFF data in APP1 segments of 65,000 bytes, then a
// photo), large enough that detection's cache gives back blocks while the recognisers walk it,
// whole and cut at places inside and between its segments.
TEST(Detection, LargeFlirJpegsWholeAndCutGoWhereAPlainFileWalkSendsThem)
{
    test::FffSpec spec;
    spec.width = 640;
    spec.height = 480;
    spec.pixels.resize(640 * 480);
    for (size_t i = 0; i < spec.pixels.size(); ++i)
        spec.pixels[i] = static_cast<uint16_t>(12000 + (i * 7919) % 6000);
    spec.photo = test::JpegOfColour(64, 48, 120, 130, 140);
    spec.photoSubtype = 5;
    spec.photoWidth = 64;
    spec.photoHeight = 48;
    const std::vector<uint8_t> fff = test::BuildFff(spec);
    const std::vector<uint8_t> picture = test::JpegOfColour(64, 48, 90, 90, 90);
    struct Case
    {
        const char* name;
        size_t chunk;
        double keep; // the share of the file kept
        ETPicFileType whole;
    };
    const Case cases[] = {
        {"65000", 65000, 1.0, 21},  {"1000", 1000, 1.0, 21},       {"cut_head", 65000, 0.02, 0},
        {"cut_mid", 65000, 0.5, 0}, {"cut_tail", 65000, 0.999, 0}, {"cut_small", 1000, 0.3, 0},
    };
    test::TempDir dir;
    for (const Case& c : cases)
    {
        std::vector<uint8_t> bytes = test::WrapFffInJpeg(fff, c.chunk, {}, picture);
        ASSERT_GT(bytes.size(), 600000u);
        bytes.resize(static_cast<size_t>(static_cast<double>(bytes.size()) * c.keep));
        const std::string name = dir.File(std::string(c.name) + ".jpg");
        std::ofstream(name, std::ios::binary | std::ios::trunc)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        const CString path(name.c_str());
        const CString jpg("jpg");
        const ETPicFileType byExtension = DetectFileTypeByExtension(path);
        EXPECT_EQ(byExtension, PlainFileWalk(path, &jpg, CKalo::dmLoad)) << c.name;
        EXPECT_EQ(CKalo::IsThermoPicture(path, CKalo::dmLoad), PlainFileWalk(path, nullptr, CKalo::dmLoad)) << c.name;
        if (c.whole != 0)
        {
            EXPECT_EQ(byExtension, c.whole) << c.name;
        }
    }
}

} // namespace
} // namespace quarnet
