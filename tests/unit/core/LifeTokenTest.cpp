/*
 * Checks that a callback guarded by a token stops reaching its owner once the token has ended, be
 * it through the owner's destruction or an explicit end().
 */
#include "core/LifeToken.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace quorvel;

namespace {

// An owner that hands out callbacks into itself, as the flows do.
struct Owner {
    explicit Owner(std::vector<std::string>& words) : heard(words) {}
    std::vector<std::string>& heard;
    std::function<void(std::string)> callback()
    {
        return life.guard([this](std::string word) { heard.push_back(word + " " + name); });
    }
    std::string name = "owner";
    // Declared after name, so it is destroyed first: the token ends while the string the callback
    // reads still exists.
    LifeToken life;
};

} // namespace

TEST(LifeToken, GuardedCallbacksReachTheOwnerOnlyWhileItLives)
{
    std::vector<std::string> heard;
    auto owner = std::make_unique<Owner>(heard);
    const std::function<void(std::string)> callback = owner->callback();
    const LifeToken::Watch watch = owner->life.watch();
    callback("hello");
    EXPECT_TRUE(watch);

    owner.reset();
    callback("late"); // would read freed memory were it let through
    EXPECT_FALSE(watch);
    EXPECT_EQ(heard, std::vector<std::string>{"hello owner"});
    EXPECT_FALSE(LifeToken::Watch()) << "a watch of nothing";
}

TEST(LifeToken, EndingItStopsTheCallbacksBeforeTheOwnerGoes)
{
    std::vector<std::string> heard;
    Owner owner(heard);
    const auto callback = owner.callback();
    // The owner is still alive here, so only the ended token can keep the word out of heard.
    owner.life.end();
    callback("during teardown");
    EXPECT_TRUE(heard.empty());
}
