#pragma once
// Seed corpora of the fuzz targets come from the files the tests synthesize. A test hands its
// fixture to SaveFuzzSeed; the file is written only when the environment has
// QUARNET_UPDATE_SEEDS=1, so a normal test run leaves the committed corpora alone:
//
//     QUARNET_UPDATE_SEEDS=1 ctest -R '^kalo\.'    # then review and commit the new seeds
//
// A relative corpus folder is taken from the top of the source tree
// ("platform/win/fuzz/corpus/codepage").

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quarnet::test
{
// Returns true when the seed was written.
bool SaveFuzzSeed(const std::string& corpusDir, const std::string& name, std::string_view bytes);
inline bool SaveFuzzSeed(const std::string& corpusDir, const std::string& name, const std::vector<uint8_t>& bytes)
{
    return SaveFuzzSeed(corpusDir, name, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}
// Where a committed seed lies: a relative corpus folder is taken from the top of the source tree.
std::string FuzzSeedPath(const std::string& corpusDir, const std::string& name);
} // namespace quarnet::test
