#include "platform/setup/package_tool.h"

#include "platform/setup/process_tree.h"

#include <QDebug>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QSocketNotifier>
#include <QStandardPaths>

#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <set>
#include <thread>
#include <utility>
#include <vector>

namespace px::setup {

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// How long killed processes may take to go before the run gives up on them.
constexpr milliseconds kKillWait{5000};
constexpr milliseconds kPollStep{10};

// What the keeper tells this program through its pipe, one message a line
// of 8 bytes: what happened and its number, each 4 bytes little-endian.
enum class NewsKind : std::int32_t {
    ToolStarted = 1,     // the tool's pid
    ToolNotStarted = 2,  // errno of the start
    ToolEnded = 3,       // the tool's status as waitpid() gives it
};

struct KeeperNews {
    NewsKind kind;
    std::int32_t value;
};

constexpr std::size_t kNewsSize = 8;
using NewsBytes = std::array<unsigned char, kNewsSize>;
static_assert(sizeof(NewsBytes) == kNewsSize);

void putInt32(unsigned char* at, std::int32_t value) {
    const auto bits = static_cast<std::uint32_t>(value);
    for (int i = 0; i < 4; ++i) at[i] = static_cast<unsigned char>(bits >> (8 * i));
}

std::int32_t int32At(const unsigned char* at) {
    std::uint32_t bits = 0;
    for (int i = 0; i < 4; ++i) bits |= static_cast<std::uint32_t>(at[i]) << (8 * i);
    return static_cast<std::int32_t>(bits);
}

NewsBytes encodeNews(NewsKind kind, std::int32_t value) {
    NewsBytes bytes{};
    putInt32(bytes.data(), static_cast<std::int32_t>(kind));
    putInt32(bytes.data() + 4, value);
    return bytes;
}

KeeperNews decodeNews(const NewsBytes& bytes) { return {static_cast<NewsKind>(int32At(bytes.data())), int32At(bytes.data() + 4)}; }

// Writes all of `size` bytes; a pipe takes a write this small at once.
void writeAll(int fd, const unsigned char* bytes, std::size_t size) {
    while (size > 0) {
        const ssize_t put = ::write(fd, bytes, size);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) return;
        bytes += put;
        size -= static_cast<std::size_t>(put);
    }
}

void tell(int fd, NewsKind kind, std::int32_t value) {
    const NewsBytes bytes = encodeNews(kind, value);
    writeAll(fd, bytes.data(), bytes.size());
}

// What the keeper needs to start the tool, made before the fork: after it,
// in a process forked from one with threads, nothing may allocate.
struct ToolStart {
    QByteArray program;
    QByteArray folder;
    std::vector<QByteArray> arguments;
    std::vector<char*> argv;

    ToolStart(const QString& programName, const QString& parameters, const QString& folderName) {
        const QString found = programName.contains(QLatin1Char('/')) ? programName : QStandardPaths::findExecutable(programName);
        program = QFile::encodeName(found.isEmpty() ? programName : found);
        folder = QFile::encodeName(folderName);
        arguments.push_back(program);
        for (const QString& argument : QProcess::splitCommand(parameters)) arguments.push_back(argument.toLocal8Bit());
        for (QByteArray& argument : arguments) argv.push_back(argument.data());
        argv.push_back(nullptr);
    }
};

// The tool in the forked child: stdin from /dev/null, stdout and stderr this
// program's, so its output goes to this program's log and it opens nothing.
[[noreturn]] void execTool(const ToolStart& start, int startFailed) {
    const int null = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (null >= 0) ::dup2(null, STDIN_FILENO);
    if (start.folder.isEmpty() || ::chdir(start.folder.constData()) == 0) ::execv(start.program.constData(), start.argv.data());
    unsigned char reason[4];
    putInt32(reason, errno);
    writeAll(startFailed, reason, sizeof reason);
    ::_exit(127);
}

// The keeper, in the forked child: it starts the tool as its only child and
// reaps whatever comes to it until nothing is left under it. As a child
// subreaper it adopts every orphan of the tool's tree, and only those.
[[noreturn]] void keepTool(const ToolStart& start, int news) {
    sigset_t none;
    ::sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    // The keeper waits for its children itself, and the tool starts with the
    // signals as a program started anew has them: this program's handlers
    // (their pipe is closed below) and its ignored SIGPIPE are not theirs,
    // and an ignored signal would stay ignored across the tool's exec.
    struct sigaction standard = {};
    standard.sa_handler = SIG_DFL;
    for (const int which : {SIGCHLD, SIGPIPE, SIGTERM, SIGINT, SIGHUP}) ::sigaction(which, &standard, nullptr);
    // The keeper never runs another program, so this program's descriptors
    // (its display connection, its sockets, other children's pipes) would
    // stay open in it, and in the tool, as long as the run: only the
    // standard ones and the pipe to this program are kept.
    const auto fd = static_cast<unsigned>(news);
    if (fd > 3) ::close_range(3, fd - 1, 0);
    ::close_range(fd + 1, ~0U, 0);
    // Its own process group: the signals a terminal sends this program's
    // group (Ctrl+C) are not the tool's.
    ::setpgid(0, 0);
    ::prctl(PR_SET_CHILD_SUBREAPER, 1);

    int startFailed[2];
    if (::pipe2(startFailed, O_CLOEXEC) != 0) {
        tell(news, NewsKind::ToolNotStarted, errno);
        ::_exit(1);
    }
    const pid_t tool = ::fork();
    if (tool == 0) execTool(start, startFailed[1]);
    const int forkError = errno;
    ::close(startFailed[1]);
    if (tool < 0) {
        tell(news, NewsKind::ToolNotStarted, forkError);
        ::_exit(1);
    }
    // The pipe closes unread at the tool's exec; a failed start writes why.
    unsigned char reason[4];
    ssize_t got = 0;
    do got = ::read(startFailed[0], reason, sizeof reason);
    while (got < 0 && errno == EINTR);
    ::close(startFailed[0]);
    const bool started = got != static_cast<ssize_t>(sizeof reason);
    if (started)
        tell(news, NewsKind::ToolStarted, tool);
    else
        tell(news, NewsKind::ToolNotStarted, int32At(reason));
    for (;;) {
        int status = 0;
        const pid_t ended = ::waitpid(-1, &status, 0);
        if (ended < 0) {
            if (errno == EINTR) continue;
            break;  // no child is left
        }
        if (ended == tool && started) tell(news, NewsKind::ToolEnded, status);
    }
    ::_exit(0);
}

// The keeper's first message, waited for: the tool's start.
bool toolStarted(int news) {
    NewsBytes bytes{};
    std::size_t got = 0;
    while (got < bytes.size()) {
        const ssize_t part = ::read(news, bytes.data() + got, bytes.size() - got);
        if (part < 0 && errno == EINTR) continue;
        if (part <= 0) return false;
        got += static_cast<std::size_t>(part);
    }
    return decodeNews(bytes).kind == NewsKind::ToolStarted;
}

void waitForEnd(pid_t child) {
    while (::waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
    }
}

}  // namespace

PackageToolRun::PackageToolRun(QObject* parent) : QObject(parent) {}

PackageToolRun::~PackageToolRun() { abandon(); }

bool PackageToolRun::isRunning() const { return keeper_ > 0 && !toolEnded_; }

PackageToolRun::End PackageToolRun::run(const QString& program, const QString& parameters, const QString& folder) {
    abandoned_ = false;
    exitCode_ = -1;
    toolEnded_ = false;
    toolStatus_ = -1;
    const ToolStart start(program, parameters, folder);
    int news[2];
    if (::pipe2(news, O_CLOEXEC) != 0) return End::NotStarted;
    const pid_t keeper = ::fork();
    if (keeper == 0) keepTool(start, news[1]);
    ::close(news[1]);
    if (keeper < 0) {
        ::close(news[0]);
        return End::NotStarted;
    }
    if (!toolStarted(news[0])) {
        waitForEnd(keeper);
        ::close(news[0]);
        return End::NotStarted;
    }
    keeper_ = keeper;
    news_ = news[0];
    ::fcntl(news_, F_SETFL, ::fcntl(news_, F_GETFL) | O_NONBLOCK);
    {
        QEventLoop loop;
        QSocketNotifier toolNews(news_, QSocketNotifier::Read);
        connect(&toolNews, &QSocketNotifier::activated, &loop, [&] {
            if (readKeeperNews()) loop.quit();
        });
        wait_ = &loop;
        emit started();
        if (!abandoned_ && !readKeeperNews()) loop.exec();
        wait_ = nullptr;
        // What the tool started and left running goes with it.
        endAllItStarted();
    }
    ::close(news_);
    news_ = -1;
    if (abandoned_) return End::Abandoned;
    exitCode_ = WIFEXITED(toolStatus_) ? WEXITSTATUS(toolStatus_) : -1;
    return End::Finished;
}

void PackageToolRun::abandon() {
    if (!isRunning()) return;
    abandoned_ = true;
    endAllItStarted();
    if (wait_) wait_->quit();
}

bool PackageToolRun::readKeeperNews() {
    if (toolEnded_) return true;
    if (news_ < 0) return false;
    for (;;) {
        NewsBytes bytes{};
        const ssize_t got = ::read(news_, bytes.data(), bytes.size());
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return false;  // nothing more for now
        if (got != static_cast<ssize_t>(bytes.size())) {
            // The keeper is gone without telling the tool's end.
            toolEnded_ = true;
            return true;
        }
        const KeeperNews news = decodeNews(bytes);
        if (news.kind == NewsKind::ToolEnded) {
            toolEnded_ = true;
            toolStatus_ = news.value;
            return true;
        }
    }
}

void PackageToolRun::endAllItStarted() {
    if (keeper_ <= 0) return;
    bool keeperReaped = false;
    const auto keeperEnded = [&] {
        if (!keeperReaped) {
            const pid_t ended = ::waitpid(keeper_, nullptr, WNOHANG);
            keeperReaped = ended == keeper_ || (ended < 0 && errno == ECHILD);
        }
        return keeperReaped;
    };
    // Each process once with SIGTERM; a pid taken again by a newer process
    // is a new process.
    std::set<std::pair<pid_t, unsigned long long>> termed;
    // True once the keeper has ended by `deadline`, none being left under
    // it; the ones that come meanwhile (a process starting one as it goes)
    // get `signal` too.
    const auto goneBy = [&](Clock::time_point deadline, int signal) {
        for (;;) {
            readKeeperNews();
            if (keeperEnded()) return true;
            for (const ProcessEntry& p : descendantsOf(listProcesses(), keeper_))
                if (!p.zombie && (signal != SIGTERM || termed.emplace(p.pid, p.started).second)) signalIfStillUnder(p, keeper_, signal);
            if (Clock::now() >= deadline) return false;
            std::this_thread::sleep_for(kPollStep);
        }
    };
    if (!goneBy(Clock::now() + kTermGrace, SIGTERM) && !goneBy(Clock::now() + kKillWait, SIGKILL)) {
        qWarning() << "the package tool's processes did not end";
        ::kill(keeper_, SIGKILL);
        waitForEnd(keeper_);
    }
    readKeeperNews();
    toolEnded_ = true;
    keeper_ = 0;
}

}  // namespace px::setup
