#pragma once
// While the program runs in a test, its standard output and error (the test's failure messages
// too) go to the program's own output log; once it has ended they are told again here.

#include <gtest/gtest.h>

#include <iostream>

namespace quarnet::test
{
inline void TellFailuresAgain()
{
    const ::testing::TestResult* result = ::testing::UnitTest::GetInstance()->current_test_info()->result();
    for (int i = 0; i < result->total_part_count(); ++i)
        if (result->GetTestPartResult(i).failed())
            std::cerr << result->GetTestPartResult(i).file_name() << ":" << result->GetTestPartResult(i).line_number()
                      << ": " << result->GetTestPartResult(i).message() << std::endl;
}

// A test whose failures are told again at its end.
class ProgramTest : public ::testing::Test
{
protected:
    void TearDown() override { TellFailuresAgain(); }
};
} // namespace quarnet::test
