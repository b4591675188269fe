/*
 * Checks how ReadDriverInfo turns an IniFile into a TDriverInfo: which keys it reads, the defaults
 * it falls back to, and how it treats repeated keys and integers that do not parse.
 */
#include "core/device/driver_info.h"

#include "core/services/ini_file.h"

#include <gtest/gtest.h>

namespace px {
namespace {

// With no sections at all, every string field gets its built-in name and every integer 0.
TEST(DriverInfo, EmptyFileGivesEveryDefault)
{
    const TDriverInfo info = ReadDriverInfo(IniFile::fromBytes(QByteArray()));
    EXPECT_EQ(info.InfFileName, "velmar00001.inf");
    EXPECT_EQ(info.FileName, "velmar00001.sys");
    EXPECT_EQ(info.ServiceName, "velmar00001");
    EXPECT_EQ(info.ServiceNamex86, "velmar00001");
    EXPECT_EQ(info.ServiceNamex64, "velmar00001");
    EXPECT_EQ(info.DeviceName, "velmar00001");
    EXPECT_EQ(info.WHQL, 0);
    EXPECT_EQ(info.X32WHQL, 0);
    EXPECT_EQ(info.UpperFilter, 0);
}

TEST(DriverInfo, ValuesAsWrittenAndBadIntegersFallBack)
{
    // Key names match regardless of case (infFileName fills InfFileName), and quotes around a
    // value are stripped.
    const TDriverInfo info = ReadDriverInfo(IniFile::fromBytes(
        "[device]\n"
        "infFileName=pkg.inf\n"
        "FileName=\"pkg.sys\"\n"
        "ServiceName=svc\n"
        "DeviceName=ctl\n"
        "WHQL=1\n"
        "X32WHQL=yes\n"
        "UpperFilter=0x1\n"
        "WHQL=0\n"));
    EXPECT_EQ(info.InfFileName, "pkg.inf");
    EXPECT_EQ(info.FileName, "pkg.sys");
    EXPECT_EQ(info.ServiceName, "svc");
    // Setting ServiceName leaves ServiceNamex64 at its default, so the per-architecture names are
    // read on their own.
    EXPECT_EQ(info.ServiceNamex64, "velmar00001");
    EXPECT_EQ(info.DeviceName, "ctl");
    EXPECT_EQ(info.WHQL, 1);       // the first line of a key wins
    EXPECT_EQ(info.X32WHQL, 0);    // not a number: the default
    // 0x1 parses as hex, giving 1.
    EXPECT_EQ(info.UpperFilter, 1);
}

}  // namespace
}  // namespace px
