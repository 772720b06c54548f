#include "regsweep/strings.h"
#include "regsweep/sweep.h"

#include <gtest/gtest.h>

namespace regsweep {
namespace {

TEST(Strings, EveryOutcomeAndChoiceHasItsText)
{
    for (int outcome = kNothingRegistered; outcome <= kFileTypesRemovedNoSettings; ++outcome)
        EXPECT_FALSE(loadString(outcome + 1).empty()) << "message of outcome " << outcome;
    for (int id : { kIdAllUsers, kIdCurrentUser, kIdFileTypes })
        EXPECT_FALSE(loadString(id).empty()) << id;
    for (int id : { 0, 7, 999, 1003 })
        EXPECT_TRUE(loadString(id).empty()) << id;
}

} // namespace
} // namespace regsweep
