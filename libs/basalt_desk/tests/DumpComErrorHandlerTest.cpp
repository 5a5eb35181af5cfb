// COM errors of a module: logged and raised with their error object, and shown with their details.
#include "basalt_desk/DumpComErrorHandler.h"

#include "afx/Messages.h"
#include "basalt/ProgramLogger.h"
#include "com/BstrT.h"
#include "com/ComError.h"
#include "testsupport/ModalScript.h"
#include "testsupport/TempRoot.h"

#include <gtest/gtest.h>

#include <string>

using namespace quarnet;

namespace
{
// An error object with a description and a source, as a failed automation call leaves it.
IErrorInfo* MakeErrorInfo(const char* description, const char* source)
{
    ICreateErrorInfo* create = nullptr;
    if (FAILED(CreateErrorInfo(&create)))
        return nullptr;
    _bstr_t d(description), s(source);
    create->SetDescription(static_cast<OLECHAR*>(d));
    create->SetSource(static_cast<OLECHAR*>(s));
    IErrorInfo* info = nullptr;
    // QueryInterface adds a reference of its own, so the object lives on after create is released.
    // The caller receives that one reference.
    create->QueryInterface(IID_IErrorInfo, reinterpret_cast<void**>(&info));
    create->Release();
    return info;
}
} // namespace

TEST(DumpComErrorHandler, RaisesTheErrorWithItsObjectAndLogsIt)
{
    test::ScopedQuarnetRoot root;
    // Lines logged by earlier tests would upset the count of two below.
    CProgramLogger::ClearRecentLines();
    // One error without an error object and one with it, so both forms of the call are covered.
    const struct
    {
        HRESULT hr;
        bool withInfo;
    } cases[] = {{E_FAIL, false}, {E_INVALIDARG, true}};
    for (const auto& c : cases)
    {
        try
        {
            CDumpComErrorHandler::DumpAndRaiseComError(nullptr, c.hr,
                                                       c.withInfo ? MakeErrorInfo("Bad field name", "Word") : nullptr);
            // Reached only if the call returns normally, which it must not do.
            ADD_FAILURE() << "no exception";
        }
        catch (const _com_error& e)
        {
            EXPECT_EQ(c.hr, e.Error());
            const _bstr_t description = e.Description();
            const char* text = static_cast<const char*>(description); // null for an empty text
            // Without an error object the description has to be empty, not a system text for the
            // code.
            EXPECT_EQ(c.withInfo ? std::string("Bad field name") : std::string(), std::string(text ? text : ""));
        }
    }
    const auto lines = CProgramLogger::GetRecentLines();
    // One line for each case, in the order of the calls. The codes searched for are those of
    // E_FAIL and E_INVALIDARG.
    ASSERT_EQ(2u, lines.size());
    EXPECT_EQ("quarnet::CDumpComErrorHandler::DumpAndRaiseComError", lines[0].scope);
    EXPECT_NE(-1, lines[0].text.Find("0x80004005"));
    EXPECT_NE(-1, lines[1].text.Find("0x80070057"));
    EXPECT_NE(-1, lines[1].text.Find("Bad field name"));
    EXPECT_EQ(-1, lines[1].text.Find("\n")); // one line in the log
    CProgramLogger::ClearRecentLines();
}

TEST(DumpComErrorHandler, DialogShowsTheTextAndTheDetails)
{
    test::ModalScript script;
    script.MessageBox(IDOK);
    CDumpComErrorHandler::ShowDumpErrorDialog("Report server error has happened.",
                                              _com_error(E_FAIL, MakeErrorInfo("Lost connection", "Word")));
    ASSERT_EQ(1u, script.Requests().size());
    const CString& text = script.Requests()[0].text;
    // Position 0 means the message starts with the caller's text, then an empty line and the code.
    // The details below may stand anywhere after that.
    EXPECT_EQ(0, text.Find("Report server error has happened.\n\nError 0x80004005: "));
    EXPECT_NE(-1, text.Find("\nLost connection\nSource: Word"));
    // Masked, so the check covers the icon and leaves the box's buttons open.
    EXPECT_EQ(UINT(MB_ICONERROR), script.Requests()[0].type & MB_ICONERROR);
}
