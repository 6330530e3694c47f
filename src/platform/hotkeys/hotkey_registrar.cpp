/*
 * Registers a batch one by one without suspending, so the work is done when the call returns.
 */
#include "platform/hotkeys/hotkey_registrar.h"

namespace kestrum::platform {

QCoro::Task<std::vector<HotkeyRegistrar::Status>> HotkeyRegistrar::registerHotkeys(std::vector<Binding> bindings)
{
    std::vector<Status> statuses;
    statuses.reserve(bindings.size());
    // A failure is stored rather than ending the loop, so later bindings are still tried.
    for (const Binding& binding : bindings)
        statuses.push_back(registerHotkey(binding.id, binding.combination));
    co_return statuses;
}

}  // namespace kestrum::platform
