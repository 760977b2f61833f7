/*
 * Drives a Notices by hand: its time moves only when a test calls advance with a number of
 * seconds. Notices from post run out by themselves, while those from hold stay under a key until
 * release is called with it. takeChanged clears the flag it reports, so a test drains it before
 * checking that one particular step changed the picture.
 */
#include "platform/core/notices.hpp"

#include <gtest/gtest.h>

namespace vigil {
namespace {

TEST(Notices, PassingNoticesCountRealTimeAndRenewInsteadOfStacking) {
    Notices n;
    n.post("SAVED SCREENSHOT", 2.0);
    n.advance(1.5);
    // With 0.5 left, the same text starts again at 2.0, so 0.1 remains after the next 1.9 and the
    // 0.2 after that ends it.
    n.post("SAVED SCREENSHOT", 2.0);
    ASSERT_EQ(n.shown().size(), 1u);
    n.advance(1.9);
    EXPECT_EQ(n.shown().size(), 1u);
    n.advance(0.2);
    EXPECT_TRUE(n.shown().empty());
}

TEST(Notices, HeldNoticesStayFirstUntilReleasedAndTheOldestPassingOneMakesRoom) {
    Notices n;
    n.post("A");
    n.post("B");
    n.hold("save", "PROGRESS IS NOT BEING SAVED");
    n.post("C");
    n.advance(100);
    ASSERT_EQ(n.shown().size(), 1u);
    EXPECT_EQ(n.shown()[0].text, "PROGRESS IS NOT BEING SAVED");

    n.post("D");
    n.post("E");
    n.post("F");
    ASSERT_EQ(n.shown().size(), Notices::kMostShown);
    EXPECT_TRUE(n.holds("save"));
    // The held notice takes up one of the places, so F pushes out D, the oldest passing one, and E
    // moves up behind the held one.
    EXPECT_EQ(n.shown()[1].text, "E");
    n.hold("save", "SAVING AGAIN");
    EXPECT_EQ(n.shown()[0].text, "SAVING AGAIN");
    EXPECT_TRUE(n.takeChanged());
    EXPECT_FALSE(n.takeChanged());
    n.release("save");
    EXPECT_FALSE(n.holds("save"));
    EXPECT_TRUE(n.takeChanged());
}

// A lasting state says itself for a few seconds, then keeps a mark; its words come back when
// they change and when the title reminds, and holding the same words again changes nothing.
TEST(Notices, AHeldNoticeFoldsToItsMarkAndComesBackOnAChangeAndOnTheTitle) {
    Notices n;
    n.hold("save", "PROGRESS IS NOT BEING SAVED");
    EXPECT_TRUE(n.shown()[0].wordsShown());
    n.advance(Notices::kHeldWords - 0.1);
    EXPECT_TRUE(n.shown()[0].wordsShown());
    (void)n.takeChanged();
    // Ends 0.1 past kHeldWords, just over the fold.
    n.advance(0.2);
    EXPECT_FALSE(n.shown()[0].wordsShown()) << "only the mark";
    EXPECT_TRUE(n.takeChanged()) << "folding changes the picture";
    n.hold("save", "PROGRESS IS NOT BEING SAVED");
    EXPECT_FALSE(n.shown()[0].wordsShown()) << "the same state again is nothing new";
    EXPECT_FALSE(n.takeChanged());
    n.remind();
    EXPECT_TRUE(n.shown()[0].wordsShown());
    n.advance(Notices::kReminder + 0.1);
    EXPECT_FALSE(n.shown()[0].wordsShown());
    n.hold("save", "SAVING AGAIN");
    EXPECT_TRUE(n.shown()[0].wordsShown()) << "new words show afresh";
    ASSERT_EQ(n.shown().size(), 1u);
}

} // namespace
} // namespace vigil
