#pragma once

// What the fuzz targets share: a folder of their own for the files they write, and the game's
// data folder. Each target is a function over bytes; built with libFuzzer it is the fuzzer's
// entry point, and in the ordinary build the regression test runs it over the kept inputs.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

namespace vigil::fuzz {

/// A folder for this process's files, made on first use and kept until it ends.
const std::filesystem::path& scratch();
/// The game's shipped data.
std::filesystem::path gameData();

int scene(const std::uint8_t* data, std::size_t size);
int script(const std::uint8_t* data, std::size_t size);
int save(const std::uint8_t* data, std::size_t size);
int filmWire(const std::uint8_t* data, std::size_t size);
int filmIndex(const std::uint8_t* data, std::size_t size);
int json(const std::uint8_t* data, std::size_t size);

void writeFile(const std::filesystem::path& path, const std::uint8_t* data, std::size_t size);

} // namespace vigil::fuzz

#ifdef VIGIL_FUZZER
#define VIGIL_FUZZ_ENTRY(fn)                                                                                           \
    extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) { return fn(data, size); }
#else
#define VIGIL_FUZZ_ENTRY(fn)
#endif
