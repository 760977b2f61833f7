#pragma once

// Checked reading of the JSON of sound files (soundFile.hpp): every accessor names the file and
// the path inside it when the value is missing, of the wrong kind or out of range.

#include "platform/sound/soundFile.hpp"

#include <initializer_list>
#include <limits>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace vigil {

struct SoundReader {
    static constexpr double required = std::numeric_limits<double>::quiet_NaN();

    std::string source;

    /// Throws SoundError "SOURCE: PATH: MESSAGE".
    [[noreturn]] void fail(const std::string& path, const std::string& message) const;
    void expectObject(const nlohmann::json& j, const std::string& path) const;
    void allowKeys(const nlohmann::json& j, const std::string& path, std::initializer_list<const char*> keys) const;

    /// `fallback` when absent, unless it is `required`.
    double number(const nlohmann::json& j, const char* key, const std::string& path, double fallback, double lo,
                  double hi) const;
    long long integer(const nlohmann::json& j, const char* key, const std::string& path, long long fallback,
                      long long lo, long long hi) const;
    std::string string(const nlohmann::json& j, const char* key, const std::string& path) const;

    /// The fields that shape a voice: voice, duty, noise, envelope, vibrato, volume, pan, phase.
    Tone toneDefaults(const nlohmann::json& j, const std::string& path) const;
    /// One tone object or a list of them. Each starts where the one before stops being held,
    /// unless it gives "at".
    std::vector<Tone> tones(const nlohmann::json& j, const std::string& path) const;
};

} // namespace vigil
