// The main of every test program: Qt runs offscreen, and the process gets a temporary
// QUARNET_ROOT of its own unless the caller chose one, so no test touches a user's files.
//
// CTest runs each program a few times, each run taking a share of the tests, so a fault that
// stops the process must still say which test it belongs to: a sanitizer report names the test
// that was running, and leaks found at the end are traced to their tests by running each test
// of the run again alone.
#include "testsupport/TempRoot.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#define QUARNET_TEST_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QUARNET_TEST_SANITIZED 1
#endif
#endif

#ifdef QUARNET_TEST_SANITIZED
#include <sanitizer/common_interface_defs.h>
#include <sanitizer/lsan_interface.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;
#endif

namespace
{
#ifdef QUARNET_TEST_SANITIZED
// Set in the environment of a test run again alone to find a leak.
constexpr const char* kAloneMarker = "QUARNET_TEST_ALONE_FOR_LEAKS";

std::string FullName(const testing::TestInfo& info)
{
    return std::string(info.test_suite_name()) + "." + info.name();
}

void NameRunningTest()
{
    if (const testing::TestInfo* info = testing::UnitTest::GetInstance()->current_test_info())
        std::fprintf(stderr, "\n[  CRASHED ] %s (the sanitizer stopped the program in this test)\n",
                     FullName(*info).c_str());
    else
        std::fprintf(stderr, "\n[  CRASHED ] outside any test (set-up or tear-down of the program)\n");
    std::fflush(stderr);
}

// The tests this process ran, by full name.
std::vector<std::string> TestsThatRan()
{
    std::vector<std::string> names;
    const testing::UnitTest& unit = *testing::UnitTest::GetInstance();
    for (int s = 0; s < unit.total_test_suite_count(); ++s)
    {
        const testing::TestSuite& suite = *unit.GetTestSuite(s);
        for (int t = 0; t < suite.total_test_count(); ++t)
            if (suite.GetTestInfo(t)->should_run())
                names.push_back(FullName(*suite.GetTestInfo(t)));
    }
    return names;
}

// Runs one test alone in a new process of this program (without the sharding and the filter of
// this run); true when that process ends cleanly, leak check included.
bool RunsCleanAlone(const std::string& program, const std::string& test)
{
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e)
        if (std::strncmp(*e, "GTEST_", 6) != 0)
            env.emplace_back(*e);
    // The test alone reports its leak and stops there, without looking for the leak's test again.
    env.emplace_back(std::string(kAloneMarker) + "=1");
    std::vector<char*> envp;
    for (std::string& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string filter = "--gtest_filter=" + test;
    std::string path = program;
    char* argv[] = {path.data(), filter.data(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, path.c_str(), &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0)
        return true; // cannot tell; the leak report above still fails the run
    int status = 0;
    while (waitpid(pid, &status, 0) < 0)
    {
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// After all tests passed: leaks fail the run, each leaking test named.
int CheckLeaks(int result)
{
    if (std::getenv(kAloneMarker) || __lsan_do_recoverable_leak_check() == 0)
        return result;
    std::fprintf(stderr, "\nLeaks were found; running each test of this run alone to find their tests.\n");
    std::fflush(stderr);
    int named = 0;
    for (const std::string& test : TestsThatRan())
        if (!RunsCleanAlone("/proc/self/exe", test))
        {
            std::fprintf(stderr, "[  LEAKED  ] %s\n", test.c_str());
            std::fflush(stderr);
            ++named;
        }
    if (named == 0)
        std::fprintf(stderr, "[  LEAKED  ] no test leaks alone: the leak comes from tests run together\n");
    std::fflush(stdout);
    std::fflush(stderr);
    // The report has been printed: the checker's own report at exit would only repeat it.
    std::_Exit(1);
}
#endif
} // namespace

int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    std::unique_ptr<quarnet::test::ScopedQuarnetRoot> root;
    if (!std::getenv("QUARNET_ROOT"))
        root = std::make_unique<quarnet::test::ScopedQuarnetRoot>();
    testing::InitGoogleTest(&argc, argv);
#ifdef QUARNET_TEST_SANITIZED
    __sanitizer_set_death_callback(NameRunningTest);
#endif
    int result = RUN_ALL_TESTS();
#ifdef QUARNET_TEST_SANITIZED
    if (result == 0)
    {
        root.reset();
        result = CheckLeaks(result);
    }
#endif
    return result;
}
