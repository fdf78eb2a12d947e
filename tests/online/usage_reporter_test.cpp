// The usage reporter's refusals: no report before it is ready or after it
// was shut down, and a folder that cannot be read leaves it not ready.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "online/usage_reporter.h"

namespace {

namespace fs = std::filesystem;

TEST(UsageReporter, RefusesReportsWhenNotReadyOrShutDown) {
    char pattern[] = "/tmp/orvo-usage-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    const fs::path dir = pattern;
    orvo::online::UsageReporter reporter(orvo::online::kPlayerVersion);
    EXPECT_FALSE(reporter.Report(orvo::online::kReportStart, false));
    EXPECT_FALSE(reporter.Init((dir / "absent").string()));
    EXPECT_FALSE(reporter.Report(orvo::online::kReportStart, false));
    ASSERT_TRUE(reporter.Init(dir.string()));
    EXPECT_EQ(reporter.times(), 1);
    reporter.Shutdown();
    EXPECT_FALSE(reporter.Report(orvo::online::kReportStart, true));
    fs::remove_all(dir);
}

}  // namespace
