/*
 * Holds option-building callbacks per command until CLI11 starts parsing that command or
 * addAllDeferred() asks for them all. Both paths empty the list before running it, so no addition
 * runs twice.
 */
#include "deferred_options.h"

#include <map>
#include <utility>
#include <vector>

namespace qsim::tool {
namespace {

// CLI11 keeps one pre-parse callback per command: the additions wait here, by command.
std::map<const CLI::App *, std::vector<std::function<void()>>> &pendingAdditions() {
    static std::map<const CLI::App *, std::vector<std::function<void()>>> pending;
    return pending;
}

}  // namespace

void addWhenChosen(CLI::App &command, std::function<void()> add) {
    std::vector<std::function<void()>> &pending = pendingAdditions()[&command];
    // One callback serves the whole list, because it reads the list when it runs; registering it
    // again is needed only after the list was emptied.
    if (pending.empty())
        command.preparse_callback([&command](std::size_t) {
            const std::vector<std::function<void()>> additions =
                std::exchange(pendingAdditions()[&command], {});
            for (const auto &addition : additions) addition();
        });
    pending.push_back(std::move(add));
}

void addAllDeferred() {
    for (auto &[command, pending] : pendingAdditions()) {
        const std::vector<std::function<void()>> additions = std::exchange(pending, {});
        for (const auto &addition : additions) addition();
    }
}

}  // namespace qsim::tool
