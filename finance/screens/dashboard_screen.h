#pragma once
// The home screen: six headline figures as tiles and the most recent journal entries. Read-only, and
// rebuilt from the books every time it is shown: the tiles at once, their figures and the entries when
// the worker has read them.
#include <QWidget>

namespace finance {

class App;
class FigureLoader;
class ListView;

class DashboardScreen : public QWidget {
    Q_OBJECT
  public:
    // Draws the header into the content area first: a failure while reading the figures leaves it shown.
    explicit DashboardScreen(App& app);

    ListView* recent = nullptr;
    // Works out the figures; pending until they are drawn.
    FigureLoader* loader = nullptr;
};

}  // namespace finance
