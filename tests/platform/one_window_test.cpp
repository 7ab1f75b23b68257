// One window per user over the named pipe: within one process the second claim finds the first's
// pipe, hands its files over and is told they were taken; the first receives them whole, a name
// outside every code page included.

#include "../support/unicode_names.h"
#include "../support/wait.h"
#include "platform/one_window.h"
#include "util/path_text.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

namespace parlowen {
namespace {

TEST(OneWindowTest, ASecondClaimHandsItsFilesToTheFirst) {
    auto [first_tx, first_rx] = make_channel<HandedFiles>();
    int repaints = 0;
    ASSERT_EQ(claim_window({}, std::move(first_tx), [&] { ++repaints; }), WindowClaim::Claimed);

    std::vector<std::filesystem::path> files;
    for (const std::string &name : test::kUnicodeNames)
        files.push_back(std::filesystem::path(L"C:\\recordings") / path_from_utf8(name));
    auto [second_tx, second_rx] = make_channel<HandedFiles>();
    EXPECT_EQ(claim_window(files, std::move(second_tx), {}), WindowClaim::HandedOver);
    std::optional<HandedFiles> handed;
    ASSERT_TRUE(test::wait_until([&] { return (handed = first_rx.try_receive()).has_value(); },
                                 std::chrono::seconds(10)));
    EXPECT_EQ(handed->paths, files);
    EXPECT_GE(repaints, 1);

    // A start without files only asks for the window.
    auto [third_tx, third_rx] = make_channel<HandedFiles>();
    EXPECT_EQ(claim_window({}, std::move(third_tx), {}), WindowClaim::HandedOver);
    ASSERT_TRUE(test::wait_until([&] { return (handed = first_rx.try_receive()).has_value(); },
                                 std::chrono::seconds(10)));
    EXPECT_TRUE(handed->paths.empty());
}

} // namespace
} // namespace parlowen
