// Ids of the shell window tests' own templates (2500 to 2599, apart from the program's and the
// other tests').
#pragma once

#define IDD_SHELLTEST_PAGE 2501
#define IDD_SHELLTEST_OTHER_FONT_PAGE 2502
#define IDD_SHELLTEST_EDITS 2503

#define IDC_SHELLTEST_PATH 2511
#define IDC_SHELLTEST_NUMBER 2512
#define IDC_SHELLTEST_PROGRESS 2513
#define IDC_SHELLTEST_OTHER 2514
