// The places of a list's entries as entries leave from anywhere and join at the end.
#include "queue/ListPlaces.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

using namespace shrinkwell;

namespace {

// Every slot still listed has the place of its slot among those listed, in order.
void expectPlaces(const ListPlaces& places, const std::vector<std::size_t>& listed) {
    ASSERT_EQ(places.size(), listed.size());
    for (std::size_t place = 0; place < listed.size(); ++place) {
        EXPECT_FALSE(places.isEmptied(listed[place]));
        EXPECT_EQ(places.placeOf(listed[place]), place) << "slot " << listed[place];
    }
}

} // namespace

TEST(ListPlaces, EntriesLeavingFromAnywhereShiftOnlyTheLaterOnes) {
    struct Case {
        const char* name;
        std::size_t count;
        std::vector<std::size_t> emptied; // in this order
        std::size_t appended;             // then joined at the end
        std::vector<std::size_t> listed;  // the slots left, in order
    };
    const Case cases[] = {
        {"the first", 5, {0}, 0, {1, 2, 3, 4}},
        {"the last", 5, {4}, 0, {0, 1, 2, 3}},
        {"every other, last first", 6, {4, 2, 0}, 0, {1, 3, 5}},
        {"the same twice", 4, {1, 1}, 0, {0, 2, 3}},
        {"all, then new ones", 3, {0, 1, 2}, 2, {3, 4}},
        {"some, then new ones after them", 7, {6, 3, 0}, 3, {1, 2, 4, 5, 7, 8, 9}},
        {"none to begin with", 0, {}, 3, {0, 1, 2}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ListPlaces places;
        places.reset(c.count);
        for (std::size_t slot : c.emptied) places.empty(slot);
        for (std::size_t i = 0; i < c.appended; ++i) EXPECT_EQ(places.append(), c.count + i);
        expectPlaces(places, c.listed);
    }
}

TEST(ListPlaces, FollowsAnyMixOfJoiningAndLeaving) {
    std::mt19937 random(11);
    ListPlaces places;
    places.reset(40);
    std::vector<std::size_t> listed(40);
    for (std::size_t i = 0; i < listed.size(); ++i) listed[i] = i;
    for (int step = 0; step < 3000; ++step) {
        SCOPED_TRACE("step " + std::to_string(step));
        if (listed.empty() || random() % 2 == 0) {
            listed.push_back(places.append());
        } else {
            const auto at = listed.begin() + std::ptrdiff_t(random() % listed.size());
            places.empty(*at);
            listed.erase(at);
        }
        if (step % 50 == 0) expectPlaces(places, listed);
    }
    expectPlaces(places, listed);
}
