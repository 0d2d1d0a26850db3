// The whole framework layer.
#pragma once

#include "framework/CriticalSection.h"
#include "framework/Exception.h"
#include "framework/File.h"
#include "framework/MemFile.h"
#include "framework/MessageBox.h"
#include "framework/Object.h"
#include "framework/String.h"
#include "framework/StringArray.h"
