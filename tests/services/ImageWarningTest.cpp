/*
 * Replays short sequences of set and reset calls and checks which warning code is held at the end.
 */
#include "services/ImageWarning.h"

#include <gtest/gtest.h>

#include <vector>

TEST(ImageWarningTest, TheFirstCodeSinceTheLastClearWins) {
    const int kReset = -1;
    // Setting 0 clears as well: after {5, 0, 2} the held code is 2, not 5.
    struct {
        std::vector<int> steps; // codes for SetImageWarning, kReset for ResetImageWarning
        int held;
    } cases[] = {
        {{}, IMAGE_WARNING_NONE},     {{5, 2}, 5},    {{2, 5}, 2},    {{5, kReset, 2}, 2},
        {{5, 0}, IMAGE_WARNING_NONE}, {{5, 0, 2}, 2}, {{5, 5, 5}, 5},
    };
    for (const auto& c : cases) {
        ResetImageWarning();
        for (int step : c.steps) {
            if (step == kReset)
                ResetImageWarning();
            else
                SetImageWarning(step);
        }
        EXPECT_EQ(c.held, GetImageWarning());
    }
    // The held code outlives the test, so it is cleared for whatever runs next.
    ResetImageWarning();
}
