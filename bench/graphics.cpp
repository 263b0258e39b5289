// The Z device on a 4000 x 4000 image: ERASE, TVRD() and TVRD(/TRUE) (bench/graphics.sh sets
// them beside NumPy).
#include "core/data_cell.h"
#include "graphics/qt/device_z.h"

#include <benchmark/benchmark.h>

namespace {

// Used for the device size and for the extents of the reads, so that a read covers the whole
// image.
constexpr int32_t side = 4000;

// Built on first use and then shared by the three benchmarks; the device is never deleted. The
// erase here gives the reads a filled image even when a filter leaves the erase benchmark out.
tl::c_device_z& z_device() {
    static tl::c_device_z* d = [] {
        auto* device = new tl::c_device_z(nullptr);
        device->x_size = side;
        device->y_size = side;
        device->decomposed = 1;
        device->begin_job();
        // The three bytes 33, 66 and 99 differ from one another.
        device->erase_color = 0x336699;
        device->erase();
        return device;
    }();
    return *d;
}

void erase(benchmark::State& state) {
    tl::c_device_z& d = z_device();
    for (auto _ : state) {
        d.erase();
        benchmark::ClobberMemory();
    }
}
BENCHMARK(erase)->Unit(benchmark::kMillisecond);

void read_brightest(benchmark::State& state) {
    tl::c_device_z& d = z_device();
    tl::c_data out;
    for (auto _ : state) d.read_image(0, 0, side, side, 0, 0, 0, 0, out);
    out.release();
}
BENCHMARK(read_brightest)->Unit(benchmark::kMillisecond);

// Differs from read_brightest only in the fifth argument, 1 for TVRD(/TRUE) and 0 for plain
// TVRD().
void read_true(benchmark::State& state) {
    tl::c_device_z& d = z_device();
    tl::c_data out;
    for (auto _ : state) d.read_image(0, 0, side, side, 1, 0, 0, 0, out);
    out.release();
}
BENCHMARK(read_true)->Unit(benchmark::kMillisecond);

}  // namespace
