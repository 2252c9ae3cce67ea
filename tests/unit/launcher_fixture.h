// A test fixture that runs the launcher from start-up on the two doubles, with a hotlist file of the test's own.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <unistd.h>

#include "doubles/recording_runtime.h"
#include "doubles/recording_toolkit.h"
#include "launcher/launcher.h"

class LauncherTest : public ::testing::Test {
protected:
    static inline const std::string kListPath = "C:\\Program Files\\Norvenlab\\hotlist1.txt";

    void SetUp() override {
        folder_ = std::filesystem::temp_directory_path() /
                  ("launcher-test-" + std::to_string(::getpid()) + "-" +
                   ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(folder_);
        std::filesystem::create_directories(folder_);
        runtime.mapFile(kListPath, listFile());
        toolkit.journal = &journal;
        runtime.journal = &journal;
    }
    void TearDown() override { std::filesystem::remove_all(folder_); }

    std::filesystem::path listFile() const { return folder_ / "hotlist1.txt"; }

    // Writes the list byte for byte.
    void writeList(const std::string& bytes) {
        std::ofstream out(listFile(), std::ios::binary | std::ios::trunc);
        out << bytes;
    }

    // Runs start-up to its end; the session plays the user while the event loop runs.
    // Gives the exit status.
    int run(std::function<void(doubles::RecordingToolkit&)> session = {}) {
        toolkit.session = std::move(session);
        try {
            launcher::startUp(toolkit, runtime);
        } catch (const doubles::ProgramEnded& ended) {
            return ended.status;
        }
        ADD_FAILURE() << "start-up returned to its caller";
        return -1;
    }

    // A toolkit with nothing made yet, for a further run in the same test.
    void freshToolkit() {
        toolkit = doubles::RecordingToolkit();
        toolkit.journal = &journal;
    }

    // The ids as start-up stored them.
    static toolkit::ControlId button(int k) { return launcher::B[static_cast<std::size_t>(k)]; }

    std::vector<std::string> journal;  // the calls of both doubles, in order
    doubles::RecordingToolkit toolkit;
    doubles::RecordingRuntime runtime;

private:
    std::filesystem::path folder_;
};

// Lines joined with a line end.
inline std::string lines(std::initializer_list<std::string> texts, const std::string& end = "\r\n") {
    std::string joined;
    for (const std::string& text : texts) joined += text + end;
    return joined;
}
