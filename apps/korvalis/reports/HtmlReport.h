#pragma once
// The HTML report page of the thermogram on show: the user names the output file, the template
// that the image fills best is chosen among those installed beside the program, its support files
// are copied into a data folder next to the output, its tags are replaced by values, pictures and
// diagrams (list blocks repeated per item), its marked texts are translated, and the page is
// handed to the desktop.
//
// Template language: a tag is "%%NAME%%" or "%%NAME n%%" on one line; "%%LIST%%" ... "%%/LIST%%"
// repeats its body for the items 1, 2, ... (a tag without a number in it takes the item number);
// ":::" stands for "_" in translatable texts; "index_data" becomes the data folder's name.

#include "win/String.h"

#include <map>
#include <memory>
#include <utility>

namespace quarnet
{
class tag_handler;

class HtmlReport
{
public:
    HtmlReport();
    ~HtmlReport();
    HtmlReport(const HtmlReport&) = delete;
    HtmlReport& operator=(const HtmlReport&) = delete;

    // Asks for the output, writes the page and opens it.
    void Run();
    // The output dialog, the template choice, the copy of the template and the data folder; false
    // (without a message) on cancel, without a template or when a copy fails.
    bool PrepareOutput();
    // Tries every "*.html" of the folder in name order and keeps the one with the least failed
    // weight or the most filled weight; false (and no template) when there is none.
    bool ChooseTemplate(const CString& folder);
    // One pass over the template: (failed weight, filled weight); a pass that cannot run gives
    // failed = INT_MAX. The writing pass (countOnly false) writes the page, names the data folder
    // in it and opens it, or tells the user that the page was not created.
    std::pair<int, int> Generate(bool countOnly);
    // The desktop's opener on the page.
    void OpenReport();

    // The templates' folder: the program's folder, "HTMLReport", the company name. Tests point it
    // elsewhere (an empty folder puts the default back).
    static CString GetTemplateFolder();
    static void SetTemplateFolderOverride(const CString& folder);

    void SetOutputPath(const CString& path) { m_outputPath = path; }
    void SetTemplatePath(const CString& path) { m_templatePath = path; }
    void SetDataFolder(const CString& path, const CString& name)
    {
        m_dataFolderPath = path;
        m_dataFolderName = name;
    }
    const CString& GetTemplatePath() const { return m_templatePath; }
    const CString& GetOutputPath() const { return m_outputPath; }
    const CString& GetDataFolderPath() const { return m_dataFolderPath; }
    const CString& GetDataFolderName() const { return m_dataFolderName; }

private:
    std::map<CString, std::unique_ptr<tag_handler>> m_tags;
    CString m_templatePath;
    CString m_outputPath;
    CString m_dataFolderPath;
    CString m_dataFolderName;
};

// Whether the file at path is one of the template folder's files (a template or one of its
// support files in "index_data").
bool IsTemplateFolderFile(const CString& folder, const CString& path);
// Makes the destination folder (an existing one is fine), then copies every file of the source
// folder into it and makes the copies writable; a missing source is fine. False when the folder
// cannot be made or at the first copy that fails.
bool CopyTemplateData(const CString& source, const CString& destination);
// Replaces every occurrence in the file's lines; the file is replaced in one rename, so a failure
// leaves it as it was. False when either file cannot be opened or written.
bool ReplaceInFile(const CString& path, const CString& from, const CString& to);
// The name part of the data folder for the local time now: digits of date and time, "_data".
CString MakeDataFolderName();
} // namespace quarnet
