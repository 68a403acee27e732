#pragma once
// What the desktop measuring tools share: waiting until a widget is drawn, the process's CPU time and the
// median of a few runs.
#include <vector>

class QWidget;

namespace bench {

// Returns once the widget has finished a paint event and its flush to the backing store.
void wait_drawn(QWidget* w);
// CPU time of this process, in ms: on a shared machine it says what the wall time would be alone.
double cpu_ms();
double median(std::vector<double> v);

}  // namespace bench
