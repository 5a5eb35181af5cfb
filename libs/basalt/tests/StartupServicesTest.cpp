// What a program sets up at start-up through the base library: its instance among several copies,
// the factories of its stored records, the run-later queue, its output redirection, the call trace
// of the outside stand-ins and the installation marker.

#include "afx/WinApp.h"
#include "basalt/CallTrace.h"
#include "basalt/IStreamText.h"
#include "basalt/Installation.h"
#include "basalt/MainAppProfileSentry.h"
#include "basalt/OStreamText.h"
#include "basalt/Persistent.h"
#include "basalt/ProgramMultiInstance.h"
#include "basalt/ProgramSettings.h"
#include "basalt/RedirectIOToFile.h"
#include "basalt/RunLaterQueue.h"
#include "testsupport/TempRoot.h"
#include "win/Admin.h"
#include "win/Exception.h"
#include "win/Registry.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>

using namespace quarnet;

TEST(ProgramMultiInstance, EachCopyTakesTheLowestFreeIndex)
{
    test::ScopedQuarnetRoot root;
    // Held by pointer so that it can end while the second copy goes on.
    auto first = std::make_unique<ProgramMultiInstance>(3);
    ProgramMultiInstance second(3);
    EXPECT_EQ(first->GetInstanceIndex(), 0);
    EXPECT_EQ(first->MakeInstanceName("Korvalis"), "Korvalis");
    EXPECT_EQ(second.GetInstanceIndex(), 1);
    // The suffix is the index plus one: index 1 gives _i2, while index 0 leaves the name as it is.
    EXPECT_EQ(second.MakeInstanceName("Korvalis"), "Korvalis_i2");
    EXPECT_EQ(second.GetStdOutFileName(), "stdout_i2.txt");
    {
        ProgramMultiInstance third(3);
        ProgramMultiInstance fourth(3); // every index taken: shares the last one
        EXPECT_EQ(third.GetInstanceIndex(), 2);
        EXPECT_EQ(fourth.GetInstanceIndex(), 2);
    }
    first.reset(); // the first copy ended: its index is free again
    ProgramMultiInstance again(3);
    // The second copy still holds index 1, so the new one fills the gap below it instead of
    // counting on.
    EXPECT_EQ(again.GetInstanceIndex(), 0);
}

TEST(ProgramMultiInstance, CountsRunningCopiesAndSharesTheFirstCopysProfile)
{
    test::ScopedQuarnetRoot root;
    auto first = std::make_unique<ProgramMultiInstance>(3);
    EXPECT_EQ(1, first->CountRunningInstances());
    EXPECT_FALSE(first->IsNextInstanceNeeded(1));
    // The argument is the number of copies wanted: with one running, a wish for 1 is met and a
    // wish for 2 needs another.
    EXPECT_TRUE(first->IsNextInstanceNeeded(2));
    ProgramMultiInstance second(3);
    EXPECT_EQ(&second, ProgramMultiInstance::Current());
    EXPECT_EQ(2, second.CountRunningInstances());
    EXPECT_FALSE(second.IsNextInstanceNeeded(2));
    EXPECT_TRUE(second.IsNextInstanceNeeded(3));
    // A number above the largest, 3, is refused outright and not cut down to 3, which would give
    // TRUE as on the line before.
    EXPECT_FALSE(second.IsNextInstanceNeeded(7)); // no more than the largest number
    first.reset();
    // The second copy keeps its index 1, so the count comes from the copies that run and not from
    // the highest index.
    EXPECT_EQ(1, second.CountRunningInstances());

    // The second copy's profile is "<name>_i2"; the sentry points it at the first copy's for its
    // lifetime.
    CWinApp app("Korvalis");
    app.m_pszProfileName = "Korvalis_i2";
    {
        MainAppProfileSentry sentry;
        EXPECT_STREQ("Korvalis", app.m_pszProfileName);
    }
    EXPECT_STREQ("Korvalis_i2", app.m_pszProfileName);
}

namespace
{
class Tagged : public IPersistent
{
public:
    int IsComposite() const override { return 1; }
    void SaveImpl(IOStream* s) const override
    {
        s->BeginRecordOut("value");
        s->WriteInt(value);
    }
    // Returning 0 tells that the record is not known; nothing has been read from the stream then.
    int LoadImpl(IIStream* s, const CString& name) override
    {
        if (name != "value")
            return 0;
        value = s->ReadInt();
        return 1;
    }
    int value = 0;
};
} // namespace

TEST(PersistentFactoryRegistry, RecordsComeBackAsObjectsOfTheirTag)
{
    EXPECT_EQ(IPersistentFactory::Find("test_tagged"), nullptr);
    {
        // The constructor registers the factory under its tag, and its end takes it out again, as
        // the last check of the test shows.
        CPersistentFactoryT<Tagged> factory("test_tagged");
        ASSERT_EQ(IPersistentFactory::Find("test_tagged"), &factory);
        // Unlike the keys of a settings profile, tags are compared with case.
        EXPECT_EQ(IPersistentFactory::Find("Test_tagged"), nullptr);

        COStreamText out;
        out.BeginRecordOut("test_tagged");
        out.BeginCompositeOut();
        out.BeginRecordOut("value");
        out.WriteInt(42);
        out.EndCompositeOut();
        CIStreamText in;
        in.OpenFromString(out.GetString(), "records");
        CString name;
        // This reads the tag into name, which then picks the factory; Create reads the rest of the
        // record into the new object, and the caller owns it.
        ASSERT_TRUE(in.BeginRecordIn(name));
        std::unique_ptr<IPersistent> object(IPersistentFactory::Create(IPersistentFactory::Find(name), &in, nullptr));
        ASSERT_NE(dynamic_cast<Tagged*>(object.get()), nullptr);
        EXPECT_EQ(static_cast<Tagged*>(object.get())->value, 42);

        // A second factory of the tag replaces the first; the first leaving does not remove it.
        auto replacement = std::make_unique<CPersistentFactoryT<Tagged>>("test_tagged");
        EXPECT_EQ(IPersistentFactory::Find("test_tagged"), replacement.get());
        // The tag now belongs to the replacement, so removal must compare the factory itself and
        // not just its tag. At the block's end the replacement goes first, and the older factory
        // does not come back.
        IPersistentFactory::Unregistry(&factory);
        EXPECT_EQ(IPersistentFactory::Find("test_tagged"), replacement.get());
    }
    EXPECT_EQ(IPersistentFactory::Find("test_tagged"), nullptr);
}

TEST(PersistentFactoryRegistry, ATruncatedRecordThrowsAndLeavesNothing)
{
    CPersistentFactoryT<Tagged> factory("test_truncated");
    CIStreamText in;
    // The text stops inside the value with two braces still open.
    in.OpenFromString("test_truncated\n{\n\tvalue int {", "truncated");
    CString name;
    ASSERT_TRUE(in.BeginRecordIn(name));
    bool threw = false;
    try
    {
        // If nothing is thrown, delete frees the object and the flag stays false, which fails the
        // test.
        delete IPersistentFactory::Create(&factory, &in, nullptr);
    }
    catch (CException* e)
    {
        e->Delete();
        threw = true;
    }
    EXPECT_TRUE(threw);
}

TEST(RunLaterQueue, KeepsWorkOnlyWhileItExists)
{
    int ran = 0;
    // Without a queue the work is refused and not kept for later. If it were kept, the total below
    // would be 12 and not 1 + 10 = 11.
    EXPECT_FALSE(CRunLaterQueue::Post([&] { ++ran; }));
    CRunLaterQueue::Create();
    EXPECT_TRUE(CRunLaterQueue::Post([&] { ++ran; }));
    EXPECT_TRUE(CRunLaterQueue::Post([&] { ran += 10; }));
    EXPECT_EQ(CRunLaterQueue::RunPending(), 2);
    EXPECT_EQ(ran, 11);
    EXPECT_TRUE(CRunLaterQueue::Post([&] { ran += 100; }));
    CRunLaterQueue::Dispose(); // waiting work is dropped
    // The queue is gone, so there is nothing to run, and the 100 is missing from the total.
    EXPECT_EQ(CRunLaterQueue::RunPending(), 0);
    EXPECT_EQ(ran, 11);
}

TEST(RedirectIOToFile, OutputGoesToTheFileAndComesBack)
{
    test::TempDir dir;
    const std::string path = dir.File("stdout.txt");
    {
        RedirectIOToFile redirect(path.c_str());
        ASSERT_TRUE(redirect.IsRedirected());
        std::printf("to the file\n");
        // Output to a file is buffered on stdout but not on stderr, so without the flush the
        // second line could land in the file before the first.
        std::fflush(stdout);
        std::fprintf(stderr, "errors too\n");
    }
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_EQ(text.str(), "to the file\nerrors too\n");

    // The capture must start before the redirection is tried, because the refusal is reported on
    // stderr.
    testing::internal::CaptureStderr();
    {
        RedirectIOToFile refused(dir.File("missing/folder/stdout.txt").c_str());
        EXPECT_FALSE(refused.IsRedirected());
    }
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("cannot be written"), std::string::npos) << said;
}

TEST(CallTrace, KeepsEntriesInOrder)
{
    // The trace is shared by the whole program, so entries left by earlier calls have to go first.
    ClearCallTrace();
    TraceCall("one");
    TraceCall("two");
    EXPECT_EQ(GetCallTrace(), (std::vector<CString>{"one", "two"}));
    ClearCallTrace();
    EXPECT_TRUE(GetCallTrace().empty());
}

TEST(Installation, MarkerNeedsTheMachineHive)
{
    test::ScopedQuarnetRoot root;
    EXPECT_TRUE(IsUserAnAdmin());
    EXPECT_FALSE(IsInstallationFinished("Co", "Prod"));
    EXPECT_TRUE(SetInstallationFinished("Co", "Prod", TRUE));
    EXPECT_TRUE(IsInstallationFinished("Co", "Prod"));
    // With the machine hive read-only the user no longer counts as an administrator. Setting the
    // marker fails and leaves the old value, which can still be read.
    win::SetHiveReadOnly(HKEY_LOCAL_MACHINE, true);
    EXPECT_FALSE(IsUserAnAdmin());
    EXPECT_FALSE(SetInstallationFinished("Co", "Prod", FALSE));
    EXPECT_TRUE(IsInstallationFinished("Co", "Prod"));
    // Made writable again both for the next step and for tests that run later in the same process.
    win::SetHiveReadOnly(HKEY_LOCAL_MACHINE, false);
    EXPECT_TRUE(SetInstallationFinished("Co", "Prod", FALSE));
    EXPECT_FALSE(IsInstallationFinished("Co", "Prod"));

    CString folder;
    EXPECT_TRUE(GetCommonAppDataFolder(folder, "Co", "Prod", "Logs", 1));
    EXPECT_EQ(folder, CString(root.Path().c_str()) + "/ProgramData/Co/Prod/Logs");
    // With 0 as the last argument a folder that is not there is reported as a failure.
    EXPECT_FALSE(GetCommonAppDataFolder(folder, "Co", "Prod", "Missing", 0));
}
