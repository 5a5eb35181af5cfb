// What most test sources include, parsed once for all test programs.
#include "Library.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
