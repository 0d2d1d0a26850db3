// The one application object of Varnolt.exe. It is built after the process-wide objects of the
// services (image-warning register, settings store, error log), which are built first by priority.
#include "shell/app/VarnoltApp.h"

CVarnoltApp theApp;
