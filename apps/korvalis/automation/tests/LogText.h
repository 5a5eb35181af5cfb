#pragma once
// The system log as the automation tests read it back: the file's text and how often a text
// stands in it.

#include <fstream>
#include <sstream>
#include <string>

namespace quarnet::test
{
inline std::string ReadLogFile(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

inline int CountOf(const std::string& text, const std::string& what)
{
    int n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}
} // namespace quarnet::test
