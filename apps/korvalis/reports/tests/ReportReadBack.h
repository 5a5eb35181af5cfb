#pragma once
// Reports read back as another program shows them: LibreOffice renders the saved document as PDF,
// poppler reads its text (table columns kept apart by spaces) and lists its pictures.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace quarnet::test
{
inline std::string ReadBackFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

inline bool ReadBackToolsPresent()
{
    return std::system("command -v soffice >/dev/null 2>&1 && command -v pdftotext >/dev/null 2>&1 && "
                       "command -v pdfimages >/dev/null 2>&1 && command -v pdftoppm >/dev/null 2>&1 && "
                       "command -v unzip >/dev/null 2>&1") == 0;
}

struct RenderedReport
{
    std::string pdf;
    // The text with its layout: pages end with a form feed.
    std::string text;
    // How many pictures the pages show.
    int pictures = -1;
    // The page (1 the first) of each picture, in the order of the pages.
    std::vector<int> picturePages;
};

// Renders the report in the work folder (made when missing; LibreOffice keeps its profile there).
inline RenderedReport RenderReport(const std::string& report, const std::string& work)
{
    namespace fs = std::filesystem;
    RenderedReport rendered;
    fs::create_directories(work);
    const std::string convert = "cd '" + work + "' && timeout 240 soffice -env:UserInstallation=file://" + work +
                                "/profile --headless --convert-to pdf --outdir '" + work + "' '" + report +
                                "' >convert.log 2>&1";
    EXPECT_EQ(0, std::system(convert.c_str())) << ReadBackFile(work + "/convert.log");
    rendered.pdf = work + "/" + fs::path(report).stem().string() + ".pdf";
    EXPECT_TRUE(fs::exists(rendered.pdf)) << ReadBackFile(work + "/convert.log");
    EXPECT_EQ(0, std::system(("pdftotext -layout '" + rendered.pdf + "' '" + work + "/report.txt'").c_str()));
    rendered.text = ReadBackFile(work + "/report.txt");
    EXPECT_EQ(0, std::system(("pdfimages -list '" + rendered.pdf + "' >'" + work + "/pictures.txt'").c_str()));
    // Two heading lines, then a line a picture that begins with its page.
    std::istringstream list(ReadBackFile(work + "/pictures.txt"));
    rendered.pictures = -2;
    for (std::string line; std::getline(list, line);)
        if (!line.empty() && ++rendered.pictures > 0)
            rendered.picturePages.push_back(std::atoi(line.c_str()));
    return rendered;
}

// The table rows of the text that begin with the caption, each as the texts of its other columns
// (kept apart by two spaces or more), in the order of the report.
inline std::vector<std::vector<std::string>> ReportTableRows(const std::string& text, const std::string& caption)
{
    std::vector<std::vector<std::string>> rows;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
    {
        const size_t at = line.find_first_not_of(" \f");
        if (at == std::string::npos || line.compare(at, caption.size(), caption) != 0)
            continue;
        const std::string rest = line.substr(at + caption.size());
        if (!rest.empty() && rest.front() != ' ')
            continue; // another caption that begins alike
        std::vector<std::string> cells;
        size_t pos = rest.find_first_not_of(' ');
        while (pos != std::string::npos)
        {
            const size_t end = rest.find("  ", pos);
            cells.push_back(rest.substr(pos, end == std::string::npos ? std::string::npos : end - pos));
            pos = end == std::string::npos ? end : rest.find_first_not_of(' ', end);
        }
        rows.push_back(cells);
    }
    return rows;
}
} // namespace quarnet::test
