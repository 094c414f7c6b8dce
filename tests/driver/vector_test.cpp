#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "driver/vector.h"

namespace {

// Counts constructions and destructions to show when elements live and die.
struct Tracked {
    static int constructed;
    static int destroyed;
    int value = -1;
    Tracked() { ++constructed; }
    Tracked(const Tracked& o) : value(o.value) { ++constructed; }
    Tracked& operator=(const Tracked& o) = default;
    ~Tracked() { ++destroyed; }
    static void reset() { constructed = destroyed = 0; }
};
int Tracked::constructed = 0;
int Tracked::destroyed = 0;

} // namespace

TEST(TolvexVector, GrowsByHalfWhenOneSlotIsLeft)
{
    // (elements held before the add that grows, capacity after it)
    const std::pair<int, int> steps[] = {{199, 300}, {299, 450}, {449, 675}, {674, 1012}, {1011, 1518}};
    TolvexVector<int> v;
    EXPECT_EQ(v.capacity(), 200);
    EXPECT_EQ(v.count(), 0);
    int n = 0;
    for (const auto& [before, after] : steps) {
        while (n < before) {
            v.add(n++);
        }
        int capacityBefore = v.capacity();
        EXPECT_LT(capacityBefore, after);
        v.add(n++);
        EXPECT_EQ(v.capacity(), after) << "adding element " << n;
    }
    ASSERT_EQ(v.count(), n);
    for (int i = 0; i < n; ++i)
        ASSERT_EQ(v[i], i);
}

TEST(TolvexVector, HoldsOneHundredNinetyNineWithoutGrowing)
{
    TolvexVector<int> v;
    for (int i = 0; i < 199; ++i)
        v.add(i * 3);
    EXPECT_EQ(v.capacity(), 200);
    v.add(7);
    EXPECT_EQ(v.capacity(), 300);
    EXPECT_EQ(v.count(), 200);
    EXPECT_EQ(v[0], 0);
    EXPECT_EQ(v[198], 594);
    EXPECT_EQ(v[199], 7);
}

TEST(TolvexVector, GrowthCopiesTextElements)
{
    TolvexVector<StringPair> tags;
    std::vector<std::string> expected;
    for (int i = 0; i < 500; ++i) {
        std::string key = "Key" + std::to_string(i);
        std::string value(i % 37, char('a' + i % 26));
        tags.add(StringPair(key.c_str(), value.c_str()));
        expected.push_back(key + "=" + value);
    }
    ASSERT_EQ(tags.count(), 500);
    for (int i = 0; i < 500; ++i)
        ASSERT_EQ(std::string(tags[i].getKey()) + "=" + tags[i].getValue(), expected[i]);
}

TEST(TolvexVector, StoresCopiesNotReferences)
{
    TolvexVector<StringPair> v;
    StringPair p("Event", "Casual");
    v.add(p);
    p.value = "Changed";
    EXPECT_STREQ(v[0].getValue(), "Casual");
    StringPair q;
    EXPECT_STREQ(q.getKey(), "");
    EXPECT_STREQ(q.getValue(), "");
    q = v[0];
    EXPECT_STREQ(q.getKey(), "Event");
    StringPair fromNull(nullptr, nullptr);
    EXPECT_STREQ(fromNull.getKey(), "");
}

TEST(TolvexVector, ElementLifetimes)
{
    Tracked::reset();
    {
        TolvexVector<Tracked> v;
        EXPECT_EQ(Tracked::constructed, 200);  // every slot exists from the start
        Tracked t;
        t.value = 5;
        v.add(t);
        v.add(t);
        int destroyedBefore = Tracked::destroyed;
        v.clear();
        EXPECT_EQ(v.count(), 0);
        EXPECT_EQ(Tracked::destroyed, destroyedBefore);  // clear destroys nothing
        EXPECT_EQ(v[1].value, 5);                          // slots past count keep their contents
        t.value = 9;
        v.add(t);                                          // reuses slot 0
        EXPECT_EQ(v[0].value, 9);
        EXPECT_EQ(v.count(), 1);

        // Growth destroys the whole old array.
        Tracked::reset();
        while (v.capacity() == 200)
            v.add(t);
        EXPECT_EQ(Tracked::destroyed, 200);
        EXPECT_EQ(Tracked::constructed, 300);
        Tracked::reset();
    }
    EXPECT_EQ(Tracked::destroyed, 300 + 1);  // every slot of the array, and the local
}

TEST(TolvexVector, PopSetAndSetCount)
{
    TolvexVector<int> v;
    v.pop();
    EXPECT_EQ(v.count(), 0);
    v.add(1);
    v.add(2);
    v.pop();
    EXPECT_EQ(v.count(), 1);
    v.set(0, 42);
    EXPECT_EQ(v[0], 42);
    v.set(-1, 5);     // out of the array: ignored
    v.set(200, 5);
    v.setCount(0);
    EXPECT_EQ(v.count(), 0);
    v.setCount(500);  // count stays below capacity
    EXPECT_EQ(v.count(), 199);
    v.setCount(-2);
    EXPECT_EQ(v.count(), 0);
}
