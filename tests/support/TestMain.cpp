// The test programs' entry: GoogleTest's, with a crash turned into a failing run that names its case.
#include "tests/support/CrashReport.h"

#include <gtest/gtest.h>

#include <stdio.h>

namespace {

const char* CurrentTestName() {
    // Called from the crash handler: no allocation.
    static char name[512];
    const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
    if (test == nullptr)
        return nullptr;
    snprintf(name, sizeof name, "%s.%s", test->test_suite_name(), test->name());
    return name;
}

} // namespace

int main(int argc, char** argv) {
    crash_report::Install(CurrentTestName);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
