// Feeds arbitrary text to the table reader, the INI parser and the translator. The input up to
// its first NUL is the file (a table, an INI file, a language's strings.csv); what follows is a
// text to translate with it.
#include "basalt/CSV.h"
#include "basalt/IniFile.h"
#include "basalt/LanguageManager.h"
#include "basalt/TranslatorCSV.h"
#include "win/Exception.h"

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace
{
namespace fs = std::filesystem;

// The part of the input before the NUL is stored as strings.csv in a folder of this process and
// read row by row as a table. The same text then goes through the INI parser in memory, by way of
// StringReader and StringWriter, and what was written is parsed again. Last, a language manager
// set to that folder serves a translator, which gets the rest of the input. The file must be
// written before the table and the translator use it.
struct Folder
{
    Folder()
    {
        path = fs::temp_directory_path() / ("quarnet-fuzz-table-" + std::to_string(getpid()));
        fs::create_directories(path / "Fuzz");
        std::ofstream(path / "Fuzz" / "language.ini") << "[settings]\nlocale=1031\n";
    }
    ~Folder()
    {
        // The error code overload reports a failed removal without throwing, which a destructor
        // must not do.
        std::error_code ec;
        fs::remove_all(path, ec);
    }
    fs::path path;
};

struct StringReader : quarnet::IIniReader
{
    explicit StringReader(const std::string& text) : in(text) {}
    int ReadLine(CString& line) override
    {
        std::string s;
        // An empty line still returns 1; 0 is kept for the end of the text.
        if (!std::getline(in, s))
            return 0;
        line = CString(s);
        return 1;
    }
    std::istringstream in;
};

struct StringWriter : quarnet::IIniWriter
{
    void WriteLine(const CString& text) override { out += text.str(); }
    std::string out;
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Folder folder;
    const std::string input(reinterpret_cast<const char*>(data), size);
    const size_t nul = input.find('\0');
    const std::string file = input.substr(0, nul);
    // An input without a NUL is all file, and the text to translate is empty.
    const std::string text = nul == std::string::npos ? std::string() : input.substr(nul + 1);

    const fs::path table = folder.path / "Fuzz" / "strings.csv";
    // The unnamed stream is destroyed at the end of this statement, so the file is flushed and
    // closed before it is opened below.
    std::ofstream(table, std::ios::binary | std::ios::trunc) << file;
    try
    {
        quarnet::CCSV csv(";,");
        csv.Open(table.c_str());
        std::vector<CString> cells;
        while (!csv.Eof())
            csv.ReadLine(cells);
    }
    catch (CException* e)
    {
        e->Delete();
    }

    quarnet::CIniFile ini;
    StringReader reader(file);
    ini.Read(reader);
    StringWriter writer;
    ini.Write(writer);
    StringReader again(writer.out);
    ini.Read(again);

    quarnet::CLanguageManager manager(folder.path.c_str());
    manager.SetActiveLanguage("Fuzz");
    quarnet::CTranslatorCSV translator(manager);
    translator.Translate(CString(text));
    // "ab_cd" is passed on as "ab" and "cd"; without an underscore the first argument is the whole
    // text and the second is empty.
    const size_t underscore = text.find('_');
    translator.Translate(CString(text.substr(0, underscore)),
                         CString(underscore == std::string::npos ? std::string() : text.substr(underscore + 1)));
    return 0;
}
