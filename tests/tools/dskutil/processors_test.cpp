// The processors a control group's CPU quota grants, from the texts the kernel writes.
#include <gtest/gtest.h>

#include "processors.h"

namespace {

TEST(QuotaProcessors, RoundUpAndNoQuotaIsZero) {
    const struct {
        const char* text;
        unsigned processors;
    } cases[] = {
        {"200000 100000\n", 2},          // v2 cpu.max, two processors' time
        {"150000 100000\n", 2},          // a part of one is one more to share
        {"50000 100000\n", 1},
        {"max 100000\n", 0},             // v2 without a quota
        {"-1\n 100000\n", 0},            // v1 without a quota
        {"400000\n 100000\n", 4},        // v1 quota and period
        {"", 0}, {"100000", 0}, {"0 100000", 0}, {"100000 0", 0}, {"x y", 0},
    };
    for (const auto& c : cases) EXPECT_EQ(quota_processors(c.text), c.processors) << '"' << c.text << '"';
}

}  // namespace
