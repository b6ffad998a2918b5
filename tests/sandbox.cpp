// SPDX-FileCopyrightText: 2026 The Tambrel developers
// SPDX-License-Identifier: MIT
// Runs a test so that, as root, it cannot change the machine: in a mount
// namespace of its own where every mount is read-only but the build folder
// and a temporary folder of the test's own, and where /dev is a fresh one
// with the few devices a test uses. A fault in the code under test that
// writes through a link to a file of the machine then fails on a read-only
// file system, or lands in the private /dev, and vanishes with the namespace.
//
// Usage: sandbox BUILD_DIR COMMAND [ARGUMENT...]
//
// Not as root, it runs the command as it is. The test's temporary folder is
// a fresh one in the machine's (TMPDIR, else /tmp), named by TMPDIR and
// TEST_TMPDIR and removed when the command has ended; the machine's /tmp
// stays in sight, read-only, since the tree and its build may lie there. As
// root, where no mount namespace can be made, it refuses.
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

[[noreturn]] void Fail(const std::string& what) {
    std::fprintf(stderr, "sandbox: %s\n", what.c_str());
    std::exit(125);
}

[[noreturn]] void FailErrno(const std::string& what) {
    Fail(what + ": " + std::strerror(errno));
}

[[noreturn]] void Run(char** command) {
    ::execvp(command[0], command);
    FailErrno(std::string("cannot run ") + command[0]);
}

// A path from /proc/self/mountinfo, where space, tab, newline and backslash
// stand as octal escapes.
std::string Unescape(const std::string& field) {
    std::string path;
    for (std::size_t i = 0; i < field.size(); ++i) {
        if (field[i] == '\\' && i + 3 < field.size()) {
            const std::string digits = field.substr(i + 1, 3);
            if (digits.find_first_not_of("01234567") == std::string::npos) {
                path += static_cast<char>(std::stoi(digits, nullptr, 8));
                i += 3;
                continue;
            }
        }
        path += field[i];
    }
    return path;
}

struct Mount {
    std::string Point;
    unsigned long Flags; // those of the mount's own options that a remount keeps
};

std::vector<Mount> Mounts() {
    std::ifstream info("/proc/self/mountinfo");
    if (!info)
        FailErrno("/proc/self/mountinfo");
    std::vector<Mount> mounts;
    std::string line;
    while (std::getline(info, line)) {
        std::istringstream fields(line);
        std::string id, parent, device, root, point, options;
        if (!(fields >> id >> parent >> device >> root >> point >> options))
            Fail("cannot read the line of /proc/self/mountinfo: " + line);
        unsigned long flags = 0;
        std::istringstream words(options);
        std::string word;
        while (std::getline(words, word, ',')) {
            if (word == "nosuid")
                flags |= MS_NOSUID;
            else if (word == "nodev")
                flags |= MS_NODEV;
            else if (word == "noexec")
                flags |= MS_NOEXEC;
            else if (word == "noatime")
                flags |= MS_NOATIME;
            else if (word == "nodiratime")
                flags |= MS_NODIRATIME;
            else if (word == "relatime")
                flags |= MS_RELATIME;
            else if (word == "strictatime")
                flags |= MS_STRICTATIME;
        }
        mounts.push_back({Unescape(point), flags});
    }
    return mounts;
}

bool Under(const std::string& path, const std::string& folder) {
    return path == folder ||
           (path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 &&
            (folder == "/" || path[folder.size()] == '/'));
}

void MountOrFail(const char* source, const std::string& target, const char* type,
                 unsigned long flags, const char* data = nullptr) {
    if (::mount(source, target.c_str(), type, flags, data) != 0)
        FailErrno("mount " + std::string(type ? type : "") + " " + (source ? source : "") + " on " +
                  target);
}

// A device of the machine as a new node of the private /dev: the same
// device, mode and owner.
struct Node {
    std::string Name;
    struct stat Info;
};

std::vector<Node> DevicesToCopy() {
    std::vector<Node> nodes;
    auto add = [&nodes](const std::string& name) {
        struct stat info {};
        if (::stat(("/dev/" + name).c_str(), &info) == 0 &&
            (S_ISCHR(info.st_mode) || S_ISBLK(info.st_mode)))
            nodes.push_back({name, info});
    };
    for (const char* name :
         {"null", "zero", "full", "random", "urandom", "tty", "fuse", "loop-control"})
        add(name);
    // Loop devices, for the tests that mount a file system image: those the
    // machine has now, and more, since the kernel makes a new one when all are
    // taken and no one makes its node here.
    struct stat loop {};
    if (::stat("/dev/loop-control", &loop) == 0) {
        struct stat first {};
        const bool known = ::stat("/dev/loop0", &first) == 0 && S_ISBLK(first.st_mode);
        for (unsigned minor = 0; minor < 64; ++minor) {
            struct stat info {};
            const std::string name = "loop" + std::to_string(minor);
            if (::stat(("/dev/" + name).c_str(), &info) != 0 || !S_ISBLK(info.st_mode)) {
                info = known ? first : info;
                info.st_mode = S_IFBLK | (known ? (first.st_mode & 07777) : 0660);
                info.st_rdev = makedev(known ? major(first.st_rdev) : 7, minor);
            }
            nodes.push_back({name, info});
        }
    }
    return nodes;
}

void MakeDev(const std::vector<Node>& nodes) {
    MountOrFail("tmpfs", "/dev", "tmpfs", MS_NOSUID, "mode=0755,size=1m");
    for (const Node& node : nodes) {
        const std::string path = "/dev/" + node.Name;
        if (::mknod(path.c_str(), node.Info.st_mode, node.Info.st_rdev) != 0 ||
            ::chown(path.c_str(), node.Info.st_uid, node.Info.st_gid) != 0 ||
            ::chmod(path.c_str(), node.Info.st_mode & 07777) != 0)
            FailErrno("mknod " + path);
    }
    // Relative targets, so that a check of the links a run makes finds none
    // of these aimed outside.
    for (const auto& [name, target] :
         std::vector<std::pair<const char*, const char*>>{{"fd", "../proc/self/fd"},
                                                          {"stdin", "fd/0"},
                                                          {"stdout", "fd/1"},
                                                          {"stderr", "fd/2"},
                                                          {"ptmx", "pts/ptmx"}}) {
        if (::symlink(target, (std::string("/dev/") + name).c_str()) != 0)
            FailErrno(std::string("symlink /dev/") + name);
    }
    if (::mkdir("/dev/pts", 0755) != 0 || ::mkdir("/dev/shm", 01777) != 0)
        FailErrno("mkdir /dev/pts, /dev/shm");
    MountOrFail("devpts", "/dev/pts", "devpts", MS_NOSUID | MS_NOEXEC,
                "newinstance,ptmxmode=0666,mode=0620");
    MountOrFail("tmpfs", "/dev/shm", "tmpfs", MS_NOSUID | MS_NODEV, "mode=1777");
}

// In the child: the namespace, then the command.
[[noreturn]] void Confine(const std::string& build, const std::string& tmp, char** command) {
    char here[PATH_MAX];
    if (::getcwd(here, sizeof here) == nullptr)
        FailErrno("getcwd");
    const std::vector<Node> devices = DevicesToCopy();

    if (::unshare(CLONE_NEWNS) != 0)
        FailErrno("cannot make a mount namespace for the test as root (unshare); run the tests "
                  "as an ordinary user, or where root may mount");
    MountOrFail(nullptr, "/", nullptr, MS_REC | MS_PRIVATE);
    // Every mount read-only; /dev is replaced below. Left out are only those
    // out of reach already: a mount point under another that was mounted over
    // later (its path missing, or no mount point, there now), and a FUSE
    // mount that lets no one else in, root included.
    for (const Mount& m : Mounts()) {
        if (Under(m.Point, "/dev"))
            continue;
        if (::mount(nullptr, m.Point.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY | m.Flags,
                    nullptr) != 0 &&
            errno != ENOENT && errno != EINVAL && errno != EACCES)
            FailErrno("cannot make " + m.Point + " read-only");
    }
    struct statvfs root {};
    if (::statvfs("/", &root) != 0 || (root.f_flag & ST_RDONLY) == 0)
        Fail("/ is still writable");
    MakeDev(devices);
    // Writable again, each as a mount of its own. (A bind mount takes the
    // read-only flag of the mount it comes from.)
    for (const std::string& folder : {tmp, build}) {
        MountOrFail(folder.c_str(), folder, nullptr, MS_BIND);
        MountOrFail(nullptr, folder, nullptr, MS_REMOUNT | MS_BIND);
    }
    // The current folder anew, on the mounts made above.
    if (::chdir(here) != 0)
        FailErrno(std::string("chdir ") + here);
    ::setenv("TMPDIR", tmp.c_str(), 1);
    ::setenv("TEST_TMPDIR", tmp.c_str(), 1);
    Run(command);
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3)
        Fail("usage: sandbox BUILD_DIR COMMAND [ARGUMENT...]");
    char** command = argv + 2;
    if (::geteuid() != 0)
        Run(command);

    std::error_code error;
    const std::string build = std::filesystem::canonical(argv[1], error).string();
    if (error)
        Fail(std::string(argv[1]) + ": " + error.message());
    const char* base = std::getenv("TMPDIR");
    std::string tmp =
        std::string(base != nullptr && base[0] == '/' ? base : "/tmp") + "/tambrel-sandbox-XXXXXX";
    if (::mkdtemp(tmp.data()) == nullptr || ::chmod(tmp.c_str(), 01777) != 0)
        FailErrno("cannot make a temporary folder " + tmp);

    // The parent stays outside, to remove the temporary folder afterwards; a
    // signal that should end the test goes to the child, which it ends in
    // turn.
    sigset_t all, previous;
    sigfillset(&all);
    sigprocmask(SIG_BLOCK, &all, &previous);
    const pid_t child = ::fork();
    if (child < 0)
        FailErrno("fork");
    if (child == 0) {
        // Ended with this process, should a timeout kill it.
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        sigprocmask(SIG_SETMASK, &previous, nullptr);
        Confine(build, tmp, command);
    }
    int status = 0;
    for (;;) {
        siginfo_t info{};
        const int signal = sigwaitinfo(&all, &info);
        if (signal == SIGCHLD) {
            const pid_t ended = ::waitpid(child, &status, WNOHANG);
            if (ended == child)
                break;
            continue;
        }
        if (signal > 0)
            ::kill(child, signal);
    }
    std::filesystem::remove_all(tmp, error);
    if (error)
        std::fprintf(stderr, "sandbox: cannot remove %s: %s\n", tmp.c_str(),
                     error.message().c_str());
    if (WIFSIGNALED(status)) {
        std::fprintf(stderr, "sandbox: %s ended by signal %d (%s)\n", command[0], WTERMSIG(status),
                     strsignal(WTERMSIG(status)));
        return 128 + WTERMSIG(status);
    }
    return WEXITSTATUS(status);
}
