/*
 * Loads the system's math library through DynamicLibrary and calls a function found in it, then
 * checks that a missing symbol gives null and a missing library fails with an error text.
 */
#include <gtest/gtest.h>

#include "platform/dynlib.h"

TEST(DynamicLibrary, LoadsBySonameAndFindsExports) {
    platform::DynamicLibrary lib;
    ASSERT_TRUE(lib.Load("libm.so.6")) << lib.Error();
    auto cosine = lib.Get<double (*)(double)>("cos");
    ASSERT_NE(cosine, nullptr);
    EXPECT_DOUBLE_EQ(cosine(0.0), 1.0);
    EXPECT_EQ(lib.Symbol("no_such_symbol_here"), nullptr);
}

TEST(DynamicLibrary, MissingLibraryFailsWithAReason) {
    platform::DynamicLibrary lib;
    EXPECT_FALSE(lib.Load("/nonexistent/libnothing.so"));
    EXPECT_FALSE(lib.Loaded());
    EXPECT_FALSE(lib.Error().empty());
    EXPECT_EQ(lib.Symbol("cos"), nullptr);
}
