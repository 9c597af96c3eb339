#pragma once
// Publishes a release of the second game below "<base>/v1/products": any
// product manifest asked for ("/v1/products/<component>/<any>/<platform>.json")
// lists one release of that component, whose files are the game's program
// ("<product>.exe", the component's name without "-beta"), a large data file
// sent at a bounded rate so that progress, pause and resume can be watched,
// and a small text file.
//
// Threads: construction on one thread; requests are answered on the
// service's threads.

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <memory>
#include <string>

#include "tests/fixtures/loopback_service/LoopbackService.h"

namespace local_services {

struct SecondGameSettings {
    std::string version = "1.0.0";
    std::size_t dataBytes = 48u << 20;
    std::size_t chunkBytes = 256u << 10;
    std::chrono::milliseconds pauseBetweenChunks{40};
    // How long the game runs before it ends by itself.
    int runSeconds = 8;
    // When set, the data file stops halfway until this file exists, so that a
    // download can be watched, paused and resumed on a machine of any speed.
    std::filesystem::path holdFile;
};

class SecondGameRelease {
public:
    SecondGameRelease(vantor::test::LoopbackService& service, SecondGameSettings settings);
    ~SecondGameRelease();

    std::string productsUrl() const;

private:
    struct State;
    std::shared_ptr<State> state_;
};

}  // namespace local_services
