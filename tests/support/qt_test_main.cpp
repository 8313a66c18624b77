// One main for the window tests: a QApplication on the offscreen platform, then GoogleTest.
#include <QApplication>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include <stdlib.h>

int main(int argc, char** argv) {
    if (std::getenv("QT_QPA_PLATFORM") == nullptr) {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    }
    // A journal folder of the tests' own: the user's runs (one left unfinished, say) must
    // neither change what a window asks at start nor be touched by a test.
    std::string state = (std::filesystem::temp_directory_path() / "l2h-state-XXXXXX").string();
    if (::mkdtemp(state.data()) != nullptr) {
        setenv("XDG_STATE_HOME", state.c_str(), 1);
    }
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    std::error_code ec;
    std::filesystem::remove_all(state, ec);
    return result;
}
