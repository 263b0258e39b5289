// A realized 1000 x 1000 FLOAT table scrolled through 100 pages, each repainted, on Qt's
// offscreen platform (bench/widgets.sh sets it beside a QTableView over a Python model).
#include "core/data_cell.h"
#include "widgets/widget_table.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QScrollBar>

namespace {

void table_scroll(benchmark::State& state) {
    static int argc = 1;
    static char name[] = "bench";
    static char* argv[] = {name, nullptr};
    // Kept to the end of the process: Qt's own statics go first at exit.
    static auto* app = new QApplication(argc, argv);
    (void)app;
    tl::c_data cell;
    cell.make_matrix(tl::FLOAT, 1000, 1000, false);
    auto* values = static_cast<float*>(cell.address());
    for (int64_t i = 0; i < 1000 * 1000; ++i) values[i] = float(i) * 0.5f;
    tl::c_native_table view(nullptr, nullptr);
    view.resize(800, 600);
    view.model->reset_shape(&cell, 1000, 1000);
    view.setModel(view.model);
    view.show();
    QApplication::processEvents();
    QScrollBar* bar = view.verticalScrollBar();
    for (auto _ : state) {
        for (int page = 0; page < 100; ++page) {
            bar->setValue(page * bar->pageStep());
            view.viewport()->repaint();
        }
        bar->setValue(0);
    }
    view.model->reset_shape(nullptr, 0, 0);
    cell.undef();
}
BENCHMARK(table_scroll)->Unit(benchmark::kMillisecond);

}  // namespace
