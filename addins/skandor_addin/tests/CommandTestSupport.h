#pragma once
// What the selection and command tests share: the word processor with the add-in's document
// manager, documents (reports or templates) made in it, selections set in them, the add-in's
// tables of a kind, and the message boxes a command showed.

#include "ClipartTestSupport.h"
#include "skandor_addin/content/LegacyConverterManager.h"
#include "skandor_addin/word/AddinFieldStorage.h"
#include "skandor_addin/word/ReportDocumentManager.h"
#include "skandor_addin/word/WordCalls.h"

#include "afx/Messages.h"
#include "afx/ModalHook.h"
#include "com/DispatchProxy.h"
#include "officebridge/OfficeBridge.h"
#include "skandor_logic/ReportClipartScheme.h"
#include "word/Word.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quarnet::test
{
class ReportWord
{
public:
    ReportWord()
    {
        EXPECT_EQ(word::GetApplication(&application), S_OK);
        documents = new CReportDocumentManager(application);
    }
    ~ReportWord()
    {
        CLegacyConverterManager::SetStandIn({}, {});
        for (IDispatch* document : opened)
            SilentCloseWordDocument(document);
        com::InvokeByDispid(application, AppQuit, DISPATCH_METHOD, nullptr, 0, nullptr);
    }

    // A new document with the text (paragraphs split by "\r"); a template when asked.
    CComPtr<IDispatch> Open(const char* text, bool isTemplate = false)
    {
        document =
            wordcall::Object(wordcall::Object(application, AppDocuments), DocsAdd, {Arg::Missing(), Arg(isTemplate)});
        wordcall::Put(wordcall::Object(document, DocContent), RangeText, Arg(text));
        opened.push_back(document);
        return document;
    }
    CComPtr<IDispatch> Range(long start, long end) { return wordcall::Object(document, DocRange, {start, end}); }
    void Select(long start, long end) { wordcall::Method(Range(start, end), RangeSelect); }
    CComPtr<IDispatch> Selection() { return wordcall::Object(application, AppSelection); }
    long SelectionStart() { return wordcall::Long(Selection(), RangeStart); }
    long SectionCount() { return wordcall::Long(wordcall::Object(document, DocSections), SectionsCount); }

    // A table of rows x columns at the start of the range; with a record name, one of the
    // add-in's tables of that kind.
    CComPtr<IDispatch> AddTable(IDispatch* at, long rows, long columns, const char* recordName = nullptr)
    {
        CComPtr<IDispatch> table =
            wordcall::Object(wordcall::Object(document, DocTables), TablesAdd, {Arg(at), Arg(rows), Arg(columns)});
        if (recordName)
            AddinFieldStorage::WriteTableAddinField(table, recordName, Traits("Infrared", 0), 0);
        return table;
    }
    static long TableStart(IDispatch* table) { return wordcall::Long(wordcall::Object(table, TableRange), RangeStart); }
    static long TableEnd(IDispatch* table) { return wordcall::Long(wordcall::Object(table, TableRange), RangeEnd); }

    using Arg = wordcall::Arg;
    CComPtr<IDispatch> application;
    CComPtr<IDispatch> document;
    std::vector<CComPtr<IDispatch>> opened;
    CRefcountPtr<CReportDocumentManager> documents;
};

// The message boxes shown while it lives: their texts and types, answered from a queue (OK once
// it is empty). Any other modal request fails the test.
class MessageLog
{
public:
    explicit MessageLog(std::vector<int> answers = {}) : m_answers(std::move(answers))
    {
        m_previous = afx::SetModalHook(
            [this](const afx::ModalRequest& request, afx::ModalAnswer& answer)
            {
                if (cancelDialogs && request.kind == afx::ModalKind::Dialog)
                {
                    texts.emplace_back(std::string("dialog: ") + request.text.GetString());
                    types.push_back(0);
                    answer.result = IDCANCEL;
                    return true;
                }
                EXPECT_EQ(static_cast<int>(afx::ModalKind::MessageBox), static_cast<int>(request.kind))
                    << "an unexpected modal request: " << request.text.GetString();
                texts.emplace_back(request.text.GetString());
                types.push_back(request.type);
                answer.result = IDOK;
                if (m_next < m_answers.size())
                    answer.result = m_answers[m_next++];
                return true;
            });
    }
    ~MessageLog() { afx::SetModalHook(std::move(m_previous)); }
    MessageLog(const MessageLog&) = delete;
    MessageLog& operator=(const MessageLog&) = delete;

    std::vector<std::string> texts;
    std::vector<UINT> types;
    // Dialogs are recorded as "dialog: " and their caption, and cancelled.
    bool cancelDialogs = false;

private:
    std::vector<int> m_answers;
    size_t m_next = 0;
    afx::ModalHook m_previous;
};
} // namespace quarnet::test
