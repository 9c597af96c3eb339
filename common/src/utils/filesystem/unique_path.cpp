#include "common/src/utils/filesystem/unique_path.h"

#include <algorithm>
#include <mutex>
#include <random>
#include <string>
#include <vector>

#include "common/src/utils/filesystem/secure_random.h"

namespace vantor::filesystem {
namespace {

constexpr char hex_digits[] = "0123456789abcdef";
// A secure 16-digit name collides only when someone planted it; a few
// retries are plenty.
constexpr int max_unique_attempts = 16;

class model_generator {
public:
    model_generator() {
        std::random_device device;
        std::uint_fast32_t seed = device() % 2147483647u;
        generator_.seed(seed == 0 ? 1 : seed);
    }

    char nextDigit() {
        std::lock_guard<std::mutex> lock(mutex_);
        return hex_digits[generator_() & 0xF];
    }

private:
    std::mutex mutex_;
    std::minstd_rand generator_;
};

model_generator& processGenerator() {
    static model_generator generator;
    return generator;
}

template <typename NextDigit>
path fillModel(const path& base, std::string_view model, NextDigit&& nextDigit) {
    path result = base;
    const path parsedModel(model);
    for (std::string component : parsedModel.components()) {
        for (char& c : component) {
            if (c == '%') {
                c = nextDigit();
            }
        }
        result /= path(component);
    }
    return result;
}

}  // namespace

path unique_path(base_filesystem& fs, std::string_view model) {
    std::error_code ignored;
    model_generator& generator = processGenerator();
    return fillModel(fs.temp_directory_path(ignored), model,
                     [&generator] { return generator.nextDigit(); });
}

path create_unique_directory(base_filesystem& fs, const path& parent, std::string_view model,
                             std::error_code& ec) {
    for (int attempt = 0; attempt < max_unique_attempts; ++attempt) {
        const auto digits = static_cast<std::size_t>(std::count(model.begin(), model.end(), '%'));
        std::vector<unsigned char> random(digits);
        if (digits != 0 && !secure_random_bytes(random.data(), random.size(), ec)) {
            return path();
        }
        std::size_t used = 0;
        path candidate = fillModel(parent, model, [&] { return hex_digits[random[used++] & 0xF]; });
        if (fs.create_directory_exclusive(candidate, ec)) {
            return candidate;
        }
        if (ec != std::errc::file_exists) {
            return path();
        }
    }
    return path();
}

}  // namespace vantor::filesystem
