/*
 * Turns an office document into a PDF and reads its text and pictures back, by running soffice,
 * pdftotext and pdfimages through the shell. The path ConvertToPdf returns feeds PdfText and
 * PdfPictureCount, which send the tools' output to files beside the PDF and read it from there.
 */
#include "testsupport/OfficeReadBack.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace quarnet::test
{
namespace
{
// A single quote cannot be escaped inside single quotes, so each one ends the string, adds an
// escaped quote and starts it again: it's becomes 'it'\''s'.
std::string Quoted(const std::string& text)
{
    std::string quoted = "'";
    for (const char c : text)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

// A file that cannot be opened reads as empty text.
std::string ReadText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}
} // namespace

bool OfficeReadBackToolsPresent()
{
    return std::system("command -v soffice >/dev/null 2>&1 && command -v pdftotext >/dev/null 2>&1 && "
                       "command -v pdfimages >/dev/null 2>&1") == 0;
}

std::string ConvertToPdf(const std::string& document)
{
    namespace fs = std::filesystem;
    const fs::path source(document);
    const std::string folder = source.parent_path().string();
    // A conversion that hangs is ended after 300 seconds; the command then fails and the result is
    // empty.
    const std::string command = "cd " + Quoted(folder) + " && timeout 300 soffice -env:UserInstallation=file://" +
                                folder + "/soffice-profile --headless --convert-to pdf --outdir " + Quoted(folder) +
                                " " + Quoted(source.filename().string()) + " >" + Quoted(folder + "/convert.log") +
                                " 2>&1";
    const std::string pdf = (source.parent_path() / (source.stem().string() + ".pdf")).string();
    std::error_code error;
    // A PDF left by an earlier run would otherwise pass the existence check below.
    fs::remove(pdf, error);
    if (std::system(command.c_str()) != 0 || !fs::exists(pdf, error))
        return {};
    return pdf;
}

std::string PdfText(const std::string& pdf, int first, int last)
{
    const std::string text = pdf + ".txt";
    std::string command = "pdftotext -layout";
    // Zero leaves a bound out: first 2 with last 0 reads from page 2 to the end.
    if (first > 0)
        command += " -f " + std::to_string(first);
    if (last > 0)
        command += " -l " + std::to_string(last);
    command += " " + Quoted(pdf) + " " + Quoted(text) + " 2>/dev/null";
    if (std::system(command.c_str()) != 0)
        return {};
    return ReadText(text);
}

int PdfPictureCount(const std::string& pdf)
{
    const std::string list = pdf + ".images";
    if (std::system(("pdfimages -list " + Quoted(pdf) + " >" + Quoted(list) + " 2>/dev/null").c_str()) != 0)
        return -1;
    // Two heading lines, then one line per picture: page, number, type ("image", "smask" ...).
    std::istringstream lines(ReadText(list));
    std::string line;
    int count = 0, number = 0;
    while (std::getline(lines, line))
    {
        if (++number <= 2)
            continue;
        // A soft mask has a line of its own, so counting it would count a transparent picture
        // twice.
        std::istringstream fields(line);
        std::string page, index, type;
        if (fields >> page >> index >> type && type == "image")
            ++count;
    }
    return count;
}
} // namespace quarnet::test
