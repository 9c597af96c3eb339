#pragma once
// posix_spawn's file actions and attributes, released on every path. One
// object per start, used by the thread that starts the child.

#include <signal.h>
#include <spawn.h>

#include <string>
#include <vector>

extern char** environ;

namespace vantor::process {

class SpawnSetup {
public:
    SpawnSetup() {
        posix_spawn_file_actions_init(&actions);
        posix_spawnattr_init(&attributes);
    }
    ~SpawnSetup() {
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attributes);
    }
    SpawnSetup(const SpawnSetup&) = delete;
    SpawnSetup& operator=(const SpawnSetup&) = delete;

    // The child starts with default signal handling and nothing blocked, in the
    // given folder (the launcher's own when empty).
    int prepare(const std::string& workingDirectory, short extraFlags) {
        sigset_t none;
        sigset_t all;
        sigemptyset(&none);
        sigfillset(&all);
        int rc = posix_spawnattr_setsigmask(&attributes, &none);
        if (rc == 0) {
            rc = posix_spawnattr_setsigdefault(&attributes, &all);
        }
        if (rc == 0) {
            rc = posix_spawnattr_setflags(
                &attributes,
                static_cast<short>(POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | extraFlags));
        }
        if (rc == 0 && !workingDirectory.empty()) {
            rc = posix_spawn_file_actions_addchdir_np(&actions, workingDirectory.c_str());
        }
        return rc;
    }

    // No descriptor above the standard three reaches the child.
    int closeTheRest() { return posix_spawn_file_actions_addclosefrom_np(&actions, 3); }

    // `program` is a path; with `searchPath` a bare name is looked up on PATH.
    // The child's environment is this process's, or `environment` when given
    // ("NAME=value" entries).
    int spawn(pid_t& pid, const std::string& program, const std::vector<std::string>& arguments,
              bool searchPath = false, const std::vector<std::string>* environment = nullptr) {
        std::vector<char*> argv;
        argv.push_back(const_cast<char*>(program.c_str()));
        for (const auto& argument : arguments) {
            argv.push_back(const_cast<char*>(argument.c_str()));
        }
        argv.push_back(nullptr);
        std::vector<char*> envp;
        if (environment != nullptr) {
            for (const auto& entry : *environment) {
                envp.push_back(const_cast<char*>(entry.c_str()));
            }
            envp.push_back(nullptr);
        }
        char* const* childEnvironment = environment != nullptr ? envp.data() : environ;
        return searchPath ? posix_spawnp(&pid, program.c_str(), &actions, &attributes, argv.data(),
                                         childEnvironment)
                          : posix_spawn(&pid, program.c_str(), &actions, &attributes, argv.data(),
                                        childEnvironment);
    }

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
};

}  // namespace vantor::process
