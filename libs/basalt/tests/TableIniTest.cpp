/*
 * Checks the CSV table, the INI file and the registry string query against literal inputs and
 * exact expected results. CSV and INI text passes through byte-exact files in a temporary folder
 * or through an in-memory reader, and comes back as plain strings so that a mismatch prints
 * readably. Expected failures run inside Catch, which hands the thrown exception to the test for a
 * look at its cause and file name. Some inputs are also saved as fuzz seeds, so changing a case
 * here changes the corpus as well.
 */
#include "basalt/CSV.h"
#include "basalt/IniFile.h"
#include "basalt/RegistryString.h"
#include "testsupport/Seeds.h"
#include "testsupport/TempRoot.h"
#include "win/Error.h"
#include "win/Exception.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

using namespace quarnet;
using quarnet::test::SaveFuzzSeed;
using quarnet::test::TempDir;

namespace
{
using Rows = std::vector<std::vector<std::string>>;

const char* const kCorpus = "libs/basalt/fuzz/corpus/table_ini";

void WriteBytes(const std::string& path, const std::string& bytes)
{
    // Binary mode keeps the bytes as given. In text mode Windows would turn each \n into \r\n, and
    // the cases about line endings would test something else.
    std::ofstream out(path, std::ios::binary);
    out << bytes;
}

std::string ReadBytes(const std::string& path)
{
    // Binary again, because text mode on Windows folds \r\n into \n and would hide the very line
    // ends the tests compare.
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    // An empty or unopened file inserts nothing and sets failbit on s, but str() still works, so
    // both cases return an empty string.
    s << in.rdbuf();
    return s.str();
}

// Every row the table delivers until it reports its end.
Rows ReadRows(const std::string& path, const char* separators)
{
    CCSV table(separators);
    table.Open(path.c_str());
    Rows rows;
    while (!table.Eof())
    {
        std::vector<CString> cells;
        table.ReadLine(cells);
        // A read that delivers no cells adds no row. Blank lines are not lost by this: they arrive
        // as one empty cell, which is why the empty_lines case expects {""} for each.
        if (cells.empty())
            continue;
        rows.emplace_back();
        for (const CString& c : cells)
            rows.back().push_back(c.str());
    }
    return rows;
}

// The content of a framework exception thrown by f, deleted.
template <class E, class F> std::unique_ptr<E> Catch(F f)
{
    // Handlers are tried in order, so the one for E must stand before the one for CException,
    // which would otherwise take every exception derived from it.
    try
    {
        f();
    }
    catch (E* e)
    {
        // The exception was thrown as a pointer, so unwinding does not free it. The returned
        // unique_ptr takes it over.
        return std::unique_ptr<E>(e);
    }
    catch (CException* e)
    {
        e->Delete();
        ADD_FAILURE() << "another exception was thrown";
        return nullptr;
    }
    // Reached only when f returned normally. The null result is why callers use ASSERT_TRUE before
    // they look at the exception's fields.
    ADD_FAILURE() << "nothing was thrown";
    return nullptr;
}

// Feeds INI text line by line without a file. getline removes the \n but leaves a \r before it, so
// a line ending in \r\n reaches the parser with its \r still attached.
struct MemoryIniReader : IIniReader
{
    explicit MemoryIniReader(const std::string& text) : in(text) {}
    int ReadLine(CString& line) override
    {
        std::string s;
        // getline also succeeds for a last line without a line break. At the end the caller's line
        // is left as it was and 0 stops the reading.
        if (!std::getline(in, s))
            return 0;
        line = CString(s);
        return 1;
    }
    std::istringstream in;
};

struct MemoryIniWriter : IIniWriter
{
    void WriteLine(const CString& text) override { out += text.str(); }
    std::string out;
};
} // namespace

TEST(CsvTable, ReadsCellsQuotesAndLineBreaks)
{
    struct Case
    {
        const char* name;
        std::string content;
        // When reading, each character of this string separates on its own: ";," splits both x;y
        // and u,v into two cells.
        const char* separators;
        Rows rows;
    };
    // Blanks outside the quotes are dropped, a doubled quote inside them becomes one, and a
    // separator right before the line end opens one more cell. The first case therefore gives four
    // cells, the last of them empty. Quotes may also start in the middle of a cell: ab"c,d"ef is
    // the single cell abc,def.
    const Case cases[] = {
        {"quoted_and_trimmed",
         " a , \"b,c\" , \"say \"\"hi\"\"\" ,\n",
         ",",
         {{"a", "b,c", "say \"hi\"", ""}}},
        {"line_break_in_quotes", "\"one\ntwo\",x\n", ",", {{"one\ntwo", "x"}}},
        {"crlf_break_in_quotes", "\"one\r\ntwo\",x\r\nnext\r\n", ",", {{"one\r\ntwo", "x"}, {"next"}}},
        {"separator_set", "x;y\nu,v\n", ";,", {{"x", "y"}, {"u", "v"}}},
        {"mixed_quoted_parts", "ab\"c,d\"ef,g\n", ",", {{"abc,def", "g"}}},
        {"empty_lines", "\n\na\n", ",", {{""}, {""}, {"a"}}},
        // The last line has no line break: its last cell is kept.
        {"last_line_unterminated", "k,v\nlast,cell", ",", {{"k", "v"}, {"last", "cell"}}},
        {"last_quoted_unterminated", "k,\"v w\"", ",", {{"k", "v w"}}},
        {"last_separator_unterminated", "k,", ",", {{"k", ""}}},
        {"empty_file", "", ",", {}},
    };
    TempDir dir;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string path = dir.File(std::string(c.name) + ".csv");
        WriteBytes(path, c.content);
        EXPECT_EQ(ReadRows(path, c.separators), c.rows);
        SaveFuzzSeed(kCorpus, std::string("csv_") + c.name, c.content);
    }
}

TEST(CsvTable, WritesQuotedCellsAndReadsThemBack)
{
    struct Case
    {
        std::vector<const char*> cells;
        // When writing, the whole string goes between two cells: "::" gives a::b.
        const char* separators;
        std::string text;
    };
    // A cell is quoted when it holds the first separator, a quote, \n or \r. Blanks at its ends do
    // not force quotes, so " pad " is written bare and would lose them when read. A row without
    // cells still writes its line break.
    const Case cases[] = {
        {{"x", "y"}, ";", "x;y\n"},
        {{"a;b", "c"}, ";", "\"a;b\";c\n"},
        {{"q\"q", "line\nbreak", "cr\r"}, ",", "\"q\"\"q\",\"line\nbreak\",\"cr\r\"\n"},
        {{"a,b"}, ";", "a,b\n"}, // only the first separator forces quotes
        {{" pad "}, "::", " pad \n"},
        {{"a", "b"}, "::", "a::b\n"},
        {{}, ",", "\n"},
    };
    TempDir dir;
    // Every case writes to the same file, so the exact comparison also shows that modeWrite starts
    // it anew: the last case leaves one byte where a::b stood before.
    const std::string path = dir.File("out.csv");
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        std::vector<CString> cells(c.cells.begin(), c.cells.end());
        {
            CCSV table(c.separators);
            table.Open(path.c_str(), CCSV::modeWrite);
            table.WriteLine(cells);
            // The table is closed before ReadBytes opens the same file, so that nothing is still
            // waiting to be written.
            table.Close();
        }
        EXPECT_EQ(ReadBytes(path), c.text);
    }

    // What is written comes back cell for cell (cells without surrounding blanks).
    const std::vector<CString> row = {"plain", "with,comma", "with \"quotes\"", "two\r\nlines", ""};
    {
        // There is no Close here. The end of the block destroys the table, and both rows must have
        // reached the file by then.
        CCSV table(",");
        table.Open(path.c_str(), CCSV::modeWrite);
        table.WriteLine(row);
        table.WriteLine(row);
    }
    const Rows back = ReadRows(path, ",");
    ASSERT_EQ(back.size(), 2u);
    // The second row is compared because it begins in the right place only if the quoted line
    // break and the empty last cell of the first row were read correctly.
    EXPECT_EQ(back[1], std::vector<std::string>({"plain", "with,comma", "with \"quotes\"", "two\r\nlines", ""}));
}

TEST(CsvTable, Failures)
{
    TempDir dir;
    const std::string missing = dir.File("missing.csv");
    auto notFound = Catch<CFileException>([&] { CCSV(",").Open(missing.c_str()); });
    ASSERT_TRUE(notFound);
    EXPECT_EQ(notFound->m_cause, CFileException::fileNotFound);
    EXPECT_EQ(notFound->m_strFileName, missing.c_str());

    // A quoted cell that runs to the end of the file.
    const std::string open = dir.File("open.csv");
    WriteBytes(open, "a,\"never closed\nstill,open\n");
    SaveFuzzSeed(kCorpus, "csv_unterminated_quote", ReadBytes(open));
    // The open quote swallows the line break and the comma of the next line, so the file ends
    // inside the second cell. The read throws instead of delivering a partial row.
    auto badIndex = Catch<CArchiveException>([&] { ReadRows(open, ","); });
    ASSERT_TRUE(badIndex);
    EXPECT_EQ(badIndex->m_cause, CArchiveException::badIndex);
    EXPECT_EQ(badIndex->m_strFileName, open.c_str());

    // A table opened for reading is not written to.
    auto readOnly = Catch<CArchiveException>([&] {
        CCSV table(",");
        table.Open(open.c_str());
        table.WriteLine({"x"});
    });
    ASSERT_TRUE(readOnly);
    EXPECT_EQ(readOnly->m_cause, CArchiveException::readOnly);
    // The refused write must leave the file byte for byte as it was.
    EXPECT_EQ(ReadBytes(open), "a,\"never closed\nstill,open\n");

    // A name in another letter case is found, as on Windows.
    WriteBytes(dir.File("Strings.CSV"), "k,v\n");
    EXPECT_EQ(ReadRows(dir.File("strings.csv"), ","), Rows({{"k", "v"}}));
}

TEST(IniFile, ParsesSectionsKeysCommentsAndEscapes)
{
    const std::string text = "top = before any section\n"
                             "[ Main ]\r\n"
                             "; comment\n"
                             "\n"
                             "key=\n"
                             "justkey\n"
                             "KEY2 = a\\nb\n"
                             "  spaced   =   value with = sign  \n"
                             "[Other]\n"
                             "x=1\n"
                             "[main]\n"
                             "key2 = replaced\\\\path\\q\\\n";
    SaveFuzzSeed(kCorpus, "ini_sections", text);
    MemoryIniReader reader(text);
    CIniFile ini;
    // Put in before reading to show that Read discards the earlier content instead of merging into
    // it.
    ini.AddSection("stale")["gone"] = "1";
    ini.Read(reader);

    // The three are the unnamed section for lines before the first header, Main and Other.
    // "[main]" adds no fourth, since blanks inside the brackets and letter case do not count.
    EXPECT_EQ(ini.size(), 3u);
    EXPECT_EQ(ini.count("stale"), 0u);
    EXPECT_EQ(ini[""]["top"], "before any section");
    const CIniSection& main = ini["MAIN"];
    // The four keys are key, justkey, KEY2 and spaced. A line without an equals sign is a key with
    // an empty value.
    EXPECT_EQ(main.size(), 4u);
    // The starting text tells two outcomes apart: a key that is present but empty overwrites it
    // and returns 1, an absent key returns 0 and leaves it alone.
    CString value = "untouched";
    EXPECT_EQ(main.GetValueString("Key", value), 1);
    EXPECT_EQ(value, "");
    EXPECT_EQ(main.GetValueString("justkey", value), 1);
    EXPECT_EQ(value, "");
    // The later line of the repeated section replaced the value (keys found without regard to case).
    EXPECT_EQ(main.GetValueString("key2", value), 1);
    EXPECT_EQ(value, "replaced\\path\\q");
    EXPECT_EQ(main.GetValueString("spaced", value), 1);
    // Only the first equals sign of a line divides key from value.
    EXPECT_EQ(value, "value with = sign");
    value = "untouched";
    EXPECT_EQ(main.GetValueString("nothing", value), 0);
    EXPECT_EQ(value, "untouched");
    EXPECT_TRUE(main.Find("nothing") == main.end());
    EXPECT_EQ(ini["other"]["X"], "1");

    struct Escape
    {
        const char* stored;
        const char* value;
    };
    // Escapes are resolved in one pass from the left. In the last entry the two backslashes are
    // used up as a pair, so the n behind them stays a letter and does not become a line break.
    const Escape escapes[] = {
        {"a\\nb", "a\nb"}, {"a\\rb", "a\rb"}, {"a\\\\b", "a\\b"}, {"a\\xb", "a\\xb"}, {"ab\\", "ab"}, {"\\\\n", "\\n"},
    };
    for (const Escape& e : escapes)
    {
        SCOPED_TRACE(e.stored);
        EXPECT_EQ(CIniFile::UnescapeValue(e.stored), e.value);
        EXPECT_EQ(CIniFile::UnescapeValue(CIniFile::EscapeValue(e.value)), e.value);
    }
}

TEST(IniFile, WritesTheLayoutAndReadsItBack)
{
    TempDir dir;
    const std::string path = dir.File("header.ini");
    CIniFile ini;
    // Sections and keys are added out of alphabetical order on purpose, YSize before XSize and the
    // unnamed section last, since the expected file has them sorted.
    ini.SetValueFormat("FORMAT", "YSize", "%d", 240);
    ini.SetValueFormat("FORMAT", "XSize", "%d", 320);
    ini.AddSection("OTHER")["Note"] = "two\nlines \\ here";
    ini.AddSection("EMPTY");
    ini.AddSection("")["Loose"] = "1";
    {
        // The block ends the writer's life before the file is read back.
        CIniWriterFile writer(path.c_str());
        ini.Write(writer);
    }
    // Lines end in \r\n whatever the platform. The unnamed section has no header and comes first,
    // a blank line follows each header, and another follows the values of a section that has some.
    // Line breaks and backslashes inside a value are escaped, so a value stays on one line.
    EXPECT_EQ(ReadBytes(path), "Loose = 1\r\n"
                               "\r\n"
                               "[EMPTY]\r\n"
                               "\r\n"
                               "[FORMAT]\r\n"
                               "\r\n"
                               "XSize = 320\r\n"
                               "YSize = 240\r\n"
                               "\r\n"
                               "[OTHER]\r\n"
                               "\r\n"
                               "Note = two\\nlines \\\\ here\r\n"
                               "\r\n");

    CIniFile back;
    back.Read(path.c_str());
    EXPECT_EQ(back["format"]["xsize"], "320");
    EXPECT_EQ(back["Other"]["note"], "two\nlines \\ here");
    EXPECT_EQ(back[""]["Loose"], "1");
    // The section without keys survives the round trip and counts as one of the four.
    EXPECT_EQ(back.size(), 4u);

    // A last line without a line break is read as well.
    std::ofstream(dir.File("short.ini"), std::ios::binary) << "[s]\nk = v";
    // The unnamed stream above was closed at the end of its statement, so the text is on disk
    // before it is read.
    CIniFile shortFile;
    shortFile.Read(dir.File("short.ini").c_str());
    EXPECT_EQ(shortFile["s"]["k"], "v");
}

TEST(IniFile, FilesThatCannotBeOpened)
{
    TempDir dir;
    const std::string missing = dir.File("missing.ini");
    auto e = Catch<CFileException>([&] { CIniFile().Read(missing.c_str()); });
    ASSERT_TRUE(e);
    // A missing INI file reports accessDenied with the system error -1, unlike the CSV table,
    // which reports fileNotFound. Callers cannot tell from the cause that the file is absent.
    EXPECT_EQ(e->m_cause, CFileException::accessDenied);
    EXPECT_EQ(e->m_lOsError, -1);
    EXPECT_EQ(e->m_strFileName, missing.c_str());

    const std::string unwritable = dir.File("no/such/folder.ini");
    // The parent folders do not exist. The constructor itself opens the file, so the failure shows
    // before anything is written.
    auto w = Catch<CFileException>([&] { CIniWriterFile writer(unwritable.c_str()); });
    ASSERT_TRUE(w);
    EXPECT_EQ(w->m_cause, CFileException::accessDenied);
    EXPECT_EQ(w->m_strFileName, unwritable.c_str());
}

TEST(RegistryString, ReadsTextValuesOnly)
{
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKey(HKEY_CURRENT_USER, "Software\\Quarnet\\Test", &key), ERROR_SUCCESS);
    const DWORD number = 7;
    // Sizes of text values count the terminating zero: 5 + 1 for hello, 8 + 1 for the expandable
    // text below.
    ASSERT_EQ(RegSetValueEx(key, "Text", 0, REG_SZ, reinterpret_cast<const BYTE*>("hello"), 6), ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueEx(key, "Expand", 0, REG_EXPAND_SZ, reinterpret_cast<const BYTE*>("%TEMP%\\x"), 9),
              ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueEx(key, "Empty", 0, REG_SZ, reinterpret_cast<const BYTE*>(""), 1), ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueEx(key, "Number", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&number), 4),
              ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueEx(key, "Bytes", 0, REG_BINARY, reinterpret_cast<const BYTE*>("ab"), 2), ERROR_SUCCESS);

    struct Case
    {
        const char* name;
        LONG result;
        const char* value;
    };
    // Expandable text comes back as stored, with %TEMP% not replaced. A value of another type and
    // a missing value give different errors, and both leave the caller's string alone.
    const Case cases[] = {
        {"Text", ERROR_SUCCESS, "hello"},      {"Expand", ERROR_SUCCESS, "%TEMP%\\x"},
        {"Empty", ERROR_SUCCESS, ""},          {"Number", ERROR_INVALID_DATA, "unchanged"},
        {"Bytes", ERROR_INVALID_DATA, "unchanged"}, {"Missing", ERROR_FILE_NOT_FOUND, "unchanged"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Set again for every case, so a string left over from the case before cannot satisfy the
        // check.
        CString value = "unchanged";
        EXPECT_EQ(QueryRegistryString(key, c.name, value), c.result);
        EXPECT_EQ(value, c.value);
    }
    RegCloseKey(key);
}
