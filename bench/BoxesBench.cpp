/*
 * Times AdvancedBox on a cycle of 1024 fixed sprite inputs: working out the corners of one box,
 * and testing a point against boxes that were worked out before the timed loop.
 */
#include <benchmark/benchmark.h>

#include <vector>

#include "Boxes.h"

namespace {

struct SpriteInput {
    Int2 position, size, hotSpot;
    float angle;
};

std::vector<SpriteInput> spriteInputs() {
    std::vector<SpriteInput> inputs;
    // Each value comes from i by a remainder. For example, i = 5 gives position (5, 35), size (21,
    // 31), hot spot (5, 5) and angle 5.
    for (int i = 0; i < 1024; i++) {
        inputs.push_back({Int2(i % 800, (i * 7) % 600), Int2(16 + i % 200, 16 + (i * 3) % 150),
                          Int2(i % 16, i % 12), static_cast<float>(i % 360)});
    }
    return inputs;
}

// Corners of one sprite's box, over a spread of sizes and angles.
void BM_AdvancedBoxCalculate(benchmark::State& state) {
    const std::vector<SpriteInput> inputs = spriteInputs();
    AdvancedBox box;
    size_t i = 0;
    for (auto _ : state) {
        // Cycling through the inputs gives each iteration a different sprite, and DoNotOptimize
        // keeps the unused box from being dropped.
        const SpriteInput& in = inputs[i++ % inputs.size()];
        box.calculate(in.position, in.size, in.hotSpot, in.angle, 0, 0);
        benchmark::DoNotOptimize(box);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_AdvancedBoxCalculate);

void BM_AdvancedBoxPointInside(benchmark::State& state) {
    const std::vector<SpriteInput> inputs = spriteInputs();
    std::vector<AdvancedBox> boxes(inputs.size());
    for (size_t i = 0; i < inputs.size(); i++) {
        boxes[i].calculate(inputs[i].position, inputs[i].size, inputs[i].hotSpot, inputs[i].angle, 0, 0);
    }
    size_t i = 0;
    for (auto _ : state) {
        const AdvancedBox& box = boxes[i % boxes.size()];
        // The point is taken from input (i * 13) mod 1024, so it mostly belongs to another sprite.
        // For example, i = 1 tests box 1 against input 13's position.
        benchmark::DoNotOptimize(box.isThereIntersectionSlow(inputs[(i * 13) % inputs.size()].position));
        i++;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_AdvancedBoxPointInside);

} // namespace
