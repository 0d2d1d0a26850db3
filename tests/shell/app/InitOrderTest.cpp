// The process-wide objects are built in their fixed order whatever order the linker put their
// files in. Probes built between them (by priority) record what stands at each point.
#include "services/ErrorLog.h"
#include "services/ImageWarning.h"
#include "services/SettingsStore.h"

#include <gtest/gtest.h>

namespace {

// Storage of static objects is zero before their constructors run; each check below reads a field
// that the constructor sets to a value other than zero (a table pointer, -1 for absent settings).
bool WarningRegisterBuilt() {
    return *reinterpret_cast<void* const*>(&g_WarnCode) != nullptr;
}
bool SettingsStoreBuilt() {
    return g_ParaBlock.m_nValues[0] == -1;
}
// The error log's constructor sets only zeros, so the first probe plants a count for it to clear.
const int kPlantedCount = -7;
bool ErrorLogBuilt() {
    return g_ErrorLog.m_nCount != kPlantedCount;
}

struct Snapshot {
    bool warnings, settings, log;
};
Snapshot s_before, s_afterWarnings, s_afterSettings, s_unprioritised;

Snapshot Take() {
    return {WarningRegisterBuilt(), SettingsStoreBuilt(), ErrorLogBuilt()};
}

struct Probe {
    Probe(Snapshot* pSnapshot, bool bPlant) {
        if (bPlant)
            g_ErrorLog.m_nCount = kPlantedCount;
        *pSnapshot = Take();
    }
};

Probe s_probeBefore __attribute__((init_priority(1005))) (&s_before, true);
Probe s_probeAfterWarnings __attribute__((init_priority(1015))) (&s_afterWarnings, false);
Probe s_probeAfterSettings __attribute__((init_priority(1025))) (&s_afterSettings, false);
Probe s_probeUnprioritised(&s_unprioritised, false);

} // namespace

TEST(GlobalObjectsTest, BuiltInOrderWarningsSettingsLogThenTheRest) {
    EXPECT_FALSE(s_before.warnings);
    EXPECT_FALSE(s_before.settings);

    EXPECT_TRUE(s_afterWarnings.warnings);
    EXPECT_FALSE(s_afterWarnings.settings);
    EXPECT_FALSE(s_afterWarnings.log);

    EXPECT_TRUE(s_afterSettings.settings);
    EXPECT_FALSE(s_afterSettings.log);

    EXPECT_TRUE(s_unprioritised.warnings);
    EXPECT_TRUE(s_unprioritised.settings);
    EXPECT_TRUE(s_unprioritised.log);
}
