#include "platform/registry/atomic_file.h"

#include "testing/sandbox.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/file.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <unistd.h>

#include <ctime>
#include <chrono>
#include <functional>
#include <future>

using px::files::FileStatus;
namespace files = px::files;

namespace {

std::vector<std::uint8_t> bytes(std::initializer_list<int> list) {
    std::vector<std::uint8_t> v;
    for (int b : list) v.push_back(static_cast<std::uint8_t>(b));
    return v;
}

unsigned modeOf(const QString& path) {
    struct stat st {};
    ::stat(QFile::encodeName(path).constData(), &st);
    return st.st_mode & 0777;
}

class AtomicFileTest : public ::testing::Test {
protected:
    void SetUp() override { dir = px::testing::makeTempDir(QStringLiteral("af")); }
    void TearDown() override { files::setBeforeRenameHookForTesting({}); }
    QString dir;
};

TEST_F(AtomicFileTest, WritesNewFilesPrivateAndKeepsTheRightsOfReplacedOnes) {
    const QString path = dir + QStringLiteral("/a.bin");
    ASSERT_TRUE(files::writeFileAtomically(path, bytes({1, 2, 3})).ok());
    EXPECT_EQ(modeOf(path), 0600u);
    ::chmod(QFile::encodeName(path).constData(), 0644);
    ASSERT_TRUE(files::writeFileAtomically(path, bytes({4})).ok());
    EXPECT_EQ(modeOf(path), 0644u);
    std::vector<std::uint8_t> back;
    ASSERT_TRUE(files::readWholeFile(path, back, 100).ok());
    EXPECT_EQ(back, bytes({4}));
    // Only the target is in the folder: no temporary file stays behind.
    EXPECT_EQ(QDir(dir).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("a.bin")});
}

TEST_F(AtomicFileTest, AnInterruptedWriteLeavesTheOldContent) {
    const QString path = dir + QStringLiteral("/b.bin");
    ASSERT_TRUE(files::writeFileAtomically(path, bytes({1, 1, 1, 1})).ok());
    QString seenTarget;
    files::setBeforeRenameHookForTesting([&](const QString& target) {
        seenTarget = target;
        return false;
    });
    const FileStatus s = files::writeFileAtomically(path, bytes({2}));
    EXPECT_EQ(s.code, FileStatus::Code::Interrupted);
    EXPECT_EQ(seenTarget, path);
    std::vector<std::uint8_t> back;
    ASSERT_TRUE(files::readWholeFile(path, back, 100).ok());
    EXPECT_EQ(back, bytes({1, 1, 1, 1}));
    // What the "crash" left is recognisable as a temporary file.
    const QStringList left = QDir(dir).entryList(QDir::Files | QDir::Hidden);
    ASSERT_EQ(left.size(), 2);
    for (const QString& name : left)
        if (name != QStringLiteral("b.bin")) {
            EXPECT_TRUE(files::isTemporaryName(name)) << name.toStdString();
        }
}

TEST_F(AtomicFileTest, TheNextWriteRemovesWhatKilledWritesLeftBehind) {
    // A process that was killed before its rename.
    const pid_t gone = ::fork();
    if (gone == 0) ::_exit(0);
    ASSERT_GT(gone, 0);
    ::waitpid(gone, nullptr, 0);
    const QString live = QString::number(::getppid());
    struct Case {
        QString name;
        bool old;      // last written a few minutes ago
        bool folder;   // a folder, not a file
        bool removed;
    };
    const Case cases[] = {
        {QStringLiteral(".px-tmp-Profile1.pfd-%1-0-1f").arg(gone), false, false, true},        // its process is gone
        {QStringLiteral(".px-tmp-Profile-with-dashes-%1-3-2e").arg(gone), false, false, true},
        {QStringLiteral(".px-tmp-a.bin-%1-0-3d").arg(live), false, false, false},               // a live process writes it
        {QStringLiteral(".px-tmp-a.bin-%1-1-4c").arg(live), true, false, true},                 // too old to be a write
        {QStringLiteral(".px-tmp-odd"), false, false, false},
        {QStringLiteral(".px-tmp-dir-%1-0-5b").arg(gone), true, true, false},
        {QStringLiteral("keep-%1-0-6a").arg(gone), true, false, false},                         // not ours
    };
    for (const Case& c : cases) {
        const QString path = dir + QLatin1Char('/') + c.name;
        if (c.folder) {
            ASSERT_TRUE(QDir(dir).mkdir(c.name));
        } else {
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(QByteArray(1024, 'x'));
        }
        if (c.old) {
            const timespec times[2] = {{::time(nullptr) - 300, 0}, {::time(nullptr) - 300, 0}};
            ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0);
        }
    }

    ASSERT_TRUE(files::writeFileAtomically(dir + QStringLiteral("/a.bin"), bytes({9})).ok());

    for (const Case& c : cases)
        EXPECT_EQ(QFileInfo::exists(dir + QLatin1Char('/') + c.name), !c.removed) << c.name.toStdString();
    EXPECT_TRUE(QFileInfo::exists(dir + QStringLiteral("/a.bin")));
}

TEST_F(AtomicFileTest, WritesThatCannotSucceedSayWhy) {
    struct Case {
        const char* what;
        QString path;
        FileStatus::Code code;
    };
    QDir().mkpath(dir + QStringLiteral("/folder"));
    const Case cases[] = {
        {"missing folder", dir + QStringLiteral("/nowhere/x.bin"), FileStatus::Code::NotFound},
        {"a folder as target", dir + QStringLiteral("/folder"), FileStatus::Code::NotAFile},
        {"no file name", dir + QStringLiteral("/"), FileStatus::Code::NotAFile},
    };
    for (const Case& c : cases) {
        const FileStatus s = files::writeFileAtomically(c.path, bytes({1}));
        EXPECT_EQ(s.code, c.code) << c.what;
        EXPECT_FALSE(s.message.isEmpty()) << c.what;
    }
    EXPECT_TRUE(QFileInfo(dir + QStringLiteral("/folder")).isDir());
}

TEST_F(AtomicFileTest, ReadsAreBoundedAndOnlyOfRegularFiles) {
    const QString path = dir + QStringLiteral("/c.bin");
    ASSERT_TRUE(files::writeFileAtomically(path, std::vector<std::uint8_t>(1000, 7)).ok());
    std::vector<std::uint8_t> out = bytes({5});
    EXPECT_TRUE(files::readWholeFile(path, out, 1000).ok());
    EXPECT_EQ(out.size(), 1000u);
    out = bytes({5});
    EXPECT_EQ(files::readWholeFile(path, out, 999).code, FileStatus::Code::TooLarge);
    EXPECT_EQ(out, bytes({5}));

    const QString fifo = dir + QStringLiteral("/pipe");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    // A pipe would block a plain read for ever; it is refused at once.
    EXPECT_EQ(files::readWholeFile(fifo, out, 1000).code, FileStatus::Code::NotAFile);
    EXPECT_EQ(files::readWholeFile(dir, out, 1000).code, FileStatus::Code::NotAFile);
    EXPECT_EQ(files::readWholeFile(dir + QStringLiteral("/none"), out, 1000).code, FileStatus::Code::NotFound);
    EXPECT_EQ(out, bytes({5}));
}

// Keepers of damaged copies take turns by the folder's lock, but only a
// folder of this user's alone is waited for: in a folder that others can
// open, whoever holds its lock for ever must not stop the copy.
TEST_F(AtomicFileTest, AKeptCopyIsMadeWhoeverHoldsTheLockOfAFolderOthersCanOpen) {
    const QString shared = dir + QStringLiteral("/shared");
    ASSERT_TRUE(files::makeDirectory(shared, 0755).ok());
    const QString file = shared + QStringLiteral("/Profile1.pfd");
    ASSERT_TRUE(files::writeFileAtomically(file, bytes({1, 2, 3})).ok());
    const int holder = ::open(QFile::encodeName(shared).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(holder, 0);
    ASSERT_EQ(::flock(holder, LOCK_EX), 0);

    auto keeping = std::async(std::launch::async, [&] { return files::keepCopyBeside(file, 100); });
    // A keeper that waits for the lock is freed when the deadline passes, so
    // that the test fails rather than hangs.
    const bool waited = keeping.wait_for(std::chrono::seconds(30)) != std::future_status::ready;
    ::close(holder);
    const files::KeptCopy kept = keeping.get();
    EXPECT_FALSE(waited) << "the keeper waited for another's lock";
    ASSERT_TRUE(kept.status.ok()) << kept.status.message.toStdString();
    QFile copy(kept.path);
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
    EXPECT_EQ(copy.readAll(), QByteArray("\x01\x02\x03", 3));
}

TEST_F(AtomicFileTest, FoldersAreMadePrivateOneLevelOrAll) {
    EXPECT_FALSE(files::makeDirectory(dir + QStringLiteral("/p/q")).ok());  // parent missing
    EXPECT_FALSE(QFileInfo::exists(dir + QStringLiteral("/p")));
    ASSERT_TRUE(files::makeDirectory(dir + QStringLiteral("/p")).ok());
    EXPECT_TRUE(files::makeDirectory(dir + QStringLiteral("/p")).ok());  // already there
    EXPECT_EQ(modeOf(dir + QStringLiteral("/p")), 0700u);
    ASSERT_TRUE(files::makeDirectories(dir + QStringLiteral("/x/y/z")).ok());
    EXPECT_EQ(modeOf(dir + QStringLiteral("/x/y")), 0700u);
    ASSERT_TRUE(files::writeFileAtomically(dir + QStringLiteral("/f"), bytes({1})).ok());
    EXPECT_EQ(files::makeDirectory(dir + QStringLiteral("/f")).code, FileStatus::Code::NotAFile);
}

}  // namespace

// A file kept behind a symbolic link is written where the link points: the
// link stays a link, its target gets the bytes, with its own rights, and no
// temporary file stays in either folder. A link to a folder above the file
// is followed by the system.
TEST_F(AtomicFileTest, AWriteThroughALinkWritesItsFinalTargetAndKeepsTheLink) {
    const QString real = dir + QStringLiteral("/real");
    const QString links = dir + QStringLiteral("/links");
    ASSERT_TRUE(QDir().mkpath(real) && QDir().mkpath(links));
    const auto lnk = [](const QString& to, const QString& at) {
        return ::symlink(QFile::encodeName(to).constData(), QFile::encodeName(at).constData()) == 0;
    };
    struct Case {
        const char* what;
        QString written;  // the path the caller writes
        QString target;   // the file that must get the bytes
        bool targetExists;
    };
    ASSERT_TRUE(lnk(real + QStringLiteral("/abs.bin"), links + QStringLiteral("/abs.bin")));
    ASSERT_TRUE(lnk(QStringLiteral("../real/rel.bin"), links + QStringLiteral("/rel.bin")));
    ASSERT_TRUE(lnk(QStringLiteral("rel.bin"), links + QStringLiteral("/chain.bin")));  // to the link above
    ASSERT_TRUE(lnk(real + QStringLiteral("/new.bin"), links + QStringLiteral("/dangling.bin")));
    ASSERT_TRUE(lnk(real, dir + QStringLiteral("/folder-link")));
    const Case cases[] = {
        {"absolute link", links + QStringLiteral("/abs.bin"), real + QStringLiteral("/abs.bin"), true},
        {"relative link", links + QStringLiteral("/rel.bin"), real + QStringLiteral("/rel.bin"), true},
        {"link to a link", links + QStringLiteral("/chain.bin"), real + QStringLiteral("/rel.bin"), true},
        {"dangling link", links + QStringLiteral("/dangling.bin"), real + QStringLiteral("/new.bin"), false},
        {"linked folder", dir + QStringLiteral("/folder-link/in.bin"), real + QStringLiteral("/in.bin"), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.targetExists) {
            ASSERT_TRUE(files::writeFileAtomically(c.target, bytes({1, 1})).ok());
            ::chmod(QFile::encodeName(c.target).constData(), 0640);
        }
        const QFileInfo before(c.written);

        ASSERT_TRUE(files::writeFileAtomically(c.written, bytes({2, 3, 4})).ok());

        EXPECT_EQ(QFileInfo(c.written).isSymLink(), before.isSymLink());
        std::vector<std::uint8_t> back;
        ASSERT_TRUE(files::readWholeFile(c.target, back, 100).ok());
        EXPECT_EQ(back, bytes({2, 3, 4}));
        EXPECT_EQ(modeOf(c.target), c.targetExists ? 0640u : 0600u);
    }
    for (const QString& folder : {real, links})
        for (const QString& name : QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System))
            EXPECT_FALSE(files::isTemporaryName(name)) << name.toStdString();
    EXPECT_EQ(QDir(links).entryList(QDir::Files | QDir::Hidden | QDir::System).size(), 4);

    // A loop of links is refused and changes nothing.
    ASSERT_TRUE(lnk(links + QStringLiteral("/loop-b"), links + QStringLiteral("/loop-a")));
    ASSERT_TRUE(lnk(links + QStringLiteral("/loop-a"), links + QStringLiteral("/loop-b")));
    const FileStatus loop = files::writeFileAtomically(links + QStringLiteral("/loop-a"), bytes({9}));
    EXPECT_FALSE(loop.ok());
    EXPECT_FALSE(loop.message.isEmpty());
    EXPECT_TRUE(QFileInfo(links + QStringLiteral("/loop-a")).isSymLink());
}

// The start of a file is read whatever the file's size; what is not a
// regular file is refused before anything is read.
TEST_F(AtomicFileTest, TheStartOfAFileIsReadWhateverItsSize) {
    const QString path = dir + QStringLiteral("/big.bin");
    std::vector<std::uint8_t> big(3u << 20);
    for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<std::uint8_t>(i * 7);
    ASSERT_TRUE(files::writeFileAtomically(path, big).ok());
    for (const std::size_t atMost : {std::size_t{0}, std::size_t{1}, std::size_t{109888}, big.size(), big.size() + 10}) {
        std::vector<std::uint8_t> out = bytes({5});
        ASSERT_TRUE(files::readFileStart(path, out, atMost).ok()) << atMost;
        const std::size_t n = std::min(atMost, big.size());
        EXPECT_EQ(out, std::vector<std::uint8_t>(big.begin(), big.begin() + static_cast<std::ptrdiff_t>(n))) << atMost;
    }

    const QString fifo = dir + QStringLiteral("/pipe");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    std::vector<std::uint8_t> out = bytes({5});
    for (const QString& refused : {fifo, QStringLiteral("/dev/zero"), dir})
        EXPECT_EQ(files::readFileStart(refused, out, 100).code, FileStatus::Code::NotAFile) << refused.toStdString();
    EXPECT_EQ(files::readFileStart(dir + QStringLiteral("/none"), out, 100).code, FileStatus::Code::NotFound);
    EXPECT_EQ(out, bytes({5}));
}

// A file holding more than its size said when it was opened (as the files of
// /proc do, which say 0) is read on to its end, within the limit, in as many
// small reads as it takes; a file that holds its size exactly gets a buffer
// of exactly that size.
TEST_F(AtomicFileTest, AFileLongerThanItsStatedSizeIsReadOnWithinTheLimit) {
    QFile proc(QStringLiteral("/proc/self/maps"));
    ASSERT_TRUE(proc.open(QIODevice::ReadOnly));
    const QByteArray shown = proc.readAll();
    ASSERT_GT(shown.size(), 4096 * 2) << "needs more than the first small reads";
    std::vector<std::uint8_t> out;
    ASSERT_TRUE(files::readWholeFile(proc.fileName(), out, 1 << 20).ok());
    // The map changes as memory is taken: its first line stays.
    const QByteArray read(reinterpret_cast<const char*>(out.data()), static_cast<qsizetype>(out.size()));
    EXPECT_GT(read.size(), 4096 * 2);
    EXPECT_EQ(read.left(read.indexOf('\n')), shown.left(shown.indexOf('\n')));
    EXPECT_EQ(files::readWholeFile(proc.fileName(), out, 4096 + 10).code, FileStatus::Code::TooLarge);

    const QString path = dir + QStringLiteral("/exact.bin");
    ASSERT_TRUE(files::writeFileAtomically(path, std::vector<std::uint8_t>(109888, 3)).ok());
    ASSERT_TRUE(files::readWholeFile(path, out, 200000).ok());
    EXPECT_EQ(out, std::vector<std::uint8_t>(109888, 3));
    EXPECT_EQ(out.capacity(), 109888u);
}

namespace {

// Two users that do not exist on this machine, as ids only: the tests give
// files and links to them and run a write as one of them.
struct TestUsers {
    uid_t a = 0;
    uid_t b = 0;
};

bool unusedId(uid_t id) { return ::getpwuid(id) == nullptr && ::getgrgid(static_cast<gid_t>(id)) == nullptr; }

TestUsers unusedUsers() {
    TestUsers users;
    for (uid_t id = 61000; id < 62000 && users.b == 0; ++id)
        if (unusedId(id)) (users.a == 0 ? users.a : users.b) = id;
    return users;
}

// Runs `write` in a child process that has become user `id`; its result
// code, or -1 when the child could not become that user.
int writeAs(uid_t id, const std::function<FileStatus::Code()>& write) {
    const pid_t child = ::fork();
    if (child == 0) {
        const gid_t group = static_cast<gid_t>(id);
        if (::setgroups(0, nullptr) != 0 || ::setresgid(group, group, group) != 0 || ::setresuid(id, id, id) != 0) ::_exit(255);
        ::_exit(static_cast<int>(write()));
    }
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) == 255) return -1;
    return WEXITSTATUS(status);
}

}  // namespace

// In a shared folder anyone can write into (sticky, as /tmp), another user
// plants a link named as the file this user is about to save, pointing at
// this user's own file. The write follows only links of this user's or
// root's: another user's link, as the file or as a folder on the way, is
// refused with its own code and nothing is written anywhere; this user's
// own links still lead to their targets. The system's own rule for such
// folders may be off, and is on some machines: the writer keeps it itself.
TEST(AtomicFileLinks, ALinkOfAnotherUserIsNeverFollowedWhateverTheSystemsRule) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root: links and files are given to two test users and a write runs as one";
    const TestUsers users = unusedUsers();
    ASSERT_NE(users.b, 0u) << "no two unused user ids";
    // Outside the sandbox: the test users must be able to reach it.
    QByteArray base = QFile::encodeName(QDir::tempPath() + QStringLiteral("/px740-links-XXXXXX"));
    ASSERT_NE(::mkdtemp(base.data()), nullptr);
    const QString root = QFile::decodeName(base);
    struct Cleanup {
        QString root;
        ~Cleanup() { QDir(root).removeRecursively(); }
    } cleanup{root};
    ::chmod(base.constData(), 0755);
    const QString shared = root + QStringLiteral("/shared");
    const QString home = root + QStringLiteral("/home-a");
    ASSERT_TRUE(QDir().mkdir(shared) && QDir().mkdir(home));
    ::chmod(QFile::encodeName(shared).constData(), 01777);
    ::chmod(QFile::encodeName(home).constData(), 0700);
    ASSERT_EQ(::chown(QFile::encodeName(home).constData(), users.a, users.a), 0);

    const auto own = [](const QString& path, uid_t id) {
        return ::lchown(QFile::encodeName(path).constData(), id, static_cast<gid_t>(id)) == 0;
    };
    const auto plant = [&](const QString& to, const QString& at, uid_t id) {
        return ::symlink(QFile::encodeName(to).constData(), QFile::encodeName(at).constData()) == 0 && own(at, id);
    };
    const auto held = [](const QString& path) {
        std::vector<std::uint8_t> out;
        return files::readWholeFile(path, out, 100).ok() ? out : bytes({});
    };
    const auto homeFile = [&](const QString& name) {
        const QString path = home + QLatin1Char('/') + name;
        return files::writeFileAtomically(path, bytes({1})).ok() && own(path, users.a) ? path : QString();
    };

    struct Case {
        const char* what;
        uid_t writer;
        QString written;  // the path the writer saves to
        QString target;   // the file the link leads to
        bool followed;
    };
    std::vector<Case> cases;
    const auto add = [&](const char* what, uid_t writer, uid_t linkOwner, bool followed) {
        const QString name = QString::fromLatin1(what).replace(QLatin1Char(' '), QLatin1Char('-'));
        const QString target = homeFile(name + QStringLiteral(".txt"));
        const QString link = shared + QLatin1Char('/') + name + QStringLiteral(".pfd");
        if (target.isEmpty() || !plant(target, link, linkOwner)) return false;
        cases.push_back({what, writer, link, target, followed});
        return true;
    };
    ASSERT_TRUE(add("user a saves through the link of user b", users.a, users.b, false));
    ASSERT_TRUE(add("user a saves through a link of its own", users.a, users.a, true));
    ASSERT_TRUE(add("user a saves through a link of root", users.a, 0, true));
    ASSERT_TRUE(add("root saves through the link of user b", 0, users.b, false));
    ASSERT_TRUE(add("root saves through the link of user a", 0, users.a, false));
    ASSERT_TRUE(add("root saves through a link of its own", 0, 0, true));
    // A folder on the way that is another user's link.
    const QString victim = homeFile(QStringLiteral("victim.txt"));
    ASSERT_TRUE(plant(home, shared + QStringLiteral("/folder-of-b"), users.b));
    cases.push_back({"a folder on the way is the link of user b", users.a, shared + QStringLiteral("/folder-of-b/victim.txt"), victim, false});
    // A link of this user's that leads on to another user's.
    ASSERT_TRUE(plant(victim, shared + QStringLiteral("/second-of-b"), users.b));
    ASSERT_TRUE(plant(shared + QStringLiteral("/second-of-b"), shared + QStringLiteral("/first-of-a.pfd"), users.a));
    cases.push_back({"a link of user a leads to the link of user b", users.a, shared + QStringLiteral("/first-of-a.pfd"), victim, false});

    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto write = [&] { return files::writeFileAtomically(c.written, bytes({2, 3, 4})).code; };
        const int code = c.writer == 0 ? static_cast<int>(write()) : writeAs(c.writer, write);
        ASSERT_NE(code, -1) << "the child could not become the test user";
        EXPECT_EQ(code, static_cast<int>(c.followed ? FileStatus::Code::Ok : FileStatus::Code::LinkOfAnotherUser));
        EXPECT_EQ(held(c.target), c.followed ? bytes({2, 3, 4}) : bytes({1}));
        // The link stays a link either way, and no temporary file is left
        // beside the link or beside its target.
        EXPECT_TRUE(QFileInfo(c.written).isSymLink() || !c.written.endsWith(QStringLiteral(".pfd")));
        for (const QString& folder : {QFileInfo(c.written).absolutePath(), QFileInfo(c.target).absolutePath()})
            for (const QString& name : QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System))
                EXPECT_FALSE(files::isTemporaryName(name)) << (folder + QLatin1Char('/') + name).toStdString();
        if (!c.followed) {
            EXPECT_FALSE(files::linkOfAnotherUserOnTheWay(c.written).isEmpty());
        }
    }

    // What the refusal says names the link.
    const FileStatus refused = files::writeFileAtomically(cases.front().written, bytes({5}));
    EXPECT_EQ(refused.code, FileStatus::Code::LinkOfAnotherUser);
    EXPECT_TRUE(refused.message.contains(cases.front().written)) << refused.message.toStdString();
}
