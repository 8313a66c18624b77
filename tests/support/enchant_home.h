// Keeps Enchant's personal word lists of a test run in a temporary folder, so that no test
// reads or writes the user's own (~/.config/enchant). HOME moves there too, for spellers
// that keep their own files in it (Aspell's ~/.aspell.*).
#pragma once

#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>

namespace l2h::test {

class EnchantHome : public ::testing::Environment {
public:
    void SetUp() override {
        folder() = std::make_unique<TempDir>();
        ::setenv("ENCHANT_CONFIG_DIR", folder()->path().c_str(), 1);
        ::setenv("HOME", folder()->path().c_str(), 1);
    }
    void TearDown() override { folder().reset(); }

    static const std::filesystem::path& path() { return folder()->path(); }

private:
    static std::unique_ptr<TempDir>& folder() {
        static std::unique_ptr<TempDir> dir;
        return dir;
    }
};

inline ::testing::Environment* const kEnchantHome =
    ::testing::AddGlobalTestEnvironment(new EnchantHome);

} // namespace l2h::test
