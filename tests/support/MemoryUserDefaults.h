/*
 * Keeps preferences in a map that lives as long as the object, so nothing reaches the disk and a
 * test can seed or inspect `values` directly.
 */
#pragma once

#include "platform/UserDefaults.h"

#include <map>

namespace quorvel::test {

class MemoryUserDefaults : public UserDefaults {
public:
    std::map<std::string, DefaultsValue> values;
    std::optional<DefaultsValue> object(const std::string& key) const override
    {
        auto it = values.find(key);
        if (it == values.end())
            return std::nullopt;
        return it->second;
    }
    void set(const std::string& key, const DefaultsValue& value) override { values[key] = value; }
};

} // namespace quorvel::test
