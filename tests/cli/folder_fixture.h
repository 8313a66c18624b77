// A temporary folder of files for l2h to work on, and its own configuration folder.
#pragma once

#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <initializer_list>
#include <set>
#include <string>
#include <vector>

namespace l2h::test {

class CliFolderFixture : public testing::Test {
protected:
    using Files = std::set<std::string>;

    std::string at(const std::string& relative) const { return (m_dir.path() / relative).string(); }
    void make(std::initializer_list<std::string> files) {
        for (const auto& file : files) {
            m_dir.write(file);
        }
    }
    // Every regular file under the folder, relative to it.
    Files files() const {
        namespace fs = std::filesystem;
        Files result;
        for (const auto& entry : fs::recursive_directory_iterator(m_dir.path())) {
            if (entry.is_regular_file() && !entry.is_symlink()) {
                result.insert(fs::relative(entry.path(), m_dir.path()).string());
            }
        }
        return result;
    }
    // The environment of every run: the configuration folder as HOME and XDG_CONFIG_HOME,
    // then m_env.
    std::vector<std::string> runEnvironment() const {
        std::vector<std::string> env = {"XDG_CONFIG_HOME=" + m_config.path().string(),
                                        "HOME=" + m_config.path().string()};
        env.insert(env.end(), m_env.begin(), m_env.end());
        return env;
    }

    TempDir m_dir;
    TempDir m_config;
    std::vector<std::string> m_env; // added to every run
};

} // namespace l2h::test
