// Objects of a server program reached from this process: starting the program on the first
// activation, its lifetime, a second client, values and objects that travel, window requests,
// and peers that misbehave.
#include "ProcessHelpers.h"
#include "servers/TestInterfaces.h"

#include "com/Activation.h"
#include "com/AtlCom.h"
#include "com/AtlDispatch.h"
#include "com/ComBSTR.h"
#include "com/ComPtr.h"
#include "com/ComUtil.h"
#include "com/ComVariant.h"
#include "com/Remote.h"
#include "com/Storage.h"
#include "win/Registry.h"

#include <algorithm>

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

using quarnet::test::ProcessAlive;
using quarnet::test::RunTestProgram;
using quarnet::test::WaitForProcessEnd;

namespace
{
// Registers the server program before each test by running it with /RegServer; activation starts
// it later as needed. Smart pointers local to a test body are destroyed before TearDown runs, so
// by the time it waits for the server processes, those references have been dropped.
class LocalServer : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_EQ(CoInitialize(nullptr), S_OK);
        ASSERT_EQ(RunTestProgram("com_test_server", {"/RegServer"}), 0);
    }
    void TearDown() override
    {
        // Every server this test started ends: on its own once its clients are gone, else killed.
        for (pid_t pid : m_servers)
            EXPECT_TRUE(WaitForProcessEnd(pid)) << "server " << pid << " did not end";
        CoUninitialize();
    }

    // Asks for the process id at once, so that TearDown can wait for the server even if the test
    // stops early. That request is itself a call to the server. On failure the pointer is empty,
    // which callers have to assert against.
    CComPtr<ITestServer> Create()
    {
        CComPtr<ITestServer> server;
        EXPECT_EQ(server.CoCreateInstance(CLSID_TestServer, nullptr, CLSCTX_LOCAL_SERVER), S_OK);
        int pid = 0;
        if (server && SUCCEEDED(server->get_ProcessId(&pid)))
            Remember(pid);
        return server;
    }
    // Several activations can reach the same process, so an id already recorded is not added
    // again.
    void Remember(pid_t pid)
    {
        if (std::find(m_servers.begin(), m_servers.end(), pid) == m_servers.end())
            m_servers.push_back(pid);
    }

    std::vector<pid_t> m_servers;
};

// A raw connection to the server's socket, for peers that do not follow the protocol.
int RawConnect()
{
    // Connects to a server that is already running; unlike activation, nothing here starts one.
    // Callers therefore hold a live object first.
    const CString path = quarnet::com::ClassSocketPath(CLSID_TestServer);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.GetString(), path.GetLength());
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
    {
        ::close(fd);
        return -1;
    }
    // Bounds each receive to 20 seconds. A server that keeps a bad connection open then shows up
    // as a receive error, which DroppedByServer reports as false, and the test does not hang.
    timeval timeout{20, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    return fd;
}

// Builds a 24-byte message header: four 32-bit fields at offsets 0, 4, 8 and 12 in the machine's
// byte order, with the last eight bytes left zero. The length counts only the payload after the
// header and is not checked against it, which lets tests announce sizes they never send.
std::vector<uint8_t> Header(uint32_t magic, uint32_t kind, uint32_t callId, uint32_t length)
{
    std::vector<uint8_t> bytes(24, 0);
    std::memcpy(&bytes[0], &magic, 4);
    std::memcpy(&bytes[4], &kind, 4);
    std::memcpy(&bytes[8], &callId, 4);
    std::memcpy(&bytes[12], &length, 4);
    return bytes;
}

// The opening message of a well-behaved peer: a header announcing 8 bytes, then the 4-byte version
// and the 4-byte process id.
std::vector<uint8_t> Hello()
{
    std::vector<uint8_t> bytes = Header(0x4D4F4351, 1, 0, 8);
    const uint32_t version = 1;
    const uint32_t pid = static_cast<uint32_t>(::getpid());
    bytes.insert(bytes.end(), reinterpret_cast<const uint8_t*>(&version),
                 reinterpret_cast<const uint8_t*>(&version) + 4);
    bytes.insert(bytes.end(), reinterpret_cast<const uint8_t*>(&pid), reinterpret_cast<const uint8_t*>(&pid) + 4);
    return bytes;
}

// Reads until the server closes the connection; false when it keeps it open.
bool DroppedByServer(int fd)
{
    // Whatever the server still sends before closing is read and thrown away; only the end of the
    // stream, a receive of 0 bytes, counts as dropped.
    char buffer[512];
    for (;;)
    {
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n == 0)
            return true;
        if (n < 0)
            return false; // timed out: still open
    }
}

// An object of this process that the server calls back.
class CAnswer : public CComObjectRootEx<CComMultiThreadModel>, public IDispatchImpl<CAnswer, ITestChild>
{
public:
    // The object answers both for its typed interface and for IDispatch. The test hands it over as
    // plain IDispatch, and the table below ties DISPID 1 to the Name getter.
    BEGIN_COM_MAP(CAnswer)
    COM_INTERFACE_ENTRY(ITestChild)
    COM_INTERFACE_ENTRY(IDispatch)
    END_COM_MAP()
    BEGIN_DISP_TABLE(CAnswer)
    DISP_TABLE_PROPGET(1, "Name", &CAnswer::get_Name)
    END_DISP_TABLE()
    STDMETHODIMP get_Name(BSTR* name) override
    {
        // Lets the test prove that the callback reached this very object, and how often.
        ++calls;
        *name = SysAllocString(u"42");
        return S_OK;
    }
    int calls = 0;
};
} // namespace

TEST_F(LocalServer, StartedOnFirstActivationAndEndsWithItsLastReference)
{
    CComPtr<ITestServer> server = Create();
    ASSERT_TRUE(server);
    int pid = 0;
    ASSERT_EQ(server->get_ProcessId(&pid), S_OK);
    // A different process id shows that the object does not live in the test's own process.
    EXPECT_NE(pid, static_cast<int>(::getpid()));

    // A second object returned by a method keeps the server alive on its own.
    CComPtr<ITestChild> child;
    ASSERT_EQ(server->CreateChild(CComBSTR("second"), &child), S_OK);
    // Only the child is held from here on. If the server counted just the object it was activated
    // for, it could end now and the next call would fail.
    server.Release();
    CComBSTR name;
    ASSERT_EQ(child->get_Name(&name), S_OK);
    EXPECT_TRUE(name == CComBSTR("second"));
    EXPECT_TRUE(ProcessAlive(pid));

    child.Release();
    EXPECT_TRUE(WaitForProcessEnd(pid));
}

TEST_F(LocalServer, SecondClientAttachesToTheRunningServer)
{
    CComPtr<ITestServer> server = Create();
    ASSERT_TRUE(server);
    int pid = 0;
    ASSERT_EQ(server->get_ProcessId(&pid), S_OK);
    // Taken before the other client runs, as the mark its count has to exceed.
    int before = 0;
    ASSERT_EQ(server->get_Calls(&before), S_OK);

    std::string output;
    ASSERT_EQ(RunTestProgram("com_test_client", {}, &output), 0);
    int otherPid = 0;
    int otherCalls = 0;
    // The client prints the server's process id and call count as two numbers; fewer than two
    // parsed means it failed to report.
    ASSERT_EQ(std::sscanf(output.c_str(), "%d %d", &otherPid, &otherCalls), 2) << output;
    EXPECT_EQ(otherPid, pid);
    EXPECT_GT(otherCalls, before);

    // Clients that end without letting go of an object or of a lock leave nothing held.
    ASSERT_EQ(RunTestProgram("com_test_client", {"--vanish"}, &output), 0);
    ASSERT_EQ(RunTestProgram("com_test_client", {"--lock"}, &output), 0);
    // This is the last reference of a living client. A reference or lock still counted for one of
    // the ended clients would keep the server running and make the wait fail.
    server.Release();
    EXPECT_TRUE(WaitForProcessEnd(pid));
}

TEST_F(LocalServer, ValuesArraysAndObjectsTravel)
{
    CComPtr<ITestServer> server = Create();
    ASSERT_TRUE(server);

    // An array of texts goes and comes back whole.
    SAFEARRAY* psa = SafeArrayCreateVector(VT_BSTR, 0, 2);
    LONG i = 0;
    // SafeArrayPutElement stores its own copy of the string, so the temporary may be destroyed at
    // the end of the statement.
    SafeArrayPutElement(psa, &i, CComBSTR("a.irx"));
    i = 1;
    // The two escaped bytes are one character in UTF-8, so the round trip also covers text outside
    // ASCII.
    SafeArrayPutElement(psa, &i, CComBSTR("b \xC2\xB0.irx"));
    CComVariant array;
    array.vt = VT_ARRAY | VT_BSTR;
    // The VARIANT now owns the array and destroys it with itself, so there is no separate destroy
    // call.
    array.parray = psa;
    CComVariant back;
    ASSERT_EQ(server->Echo(array, &back), S_OK);
    ASSERT_EQ(back.vt, VT_ARRAY | VT_BSTR);
    LONG lower = -1;
    LONG upper = -1;
    SafeArrayGetLBound(back.parray, 1, &lower);
    SafeArrayGetUBound(back.parray, 1, &upper);
    EXPECT_EQ(lower, 0);
    EXPECT_EQ(upper, 1);
    BSTR second = nullptr;
    i = 1;
    // The element comes back as a copy that belongs to the caller, hence the SysFreeString below.
    ASSERT_EQ(SafeArrayGetElement(back.parray, &i, &second), S_OK);
    EXPECT_STREQ(quarnet::com::StringFromBstr(second), "b \xC2\xB0.irx");
    SysFreeString(second);

    // An object of this process goes as a reference and comes back as itself.
    CComObject<CAnswer>* answer = nullptr;
    ASSERT_EQ(CComObject<CAnswer>::CreateInstance(&answer), S_OK);
    // CreateInstance returns an object with a reference count of zero; this pointer takes the
    // first reference. The raw pointer stays usable for reading the call count as long as this one
    // lives.
    CComPtr<IDispatch> local(answer);
    CComVariant object(local.p);
    CComVariant returned;
    ASSERT_EQ(server->Echo(object, &returned), S_OK);
    ASSERT_EQ(returned.vt, VT_DISPATCH);
    // Compares the identity of the two objects, so a wrapper that merely forwards to the local
    // object would not pass.
    EXPECT_TRUE(local.IsEqualObject(returned.pdispVal));

    // The server calls back into this process while this thread waits for its answer.
    int value = 0;
    ASSERT_EQ(server->CallBack(local, &value), S_OK);
    // The local object answers with the text "42", and the server hands it back as a number.
    EXPECT_EQ(value, 42);
    EXPECT_EQ(answer->calls, 1);

    // A storage of this process is filled by the server and read back there.
    CComPtr<IStorage> storage;
    ASSERT_EQ(StgCreateDocfile(nullptr, STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0, &storage), S_OK);
    ASSERT_EQ(server->FillStorage(storage, CComBSTR("thermogram")), S_OK);
    CComPtr<IStream> data;
    // Opened directly on the local storage, so the bytes found here show that the server's writes
    // arrived in this process.
    ASSERT_EQ(storage->OpenStream(u"Data", nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, 0, &data), S_OK);
    OLECHAR text[16] = {};
    ULONG got = 0;
    ASSERT_EQ(data->Read(text, sizeof text, &got), S_OK);
    // Ten characters of two bytes each make 20. The buffer holds 16 zeroed characters, so the text
    // stays terminated for the comparison below.
    EXPECT_EQ(got, 20u);
    EXPECT_EQ(std::u16string(text), u"thermogram");
    CComBSTR read;
    ASSERT_EQ(server->ReadStorage(storage, &read), S_OK);
    EXPECT_TRUE(read == CComBSTR("thermogram"));
}

TEST_F(LocalServer, FailuresCarryTheirTextsAcross)
{
    CComPtr<ITestServer> server = Create();
    ASSERT_TRUE(server);
    EXPECT_EQ(server->Fail(CComBSTR("No access to the camera.")), E_ACCESSDENIED);
    IErrorInfo* info = nullptr;
    // Error objects are kept per thread, so this one is fetched before any further call can
    // replace it.
    ASSERT_EQ(GetErrorInfo(0, &info), S_OK);
    BSTR description = nullptr;
    info->GetDescription(&description);
    EXPECT_STREQ(quarnet::com::StringFromBstr(description), "No access to the camera.");
    SysFreeString(description);
    info->Release();

    CComQIPtr<ISupportErrorInfo> support(server.p);
    ASSERT_TRUE(support);
    EXPECT_EQ(support->InterfaceSupportsErrorInfo(IID_ITestServer), S_OK);

    // The late-bound form reports the same failure as an exception with its code.
    CComQIPtr<IDispatch> dispatch(server.p);
    CComVariant text("denied");
    DISPPARAMS params{&text, nullptr, 1, 0};
    EXCEPINFO excep{};
    // With a single argument the reversed order of the array plays no part. The return value says
    // only that the member failed; its own code is in scode.
    EXPECT_EQ(dispatch->Invoke(10, IID_NULL, 0, DISPATCH_METHOD, &params, nullptr, &excep, nullptr), DISP_E_EXCEPTION);
    EXPECT_EQ(excep.scode, E_ACCESSDENIED);
    EXPECT_STREQ(quarnet::com::StringFromBstr(excep.bstrDescription), "denied");
    quarnet::com::ClearExcepInfo(&excep);

    // A member that throws is a faulty server's answer; the server lives on.
    EXPECT_EQ(server->Throw(), RPC_E_SERVERFAULT);
    int pid = 0;
    EXPECT_EQ(server->get_ProcessId(&pid), S_OK);
    EXPECT_GT(pid, 0);
}

TEST_F(LocalServer, WindowRequestsAreDoneByTheProcessThatOwnsTheWindow)
{
    CComPtr<ITestServer> server = Create();
    ASSERT_TRUE(server);
    int pid = 0;
    server->get_ProcessId(&pid);
    LONG_PTR value = 0;
    ASSERT_EQ(server->get_MainWnd(&value), S_OK);
    const HWND hwnd = reinterpret_cast<HWND>(value);
    // The handle was obtained from the server, so its owner must be the server's process and not
    // this one.
    EXPECT_EQ(quarnet::com::ProcessOfWindow(hwnd), static_cast<DWORD>(pid));

    LONG iconic = 0;
    ASSERT_EQ(quarnet::com::ActOnWindow(hwnd, quarnet::com::WindowAction::IsIconic, 0, &iconic), S_OK);
    // The window starts out minimised, which gives the later check for 0 something to prove.
    EXPECT_EQ(iconic, 1);
    ASSERT_EQ(quarnet::com::ActOnWindow(hwnd, quarnet::com::WindowAction::ShowWindow, 9, nullptr), S_OK);
    ASSERT_EQ(quarnet::com::ActOnWindow(hwnd, quarnet::com::WindowAction::SetForeground, 0, nullptr), S_OK);
    ASSERT_EQ(quarnet::com::ActOnWindow(hwnd, quarnet::com::WindowAction::IsIconic, 0, &iconic), S_OK);
    EXPECT_EQ(iconic, 0);
    CComBSTR state;
    ASSERT_EQ(server->get_WindowState(&state), S_OK);
    // The server lists the requests in the order they were carried out. The 9 is the argument
    // passed above, and the two IsIconic queries leave no entry.
    EXPECT_TRUE(state == CComBSTR("show 9;foreground;"));

    // A window of no reachable process.
    EXPECT_EQ(quarnet::com::ActOnWindow(reinterpret_cast<HWND>(uintptr_t(0x7FFFFFF0ull << 32 | 1)),
                                        quarnet::com::WindowAction::IsIconic, 0, &iconic),
              E_HANDLE);
}

TEST_F(LocalServer, PeersSendingDamagedMessagesAreDroppedAndOthersServed)
{
    CComPtr<ITestServer> server = Create();
    ASSERT_TRUE(server);

    struct Case
    {
        const char* name;
        // Whether the peer completes the opening exchange first. Without it, the damaged bytes are
        // the first thing the server sees on the connection.
        bool hello;
        std::vector<uint8_t> bytes;
    };
    // Announces 6 bytes and sends all 6, so the server has the complete message and must reject
    // its content, not wait for more.
    std::vector<uint8_t> truncatedCall = Header(0x4D4F4351, 3, 7, 6);
    truncatedCall.insert(truncatedCall.end(), {1, 2, 3, 4, 5, 6});
    std::vector<uint8_t> strayRelease = Header(0x4D4F4351, 5, 0, 12);
    strayRelease.insert(strayRelease.end(), 12, 0xEE);
    // The gigabyte is announced but never sent. The server has to refuse on the header alone; if
    // it waited for the payload, the connection would stay open and the receive would time out.
    const Case cases[] = {
        {"wrong magic", false, Header(0x12345678, 1, 0, 0)},
        {"something before the hello", false, Header(0x4D4F4351, 3, 1, 0)},
        {"a payload of one gigabyte announced", true, Header(0x4D4F4351, 3, 1, 1u << 30)},
        {"a call too short to name its object", true, truncatedCall},
        {"a release of an object never given", true, strayRelease},
        {"an answer to nothing asked", true, Header(0x4D4F4351, 4, 99, 0)},
        {"an unknown kind", true, Header(0x4D4F4351, 77, 0, 0)},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const int fd = RawConnect();
        ASSERT_GE(fd, 0);
        if (c.hello)
        {
            const std::vector<uint8_t> hello = Hello();
            // MSG_NOSIGNAL turns a write to a closed connection into an error return; otherwise
            // SIGPIPE could end the whole test program.
            ASSERT_EQ(::send(fd, hello.data(), hello.size(), MSG_NOSIGNAL), static_cast<ssize_t>(hello.size()));
            char welcome[24];
            ASSERT_EQ(::recv(fd, welcome, sizeof welcome, MSG_WAITALL), 24);
            uint32_t length = 0;
            // The reply carries its payload length at offset 12, like the headers built here.
            // Reading the reply whole confirms that the hello was answered before the damaged
            // bytes go out.
            std::memcpy(&length, welcome + 12, 4);
            std::vector<char> rest(length);
            ASSERT_EQ(::recv(fd, rest.data(), length, MSG_WAITALL), static_cast<ssize_t>(length));
        }
        ::send(fd, c.bytes.data(), c.bytes.size(), MSG_NOSIGNAL);
        EXPECT_TRUE(DroppedByServer(fd));
        ::close(fd);
        // The server still serves its real client, and new ones.
        int pid = 0;
        // Made on the connection opened before the loop, so each damaged peer is shown to leave it
        // working.
        EXPECT_EQ(server->get_ProcessId(&pid), S_OK);
    }
    CComPtr<ITestServer> another = Create();
    ASSERT_TRUE(another);
    int calls = 0;
    EXPECT_EQ(another->get_Calls(&calls), S_OK);
}

TEST_F(LocalServer, MissingRegistrationOrProgramIsReported)
{
    CComPtr<IDispatch> none;
    static const CLSID unknown = {0x5E0B8C61, 0x2F6A, 0x4C33, {0x9B, 0x1E, 0x7A, 0x1D, 0x0C, 0x2E, 0x4F, 0x99}};
    // Has to run before the key below is written, because the same class id then counts as
    // registered.
    EXPECT_EQ(none.CoCreateInstance(unknown, nullptr, CLSCTX_LOCAL_SERVER), REGDB_E_CLASSNOTREG);

    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKey(HKEY_CLASSES_ROOT, "CLSID\\{5E0B8C61-2F6A-4C33-9B1E-7A1D0C2E4F99}\\LocalServer32", &key), 0);
    const char missing[] = "/nonexistent/quarnet/server";
    // The size includes the terminating zero, as REG_SZ data requires.
    RegSetValueEx(key, "", 0, REG_SZ, reinterpret_cast<const BYTE*>(missing), sizeof missing);
    RegCloseKey(key);
    // The same activation now finds a registration but no program to start, and the different code
    // tells the two causes apart.
    EXPECT_EQ(none.CoCreateInstance(unknown, nullptr, CLSCTX_LOCAL_SERVER), CO_E_SERVER_EXEC_FAILURE);
}
