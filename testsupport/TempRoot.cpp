/*
 * Makes uniquely named folders and removes them with their owner. The root variant also swaps
 * QUARNET_ROOT while it lives, so nested ones must end in reverse order.
 */
#include "testsupport/TempRoot.h"

#include <cstdlib>
#include <filesystem>
#include <stdexcept>

namespace quarnet::test
{
namespace
{
std::string MakeTempFolder(const char* stem)
{
    const std::string base = std::filesystem::temp_directory_path().string() + "/" + stem + "XXXXXX";
    std::string buf = base;
    // mkdtemp writes the chosen name over the X's in buf, which makes buf the path to return.
    if (!mkdtemp(buf.data()))
        throw std::runtime_error("cannot create a temporary folder");
    return buf;
}
} // namespace

ScopedQuarnetRoot::ScopedQuarnetRoot() : m_path(MakeTempFolder("quarnet-root-"))
{
    if (const char* prev = std::getenv("QUARNET_ROOT"))
    {
        // The flag keeps a variable set to an empty string apart from an unset one.
        m_hadPrevious = true;
        m_previous = prev;
    }
    setenv("QUARNET_ROOT", m_path.c_str(), 1);
}

ScopedQuarnetRoot::~ScopedQuarnetRoot()
{
    if (m_hadPrevious)
        setenv("QUARNET_ROOT", m_previous.c_str(), 1);
    else
        unsetenv("QUARNET_ROOT");
    // With an error code, a failed removal does not throw out of the destructor.
    std::error_code ec;
    std::filesystem::remove_all(m_path, ec);
}

TempDir::TempDir() : m_path(MakeTempFolder("quarnet-test-")) {}

TempDir::~TempDir()
{
    std::error_code ec;
    std::filesystem::remove_all(m_path, ec);
}
} // namespace quarnet::test
