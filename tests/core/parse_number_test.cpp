/*
 * Runs ParseNumber over one table of wide strings, from prefixed hexadecimal to overflowing, empty
 * and null input, and checks both the returned flag and the number written.
 */
#include <gtest/gtest.h>

#include "core/parse_number.h"

using orvo::ParseNumber;

TEST(ParseNumber, Table) {
    struct Case {
        const wchar_t* text;
        bool ok;
        unsigned value;
    };
    const Case cases[] = {
        {L"#ff", true, 255},
        {L"0x1A", true, 26},
        {L"0X1A", true, 26},
        {L"0x0x1A", true, 26},  // the hexadecimal reader takes a repeated prefix
        {L"1X5", true, 1},
        {L"12abc", true, 12},
        {L"  42", true, 42},
        {L"+7", true, 7},
        {L"-5", true, static_cast<unsigned>(-5)},
        {L"#", true, 0},
        {L"abc", true, 0},
        {L"0", true, 0},
        {L"2147483647", true, 2147483647u},
        {L"-2147483648", true, 0x80000000u},
        {L"2147483648", false, 0},
        {L"99999999999", false, 0},
        {L"#ffffffff", false, 0},  // above the signed range, though long has 64 bits here
        {L"99999999999999999999999", false, 0},
        {L"", false, 0},
        {nullptr, false, 0},
    };
    for (const Case& c : cases) {
        // 12345 marks an output nobody wrote to. A refused text must leave it in place, so the
        // failing rows compare against 12345 and their value column goes unread.
        unsigned out = 12345;
        EXPECT_EQ(ParseNumber(c.text, &out), c.ok) << (c.text ? c.text : L"(null)");
        EXPECT_EQ(out, c.ok ? c.value : 12345u) << (c.text ? c.text : L"(null)");
    }
}
