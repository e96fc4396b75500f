/*
 * Keeps one table for the whole program from entry name to type-erased function, filled and read
 * by the typed templates of the header.
 */
#include "common/registry.h"

#include <map>
#include <stdexcept>
#include <string>

namespace {
std::map<std::string, std::any, std::less<>>& entries()
{
    static std::map<std::string, std::any, std::less<>> m;
    return m;
}
} // namespace

namespace registry_detail {

void put(const char* name, std::any fn)
{
    if (fn.has_value())
        entries()[name] = std::move(fn);
    else
        entries().erase(name);
}

const std::any* get(const char* name)
{
    auto it = entries().find(std::string_view(name));
    // Points into the map, so it holds only until the entry is removed.
    return it == entries().end() ? nullptr : &it->second;
}

void wrongType(const char* name)
{
    throw std::logic_error(std::string("registry entry ") + name + " was registered with another signature");
}

} // namespace registry_detail

void ClearRegistry()
{
    entries().clear();
}
