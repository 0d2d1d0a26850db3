// Construction order of the process-wide objects. Files of static libraries are linked in whatever
// order the linker pulls them in, so the order is fixed by priority instead: the image-warning
// register, then the settings store, then the error log, each before every object built without a
// priority (the application object among them).
#pragma once

#define VARNOLT_INIT_WARNING_REGISTER __attribute__((init_priority(1010)))
#define VARNOLT_INIT_SETTINGS_STORE __attribute__((init_priority(1020)))
#define VARNOLT_INIT_ERROR_LOG __attribute__((init_priority(1030)))
