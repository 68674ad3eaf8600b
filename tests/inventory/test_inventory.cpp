/*
 * Passes once the inventory header compiles and the test program links.
 */
#include <gtest/gtest.h>

#include "inventory/zyinventory.h"

TEST(Inventory, Builds) { SUCCEED(); }
