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
#include <vector>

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
    // The output dialog, the template choice, the copy of the template beside the output and the
    // data folder; false on cancel or without a template (silently), or when a copy fails, which
    // is told with the file and the system's reason (and written to the system log).
    bool PrepareOutput();
    // Tries every "*.html" of the folder in name order and keeps the one with the least failed
    // weight or the most filled weight; false (and no template) when there is none.
    bool ChooseTemplate(const CString& folder);
    // One pass over the template: (failed weight, filled weight); a pass that cannot run gives
    // failed = INT_MAX. Counting reads only the template. The writing pass (countOnly false)
    // writes the page beside the output, names the data folder in it, puts it in the output's
    // place and opens it; or, when the page cannot be made whole (a picture the file system
    // refuses included), leaves an earlier page as it was, removes the data folder it made and
    // tells the user why.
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
    // Where the new page is written before it takes the output's place.
    CString GetPartialPagePath() const;
    // The data folder, when this report made it, else the pictures it wrote into an earlier
    // page's folder.
    void RemoveNewDataFolder();
    // "Report page was not created successfully." with the file and the system's reason (when
    // the system refused something) in the system log, and then in an error box.
    void ReportFailure(const CString& why);

    std::map<CString, std::unique_ptr<tag_handler>> m_tags;
    CString m_templatePath;
    CString m_outputPath;
    CString m_dataFolderPath;
    CString m_dataFolderName;
    bool m_madeDataFolder = false;
    // The pictures this page wrote into its data folder.
    std::vector<CString> m_writtenPictures;
};

// Whether the file at path is one of the template folder's files (a template or one of its
// support files in "index_data").
bool IsTemplateFolderFile(const CString& folder, const CString& path);
// Makes the destination folder (an existing one is fine), then copies every file of the source
// folder into it and makes the copies writable; a missing source is fine. False when the folder
// cannot be made or at the first copy that fails, with the errno in error (optional).
bool CopyTemplateData(const CString& source, const CString& destination, int* error = nullptr);
// Replaces every occurrence in the file's lines; the file is replaced in one rename, so a failure
// leaves it as it was. False when either file cannot be opened or written, with the errno (or
// win::kNotARegularFile) in error (optional).
bool ReplaceInFile(const CString& path, const CString& from, const CString& to, int* error = nullptr);
// The name part of the data folder for the local time now: digits of date and time, "_data".
CString MakeDataFolderName();
} // namespace quarnet
