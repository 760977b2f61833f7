#pragma once

// A value of scene data as the field codecs (describe.cpp) and the scene loader read it. Every
// other file knows FieldValue by name only (classInfo.hpp), so the JSON library stays here.

#include <nlohmann/json.hpp>
#include <string>

namespace vigil {

class FieldValue {
public:
    explicit FieldValue(const nlohmann::json& value) : json(value) {}
    const nlohmann::json& json;
};

/// How scene data names a value, for errors: "the text \"x\"", "a list", "null", a number as written.
std::string describeJson(const nlohmann::json& j);

/// A JSON number as a float. One beyond the float range would turn into an infinity, which the
/// physics engine refuses with an abort, so it is a fault of the data instead.
float toFloat(const nlohmann::json& j);

} // namespace vigil
