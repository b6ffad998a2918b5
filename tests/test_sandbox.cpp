// SPDX-FileCopyrightText: 2026 The Tambrel developers
// SPDX-License-Identifier: MIT
// The unit tests' confinement (sandbox.cpp), seen from a test run as the
// others are: as root, nothing but the build folder and the test's
// temporary folder can be written, and /dev is a small one of its own. It
// only looks, and writes nowhere but in those two folders.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <string>

#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace {

bool ReadOnly(const char* path) {
    struct statvfs disk {};
    return ::statvfs(path, &disk) == 0 && (disk.f_flag & ST_RDONLY) != 0;
}

TEST(Sandbox, AsRootOnlyTheBuildAndTheTemporaryFolderCanBeWritten) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root's tests run confined";
    const char* tmp = std::getenv("TMPDIR");
    ASSERT_NE(tmp, nullptr);
    EXPECT_EQ(std::string(tmp).rfind("/tmp/tambrel-sandbox-", 0), 0u) << tmp;
    EXPECT_FALSE(ReadOnly(tmp));
    EXPECT_FALSE(ReadOnly(TAMBREL_BUILD_DIR));
    for (const char* path : {"/", "/etc", "/tmp", "/proc", "/sys", TAMBREL_SOURCE_DIR}) {
        EXPECT_TRUE(ReadOnly(path)) << path;
        EXPECT_NE(::access(path, W_OK), 0) << path;
    }
}

TEST(Sandbox, AsRootDevIsOneOfItsOwn) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root's tests run confined";
    struct statfs dev {};
    ASSERT_EQ(::statfs("/dev", &dev), 0);
    EXPECT_EQ(dev.f_type, TMPFS_MAGIC);
    EXPECT_EQ(static_cast<long long>(dev.f_blocks) * dev.f_bsize, 1024 * 1024);
    struct stat null {};
    ASSERT_EQ(::stat("/dev/null", &null), 0);
    EXPECT_TRUE(S_ISCHR(null.st_mode));
}

} // namespace
