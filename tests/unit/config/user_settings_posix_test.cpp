// A plug-in installed for the whole system has no settings file of each user's beside
// it: then the user's own is read, from $XDG_CONFIG_HOME/kestran/ or ~/.config/kestran/.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "config/settings.h"
#include "platform/platform.h"
#include "support/temp_folder.h"

namespace kestran {
namespace {

namespace fs = std::filesystem;

// Sets an environment variable for the scope, and puts the old value back.
class ScopedVariable {
public:
    ScopedVariable(const char* name, const std::optional<std::string>& value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        value ? ::setenv(name, value->c_str(), 1) : ::unsetenv(name);
    }
    ~ScopedVariable() { old_ ? ::setenv(name_, old_->c_str(), 1) : ::unsetenv(name_); }
    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;

private:
    const char* name_;
    std::optional<std::string> old_;
};

void writeSettings(const fs::path& path, const std::string& name) {
    fs::create_directories(path.parent_path());
    std::ofstream(path) << "[main]\nuse_registry = false\n[installations]\n"
                        << name << " = 3967|/games/" << name << "\n";
}

std::string loadedNames() {
    InstallationTable table;
    loadConfiguration(nullptr, table, [](InstallationTable&) {});
    std::string names;
    for (const auto& entry : table) names += (names.empty() ? "" : " ") + entry.first;
    return names;
}

TEST(UserSettings, AreReadWhereNoneLieBesideThePlugIn) {
    // The module here is the test program.
    const std::string beside = settingsPathFor(platform::modulePath(nullptr));
    if (fs::exists(beside)) GTEST_SKIP() << beside << " exists already";
    testing::TempFolder temp;
    const fs::path home = temp.path() / "home";
    const fs::path xdg = temp.path() / "xdg";
    writeSettings(home / ".config" / "kestran" / "kestran.ini", "HOME");
    writeSettings(xdg / "kestran" / "kestran.ini", "XDG");

    ScopedVariable homeVariable("HOME", home.string());
    {
        ScopedVariable unset("XDG_CONFIG_HOME", std::nullopt);
        EXPECT_EQ(loadedNames(), "HOME");
    }
    {
        ScopedVariable set("XDG_CONFIG_HOME", xdg.string());
        EXPECT_EQ(loadedNames(), "XDG");
        // One beside the plug-in wins.
        writeSettings(beside, "BESIDE");
        EXPECT_EQ(loadedNames(), "BESIDE");
        std::remove(beside.c_str());
    }
    {
        ScopedVariable relative("XDG_CONFIG_HOME", std::string("relative/path"));  // no value, as the rules say
        EXPECT_EQ(loadedNames(), "HOME");
    }
}

}  // namespace
}  // namespace kestran
