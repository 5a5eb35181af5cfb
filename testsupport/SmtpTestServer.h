#pragma once
// An SMTP server for tests on 127.0.0.1: Debian's python3-aiosmtpd run by the system's Python as a
// child process, with a login, and either without TLS or with STARTTLS (which it then requires
// before a login). Its certificate for 127.0.0.1 is signed by an authority
// of its own, made with the openssl tool at the start (CaFile()). Each e-mail it receives is kept as
// "<n>.eml" (the message as sent) and "<n>.meta" ("from=", "to=" and "login=" lines) in its folder;
// every login attempt adds a line to "auth.log". Start answers false with why when the system's
// Python, aiosmtpd or openssl is missing. Header only: no library of the tree needs it.

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace quarnet::test
{
// A port on 127.0.0.1 that nothing listens on at the moment of asking.
inline int FreeLoopbackPort()
{
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0)
        return 0;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    int port = 0;
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0 &&
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    close(fd);
    return port;
}

class SmtpTestServer
{
public:
    static constexpr const char* kPython = "/usr/bin/python3";

    enum class Tls
    {
        None,
        StartTls,
    };

    SmtpTestServer(std::string login, std::string password, Tls tls = Tls::None)
        : m_login(std::move(login)), m_password(std::move(password)), m_tls(tls)
    {
    }
    ~SmtpTestServer() { Stop(); }
    SmtpTestServer(const SmtpTestServer&) = delete;
    SmtpTestServer& operator=(const SmtpTestServer&) = delete;

    // Starts the server in a folder of its own; false with Why() when it cannot run here.
    bool Start()
    {
        if (access(kPython, X_OK) != 0)
            return Fail("the system's Python (/usr/bin/python3) is missing");
        char pattern[] = "/tmp/smtp-test-XXXXXX";
        if (!mkdtemp(pattern))
            return Fail("no temporary folder");
        m_folder = pattern;
        const std::string script = m_folder + "/server.py";
        std::ofstream(script) << kScript;
        m_port = FreeLoopbackPort();
        int input[2], output[2];
        if (m_port == 0 || pipe(input) != 0 || pipe(output) != 0)
            return Fail("no port or pipe");
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, input[0], 0);
        posix_spawn_file_actions_adddup2(&actions, output[1], 1);
        posix_spawn_file_actions_addclose(&actions, input[1]);
        posix_spawn_file_actions_addclose(&actions, output[0]);
        const std::string port = std::to_string(m_port);
        std::string mode = m_tls == Tls::StartTls ? "starttls" : "none";
        std::vector<char*> argv{const_cast<char*>(kPython),
                                const_cast<char*>(script.c_str()),
                                const_cast<char*>(m_folder.c_str()),
                                const_cast<char*>(port.c_str()),
                                const_cast<char*>(m_login.c_str()),
                                const_cast<char*>(m_password.c_str()),
                                mode.data(),
                                nullptr};
        const int spawned = posix_spawn(&m_pid, kPython, &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        close(input[0]);
        close(output[1]);
        m_input = input[1];
        m_output = output[0];
        if (spawned != 0)
        {
            m_pid = 0;
            return Fail("the system's Python cannot be started");
        }
        const std::string line = ReadLine(20000);
        if (line == "READY")
            return true;
        Stop();
        return Fail(line == "NOAIOSMTPD"  ? "python3-aiosmtpd is not installed"
                    : line == "NOOPENSSL" ? "the openssl tool is missing or failed"
                                          : "the SMTP server did not start (" + line + ")");
    }

    void Stop()
    {
        if (m_input >= 0)
            close(m_input);
        m_input = -1;
        if (m_pid > 0)
        {
            // Closing its input ends the server; a server that hangs is ended after a while.
            int status = 0;
            for (int i = 0; i < 100 && waitpid(m_pid, &status, WNOHANG) == 0; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            if (waitpid(m_pid, &status, WNOHANG) == 0)
            {
                kill(m_pid, SIGKILL);
                waitpid(m_pid, &status, 0);
            }
            m_pid = 0;
        }
        if (m_output >= 0)
            close(m_output);
        m_output = -1;
        if (!m_folder.empty())
        {
            std::error_code ignored;
            std::filesystem::remove_all(m_folder, ignored);
            m_folder.clear();
        }
    }

    int Port() const { return m_port; }
    const std::string& Why() const { return m_why; }
    // The authority that signed the server's certificate (PEM).
    std::string CaFile() const { return m_folder + "/ca.pem"; }
    // One line a login attempt: "tls=1" when it came over TLS, "tls=0" when not.
    std::string LoginLog() const { return ReadFile(m_folder + "/auth.log"); }
    int LoginAttempts() const
    {
        const std::string log = LoginLog();
        return static_cast<int>(std::count(log.begin(), log.end(), '\n'));
    }

    // The number of e-mails received so far.
    int Count() const
    {
        int n = 0;
        while (std::filesystem::exists(m_folder + "/" + std::to_string(n + 1) + ".meta"))
            ++n;
        return n;
    }
    // Waits until count e-mails arrived; false when the time ran out.
    bool WaitFor(int count, int milliseconds = 20000) const
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
        while (Count() < count)
        {
            if (std::chrono::steady_clock::now() > end)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return true;
    }
    // The n-th e-mail (from 1) as sent, and its envelope lines.
    std::string Message(int n) const { return ReadFile(m_folder + "/" + std::to_string(n) + ".eml"); }
    std::string Meta(int n) const { return ReadFile(m_folder + "/" + std::to_string(n) + ".meta"); }

private:
    static std::string ReadFile(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    bool Fail(std::string why)
    {
        m_why = std::move(why);
        return false;
    }

    std::string ReadLine(int milliseconds)
    {
        std::string line;
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
        while (std::chrono::steady_clock::now() < end)
        {
            pollfd wait{m_output, POLLIN, 0};
            if (poll(&wait, 1, 100) <= 0)
                continue;
            char c = 0;
            const ssize_t n = read(m_output, &c, 1);
            if (n <= 0)
                break;
            if (c == '\n')
                return line;
            line += c;
        }
        return line;
    }

    // Writes "<n>.eml" before "<n>.meta", so a counted e-mail is complete.
    static constexpr const char* kScript = R"PY(
import sys, warnings, logging, ssl, subprocess
# A login without TLS and handshakes the client refuses are what some tests want; the server's
# warnings and tracebacks about them are noise.
warnings.simplefilter("ignore")
logging.disable(logging.CRITICAL)
try:
    from aiosmtpd.controller import Controller
    from aiosmtpd.smtp import AuthResult, LoginPassword
except ImportError:
    print("NOAIOSMTPD", flush=True)
    sys.exit(3)
folder, port, user, password, mode = sys.argv[1], int(sys.argv[2]), sys.argv[3], sys.argv[4], sys.argv[5]

# An authority of the test's own and a certificate for 127.0.0.1 signed by it.
def openssl(*args):
    subprocess.run(("openssl",) + args, cwd=folder, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
try:
    with open(folder + "/server.ext", "w") as f:
        f.write("subjectAltName=IP:127.0.0.1,DNS:localhost\nbasicConstraints=CA:FALSE\n")
    openssl("req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
            "-keyout", "ca.key", "-out", "ca.pem", "-days", "2", "-subj", "/CN=Test Mail Authority")
    openssl("req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
            "-keyout", "server.key", "-out", "server.csr", "-subj", "/CN=127.0.0.1")
    openssl("x509", "-req", "-in", "server.csr", "-CA", "ca.pem", "-CAkey", "ca.key", "-CAcreateserial",
            "-out", "server.pem", "-days", "2", "-extfile", "server.ext")
except (OSError, subprocess.CalledProcessError):
    print("NOOPENSSL", flush=True)
    sys.exit(4)
context = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
context.load_cert_chain(folder + "/server.pem", folder + "/server.key")

class Keeper:
    def __init__(self):
        self.count = 0
    async def handle_DATA(self, server, session, envelope):
        self.count += 1
        base = "%s/%d" % (folder, self.count)
        with open(base + ".eml", "wb") as f:
            f.write(envelope.original_content or b"")
        login = session.auth_data.login.decode() if session.auth_data else ""
        with open(base + ".meta.tmp", "w") as f:
            f.write("from=%s\nto=%s\nlogin=%s\n" % (envelope.mail_from, ",".join(envelope.rcpt_tos), login))
        import os
        os.rename(base + ".meta.tmp", base + ".meta")
        return "250 OK"

def check(server, session, envelope, mechanism, auth_data):
    with open(folder + "/auth.log", "a") as f:
        f.write("tls=%d\n" % (1 if session.ssl else 0))
    ok = isinstance(auth_data, LoginPassword) and auth_data.login.decode() == user and auth_data.password.decode() == password
    return AuthResult(success=ok, handled=False, auth_data=auth_data if ok else None)

options = dict(authenticator=check, auth_required=bool(user))
if mode == "starttls":
    options.update(tls_context=context, require_starttls=True, auth_require_tls=True)
else:
    options.update(auth_require_tls=False)
controller = Controller(Keeper(), hostname="127.0.0.1", port=port, **options)
controller.start()
print("READY", flush=True)
sys.stdin.read()
controller.stop()
)PY";

    std::string m_login;
    std::string m_password;
    Tls m_tls;
    std::string m_folder;
    std::string m_why;
    int m_port = 0;
    pid_t m_pid = 0;
    int m_input = -1;
    int m_output = -1;
};
} // namespace quarnet::test
