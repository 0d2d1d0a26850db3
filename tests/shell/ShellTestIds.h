// Ids of the shell tests' own templates (3100 and up, apart from the program's and other tests').
#pragma once

#define IDD_TEST_LIST_HOST 3101
#define IDD_TEST_LINK_HOST 3102
#define IDD_TEST_TAB_PAGE 3103

#define IDC_TEST_LIST 3111
#define IDC_TEST_LINK_LEFT 3121
#define IDC_TEST_LINK_CENTER 3122
#define IDC_TEST_LINK_RIGHT 3123
#define IDC_TEST_PAGE_EDIT 3131
