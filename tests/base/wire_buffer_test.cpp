// The byte buffer that composes and parses binary proxy messages.
#include <gtest/gtest.h>

#include <string>

#include "base/wire_buffer.h"

using netbase::WireBuffer;

TEST(WireBuffer, IntegersGoOutInNetworkOrderAndComeBack) {
    WireBuffer b;
    EXPECT_EQ(4096u, b.Capacity());
    b.PutU8(5);
    b.PutU16(0x0102);
    b.PutU32(0x7F000001);
    b.PutText("ab");
    ASSERT_EQ(9u, b.Length());
    // The literal is split before "ab" because a hex escape swallows every hex digit after it, so
    // "\x01ab" would be one escape. The length is given since the bytes include zeros.
    EXPECT_EQ(std::string("\x05\x01\x02\x7f\x00\x00\x01" "ab", 9), std::string(b.Data(), b.Length()));
    uint8_t u8 = 0;
    uint16_t u16 = 0;
    uint32_t u32 = 0;
    // Starts non-empty to show that TakeText appends to its target and does not replace it.
    std::string text = ">";
    ASSERT_TRUE(b.TakeU8(&u8));
    ASSERT_TRUE(b.TakeU16(&u16));
    ASSERT_TRUE(b.TakeU32(&u32));
    ASSERT_TRUE(b.TakeText(&text, 2));
    EXPECT_EQ(5, u8);
    EXPECT_EQ(0x0102, u16);
    EXPECT_EQ(0x7F000001u, u32);
    EXPECT_EQ(">ab", text);
    EXPECT_EQ(0u, b.Length());
}

TEST(WireBuffer, ShortReadsFailAndLeaveTheBytesUnread) {
    WireBuffer b("xyz");
    EXPECT_EQ(3u, b.Capacity());
    uint32_t u32 = 7;
    std::string text;
    char bytes[4];
    EXPECT_FALSE(b.TakeU32(&u32));
    EXPECT_FALSE(b.TakeText(&text, 4));
    EXPECT_FALSE(b.TakeBytes(bytes, 4));
    // A failed read leaves the output variable as it was, too.
    EXPECT_EQ(7u, u32);
    EXPECT_EQ("xyz", std::string(b.Data(), b.Length()));
    uint16_t u16 = 0;
    ASSERT_TRUE(b.TakeU16(&u16));
    // Two of the three bytes are gone, so this read is one byte short and must not consume the
    // last one.
    EXPECT_FALSE(b.TakeU16(&u16));
    EXPECT_EQ(1u, b.Length());
}

TEST(WireBuffer, GrowingKeepsOnlyTheUnreadBytes) {
    struct Case {
        size_t initial, taken, added, capacity;
    };
    // Second row: 10 - 6 = 4 unread plus 3 new make 7, so the capacity shrinks from 10 to 7.
    // Third: 12 needed, but 10 * 3 / 2 = 15 is larger. Fourth: 30 needed, more than 15.
    const Case cases[] = {
        // Room after the unread bytes: no change.
        {10, 0, 0, 10},
        // Unread plus new fit in the old capacity: exactly that length.
        {10, 6, 3, 7},
        // Larger than the capacity: half as much again...
        {10, 0, 2, 15},
        // ...or the needed length when that is larger still.
        {10, 0, 20, 30},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.added);
        const std::string initial(c.initial, 'i');
        WireBuffer b(initial.data(), initial.size());
        std::string taken;
        ASSERT_TRUE(b.TakeText(&taken, c.taken));
        b.PutText(std::string(c.added, 'n'));
        EXPECT_EQ(c.capacity, b.Capacity());
        EXPECT_EQ(std::string(c.initial - c.taken, 'i') + std::string(c.added, 'n'), std::string(b.Data(), b.Length()));
    }
}

TEST(WireBuffer, DiscardDropsFromTheFrontOrNothing) {
    WireBuffer b("abcdef");
    // Asking for more than is held drops nothing; the count is not cut down to the length.
    b.Discard(10);
    EXPECT_EQ("abcdef", std::string(b.Data(), b.Length()));
    b.Discard(2);
    EXPECT_EQ("cdef", std::string(b.Data(), b.Length()));
    b.PutText("gh");
    EXPECT_EQ("cdefgh", std::string(b.Data(), b.Length()));
}
