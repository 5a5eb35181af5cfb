#pragma once
// What the TC2 tests share: files on disk, readers on them, and the text of the framework
// exception an operation throws.

#include "kalo/formats/tcr/TCRImageBrisavoFile.h"
#include "testsupport/TempRoot.h"
#include "win/Exception.h"

#include <cstdint>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace quarnet::test
{

inline void WriteTcrFile(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

inline std::vector<uint8_t> ReadTcrFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// The message of the framework exception the call throws; empty when it throws none.
template <class F> std::string ErrorOf(F&& call)
{
    try
    {
        call();
    }
    catch (CException* e)
    {
        char text[1024] = {};
        e->GetErrorMessage(text, sizeof text);
        e->Delete();
        return text[0] ? std::string(text) : std::string("(exception without text)");
    }
    return std::string();
}

// An IR-Brisavo reader on a file written into the folder.
inline std::unique_ptr<tcr::CTCRImageBrisavoFile> OpenTcr(const TempDir& dir, const std::string& name,
                                                          const std::vector<uint8_t>& bytes)
{
    const std::string path = dir.File(name);
    WriteTcrFile(path, bytes);
    return std::make_unique<tcr::CTCRImageBrisavoFile>(CString(path.c_str()));
}

} // namespace quarnet::test
