/*
 * Builds a COLstring from a literal and checks its size.
 */
#include "COLstring.h"
#include <gtest/gtest.h>
TEST(COLsmoke, Builds) { EXPECT_EQ(3u, COLstring("abc").size()); }
