// Ids of the framework tests' own templates (2000 and up, apart from the program's).
#pragma once

#define IDD_TEST_DIALOG 2001
#define IDD_TEST_PAGE_ONE 2002
#define IDD_TEST_PAGE_TWO 2003

#define IDC_TEST_NAME 2101
#define IDC_TEST_NUMBER 2102
#define IDC_TEST_CHECK 2103
#define IDC_TEST_COMBO 2104
#define IDC_TEST_LABEL 2105
#define IDC_TEST_PAGE_NUMBER 2111
#define IDC_TEST_PAGE_TEXT 2112
