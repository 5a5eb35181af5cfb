// The program log: lines under their scope, in memory and in the log file of the user.
#include "basalt/ProgramLogger.h"

#include "testsupport/TempRoot.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

using namespace quarnet;

// Sends two lines through one logger below a temporary root, then looks for them in the list of
// recent lines and in the program.log found under that root. The list is reached by static calls
// and so shared between tests: it is cleared first, to make the count of two exact, and again at
// the end.
TEST(ProgramLogger, LinesKeepTheirScopeInMemoryAndInTheFile)
{
    test::ScopedQuarnetRoot root;
    CProgramLogger::ClearRecentLines();
    const CProgramLogger logger("quarnet::CWordConnect::OnConnection");
    logger.Log("Addin loaded. Word version = %s, Addin version = %u.%u.%u.", "16.0", 7u, 5u, 237u);
    logger.LogText("100% done"); // no formatting of a plain text
    const auto lines = CProgramLogger::GetRecentLines();
    ASSERT_EQ(2u, lines.size());
    EXPECT_EQ("quarnet::CWordConnect::OnConnection", lines[0].scope);
    EXPECT_EQ("Addin loaded. Word version = 16.0, Addin version = 7.5.237.", lines[0].text);
    EXPECT_EQ("100% done", lines[1].text);

    std::string found;
    // The search covers the whole tree, so the test does not depend on the folder the log lies in.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root.Path()))
        if (entry.path().filename() == "program.log")
            found = entry.path().string();
    ASSERT_FALSE(found.empty());
    std::ifstream in(found);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_NE(std::string::npos,
              text.str().find("quarnet::CWordConnect::OnConnection: Addin loaded. Word version = 16.0, Addin version "
                              "= 7.5.237.\r\n"));
    CProgramLogger::ClearRecentLines();
}
