#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "CustomObject.h"
#include "LuaFuncs.h"

namespace {

// A world script with one object type whose hooks do nothing.
std::string writeTrivialScript() {
    const std::string path = (std::filesystem::temp_directory_path() / "korvel_bench_objects.lua").string();
    std::ofstream(path) << "Game = {}\n"
                           "initActiveObjects('thing')\n"
                           "thing = { load = function() end, init = function() end, manage = function() end,\n"
                           "          draw = function() end, uninit = function() end, unload = function() end }\n";
    return path;
}

// One frame of object management: every object's manage hook through the
// installed callback into the script.
void BM_ScriptObjectManageHooks(benchmark::State& state) {
    const std::string script = writeTrivialScript();
    LuaFuncs host(script, nullptr, nullptr, nullptr);
    std::remove(script.c_str());
    setGeneralCustomObjectsCallback(&host);
    std::vector<CustomObject> objects;
    for (int i = 0; i < state.range(0); i++) {
        objects.emplace_back(Float3(float(i), 0.f, 0.f), 0, false, "");
    }
    std::ostringstream initLines;
    std::streambuf* const out = std::cout.rdbuf(initLines.rdbuf());
    for (CustomObject& object : objects) {
        object.manage();  // load and init once, outside the timing
    }
    std::cout.rdbuf(out);
    for (auto _ : state) {
        for (CustomObject& object : objects) {
            benchmark::DoNotOptimize(object.manage());
        }
    }
    objects.clear();
    setGeneralCustomObjectsCallback(nullptr);
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

} // namespace

BENCHMARK(BM_ScriptObjectManageHooks)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);
