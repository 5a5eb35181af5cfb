#pragma once
// Files as the automation tests read them back (the system log, e-mails, snapshots): the file's
// text and how often a text stands in it.

#include <fstream>
#include <sstream>
#include <string>

namespace quarnet::test
{
// The file's bytes as they stand (empty when it cannot be read).
inline std::string ReadFileText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

inline std::string ReadLogFile(const std::string& path)
{
    return ReadFileText(path);
}

inline int CountOf(const std::string& text, const std::string& what)
{
    int n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}
} // namespace quarnet::test
