#include <gtest/gtest.h>
TEST(StockenvRun, Placeholder) {}
