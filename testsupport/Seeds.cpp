/*
 * Resolves seed paths and, when the environment asks for it, writes test fixtures into the corpus.
 * Saving goes through FuzzSeedPath too, so a saved seed lands where a lookup finds it.
 */
#include "testsupport/Seeds.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace quarnet::test
{
std::string FuzzSeedPath(const std::string& corpusDir, const std::string& name)
{
    std::filesystem::path dir(corpusDir);
    if (dir.is_relative())
        dir = std::filesystem::path(QUARNET_SOURCE_DIR) / dir;
    return (dir / name).string();
}

bool SaveFuzzSeed(const std::string& corpusDir, const std::string& name, std::string_view bytes)
{
    // The value must be exactly "1"; otherwise the call returns before it checks the name or
    // touches the disk.
    const char* update = std::getenv("QUARNET_UPDATE_SEEDS");
    if (!update || std::string_view(update) != "1")
        return false;
    // A seed name is a plain file name: it cannot climb out of the corpus folder.
    if (name.empty() || name.find_first_of("/\\") != std::string::npos || name == "." || name == "..")
        throw std::logic_error("SaveFuzzSeed: \"" + name + "\" is not a plain file name");
    const std::filesystem::path dir = std::filesystem::path(FuzzSeedPath(corpusDir, name)).parent_path();
    std::filesystem::create_directories(dir);
    std::ofstream out(dir / name, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Flushing here brings a failed write to light; the stream's destructor would swallow the
    // error.
    if (!out.flush())
        throw std::runtime_error("SaveFuzzSeed: cannot write " + (dir / name).string());
    return true;
}
} // namespace quarnet::test
