/*
 * Starts the server program as a child process on a loopback port chosen by the system, waits
 * until the server reports that port, and ends the child when the object goes away. The
 * constructor makes a temporary log file for the child's standard error and a pipe for its
 * standard output, then forks and execs. It reads the pipe until one full line arrives and takes
 * the port from the text after that line's last colon. running() reaps the child with a
 * non-blocking waitpid and records its exit code in status_. stop() builds on running(), and pid_
 * is -1 once the child has been reaped.
 */
#include "tests/support/TdsServerProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace testsupport {

namespace {

// How long the constructor waits for the first output line. The remaining time is recomputed
// before each poll, so several partial reads share one deadline.
constexpr auto kStartTimeout = std::chrono::seconds(30);
// How long stop() waits after SIGTERM before it sends SIGKILL.
constexpr auto kStopTimeout = std::chrono::seconds(10);

// Maps a waitpid status to one number. A normal exit gives its exit code, a signal gives 128 plus
// the signal number (SIGTERM, 15, gives 143), and any other status gives -1.
int exitCode(int status) {
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return -1;
}

}  // namespace

std::string TdsServerProcess::program() {
    return QOR28_SERVER_PROGRAM;
}

TdsServerProcess::TdsServerProcess(const std::filesystem::path& databaseFile,
                                   std::vector<std::string> arguments) {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "qor28-server-log-XXXXXX").string();
    // mkstemp fills in the XXXXXX in place, so pattern holds the real file name afterwards. The
    // descriptor becomes the child's standard error.
    int logFd = ::mkstemp(pattern.data());
    if (logFd < 0) throw std::runtime_error("cannot create the server's log file");
    logFile_ = pattern;
    int fds[2];
    // O_CLOEXEC keeps both pipe ends out of the exec'd program. The dup2 copies in the child do
    // not carry the flag, so only the copy on standard output survives exec.
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        ::close(logFd);
        throw std::runtime_error("cannot create a pipe for the server");
    }
    // Port 0 lets the system pick a free port, which the server then reports on its first output
    // line.
    std::vector<std::string> argv = {program(), databaseFile.string(), "--listen", "127.0.0.1:0"};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    pid_ = ::fork();
    // Only the child takes this branch: it points standard output at the pipe and standard error
    // at the log file before exec.
    if (pid_ == 0) {
        // A test that dies without its destructors leaves no server behind.
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        ::dup2(fds[1], STDOUT_FILENO);
        ::dup2(logFd, STDERR_FILENO);
        // execv needs a null-terminated array of writable char pointers. If exec fails, the child
        // leaves with exit code 127.
        std::vector<char*> args;
        for (std::string& a : argv) args.push_back(a.data());
        args.push_back(nullptr);
        ::execv(args[0], args.data());
        ::_exit(127);
    }
    ::close(fds[1]);
    ::close(logFd);
    // The parent keeps only the read end. The write end is closed above, so reads see end of file
    // once the child exits.
    stdoutPipe_ = fds[0];
    // Checked only after the descriptors have been closed and the read end stored.
    if (pid_ < 0) throw std::runtime_error("cannot start " + program());

    // The first line on standard output names the port once the server listens.
    std::string line;
    auto deadline = std::chrono::steady_clock::now() + kStartTimeout;
    // Reads until a newline appears. A poll timeout, a poll error, end of file or a read error
    // ends the loop with whatever text was gathered, and the check below then refuses incomplete
    // text.
    while (line.find('\n') == std::string::npos) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        pollfd p{stdoutPipe_, POLLIN, 0};
        if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) <= 0) break;
        char buffer[256];
        ssize_t n = ::read(stdoutPipe_, buffer, sizeof buffer);
        if (n <= 0) break;
        line.append(buffer, static_cast<std::size_t>(n));
    }
    std::size_t colon = line.rfind(':');
    if (line.find("listening on") == std::string::npos || colon == std::string::npos) {
        // Stopping first also sets status_, so the message shows the exit code when the server
        // quit on its own. The log is appended so the server's own error text is included.
        stop();
        throw std::runtime_error("qor28-server did not start (exit status " +
                                 std::to_string(status_) + "): " + line + log());
    }
    // stoi skips leading whitespace and stops at the first non-digit, so the trailing newline does
    // no harm.
    port_ = static_cast<std::uint16_t>(std::stoi(line.substr(colon + 1)));
}

TdsServerProcess::~TdsServerProcess() {
    // The child is stopped and reaped before the pipe and log file it writes to are closed and
    // removed.
    stop();
    if (stdoutPipe_ >= 0) ::close(stdoutPipe_);
    std::error_code ec;
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::filesystem::remove(logFile_, ec);
}

std::string TdsServerProcess::dataSource() const {
    return "127.0.0.1," + std::to_string(port_);
}

std::string TdsServerProcess::connectionString(const std::string& login,
                                               const std::string& password) const {
    return "Provider=SQLOLEDB.1;Password=" + password +
           ";Persist Security Info=True;User ID=" + login +
           ";Initial Catalog=QOR;Data Source=" + dataSource();
}

std::string TdsServerProcess::log() const {
    std::ifstream in(logFile_);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

bool TdsServerProcess::running() {
    // pid_ is -1 before a fork and after reaping, and negative after a failed fork, so all three
    // report not running.
    if (pid_ <= 0) return false;
    int status = 0;
    // With WNOHANG, waitpid returns 0 while the child runs. Only a return equal to pid_ means it
    // ended; status_ is then stored and pid_ cleared so the child is never waited for twice. An
    // error return (-1) counts as still running.
    pid_t done = ::waitpid(pid_, &status, WNOHANG);
    if (done == pid_) {
        status_ = exitCode(status);
        pid_ = -1;
        return false;
    }
    return true;
}

int TdsServerProcess::stop() {
    // Once the child has been reaped, later calls return the stored code without sending a signal.
    if (!running()) return status_;
    ::kill(pid_, SIGTERM);
    auto deadline = std::chrono::steady_clock::now() + kStopTimeout;
    // Polls every 20 ms. Past the deadline it sends SIGKILL and then uses a blocking wait, because
    // a killed process must end.
    while (running()) {
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(pid_, SIGKILL);
            int status = 0;
            ::waitpid(pid_, &status, 0);
            status_ = exitCode(status);
            pid_ = -1;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return status_;
}

}  // namespace testsupport
