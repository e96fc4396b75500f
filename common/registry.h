#pragma once
// Windows and services that one library provides and another reaches
// without including it. The providing library registers them at start-up
// under a key that names them and fixes their call; a key with nothing
// registered opens nothing.

#include <any>
#include <functional>
#include <type_traits>

class QWidget;

// An entry of the registry: its name and the call it stands for.
template <class Signature> struct RegistryKey {
    const char* name;
};

// A window, opened by its owner over a request.
template <class Request> using WindowKey = RegistryKey<void(QWidget* owner, const Request& request)>;
template <class Request> using WindowOpener = std::function<void(QWidget* owner, const Request& request)>;
// A routine of a higher layer.
template <class Signature> using ServiceKey = RegistryKey<Signature>;

namespace registry_detail {
void put(const char* name, std::any fn);
const std::any* get(const char* name);
[[noreturn]] void wrongType(const char* name);
} // namespace registry_detail

// Registers (or replaces) the function of a key; an empty one removes it.
template <class Signature>
void RegisterService(ServiceKey<Signature> key, std::type_identity_t<std::function<Signature>> fn)
{
    registry_detail::put(key.name, fn ? std::any(std::move(fn)) : std::any());
}

// The function registered for a key; nullptr while there is none.
template <class Signature> const std::function<Signature>* FindService(ServiceKey<Signature> key)
{
    const std::any* entry = registry_detail::get(key.name);
    if (!entry) return nullptr;
    const auto* fn = std::any_cast<std::function<Signature>>(entry);
    if (!fn) registry_detail::wrongType(key.name);
    return fn;
}

template <class Request> void RegisterWindow(WindowKey<Request> key, std::type_identity_t<WindowOpener<Request>> open)
{
    RegisterService(key, std::move(open));
}

// Opens the window of a key over a request; false, and nothing shown,
// while no window is registered for it.
template <class Request> bool OpenWindow(WindowKey<Request> key, QWidget* owner, const Request& request)
{
    const auto* open = FindService(key);
    if (!open) return false;
    (*open)(owner, request);
    return true;
}

// Forgets every registered window and service (tests).
void ClearRegistry();
