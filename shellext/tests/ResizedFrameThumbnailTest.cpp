// Recordings whose first frame says another size after its pixels (NEC, TVS8500, TVS600, DIAS and
// DIASx frames: the seeds the image library's registration tests write into the recording fuzz
// corpus) get no thumbnail: the thumbnailer refuses each with its error, and reads nothing past the
// frame's pixels on the way (the sanitizers' exit status would show it).
#include "testsupport/Seeds.h"
#include "testsupport/TempRoot.h"
#include "win/Module.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/wait.h>

namespace quarnet
{
namespace
{
// What the sanitizers exit with when they find a fault, so that it cannot pass for a refusal.
constexpr int kSanitizerExit = 86;

std::string ThumbnailerPath()
{
    char path[4096] = {};
    const DWORD n = GetModuleFileName(nullptr, path, sizeof path);
    std::string folder(path, n);
    folder = folder.substr(0, folder.find_last_of('/')); // out/tests
    return folder.substr(0, folder.find_last_of('/')) + "/olvex-thumbnailer";
}

TEST(ResizedFrameThumbnail, TheThumbnailerRefusesAFrameWhoseSizeChangesAfterItsPixels)
{
    test::TempDir dir;
    for (const char* reader : {"nec", "tvs8500", "tvs600", "dias", "diasx"})
    {
        SCOPED_TRACE(reader);
        const std::string seed =
            test::FuzzSeedPath("libs/kalo/fuzz/corpus/nec_recording", std::string(reader) + "_resized");
        ASSERT_TRUE(std::filesystem::exists(seed)) << seed;
        const std::string recording = dir.File(std::string(reader) + ".irs");
        std::filesystem::copy_file(seed, recording);
        const std::string png = dir.File(std::string(reader) + ".png");
        const std::string command =
            "ASAN_OPTIONS=\"${ASAN_OPTIONS:+$ASAN_OPTIONS:}exitcode=" + std::to_string(kSanitizerExit) +
            "\" UBSAN_OPTIONS=\"${UBSAN_OPTIONS:+$UBSAN_OPTIONS:}exitcode=" + std::to_string(kSanitizerExit) + "\" '" +
            ThumbnailerPath() + "' -s 64 '" + recording + "' '" + png + "' 2>/dev/null";
        const int status = std::system(command.c_str());
        ASSERT_TRUE(WIFEXITED(status)) << "the thumbnailer ended by a signal";
        EXPECT_NE(WEXITSTATUS(status), kSanitizerExit);
        EXPECT_NE(WEXITSTATUS(status), 0);
        EXPECT_FALSE(std::filesystem::exists(png));
    }
}
} // namespace
} // namespace quarnet
